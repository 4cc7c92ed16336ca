// The bill of a table on the bill printer: provisional and paid bills, the permission, the
// reprint approval and the confirmation, the print count and check code, the payment QR,
// copies and what the sales screen must record.
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "may_in_gia.h"
#include "base/money.h"
#include "print/in_bill.h"
#include "print/so_tien_in.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

// Milliseconds since the epoch, equal to 07:05 UTC. Each bill context gets it as its clock, so
// printed dates and timed quantities do not depend on when the tests run. Expected date texts must
// be built from this same value in local time.
const qint64 kBayGio = 1'763'017'500'000;  // 2025-11-13 (local time of the test machine decides the text)

// Returns a fresh copy of the default template each time, so a test can hide lines in its own copy
// without affecting the next one.
MauHoaDon mauChu(const QString& kho = QStringLiteral("K80")) {
  MauHoaDon m = MauHoaDon::macDinh();
  m.cheDo = "chu";
  m.khoGiay = kho;
  return m;
}

}  // namespace

// Runs the real bill printing code against a fake sales screen and a fake sender. A test sets the
// table, the settings JSON and the screen's answers, calls in(), then checks three things: the
// returned result, the questions and messages the screen received, and the bytes the sender
// captured, decoded back to text lines. The database is shared by all tests, while init() rebuilds
// the table, the service and the answers before each one. Printing does not store the count in the
// table by itself, so a test that prints twice must call apDung() in between.
class InBillTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  std::unique_ptr<PrintService> svc_;
  // One entry per call of the sender, so its size counts the copies sent and stays empty when a
  // bill stops before the printer.
  QList<QByteArray> sent_;
  // The sender's answer: empty means the print succeeded, a text is the printer's error.
  std::optional<QString> loiIn_;
  QStringList thongBao_, hoi_;
  bool choPhep_ = true, duyet_ = true;
  // Three states, because the screen's confirmation can end without an answer; nullopt stands for
  // that case.
  std::optional<bool> xacNhan_ = true;
  bool conMo_ = true;
  QList<qint64> dangIn_;
  BanHoaDon ban_;
  // Shop settings as JSON text. They are parsed again on every in(), so a test must change this
  // before it prints.
  QString caiDat_;

  // The callbacks hold a plain pointer to the fixture. That works because in() waits for the whole
  // print before it returns, so no callback outlives the test object.
  ManHinhBill manHinh() {
    ManHinhBill mh;
    mh.thongBao = [this](QString t) { thongBao_ << t; };
    mh.choPhep = [this](bool allowed, QString action) -> QCoro::Task<bool> {
      // Recorded even when the caller already allows the action, so an ordinary provisional bill
      // also leaves one "choPhep:" entry in hoi_.
      hoi_ << "choPhep:" + action;
      // A refusal needs both sides to be false. Setting choPhep_ to false has no effect unless the
      // settings also make the caller pass allowed as false.
      co_return allowed || choPhep_;
    };
    mh.hoiMatKhauDuyet = [this](QString sha, QString action) -> QCoro::Task<bool> {
      // The hash is recorded too, so a test can see that change_password_sha from the settings
      // reached the approval question.
      hoi_ << "duyet:" + action + ":" + sha;
      co_return duyet_;
    };
    mh.hoiXacNhan = [this](QString title, QString content) -> QCoro::Task<std::optional<bool>> {
      hoi_ << title + "|" + content;
      co_return xacNhan_;
    };
    mh.dangIn = [this](qint64 b) { dangIn_ << b; };
    mh.conMo = [this] { return conMo_; };
    return mh;
  }
  KetQuaBill in(YeuCauBill yc = {}) {
    BoiCanhBill bc{CaiDatQuan::tuJson(caiDat_), "Cam", mauChu(), [] { return kBayGio; }};
    return awaitTask(in_bill::printBill(ban_, yc, bc, manHinh(), *svc_, db_));
  }
  // Applies a result the way the sales screen does.
  void apDung(const KetQuaBill& k) {
    // Failed, stopped and paid bills leave the table as it was. The next provisional bill then
    // gets the same number again, and its lines still count as not yet billed.
    if (k.ket != KetQuaBill::Ket::daIn || !k.tamTinh) return;
    ban_.daInBill = true;
    ban_.lanIn = k.lanIn;
    // Matched by uid rather than by position. A line the result does not mention keeps its earlier
    // billed quantity.
    for (CartLine& l : ban_.vao.lines) l.billQty = k.billQty.value(l.uid, l.billQty);
  }
  // Reads only the latest send and needs at least one, since last() must not be called on an empty
  // list. Check the outcome of the print first.
  QStringList dong() const { return MayInGia::giaiMa(sent_.last()); }

 private slots:
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + "/bill.sqlite"); }
  void cleanupTestCase() {
    // The service goes first, so nothing is left that could use the database once it closes.
    svc_.reset();
    awaitTask(db_->close());
  }
  void init() {
    // The exchange rates are static state that paymentQr() overwrites, so they are reset here to
    // keep the tests independent of their order.
    TyGia::veMacDinh();
    // The printer setting lives in the shared database and survives a test. noBillPrinter() leaves
    // a blank name behind, which this replaces.
    awaitTask(PrinterConfig::saveBill(db_, Json{{"kind", "win"}, {"win_name", "POS"}}));
    sent_.clear();
    loiIn_.reset();
    thongBao_.clear();
    hoi_.clear();
    dangIn_.clear();
    choPhep_ = duyet_ = conMo_ = true;
    xacNhan_ = true;
    caiDat_ = R"({"change_password_sha":"abc"})";
    // The last argument takes the place of the real sender: it captures the bytes and returns
    // loiIn_, read at the time of each send, so a test can change the printer's state between two
    // prints.
    svc_ = std::make_unique<PrintService>([db = db_] { return db; }, Clock{}, nullptr, nullptr,
                                          [this](QString, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
                                            sent_ << bytes;
                                            co_return std::optional<QString>(loiIn_);  // QCoro moves from an lvalue
                                          });
    ban_ = BanHoaDon{};
    ban_.soBan = 5;
    ban_.tenBan = "Table 5";
    ban_.maDon = "DH.251113.1.1.7";
    // Totals used throughout: 2 × 5.00 + 1 × 2.50 = 12.50, with a quantity of 3.
    ban_.vao.lines = {CartLine("1", "", "Pho bo", 2, 5.0), CartLine("2", "", "Tra da", 1, 2.5)};
  }

  void tableWithoutLines() {
    ban_.vao.lines.clear();
    const KetQuaBill k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::khongMon);
    QCOMPARE(k.loi, QString("table has no items"));
    // baoXong is true although nothing printed: an empty table is a finished outcome with an error
    // text, unlike a refused approval, which leaves it false.
    QVERIFY(k.baoXong);
    QCOMPARE(thongBao_, QStringList({"No items"}));
    QVERIFY(sent_.isEmpty());
  }

  // An order whose amount is out of range prints nothing and says so.
  void amountOutOfRange() {
    ban_.vao.lines = {CartLine("1", "", "Pho bo", 1, 1e15)};
    const KetQuaBill k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::loi);
    QCOMPARE(k.loi, QString("order amount out of range"));
    QVERIFY(k.baoXong);
    QCOMPARE(thongBao_, QStringList({"The amount of this order is too large."}));
    QVERIFY(sent_.isEmpty());
  }

  void firstProvisionalBillThenAReprint() {
    KetQuaBill k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::daIn);
    QCOMPARE(hoi_, QStringList({"choPhep:print a provisional bill"}));
    QCOMPARE(k.lanIn, 1);
    // The check code has six characters and leaves out I, O, 0 and 1, which are easily confused on
    // paper. Its value is not predictable here, so only its form is checked.
    QVERIFY(QRegularExpression("^[A-HJ-NP-Z2-9]{6}$").match(k.maKiem).hasMatch());
    QCOMPARE(k.tong, 12.5);
    QCOMPARE(k.newV, "#1 " + k.maKiem);
    QCOMPARE(k.meta["lan_in"], 1);
    QCOMPARE(k.meta["mon"].size(), 2u);
    // The result carries the quantity billed per line; apDung() copies it into the table, and the
    // next print compares against it.
    QCOMPARE(k.billQty.value(ban_.vao.lines[0].uid), 2);
    QVERIFY(dong().contains("Print #1 · Check code " + k.maKiem));
    QVERIFY(dong().join(' ').simplified().contains("GRAND TOTAL: 12.50 USD"));  // double width: two lines
    QCOMPARE(dangIn_, QList<qint64>({5}));
    apDung(k);

    // Nothing new since: a reprint needs the manager's approval.
    hoi_.clear();
    // With billed quantities 2 and 1 equal to the ordered ones, the bill holds nothing new. The
    // refusal must leave sent_ at one entry and the count at 1, so the approved reprint below
    // becomes number 2.
    duyet_ = false;
    k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::dung);
    QVERIFY(!k.baoXong);
    QCOMPARE(hoi_, QStringList({"choPhep:print a provisional bill", "duyet:reprint the provisional bill:abc"}));
    QCOMPARE(sent_.size(), 1);
    duyet_ = true;
    k = in();
    QCOMPARE(k.lanIn, 2);
    apDung(k);

    // One more item: printed without approval.
    hoi_.clear();
    // Ordered 2 against 1 already billed makes this bill a new one rather than a reprint, so no
    // "duyet:" entry may appear, yet the count still rises from 2 to 3.
    ban_.vao.lines[1].qty = 2;
    k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::daIn);
    QCOMPARE(hoi_, QStringList({"choPhep:print a provisional bill"}));
    QCOMPARE(k.lanIn, 3);
  }

  void failedPrintKeepsTheCount() {
    loiIn_ = "printer is offline, unplugged or out of paper";
    KetQuaBill k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::loi);
    QCOMPARE(k.loi, loiIn_);
    // No billed quantities on failure, otherwise the lines would look billed and the retry would
    // ask for a reprint approval.
    QVERIFY(k.billQty.isEmpty());
    QCOMPARE(k.meta["loi"], loiIn_->toStdString());
    QCOMPARE(thongBao_, QStringList({"Bill printer error: " + *loiIn_}));
    apDung(k);
    loiIn_.reset();
    k = in();
    QCOMPARE(k.lanIn, 1);  // the failed print did not count
    QVERIFY(dong().contains("Print #1 · Check code " + k.maKiem));
  }

  void refusedPermissionStopsBeforeThePrinter() {
    // Makes the caller pass allowed as false, so that the screen's own refusal decides.
    caiDat_ = R"({"seller_provisional":"0"})";
    choPhep_ = false;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(kBayGio).addSecs(-95 * 60);
    CartLine timed("9", "", "Pool table", 1, 60.0, CartLine::Them{.gioBatDau = start, .luatGio = LuatGio{}});
    ban_.vao.lines << timed;
    const KetQuaBill k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::dung);
    QVERIFY(sent_.isEmpty());
    QCOMPARE(ban_.vao.lines[2].qty, LuatGio{}.soDonVi(95));  // the timed line was brought up to now
  }

  void paidBill() {
    // The QR settings are complete on purpose: the missing [QR] line below is then due to the bill
    // being paid, not to a missing account.
    caiDat_ = R"({"print_barcode":"1","qr_on_bill":"1","qr_bank":"ABA","qr_account":"v@aba","qr_account_name":"Pho"})";
    YeuCauBill yc;
    yc.sauThanhToan = true;
    yc.maHd = "BL.251113.1.1.00042";
    yc.giaTriThem = {{"pay_amount", "20.00 USD"}, {"change", "7.50 USD"}};
    yc.dongThem = {"Deposit -5.00"};
    const KetQuaBill k = in(yc);
    QCOMPARE(k.ket, KetQuaBill::Ket::daIn);
    QVERIFY(hoi_.isEmpty());  // no permission, no approval
    // A paid bill is outside the provisional count: number 0, no check code, no lan_in in the
    // record and no billed quantities to apply.
    QCOMPARE(k.lanIn, 0);
    QCOMPARE(k.maKiem, QString());
    QVERIFY(!k.meta.contains("lan_in"));
    QVERIFY(k.billQty.isEmpty());
    const QStringList lines = dong();
    // Label and value are pushed to the two edges of a 42 character line: 11 for the label, 12
    // spaces and 19 for the number. The other padded rows follow the same sum, such as 9 + 24 + 9
    // for the employee.
    QVERIFY(lines.contains("Invoice No:" + QString(12, ' ') + *yc.maHd));
    QVERIFY(lines.contains("Deposit -5.00"));
    // The barcode keeps only the digits of the invoice number, 2511131100042, with a 0 in front to
    // make 14.
    QVERIFY(lines.contains("[barcode] 02511131100042"));
    QVERIFY(std::none_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.startsWith("[QR]") || l.startsWith("Print #"); }));
  }

  void confirmationAlsoForThePaidBill() {
    caiDat_ = R"({"confirm_print":"1"})";
    xacNhan_ = std::nullopt;
    YeuCauBill paid;
    paid.sauThanhToan = true;
    QCOMPARE(in(paid).ket, KetQuaBill::Ket::dung);
    // The confirmation is the only entry: even with confirm_print on, a paid bill does not ask for
    // permission.
    QCOMPARE(hoi_, QStringList({"Print the bill?|Table 5 · 12.50 USD"}));
    xacNhan_ = true;
    QCOMPARE(in(paid).ket, KetQuaBill::Ket::daIn);
  }

  // The table's display name prints in the print language like the label before it, on the
  // bill and in the confirmation; a custom name stays as it is.
  void tableNameInThePrintLanguage() {
    PrefStore prefs(dir_.path() + "/prefs.json");
    awaitTask(NgonNgu::doi("vi", prefs));
    // The language is global, and a failing QCOMPARE returns from the function at once, so the
    // guard restores English on every way out. It refers to prefs, which must be declared before
    // it to be destroyed after it.
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi("en", prefs)); });
    caiDat_ = R"({"confirm_print":"1"})";
    QCOMPARE(in().ket, KetQuaBill::Ket::daIn);
    // The paper text carries no diacritics ("Ban 5"), while the confirmation on the screen keeps
    // them ("Bàn 5").
    QVERIFY(dong().contains("Ban:" + QString(33, ' ') + "Ban 5"));
    QCOMPARE(hoi_.last(), QStringLiteral("In hoá đơn?|Bàn 5 · 12.50 ") + TyGia::goc);
    const TongDon tong = TongDon::tinh(ban_.vao).value();
    const BoiCanhBill bc{CaiDatQuan{}, "Cam", mauChu(), [] { return kBayGio; }};
    for (const auto& [ten, inRa] : QList<std::pair<QString, QString>>{
             {"Counter", "Quầy"}, {"Counter 2", "Quầy 2"}, {"Table 12", "Bàn 12"}, {"VIP", "VIP"}}) {
      ban_.tenBan = ten;
      QCOMPARE(in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt).gia("table"), inRa);
    }
    // The system's own customer names print in the print language; a guest's name as it is.
    for (const auto& [ten, inRa] : QList<std::pair<QString, QString>>{
             {"Walk-in", "Khách lẻ"}, {"Customers", "Khách hàng"}, {"Close", "Close"}, {"Lan", "Lan"}}) {
      ban_.khach = ten;
      QCOMPARE(in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt).gia("customer"), inRa);
    }
    awaitTask(NgonNgu::doi("en", prefs));
    ban_.khach = "Walk-in";
    QCOMPARE(in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt).gia("customer"), QString("Walk-in"));
  }

  void remoteRequestSkipsTheLocalChecks() {
    caiDat_ = R"({"confirm_print":"1","seller_provisional":"0"})";
    choPhep_ = false;
    ban_.daInBill = true;
    ban_.lanIn = 4;
    // Everything is already billed and a refusal is prepared, so a local request would be
    // questioned. The request with banIn set must print without a single entry in hoi_.
    for (CartLine& l : ban_.vao.lines) l.billQty = l.qty;
    YeuCauBill yc;
    yc.banIn = 5;
    yc.nguoiBam = "Lan (web)";
    const KetQuaBill k = in(yc);
    QCOMPARE(k.ket, KetQuaBill::Ket::daIn);
    QVERIFY(hoi_.isEmpty());
    QCOMPARE(k.lanIn, 5);
    QVERIFY(dong().contains("Employee:" + QString(24, ' ') + "Lan (web)"));
    QCOMPARE(k.meta["nguon"], "phone");
    QCOMPARE(k.meta["nguoi"], "Lan (web)");
  }

  void noBillPrinter() {
    // A name made only of a space counts as no printer.
    awaitTask(PrinterConfig::saveBill(db_, Json{{"kind", "win"}, {"win_name", " "}}));
    const KetQuaBill k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::khongMayIn);
    QCOMPARE(k.loi, QString("no receipt printer set"));
    QCOMPARE(thongBao_, QStringList({"No receipt printer set — ask the manager (⚙ Printer Setting)"}));
  }

  // The screen closed while the bill printed: nothing more happens but its outcome is told.
  void screenClosedDuringThePrint() {
    conMo_ = false;
    const KetQuaBill k = in();
    QCOMPARE(k.ket, KetQuaBill::Ket::dongManHinh);
    QVERIFY(k.baoXong);
    QCOMPARE(k.loi, std::optional<QString>());
    // No record is handed back for a closed screen, which differs from a failed print, whose meta
    // carries the error.
    QVERIFY(k.meta.is_null());
  }

  void paymentQr_data() {
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("khrRate");  // 0: no KHR rate
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("module");
    QTest::newRow("KHR without a rate: dollars unconverted") << "KHR" << 0.0 << "80mm" << "12.50 USD" << 6;
    // 12.50 × 4100 = 51,250. The lower case code also checks that the currency setting is matched
    // without regard to case.
    QTest::newRow("KHR with a rate") << "khr" << 4100.0 << "80mm" << "51,250 KHR" << 6;  // grouped under the code
    QTest::newRow("58 mm paper: module 5") << "USD" << 4100.0 << "58mm" << "12.50 USD" << 5;
  }
  void paymentQr() {
    QFETCH(QString, currency);
    QFETCH(double, khrRate);
    QFETCH(QString, paper);
    QFETCH(QString, amount);
    QFETCH(int, module);
    // A rate of 0 in the data row becomes an empty table, so the KHR lookup finds nothing and the
    // amount stays in dollars.
    TyGia::bang = khrRate > 0 ? TyGia::Bang{{"KHR", khrRate}} : TyGia::Bang{};
    caiDat_ = QStringLiteral(R"({"qr_on_bill":"1","qr_bank":"ABA","qr_account":"vantiro@aba","qr_account_name":"Pho 24",)"
                             R"("currency":"%1","sell_paper":"%2","qr_show_invoice_no":"1"})")
                  .arg(currency, paper);
    QCOMPARE(in().ket, KetQuaBill::Ket::daIn);
    const QStringList lines = dong();
    const qsizetype at = lines.indexOf("SCAN TO PAY - KHQR");
    QVERIFY(at > 0);
    QCOMPARE(lines[at + 1], amount);
    QVERIFY(lines[at + 2].startsWith("[QR] 000201010212"));
    // Fields in the QR text are an id, a two digit length and the value: id 01, length 15, then
    // the 15 characters of the order number.
    QVERIFY(lines[at + 2].contains("0115DH.251113.1.1.7"));
    // The ESC/POS command that sets the QR module size, followed by the size byte. The length 7 is
    // required because the command contains a zero byte, which would otherwise end the string. The
    // literal is split so that the "1C" is not read as part of the hex escape before it.
    QVERIFY(sent_.last().contains(QByteArray("\x1d(k\x03\x00" "1C", 7) + char(module)));
  }

  void qrThatCannotBeMadeIsSkipped() {
    // A blank bank name makes the QR impossible. The bill must still print, with one message
    // explaining the omission.
    caiDat_ = R"({"qr_on_bill":"1","qr_bank":" ","qr_account":"vantiro@aba","qr_account_name":"Pho 24"})";
    QCOMPARE(in().ket, KetQuaBill::Ket::daIn);
    QCOMPARE(thongBao_.size(), 1);
    QVERIFY(thongBao_[0].startsWith("Payment QR skipped: "));
    QVERIFY(!dong().contains("SCAN TO PAY - KHQR"));
  }

  // The setting is held within 1 to 5, and each copy is a separate send.
  void copies_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("sends");
    QTest::newRow("0 prints one") << "0" << 1;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("9 prints five") << "9" << 5;
  }
  void copies() {
    QFETCH(QString, setting);
    QFETCH(int, sends);
    caiDat_ = QStringLiteral(R"({"invoice_copies":"%1"})").arg(setting);
    QCOMPARE(in().ket, KetQuaBill::Ket::daIn);
    QCOMPARE(sent_.size(), sends);
  }

  void billValues() {
    ban_.khach = "Lan";
    ban_.moLuc = QDateTime(QDate(2025, 11, 13), QTime(13, 20));
    ban_.vao.surcharge = 1.15;
    ban_.vao.discAmt = 1;
    ban_.diem = 30;
    ban_.vao.tienDiem = 0.3;
    CaiDatQuan cd = CaiDatQuan::tuJson(QString(R"({"quy_doi":"KHR","points_name":"Stars"})"));
    const TongDon tong = TongDon::tinh(ban_.vao).value();
    BoiCanhBill bc{cd, "Cam", mauChu(), [] { return kBayGio; }};
    const GiaTriHoaDon v = in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt);
    QCOMPARE(v.gia("customer"), QString("Lan"));
    QCOMPARE(v.gia("date"), QDateTime::fromMSecsSinceEpoch(kBayGio).toString("dd/MM/yyyy HH:mm"));
    QCOMPARE(v.gia("invoice_no"), QString("DH.251113.1.1.7"));
    QCOMPARE(v.gia("checkin"), QString("13/11 13:20"));
    QCOMPARE(v.gia("total_qty"), QString("3"));
    QCOMPARE(v.gia("product_amount"), QString("12.50"));
    QCOMPARE(v.gia("reduction"), QString("1.00"));
    QCOMPARE(v.gia("surcharge"), QString("1.15"));
    QCOMPARE(v.gia("vat"), QString());
    // 12.50 − 1.00 discount + 1.15 surcharge − 0.30 points = 12.35. With the default rate of 4000
    // the converted value below is 49400.
    QCOMPARE(v.gia("grand_total"), QString("12.35 USD"));
    // The converted amount as every amount value: its currency's decimals, no grouping.
    QCOMPARE(v.gia("converted"), QString("49400 KHR"));
    QCOMPARE(mau_hoa_don::dinhDangGiaTriIn(v, "1,234.50").gia("converted"), TyGia::quyDoiChu({"USD", "KHR"}, 12.35));
    QCOMPARE(v.gia("_quy_doi_ep"), QString("1"));
    // An invoice number passed in wins over the table's order number; with neither, the value is
    // "-" rather than empty.
    QCOMPARE(in_bill::giaTriHoaDon(ban_, tong, bc, QString("BL.1")).gia("invoice_no"), QString("BL.1"));
    ban_.maDon.reset();
    QCOMPARE(in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt).gia("invoice_no"), QString("-"));
    // The points in their place above the total, where the template shows their line; else an
    // extra line.
    QCOMPARE(v.gia("points"), QString("0.30\n(30 Stars)"));
    QCOMPARE(in_bill::dongThemBan(ban_, tong, cd, bc.mau), QStringList());
    MauHoaDon an = bc.mau;
    // Hiding the template line moves the points from the value to an extra line. Exactly one of
    // the two may carry them, or the bill would show the deduction twice or not at all.
    an.tim("points")->hien = false;
    bc.mau = an;
    QCOMPARE(in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt).gia("points"), QString());
    QCOMPARE(in_bill::dongThemBan(ban_, tong, cd, an), QStringList({"Stars used: 30 (-0.30)"}));
  }

  // A promotion prints in its place, out of the reduction, where the template shows its line;
  // else the reduction holds it and an extra line names it. Each discount counts once.
  void promotionInItsPlace() {
    ban_.vao.discAmt = 1;
    KhuyenMai km;
    km.id = 5;
    km.name = "VIP: 15% off the bill";
    km.value = 10;
    ban_.vao.dsKhuyenMai = {km};
    const TongDon tong = TongDon::tinh(ban_.vao).value();
    QVERIFY(tong.kmBan);
    BoiCanhBill bc{CaiDatQuan(), "Cam", mauChu(), [] { return kBayGio; }};
    const GiaTriHoaDon v = in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt);
    QCOMPARE(v.gia("reduction"), QString("1.00"));
    QCOMPARE(v.gia("promotion"), so_tien_in::chu(tong.giamKm) + "\n(VIP: 15% off the bill)");
    QVERIFY(in_bill::dongThemBan(ban_, tong, bc.caiDat, bc.mau).isEmpty());
    // With the promotion line hidden, the reduction switches from the plain discount of 1.00 to
    // the full tong.reduction, so the printed figures still lead to the total.
    bc.mau.tim("promotion")->hien = false;
    const GiaTriHoaDon w = in_bill::giaTriHoaDon(ban_, tong, bc, std::nullopt);
    QCOMPARE(w.gia("reduction"), so_tien_in::chu(tong.reduction));
    QCOMPARE(w.gia("promotion"), QString());
    QCOMPARE(in_bill::dongThemBan(ban_, tong, bc.caiDat, bc.mau).size(), 1);
  }

  // The promotion and points lines carry their amounts in the template's number format, as the
  // bill's other amounts.
  void extraLinesInTheTemplatesFormat() {
    // Filled in by hand instead of computed from the cart, so the amounts are known exactly and
    // only the formatting is under test.
    TongDon tong;
    KetQuaKm km;
    km.khuyenMai.name = "Happy hour";
    km.tienGiam = 17000;
    tong.kmBan = km;
    tong.giamKm = 17000;
    tong.tienDiem = 1250.5;
    ban_.diem = 30;
    const CaiDatQuan cd = CaiDatQuan::tuJson(QString(R"({"points_name":"Stars"})"));
    // A template without their lines shown.
    MauHoaDon m = MauHoaDon::macDinh();
    m.tim("promotion")->hien = false;
    m.tim("points")->hien = false;
    QCOMPARE(in_bill::dongThemBan(ban_, tong, cd, m),
             QStringList({"Promotion: Happy hour -17,000.00", "Stars used: 30 (-1,250.50)"}));
    // This format groups with dots and drops the decimals, so 1250.5 is rounded up to 1.251.
    m.dinhDangSo = "1.235";
    QCOMPARE(in_bill::dongThemBan(ban_, tong, cd, m), QStringList({"Promotion: Happy hour -17.000", "Stars used: 30 (-1.251)"}));
  }

  // A paid bill of the default template adds up on paper: every non-zero part of its total in
  // its place above the total (the line and order discounts, the promotion, the surcharge, VAT,
  // the points), the tender and the change below it, nothing of it after the thank-you line.
  void aPaidBillAddsUpOnPaper_data() {
    QTest::addColumn<QString>("kho");
    QTest::newRow("K80") << "K80";
    QTest::newRow("K58") << "K58";
  }
  void aPaidBillAddsUpOnPaper() {
    QFETCH(QString, kho);
    // 10% of 2 × 5.00 is 1.00. Together with the order discount of 1 it gives the 2.00 expected on
    // the Reduction row; the promotion must stay out of it.
    ban_.vao.lines[0].giamPt = 10;  // a line discount of 1.00
    ban_.vao.discAmt = 1;
    ban_.vao.surcharge = 1.15;
    ban_.vao.vat = 8;
    KhuyenMai km;
    km.id = 5;
    km.name = "VIP";
    km.value = 15;
    ban_.vao.dsKhuyenMai = {km};
    ban_.diem = 30;
    ban_.vao.tienDiem = 0.3;
    caiDat_ = QStringLiteral(R"({"sell_paper":"%1"})").arg(kho == "K58" ? "58mm" : "80mm");
    YeuCauBill yc;
    yc.sauThanhToan = true;
    yc.maHd = "BL.1";
    yc.giaTriThem = GiaTriHoaDon{{"pay_amount", "20.00 USD"}, {"change", "9.32 USD"}};
    // Built here instead of through in(), which always uses the K80 template.
    BoiCanhBill bc{CaiDatQuan::tuJson(caiDat_), "Cam", mauChu(kho), [] { return kBayGio; }};
    QCOMPARE(awaitTask(in_bill::printBill(ban_, yc, bc, manHinh(), *svc_, db_)).ket, KetQuaBill::Ket::daIn);
    const QStringList l = dong();
    // A row is the label and the amount that ends it (or the next line, where the pair is split).
    const auto so = [&](const QString& nhan) -> std::optional<double> {
      for (qsizetype i = 0; i < l.size(); ++i) {
        if (!l[i].startsWith(nhan)) continue;
        QString t = l[i].mid(nhan.size()).trimmed();
        if (t.isEmpty() && i + 1 < l.size()) t = l[i + 1].trimmed();
        // Keeps the first word and removes grouping commas, so "12.50 USD" reads as 12.5. Text
        // that is not a number would read as 0.
        return t.section(' ', 0, 0).remove(',').toDouble();
      }
      return std::nullopt;
    };
    const TongDon tong = *TongDon::tinh(ban_.vao);
    QVERIFY2(so("Product amount:") && so("Reduction:") && so("Promotion:") && so("Surcharge:") && so("VAT:") &&
                 so("Points used:") && so("GRAND TOTAL:"),
             qPrintable(l.join('\n')));
    QCOMPARE(*so("Reduction:"), 2.0);
    QCOMPARE(*so("GRAND TOTAL:"), dangTien(tong.total, 2).toDouble());
    // Adds up the figures as printed, not the computed ones, so a part that is missing or counted
    // twice shows. Rounding removes the small binary error of the sum before the exact comparison.
    QCOMPARE(lamTron4(*so("Product amount:") - *so("Reduction:") - *so("Promotion:") + *so("Surcharge:") + *so("VAT:") -
                      *so("Points used:")),
             *so("GRAND TOTAL:"));
    const qsizetype tongAt = l.indexOf(QRegularExpression("^GRAND TOTAL:.*"));
    // indexOf() gives -1 for a missing row, which would pass a "less than" check. The presence
    // check above must therefore come first. The patterns end in ".*" because the list search
    // matches whole lines.
    QVERIFY(l.indexOf(QRegularExpression("^Product amount:.*")) < tongAt);
    QVERIFY(l.indexOf(QRegularExpression("^Points used:.*")) < tongAt);
    QVERIFY(l.indexOf(QRegularExpression("^Pay amount:.*20.00 USD$")) > tongAt);
    QVERIFY(l.indexOf(QRegularExpression("^Change:.*9.32 USD$")) > tongAt);
    const qsizetype camOn = l.indexOf(QRegularExpression(".*Thank you for coming !$"));
    QVERIFY(camOn > tongAt);
    for (qsizetype i = camOn; i < l.size(); ++i) QVERIFY2(!l[i].contains("Promotion") && !l[i].contains("used"), qPrintable(l[i]));
  }

  void overrides() {
    const CaiDatQuan vat = CaiDatQuan::tuJson(QString(R"({"invoice_type":"vat","vat_tin":"0312","thanks_message":"Bye","name_order_slip":"SLIP"})"));
    // The outer parentheses around the expected list keep the commas inside its braces from
    // splitting the macro's arguments.
    QCOMPARE(in_bill::ghiDeIn(vat, true).ds(),
             (GiaTriHoaDon{{"_title", "VAT INVOICE"}, {"_thanks", "Bye"}, {"_vat_ep", "1"}, {"_vat_tin", "0312"}}).ds());
    // For a bill that is not paid the title comes from name_order_slip, even when the invoice type
    // is VAT.
    QCOMPARE(in_bill::ghiDeIn(vat, false).gia("_title"), QString("SLIP"));
    const CaiDatQuan retail = CaiDatQuan::tuJson(QString(R"({"vat_tin":"0312","name_retail_invoice":"RECEIPT"})"));
    // The tax number is set in these settings too, but without the VAT invoice type it must come
    // out empty.
    QCOMPARE(in_bill::ghiDeIn(retail, true).ds(),
             (GiaTriHoaDon{{"_title", "RECEIPT"}, {"_thanks", ""}, {"_vat_ep", ""}, {"_vat_tin", ""}}).ds());
  }
};
// The class uses Q_OBJECT inside a .cpp file, so the generated .moc file has to be included after
// it.
VP_TEST(InBillTest)

#include "in_bill_test.moc"
