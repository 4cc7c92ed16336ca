// The printer settings page and the equipment dialogs as a user works them: the paper chips by
// template, the Windows printer choice, the kitchen cards, the group dialog, printer sharing
// with a job from a tablet on the loopback, the pole display on a pseudo-terminal; and a gallery
// of the screen in both palettes and languages (may_in-*.png under VP_SHOT_DIR).
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/phieu_bep.h"
#include "may_in_gia.h"
#include "pos_app.h"
#include "print/chia_may_in.h"
#include "print/man_hinh_gia.h"
#include "print/print_service.h"
#include "pty_doi.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/mau_hoa_don/phan_tu_mau.h"
#include "screens/mau_hoa_don/xem_truoc.h"
#include "screens/printer_setting/printer_setting_screen.h"
#include "screens/thiet_bi/mbh_thiet_bi.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

namespace {

// Clicks the middle of w. The check on null returns from this helper only: the failure is
// recorded, but the calling test function runs on to its next line.
void bam(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Binds port 0 so that the system picks an unused port. The number is read before close(), because
// a closed server reports port 0, and the server is closed so that the caller can listen there
// itself.
quint16 congRanh() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

// The default template with its id, paper and name replaced. The name is built from the paper, so
// "A4" gives "Shop A4", which the bill column's title is later compared with.
MauHoaDon mauThu(const QString& id, const QString& kho) {
  MauHoaDon m = MauHoaDon::macDinh();
  m.id = id;
  m.ten = "Shop " + kho;
  m.khoGiay = kho;
  return m;
}

// The shown texts of all Text widgets of that name under root. Comparing the result with a
// one-element list therefore checks the wording and also that exactly one such widget exists; with
// none the list is empty.
QStringList chuCua(QWidget* root, const QString& name) {
  QStringList out;
  for (Text* t : root->findChildren<Text*>(name)) out << t->hienThi();
  return out;
}

}  // namespace

// Drives the real screen and dialogs by clicks and keys inside one window, and reads the outcome
// back from the screen's state, the settings in the database and the lines a fake printer
// received. The database lives for the whole class, while the printer and the print service are
// made anew for each test function. A test that needs stored settings writes them before calling
// moi(), then waits for the loading to end before it touches a widget. Dialogs run as tasks that
// are closed first and awaited afterwards.
class PrinterSettingScreenTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  std::unique_ptr<PrintService> svc_;
  std::unique_ptr<MayInGia> printer_;
  QWidget win_;

  // Builds the screen on fakes and shows it in its page frame inside win_; cleanup() deletes the
  // frame. Without a library given it uses three templates, "a" on K80 in use, "b" on A4 and "c"
  // on K58. Loading may still be running on return, so callers wait until dangTai is false.
  PrinterSettingScreen* moi(ThuVienMau tv = {}) {
    if (tv.ds.isEmpty()) {
      tv.ds = {mauThu("a", "K80"), mauThu("b", "A4"), mauThu("c", "K58")};
      tv.dung = "a";
    }
    luu_mau::VaoCaiDatMayIn v;
    v.nhom = {"Food", "Drinks", "Beer"};
    v.thuVien = tv;
    v.giaTri = GiaTriHoaDon{{"customer", "Walk-in"}, {"grand_total", "8.00"}};
    // Both save callbacks do nothing, so no template edit made here is stored.
    v.luuThuVien = [](ThuVienMau) -> QCoro::Task<> { co_return; };
    v.luuMauBep = [](MauHoaDon) -> QCoro::Task<> { co_return; };
    v.mauBep = MauHoaDon::bepMacDinh();
    v.mauBep.cheDo = "chu";
    PrinterSettingScreenState::PhuThuoc p;
    p.db = [this] { return db_; };
    p.inAn = [this]() -> PrintService& { return *svc_; };
    // Stands in for the pull from the web: it writes the kitchen printers and the product map into
    // the settings and returns the number of products, which the screen repeats in "Pulled 2
    // printers, 12 products mapped ✓".
    p.keo = [this]() -> QCoro::Task<int> {
      // BAR gets the fake printer's port, so its test ticket can be read back from printer_;
      // KITCHEN has a fixed port of its own.
      awaitTask(db_->setSetting(PrinterConfig::kKitchen,
                                QString(R"([{"name":"BAR","ip":"127.0.0.1","port":%1},{"name":"KITCHEN","ip":"127.0.0.1","port":9162}])")
                                    .arg(printer_->port())));
      QMap<QString, QString> map;
      // Odd ids go to BAR and even ones to KITCHEN: 1 to BAR, 2 to KITCHEN, six products each.
      for (int i = 1; i <= 12; ++i) map.insert(QString::number(i), i % 2 ? "BAR" : "KITCHEN");
      awaitTask(PrinterConfig::saveProductMap(db_, map));
      co_return 12;
    };
    p.chonQuan = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // A single Windows printer. windowsPrinterChoice() expects these values back as "USB001 · USB
    // 0416:5011 · NOT plugged in", so a change here must be made there too.
    p.docWin = []() -> QCoro::Task<std::optional<QList<MayInWin>>> {
      MayInWin usb;
      usb.name = "POS-80 USB";
      usb.port = "USB001";
      usb.usb = UsbMayIn{"0416", "5011", "", "POS-80", false};
      co_return QList<MayInWin>{usb};
    };
    p.bytesBep = [](MauHoaDon m, PhieuBepIn t, bool beep) { return mau_hoa_don::bytesPhieuBep(std::move(m), std::move(t), beep); };
    auto* s = new PrinterSettingScreen(std::move(v), std::move(p));
    auto* page = new KhungManHinh(QStringLiteral("Printer Setting"), s, {s->nutLuu()});
    page->setParent(&win_);
    page->setGeometry(win_.rect());
    page->show();
    return s;
  }

 private slots:
  void initTestCase() {
    vpNapTaiNguyen();
    vpCuaSo(win_, QSize(1280, 800));
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/man_may_in.sqlite"));
    // The peripherals dialog is opened without a database argument, yet what it saves is read back
    // from db_; registering db_ for the whole application is what joins the two.
    app::setDb(db_);
  }
  void cleanupTestCase() {
    // The application lets go of the database before it is closed, so nothing can reach a closed
    // one through it.
    app::setDb(nullptr);
    awaitTask(db_->close());
    db_.reset();
  }
  void init() {
    // All test functions share one database file, so the settings they write are blanked here;
    // otherwise a bill printer saved by one would be loaded by the next.
    for (const char* k : {PrinterConfig::kBill, PrinterConfig::kKitchen, PrinterConfig::kProductMap, PrintService::kCachHoi,
                          "vfd.port", "vfd.default", ChiaMayIn::kTuBat})
      awaitTask(db_->setSetting(k, ""));
    printer_ = std::make_unique<MayInGia>();
    printer_->noiDanhTinh();
    QVERIFY(printer_->batDau());
    svc_ = std::make_unique<PrintService>([this] { return db_; });
    // These values belong to the service object, which is new for each test function, so they have
    // to be set again each time.
    svc_->hen.hoiDaBiet = 150;
    svc_->hen.hoiChuaBiet = 100;
    svc_->hen.eot4 = 100;
    svc_->hen.gsThem = 100;
    svc_->hen.xacNhanGoc = 400;
    svc_->hen.eot2SauIn = 150;
    svc_->hen.eot4SauIn = 100;
    svc_->hen.hang = 150;
    svc_->hen.modelFw = 100;
    svc_->hen.dong = 500;
  }
  void cleanup() {
    // The order matters: open dialogs go first, then the pages, and only then the service and the
    // printer, because a page's inAn callback dereferences svc_ and must not outlive it.
    vpDongHopMo();
    // Direct children only: deleting a frame also deletes whatever is nested in it, so a nested
    // frame in this list would be deleted twice.
    for (QWidget* w : win_.findChildren<KhungManHinh*>(Qt::FindDirectChildrenOnly)) delete w;
    svc_.reset();
    printer_.reset();
  }

  void paperChipsFollowTheTemplate() {
    PrinterSettingScreen* s = moi();
    QTRY_VERIFY(!s->trangThai().dangTai);
    QVERIFY(s->findChild<QWidget*>("khoMay"));
    QVERIFY(!s->findChild<QWidget*>("canTrang"));
    // "Template" under the printer's paper stores "".
    bam(s->findChild<QWidget*>("khoMay_K58"));
    QCOMPARE(s->trangThai().bill["kho"], "K58");
    // The chips are named "khoMay_" plus their paper, and "Template" is the first of them. The
    // underscore in the pattern keeps the surrounding "khoMay" widget out of the match.
    bam(s->findChildren<NutBam*>(QRegularExpression("^khoMay_")).first());
    QCOMPARE(s->trangThai().bill["kho"], "");
    // An A4 template: no printer paper chips, and a network printer is told to choose Windows.
    auto* box = s->findChild<QComboBox*>("dsMau");
    QCOMPARE(box->count(), 3);
    // Index 1 is template "b", the A4 one. setCurrentIndex() does not send activated(), which Qt
    // keeps for a user's choice, so the signal is sent by hand.
    box->setCurrentIndex(1);
    emit box->activated(1);
    QTRY_VERIFY(!s->findChild<QWidget*>("khoMay"));
    QVERIFY(s->findChild<QWidget*>("canTrang"));
    QCOMPARE(s->findChild<Text*>("tieuDeBill")->hienThi(), QString("Shop A4 · A4"));
    // Typing keeps the field while the column is redrawn, and Save stores what was typed.
    QTest::keyClicks(s->oIp(), " 127.0.0.1 ");
    bam(s->findChild<QWidget*>("kieuNet"));
    QCOMPARE(s->oIp()->text(), QString(" 127.0.0.1 "));
    bam(s->nutLuu());
    QTRY_COMPARE(s->tinNhan(), QString("Printer setup saved"));
    const Json saved = Json::parse(awaitTask(db_->getSetting(PrinterConfig::kBill)).value_or("{}").toStdString());
    QCOMPARE(saved["ip"], "127.0.0.1");
    // The printer's own paper was set back to "" above, so the "A4" stored here comes from the
    // chosen template.
    QCOMPARE(saved["paper"], "A4");
  }

  // A stored bill printer whose "kho" or "discount" is null or a number: the screen is drawn
  // whole with the fallbacks ("Template", "Display amount") and Save stores the fallbacks.
  void oddStoredValuesFallBack_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kho");
    QTest::addColumn<QString>("giam");
    QTest::newRow("kho null") << R"({"ip":"127.0.0.1","kho":null,"discount":"percent"})" << "" << "percent";
    QTest::newRow("kho a number") << R"({"ip":"127.0.0.1","kho":80,"discount":"amount"})" << "" << "amount";
    QTest::newRow("discount null") << R"({"ip":"127.0.0.1","kho":"K58","discount":null})" << "K58" << "amount";
    QTest::newRow("discount a number") << R"({"ip":"127.0.0.1","discount":5})" << "<none>" << "amount";
  }
  void oddStoredValuesFallBack() {
    QFETCH(QString, stored);
    QFETCH(QString, kho);
    QFETCH(QString, giam);
    awaitTask(db_->setSetting(PrinterConfig::kBill, stored));
    PrinterSettingScreen* s = moi();
    QTRY_VERIFY(!s->trangThai().dangTai);
    QTRY_VERIFY(s->findChild<QWidget*>("inThuBill"));  // drawn to the end of the bill column
    QVERIFY(s->findChild<QWidget*>("khoMay"));
    // A null or a number reads as "", the same as "Template": the stored 80 does not turn into
    // "K80". A proper text such as "K58" is kept even when the discount beside it is odd.
    QCOMPARE(s->trangThai().kho(), kho == "<none>" ? QString() : kho);
    QCOMPARE(s->trangThai().giam(), giam);
    bam(s->nutLuu());
    QTRY_COMPARE(s->tinNhan(), QString("Printer setup saved"));
    const Json saved = Json::parse(awaitTask(db_->getSetting(PrinterConfig::kBill)).value_or("{}").toStdString());
    if (kho == "<none>") QVERIFY(!saved.contains("kho"));
    else QCOMPARE(saved["kho"], Json(kho.toStdString()));
    QCOMPARE(saved["discount"], Json(giam.toStdString()));
  }

  // The designer hands back edited templates of the same id and paper: both previews show them.
  void designersResultReachesThePreviews() {
    ThuVienMau tv;
    tv.ds = {mauThu("a", "K80")};
    // The previews are read as lines through dongChu(). The bill template gets the mode "chu"
    // here, and moi() gives the kitchen template the same one.
    tv.ds[0].cheDo = "chu";
    tv.dung = "a";
    PrinterSettingScreen* s = moi(tv);
    QTRY_VERIFY(!s->trangThai().dangTai);
    QTRY_VERIFY(s->xemBill());
    // Checked before the result is applied, so that finding the text later proves it came from the
    // designer.
    QVERIFY(!s->xemBill()->xemTruoc()->dongChu().join('\n').contains("NEW SHOP"));
    // Starts from copies of what the screen already has. Ids and papers stay equal, so a preview
    // that redrew only on a change of template or paper would fail here.
    KetQuaThietKe kq{tv, s->trangThai().mauBep()};
    kq.thuVien.ds[0].tim("store")->chu = "NEW SHOP";
    // The footer is switched to shown as well as given its text, so the check does not depend on
    // the default template showing it.
    kq.phieuBep.tim("cuoi")->hien = true;
    kq.phieuBep.tim("cuoi")->chu = "SEE YOU";
    awaitTask(s->trangThai().apKetQua(kq));
    QTRY_VERIFY(s->xemBill()->xemTruoc()->dongChu().join('\n').contains("NEW SHOP"));
    QTRY_VERIFY(s->xemBep()->xemTruoc()->dongChu().join('\n').contains("SEE YOU"));
  }

  void windowsPrinterChoice() {
    // The stored name is not in the list that docWin gives. The box keeps it as item 0, selected
    // and with a warning, which moves the printer Windows does have to index 1.
    awaitTask(db_->setSetting(PrinterConfig::kBill, R"({"kind":"win","win_name":"Old office printer"})"));
    PrinterSettingScreen* s = moi();
    QTRY_VERIFY(s->trangThai().dsWin.has_value());
    auto* box = s->findChild<QComboBox*>("dsWin");
    QVERIFY(box);
    QCOMPARE(box->itemText(0), QString("Old office printer"));
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(chuCua(s, "thongTinWin"), QStringList{"This printer is no longer in Windows"});
    emit box->activated(1);
    QTRY_COMPARE(chuCua(s, "thongTinWin"), QStringList{"USB001 · USB 0416:5011 · NOT plugged in"});
    QVERIFY(s->findChild<Text*>("thongTinWin")->property("vpCanhBao").toBool());
  }

  void kitchenTabPullGroupsAndTest() {
    PrinterSettingScreen* s = moi();
    QTRY_VERIFY(!s->trangThai().dangTai);
    s->chonTab(1);
    QVERIFY(s->findChild<QWidget*>("chuaCoMayBep"));
    bam(s->findChild<QWidget*>("keoWeb"));
    QTRY_COMPARE(s->tinNhan(), QString("Pulled 2 printers, 12 products mapped ✓"));
    // value(0) gives an empty text when the label is absent, so the check fails cleanly where an
    // index out of range would stop the run.
    QVERIFY(chuCua(s, "banDoChu").value(0).startsWith("12 products are mapped to a printer individually"));
    QVERIFY(!s->findChild<QWidget*>("nhom0"));
    // Groups: "Drinks" for BAR; Cancel changes nothing, Save keeps it until the page's Save.
    bam(s->findChild<QWidget*>("suaNhom0"));
    QWidget* dialog = nullptr;
    // The dialog is a child of the window, not of the screen, and each opening makes it findable
    // anew, so the pointer is looked up again after every click on "suaNhom0".
    QTRY_VERIFY((dialog = win_.findChild<QWidget*>("hopNhom")));
    bam(dialog->findChild<QWidget*>("nhom_Drinks"));
    bam(dialog->findChild<QWidget*>("luuNhom"));
    QTRY_COMPARE(chuCua(s, "nhom0"), QStringList{"Drinks"});
    bam(s->findChild<QWidget*>("suaNhom0"));
    QTRY_VERIFY((dialog = win_.findChild<QWidget*>("hopNhom")));
    bam(dialog->findChild<QWidget*>("nhom_Beer"));
    // Closed without "luuNhom", so the tick on "Beer" is dropped and the printer keeps only
    // "Drinks".
    mo_nhanh::dong(dialog);
    QTRY_VERIFY(!win_.findChild<QWidget*>("hopNhom"));
    QCOMPARE(s->trangThai().mayBep[0].cats, QStringList{"Drinks"});
    bam(s->nutLuu());
    QTRY_COMPARE(s->tinNhan(), QString("Printer setup saved"));
    QVERIFY(awaitTask(db_->getSetting(PrinterConfig::kKitchen)).value_or("").contains("\"Drinks\""));
    // The BAR test ticket, then "Check": the badge turns to "reports status".
    QCOMPARE(s->findChild<QWidget*>("kiem0")->toolTip(), QString("Not checked yet"));
    bam(s->findChild<QWidget*>("inThuBep0"));
    QTRY_VERIFY(printer_->dong().join('\n').contains("Tra da"));
    // The ticket may have arrived while the screen still counts the print as running; the status
    // check is started only once that has ended.
    QTRY_VERIFY(s->trangThai().dangInBep.isEmpty());
    bam(s->findChild<QWidget*>("kiem0"));
    QTRY_VERIFY(win_.findChild<QWidget*>("hopKiemTra"));
    QTRY_COMPARE(s->findChild<QWidget*>("kiem0")->toolTip(), QString("Reports paper/cover status"));
  }

  // The bill printer's port takes digits only, from 1 to 65535; what is refused is not typed at
  // all (it never becomes 9100 without a word); an empty field stands for 9100.
  void portTakesOnlyAPort() {
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"ip":"127.0.0.1","port":9100})")));
    PrinterSettingScreen* s = moi();
    QTRY_VERIFY(!s->trangThai().dangTai);
    auto* port = s->findChild<QLineEdit*>("billPort");
    QTRY_VERIFY(port && port->isVisible());
    // Empties the field, then types key by key, so each key is accepted or refused against the
    // text so far, as for a user. Returns what was left standing.
    const auto go = [port](const QString& keys) {
      port->setFocus();
      port->selectAll();
      QTest::keyClick(port, Qt::Key_Backspace);
      QTest::keyClicks(port, keys);
      return port->text();
    };
    QCOMPARE(go("9a1b0c0"), QString("9100"));
    QCOMPARE(go("65535"), QString("65535"));
    // "6553" is in range, but the last 6 would make 65536, one above the limit, so that key alone
    // is refused. "99999" stops at "9999" in the same way.
    QCOMPARE(go("65536"), QString("6553"));
    // A leading 0 is below the smallest port and is refused at once; the digits after it are taken
    // as usual, giving 912.
    QCOMPARE(go("0912"), QString("912"));
    QCOMPARE(go("99999"), QString("9999"));
    QCOMPARE(go("-1 2"), QString("12"));
    QCOMPARE(s->trangThai().portText, QString("12"));
    QVERIFY(port->hasAcceptableInput());
    vpDongHopMo();
  }

  void printerSharingDialog() {
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"ip":"127.0.0.1","port":%1})").arg(printer_->port())));
    QList<QByteArray> sent;
    ChiaMayIn::PhuThuoc p;
    p.db = [this] { return db_; };
    p.sendBill = [this](Json c, QByteArray b) { return svc_->sendBill(std::move(c), std::move(b)); };
    // The relay listens on the loopback only, while the address it shows is a fixed one, so the
    // expected texts are the same on any machine.
    p.diaChiNghe = QHostAddress::LocalHost;
    p.cong = congRanh();
    p.diaChiLan = [] { return std::optional<QString>("192.168.1.20"); };
    // The dialog holds a pointer to this local object, so the dialog's task has to be finished
    // before the function ends; the last two lines see to that.
    ChiaMayIn relay(std::move(p));
    auto open = mbh_thiet_bi::chiaMayInMbh(&win_, &relay);
    QTRY_COMPARE(chuCua(&win_, "diaChi"), QStringList{"192.168.1.20"});
    QCOMPARE(chuCua(&win_, "trangThaiChia"), QStringList{"Printer sharing inactive"});
    QVERIFY(!win_.findChild<NutBam*>("Stop")->dangNhan());
    bam(win_.findChild<NutBam*>("Start"));
    QTRY_VERIFY(relay.dangChay());
    QTRY_COMPARE(chuCua(&win_, "trangThaiChia"), QStringList{QString("Printer sharing active on 192.168.1.20:%1").arg(relay.cong())});
    QVERIFY(win_.findChild<NutBam*>("Start")->treo());
    QVERIFY(!win_.findChild<NutBam*>("Stop")->treo());
    // A tablet's job over the loopback reaches the bill printer.
    QTcpSocket tablet;
    tablet.connectToHost(QHostAddress::LocalHost, relay.cong());
    QVERIFY(tablet.waitForConnected(2000));
    // The length is given because the job contains a zero byte, the argument of the cut command GS
    // V, at which a plain C string would end. 21 is the whole array: 20 bytes of job and the
    // literal's closing zero.
    tablet.write("\x1b@Tablet receipt\n\x1dV\x00", 21);
    tablet.waitForBytesWritten(2000);
    tablet.disconnectFromHost();
    QTRY_COMPARE(relay.soDaChuyen(), 1);
    QTRY_COMPARE(chuCua(&win_, "trangThaiChia"),
                 QStringList{QString("Printer sharing active on 192.168.1.20:%1  —  1 receipt(s) relayed").arg(relay.cong())});
    QTRY_VERIFY(printer_->dong().join('\n').contains("Tablet receipt"));
    // The auto flag is stored at once, without starting anything.
    bam(win_.findChild<NutBam*>("Automatically turn on Printer sharing"));
    // The setting is read again on each try, since the click only starts the write.
    QTRY_COMPARE(awaitTask(db_->getSetting(ChiaMayIn::kTuBat)), QString("1"));
    shot("chia_may_in");
    bam(win_.findChild<NutBam*>("Stop"));
    QTRY_VERIFY(!relay.dangChay());
    // The task ends when its dialog is closed, so closing comes before the await; the other way
    // round the await would have nothing to end it.
    vpDongHopMo();
    awaitTask(std::move(open));
  }

  // Without a list given, the dialog offers the machine's own ports: an open pseudo-terminal
  // (as the pole-display stand-in opens) can be chosen.
  void peripheralsListTheMachinesPorts() {
    PtyDoi pty;
    QVERIFY(pty.moDuoc());
    auto open = mbh_thiet_bi::thietBiNgoaiMbh(&win_);
    QComboBox* box = nullptr;
    QTRY_VERIFY((box = win_.findChild<QComboBox*>("oCong")));
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    // On failure the message lists the ports that were offered.
    QVERIFY2(items.contains(pty.duongDan()), qPrintable(items.join(", ")));
    vpDongHopMo();
    awaitTask(std::move(open));
  }

  void peripheralsOnAPty() {
    PtyDoi pty;
    QVERIFY(pty.moDuoc());
    const QString path = pty.duongDan();
    awaitTask(db_->setSetting("vfd.port", "COM7"));
    auto open = mbh_thiet_bi::thietBiNgoaiMbh(&win_, [path] { return QStringList{path}; });
    QComboBox* box = nullptr;
    QTRY_VERIFY((box = win_.findChild<QComboBox*>("oCong")));
    QCOMPARE(box->currentIndex(), -1);  // the saved COM7 is not present
    bam(win_.findChild<NutBam*>("Test"));
    QTRY_COMPARE(chuCua(&win_, "ketQuaThu"), QStringList{"Pick a port first."});
    // Index 0 is the pseudo-terminal, the only port in the list given to the dialog. As with the
    // template box, activated() has to be sent by hand.
    box->setCurrentIndex(0);
    emit box->activated(0);
    bam(win_.findChild<NutBam*>("Test"));
    QTRY_VERIFY(!pty.khung().isEmpty());
    QCOMPARE(pty.khung().last().dong1.trimmed(), QString("TEST"));
    QTRY_COMPARE(chuCua(&win_, "ketQuaThu"), QStringList{QString("Sent a test line to %1.").arg(path)});
    shot("thiet_bi");
    bam(win_.findChild<NutBam*>("Save"));
    // Save closes the dialog by itself, so the task can be awaited without closing anything first.
    awaitTask(std::move(open));
    QCOMPARE(awaitTask(db_->getSetting("vfd.port")), path);
    QCOMPARE(awaitTask(db_->getSetting("vfd.default")), QString("0"));
    // Save also sets the port on the shared pole display object. It outlives this test, so the
    // port is cleared again before the pseudo-terminal behind it goes away.
    QCOMPARE(ManHinhGia::chung().cong, path);
    ManHinhGia::chung().cong.reset();
  }

  // The screen in both palettes and languages, to look at (VP_SHOT_DIR); nothing in the pictures is
  // checked.
  void gallery_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("lang");
    // Two palettes by two languages give four rows: "toi-en", "toi-vi", "sang-en" and "sang-vi".
    for (const char* p : {"toi", "sang"})
      for (const char* l : {"en", "vi"}) QTest::newRow(qPrintable(QString("%1-%2").arg(p, l))) << p << l;
  }
  void gallery() {
    QFETCH(QString, palette);
    QFETCH(QString, lang);
    // The colours are switched first, because the palette and style sheet built next take no
    // argument and follow the colours in force.
    PosMau::datTheoMa(palette);
    qApp->setPalette(PosApp::buildPalette());
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    // The language choice is written to a preferences file in the temporary folder, not to the
    // user's own.
    PrefStore prefs(dir_.filePath("p.json"));
    awaitTask(NgonNgu::doi(lang, prefs));
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"ip":"127.0.0.1","port":%1,"beep":false})").arg(printer_->port())));
    PrinterSettingScreen* s = moi();
    QTRY_VERIFY(!s->trangThai().dangTai);
    QApplication::processEvents();
    // The tab names the bill printer's settings, not the provisional bill of a folio.
    QCOMPARE(s->findChild<NutBam*>("tab0")->findChild<Text*>()->hienThi(), QString(lang == "vi" ? "In hoá đơn" : "Print bill"));
    QCOMPARE(s->findChild<QLineEdit*>("billIp")->placeholderText(), QString(lang == "vi" ? "vd 192.168.2.100" : "e.g. 192.168.2.100"));
    shot("bill-" + palette + "-" + lang);
    bam(s->findChild<QWidget*>("keoWeb"));
    QTRY_VERIFY(!s->trangThai().dangKeo);
    // The group is set directly on the state, without the dialog; the first kitchen printer exists
    // only because the pull above has finished.
    s->trangThai().datNhom(s->trangThai().mayBep[0], {"Drinks"});
    s->chonTab(1);
    QApplication::processEvents();
    shot("bep-" + palette + "-" + lang);
    {
      auto dlg = mbh_thiet_bi::thietBiNgoaiMbh(&win_, [] { return QStringList{"COM3", "COM10"}; });
      QTRY_VERIFY(win_.findChild<QComboBox*>("oCong"));
      bam(win_.findChild<NutBam*>("Use default"));
      QTRY_VERIFY(win_.findChild<NutBam*>("Use default") && win_.findChild<NutBam*>("Use default")->property("vpChon").toBool());
      QTest::qWait(20);
      shot("thiet_bi-" + palette + "-" + lang);
      vpDongHopMo();
      awaitTask(std::move(dlg));
    }
    // Style sheet, colours and language hold for the whole application, so they are put back for
    // the tests that run after this one.
    qApp->setStyleSheet(QString());
    PosMau::dat(BoMau::toi());
    awaitTask(NgonNgu::doi("en", prefs));
  }

 private:
  // Saves the window as a picture: "bill-toi-en" becomes may_in-bill-toi-en.png. Pending events
  // are handled first so that a redraw still queued gets into it, and a file that cannot be
  // written counts as a failure.
  void shot(const QString& name) {
    QApplication::processEvents();
    QVERIFY(win_.grab().save(vpThuMucAnh() + "/may_in-" + name + ".png"));
  }
};
VP_TEST(PrinterSettingScreenTest)
#include "printer_setting_screen_test.moc"
