// The customer display snapshot: the empty table, the rows under the lines and their order, the
// thank-you window after a payment, the other currencies, the store name's fallback.
#include <QTest>

#include "order/anh_khach.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

CartLine dongAnh(const char* ten, qint64 qty, double price, CartLine::Them them = {}) { return CartLine(ten, ten, ten, qty, price, std::move(them)); }

DauVaoAnhKhach vaoAnh(QList<CartLine> lines, DauVaoTong tong = {}) {
  DauVaoAnhKhach v;
  v.tenQuan = QStringLiteral(" Riverside ");
  v.tenBan = QStringLiteral("Table 4");
  tong.lines = lines;
  v.lines = std::move(lines);
  v.tong = TongDon::tinh(tong).value();
  v.tienGoc = QStringLiteral("USD");
  v.bayGio = QDateTime(QDate(2026, 5, 1), QTime(12, 0));
  return v;
}

QStringList khoaAnh(const Json& o) {
  QStringList k;
  for (const auto& [key, v] : o.items()) k << QString::fromStdString(key);
  return k;
}

}  // namespace

class AnhKhachTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    TyGia::veMacDinh();
    TyGia::goc = "USD";
    TyGia::bang = {{"KHR", 4100.0}};
  }
  void cleanup() { TyGia::veMacDinh(); }

  void emptyTable() {
    DauVaoAnhKhach v = vaoAnh({});
    v.tenQuan = QStringLiteral("  ");
    const Json a = anh_khach::lap(v);
    QCOMPARE(khoaAnh(a), QStringList({"quan", "ban", "mon", "nhan"}));
    QCOMPARE(a["quan"], Json("Vantiro POS"));
    QCOMPARE(a["mon"], Json::array());
    QCOMPARE(a["nhan"], Json({{"tong", "Total Amount"}, {"chao", "Welcome"}, {"camOn", "Thank you!"}, {"daTra", "Paid"}}));
  }

  void linesAndRows() {
    DauVaoTong t;
    t.discPct = 10;
    DauVaoAnhKhach v = vaoAnh({dongAnh("Tea", 2, 2.5), dongAnh("Cake", 1, 5, {.giamPt = 20})}, t);
    const Json a = anh_khach::lap(v);
    QCOMPARE(a["quan"], Json("Riverside"));
    QCOMPARE(a["mon"], Json::parse(R"([{"ten":"Tea","sl":2,"tien":"5.00"},{"ten":"Cake","sl":1,"tien":"4.00"}])"));
    // Order discount 1.00 and line discount 1.00 make one reduction row; no VAT, no other row.
    QCOMPARE(a["dong"], Json::parse(R"([["Product amount","10.00"],["Product reduction","-2.00"]])"));
    QCOMPARE(a["tong"], Json("8.00 USD"));
    QVERIFY(!a.contains("camOn"));
  }

  // VND amounts are grouped, as the bills group them.
  void amountsGrouped() {
    TyGia::goc = "VND";
    DauVaoAnhKhach v = vaoAnh({dongAnh("Pho", 2, 35000)});
    v.tienGoc = "VND";
    const Json a = anh_khach::lap(v);
    // Grouped, and without the decimals the đồng does not have.
    QCOMPARE(a["mon"][0]["tien"], Json("70,000"));
    QCOMPARE(a["dong"][0][1], Json("70,000"));
    QCOMPARE(a["tong"], Json("70,000 VND"));
  }

  void rowsInOrder() {
    DauVaoTong t;
    t.surcharge = 1;
    t.vat = 7.5;
    t.tienDiem = 0.5;
    DauVaoAnhKhach v = vaoAnh({dongAnh("Tea", 4, 2.5)}, t);
    v.tenDiem = QStringLiteral("Stars");
    const Json a = anh_khach::lap(v);
    QCOMPARE(a["dong"].size(), size_t(4));
    QCOMPARE(a["dong"][1], Json::array({"Stars", "-0.50"}));
    QCOMPARE(a["dong"][2], Json::array({"Surcharge", "1.00"}));
    QCOMPARE(a["dong"][3][0], Json("VAT (8%)"));
  }

  void otherCurrencies() {
    DauVaoAnhKhach v = vaoAnh({dongAnh("Tea", 4, 2.5)});
    // The base currency and a code without a rate never show.
    v.quyDoi = QStringList{"USD", "THB", "KHR"};
    Json a = anh_khach::lap(v);
    QCOMPARE(a["doi"], Json::array({"≈ 41,000 KHR"}));
    v.quyDoi = QStringList{"THB"};
    a = anh_khach::lap(v);
    QCOMPARE(a["doi"], Json::array());
  }

  void thankYouWindow_data() {
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("shown");
    QTest::newRow("just paid") << 0 << true;
    QTest::newRow("11.9 s") << 11'900 << true;
    QTest::newRow("12 s") << 12'000 << false;
    QTest::newRow("a minute") << 60'000 << false;
  }
  void thankYouWindow() {
    QFETCH(int, ms);
    QFETCH(bool, shown);
    DauVaoAnhKhach v = vaoAnh({});
    v.vuaThanhToan = std::make_pair(v.bayGio.addMSecs(-ms), QStringLiteral("8.00 USD"));
    Json a = anh_khach::lap(v);
    QCOMPARE(a.contains("camOn"), shown);
    if (shown) QCOMPARE(a["camOn"], Json("8.00 USD"));
    // A table with lines never shows it.
    v = vaoAnh({dongAnh("Tea", 1, 1)});
    v.vuaThanhToan = std::make_pair(v.bayGio, QStringLiteral("8.00 USD"));
    QVERIFY(!anh_khach::lap(v).contains("camOn"));
  }
};

VP_TEST(AnhKhachTest)
#include "anh_khach_test.moc"
