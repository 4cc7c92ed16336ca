// The hotel writes kept on disk (check-ins, folio payments and edits), against the devserver and
// a real store file: a write is on disk before it leaves; one whose answer comes after its panel
// went keeps its outcome (done, refused) for the store's next sign-in, which tells it once; one
// still open, or whose repeat was refused as a session, is sent again under its id there and
// recorded once; a kill mid-write leaves it on disk for the next start.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "hotel/dat_phong.h"
#include "hotel/folio.h"
#include "hotel/nhan_phong.h"
#include "hotel/viec_ghi_phong.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

const std::string kUrl = "/api/v1/hotel/stays/501/payment";

}  // namespace

class ViecGhiPhongTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir_;
  QString file_;
  std::shared_ptr<AppDb> db_;

  double daThu(qint64 stay = 501) {
    return Folio::tuJson(awaitTask(khach->api.layPhong({"stays", QString::number(stay)}))).daThu;
  }
  QString kept() {
    if (!QFileInfo::exists(file_)) return {};
    return dbt::str(file_, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ks.ghi'), '')");
  }
  QStringList chay(const QStringList& viec) {
    QProcess child;
    child.start(VP_GHI_PHONG_CON, QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token} + viec);
    if (!child.waitForStarted() || !child.waitForFinished(60'000)) return {"(no end)"};
    QStringList out;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
      if (!line.isEmpty()) out << QString::fromUtf8(line);
    return out;
  }

 private slots:
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    khach->vaoKhachSan();
    file_ = dir_.filePath(QStringLiteral("pos%1.sqlite").arg(QDateTime::currentMSecsSinceEpoch()));
    db_ = AppDb::overFile(file_);
  }
  void cleanup() {
    if (db_) awaitTask(db_->close());
    db_.reset();
    DevServerTest::cleanup();
  }

  // A payment of 70,000.00 in cash from the panel of room 101, the panel closing (a sign-out, a
  // store switch) while the answer is on its way or not: what the disk keeps, what the store's
  // next sign-in tells, and that the back end has it once.
  void aPaymentEndsOnceAndIsToldAtTheStoresNextSignIn_data() {
    QTest::addColumn<QString>("loi");        // what befalls the request
    QTest::addColumn<bool>("panelDi");       // the panel goes while it is on its way
    QTest::addColumn<QString>("hop");        // what the panel told ("" nothing)
    QTest::addColumn<QString>("truocGiai");  // the job's outcome on disk before the next sign-in
    QTest::addColumn<QString>("bao");        // the line the next sign-in tells
    QTest::addColumn<int>("lan");            // the payments recorded
    QTest::newRow("answered, panel shown") << "slow" << false << "" << "" << "" << 1;
    QTest::newRow("done after the panel went") << "slow" << true << "" << "xong" << "• Saved: " << 1;
    QTest::newRow("refused after the panel went") << "409" << true << "" << "tu_choi" << "• Not saved: " << 0;
    QTest::newRow("no answer, panel shown") << "hang" << false << "Not confirmed" << "cho" << "• Saved: " << 1;
    QTest::newRow("no answer after the panel went") << "hang" << true << "" << "cho" << "• Saved: " << 1;
    QTest::newRow("answer lost, repeat refused as a session") << "lost+403" << true << "" << "cho" << "• Saved: " << 1;
  }
  void aPaymentEndsOnceAndIsToldAtTheStoresNextSignIn() {
    QFETCH(QString, loi);
    QFETCH(bool, panelDi);
    QFETCH(QString, hop);
    QFETCH(QString, truocGiai);
    QFETCH(QString, bao);
    QFETCH(int, lan);
    const double truoc = daThu();
    std::shared_ptr<AppDb> db = db_;
    ViecGhiPhong viec({[db] { return db; }, [this] { return &khach->api; }});
    FolioPhong::GoiLai goiLai;
    goiLai.viecGhi = &viec;
    auto* p = new FolioPhong(khach->api, 501, goiLai);
    QStringList daBao;
    p->hop.bao = [&](QString t, QString) -> QCoro::Task<> {
      daBao << t;
      co_return;
    };
    p->hop.thuTien = [](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<J>> {
      co_return J{{"amount", 70000.0}, {"method", "cash"}, {"note", ""}};
    };
    awaitTask(p->tai());
    khach->client.receiveTimeoutMs = 600;
    if (loi == "slow") dev->slow(kUrl, 400, 1);
    if (loi == "409")
      dev->fault({{"path", kUrl}, {"mode", "reply"}, {"status", 409}, {"delay_ms", 400}, {"times", 1},
                  {"body", {{"success", false}, {"error", "STAY_NOT_IN_HOUSE"}, {"message", "This stay has already checked out."}}}});
    if (loi == "hang") dev->hang(kUrl, 2);
    if (loi == "lost+403") {
      dev->fault({{"path", kUrl}, {"mode", "lost"}, {"times", 1}});
      dev->reply(kUrl, 403, J{{"success", false}, {"error", "NOT_A_HOTEL"}, {"message", "This store is not a hotel."}}, 1);
    }
    bool xong = false;
    QPointer<FolioPhong> giu(p);
    app::chayNen([](QPointer<FolioPhong> p, bool& xong) -> QCoro::Task<> {
      if (p) co_await p->thuTien();
      xong = true;
    }(giu, xong));
    QTRY_VERIFY(!dev->postedTo(kUrl).isEmpty());
    if (loi != "lost+403") {
      // On disk before it left, with what it is, while its answer is awaited.
      QVERIFY2(kept().contains("\"duong\":\"stays/501/payment\""), qPrintable(kept()));
      QVERIFY(kept().contains("\"ket\":\"cho\""));
    }
    if (panelDi) delete p;
    QTRY_VERIFY_WITH_TIMEOUT(xong, 10'000);
    QCOMPARE(daBao.join(" | "), hop);
    if (truocGiai.isEmpty()) QCOMPARE(kept(), QString("[]"));
    else QVERIFY2(kept().contains(QString("\"ket\":\"%1\"").arg(truocGiai)), qPrintable(kept()));
    if (!panelDi) delete giu.data();
    // The store's next sign-in: the open one sent again under its id (now answered), every one
    // told once.
    const QList<ViecGhiPhong::Viec> ds = awaitTask(viec.giaiQuyet());
    if (bao.isEmpty()) {
      QVERIFY(ds.isEmpty());
    } else {
      QCOMPARE(ds.size(), 1);
      QCOMPARE(ViecGhiPhong::moTa(ds[0]), QString("the payment of 70,000.00 (Cash) for room 101"));
      const auto [title, text] = ViecGhiPhong::loiBao(ds, ViecGhiPhong::Nguon::phienTruoc);
      QCOMPARE(title, QString("Earlier front desk changes"));
      QVERIFY2(text.contains(bao + "the payment of 70,000.00 (Cash) for room 101"), qPrintable(text));
      if (loi == "409") QVERIFY2(text.contains("This stay has already checked out."), qPrintable(text));
      awaitTask(viec.daBao({ds[0].req}));
    }
    QCOMPARE(kept(), QString("[]"));
    QVERIFY(awaitTask(viec.giaiQuyet()).isEmpty());
    QCOMPARE(daThu(), truoc + lan * 70000);
    // Every try went under the payment's one id.
    const QList<J> sent = dev->postedTo(kUrl);
    for (const J& b : sent) QCOMPARE(b, sent[0]);
  }

  // A check-in, alone or of a group, whose dialog closes (with its session) while it is on its
  // way: it is done once, kept, and told at the store's next sign-in by what it was.
  void aCheckInWhoseDialogWentIsToldOnce_data() {
    QTest::addColumn<bool>("doan");
    QTest::newRow("one room") << false;
    QTest::newRow("group") << true;
  }
  void aCheckInWhoseDialogWentIsToldOnce() {
    QFETCH(bool, doan);
    std::shared_ptr<AppDb> db = db_;
    ViecGhiPhong viec({[db] { return db; }, [this] { return &khach->api; }});
    const std::string url = doan ? "/api/v1/hotel/bookings/13/checkin-group" : "/api/v1/hotel/checkin";
    bool xong = false;
    QString moTa;
    if (doan) {
      HopChiTietDonState::Hop hop;
      hop.hoi = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
      auto* s = new HopChiTietDonState(khach->api, 13, hop);
      s->viecGhi = &viec;
      awaitTask(s->tai());
      s->chon(83, false);
      s->chonPhong(81, 10);
      s->chonPhong(82, 3);
      moTa = "the group check-in of booking " + s->don()->ma;
      dev->slow(url, 400, 1);
      app::chayNen([](HopChiTietDonState* s, bool& xong) -> QCoro::Task<> {
        co_await s->nhanDoan();
        xong = true;
      }(s, xong));
      QTRY_VERIFY(!dev->postedTo(url).isEmpty());
      s->dong();
      QTRY_VERIFY_WITH_TIMEOUT(xong, 10'000);
      delete s;
    } else {
      auto* s = new NhanPhong(khach->api, OPhong::tuJson(J{{"id", 3}, {"number", "103"}, {"type", "Standard"}}), std::nullopt, false);
      s->viecGhi = &viec;
      awaitTask(s->taiTuyChon());
      s->ten = QStringLiteral(" Kim Lan ");
      moTa = "the check-in of Kim Lan in room 103";
      dev->slow(url, 400, 1);
      app::chayNen([](NhanPhong* s, bool& xong) -> QCoro::Task<> {
        co_await s->guiNhan();
        xong = true;
      }(s, xong));
      QTRY_VERIFY(!dev->postedTo(url).isEmpty());
      s->dong();
      QTRY_VERIFY_WITH_TIMEOUT(xong, 10'000);
      delete s;
    }
    QVERIFY2(kept().contains("\"ket\":\"xong\""), qPrintable(kept()));
    const QList<ViecGhiPhong::Viec> ds = awaitTask(viec.giaiQuyet());
    QCOMPARE(ds.size(), 1);
    QCOMPARE(ViecGhiPhong::moTa(ds[0]), moTa);
    QVERIFY(ViecGhiPhong::loiBao(ds, ViecGhiPhong::Nguon::phienTruoc).second.contains("• Saved: " + moTa + "."));
    awaitTask(viec.daBao({ds[0].req}));
    QCOMPARE(kept(), QString("[]"));
    QCOMPARE(dev->postedTo(url).size(), 1);
    const J board = awaitTask(khach->api.layPhong({"board"}));
    int coKhach = 0;
    for (const J& r : board["rooms"])
      if (r["id"] == 3 && r["stay"].is_object()) ++coKhach;
    QCOMPARE(coKhach, 1);
  }

  // Killed while a payment or a check-in was on its way (carried out, its answer not yet back):
  // the next start finds it out under its id, the back end has it once, and it is told once.
  void killedMidWriteIsSettledOnceAtTheNextStart_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::newRow("payment") << "stays/501/payment"
                             << R"({"req_id":"kill-pay-1","amount":70000,"method":"cash","note":""})";
    QTest::newRow("check-in") << "checkin"
                              << R"({"req_id":"kill-in-1","room_id":4,"kind":"ngay","rate_plan_id":11,"people":1,)"
                                 R"("early_kind":"tien","early_value":0,"guests":[{"name":"Kill Test","phone":"","nationality":"VN",)"
                                 R"("doc_type":"","doc_no":""}],"note":"","force_dirty":true})";
  }
  void killedMidWriteIsSettledOnceAtTheNextStart() {
    QFETCH(QString, path);
    QFETCH(QString, body);
    awaitTask(db_->close());
    db_.reset();
    const std::string url = "/api/v1/hotel/" + path.toStdString();
    const double truoc = daThu();
    dev->slow(url, 30'000, 1);  // carried out at once, answered late
    QProcess child;
    child.start(VP_GHI_PHONG_CON, QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token, "gui", path, body});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (!out.contains("I\n") && child.waitForReadyRead(10'000)) out += child.readAllStandardOutput();
    QVERIFY2(out.contains("I\n"), out.constData());
    QTRY_COMPARE(dev->postedTo(url).size(), 1);
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(kept().contains("\"ket\":\"cho\""));
    const QString req = QString::fromStdString(J::parse(body.toStdString())["req_id"].get<std::string>());
    QCOMPARE(chay({"giai"}), (QStringList{QString("K %1 xong").arg(req), "R"}));
    QCOMPARE(kept(), QString("[]"));
    QCOMPARE(chay({"giai"}), QStringList{"R"});
    const QList<J> posts = dev->postedTo(url);
    QCOMPARE(posts.size(), 2);
    QCOMPARE(posts[0], posts[1]);
    if (path == "checkin") {
      int soLuot = 0;
      const J board = awaitTask(khach->api.layPhong({"board"}));
      for (const J& r : board["rooms"])
        if (r["stay"].is_object() && r["stay"].value("guest", std::string()) == "Kill Test") ++soLuot;
      QCOMPARE(soLuot, 1);
    } else {
      QCOMPARE(daThu(), truoc + 70000);
    }
  }
  // The list as a build before this one kept it reads back whole and is written again to the
  // letter; a job without its id, its path or a body object is passed over.
  void aKeptListReadsAndWritesBackAsStored() {
    const std::string kept =
        R"([{"req":"r-1","duong":"stays/501/payment","than":{"req_id":"r-1","amount":70000.0},)"
        R"("mau":"the payment of {0} ({1}) for room {2}","tham_so":["70,000.00","Cash","101"],)"
        R"("ket":"tu_choi","loi":"Refused.","luc":1767225600000},)"
        R"({"req":"r-2","duong":"checkin","than":{"req_id":"r-2"},"mau":"","tham_so":[],"ket":"xong","luc":5},)"
        R"({"req":"r-3","duong":"stays/502/note","than":{},"mau":"","tham_so":[],"ket":"cho","luc":0}])";
    const std::string broken =
        R"({"req":"","duong":"checkin","than":{}},{"req":"r-4","duong":"","than":{}},)"
        R"({"req":"r-5","duong":"checkin","than":"{}"},)";
    const QList<ViecGhiPhong::Viec> ds = ViecGhiPhong::doc(Json::parse("[" + broken + kept.substr(1)));
    QCOMPARE(ds.size(), 3);
    QCOMPARE(ds[0].duong, (QStringList{"stays", "501", "payment"}));
    QCOMPARE(ds[0].ket, ViecGhiPhong::Ket::tuChoi);
    QCOMPARE(ds[0].moTa.thamSo.size(), 3);
    QCOMPARE(ds[1].ket, ViecGhiPhong::Ket::xong);
    QCOMPARE(ds[2].ket, ViecGhiPhong::Ket::cho);
    QCOMPARE(ViecGhiPhong::goi(ds).dump(), kept);
  }
};
VP_TEST(ViecGhiPhongTest)
#include "viec_ghi_phong_test.moc"
