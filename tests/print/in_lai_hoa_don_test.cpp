// The reprint of a past invoice from the back end's detail: the values and items of a paid bill
// (product amount, reduction and VAT from the totals, the quantities as sent), the barcode with
// "print_barcode", and a cancelled invoice refused before any printer or network access.
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "db/app_db.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "may_in_gia.h"
#include "print/dong_hoa_don.h"
#include "print/in_lai_hoa_don.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

Json chiTiet(double tong, double giam, double thue, Json lines, const char* status = "paid") {
  return Json{{"invoice", {{"invoice_no", "BL.260301.1.1.00042"}, {"status", status}, {"final_total", tong},
                           {"discount_amount", giam}, {"tax_amount", thue}, {"customer", "Lan"},
                           {"transaction_date", "2026-03-01 10:20:00"}, {"staff", "Cam Cashier"}, {"table_name", "Table 4"}}},
              {"lines", std::move(lines)},
              {"payments", Json::array({{{"method", "Cash"}, {"amount", tong}}})}};
}

}  // namespace

class InLaiHoaDonTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void cleanup() { TyGia::veMacDinh(); }

  void valuesOfAPaidBill_data() {
    QTest::addColumn<double>("tong");
    QTest::addColumn<double>("giam");
    QTest::addColumn<double>("thue");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("reduction");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("totalQty");
    QTest::addColumn<QList<qint64>>("sl");
    // Amounts of a currency without decimals (the đồng) as values without any.
    QTest::newRow("110, 10, 20") << 110.0 << 10.0 << 20.0 << R"([{"name":"Pho","qty":2,"price":50}])" << "100"
                                 << "10" << "20" << "2" << QList<qint64>{2};
    QTest::newRow("1.5 and 1, text amounts") << 42.0 << 0.0 << 0.0
                                             << R"([{"name":"Ribs","qty":"1.5","price":"20"},{"name":"Tea","qty":1,"price":12}])"
                                             << "42" << "" << "" << "2.5" << QList<qint64>{2, 1};
    QTest::newRow("no lines, a negative discount") << 0.0 << -1.0 << 0.0 << R"(null)" << "-1" << "" << "" << "0"
                                                   << QList<qint64>{};
  }
  void valuesOfAPaidBill() {
    QFETCH(double, tong);
    QFETCH(double, giam);
    QFETCH(double, thue);
    QFETCH(QString, lines);
    QFETCH(QString, product);
    QFETCH(QString, reduction);
    QFETCH(QString, vat);
    QFETCH(QString, totalQty);
    QFETCH(QList<qint64>, sl);
    TyGia::goc = QStringLiteral("VND");
    const CaiDatQuan caiDat = CaiDatQuan::tuJson(QString(R"({"name_retail_invoice":"RECEIPT","thanks_message":"Ciao"})"));
    const in_lai_hoa_don::BillInLai b = in_lai_hoa_don::billInLai(chiTiet(tong, giam, thue, Json::parse(lines.toStdString())), caiDat, MauHoaDon::macDinh());
    QCOMPARE(b.values.gia("product_amount"), product);
    QCOMPARE(b.values.gia("reduction"), reduction);
    QCOMPARE(b.values.gia("vat"), vat);
    QCOMPARE(b.values.gia("total_qty"), totalQty);
    QCOMPARE(b.values.gia("grand_total"), QString::number(tong, 'f', 0) + " VND");
    QCOMPARE(b.values.gia("table"), QStringLiteral("Table 4"));
    QCOMPARE(b.values.gia("date"), QStringLiteral("01/03/2026 10:20"));
    QCOMPARE(b.values.gia("staff"), QStringLiteral("Cam Cashier"));
    QCOMPARE(b.values.gia("checkin"), QString());
    QCOMPARE(b.values.gia("_title"), QStringLiteral("RECEIPT"));
    QCOMPARE(b.values.gia("_thanks"), QStringLiteral("Ciao"));
    QList<qint64> got;
    for (const MonHoaDon& m : b.items) got << m.sl;
    QCOMPARE(got, sl);
    QVERIFY(!b.maVach);
    const in_lai_hoa_don::BillInLai coMa =
        in_lai_hoa_don::billInLai(chiTiet(tong, giam, thue, Json::array()), CaiDatQuan::tuJson(QString(R"({"print_barcode":"1"})")), MauHoaDon::macDinh());
    QCOMPARE(coMa.maVach.value_or(QString()), QStringLiteral("BL.260301.1.1.00042"));
  }

  // The reprint in the print language, its date as every bill prints it: the table as the back
  // end names it ("Table 4", "Room 105"), and a room's lines made of the hotel's labels; a
  // table's lines are product names, as they are.
  void inThePrintLanguage_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("tablePrinted");
    QTest::addColumn<QString>("linePrinted");
    QTest::addColumn<QString>("datePrinted");
    QTest::newRow("vi table") << "vi" << "Table 2" << "Daily" << "2026-12-24 18:14:49" << "Bàn 2" << "Daily" << "24/12/2026 18:14";
    QTest::newRow("vi room") << "vi" << "Room 105" << "Room 105 · Daily · Deluxe" << "2026-12-24 08:17:00" << "Phòng 105"
                             << "Phòng 105 · Theo ngày · Deluxe" << "24/12/2026 08:17";
    QTest::newRow("vi group") << "vi" << "Room 201, 205" << "Early check-in surcharge" << "2026-12-24 08:17" << "Phòng 201, 205"
                              << "Phụ thu nhận sớm" << "24/12/2026 08:17";
    QTest::newRow("en room") << "en" << "Room 105" << "Room 105 · Daily · Deluxe" << "2026-12-24 18:14:49" << "Room 105"
                             << "Room 105 · Daily · Deluxe" << "24/12/2026 18:14";
    QTest::newRow("unreadable date") << "en" << "Table 2" << "Tea" << "soon" << "Table 2" << "Tea" << "soon";
  }
  void inThePrintLanguage() {
    QFETCH(QString, lang);
    QFETCH(QString, table);
    QFETCH(QString, line);
    QFETCH(QString, date);
    QFETCH(QString, tablePrinted);
    QFETCH(QString, linePrinted);
    QFETCH(QString, datePrinted);
    PrefStore prefs(dir_.filePath("prefs.json"));
    awaitTask(NgonNgu::doi(lang, prefs));
    const auto veLai = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs)); });
    Json d = chiTiet(100, 0, 0, Json::array({{{"name", line.toStdString()}, {"qty", 1}, {"price", 100}}}));
    d["invoice"]["table_name"] = table.toStdString();
    d["invoice"]["transaction_date"] = date.toStdString();
    const in_lai_hoa_don::BillInLai b = in_lai_hoa_don::billInLai(d, CaiDatQuan::tuJson(QString("{}")), MauHoaDon::macDinh());
    QCOMPARE(b.values.gia("table"), tablePrinted);
    QCOMPARE(b.items.value(0).ten, linePrinted);
    QCOMPARE(b.values.gia("date"), datePrinted);
  }

  // The back end's detail names no surcharge: what its total holds beyond its lines, discount and
  // VAT prints as the surcharge, so that the product amount is its lines' (95,000 + 5,000
  // surcharge - 8,250 + 7,340 VAT = 99,090).
  void aSurchargeComesBackFromTheTotal() {
    const Json lines = Json::parse(R"([{"name":"Beer 1","qty":1,"price":35000},{"name":"Beer 2","qty":2,"price":30000}])");
    const in_lai_hoa_don::BillInLai b = in_lai_hoa_don::billInLai(chiTiet(99090, 8250, 7340, lines), CaiDatQuan(), MauHoaDon::macDinh());
    QCOMPARE(b.values.gia("product_amount"), QString("95000.00"));
    QCOMPARE(b.values.gia("surcharge"), QString("5000.00"));
    QCOMPARE(b.values.gia("reduction"), QString("8250.00"));
    QCOMPARE(b.values.gia("vat"), QString("7340.00"));
  }

  // An invoice to a company names it with its tax code, and the customer line prints even where
  // the template hides it; a guest's invoice keeps the template's choice.
  void companyInvoiceNamesTheCompany() {
    Json d = chiTiet(100, 0, 0, Json::array());
    d["invoice"]["customer"] = "Saigon Travel Co.";
    d["invoice"]["customer_tax_number"] = "0301234567";
    const MauHoaDon mau = MauHoaDon::macDinh();
    const DongMau* khach = nullptr;
    for (const DongMau& l : mau.dong)
      if (l.khoa == QLatin1String("customer")) khach = &l;
    QVERIFY(khach && !khach->hien);
    const in_lai_hoa_don::BillInLai b = in_lai_hoa_don::billInLai(d, CaiDatQuan::tuJson(QString("{}")), MauHoaDon::macDinh());
    QCOMPARE(b.values.gia("customer"), QStringLiteral("Saigon Travel Co. · Tax code 0301234567"));
    QVERIFY(mau_hoa_don::coIn(*khach, b.values));
    const in_lai_hoa_don::BillInLai le = in_lai_hoa_don::billInLai(chiTiet(100, 0, 0, Json::array()), CaiDatQuan::tuJson(QString("{}")), MauHoaDon::macDinh());
    QCOMPARE(le.values.gia("customer"), QStringLiteral("Lan"));
    QVERIFY(!mau_hoa_don::coIn(*khach, le.values));
  }

  // One copy on the bill printer, with the barcode only when the store asks; a cancelled
  // invoice, by its reference or by its own detail, prints nothing.
  void printsOrRefuses() {
    auto db = AppDb::overFile(dir_.filePath("reprint.sqlite"));
    QList<QByteArray> sent;
    PrintService svc([db] { return db; }, Clock{}, nullptr, nullptr, [&](QString, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
      sent << bytes;
      co_return std::nullopt;
    });
    ApiClient client([] {}, [] { return std::optional<QString>(); });
    PosApi api(client);
    MauHoaDon mau = MauHoaDon::macDinh();
    mau.cheDo = "chu";
    const Json ct = chiTiet(110, 10, 20, Json::array({{{"name", "Pho"}, {"qty", 2}, {"price", 50}}}));
    using Ket = in_lai_hoa_don::KetQuaInLai::Ket;
    auto in = [&](Json ref, std::optional<Json> d, const char* caiDat = "{}") {
      return awaitTask(in_lai_hoa_don::inLai(ref, d, api, CaiDatQuan::tuJson(QString(caiDat)), mau, svc, db));
    };
    const Json ref{{"id", "17"}, {"status", "paid"}};
    QCOMPARE(in(Json{{"id", 17}, {"status", "cancelled"}}, ct).ket, Ket::daHuy);
    QCOMPARE(in(ref, ct).ket, Ket::khongMayIn);
    awaitTask(PrinterConfig::saveBill(db, Json{{"kind", "win"}, {"win_name", "POS"}}));
    QCOMPARE(in(Json{{"id", 17}, {"status", "final"}}, chiTiet(110, 10, 20, Json::array(), "cancelled")).ket, Ket::daHuy);
    QVERIFY(sent.isEmpty());
    const in_lai_hoa_don::KetQuaInLai ok = in(ref, ct, R"({"invoice_copies":"4"})");
    QCOMPARE(ok.ket, Ket::daIn);
    QCOMPARE(ok.soHoaDon, QStringLiteral("BL.260301.1.1.00042"));
    QCOMPARE(sent.size(), 1);
    const QString text = MayInGia::giaiMa(sent.first()).join('\n');
    QVERIFY(text.contains("100.00") && text.contains("110.00"));
    QVERIFY(!text.contains("[barcode]"));
    sent.clear();
    QCOMPARE(in(ref, ct, R"({"print_barcode":"1"})").ket, Ket::daIn);
    QVERIFY(MayInGia::giaiMa(sent.first()).join('\n').contains("[barcode]"));
    // An id that is no whole number never reaches the network.
    const in_lai_hoa_don::KetQuaInLai bad = in(Json{{"id", "x7"}, {"status", "paid"}}, std::nullopt);
    QCOMPARE(bad.ket, Ket::khongTai);
    QVERIFY(!bad.thongBao.isEmpty());
    awaitTask(db->close());
  }
};
VP_TEST(InLaiHoaDonTest)

#include "in_lai_hoa_don_test.moc"
