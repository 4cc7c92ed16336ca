// Every hotel write of the folio panel and of the booking dialogs, its panel or dialog gone with
// its session before the answer (a store switch, a sign-out, a refused token), against the
// devserver and real store files: its end is written into the hotel's file and nowhere else, the
// hotel's next sign-in tells it once in its own words, every try carries one request id, and the
// back end holds it once (or not at all when it was refused).
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "hotel/dat_phong.h"
#include "hotel/folio.h"
#include "hotel/nhan_phong.h"
#include "hotel/them_phi.h"
#include "hotel/viec_ghi_phong.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

// What a test reads of the back end to count a write's effect.
int dem(const J& ds, const std::function<bool(const J&)>& la) {
  // A value that is not an array counts as 0, so an answer lacking the list reads as no effect
  // instead of failing.
  int n = 0;
  if (ds.is_array())
    for (const J& x : ds) n += la(x) ? 1 : 0;
  return n;
}

}  // namespace

// Each row runs one write under one fault: it starts the write, ends the session while the answer
// is out, reads the hotel's stored record, signs in again and settles what is open. The record,
// the words told, the requests posted and the effect on the back end must then agree.
class ViecGhiPhongHetPhienTest : public DevServerTest {
  Q_OBJECT

 public:
  // A fresh back end per row: moves, voids and booking changes do not carry over.
  ViecGhiPhongHetPhienTest() : DevServerTest(Server::PerTest) {}

 private:
  // One folder serves all rows and is removed with this object, so each row needs file names of
  // its own.
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> dbKs_, dbQuan_;  // the hotel's file, the café's
  // Read anew through a lambda each time ViecGhiPhong needs the file, so assigning it is what
  // switches the store's file in the middle of a write.
  std::shared_ptr<AppDb> dbNay_;          // the store signed in now
  QString tokenKs_, tepKs_, tepQuan_;

  // The hotel writes kept in a store's file.
  static QString giu(const QString& tep) {
    // A missing file reads as empty, just like a file without the key; COALESCE does the second,
    // as a subquery without a row gives NULL.
    if (!QFileInfo::exists(tep)) return {};
    return dbt::str(tep, "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'ks.ghi'), '')");
  }
  J luot(qint64 id = 501) { return awaitTask(khach->api.layPhong({"stays", QString::number(id)})); }
  J don(qint64 id) { return awaitTask(khach->api.layPhong({"bookings", QString::number(id)})); }

 private slots:
  void init() {
    // The base class comes first, since dev and khach are used right after it.
    DevServerTest::init();
    dev->pointConfig();
    // These two are static calls, so what they clear does not belong to one panel and could reach
    // the next row.
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    khach->vaoKhachSan();
    // Kept because the end of the session clears or replaces the client's token, and the test must
    // later return as the same hotel user.
    tokenKs_ = khach->token;
    const QString n = QString::number(QDateTime::currentMSecsSinceEpoch());
    tepKs_ = dir_.filePath("ks" + n + ".sqlite");
    tepQuan_ = dir_.filePath("quan" + n + ".sqlite");
    dbKs_ = AppDb::overFile(tepKs_);
    dbQuan_ = AppDb::overFile(tepQuan_);
    dbNay_ = dbKs_;
  }
  void cleanup() {
    // Both files are closed, and the closing awaited, before the base class cleans up. The null
    // check covers an init() that stopped before opening them.
    for (auto* db : {&dbKs_, &dbQuan_}) {
      if (*db) awaitTask((*db)->close());
      db->reset();
    }
    // A further reference to one of the two files, which would otherwise keep that object alive.
    dbNay_.reset();
    DevServerTest::cleanup();
  }

  void everyHotelWriteEndsOnceAcrossASessionEnd_data() {
    // Every write meets every fault: 15 writes by 4 faults give 60 rows.
    QTest::addColumn<QString>("viec");
    QTest::addColumn<QString>("cach");  // how the session ends and what befalls the write
    const QStringList cacViec{"payment", "discount", "service", "void", "transfer", "move", "note", "early",
                              "check-in", "group check-in", "deposit", "confirm", "close", "add room", "assign"};
    const QList<std::pair<const char*, const char*>> cacCach{
        {"slow", "answered after a store switch"},
        {"cut", "answer cut twice, then a sign-out"},
        {"cut+403", "answer cut, its repeat refused (403) after a store switch"},
        {"401", "token refused (401)"}};
    for (const QString& v : cacViec)
      for (const auto& [c, ten] : cacCach) QTest::newRow(qPrintable(v + ": " + ten)) << v << QString(c);
  }
  void everyHotelWriteEndsOnceAcrossASessionEnd() {
    QFETCH(QString, viec);
    QFETCH(QString, cach);
    // The lambdas are called when needed rather than once here, so a write settled after a switch
    // sees the file current at that moment.
    ViecGhiPhong viecGhi({[this] { return dbNay_; }, [this] { return &khach->api; }});

    // The write: its address, its words, what the back end holds of it, and how it starts.
    std::string url;
    // The exact words in which the write must later be told.
    QString moTa;
    // Reads the back end through the client's current session, so it may run only while signed in
    // to the hotel: before the fault, and again once the token is back.
    std::function<int()> coMay;
    // Starts the write and sees to it that ketThuc runs while the answer is still out; xong turns
    // true when the job itself has ended.
    std::function<void(std::function<void()> ketThuc, bool& xong)> batDau;
    // QPointer turns null when its object is deleted, which lets the jobs test for it and lets the
    // test prove that the panel or dialog is gone.
    QPointer<FolioPhong> panel;
    QPointer<HopChiTietDonState> hopDon;
    QPointer<NhanPhong> hopNhan;
    // A folio panel of stay 501 (room 101), loaded, whose dialogs answer at once.
    auto moPanel = [&] {
      FolioPhong::GoiLai g;
      // The panel gets only a pointer; viecGhi is a local of the test and outlives every panel
      // made here.
      g.viecGhi = &viecGhi;
      auto* p = new FolioPhong(khach->api, 501, g);
      p->hop.bao = [](QString, QString) -> QCoro::Task<> { co_return; };
      awaitTask(p->tai());
      panel = p;
      return p;
    };
    auto folioViec = [&](std::function<QCoro::Task<>(FolioPhong*)> lam) {
      batDau = [this, lam, &panel](std::function<void()> ketThuc, bool& xong) {
        // The coroutine lambda captures nothing and takes its data as parameters: these are copied
        // into the coroutine's frame, while captures would go with the temporary lambda at the
        // first wait. Only xong is a reference, to a local of the test.
        app::chayNen([](QPointer<FolioPhong> p, std::function<QCoro::Task<>(FolioPhong*)> lam, bool& xong) -> QCoro::Task<> {
          if (p) co_await lam(p.data());
          xong = true;
        }(panel, lam, xong));
        ketThuc();
      };
    };
    // A charge of 120,000.00 put on the bill beforehand, for the void and the transfer.
    auto phiSan = [&]() -> PhiPhong {
      // Sent straight through the api and not through viecGhi, so it adds no record beside the
      // write under test.
      awaitTask(khach->api.guiPhong({"stays", "501", "charge"},
                                    J{{"req_id", "setup-charge"}, {"type", "dich_vu"}, {"desc", "Minibar check"}, {"qty", 1}, {"price", 120000}}));
      // Drops the kept folios so that the panel opened next shows the new charge.
      NhoFolio::xoa();
      FolioPhong* p = moPanel();
      for (const PhiPhong& f : p->folio()->dsPhi)
        if (f.moTa == "Minibar check") return f;
      return {};
    };
    auto soPhiLa = [this](qint64 stay, const char* desc) {
      return dem(luot(stay)["charges"], [desc](const J& c) { return c.value("desc", std::string()) == desc; });
    };
    // Run at once, only to set up the variables above. Its own locals are gone before batDau runs,
    // so the closures copy what they need of them (phi, huy, den, lam) and hold references only to
    // variables of the test.
    [&] {
      if (viec == "payment") {
        FolioPhong* p = moPanel();
        p->hop.thuTien = [](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<J>> {
          co_return J{{"amount", 70000.0}, {"method", "cash"}, {"note", ""}};
        };
        url = "/api/v1/hotel/stays/501/payment";
        moTa = "the payment of 70,000.00 (Cash) for room 101";
        coMay = [this] { return dem(luot()["payments"], [](const J& x) { return x.value("amount", 0.0) == 70000.0; }); };
        folioViec([](FolioPhong* p) { return p->thuTien(); });
      } else if (viec == "discount") {
        FolioPhong* p = moPanel();
        p->hop.giamGia = [](Folio) -> QCoro::Task<std::optional<J>> {
          co_return J{{"type", "giam_gia"}, {"desc", "Regular guest"}, {"qty", 1}, {"price", 10000}};
        };
        url = "/api/v1/hotel/stays/501/charge";
        moTa = "the discount of 10,000.00 for room 101";
        coMay = [&] { return soPhiLa(501, "Regular guest"); };
        folioViec([](FolioPhong* p) { return p->giamGia(); });
      } else if (viec == "service") {
        FolioPhong* p = moPanel();
        p->hop.themPhi = [](QList<MonDichVu>) -> QCoro::Task<std::optional<KetQuaThemPhi>> {
          KetQuaThemPhi kq;
          // The line is told by its total: 2 at 25,000 is the 50,000.00 in the words below.
          kq.dong << DongThemPhi{J{{"type", "dich_vu"}, {"desc", "Laundry"}, {"qty", 2}, {"price", 25000}}, std::nullopt};
          co_return kq;
        };
        url = "/api/v1/hotel/stays/501/charge";
        moTa = "the charge \"Laundry\" of 50,000.00 for room 101";
        coMay = [&] { return soPhiLa(501, "Laundry"); };
        folioViec([](FolioPhong* p) { return p->themPhi(); });
      } else if (viec == "void" || viec == "transfer") {
        const PhiPhong phi = phiSan();
        const bool huy = viec == "void";
        url = "/api/v1/hotel/charges/" + std::to_string(phi.id) + (huy ? "/void" : "/transfer");
        // Shared, because the room is picked while the job runs, after this block has returned,
        // and is read again by batDau.
        auto denPhong = std::make_shared<QString>();
        panel->hop.chonPhong = [denPhong](QString, QList<OPhong> rooms, bool) -> QCoro::Task<std::optional<OPhong>> {
          if (rooms.isEmpty()) co_return std::nullopt;
          *denPhong = rooms[0].so;
          co_return rooms[0];
        };
        panel->hop.nhapChu = [](QString, QString, bool, QList<std::pair<QString, QString>>) -> QCoro::Task<std::optional<QString>> {
          co_return QString("Wrong room");
        };
        moTa = huy ? "voiding \"Minibar check\" on room 101" : "moving \"Minibar check\" from room 101 to room ";
        // Off the bill of 501 once: voided, or moved to the other room's.
        coMay = [&] { return 1 - soPhiLa(501, "Minibar check"); };
        // The transfer reads the rooms in use first: the panel ends once its reason is typed.
        batDau = [this, phi, huy, denPhong, &moTa, &panel](std::function<void()> ketThuc, bool& xong) {
          // The answering function is wrapped, not replaced: it still gives the reason, but first
          // queues ketThuc. The zero timer runs it from the event loop, as deleting the panel here
          // would destroy it in the middle of its own call.
          auto nhap = panel->hop.nhapChu;
          panel->hop.nhapChu = [nhap, ketThuc](QString a, QString b, bool c, QList<std::pair<QString, QString>> d) {
            QTimer::singleShot(0, ketThuc);
            return nhap(a, b, c, d);
          };
          app::chayNen([](QPointer<FolioPhong> p, PhiPhong phi, bool huy, bool& xong) -> QCoro::Task<> {
            if (p && huy) {
              auto job = p->huyPhi(phi);
              co_await job;
            } else if (p) {
              auto job = p->chuyenPhi(phi);
              co_await job;
            }
            xong = true;
          }(panel, phi, huy, xong));
          // A transfer has to reach the choice of a room before its words can be completed; a void
          // passes at once.
          QTRY_VERIFY(huy || !denPhong->isEmpty());
          if (!huy) moTa += *denPhong;
        };
      } else if (viec == "move") {
        FolioPhong* p = moPanel();
        const OPhong den = p->folio()->phongTrong.value(0);
        p->hop.chonPhong = [den](QString, QList<OPhong>, bool) -> QCoro::Task<std::optional<OPhong>> { co_return den; };
        p->hop.nhapChu = [](QString, QString, bool, QList<std::pair<QString, QString>>) -> QCoro::Task<std::optional<QString>> {
          // An empty reason is still an answer; none would mean that the dialog was cancelled.
          co_return QString();
        };
        url = "/api/v1/hotel/stays/501/move";
        moTa = "the move from room 101 to room " + den.so;
        coMay = [this, den] { return Folio::tuJson(luot()).phong == den.so ? 1 : 0; };
        folioViec([](FolioPhong* p) { return p->doiPhong(); });
      } else if (viec == "note") {
        FolioPhong* p = moPanel();
        p->hop.ghiChu = [](QString) -> QCoro::Task<std::optional<QString>> { co_return QString("Quiet room, late arrival"); };
        url = "/api/v1/hotel/stays/501/note";
        moTa = "the note of room 101";
        coMay = [this] { return Folio::tuJson(luot()).ghiChu == "Quiet room, late arrival" ? 1 : 0; };
        folioViec([](FolioPhong* p) { return p->suaGhiChu(); });
      } else if (viec == "early") {
        FolioPhong* p = moPanel();
        p->hop.nhanSom = [](Folio) -> QCoro::Task<std::optional<J>> { co_return J{{"kind", "tien"}, {"value", 55000}}; };
        url = "/api/v1/hotel/stays/501/early";
        moTa = "the early check-in surcharge of room 101";
        // Without a surcharge set, value_or supplies a default one, so the check reads 0 instead
        // of opening an empty optional.
        coMay = [this] { return Folio::tuJson(luot()).nhanSomDat.value_or(Folio::NhanSomDat{}).gt == 55000 ? 1 : 0; };
        folioViec([](FolioPhong* p) { return p->nhanSom(); });
      } else if (viec == "check-in") {
        auto* s = new NhanPhong(khach->api, OPhong::tuJson(J{{"id", 3}, {"number", "103"}, {"type", "Standard"}}), std::nullopt, false);
        s->viecGhi = &viecGhi;
        awaitTask(s->taiTuyChon());
        s->ten = QStringLiteral("Kim Lan");
        hopNhan = s;
        url = "/api/v1/hotel/checkin";
        moTa = "the check-in of Kim Lan in room 103";
        coMay = [this] {
          return dem(awaitTask(khach->api.layPhong({"board"}))["rooms"],
                     [](const J& r) { return r["id"] == 3 && r["stay"].is_object(); });
        };
        batDau = [&hopNhan](std::function<void()> ketThuc, bool& xong) {
          app::chayNen([](QPointer<NhanPhong> s, bool& xong) -> QCoro::Task<> {
            if (s) co_await s->guiNhan();
            xong = true;
          }(hopNhan, xong));
          ketThuc();
        };
      } else {
        // The booking dialog's writes.
        const qint64 so = viec == "group check-in" ? 13 : viec == "confirm" ? 14 : viec == "deposit" ? 11 : 12;
        HopChiTietDonState::Hop hop;
        hop.hoi = [](QString, QString, QString) -> QCoro::Task<bool> { co_return true; };
        hop.bao = [](QString, QString) -> QCoro::Task<> { co_return; };
        // One function answers every sub-dialog by its kind; an unknown kind gets none, as if
        // cancelled.
        hop.con = [](QString loai) -> QCoro::Task<std::optional<J>> {
          if (loai == "deposit") co_return J{{"amount", 300000}, {"method", "cash"}};
          if (loai == "close") co_return J{{"status", "huy"}, {"reason", "Guest called"}, {"deposit", ""}};
          if (loai == "rooms") co_return J{{"room_type_id", 1}, {"people", 1}};
          co_return std::nullopt;
        };
        auto* s = new HopChiTietDonState(khach->api, so, hop);
        s->viecGhi = &viecGhi;
        awaitTask(s->tai());
        hopDon = s;
        const QString ma = s->don()->ma;
        const std::string goc = "/api/v1/hotel/bookings/" + std::to_string(so);
        std::function<QCoro::Task<>(HopChiTietDonState*)> lam;
        if (viec == "group check-in") {
          s->chon(83, false);
          s->chonPhong(81, 10);
          s->chonPhong(82, 3);
          url = goc + "/checkin-group";
          moTa = "the group check-in of booking " + ma;
          coMay = [this] { return dem(don(13)["lines"], [](const J& l) { return l["status"] == "da_nhan"; }) == 2 ? 1 : 0; };
          lam = [](HopChiTietDonState* s) { return s->nhanDoan(); };
        } else if (viec == "deposit") {
          url = goc + "/deposit";
          moTa = "the deposit of 300,000.00 on booking " + ma;
          coMay = [this] { return dem(don(11)["deposits"], [](const J& c) { return c["amount"] == 300000; }); };
          lam = [](HopChiTietDonState* s) { return s->conHop("deposit"); };
        } else if (viec == "confirm") {
          url = goc + "/confirm";
          moTa = "the confirmation of booking " + ma;
          coMay = [this] { return don(14)["booking"]["status"] == "xac_nhan" ? 1 : 0; };
          lam = [](HopChiTietDonState* s) { return s->xacNhan(); };
        } else if (viec == "close") {
          url = goc + "/close";
          moTa = "the cancellation of booking " + ma;
          coMay = [this] { return don(12)["booking"]["status"] == "huy" ? 1 : 0; };
          lam = [](HopChiTietDonState* s) { return s->conHop("close"); };
        } else if (viec == "add room") {
          url = goc + "/rooms";
          moTa = "a room added to booking " + ma;
          // Only the difference between two readings is checked, so the constant taken off here
          // does not affect the result.
          coMay = [this] { return int(don(12)["lines"].size()) - 1; };
          lam = [](HopChiTietDonState* s) { return s->conHop("rooms"); };
        } else {
          // Room 105 for the waiting line of booking 12.
          const DongDat dong = s->don()->dsDong.value(0);
          url = "/api/v1/hotel/booking-rooms/" + std::to_string(dong.id) + "/assign";
          moTa = "the room chosen for a line of booking " + ma;
          coMay = [this] { return don(12)["lines"][0]["room_id"] == 5 ? 1 : 0; };
          lam = [dong](HopChiTietDonState* s) { return s->gan(dong, 5); };
        }
        batDau = [lam, &hopDon](std::function<void()> ketThuc, bool& xong) {
          app::chayNen([](QPointer<HopChiTietDonState> s, std::function<QCoro::Task<>(HopChiTietDonState*)> lam, bool& xong) -> QCoro::Task<> {
            if (s) co_await lam(s.data());
            xong = true;
          }(hopDon, lam, xong));
          ketThuc();
        };
      }
    }();
    // Calling an empty std::function throws, so a branch that set neither stops here with a clear
    // failure.
    QVERIFY(batDau && coMay);
    // The test data may already hold something that matches, so the end of the test compares with
    // this reading instead of expecting a fixed count.
    const int truoc = coMay();

    // The fault, then the write, its panel or dialog gone with the session before the answer.
    khach->client.receiveTimeoutMs = 5000;
    if (cach == "slow") dev->slow(url, 300, 1);
    // Carried out, its answer cut after a few bytes of the body.
    if (cach == "cut") dev->cut(url, 5, 2);
    if (cach == "cut+403") {
      dev->cut(url, 5, 1);
      // The repeat is refused because the client is by then at another store. That says nothing
      // about the first try, which was carried out, so the record must stay open.
      dev->reply(url, 403, J{{"success", false}, {"error", "NOT_A_HOTEL"}, {"message", "This store is not a hotel."}}, 1);
    }
    if (cach == "401") dev->reply(url, 401, J{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}, 1);
    // These two faults move on to another store; the other two end signed out, with no token.
    const bool doiQuan = cach == "slow" || cach == "cut+403";
    auto ketThuc = [this, doiQuan, &panel, &hopDon, &hopNhan] {
      delete panel.data();
      // The dialogs are closed before they are deleted. Only those in use are closed, and deleting
      // a null pointer does nothing.
      if (hopDon) hopDon->dong();
      if (hopNhan) hopNhan->dong();
      delete hopDon.data();
      delete hopNhan.data();
      if (doiQuan) {
        khach->dangNhap("cashier");  // the café's session and file
        dbNay_ = dbQuan_;
      } else {
        khach->token.clear();  // signed out
      }
    };
    bool xong = false;
    batDau(ketThuc, xong);
    // Keeps the event loop turning so that the answer, and any repeat after a cut, can arrive
    // without the panel.
    QTRY_VERIFY_WITH_TIMEOUT(xong, 10'000);
    // From here on nothing but viecGhi and the hotel's file can know of the write.
    QVERIFY(!panel && !hopDon && !hopNhan);
    // The outcome on record: "xong" for a late but good answer, "tu_choi" for the 401, and "cho"
    // for both kinds of cut, where the result is not known.
    const QString ketDia = cach == "slow" ? "xong" : cach == "401" ? "tu_choi" : "cho";
    QVERIFY2(giu(tepKs_).contains(QString("\"ket\":\"%1\"").arg(ketDia)), qPrintable(giu(tepKs_)));
    QVERIFY2(giu(tepQuan_).isEmpty(), qPrintable(giu(tepQuan_)));

    // The hotel's next sign-in: an open one sent again under its id, every one told once.
    khach->token = tokenKs_;
    dbNay_ = dbKs_;
    // Settles what the hotel's file holds. A record still at "cho" is posted again and must come
    // back as saved; the other two are only handed over to be told.
    const QList<ViecGhiPhong::Viec> ds = awaitTask(viecGhi.giaiQuyet());
    QCOMPARE(ds.size(), 1);
    QCOMPARE(ViecGhiPhong::moTa(ds[0]), moTa);
    const QString text = ViecGhiPhong::loiBao(ds, ViecGhiPhong::Nguon::phienTruoc).second;
    QVERIFY2(text.contains((cach == "401" ? "• Not saved: " : "• Saved: ") + moTa + "."), qPrintable(text));
    // Marking the write as told by its request id empties the list but leaves the key, hence "[]";
    // the next call then has nothing to tell.
    awaitTask(viecGhi.daBao({ds[0].req}));
    QCOMPARE(giu(tepKs_), QString("[]"));
    QVERIFY(awaitTask(viecGhi.giaiQuyet()).isEmpty());

    const QList<J> sent = dev->postedTo(url);
    // A cut row posts three times: the first try, its repeat, and once more at the sign-in. The
    // slow and the 401 rows have a definite answer after one post.
    QCOMPARE(sent.size(), cach == "slow" || cach == "401" ? 1 : 3);
    for (const J& b : sent) QCOMPARE(b["req_id"], sent[0]["req_id"]);
    // Three posts under one id must raise the count by 1 and not by 3; the refused write leaves it
    // unchanged.
    QCOMPARE(coMay() - truoc, cach == "401" ? 0 : 1);
  }
};
VP_TEST(ViecGhiPhongHetPhienTest)
#include "viec_ghi_phong_het_phien_test.moc"
