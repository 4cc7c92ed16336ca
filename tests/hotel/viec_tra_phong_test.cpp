// The check-outs kept on disk: a check-out is on disk before it leaves, an answer cut off by a
// kill is found out at the next start under its request id (one invoice at the back end, its
// answer kept until the invoice printed), one the back end never got is made once then, one it
// refuses leaves the disk, and a new check-out of the same stays goes under the open one's id.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "hotel/folio.h"
#include "hotel/folio_tra_phong.h"
#include "hotel/viec_tra_phong.h"
#include "test_registry.h"

class ViecTraPhongTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir_;
  QString file_;

  QStringList chay(const QStringList& viec) {
    QProcess child;
    child.start(VP_TRA_PHONG_CON, QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token} + viec);
    if (!child.waitForStarted() || !child.waitForFinished(60'000)) return {"(no end)"};
    QStringList out;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
      if (!line.isEmpty()) out << QString::fromUtf8(line);
    return out;
  }
  bool giet(const QStringList& viec, const std::function<bool()>& when) {
    QProcess child;
    child.start(VP_TRA_PHONG_CON, QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token} + viec);
    if (!child.waitForStarted()) return false;
    const bool done = QTest::qWaitFor(when, 20'000);
    child.kill();  // SIGKILL
    child.waitForFinished();
    return done && child.exitStatus() == QProcess::CrashExit;
  }
  QString trangThai(qint64 stay) {
    return Folio::tuJson(awaitTask(khach->api.layPhong({"stays", QString::number(stay)}))).trangThai;
  }
  qsizetype soHoaDon() { return awaitTask(khach->api.timHoaDon(QString(), QString(), "HD-H")).size(); }
  // The jobs kept ("" while nothing made the store file).
  QString kept() {
    if (!QFileInfo::exists(file_)) return {};
    return dbt::str(file_, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ks.tra_phong'), '')");
  }
  const std::string kUrl = "/api/v1/hotel/stays/501/checkout";

 private slots:
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    khach->vaoKhachSan();
    file_ = dir_.filePath(QStringLiteral("pos%1.sqlite").arg(QDateTime::currentMSecsSinceEpoch()));
  }

  // Killed after the back end checked the stay out and before its answer came: the check-out
  // was on disk; the next start gets the first answer under its id (one invoice, the change
  // due) and keeps it until the invoice printed, sending nothing more.
  void killedBeforeTheAnswer() {
    const double con = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"}))).conLai;
    dev->slow(kUrl, 30'000, 1);
    QVERIFY(giet({"gui", "501", QString::number(con + 50000, 'f', 2)}, [&] { return trangThai(501) == "da_tra"; }));
    QVERIFY(kept().contains("stays/501/checkout"));
    QVERIFY(kept().contains("\"xong\":false"));
    const QStringList out = chay({"giai"});
    QCOMPARE(out, (QStringList{"K HD-H7001 50000", "R 1"}));
    const QList<Json> posts = dev->postedTo(kUrl);
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[0], posts[1]);
    QCOMPARE(soHoaDon(), qsizetype(1));
    QVERIFY(kept().contains("\"xong\":true"));
    QCOMPARE(chay({"giai"}), (QStringList{"K HD-H7001 50000", "R 1"}));
    QCOMPARE(dev->postedTo(kUrl).size(), 2);
  }

  // Killed while the request waited at a back end that never took it: the next start makes
  // the check-out once.
  void killedBeforeItArrived() {
    dev->hang(kUrl, 1);
    QVERIFY(giet({"gui", "501"}, [&] { return dev->postedTo(kUrl).size() == 1; }));
    QCOMPARE(trangThai(501), QStringLiteral("dang_o"));
    const QStringList out = chay({"giai"});
    QCOMPARE(out.size(), 2);
    QVERIFY(out[0].startsWith("K HD-H"));
    QCOMPARE(trangThai(501), QStringLiteral("da_tra"));
    QCOMPARE(soHoaDon(), qsizetype(1));
  }

  // Refused at the next start (the bill changed meanwhile): nothing was done, it leaves the
  // disk. A new check-out of the same stays while one is open goes under its id.
  void refusedLeavesAndOpenGivesItsId() {
    auto db = AppDb::overFile(file_);
    ViecTraPhong viec({[db] { return db; }, [this] { return &khach->api; }});
    const Folio f = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"})));
    TraPhong t(khach->api, {f});
    t.datViec(&viec);
    dev->cut(kUrl, 0, 2);
    QVERIFY(!awaitTask(t.gui()));
    QCOMPARE(*t.loi(), TraPhong::loiChuaRo());
    const QString first = t.maYeuCau();
    TraPhong t2(khach->api, {f});
    t2.datViec(&viec);
    QVERIFY(t2.maYeuCau() != first);
    const std::optional<Json> kq = awaitTask(t2.gui());
    QVERIFY(kq);
    QCOMPARE((*kq)["req_id"], Json(first.toStdString()));
    QCOMPARE(soHoaDon(), qsizetype(1));
    // Done, kept until its invoice printed, in the hand of the panel that prints it: a start's
    // settling leaves it alone.
    QVERIFY(kept().contains("\"xong\":true"));
    QCOMPARE(awaitTask(viec.choIn()).size(), 0);
    awaitTask(viec.daIn(first));
    QCOMPARE(kept(), QString("[]"));

    // The next stay: open, then refused when it is found out (the bill changed).
    const Folio g = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "502"})));
    TraPhong t3(khach->api, {g});
    t3.datViec(&viec);
    dev->hang("/api/v1/hotel/stays/502/checkout", 2);
    khach->client.receiveTimeoutMs = 300;
    QVERIFY(!awaitTask(t3.gui()));
    awaitTask(khach->api.guiPhong({"stays", "502", "charge"},
                                  Json{{"req_id", "w-1"}, {"type", "dich_vu"}, {"desc", "Laundry"}, {"qty", 1}, {"price", 40000}}));
    const QList<ViecTraPhong::KetQua> ds = awaitTask(viec.giaiQuyet());
    QCOMPARE(ds.size(), 1);
    QVERIFY(ds[0].ket == ViecTraPhong::Ket::tuChoi);
    QCOMPARE(kept(), QString("[]"));
    QCOMPARE(trangThai(502), QStringLiteral("dang_o"));
    awaitTask(db->close());
  }

  // A check-out whose dialog went with its session (a store switch, a sign-out, a refused token)
  // before its answer: its end is written into the hotel's file only; once done it is out of
  // hand, so the hotel's next screen in this run prints and tells it (once); an open one is
  // found out there under its id; a refused one leaves the disk. One invoice at most.
  void aCheckOutWhoseDialogWentEndsOnceInTheHotelsFile_data() {
    QTest::addColumn<QString>("cach");
    QTest::newRow("answered after a store switch") << "slow";
    QTest::newRow("no answer, its repeat cut, then a sign-out") << "cut";
    QTest::newRow("no answer, its repeat refused (403) after a store switch") << "403";
    QTest::newRow("token refused (401)") << "401";
  }
  void aCheckOutWhoseDialogWentEndsOnceInTheHotelsFile() {
    QFETCH(QString, cach);
    const QString tepQuan = dir_.filePath(QStringLiteral("quan%1.sqlite").arg(QDateTime::currentMSecsSinceEpoch()));
    auto dbKs = AppDb::overFile(file_), dbQuan = AppDb::overFile(tepQuan);
    auto nay = std::make_shared<std::shared_ptr<AppDb>>(dbKs);
    ViecTraPhong viec({[nay] { return *nay; }, [this] { return &khach->api; }});
    const QString tokenKs = khach->token;
    const Folio f = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"})));
    auto* t = new TraPhong(khach->api, {f});
    t->datViec(&viec);
    const QString req = t->maYeuCau();
    // Every first try is answered (or not) after the dialog went.
    khach->client.receiveTimeoutMs = 600;
    if (cach == "slow") dev->slow(kUrl, 200, 1);
    if (cach == "cut" || cach == "403") dev->hang(kUrl, 1);
    if (cach == "cut") dev->cut(kUrl, 5, 1);  // carried out, its answer cut
    if (cach == "403")
      dev->reply(kUrl, 403, Json{{"success", false}, {"error", "NOT_A_HOTEL"}, {"message", "This store is not a hotel."}}, 1);
    if (cach == "401")
      dev->fault({{"path", kUrl}, {"mode", "reply"}, {"status", 401}, {"delay_ms", 200}, {"times", 1},
                  {"body", {{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}}});
    bool xong = false;
    app::chayNen([](QPointer<TraPhong> t, bool& xong) -> QCoro::Task<> {
      if (t) co_await t->gui();
      xong = true;
    }(t, xong));
    // The session ends with the dialog before the answer.
    QTRY_VERIFY(!dev->postedTo(kUrl).isEmpty());
    QVERIFY(kept().contains(req));
    t->dong();
    delete t;
    if (cach == "slow" || cach == "403") {
      khach->dangNhap("cashier");
      *nay = dbQuan;
    } else {
      khach->token.clear();
    }
    QTRY_VERIFY_WITH_TIMEOUT(xong, 10'000);
    QVERIFY(!QFileInfo::exists(tepQuan) ||
            dbt::str(tepQuan, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ks.tra_phong'), '')").isEmpty());
    // The hotel's next screen, in this run.
    khach->token = tokenKs;
    *nay = dbKs;
    const QList<ViecTraPhong::KetQua> mo = awaitTask(viec.giaiQuyet());
    QList<ViecTraPhong::Viec> in;
    for (const ViecTraPhong::KetQua& k : mo)
      if (k.ket == ViecTraPhong::Ket::xong) in << k.viec;
    in += awaitTask(viec.choIn());
    if (cach == "401") {
      QVERIFY(in.isEmpty());
      QCOMPARE(kept(), QString("[]"));
      QCOMPARE(trangThai(501), QStringLiteral("dang_o"));
      QCOMPARE(soHoaDon(), qsizetype(0));
    } else {
      QCOMPARE(in.size(), 1);
      QCOMPARE(in[0].req, req);
      QVERIFY(viec.cuaLanChayNay(req));
      awaitTask(viec.daIn(req));
      QCOMPARE(kept(), QString("[]"));
      QCOMPARE(trangThai(501), QStringLiteral("da_tra"));
      QCOMPARE(soHoaDon(), qsizetype(1));
    }
    QVERIFY(awaitTask(viec.giaiQuyet()).isEmpty());
    QVERIFY(awaitTask(viec.choIn()).isEmpty());
    const QList<Json> posts = dev->postedTo(kUrl);
    QCOMPARE(posts.size(), cach == "slow" || cach == "401" ? 1 : 3);
    for (const Json& b : posts) QCOMPARE(b, posts[0]);
    awaitTask(dbKs->close());
    awaitTask(dbQuan->close());
  }
  // The list as a build before this one kept it reads back whole and is written again to the
  // letter; a job without its id, its path or a body object is passed over.
  void aKeptListReadsAndWritesBackAsStored() {
    const std::string kept =
        R"([{"req":"t-1","duong":"stays/501/checkout","than":{"req_id":"t-1","paid":50000.0},)"
        R"("stay_ids":[501,502],"phong":["101","102"],"in":false,"xong":true,)"
        R"("ket_qua":{"invoice_no":"HD-H7001"},"luc":1767225600000},)"
        R"({"req":"t-2","duong":"stays/503/checkout","than":{"req_id":"t-2"},"stay_ids":[],"phong":[],)"
        R"("in":true,"xong":false,"ket_qua":null,"luc":0}])";
    const std::string broken =
        R"({"req":"","duong":"stays/1/checkout","than":{}},{"req":"t-4","duong":"","than":{}},)"
        R"({"req":"t-5","duong":"stays/1/checkout","than":[]},)";
    const QList<ViecTraPhong::Viec> ds = ViecTraPhong::doc(Json::parse("[" + broken + kept.substr(1)));
    QCOMPARE(ds.size(), 2);
    QCOMPARE(ds[0].duong, (QStringList{"stays", "501", "checkout"}));
    QCOMPARE(ds[0].stayIds, (QList<qint64>{501, 502}));
    QCOMPARE(ds[0].luc, qint64(1767225600000));
    QVERIFY(ds[0].xong && !ds[0].in);
    QVERIFY(!ds[1].xong && ds[1].in);
    QCOMPARE(ViecTraPhong::goi(ds).dump(), kept);
  }
};
VP_TEST(ViecTraPhongTest)

#include "viec_tra_phong_test.moc"
