// The printer settings screen's state: load with defaults and damaged settings, the bill map as
// typed, the save steps and their failures, the designer result, the Windows printer line, the
// test prints on a fake printer, the group choice and the pull from the web.
#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "kitchen/phieu_bep.h"
#include "may_in_gia.h"
#include "ngon_ngu_thu.h"
#include "print/printer_setting_state.h"
#include "test_registry.h"

namespace {

// Short waits for the fake printer. init() assigns them to svc_->hen for each test row, so a
// status query that gets no answer costs little time.
ThoiGianIn henNhanh() {
  ThoiGianIn t;
  t.ketNoi = 2000;
  t.hoiDaBiet = 150;
  t.hoiChuaBiet = 100;
  t.eot4 = 100;
  t.gsThem = 100;
  t.xacNhanGoc = 400;
  t.xacNhanToiDa = 2000;
  t.eot2SauIn = 150;
  t.eot4SauIn = 100;
  t.hang = 150;
  t.modelFw = 100;
  t.dong = 500;
  return t;
}

// Starts from macDinh(), so anything not passed keeps its default. Leave logo out to get a
// template without one, which the logo checks depend on.
MauHoaDon mauCo(const QString& id, const QString& ten, const QString& kho, const QString& logo = {}) {
  MauHoaDon m = MauHoaDon::macDinh();
  m.id = id;
  m.ten = ten;
  m.khoGiay = kho;
  m.logo = logo;
  m.cheDo = QStringLiteral("chu");
  return m;
}

// host and usbPresent are three-way inputs: leaving them out means the fact is unknown, which is
// different from an empty host or an unplugged device.
MayInWin winCo(const QString& name, const QString& port, const QString& driver, std::optional<QString> host = {},
               std::optional<bool> usbPresent = {}) {
  MayInWin p;
  p.name = name;
  p.port = port;
  p.driver = driver;
  p.host = host;
  // p.usb is filled only when usbPresent holds a value. Passing false therefore gives a printer
  // whose USB ids are known but which is not plugged in.
  if (usbPresent) p.usb = UsbMayIn{QStringLiteral("0416"), QStringLiteral("5011"), QString(), QStringLiteral("POS-80"), *usbPresent};
  return p;
}

}  // namespace

class PrinterSettingStateTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // One database serves the whole class. dir_ is declared before it, so the directory is removed
  // only after this pointer is gone.
  std::shared_ptr<AppDb> db_;
  std::unique_ptr<PrintService> svc_;
  std::unique_ptr<MayInGia> printer_;
  QStringList luu_;  // what the two store operations were given, in order
  // A text here makes the matching store operation throw it as a runtime_error, after the call has
  // been recorded in luu_.
  std::optional<QString> hongThuVien_, hongMauBep_;
  bool choThuVien_ = false;  // the library store waits for moCua()
  // A test that pulls assigns these itself, since init() does not touch them. Calling an empty
  // std::function throws std::bad_function_call.
  std::function<QCoro::Task<int>()> keo_;
  std::function<QCoro::Task<std::optional<QString>>()> chonQuan_;
  // Unset means the Windows list could not be read. An engaged but empty list means it was read
  // and holds no printer.
  std::optional<QList<MayInWin>> dsWin_;

  // Without an argument the library holds "a" (K80, with a logo, in use) and "b" (K58, no logo).
  // The state is returned unloaded, so each test awaits load() itself and can attach a spy first.
  std::unique_ptr<PrinterSettingScreenState> moi(ThuVienMau tv = {}) {
    if (tv.ds.isEmpty()) {
      tv.ds = {mauCo("a", "Shop", "K80", "LOGO"), mauCo("b", "Small", "K58")};
      tv.dung = "a";
    }
    luu_mau::VaoCaiDatMayIn v;
    v.nhom = {"Food", "Drinks", "Beer"};
    v.thuVien = tv;
    v.giaTri = GiaTriHoaDon{{"customer", "Walk-in"}};
    // Records the call first, then waits, then fails. luu_ therefore also shows a step that threw
    // or is still waiting.
    v.luuThuVien = [this](ThuVienMau t) -> QCoro::Task<> {
      luu_ << "library " + t.dung;
      // Resumes on the next moCua() after this point. An emission made earlier is lost, so a test
      // must see the entry in luu_ before it emits.
      if (choThuVien_) co_await qCoro(this, &PrinterSettingStateTest::moCua);
      if (hongThuVien_) throw std::runtime_error(hongThuVien_->toStdString());
      co_return;
    };
    // Because this is a coroutine, the throw is kept in the returned task and reaches save() or
    // apKetQua() when they await it, not when they make the call.
    v.luuMauBep = [this](MauHoaDon m) -> QCoro::Task<> {
      luu_ << "kitchen " + m.khoGiay;
      if (hongMauBep_) throw std::runtime_error(hongMauBep_->toStdString());
      co_return;
    };
    v.mauBep = MauHoaDon::bepMacDinh();
    v.mauBep.cheDo = QStringLiteral("chu");
    PrinterSettingScreenState::PhuThuoc p;
    // Reads db_ at the moment of the call rather than copying it now. A test can thus take the
    // store away after load() by resetting db_.
    p.db = [this] { return db_; };
    p.inAn = [this]() -> PrintService& { return *svc_; };
    p.keo = [this] { return keo_(); };
    p.chonQuan = [this] { return chonQuan_(); };
    p.docWin = [this]() -> QCoro::Task<std::optional<QList<MayInWin>>> { co_return dsWin_; };
    // Uses the real ticket builder, so the kitchen test can look for dishes and the beep in what
    // the fake printer received.
    p.bytesBep = [](MauHoaDon m, PhieuBepIn t, bool beep) { return mau_hoa_don::bytesPhieuBep(std::move(m), std::move(t), beep); };
    auto st = std::make_unique<PrinterSettingScreenState>(std::move(v), std::move(p));
    return st;
  }
  std::optional<QString> setting(const char* k) { return awaitTask(db_->getSetting(k)); }
  // The fallback covers only a key that is not stored. Text that is not JSON makes parse throw, so
  // a damaged map left in place fails the test here.
  Json billDaLuu() { return Json::parse(setting(PrinterConfig::kBill).value_or("{}").toStdString()); }

 signals:
  void moCua();

 private slots:
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + QStringLiteral("/cai_dat.sqlite")); }
  // Waits for the close to finish before dropping the pointer, while the temporary directory still
  // exists.
  void cleanupTestCase() {
    awaitTask(db_->close());
    db_.reset();
  }
  // Qt Test runs this before each data row, not just once per function. The database outlives the
  // rows, so whatever one row stored has to be cleared here.
  void init() {
    // kCachHoi is among the keys because a status method remembered by one test would make the
    // badge of the next start as already checked.
    for (const char* k : {PrinterConfig::kBill, PrinterConfig::kKitchen, PrinterConfig::kProductMap, PrintService::kCachHoi})
      awaitTask(db_->setSetting(k, ""));
    luu_.clear();
    hongThuVien_.reset();
    hongMauBep_.reset();
    choThuVien_ = false;
    dsWin_.reset();
    // A new fake printer for each row. Its port is asked for with port() wherever a test needs it,
    // so no test may assume a fixed number.
    printer_ = std::make_unique<MayInGia>();
    printer_->noiDanhTinh();
    QVERIFY(printer_->batDau());
    svc_ = std::make_unique<PrintService>([this] { return db_; });
    svc_->hen = henNhanh();
  }
  void cleanup() {
    // The service goes before the printer it talks to, the reverse of the order in init().
    svc_.reset();
    printer_.reset();
  }

  void nothingStoredShowsTheDefaults() {
    auto st = moi();
    // The loading flag is already set on a new state, before load() is called, and load() clears
    // it.
    QVERIFY(st->dangTai);
    awaitTask(st->load());
    QVERIFY(!st->dangTai);
    QVERIFY(!PrinterConfig::laWin(st->bill));
    QCOMPARE(st->ipText, QString());
    QCOMPARE(st->portText, QString("9100"));
    QCOMPARE(QString::fromStdString(st->bill.value("discount", "")), QString("amount"));
    QVERIFY(PrinterConfig::coBip(st->bill));
    QVERIFY(st->mayBep.isEmpty());
    QVERIFY(st->productMap.isEmpty());
  }

  void billAsTyped_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("mau");
    QTest::addColumn<QString>("ipLuu");
    QTest::addColumn<int>("portLuu");
    QTest::addColumn<QString>("paper");
    QTest::newRow("letters") << "10.0.0.5" << "abc" << "a" << "10.0.0.5" << 9100 << "K80";
    QTest::newRow("empty port") << "10.0.0.5" << "" << "a" << "10.0.0.5" << 9100 << "K80";
    // The blanks are trimmed before use, so " 9101 " is stored as the number 9101 and does not
    // fall back to 9100.
    QTest::newRow("blanks around both") << "  10.0.0.5 " << " 9101 " << "b" << "10.0.0.5" << 9101 << "K58";
    // 70000 is a number but exceeds 65535, the highest TCP port, so the default 9100 is stored
    // just as for letters.
    QTest::newRow("no port number") << "host" << "70000" << "b" << "host" << 9100 << "K58";
  }
  void billAsTyped() {
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, mau);
    QFETCH(QString, ipLuu);
    QFETCH(int, portLuu);
    QFETCH(QString, paper);
    // The old map differs from what is typed in ip and paper. A4 must give way to the size of the
    // chosen template: K80 for "a", K58 for "b".
    awaitTask(db_->setSetting(PrinterConfig::kBill, R"({"ip":"1.1.1.1","paper":"A4","win_name":"Old","extra":7})"));
    auto st = moi();
    awaitTask(st->load());
    // Typed after load(), because load() fills both text fields from the stored map and would
    // overwrite an earlier edit.
    st->ipText = ip;
    st->portText = port;
    st->chonMau(mau);
    awaitTask(st->save());
    const Json saved = billDaLuu();
    QCOMPARE(QString::fromStdString(saved["ip"].get<std::string>()), ipLuu);
    QCOMPARE(saved["port"].get<int>(), portLuu);
    QCOMPARE(QString::fromStdString(saved["paper"].get<std::string>()), paper);
    QCOMPARE(saved["extra"].get<int>(), 7);  // keys the screen does not know stay
    QCOMPARE(saved["win_name"].get<std::string>(), std::string("Old"));
    // Fixes the order as well as the count: the library is stored once, then the kitchen template
    // once, with the chosen template as the one in use.
    QCOMPARE(luu_, QStringList({"library " + mau, "kitchen K80"}));
  }

  void damagedSettingsAreShownAndSaveOverwrites() {
    awaitTask(db_->setSetting(PrinterConfig::kBill, "{not json"));
    auto st = moi();
    // Attached before load(), since the message about the unreadable map is sent while loading.
    QSignalSpy bao(st.get(), &PrinterSettingScreenState::bao);
    awaitTask(st->load());
    QCOMPARE(bao.count(), 1);
    QVERIFY(bao[0][0].toString().contains("printers.bill"));
    QCOMPARE(st->portText, QString("9100"));
    st->ipText = "10.0.0.9";
    awaitTask(st->save());
    QCOMPARE(QString::fromStdString(billDaLuu()["ip"].get<std::string>()), QString("10.0.0.9"));
    QCOMPARE(bao.last()[0].toString(), QString("Printer setup saved"));
  }

  // luu lists the store calls expected up to and including the failing one. A failed bill map
  // leaves it empty, so the steps run in the order bill, library, kitchen and stop at the first
  // failure.
  void eachSaveStepReportsItsFailure_data() {
    QTest::addColumn<int>("buoc");  // 1 bill (store closed), 2 library, 3 kitchen template
    QTest::addColumn<QStringList>("luu");
    QTest::newRow("bill map") << 1 << QStringList();
    QTest::newRow("library") << 2 << QStringList({"library a"});
    QTest::newRow("kitchen template") << 3 << QStringList({"library a", "kitchen K80"});
  }
  void eachSaveStepReportsItsFailure() {
    QFETCH(int, buoc);
    QFETCH(QStringList, luu);
    auto st = moi();
    awaitTask(st->load());
    st->ipText = "10.0.0.7";
    // Holds the database open while db_ is empty. Without this second owner the reset below could
    // destroy it, and the later tests need it.
    std::shared_ptr<AppDb> giu = db_;
    if (buoc == 1) db_.reset();
    if (buoc == 2) hongThuVien_ = "disk full";
    if (buoc == 3) hongMauBep_ = "disk full";
    QSignalSpy bao(st.get(), &PrinterSettingScreenState::bao);
    awaitTask(st->save());
    // Put back before the first check, because a failing QCOMPARE returns at once and would leave
    // the following tests without a database.
    db_ = giu;
    // Exactly one message also proves that the success text was not sent after the failure.
    QCOMPARE(bao.count(), 1);
    QVERIFY2(bao[0][0].toString().startsWith("Not saved: "), qPrintable(bao[0][0].toString()));
    QVERIFY(!st->dangLuu);
    QCOMPARE(luu_, luu);
    // Nothing is rolled back: the bill map stays stored when a later step failed.
    QCOMPARE(setting(PrinterConfig::kBill).value_or("").contains("10.0.0.7"), buoc > 1);
  }

  void closingDuringSaveStillStoresEverything() {
    auto st = moi();
    awaitTask(st->load());
    st->ipText = "10.0.0.4";
    choThuVien_ = true;
    auto job = st->save();
    // Spins the event loop until the library step has begun. By then the bill map is stored and
    // save() is waiting for moCua(), the moment at which closing the page matters.
    QTRY_COMPARE(luu_.size(), 1);
    st.reset();  // the page closed while the library was being stored
    emit moCua();
    QTRY_COMPARE(luu_, QStringList({"library a", "kitchen K80"}));
    // Awaiting the task also brings out any exception that save() ended with after its state was
    // destroyed.
    awaitTask(std::move(job));
    QVERIFY(setting(PrinterConfig::kBill).value_or("").contains("10.0.0.4"));
  }

  void designerResultIsStoredAtOnce() {
    auto st = moi();
    awaitTask(st->load());
    KetQuaThietKe kq;
    // The template in use, "y", has no logo, while "x" has one. That tells apart taking the logo
    // of the template in use from taking any logo in the library.
    kq.thuVien.ds = {mauCo("x", "New", "K80", "PIC"), mauCo("y", "Plain", "K58")};
    kq.thuVien.dung = "y";
    kq.phieuBep = MauHoaDon::bepMacDinh();
    kq.phieuBep.khoGiay = "K58";
    // Only the second store operation fails, so the library is kept and a single message is
    // expected. The checks further down show that the failure does not undo the working copies.
    hongMauBep_ = "locked";
    QSignalSpy bao(st.get(), &PrinterSettingScreenState::bao);
    awaitTask(st->apKetQua(kq));
    QCOMPARE(luu_, QStringList({"library y", "kitchen K58"}));
    QCOMPARE(bao.count(), 1);
    QCOMPARE(bao[0][0].toString(), QString("Not saved: locked"));
    // The working copies keep the result, the plain template with the logo of the one in use
    // of the result... here "y" has none, so none is given.
    QCOMPARE(st->tv().dung, QString("y"));
    QCOMPARE(st->mauBep().khoGiay, QString("K58"));
    // A stored library without logos shows the store logo of its template in use.
    const ThuVienMau w = PrinterSettingScreenState::saoThuVien(st->vao().thuVien);
    // vao() still holds the library given by moi(). ds[1] is "b", stored without a logo, and it
    // receives "LOGO" from "a", the one in use.
    QCOMPARE(w.ds[1].logo, QString("LOGO"));
  }

  void windowsPrinterLine_data() {
    QTest::addColumn<bool>("docDuoc");
    QTest::addColumn<QString>("chon");
    QTest::addColumn<QString>("dong");
    QTest::addColumn<bool>("canhBao");
    QTest::addColumn<QString>("dau");  // the first choice
    QTest::newRow("list unread") << false << "POS-80" << "Could not read the Windows printer list" << false << "POS-80";
    QTest::newRow("none installed") << true << "" << "Windows has no printer installed" << false << "";
    // A stored name that Windows does not list is still offered, and first, so the screen can show
    // the current choice.
    QTest::newRow("gone from Windows") << true << "Gone" << "This printer is no longer in Windows" << false << "Gone";
    // The chosen printer is in the list but second, and the first choice stays "USB": a known name
    // does not move to the front.
    QTest::newRow("network port") << true << "Office" << "IP_10.0.0.3 · 10.0.0.3 · Generic / Text Only" << false << "USB";
    QTest::newRow("usb unplugged") << true << "USB" << "USB001 · USB 0416:5011 · NOT plugged in" << true << "USB";
  }
  void windowsPrinterLine() {
    QFETCH(bool, docDuoc);
    QFETCH(QString, chon);
    QFETCH(QString, dong);
    QFETCH(bool, canhBao);
    QFETCH(QString, dau);
    if (docDuoc) {
      dsWin_ = QList<MayInWin>{};
      // Only the "none installed" row keeps the list empty. The "list unread" row does not get
      // here and leaves dsWin_ unset.
      if (chon != "" || QString(QTest::currentDataTag()) != "none installed") {
        dsWin_->append(winCo("USB", "USB001", "POS-80", std::nullopt, false));
        dsWin_->append(winCo("Office", "IP_10.0.0.3", "Generic / Text Only", QString("10.0.0.3")));
      }
    }
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"kind":"win","win_name":"%1"})").arg(chon)));
    auto st = moi();
    awaitTask(st->load());  // a Windows bill printer reads the list by itself
    const auto line = st->thongTinWin();
    QCOMPARE(line.chu, dong);
    QCOMPARE(line.canhBao, canhBao);
    // value(0) gives an empty string for an empty list, where indexing would assert.
    QCOMPARE(st->dsTenWin().value(0), dau);
  }

  void billTabEdits() {
    auto st = moi();
    awaitTask(st->load());
    // Each setting is changed twice so that the last edit has to win: the later kho value and
    // "net" are the ones expected in the saved map.
    st->chonKho("K58");
    st->chonKho("");
    st->chonKieu("win");
    st->chonKieu("net");
    st->datBip(false);
    // A reference into the state's own library, to "a", the template in use. The margins written
    // through it are those mau() reads below.
    MauHoaDon& m = st->tv().ds[0];
    m.leTren = 3;
    m.lePhai = 2;
    st->chonKhoGiay("K80");  // the same size again still clears the margins
    QVERIFY(!st->mau().leTren && !st->mau().lePhai);
    st->ipText = "10.0.0.8";
    awaitTask(st->save());
    const Json saved = billDaLuu();
    QCOMPARE(saved["kho"].get<std::string>(), std::string(""));
    QCOMPARE(saved["kind"].get<std::string>(), std::string("net"));
    QCOMPARE(saved["beep"].get<bool>(), false);
  }

  void billTestPrintUsesTheTypedPrinter_data() {
    QTest::addColumn<bool>("beep");
    QTest::newRow("beep on") << true;
    QTest::newRow("beep off") << false;
  }
  void billTestPrintUsesTheTypedPrinter() {
    QFETCH(bool, beep);
    auto st = moi();
    awaitTask(st->load());
    QSignalSpy bao(st.get(), &PrinterSettingScreenState::bao);
    // The IP field is still empty, so the test print must stop with a message instead of trying to
    // connect.
    awaitTask(st->testBill());
    QCOMPARE(bao.count(), 1);
    QCOMPARE(bao[0][0].toString(), QString("Enter the bill printer IP first"));
    // The blanks around the address must be trimmed for the connection too, not only when saving.
    st->ipText = " 127.0.0.1 ";
    st->portText = QString::number(printer_->port());
    st->datBip(beep);
    st->chonMau("b");
    awaitTask(st->testBill());
    QCOMPARE(bao.count(), 1);  // printed: no message
    const QString printed = printer_->dong().join('\n');
    QVERIFY2(printed.contains("TEST.0001"), qPrintable(printed));
    QVERIFY(printed.contains("Com chien"));
    // Comparing the two booleans covers both rows: the beep must be there when switched on and
    // absent when switched off.
    QCOMPARE(printed.contains("[beep"), beep);
    QVERIFY(!setting(PrinterConfig::kBill).value_or("").contains("127.0.0.1"));  // nothing stored
  }

  void kitchenTestTicketAndCheck() {
    awaitTask(db_->setSetting(PrinterConfig::kKitchen,
                              QString(R"([{"name":"BAR","ip":"127.0.0.1","port":%1,"cats":["Drinks"]}])").arg(printer_->port())));
    auto st = moi();
    awaitTask(st->load());
    const KitchenPrinter bar = st->mayBep.value(0);
    QCOMPARE(st->huyHieu(bar), PrinterSettingScreenState::HuyHieu::chuaKiem);
    // The beep switch belongs to the bill settings but also governs the kitchen test ticket, as
    // the missing beep below shows. Nothing is saved in between, so the unsaved value is used.
    st->datBip(false);
    QSignalSpy bao(st.get(), &PrinterSettingScreenState::bao);
    awaitTask(st->inThuBep(bar));
    QVERIFY(bao.isEmpty());
    const QString printed = printer_->dong().join('\n');
    QVERIFY2(printed.contains("Tra da"), qPrintable(printed));
    QVERIFY(printed.contains("GROUND-ONE"));
    QVERIFY(!printed.contains("[beep"));
    // The printer's entry in the set of running test tickets must be gone once the print has
    // ended.
    QVERIFY(st->dangInBep.isEmpty());

    QSignalSpy hop(st.get(), &PrinterSettingScreenState::hop);
    awaitTask(st->kiemTra(bar));
    QCOMPARE(hop.count(), 1);
    QCOMPARE(hop[0][0].toString(), QString("BAR is ready and reports its status — failed tickets will be detected."));
    QCOMPARE(svc_->cachHoi(bar.ip, bar.port), QString("eot"));  // "eot+gs" remembered
    QCOMPARE(st->huyHieu(bar), PrinterSettingScreenState::HuyHieu::baoDuoc);

    // A failed test ticket names its reason in the language shown.
    printer_->kichBan.truoc.eot2 = 0x16;  // cover open
    {
      // The language applies only inside this block. When the object is destroyed English returns,
      // and the same fault is then reported in English.
      NgonNguThu vi;
      awaitTask(st->inThuBep(bar));
      QCOMPARE(bao.last()[0].toString(), QString("Lỗi máy in: BAR: chưa in — nắp máy in đang mở"));
    }
    awaitTask(st->inThuBep(bar));
    QCOMPARE(bao.last()[0].toString(), QString("Printer error: BAR: not printed — cover is open"));
    // 0x12 is 0x16 without bit 0x04, so the cover reads as closed again.
    printer_->kichBan.truoc.eot2 = 0x12;

    // Stops the fake printer, so the next check fails to connect instead of getting a bad status.
    printer_->dung();
    awaitTask(st->kiemTra(bar));
    QCOMPARE(hop.last()[0].toString(), QString("BAR: cannot connect"));
    QCOMPARE(st->huyHieu(bar), PrinterSettingScreenState::HuyHieu::baoDuoc);  // the badge keeps what it knew
  }

  // The check's words, the printer's reason among them, in the language shown; a failed
  // connection says so once.
  void checkTexts_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("cach");
    QTest::addColumn<QString>("loi");
    QTest::addColumn<QString>("chu");
    QTest::newRow("silent") << "en" << "khong" << "" << "K1 does NOT report its status.";
    QTest::newRow("problem") << "en" << "gs" << "out of paper" << "K1 reports a problem: out of paper";
    QTest::newRow("problem vi") << "vi" << "gs" << "cover is open" << "K1 báo lỗi: nắp máy in đang mở";
    QTest::newRow("unreachable without reason") << "en" << "loi" << "" << "K1: cannot connect";
    // The reason equals the general text, so it is not appended. Compare "bad port" below, which
    // follows the general text after a dash.
    QTest::newRow("unreachable") << "en" << "loi" << "cannot connect" << "K1: cannot connect";
    QTest::newRow("unreachable vi") << "vi" << "loi" << "cannot connect" << "K1: không kết nối được";
    QTest::newRow("another failure") << "en" << "loi" << "bad port" << "K1: cannot connect — bad port";
  }
  void checkTexts() {
    QFETCH(QString, lang);
    QFETCH(QString, cach);
    QFETCH(QString, loi);
    QFETCH(QString, chu);
    NgonNguThu ngonNgu(lang);
    // An empty column stands for no reason at all and is passed as nullopt.
    KetQuaKiem kq{cach, loi.isEmpty() ? std::nullopt : std::optional<QString>(loi)};
    const QString text = PrinterSettingScreenState::chuKiemTra("K1", kq);
    // The "khong" text goes on after the part given in the table, so only its start is compared;
    // the others must match in full.
    QVERIFY2(cach == "khong" ? text.startsWith(chu) : text == chu, qPrintable(text));
  }

  void groupDialogWritesToItsPrinter() {
    awaitTask(db_->setSetting(PrinterConfig::kKitchen,
                              R"([{"name":"BAR","ip":"10.0.0.2","port":9100,"cats":["Old","Food"],"enabled":false},)"
                              R"({"name":"KIT","ip":"10.0.0.3","port":9100,"cats":[]}])"));
    auto st = moi();
    awaitTask(st->load());
    // A copy, not a reference, because the list is reordered and shortened below while the
    // dialog's printer stays the same.
    const KitchenPrinter bar = st->mayBep[0];
    QStringList set = bar.cats;
    // batNhom toggles: an absent group is added at the end, a present one removed. From Old, Food
    // the steps give Old, Food, Drinks, then Old, Drinks, then Old, Drinks, Beer.
    set = PrinterSettingScreenState::batNhom(set, "Drinks");
    set = PrinterSettingScreenState::batNhom(set, "Food");
    set = PrinterSettingScreenState::batNhom(set, "Beer");
    QCOMPARE(set, QStringList({"Old", "Drinks", "Beer"}));  // a group not offered stays
    st->mayBep.move(0, 1);                                   // the list changed while it was open
    // The printer is looked up by what it is, not by its old position: it was at 0 and is now at
    // 1. Only its groups are replaced, so it stays disabled.
    QVERIFY(st->datNhom(bar, set));
    QCOMPARE(st->mayBep[1].cats, set);
    QVERIFY(!st->mayBep[1].enabled);
    QVERIFY(st->mayBep[0].cats.isEmpty());
    st->mayBep.removeAt(1);                                  // a pull removed it
    // When the printer is no longer in the list the call returns false, and the remaining one must
    // not receive the groups instead.
    QVERIFY(!st->datNhom(bar, {}));
    QVERIFY(st->mayBep[0].cats.isEmpty());
  }

  void pullFromWeb_data() {
    QTest::addColumn<QList<int>>("lan");  // the pulls' answers
    QTest::addColumn<QString>("quan");    // the store chosen, "" none
    QTest::addColumn<QStringList>("bao");
    QTest::newRow("linked") << QList<int>{12} << "" << QStringList({"Pulled 1 printer, 12 products mapped ✓"});
    // An answer of -1 means the device has no store. Choosing none ends the pull with one message
    // and no second attempt.
    QTest::newRow("no store chosen") << QList<int>{-1} << ""
                                     << QStringList({"Device is not linked to a store — cannot pull kitchen printer setup"});
    // After a store is chosen the pull is tried once more. A second -1 gives the same message,
    // without claiming that the device was linked.
    QTest::newRow("still no store") << QList<int>{-1, -1} << "Cafe"
                                    << QStringList({"Device is not linked to a store — cannot pull kitchen printer setup"});
    QTest::newRow("store chosen") << QList<int>{-1, 3} << "Cafe"
                                  << QStringList({"Device linked to store Cafe", "Pulled 1 printer, 3 products mapped ✓"});
  }
  void pullFromWeb() {
    QFETCH(QList<int>, lan);
    QFETCH(QString, quan);
    QFETCH(QStringList, bao);
    auto st = moi();
    awaitTask(st->load());
    st->ipText = "10.9.9.9";  // an unsaved edit
    // Shared between the test and the coroutine, so the test can see afterwards how many answers
    // were taken.
    auto con = std::make_shared<QList<int>>(lan);
    keo_ = [this, con]() -> QCoro::Task<int> {
      // The pull itself writes the kitchen printers. The "1 printer" in the message matches this
      // one entry, while the product count is the number returned.
      awaitTask(db_->setSetting(PrinterConfig::kKitchen, R"([{"name":"BAR","ip":"10.0.0.2","port":9100}])"));
      co_return con->takeFirst();
    };
    chonQuan_ = [quan]() -> QCoro::Task<std::optional<QString>> {
      co_return quan.isEmpty() ? std::nullopt : std::optional<QString>(quan);
    };
    QSignalSpy spy(st.get(), &PrinterSettingScreenState::bao);
    awaitTask(st->pullFromWeb());
    QStringList got;
    for (const auto& a : spy) got << a[0].toString();
    QCOMPARE(got, bao);
    // Each prepared answer was used, so the number of pulls is exactly the length of lan. One pull
    // too many would have called takeFirst() on an empty list.
    QVERIFY(con->isEmpty());
    QVERIFY(!st->dangKeo);
    QCOMPARE(st->ipText.isEmpty(), bao.last().startsWith("Pulled"));  // the reload dropped the edit
  }

  void pullFailureIsReported() {
    auto st = moi();
    awaitTask(st->load());
    keo_ = []() -> QCoro::Task<int> {
      throw std::runtime_error("boom");
      // Not reached, but a co_return is what makes this lambda a coroutine, so that the exception
      // travels in the task.
      co_return 0;
    };
    QSignalSpy spy(st.get(), &PrinterSettingScreenState::bao);
    awaitTask(st->pullFromWeb());
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy[0][0].toString().startsWith("Could not pull the configuration: "));
    // The busy flag must be cleared on the failure path too, or the screen would go on showing a
    // pull in progress.
    QVERIFY(!st->dangKeo);
  }
};
// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file
// rather than a header.
VP_TEST(PrinterSettingStateTest)
#include "printer_setting_state_test.moc"
