// The notices model without widgets: reading, links, what one dialog gives back, and the check.
#include <QTest>

#include <QCoro/QCoroTimer>

#include "await_task.h"
#include "services/thong_bao_hq.h"
#include "test_registry.h"

using json = nlohmann::ordered_json;

namespace {

// The data is taken by value, so the task owns it and the caller's JSON may be gone by the time
// the result is read.
QCoro::Task<json> traVe(json data) { co_return data; }
QCoro::Task<> xong() { co_return; }
// A dialog that stays open a moment, then closes with every notice as read.
QCoro::Task<QList<qint64>> hienCham(QList<ThongBao> ds) {
  // The pause leaves the check unfinished when kiem returns, so a test can call it again or delete
  // its object in the meantime.
  co_await QCoro::sleepFor(std::chrono::milliseconds(20));
  thong_bao_hq::DotThongBao dot(std::move(ds));
  co_return dot.dong();
}

}  // namespace

// The fetch, the report, the dialog and the link opener are all passed in as functions, so these
// tests need no server, window or browser.
class ThongBaoHqTest : public QObject {
  Q_OBJECT
 private slots:
  void reading_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("mustConfirm");
    QTest::addColumn<QString>("button");  // "-" for none
    // Only the levels "khan" and "canh_bao" have a badge and colour of their own; a missing or
    // unknown level falls back to INFO.
    QTest::newRow("urgent") << "{\"id\":1,\"level\":\"khan\",\"must_confirm\":true}" << "URGENT"
                            << QColor::fromRgb(0xFFE53935) << true << "-";
    QTest::newRow("warning") << "{\"id\":2,\"level\":\"canh_bao\"}" << "WARNING" << QColor::fromRgb(0xFFFFA000) << false
                             << "-";
    QTest::newRow("level missing") << "{\"id\":3}" << "INFO" << QColor::fromRgb(0xFF42A5F5) << false << "-";
    QTest::newRow("level unknown") << "{\"id\":4,\"level\":\"loud\"}" << "INFO" << QColor::fromRgb(0xFF42A5F5) << false
                                   << "-";
    // Only the JSON value true asks for a confirmation; neither the text "true" nor the number 1
    // does.
    QTest::newRow("confirm as text") << "{\"id\":5,\"must_confirm\":\"true\"}" << "INFO" << QColor::fromRgb(0xFF42A5F5)
                                     << false << "-";
    QTest::newRow("confirm as 1") << "{\"id\":6,\"must_confirm\":1}" << "INFO" << QColor::fromRgb(0xFF42A5F5) << false
                                  << "-";
    QTest::newRow("blank url") << "{\"id\":7,\"button_text\":\"Go\",\"button_url\":\"  \"}" << "INFO"
                               << QColor::fromRgb(0xFF42A5F5) << false << "-";
    // The address is trimmed and the button kept although its label is blank. The blank label
    // itself must not come through, which reading() checks for each row.
    QTest::newRow("url, no label") << "{\"id\":7.9,\"button_text\":\" \",\"button_url\":\" https://x.example/a \"}" << "INFO"
                                   << QColor::fromRgb(0xFF42A5F5) << false << "https://x.example/a";
  }
  void reading() {
    QFETCH(QString, input);
    QFETCH(QString, badge);
    QFETCH(QColor, colour);
    QFETCH(bool, mustConfirm);
    QFETCH(QString, button);
    const ThongBao t = ThongBao::tuMap(json::parse(input.toStdString()));
    QCOMPARE(t.nhanMucDo(), badge);
    QCOMPARE(t.mau(), colour);
    QCOMPARE(t.mustConfirm, mustConfirm);
    QCOMPARE(t.buttonUrl.value_or("-"), button);
    QVERIFY(!t.buttonText || !t.buttonText->trimmed().isEmpty());
  }

  void readingFields() {
    const ThongBao t = ThongBao::tuMap(json::parse(
        "{\"id\":12,\"title\":\"Giá mới\",\"body\":5,\"image\":\" http://img.example/a.png \",\"from\":\"system\"}"));
    QCOMPARE(t.id, 12);
    QCOMPARE(t.title, QString("Giá mới"));
    // A number given as body is turned into text, not refused.
    QCOMPARE(t.body, QString("5"));
    QCOMPARE(t.image.value_or(""), QString("http://img.example/a.png"));
    QVERIFY(t.fromSystem);
    // The fraction is cut off, not rounded: 3.7 gives 3.
    QCOMPARE(ThongBao::tuMap(json::parse("{\"id\":3.7}")).id, 3);
    // One bad entry refuses the whole list. In turn: an object instead of a list, an id given as
    // text, no id, and an entry that is not an object.
    const char* bads[] = {"{\"data\":1}", "[{\"id\":\"7\"}]", "[{\"title\":\"x\"}]", "[1]"};
    for (const char* bad : bads) {
      const json j = json::parse(bad);
      QVERIFY_THROWS_EXCEPTION(std::invalid_argument, thong_bao_hq::docDs(j));
    }
    // An empty list is valid and is not an error.
    QCOMPARE(thong_bao_hq::docDs(json::array()).size(), 0);
  }

  void links_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://vantiro.example/tin?id=1" << true;
    QTest::newRow("http") << "http://10.0.0.5:8080/a b" << false;  // not a valid address as written
    QTest::newRow("http plain") << "http://10.0.0.5:8080/a" << true;
    QTest::newRow("upper case scheme") << "HTTPS://vantiro.example" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // The drive letter must not pass for a scheme that may be opened.
    QTest::newRow("windows path") << "C:\\Windows\\system32\\calc.exe" << false;
    QTest::newRow("ftp") << "ftp://files.example/a" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("empty") << "" << false;
  }
  void links() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QList<QUrl> seen;
    // The second argument stands in for the system's opener, so seen shows whether an address was
    // really handed on, apart from the returned value.
    QCOMPARE(thong_bao_hq::moLink(address, [&](const QUrl& u) { seen << u; }), opened);
    QCOMPARE(seen.size(), opened ? 1 : 0);
    // The first four letters cover both http and https.
    if (opened) QCOMPARE(seen[0].scheme().toLower().left(4), QString("http"));
  }

  void dialogState() {
    // Notices 1 and 3 need confirming; 4 gives text instead of true, so conLai starts at 2.
    thong_bao_hq::DotThongBao dot(thong_bao_hq::docDs(json::parse(
        R"([{"id":1,"must_confirm":true},{"id":2},{"id":3,"must_confirm":true},{"id":4,"must_confirm":"true"}])")));
    QCOMPARE(dot.conLai(), 2);
    QVERIFY(!dot.dongDuoc());
    // Confirming the same notice twice counts once: conLai goes from 2 to 1, and 3 appears once in
    // the final list.
    dot.xacNhan(3);
    dot.xacNhan(3);
    QCOMPARE(dot.conLai(), 1);
    QVERIFY(dot.daXacNhan(3) && !dot.daXacNhan(1));
    dot.xacNhan(1);
    QVERIFY(dot.dongDuoc());
    // Acknowledged first in their order, then the rest in list order.
    QCOMPARE(dot.dong(), (QList<qint64>{3, 1, 2, 4}));
    thong_bao_hq::DotThongBao plain(thong_bao_hq::docDs(json::parse(R"([{"id":9}])")));
    // With nothing to confirm the dialog may close at once.
    QVERIFY(plain.dongDuoc());
    QCOMPARE(plain.dong(), QList<qint64>{9});
  }

  void checkRunsOnceAndReports() {
    int fetches = 0;
    QList<qint64> reports;
    QList<QList<ThongBao>> shown;
    thong_bao_hq::KiemThongBao kiem(
        [&fetches]() {
          ++fetches;
          return traVe(json::parse(R"([{"id":4,"title":"x"},{"id":5,"title":"y"}])"));
        },
        [&reports](qint64 id) {
          // The id is noted before the throw, so reports shows attempts, failed ones included. The
          // exception leaves the function itself before any task exists, so kiem has to guard the
          // call as well as the wait.
          reports << id;
          if (id == 4) throw std::runtime_error("report failed");
          return xong();
        });
    auto hien = [&shown](QList<ThongBao> ds) {
      shown << ds;
      return hienCham(ds);
    };
    // A QCoro task starts running when it is called, so the fetch is done and the dialog open
    // before anything is awaited; dangChay is already true on the next line.
    auto first = kiem.kiem(hien);
    QVERIFY(kiem.dangChay());
    // While one runs no further fetch starts.
    QCOMPARE(awaitTask(kiem.kiem(hien)), QList<qint64>());
    QCOMPARE(fetches, 1);
    // Each notice given back is reported; the failed report is ignored.
    QCOMPARE(awaitTask(std::move(first)), QList<qint64>{5});
    // Notice 4 was tried and failed, so it is missing from the result above, yet 5 was still
    // reported after it.
    QCOMPARE(reports, (QList<qint64>{4, 5}));
    QCOMPARE(shown.size(), 1);
    QVERIFY(!kiem.dangChay());

    // A failed, unreadable or empty fetch shows nothing.
    for (auto lay : std::initializer_list<thong_bao_hq::KiemThongBao::LayFn>{
             []() -> QCoro::Task<json> { throw std::runtime_error("offline"); },
             [] { return traVe(json::parse(R"({"id":1})")); },
             [] { return traVe(json::parse(R"([{"id":"1"}])")); },
             [] { return traVe(json::array()); }}) {
      // Each case has its own checker, so an empty result cannot come from an earlier check still
      // running.
      thong_bao_hq::KiemThongBao k(lay, [](qint64) { return xong(); });
      QCOMPARE(awaitTask(k.kiem(hien)), QList<qint64>());
      QVERIFY(!k.dangChay());
    }
    // Still the one dialog from the first check: none of these four fetches reached hien.
    QCOMPARE(shown.size(), 1);

    // The check goes while its dialog is open: nothing is reported.
    auto* gone = new thong_bao_hq::KiemThongBao([] { return traVe(json::parse(R"([{"id":7}])")); },
                                                [&reports](qint64 id) {
                                                  reports << id;
                                                  return xong();
                                                });
    // The check is now waiting inside hienCham, so the delete below comes in the middle of its
    // run.
    auto pending = gone->kiem(hienCham);
    // The waiting coroutine outlives its object. When the dialog closes it has to notice this
    // before it uses any member, and it ends with an empty list.
    delete gone;
    QCOMPARE(awaitTask(std::move(pending)), QList<qint64>());
    // Notice 7 was given back by the dialog but not reported, so the list is the same as after the
    // first check.
    QCOMPARE(reports, (QList<qint64>{4, 5}));
  }
};
VP_TEST(ThongBaoHqTest)
#include "thong_bao_hq_test.moc"
