// A terminal killed after the back end recorded a customer return and before its answer came:
// the return was on disk before it left, the next start finds it out with its request id (one
// return at the back end, its record known for the slip and the audit record), and a cashier
// who records it again meanwhile refunds nothing twice.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "payment/tra_hang_cho.h"
#include "test_registry.h"

class TraHangKillTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir_;
  QString file_;
  Json body_;

  QStringList chay(const QStringList& viec) {
    QProcess child;
    child.start(VP_TRA_HANG_CON, QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token} + viec);
    if (!child.waitForStarted() || !child.waitForFinished(60'000)) return {"(no end)"};
    QStringList out;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
      if (!line.isEmpty()) out << QString::fromUtf8(line);
    return out;
  }
  bool giet(const QStringList& viec, const std::function<bool()>& when) {
    QProcess child;
    child.start(VP_TRA_HANG_CON, QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token} + viec);
    if (!child.waitForStarted()) return false;
    const bool done = QTest::qWaitFor(when, 20'000);
    child.kill();  // SIGKILL
    child.waitForFinished();
    return done && child.exitStatus() == QProcess::CrashExit;
  }
  qint64 returnsRecorded() {
    // The demo invoice's coffee: 2 bought, what can still be returned tells what was recorded.
    const Json inv = awaitTask(khach->api.timHoaDonTra(QString::fromStdString(body_["_no"].get<std::string>())));
    return 2 - qint64(inv["dong"][0]["con"].get<double>());
  }
  QString kept() { return dbt::str(file_, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'tra_hang.cho'), '')"); }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    file_ = dir_.filePath(QStringLiteral("pos%1.sqlite").arg(QDateTime::currentMSecsSinceEpoch()));
    const Json list = awaitTask(khach->api.timHoaDon(QString(), QString(), QStringLiteral("Hoà")));
    const std::string no = list[0]["invoice_no"].get<std::string>();
    const Json inv = awaitTask(khach->api.timHoaDonTra(QString::fromStdString(no)));
    body_ = Json{{"invoice_id", inv["id"]},     {"qty", {{"1", 1}}}, {"hoan_tien", "cash"}, {"hang_ve", "kho"},
                 {"ly_do", "Too sweet"},       {"mat_khau", "8888"}, {"req_id", "r-kill-1"}, {"_no", no}};
  }

  void killedBeforeTheAnswer() {
    Json body = body_;
    body.erase("_no");
    dev->slow("/api/v1/returns", 30'000, 1);
    QVERIFY(giet({"ghi", QString::fromStdString(body.dump())}, [&] { return returnsRecorded() == 1; }));
    // On disk, without its password.
    QVERIFY(kept().contains("r-kill-1"));
    QVERIFY(!kept().contains("8888"));
    // The next start: found out with its id, once.
    const QStringList out = chay({"giai"});
    QCOMPARE(out.last(), QString("R 1"));
    QVERIFY(out.first().startsWith("K TH"));
    QCOMPARE(returnsRecorded(), 1);
    const QList<Json> posts = dev->postedTo("/api/v1/returns");
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[1]["req_id"], Json("r-kill-1"));
    QVERIFY(!posts[1].contains("mat_khau"));
    // Its record stays until the slip printed (the screen's part); a second start sends nothing.
    QVERIFY(kept().contains("ket_qua"));
    QCOMPARE(chay({"giai"}).last(), QString("R 1"));
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 2);
  }

  // The answer lost after the back end recorded it: the repeat of the same id gets the first
  // record, so nothing is refunded twice; one refused is not kept.
  void lostAnswerRecordedOnce() {
    Json body = body_;
    body.erase("_no");
    dev->fault(Json{{"path", "/api/v1/returns"}, {"mode", "lose"}, {"times", 1}});
    QCOMPARE(chay({"ghi", QString::fromStdString(body.dump())}).last(), QString("R 0"));  // daGhi
    QCOMPARE(returnsRecorded(), 1);
    body["req_id"] = "r-kill-2";
    body["mat_khau"] = "wrong";
    QCOMPARE(chay({"ghi", QString::fromStdString(body.dump())}).last(), QString("R 1"));  // tuChoi
    QVERIFY(!kept().contains("r-kill-2"));
    QCOMPARE(returnsRecorded(), 1);
  }

  // A start whose back end refuses the unknown return (it was never recorded) forgets it.
  void neverRecordedIsForgotten() {
    Json body = body_;
    body.erase("_no");
    dev->hang("/api/v1/returns", 1);
    QVERIFY(giet({"ghi", QString::fromStdString(body.dump())}, [&] { return dev->postedTo("/api/v1/returns").size() == 1; }));
    QVERIFY(kept().contains("r-kill-1"));
    QCOMPARE(chay({"giai"}).last(), QString("R 0"));
    QCOMPARE(kept(), QString("[]"));
    QCOMPARE(returnsRecorded(), 0);
  }

  // The start's resolution while this terminal's own return is on its way (the cashier was
  // quicker than the start) leaves that return to its own request: nothing is sent twice.
  void startLeavesTheReturnOnItsWayAlone() {
    Json body = body_;
    body.erase("_no");
    auto db = AppDb::overFile(file_);
    awaitTask(db->getSetting("-"));  // the file and its tables exist
    TraHangCho cho(db);
    dev->slow("/api/v1/returns", 500, 1);
    auto send = cho.ghi(&khach->api, body);
    QTRY_VERIFY(kept().contains("r-kill-1"));
    QTRY_COMPARE(dev->postedTo("/api/v1/returns").size(), 1);
    QVERIFY(awaitTask(cho.giaiQuyet(&khach->api)).isEmpty());
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 1);
    QCOMPARE(awaitTask(std::move(send)).kieu, TraHangCho::KetQua::daGhi);
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 1);
    awaitTask(db->close());
  }

  // The answer cut, then its repeat refused as a session: the first may have recorded it, so it
  // stays open on disk, is not told as refused, and the store's next sign-in finds it out once.
  void aRepeatRefusedAsASessionStaysOpen_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("ma");
    QTest::newRow("cut, then 401") << 401 << "UNAUTHENTICATED";
    QTest::newRow("cut, then 403") << 403 << "FRANCHISE_FORBIDDEN";
  }
  void aRepeatRefusedAsASessionStaysOpen() {
    QFETCH(int, status);
    QFETCH(QString, ma);
    Json body = body_;
    body.erase("_no");
    dev->fault(Json{{"path", "/api/v1/returns"}, {"mode", "cut"}, {"bytes", 0}, {"times", 1}});
    dev->fault(Json{{"path", "/api/v1/returns"},
                    {"mode", "reply"},
                    {"status", status},
                    {"body", Json{{"success", false}, {"error", ma.toStdString()}, {"message", "no"}}},
                    {"times", 1}});
    auto db = AppDb::overFile(file_);
    awaitTask(db->getSetting("-"));
    {
      TraHangCho cho(db);
      const TraHangCho::KetQua r = awaitTask(cho.ghi(&khach->api, body));
      QCOMPARE(int(r.kieu), int(TraHangCho::KetQua::chuaRo));
    }
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 2);
    QCOMPARE(returnsRecorded(), 1);
    QVERIFY2(kept().contains("r-kill-1") && !kept().contains("ket_qua"), qPrintable(kept()));
    // The store's next sign-in: found out with its id, once.
    TraHangCho sau(db);
    const QList<TraHangCho::Muc> ds = awaitTask(sau.giaiQuyet(&khach->api));
    QCOMPARE(ds.size(), 1);
    QVERIFY(ds[0].ketQua.has_value());
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 3);
    QCOMPARE(awaitTask(sau.giaiQuyet(&khach->api)).size(), 1);  // its record waits for the slip
    QCOMPARE(dev->postedTo("/api/v1/returns").size(), 3);
    QCOMPARE(returnsRecorded(), 1);
    awaitTask(db->close());
  }
};
VP_TEST(TraHangKillTest)
#include "tra_hang_kill_test.moc"
