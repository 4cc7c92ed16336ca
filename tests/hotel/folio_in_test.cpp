/*
 * Checks the printed papers of a hotel stay: the provisional room bill made from a folio, and the
 * invoice of a check-out printed again. The first class builds its folio from fixed JSON and looks
 * both at the values billPhong works out and at the printed text. The second checks stays out on
 * the devserver and sends the resulting invoice id through inLai. In both, PrintService gets a
 * sender that keeps the bytes instead of reaching a printer, and MayInGia turns those bytes back
 * into text or a picture. A print succeeds only once a bill printer is saved in the database
 * handed to the service, so the tests save one first.
 */
#include <tuple>

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/doc_json.h"
#include "api/pos_api.h"
#include "base/money.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "hotel/so_do_phong.h"
#include "hotel/folio_in.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "print/dong_hoa_don.h"
#include "print/in_lai_hoa_don.h"
#include "may_in_gia.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

// Gives a Folio of one fixed stay, with the keys of extra put over it. A key replaces the whole
// value under that name, and nothing is worked out again: a test that changes the total must give
// a matching paid and balance itself.
Folio folio(Json extra) {
  Json o{{"stay", {{"code", "ST-0501"}, {"room", "101"}, {"status", "dang_o"}}},
         {"guests", Json::array({{{"name", "Nguyen Van An"}}})},
         {"room_lines", Json::array({{{"desc", "Daily · Standard"}, {"amount", 1000}},
                                     {{"desc", "Early check-in"}, {"amount", 150}}})},
         {"charges", Json::array({{{"id", 1}, {"type", "minibar"}, {"desc", "Water"}, {"qty", 2.6}, {"price", 15}, {"amount", 39}},
                                  {{"id", 2}, {"type", "spa"}, {"desc", "Massage"}, {"qty", 0}, {"price", 0}, {"amount", 80}},
                                  {{"id", 3}, {"type", "giam_gia"}, {"desc", "Loyal guest"}, {"amount", -20}}})},
         {"total", 1249},
         {"paid", 300},
         {"balance", 949}};
  for (const auto& [k, v] : extra.items()) o[k] = v;
  return Folio::tuJson(o);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share db_. The first print in
// printsOnTheBillPrinter needs a database with no printer saved yet, so a test that saves one has
// to come after it.
class FolioInTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  // The bytes of each ticket in the order sent; a test clears it before it counts or reads the
  // next print.
  QList<QByteArray> sent_;

 private slots:
  // The file lies in dir_, which is a member and so outlives the close in cleanupTestCase.
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + "/bill.sqlite"); }
  void cleanupTestCase() { awaitTask(db_->close()); }

  // On the bill printer the provisional bill reads right; without one nothing is printed.
  void printsOnTheBillPrinter() {
    // The sender answers nullopt for a ticket that went out; a text in its place would be the
    // reason it failed.
    PrintService svc([db = db_] { return db; }, Clock{}, nullptr, nullptr,
                     [this](QString, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
                       sent_ << bytes;
                       co_return std::nullopt;
                     });
    // The tests that read the ticket back as text set this mode, while printouts keeps the
    // template's default and looks at pictures.
    MauHoaDon mau = MauHoaDon::macDinh();
    mau.cheDo = "chu";
    // The result is the message for the cashier, or nullopt when the bill was printed, hence the
    // negated checks further down.
    const std::optional<QString> none =
        awaitTask(folio_in::inTamTinhPhong(folio(Json::object()), CaiDatQuan(), "Lan", mau, svc, db_));
    QCOMPARE(none, std::optional<QString>(QStringLiteral("No receipt printer set — ask the manager (⚙ Printer Setting)")));
    QVERIFY(sent_.isEmpty());
    // The printer is saved after svc was made and the same svc then prints, so the setting has to
    // be looked up at the time of printing.
    awaitTask(PrinterConfig::saveBill(db_, Json{{"kind", "win"}, {"win_name", "POS"}}));
    QVERIFY(!awaitTask(folio_in::inTamTinhPhong(folio(Json::object()), CaiDatQuan(), "Lan", mau, svc, db_)));
    QCOMPARE(sent_.size(), 1);
    const QString text = MayInGia::giaiMa(sent_.first()).join('\n');
    // The discount and the amount paid have their rows in their place.
    for (const char* want : {"ROOM BILL - PROVISIONAL", "ST-0501", "Room 101", "Massage", "Reduction:", "Pay amount:",
                             "BALANCE DUE: 949.00"})
      QVERIFY2(text.contains(QString::fromUtf8(want)), want);
    // The separate paid line belongs to templates that hide the "Pay amount:" row; here it would
    // show the 300 twice.
    QVERIFY2(!text.contains("Paid: 300.00"), qPrintable(text));

    // The amounts of the extra lines print in the template's number format, as the bill's others
    // (the amount paid on its row).
    for (const auto& [dd, paid, due] : {std::tuple{"1,234.50", "1,500,000.00", "BALANCE DUE: 1,234,567.50"},
                                        std::tuple{"1.234,50", "1.500.000,00", "BALANCE DUE: 1.234.567,50"}}) {
      // Without this, first() below would still read the ticket of the pass before.
      sent_.clear();
      // The format is given as a sample number, whose separators are taken over: 1234567.5 prints
      // as 1,234,567.50 with the first sample and as 1.234.567,50 with the second.
      mau.dinhDangSo = QString::fromLatin1(dd);
      QVERIFY(!awaitTask(folio_in::inTamTinhPhong(folio({{"total", 2734567.5}, {"paid", 1500000}, {"balance", 1234567.5}}),
                                                   CaiDatQuan(), "Lan", mau, svc, db_)));
      QCOMPARE(sent_.size(), 1);
      const QString t = MayInGia::giaiMa(sent_.first()).join('\n');
      // The pattern stops at a line break, so the amount must stand on the same row as its label.
      // The amount is escaped because its dots would otherwise match any character and let a wrong
      // separator pass.
      const QRegularExpression traRow(QStringLiteral("Pay amount:[^\\n]*") + QRegularExpression::escape(QString::fromLatin1(paid)));
      QVERIFY2(t.contains(traRow) && t.contains(QString::fromLatin1(due)), qPrintable(t));
    }
  }

  void itemsValuesAndLines() {
    const folio_in::BillPhong b = folio_in::billPhong(folio(Json::object()), CaiDatQuan(), "Lan", [] { return qint64(0); });
    // Water's quantity 2.6 becomes a whole 3 at its price of 15. Massage has quantity 0 and price
    // 0, so it becomes one item priced at its amount, 80. The discount is no item; it shows up as
    // the reduction.
    QCOMPARE(b.items, (QList<MonHoaDon>{{1000, 1, "Daily · Standard"}, {150, 1, "Early check-in"}, {15, 3, "Water"},
                                        {80, 1, "Massage"}}));
    QCOMPARE(b.values.gia("customer"), QStringLiteral("Nguyen Van An"));
    QCOMPARE(b.values.gia("invoice_no"), QStringLiteral("ST-0501"));
    QCOMPARE(b.values.gia("table"), QStringLiteral("Room 101"));
    // The sum of the item quantities: 1 + 1 + 3 + 1.
    QCOMPARE(b.values.gia("total_qty"), QStringLiteral("6"));
    // Worked out from the items as printed, 1000 + 150 + 3 × 15 + 80 = 1275, whereas the grand
    // total below is the folio's own total.
    QCOMPARE(b.values.gia("product_amount"), QStringLiteral("1275.00"));
    QCOMPARE(b.values.gia("reduction"), QStringLiteral("20.00"));
    // The fixed stay has no "vat" key, and the value is then empty rather than zero.
    QCOMPARE(b.values.gia("vat"), QString());
    QCOMPARE(b.values.gia("grand_total"), QStringLiteral("1249.00 ") + TyGia::goc);
    QCOMPARE(b.values.ds().last(), (std::pair<QString, QString>{"_title", "ROOM BILL - PROVISIONAL"}));
    // The amount paid in its place; with a template that shows no such line, an extra line.
    QCOMPARE(b.values.gia("pay_amount"), QStringLiteral("300.00 ") + TyGia::goc);
    QCOMPARE(b.dongThem, (QStringList{"BALANCE DUE: 949.00 " + TyGia::goc}));
    MauHoaDon an = MauHoaDon::macDinh();
    // Hiding the row empties its value as well, and the extra paid line comes before the balance
    // and carries no currency.
    an.tim("pay_amount")->hien = false;
    const folio_in::BillPhong c = folio_in::billPhong(folio(Json::object()), CaiDatQuan(), "Lan", [] { return qint64(0); }, an);
    QCOMPARE(c.values.gia("pay_amount"), QString());
    QCOMPARE(c.dongThem, (QStringList{"Paid: 300.00", "BALANCE DUE: 949.00 " + TyGia::goc}));
  }

  // In Vietnamese the room lines, the hotel's labels, print in Vietnamese piece by piece, the
  // room's name too; on the panel the same lines read so.
  void roomLinesInVietnamese() {
    PrefStore prefs(dir_.path() + "/prefs.json");
    awaitTask(NgonNgu::doi(QStringLiteral("vi"), prefs));
    // The language holds for the whole program, and a failed QCOMPARE returns at once. The guard
    // puts English back in that case too, or later tests that compare English text would fail
    // along with this one.
    const auto veLai = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs)); });
    const folio_in::BillPhong b = folio_in::billPhong(folio(Json::object()), CaiDatQuan(), "Lan", [] { return qint64(0); });
    // Only the piece before the dot has a translation; the room type "Standard" stays as it is.
    QCOMPARE(b.items.value(0).ten, QStringLiteral("Theo ngày · Standard"));
    QCOMPARE(b.values.gia("table"), QStringLiteral("Phòng 101"));
    QCOMPARE(so_do_phong::dichNhan(QStringLiteral("Hourly · Deluxe")), QStringLiteral("Theo giờ · Deluxe"));
    QCOMPARE(so_do_phong::dichNhan(QStringLiteral("Early check-in surcharge")), QStringLiteral("Phụ thu nhận sớm"));
  }

  void overrideCreditVatAndNoGuest() {
    // The override puts one line of 900 in the place of the two room lines worth 1150, so with
    // Water and Massage three items remain. The balance of -12.5 is money owed to the guest and
    // prints without its sign under another label. The VAT fits the overridden price: 10% of 900
    // is 90.
    const folio_in::BillPhong b = folio_in::billPhong(
        folio({{"override", {{"amount", 900}, {"system", 1150}}}, {"guests", Json::array()}, {"balance", -12.5},
               {"paid", 0}, {"vat", {{"on", true}, {"rate", 10.0}, {"amount", 90}}}}),
        CaiDatQuan(), "Lan");
    QCOMPARE(b.items.first(), (MonHoaDon{900, 1, "Room charge"}));
    QCOMPARE(b.items.size(), 3);
    QCOMPARE(b.values.gia("customer"), QString());
    QCOMPARE(b.values.gia("vat"), QStringLiteral("90.00"));
    QCOMPARE(b.dongThem, (QStringList{"VAT 10% on the room charge", "TO GIVE BACK: 12.50 " + TyGia::goc}));
  }
};

VP_TEST(FolioInTest)
// The invoice of a check-out printed again through the one reprint: the back end's detail of a
// room invoice gives the right totals; a cancelled invoice whose reference says "final" (as the
// room bill's always does) is refused by its own detail; load and printer failures are told.
class InLaiPhongTest : public DevServerTest {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;

 private slots:
  // khach belongs to the base class, so the base's init goes first. Several tests check out stay
  // 502, so each has to start from a store where that stay is still open.
  void init() {
    DevServerTest::init();
    khach->vaoKhachSan();
  }
  void cleanupTestCase() {
    // The tests open db_ themselves, and printouts uses one of its own, so db_ is still null when
    // only printouts was run.
    if (db_) awaitTask(db_->close());
    DevServerTest::cleanupTestCase();
  }

  // Checks out stay 502 once, then asks for its invoice under changing conditions: no printer
  // saved, a working printer and a failing one. The order matters, as the saved printer stays in
  // db_ and hong stays set.
  void reprintsTheCheckout() {
    using Ket = in_lai_hoa_don::KetQuaInLai::Ket;
    db_ = AppDb::overFile(dir_.path() + "/reprint.sqlite");
    QList<QByteArray> sent;
    // What the sender answers. The lambda holds it by reference, so setting a text later makes the
    // same service's printer fail.
    std::optional<QString> hong;
    PrintService svc([db = db_] { return db; }, Clock{}, nullptr, nullptr,
                     [&](QString, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
                       sent << bytes;
                       co_return hong;
                     });
    MauHoaDon mau = MauHoaDon::macDinh();
    mau.cheDo = "chu";
    // Read before the check-out, since the request needs the balance as it stands now and the
    // invoice is compared with this total.
    const Json f = awaitTask(khach->api.layPhong({"stays", "502"}));
    const double balance = f["balance"].get<double>(), total = f["total"].get<double>();
    double giam = 0;
    // Discounts are charges with negative amounts, so subtracting turns them round: one of -20
    // adds 20 to giam.
    for (const Json& c : f["charges"])
      if (c.value("type", std::string()) == "giam_gia" || c.value("type", std::string()) == "giam_gia_phong") giam -= c["amount"].get<double>();
    Json body{{"req_id", so_do_phong::maYeuCau().toStdString()},
              {"balance_seen", balance},
              {"payments", Json::array({{{"method", "cash"}, {"amount", balance}}})}};
    const Json kq = awaitTask(khach->api.guiPhong({"stays", "502", "checkout"}, body));
    const qint64 tx = kq["transaction_id"].get<qint64>();
    const Json ref{{"id", tx}, {"status", "final"}};
    auto in = [&](const Json& r) {
      return awaitTask(in_lai_hoa_don::inLai(r, std::nullopt, khach->api, CaiDatQuan(), mau, svc, db_));
    };
    QCOMPARE(in(ref).ket, Ket::khongMayIn);
    awaitTask(PrinterConfig::saveBill(db_, Json{{"kind", "win"}, {"win_name", "POS"}}));

    // The detail in the one shape: its lines add up to the total before the discount.
    const Json d = awaitTask(khach->api.chiTietHoaDon(QString::number(tx)));
    QCOMPARE(d["invoice"]["final_total"].get<double>(), total);
    QCOMPARE(d["invoice"]["table_name"], Json("Room 102"));
    double hang = 0;
    for (const Json& l : d["lines"]) hang += l["qty"].get<double>() * l["price"].get<double>();
    // The lines carry the price before the discount: with a total of 900 after a discount of 100
    // they must add up to 1000. Rounding both sides keeps tiny errors of adding doubles from
    // failing the check.
    QCOMPARE(lamTron4(hang), lamTron4(total + giam));
    const in_lai_hoa_don::BillInLai b = in_lai_hoa_don::billInLai(d, CaiDatQuan(), MauHoaDon::macDinh());
    // The values hold plain amounts with two decimals. The template's number format is applied
    // when printing, which is why the ticket's text is compared through dinhDangSo further down.
    QCOMPARE(b.values.gia("product_amount"), dangTien(hang, 2));
    QCOMPARE(b.values.gia("grand_total"), dangTien(total, 2) + " " + TyGia::goc);

    const in_lai_hoa_don::KetQuaInLai ok = in(ref);
    QCOMPARE(ok.ket, Ket::daIn);
    QCOMPARE(ok.soHoaDon, QString::fromStdString(kq["invoice_no"].get<std::string>()));
    QCOMPARE(sent.size(), 1);
    const QString text = MayInGia::giaiMa(sent.first()).join('\n');
    // Amounts print in the template's number format.
    for (const QString& want : {ok.soHoaDon, QStringLiteral("Room 102"), mau_hoa_don::dinhDangSo(mau.dinhDangSo, total),
                                mau_hoa_don::dinhDangSo(mau.dinhDangSo, hang)})
      QVERIFY2(text.contains(want), qPrintable(want));
    QVERIFY(!text.contains("PROVISIONAL"));

    // The demo store's cancelled invoice of today, asked for as "final": its detail refuses it.
    sent.clear();
    QCOMPARE(in(Json{{"id", 900302}, {"status", "final"}}).ket, Ket::daHuy);
    QVERIFY(sent.isEmpty());
    // An id the server does not know ends as a load failure, with the server's own message handed
    // on.
    const in_lai_hoa_don::KetQuaInLai missing = in(Json{{"id", 999999}, {"status", "final"}});
    QCOMPARE(missing.ket, Ket::khongTai);
    QCOMPARE(missing.thongBao, QStringLiteral("No such invoice."));
    // The same invoice printed a moment ago, so the failure can only come from the sender's
    // answer, whose text must reach the caller unchanged.
    hong = QStringLiteral("Paper out");
    const in_lai_hoa_don::KetQuaInLai loi = in(ref);
    QCOMPARE(loi.ket, Ket::loiIn);
    QCOMPARE(loi.thongBao, QStringLiteral("Paper out"));
  }

  // A check-out's invoice, of one stay or of a group, prints what was paid and how: what was
  // handed over, the change given back, each payment by its method as it was taken (the deposit
  // among them) and the part put on the company's account; they add up to its total, and the
  // stays checked out owe nothing.
  void checkoutInvoicesPrintWhatWasPaid_data() {
    QTest::addColumn<QList<qint64>>("stays");
    QTest::addColumn<double>("them");  // cash above (on account: the cash paid of; paid before: beyond) the balance
    QTest::addColumn<QString>("cach");  // "cash", "account" or "before"
    QTest::newRow("a deposit, cash, the rest on the company account") << QList<qint64>{502} << 100000.0 << "account";
    QTest::newRow("a group paid in cash with change") << QList<qint64>{504, 505} << 100000.0 << "cash";
    QTest::newRow("paid beyond the bill before, the rest given back") << QList<qint64>{501} << 50000.0 << "before";
  }
  void checkoutInvoicesPrintWhatWasPaid() {
    QFETCH(QList<qint64>, stays);
    QFETCH(double, them);
    QFETCH(QString, cach);
    db_ = AppDb::overFile(dir_.path() + "/paid.sqlite");
    // Each data row opens the same file again, so it is closed even when a failed check leaves the
    // function early.
    const auto dong = qScopeGuard([this] { awaitTask(db_->close()); });
    QByteArray bytes;
    PrintService svc([db = db_] { return db; }, Clock{}, nullptr, nullptr, [&](QString, QByteArray b) -> QCoro::Task<std::optional<QString>> {
      bytes = b;
      co_return std::nullopt;
    });
    awaitTask(PrinterConfig::saveBill(db_, Json{{"kind", "win"}, {"win_name", "POS"}}));
    MauHoaDon mau = MauHoaDon::macDinh();
    mau.cheDo = "chu";
    // Paid before the folios are read below, so that they already show it: with 300000 due, 350000
    // is paid by card and the balance read afterwards is -50000.
    if (cach == "before") {
      const Json f = awaitTask(khach->api.layPhong({"stays", QString::number(stays[0])}));
      awaitTask(khach->api.guiPhong({"stays", QString::number(stays[0]), "payment"},
                                    Json{{"req_id", "p-1"}, {"amount", f["balance"].get<double>() + them}, {"method", "card"}, {"note", ""}}));
    }
    double balance = 0, total = 0, truoc = 0;
    Json ids = Json::array();
    // A group is checked out as one, so its balances, totals and earlier payments are added up
    // over its stays.
    for (qint64 id : stays) {
      const Json f = awaitTask(khach->api.layPhong({"stays", QString::number(id)}));
      balance += f["balance"].get<double>();
      total += f["total"].get<double>();
      for (const Json& p : f["payments"]) truoc += p["amount"].get<double>();
      ids.push_back(id);
    }
    // The cash taken at the desk. With 700000 due and 100000 in the row, "cash" hands over 800000,
    // "account" hands over 100000 and leaves 600000 for the company, and "before" hands over
    // nothing.
    const double tra = cach == "account" ? them : cach == "cash" ? balance + them : 0;
    Json body{{"req_id", so_do_phong::maYeuCau().toStdString()}};
    // One stay is named in the path; a group goes to its own path and lists its stays in the body.
    if (stays.size() > 1) body["stay_ids"] = ids;
    body["balance_seen"] = balance;
    body["payments"] = tra > 0 ? Json::array({{{"method", "cash"}, {"amount", tra}}}) : Json::array();
    if (cach == "account") {
      body["contact_id"] = 41;
      body["on_account"] = true;
    }
    const Json kq = awaitTask(stays.size() > 1 ? khach->api.guiPhong({"checkout-group"}, body)
                                               : khach->api.guiPhong({"stays", QString::number(stays[0]), "checkout"}, body));
    const auto kqIn = awaitTask(in_lai_hoa_don::inLai(Json{{"id", kq["transaction_id"]}, {"status", "final"}}, std::nullopt,
                                                      khach->api, CaiDatQuan(), mau, svc, db_));
    QCOMPARE(kqIn.ket, in_lai_hoa_don::KetQuaInLai::Ket::daIn);
    const QStringList lines = MayInGia::giaiMa(bytes);
    const QString text = lines.join('\n');
    const auto so = [&mau](double x) { return mau_hoa_don::dinhDangSo(mau.dinhDangSo, x); };
    // Tells whether one printed row begins with the label and ends with the amount. The padding
    // between the two depends on the paper's width, so it is not compared.
    auto dongCo = [&](const QString& dau, const QString& cuoi) {
      for (const QString& l : lines)
        if (l.trimmed().startsWith(dau) && l.trimmed().endsWith(cuoi)) return true;
      return false;
    };
    // In numbers, for a group with total 1000000 and a deposit of 300000: 700000 is due, 800000 is
    // handed over, so dua is 1100000, thoi 100000 and no 0, and 1100000 - 100000 + 0 is the total
    // again.
    const double dua = truoc + tra, thoi = kq["change"].get<double>(), no = kq["due"].get<double>();
    QVERIFY2(dongCo("Pay amount:", so(dua) + " " + TyGia::goc), qPrintable(text));
    QCOMPARE(thoi, cach == "account" ? 0.0 : them);
    if (cach == "account") QVERIFY2(lines.contains("On the company account: " + so(no) + " " + TyGia::goc), qPrintable(text));
    else QVERIFY(!text.contains("company account"));
    if (thoi > 0) QVERIFY2(dongCo("Change:", so(thoi) + " " + TyGia::goc), qPrintable(text));
    else QVERIFY2(!text.contains("Change:"), qPrintable(text));
    // The test never pays these deposits itself; they are already on the stays in the demo store.
    if (cach == "account") QVERIFY2(text.contains("Deposit: " + so(500000)), qPrintable(text));
    if (cach == "cash") QVERIFY2(text.contains("Deposit: " + so(300000)), qPrintable(text));
    // Each payment as it was taken: the cash handed over less its change; money given back.
    if (tra > 0) QVERIFY2(lines.contains("Cash: " + so(tra - thoi)), qPrintable(text));
    else QVERIFY2(lines.contains("Given back: " + so(-thoi)), qPrintable(text));
    // What was handed over, less the change, and the part on account make the total; the
    // search's "paid" is what the invoice took; the stays owe nothing.
    QCOMPARE(lamTron4(dua - thoi + no), lamTron4(total));
    // Searched by invoice number alone, which must find exactly one row.
    const Json rows = awaitTask(khach->api.timHoaDon(QString(), QString(), QString::fromStdString(kq["invoice_no"].get<std::string>())));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0]["paid"].get<double>(), lamTron4(dua - thoi));
    // The stays are read again after the check-out, and their balances together must equal the due
    // the check-out reported, which is 0 unless a part went on account.
    double conLai = 0;
    for (qint64 id : stays) conLai += awaitTask(khach->api.layPhong({"stays", QString::number(id)}))["balance"].get<double>();
    QCOMPARE(lamTron4(conLai), lamTron4(no));
  }

  // VP_SHOT_DIR: the room bill and the reprint of a check-out drawn as they come out of the
  // printer, in both languages, to look at (nothing in them is checked).
  void printouts() {
    const QString dir = qEnvironmentVariable("VP_SHOT_DIR");
    if (dir.isEmpty()) QSKIP("pictures only when VP_SHOT_DIR is set");
    auto db = AppDb::overFile(dir_.path() + "/shots.sqlite");
    const auto dong = qScopeGuard([&db] { awaitTask(db->close()); });
    QByteArray bytes;
    PrintService svc([db] { return db; }, Clock{}, nullptr, nullptr, [&](QString, QByteArray b) -> QCoro::Task<std::optional<QString>> {
      bytes = b;
      co_return std::nullopt;
    });
    awaitTask(PrinterConfig::saveBill(db, Json{{"kind", "win"}, {"win_name", "POS"}}));
    const Json f502 = awaitTask(khach->api.layPhong({"stays", "502"}));
    // A stay is checked out once, so this stands before the loop and both languages reprint the
    // same invoice.
    const Json kq = awaitTask(khach->api.guiPhong(
        {"stays", "502", "checkout"},
        Json{{"req_id", so_do_phong::maYeuCau().toStdString()},
             {"balance_seen", f502["balance"]},
             {"payments", Json::array({{{"method", "cash"}, {"amount", f502["balance"]}}})}}));
    const Json ref{{"id", kq["transaction_id"]}, {"status", "final"}};
    PrefStore prefs(dir_.path() + "/prefs.json");
    // Puts English back even when a check in the loop returns early.
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs)); });
    for (const char* lang : {"en", "vi"}) {
      awaitTask(NgonNgu::doi(QString::fromLatin1(lang), prefs));
      // Stay 501 is not checked out here, so its provisional bill can be printed in each pass.
      const Folio f = Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "501"})));
      bytes.clear();
      // Only the success of the print is checked, so that no empty picture is saved.
      QCOMPARE(awaitTask(folio_in::inTamTinhPhong(f, CaiDatQuan(), "Lan", MauHoaDon::macDinh(), svc, db)), std::nullopt);
      MayInGia::anhBanIn(bytes).save(dir + QStringLiteral("/in_tam_tinh_phong_%1.png").arg(lang));
      bytes.clear();
      const auto kqIn = awaitTask(in_lai_hoa_don::inLai(ref, std::nullopt, khach->api, CaiDatQuan(), MauHoaDon::macDinh(), svc, db));
      QCOMPARE(kqIn.ket, in_lai_hoa_don::KetQuaInLai::Ket::daIn);
      MayInGia::anhBanIn(bytes).save(dir + QStringLiteral("/in_lai_tra_phong_%1.png").arg(lang));
    }
  }
};

VP_TEST(InLaiPhongTest)
#include "folio_in_test.moc"
