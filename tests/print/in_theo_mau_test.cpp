// Printing a bill by template: copies, the printer's roll width, page templates, the hook of
// the graphic renderer, and a whole text bill arriving at a fake printer.
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "may_in_gia.h"
#include "print/in_theo_mau.h"
#include "print/mau_hoa_don.h"
#include "print/print_service.h"
#include "test_registry.h"
#include "theo_toc_do.h"

namespace {

// A template in "chu" mode, while the default is in "anh". Tests that read a refused template back
// tell the default from this one by that difference.
MauHoaDon mauChu() {
  MauHoaDon m = MauHoaDon::macDinh();
  m.cheDo = "chu";
  return m;
}

}  // namespace

// One database serves the whole class and each test gets a new service. Nothing reaches a real
// printer: sends end in sent_, in a hook of the renderer, or at the fake printer on this machine.
class InTheoMauTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Shared with each service's database callback, which keeps its own copy of the pointer.
  std::shared_ptr<AppDb> db_;
  std::unique_ptr<PrintService> svc_;
  // The bytes of each send in order, failed ones included.
  QList<QByteArray> sent_;
  int failOn_ = 0;  // the send that fails (1-based), 0 none

  // Prints the sample bill and waits for the end. The result is the message of the failure, or
  // none on success. Its default config names a Windows printer, so a page template passes the
  // printer check unless a test hands in another config.
  std::optional<QString> in(const MauHoaDon& m, TuyChonInMau tc = {}, Json config = Json{{"kind", "win"}, {"win_name", "POS"}},
                            GiaTriHoaDon v = mau_hoa_don::giaTriXemTruoc({})) {
    return awaitTask(mau_hoa_don::inHoaDonTheoMau(*svc_, config, m, v, false, mau_hoa_don::monMau(), tc));
  }

 private slots:
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + "/in.sqlite"); }
  void cleanupTestCase() {
    // The service goes first: its callback shares the database that is closed next.
    svc_.reset();
    awaitTask(db_->close());
  }
  // Runs before each test, so a service that one test replaced or a failure it asked for does not
  // reach the next.
  void init() {
    sent_.clear();
    failOn_ = 0;
    svc_ = std::make_unique<PrintService>([db = db_] { return db; }, Clock{}, nullptr, nullptr,
                                          [this](QString, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
                                            // Recorded before the result is chosen, so the size is
                                            // the 1-based number of this send: with failOn_ at 2,
                                            // the second call makes the size 2 and fails. Clearing
                                            // sent_ restarts the count, and 0 never matches.
                                            sent_ << bytes;
                                            if (int(sent_.size()) == failOn_) co_return QString("printer is offline, unplugged or out of paper");
                                            co_return std::nullopt;
                                          });
  }
  // The hooks outlive a test, and those set here hold references to its local variables. Clearing
  // them after each test keeps a later print from calling into variables that are gone.
  void cleanup() { mau_hoa_don::boVe() = {}; }

  void copiesStopAtTheFirstFailure() {
    TuyChonInMau tc;
    tc.soLien = 3;
    failOn_ = 2;
    QCOMPARE(in(mauChu(), tc), QString("printer is offline, unplugged or out of paper"));
    // Two sends of the three asked for: the first, and the one that failed. The third copy is not
    // tried.
    QCOMPARE(sent_.size(), 2);
    QCOMPARE(sent_[0], sent_[1]);  // composed once
    failOn_ = 0;
    sent_.clear();
    QCOMPARE(in(mauChu(), tc), std::nullopt);
    QCOMPARE(sent_.size(), 3);
  }

  void printerPaperOverridesTheTemplatesRoll() {
    MauHoaDon m = mauChu();
    // A margin of its own, so that the copy given to the renderer can be seen to have dropped it.
    m.leTrai = 7;
    const MauHoaDon before = m;
    QCOMPARE(in(m, {}, Json{{"kind", "win"}, {"win_name", "POS"}, {"kho", "K58"}}), std::nullopt);
    QCOMPARE(m, before);  // the caller's template is untouched
    // The decoded bill is a list of lines and contains() compares whole lines, so a rule of 42
    // dashes would not pass for one of 32.
    QVERIFY(MayInGia::giaiMa(sent_.last()).contains(QString(32, '-')));
    QVERIFY(!MayInGia::giaiMa(sent_.last()).contains(QString(42, '-')));
    // An empty roll width in the config leaves the template's own, 42 columns here.
    QCOMPARE(in(m, {}, Json{{"kind", "win"}, {"win_name", "POS"}, {"kho", ""}}), std::nullopt);
    QVERIFY(MayInGia::giaiMa(sent_.last()).contains(QString(42, '-')));
    // The renderer sees the copy: the printer's roll, the receipt margins.
    std::optional<MauHoaDon> seen;
    // The length 9 is given because the bytes hold zeros, at which a plain C string would end.
    mau_hoa_don::boVe().hoaDon = [&seen](MauHoaDon mau, GiaTriHoaDon, QList<MonHoaDon>, TuyChonInMau) -> QCoro::Task<QByteArray> {
      seen = mau;
      co_return QByteArray("\x1dv0\x00\x01\x00\x01\x00\xff", 9);
    };
    m.cheDo = "anh";
    QCOMPARE(in(m, {}, Json{{"kind", "win"}, {"win_name", "POS"}, {"kho", "K58"}}), std::nullopt);
    QCOMPARE(seen->khoGiay, QString("K58"));
    QCOMPARE(seen->rongDiem(), 384);
    QCOMPARE(seen->leTrai, std::nullopt);
  }

  // A page template needs a Windows printer with a name. A network printer and a name of spaces
  // alone get the same message, before anything is sent.
  void pageTemplates() {
    MauHoaDon a4 = mauChu();
    a4.khoGiay = "A4";
    const QString msg = "A4/A5 prints through a Windows printer — open Printer Setting and choose \"Windows printer\"";
    QCOMPARE(in(a4, {}, Json{{"ip", "10.0.0.9"}}), msg);
    QCOMPARE(in(a4, {}, Json{{"kind", "win"}, {"win_name", "  "}}), msg);
    QVERIFY(sent_.isEmpty());
    int pages = 0;
    mau_hoa_don::boVe().trang = [&pages](Json, MauHoaDon, GiaTriHoaDon, QList<MonHoaDon>, TuyChonInMau) -> QCoro::Task<std::optional<QString>> {
      ++pages;
      co_return std::nullopt;
    };
    TuyChonInMau two;
    two.soLien = 2;
    // The page hook draws one copy per call, so two copies are two calls.
    QCOMPARE(in(a4, two), std::nullopt);
    QCOMPARE(pages, 2);
  }

  // The logo is asked for only when the template has one and its "logo" line is shown; either
  // alone is not enough.
  void logoAndGraphicModeGoThroughTheRenderer() {
    const QByteArray logo("\x1dv0\x00\x01\x00\x01\x00\x80", 9);
    int logos = 0;
    mau_hoa_don::boVe().logo = [&](MauHoaDon) -> QCoro::Task<QByteArray> {
      ++logos;
      co_return logo;
    };
    MauHoaDon m = mauChu();
    m.logo = "iVBORw0KGgo=";
    QCOMPARE(in(m), std::nullopt);  // the "logo" line is hidden
    QCOMPARE(logos, 0);
    QVERIFY(!sent_.last().contains(logo));
    m.tim("logo")->hien = true;
    QCOMPARE(in(m), std::nullopt);
    QCOMPARE(logos, 1);
    // The logo stands right after the printer reset (ESC @) and before the first centring command
    // (ESC a 1).
    QVERIFY(sent_.last().startsWith(QByteArray("\x1b@", 2) + logo + QByteArray("\x1b\x61\x01", 3)));
    // A graphic template without a replacement is drawn: one raster image, no text lines.
    m.cheDo = "anh";
    // Without a logo, the single raster counted below can only be the drawn bill.
    m.logo.clear();
    QCOMPARE(in(m), std::nullopt);
    QVERIFY(!MayInGia::giaiMa(sent_.last()).contains("GRAND TOTAL: 8.80 USD"));
    const QList<QImage> drawn = MayInGia::anhRaster(sent_.last());
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn[0].width(), 576);
  }

  // What one bill may hold. A template carrying a 1 x 1,000,000 logo prints without it, within a
  // second; a graphic bill of 100 lines of 1,000 characters is measured, refused with the message
  // and never drawn or sent; so is a page bill past 20 pages; the bounds of one template keep
  // 5,000 lines and a 1,000,000-character line out of the reader.
  void boundsOfOneBill() {
    QImage strip(1, 1000000, QImage::Format_Mono);
    // A new QImage holds uninitialised memory. One even colour also lets the PNG shrink to a small
    // file despite its million rows.
    strip.fill(0);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QVERIFY(strip.save(&buf, "PNG"));
    // No hook is set in this test, so the built-in logo reader meets the strip.
    MauHoaDon m = mauChu();
    m.logo = QString::fromLatin1(png.toBase64());
    m.tim("logo")->hien = true;
    QElapsedTimer t;
    t.start();
    QCOMPARE(in(m), std::nullopt);
    QVERIFY2(t.elapsed() < theoTocDo(1000), qPrintable(QString::number(t.elapsed())));
    QVERIFY(!sent_.last().contains(QByteArray("\x1dv0", 3)));  // no raster: the logo is refused
    QVERIFY(sent_.last().size() < 4096);
    m.cheDo = "anh";
    t.restart();
    QCOMPARE(in(m), std::nullopt);
    QVERIFY2(t.elapsed() < theoTocDo(1000), qPrintable(QString::number(t.elapsed())));
    // A row of 576 dots takes 72 bytes, so 300,000 bytes keep the drawn bill under 4,167 rows.
    QVERIFY(sent_.last().size() < 300000);
    // 100 lines of 1,000 characters in graphic mode: about 12 MB of raster, refused.
    MauHoaDon dai = MauHoaDon::macDinh();
    // Fills the template up to exactly its greatest number of lines, the default ones counted,
    // each new text at exactly its greatest length. Both bounds are inclusive, so loiGioiHan()
    // accepts it and the refusal below comes from the length of the bill.
    for (int i = 0; i < mau_hoa_don::kDongToiDa - int(MauHoaDon::macDinh().dong.size()); ++i) {
      DongMau d = DongMau::moi("chu");
      // The number keeps the keys of the added lines apart.
      d.khoa += QString::number(i);
      d.chu = QString(mau_hoa_don::kChuToiDa, 'W');
      dai.dong << d;
    }
    QCOMPARE(mau_hoa_don::loiGioiHan(dai), std::nullopt);
    sent_.clear();
    t.restart();
    QCOMPARE(in(dai), QString("The bill is too long to print."));
    QVERIFY2(t.elapsed() < theoTocDo(3000), qPrintable(QString::number(t.elapsed())));
    QVERIFY(sent_.isEmpty());
    // The default config has a named Windows printer, so this refusal is about the length and not
    // the printer.
    dai.khoGiay = "A4";
    QCOMPARE(in(dai), QString("The bill is too long to print."));
    // The reader refuses a template past its bounds whole: the defaults.
    MauHoaDon ke = MauHoaDon::macDinh();
    for (int i = 0; i < 5000; ++i) ke.dong << DongMau::moi("ke");
    QCOMPARE(mau_hoa_don::loiGioiHan(ke), QString("A template holds at most 100 lines."));
    t.restart();
    QCOMPARE(MauHoaDon::tuJson(ke.sangJson()).dong.size(), MauHoaDon::macDinh().dong.size());
    MauHoaDon chu = mauChu();
    chu.tim("thanks")->chu = QString(1000000, 'x');
    QCOMPARE(mau_hoa_don::loiGioiHan(chu), QString("A template text holds at most 1000 characters."));
    // The template was written in "chu" mode; reading "anh" back shows that nothing of it was
    // kept, not just the long text dropped.
    QCOMPARE(MauHoaDon::tuJson(chu.sangJson()).cheDo, QString("anh"));  // the defaults
    // One character past the bound is refused like a million, and the check of the configuration
    // gives the same message as loiGioiHan().
    chu.tim("thanks")->chu = QString(1001, 'x');
    QCOMPARE(mau_hoa_don::kiemCauHinh("mau_hoa_don", chu.sangJson()), QString("A template text holds at most 1000 characters."));
    QCOMPARE(MauHoaDon::tuJson(chu.sangJson()).cheDo, QString("anh"));
    QVERIFY2(t.elapsed() < theoTocDo(1000), qPrintable(QString::number(t.elapsed())));
    // A library of more templates than its bound is refused: only the template in use.
    ThuVienMau tv;
    // The <= makes one template more than the bound, 33 for a bound of 32, each with its own id.
    for (int i = 0; i <= mau_hoa_don::kMauToiDa; ++i) {
      MauHoaDon x = MauHoaDon::macDinh();
      x.id = "m" + QString::number(i);
      tv.ds << x;
    }
    QCOMPARE(mau_hoa_don::loiThuVien(tv.sangJson()), QString("A library holds at most 32 templates."));
    MauHoaDon dung = MauHoaDon::macDinh();
    QCOMPARE(ThuVienMau::tuJson(tv.sangJson(), dung).ds.size(), 1);
    tv.ds.removeLast();
    QCOMPARE(mau_hoa_don::loiThuVien(tv.sangJson()), std::nullopt);
    // The template in use is added to the library's own and does not count against the bound: 32 +
    // 1 = 33.
    QCOMPARE(ThuVienMau::tuJson(tv.sangJson(), dung).ds.size(), mau_hoa_don::kMauToiDa + 1);  // and the one in use
  }

  void wholeTextBillAtThePrinter() {
    MayInGia printer;
    QVERIFY(printer.batDau());
    // Built without a send callback, so this service opens a real connection to the fake printer.
    svc_ = std::make_unique<PrintService>([db = db_] { return db; });
    svc_->hen.hang = svc_->hen.modelFw = 100;
    TuyChonInMau tc;
    tc.dongThem = {"Print #1 · Check code ABC234"};
    tc.qr = "00020101021229270011vantiro@aba";
    tc.quanhQr = {"SCAN TO PAY - KHQR", "8.80 USD"};
    // Printed twice: as bars of its 15 digits with a leading 0 to make 16, and as text with its
    // letters and dots.
    tc.maVach = "BL.261113.305.1.00001";
    MauHoaDon m = mauChu();
    m.tim("store")->chu = QStringLiteral("Phở Hà Nội");
    m.dongCuoi = 1;
    QCOMPARE(awaitTask(mau_hoa_don::inHoaDonTheoMau(*svc_, Json{{"ip", "127.0.0.1"}, {"port", printer.port()}}, m,
                                                    mau_hoa_don::giaTriXemTruoc({}), true, mau_hoa_don::monMau(), tc)),
             std::nullopt);
    // The store name is centred in 21 columns, half of the 42: (21 - 10) / 2 gives 5 spaces.
    const QString sp5(5, ' ');
    // Retried, since the bytes arrive over a socket. The other lines fill 42 columns: "INVOICE" is
    // centred by (42 - 7) / 2 = 17 spaces, and "Date:" with its 16-character value leaves 21.
    // Marks are stripped from the store name. The sums agree: 8.00 - 0.50 + 0.50 + 0.80 = 8.80,
    // and 10.00 - 8.80 = 1.20.
    QTRY_COMPARE(printer.dong(),
                 QStringList({"[beep x2]", sp5 + "Pho Ha Noi", QString(17, ' ') + "INVOICE", "Date:" + QString(21, ' ') + "13/11/2026 14:05",
                              "Employee:" + QString(28, ' ') + "Admin", "Invoice No:" + QString(10, ' ') + "BL.261113.305.1.00001",
                              "Table:" + QString(29, ' ') + "Table 5", QString(42, '-'), "Item" + QString(19, ' ') + " Qty  Price  Amount",
                              "Com chien" + QString(14, ' ') + "   2   3.50    7.00", "Tra da" + QString(17, ' ') + "   2   0.50    1.00",
                              QString(42, '-'), "Product amount:" + QString(23, ' ') + "8.00", "Reduction:" + QString(28, ' ') + "0.50",
                              "Surcharge:" + QString(28, ' ') + "0.50", "VAT:" + QString(34, ' ') + "0.80", "GRAND TOTAL: 8.80 USD",
                              "Pay amount:" + QString(26, ' ') + "10.00", "Change:" + QString(31, ' ') + "1.20", QString(42, '-'),
                              QString(10, ' ') + "Thank you for coming !",
                              "Print #1 · Check code ABC234", "", "SCAN TO PAY - KHQR", "8.80 USD", "[QR] " + *tc.qr, "",
                              "[barcode] 0261113305100001", "", "BL.261113.305.1.00001", "", "[cut]"}));
  }
};
VP_TEST(InTheoMauTest)

#include "in_theo_mau_test.moc"
