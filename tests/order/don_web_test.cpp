// Remote orders without the screen: the dispatch passes and the QR list, the new-order test,
// the reply's clock and signal paths, the guests rule, items into lines (and the orders
// refused whole), the take's retries, the reachability re-check, the pull's due rule and the
// pending-orders tab's order, late test and grid scroll.
#include <stdexcept>

#include <QTest>

#include "await_task.h"
#include "order/don_web.h"
#include "test_registry.h"

namespace don_web_thu {

Json j(const char* text) { return Json::parse(text); }

QList<qint64> ids(const QList<Json>& ds) {
  QList<qint64> out;
  for (const Json& o : ds) out << don_web::soNguyen(o, "id").value_or(-1);
  return out;
}

}  // namespace don_web_thu

using namespace don_web_thu;

class DonWebTest : public QObject {
  Q_OBJECT
 private slots:
  // The kind decides before the source; no kind and "staff" is the staff order, any other
  // source (or none) waits as a QR order; an unknown kind goes nowhere.
  void dispatchAndQrList() {
    const QList<Json> data = {j(R"({"id":1,"loai":"open","nguon":"qr"})"), j(R"({"id":2,"nguon":"staff"})"),
                              j(R"({"id":3})"),
                              j(R"({"id":"4","nguon":"qr"})"),
                              j(R"({"id":5,"loai":"bill"})"),
                              j(R"({"id":6,"loai":"reprint"})"),
                              j(R"({"id":7,"loai":"prebill"})"),
                              j(R"({"id":8,"loai":"call","nguon":"staff"})"),
                              j(R"({"id":9,"loai":"book"})"),
                              j(R"({"id":10,"loai":"dance"})")};
    const don_web::PhanPhoi p = don_web::phanLoai(data);
    QCOMPARE(ids(p.moBan), (QList<qint64>{1, 9}));
    QCOMPARE(ids(p.baoBan), (QList<qint64>{5, 8}));
    QCOMPARE(ids(p.tamTinh), (QList<qint64>{7}));
    QCOMPARE(ids(p.inLai), (QList<qint64>{6}));
    QCOMPARE(ids(p.nhanVien), (QList<qint64>{2}));
    QCOMPARE(ids(p.qr), (QList<qint64>{3, 4}));
    // New only for an id the current list lacks; ids are compared as delivered.
    QVERIFY(don_web::coDonMoi(p.qr, {}));
    QVERIFY(!don_web::coDonMoi(p.qr, p.qr));
    QVERIFY(don_web::coDonMoi(p.qr, {j(R"({"id":3})"), j(R"({"id":4})")}));
    QVERIFY(!don_web::coDonMoi({j(R"({"id":3})")}, p.qr));
    QCOMPARE(ids(don_web::boDon(p.qr, "4")), (QList<qint64>{3}));
  }

  void replyClockAndSignals() {
    // A plain literal: moc's scan of a raw string holding "//" drops the rest of the class.
    const don_web::TraLoi r = don_web::docTraLoi(
        j("{\"data\":[{\"id\":1}],\"server_time\":\"2026-12-17T10:05:07.123+07:00\",\"sig\":\"/signals/o.txt\","
          "\"sig_m\":\"https://x.example/s\",\"sig_mc\":\"//evil/s\"}"));
    QCOMPARE(r.data.size(), 1);
    QCOMPARE(r.gioMayChu, std::optional<QDateTime>(QDateTime(QDate(2026, 12, 17), QTime(10, 5, 7))));
    QCOMPARE(r.sig, std::optional<QString>("/signals/o.txt"));
    QVERIFY(!r.sigM);
    QVERIFY(!r.sigMc);
    QVERIFY(!don_web::docTraLoi(j(R"({"data":[],"server_time":"2026-12-17 10:05"})")).gioMayChu);
    QCOMPARE(don_web::docTraLoi(j(R"({"data":[],"server_time":"2026-12-17 10:05:00"})")).gioMayChu,
             std::optional<QDateTime>(QDateTime(QDate(2026, 12, 17), QTime(10, 5))));
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, don_web::docTraLoi(j(R"({"data":null})")));
    for (const char* bad : {"../x.txt", "signals/../../etc", "a/%2e%2e/b", "file:/etc/passwd", "javascript:x", ""})
      QVERIFY2(!don_web::duongTinHieu(Json(bad)), bad);
    QVERIFY(!don_web::duongTinHieu(Json(42)));
    QCOMPARE(don_web::duongTinHieu(Json("signals/m.txt?v=1")), std::optional<QString>("signals/m.txt?v=1"));
  }

  void guests_data() {
    QTest::addColumn<QString>("rec");
    QTest::addColumn<qint64>("khach");
    QTest::addColumn<QString>("ten");
    QTest::newRow("0") << R"({"guests":"0","guest_name":" Lan "})" << qint64(1) << "Lan";
    QTest::newRow("-2") << R"({"guests":"-2"})" << qint64(1) << "Walk-in";
    QTest::newRow("2.5") << R"({"guests":"2.5","guest_name":"   "})" << qint64(1) << "Walk-in";
    QTest::newRow("abc") << R"({"guests":"abc"})" << qint64(1) << "Walk-in";
    QTest::newRow("4") << R"({"guests":4})" << qint64(4) << "Walk-in";
    QTest::newRow("\"6\"") << R"({"guests":"6"})" << qint64(6) << "Walk-in";
  }
  void guests() {
    QFETCH(QString, rec);
    QFETCH(qint64, khach);
    QFETCH(QString, ten);
    const Json o = Json::parse(rec.toStdString());
    QCOMPARE(don_web::soKhach(o), khach);
    QCOMPARE(don_web::tenKhach(o), ten);
  }

  // Each item is one new line; two records of one product stay two lines.
  void itemsToLines() {
    int n = 0;
    const don_web::KetQuaMon k = don_web::dongTuMon(
        j(R"({"items":[{"variation_id":"11","name":"Tea","unit_price":"2.5","qty":"2.7","note":"hot"},
                       {"product_id":7,"variation_id":12,"name":"Cake","unit_price":3,"qty":1},
                       {"product_id":7,"variation_id":12,"name":"Cake","qty":1}]})"),
        [&] { return QString("u%1").arg(++n); });
    QVERIFY(!k.loi);
    QCOMPARE(k.lines.size(), 3);
    QCOMPARE(k.lines[0].productId, QString("11"));
    QCOMPARE(k.lines[0].qty, 2);
    QCOMPARE(k.lines[0].price, 2.5);
    QCOMPARE(k.lines[0].note, QString("hot"));
    QCOMPARE(k.lines[0].sentQty, 0);
    QCOMPARE(k.lines[1].productId, QString("7"));
    QCOMPARE(k.lines[1].uid, QString("u2"));
    QCOMPARE(k.lines[2].price, 0.0);
    QVERIFY(don_web::dongTuMon(j("{}")).lines.isEmpty());
  }

  // Quantities up to the keypad's 9,999; names and notes cut to 120 characters (a note trimmed
  // first), a person's name to 30; tables within the floor plan only.
  void boundsAndCuts() {
    const Json don{{"items", {{{"name", std::string(500, 'x')}, {"qty", 9999}, {"note", "  " + std::string(300, 'n') + " "}}}}};
    const don_web::KetQuaMon k = don_web::dongTuMon(don);
    QVERIFY(!k.loi);
    QCOMPARE(k.lines[0].qty, 9999);
    QCOMPARE(k.lines[0].name, QString(120, 'x'));
    QCOMPARE(k.lines[0].note, QString(120, 'n'));
    QCOMPARE(don_web::tenNguoi(Json{{"customer_name", std::string(40, 'M')}}, "customer_name"), QString(30, 'M'));
    QCOMPARE(don_web::tenKhach(Json{{"guest_name", "  " + std::string(40, 'G')}}), QString(30, 'G'));
    for (qint64 ban : {1, 40}) QVERIFY(!don_web::ngoaiSoDo(ban, 40));
    for (qint64 ban : {0, -3, 41, 9000}) QCOMPARE(don_web::ngoaiSoDo(ban, 40), QString("table %1 is not on the floor plan").arg(ban));
    QVERIFY(don_web::ngoaiSoDo(9000, 8999));
  }

  // A take kept on disk reads back as written, its lines with the same ids; a broken entry is
  // dropped, the rest kept.
  void takeKeptOnDisk() {
    don_web::DonDangNhan d;
    d.id = 42;
    d.ban = 7;
    d.ma = "DH.1";
    d.reqId = "wo-1";
    d.qr = true;
    d.don = Json{{"id", 42}, {"items", {{{"name", "Tea"}, {"qty", 2}, {"unit_price", 3}}, {{"name", "Cake"}, {"qty", 1}}}}};
    d.uids = {"a", "b"};
    const QString text = QString::fromStdString(don_web::goiDangNhan({d}).dump());
    const QString hong = text.chopped(1) + R"(,{"id":"x"},{"id":9}])";
    for (const QString& t : {text, hong}) {
      const QList<don_web::DonDangNhan> lai = don_web::docDangNhan(*doc_json::phanTich(QByteArrayView(t.toUtf8())));
      QCOMPARE(lai.size(), 1);
      const don_web::DonDangNhan& l = lai[0];
      QCOMPARE(l.id, 42);
      QCOMPARE(l.ban, 7);
      QCOMPARE(l.ma, QString("DH.1"));
      QCOMPARE(l.reqId, QString("wo-1"));
      QVERIFY(l.qr);
      const QList<CartLine> dong = l.dong();
      QCOMPARE(dong.size(), 2);
      QCOMPARE(dong[0].uid, QString("a"));
      QCOMPARE(dong[1].uid, QString("b"));
      QCOMPARE(dong[0].qty, 2);
    }
    QVERIFY(don_web::docDangNhan(Json("not a list")).isEmpty());
    QVERIFY(don_web::docDangNhan(Json()).isEmpty());
    // Written by id, as the current build writes them.
    don_web::DonDangNhan sau = d;
    sau.id = 7;
    QCOMPARE(don_web::goiDangNhan({d, sau})[0]["id"], Json(7));
  }

  void refusedWhole_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("qty 0.5") << R"({"name":"B","qty":0.5,"unit_price":1})";
    QTest::newRow("qty -1") << R"({"name":"B","qty":"-1","unit_price":1})";
    QTest::newRow("qty word") << R"({"name":"B","qty":"two","unit_price":1})";
    QTest::newRow("qty 10000") << R"({"name":"B","qty":10000,"unit_price":1})";
    QTest::newRow("qty 1e12") << R"({"name":"B","qty":"1e12","unit_price":1})";
    QTest::newRow("qty 99999999999") << R"({"name":"B","qty":99999999999,"unit_price":1})";
    QTest::newRow("price -1") << R"({"name":"B","qty":1,"unit_price":-1})";
    QTest::newRow("price inf") << R"({"name":"B","qty":1,"unit_price":"inf"})";
    QTest::newRow("price 1e400") << R"({"name":"B","qty":1,"unit_price":"1e400"})";
    QTest::newRow("price 1e308") << R"({"name":"B","qty":1,"unit_price":1e308})";
    QTest::newRow("price 1.2e19") << R"({"name":"B","qty":1,"unit_price":"1.2e19"})";
    QTest::newRow("price above the keypad") << R"({"name":"B","qty":1,"unit_price":1000000000000})";
    QTest::newRow("price a word") << R"({"name":"B","qty":1,"unit_price":"x"})";
    QTest::newRow("price 12.345.678") << R"({"name":"B","qty":1,"unit_price":"12.345.678"})";
    QTest::newRow("price NaN") << R"({"name":"B","qty":1,"unit_price":"NaN"})";
    QTest::newRow("price Infinity") << R"({"name":"B","qty":1,"unit_price":"Infinity"})";
    QTest::newRow("price true") << R"({"name":"B","qty":1,"unit_price":true})";
  }
  void refusedWhole() {
    QFETCH(QString, item);
    const Json don = Json::parse(R"({"items":[{"name":"A","qty":1,"unit_price":1},)" + item.toStdString() + "]}");
    const don_web::KetQuaMon k = don_web::dongTuMon(don);
    QVERIFY(k.lines.isEmpty());
    QVERIFY(k.loi);
    QCOMPARE(k.loi->ten, QString("B"));
    QCOMPARE(k.loi->kieu, QByteArray(QTest::currentDataTag()).startsWith("qty") ? don_web::LoiMon::Kieu::soLuong
                                                                                 : don_web::LoiMon::Kieu::gia);
  }

  // TIMEOUT: four attempts after 1, 2 and 4 s, the last failure raised; NOT_FOUND: one attempt.
  void takeRetries() {
    struct Fails : std::runtime_error {
      using std::runtime_error::runtime_error;
    };
    auto ma = [](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
      }
    };
    for (const char* code : {"TIMEOUT", "NOT_FOUND"}) {
      int calls = 0;
      QList<int> waits;
      auto goi = [&]() -> QCoro::Task<> {
        ++calls;
        throw Fails(code);
        co_return;
      };
      auto cho = [&](int ms) -> QCoro::Task<> {
        waits << ms;
        co_return;
      };
      bool threw = false;
      try {
        awaitTask(don_web::nhanCoThuLai(goi, cho, ma));
      } catch (const Fails& f) {
        threw = QString(f.what()) == code;
      }
      QVERIFY(threw);
      if (QByteArray(code) == "TIMEOUT") {
        QCOMPARE(calls, 4);
        QCOMPARE(waits, (QList<int>{1000, 2000, 4000}));
      } else {
        QCOMPARE(calls, 1);
        QVERIFY(waits.isEmpty());
      }
    }
    // A second attempt that succeeds ends the take; a closed screen stops before the next one.
    int calls = 0;
    auto goi = [&]() -> QCoro::Task<> {
      if (++calls == 1) throw Fails("OFFLINE");
      co_return;
    };
    awaitTask(don_web::nhanCoThuLai(goi, [](int) { return khongCho(); }, ma));
    QCOMPARE(calls, 2);
    calls = 0;
    QVERIFY_THROWS_EXCEPTION(Fails, awaitTask(don_web::nhanCoThuLai(goi, [](int) { return khongCho(); }, ma, [] { return false; })));
    QCOMPARE(calls, 1);
  }

  void reachabilityRecheck() {
    const QDateTime t0(QDate(2026, 12, 17), QTime(10, 0));
    QVERIFY(!don_web::canXacNhan(true, true, std::nullopt, t0));
    QVERIFY(don_web::canXacNhan(false, true, std::nullopt, t0));
    QVERIFY(!don_web::canXacNhan(true, false, t0.addSecs(-14), t0));
    QVERIFY(don_web::canXacNhan(true, false, t0.addSecs(-15), t0));
  }

  // Unchanged signals: no pull for 4 minutes, the 5th pulls; a changed value pulls at once; no
  // first signal path pulls every time; an unreadable signal holds back until 300 s.
  void pullDueRule() {
    const QDateTime keo(QDate(2026, 12, 17), QTime(10, 0));
    const std::optional<QString> v = don_web::gopTinHieu(QString("a"), false, std::nullopt);
    QCOMPARE(v, std::optional<QString>("a|"));
    QCOMPARE(don_web::gopTinHieu(QString("a"), true, QString("b")), std::optional<QString>("a|b"));
    QVERIFY(!don_web::gopTinHieu(QString("a"), true, std::nullopt));
    QVERIFY(!don_web::gopTinHieu(std::nullopt, false, std::nullopt));
    for (int phut = 1; phut <= 4; ++phut) QVERIFY(!don_web::nenKeo(true, v, v, keo, keo.addSecs(phut * 60)));
    QVERIFY(don_web::nenKeo(true, v, v, keo, keo.addSecs(300)));
    QVERIFY(don_web::nenKeo(true, QString("b|"), v, keo, keo.addSecs(60)));
    QVERIFY(!don_web::nenKeo(true, std::nullopt, v, keo, keo.addSecs(60)));
    QVERIFY(don_web::nenKeo(true, std::nullopt, v, keo, keo.addSecs(301)));
    QVERIFY(don_web::nenKeo(true, v, v, std::nullopt, keo));
    QVERIFY(don_web::nenKeo(false, std::nullopt, std::nullopt, keo, keo.addSecs(60)));
  }

  // Tables opened at 10:05 (7), at 10:01 (9) and with lines only (2): 9, 7, 2.
  void tabOrderSourcesAndLate() {
    CacBan cac;
    const QDate d(2026, 12, 17);
    cac.cua(7).openedAt = QDateTime(d, QTime(10, 5));
    cac.cua(9).openedAt = QDateTime(d, QTime(10, 1));
    cac.cua(2).lines = {CartLine("1", "1", "Tea", 1, 2)};
    cac.cua(4);  // neither lines nor an opened time: not open
    QCOMPARE(don_web::banMoTheoThuTu(cac), (QList<qint64>{9, 7, 2}));
    QCOMPARE(don_web::nguonBan({}), don_web::NguonBan::pos);
    QCOMPARE(don_web::nguonBan({"staff"}), don_web::NguonBan::staff);
    QCOMPARE(don_web::nguonBan({"staff", "qr"}), don_web::NguonBan::qr);
    // Late at 3:00 by the server clock, whatever this terminal's clock says.
    const QDateTime sent(d, QTime(10, 0));
    const QDateTime here(d, QTime(15, 0));
    const QDateTime server = don_web::bayGioMayChu(sent.addSecs(179), here.addSecs(-30), here);
    QCOMPARE(server, sent.addSecs(209));
    QCOMPARE(don_web::phutCho(sent, sent.addSecs(179)), 2);
    QVERIFY(!don_web::tre(don_web::phutCho(sent, sent.addSecs(179))));
    QVERIFY(don_web::tre(don_web::phutCho(sent, sent.addSecs(180))));
    QCOMPARE(don_web::phutCho(std::nullopt, here), 0);
    QCOMPARE(don_web::bayGioMayChu(std::nullopt, std::nullopt, here), here);
  }

  // 600 px: 4 columns; position 9 in row 2; a 488 px viewport gives -6, clamped to 0.
  void gridScroll() {
    QCOMPARE(don_web::cotLuoi(600), 4);
    QCOMPARE(don_web::cotLuoi(601), 5);
    QCOMPARE(don_web::cotLuoi(10), 1);
    QCOMPARE(don_web::cuonLuoi(9, 600, 488, 1000), 0.0);
    QCOMPARE(don_web::cuonLuoi(20, 600, 488, 1000), 5 * 96.0 + 2 - 200);
    QCOMPARE(don_web::cuonLuoi(40, 600, 488, 300), 300.0);
    QCOMPARE(don_web::cuonKhu({"Hall", "Terrace"}, 1000), 4 * 8.6 + 54 + 7 * 8.6 + 54 - 40);
  }
};
VP_TEST(DonWebTest)

#include "don_web_test.moc"
