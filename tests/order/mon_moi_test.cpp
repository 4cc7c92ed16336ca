// The quick-add product form's rules: the price text, the name checked before the price, the
// request body per mode (product, service, pick or new category), the price rounded, no local
// row for an item stopped or not for selling, the local category name, and the preset
// category found ignoring case.
#include <QScopeGuard>
#include <QTest>

#include "order/mon_moi.h"
#include "services/ty_gia.h"
#include "test_registry.h"

Q_DECLARE_METATYPE(std::optional<double>)

namespace mon_moi_thu {

const QList<LuaChon> kNhom{{1, "Drinks"}, {2, "Food"}, {std::nullopt, "Broken"}};

// The body as the back end receives it.
QString body(const MonMoi& m) {
  QStringList out;
  out << "name=" + m.name << "price=" + QString::number(m.price, 'g', 10);
  if (m.categoryId) out << "category_id=" + QString::number(*m.categoryId);
  if (!m.categoryName.trimmed().isEmpty()) out << "category_name=" + m.categoryName.trimmed();
  if (m.unitId) out << "unit_id=" + QString::number(*m.unitId);
  out << QStringLiteral("is_service=%1").arg(m.isService);
  if (!m.printerName.trimmed().isEmpty()) out << "printer_name=" + m.printerName.trimmed();
  out << QStringLiteral("is_inactive=%1").arg(m.isInactive) << QStringLiteral("not_for_selling=%1").arg(m.notForSelling);
  return out.join(' ');
}

class MonMoiTest : public QObject {
  Q_OBJECT
 private slots:
  void price_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("value");
    QTest::newRow("plain") << "2.50" << std::optional<double>(2.5);
    QTest::newRow("a trailing point") << "2." << std::optional<double>(2);
    QTest::newRow("a leading point") << ".5" << std::optional<double>(0.5);
    QTest::newRow("blanks around") << " 12 " << std::optional<double>(12);
    QTest::newRow("a lone point") << "." << std::optional<double>();
    QTest::newRow("two points") << "1.2.3" << std::optional<double>();
    QTest::newRow("empty") << "" << std::optional<double>();
    QTest::newRow("a comma") << "2,5" << std::optional<double>();
    QTest::newRow("the keypad's twelve digits") << "999999999999" << std::optional<double>(999999999999.0);
    QTest::newRow("thirteen digits") << "1000000000000" << std::optional<double>();
    QTest::newRow("twenty digits no longer throw") << "99999999999999999999" << std::optional<double>();
  }
  void price() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, value);
    QCOMPARE(mon_moi::docGia(text), value);
  }

  // The price is kept at the base currency's decimals, halves away from zero.
  void priceAtTheCurrencysDecimals_data() {
    QTest::addColumn<int>("soLe");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("price");
    QTest::newRow("cents") << 2 << "1.23456" << 1.23;
    QTest::newRow("cents, a half up") << 2 << "8.125" << 8.13;
    QTest::newRow("dong") << 0 << "25000.5" << 25001.0;
    QTest::newRow("dong, below a half") << 0 << "25000.49" << 25000.0;
    QTest::newRow("four decimals") << 4 << "1.23456" << 1.2346;
  }
  void priceAtTheCurrencysDecimals() {
    QFETCH(int, soLe);
    QFETCH(QString, text);
    QFETCH(double, price);
    TyGia::soLeCua.insert(TyGia::goc, soLe);
    const auto lai = qScopeGuard([] { TyGia::veMacDinh(); });
    mon_moi::GiaTri v;
    v.ten = "Tea";
    v.gia = text;
    QCOMPARE(mon_moi::than(v).price, price);
  }

  // A price beyond the keypad's twelve digits is told so (it threw in the rounding before).
  void aPriceBeyondTheKeypadIsToldSo() {
    mon_moi::GiaTri v;
    v.ten = "Tea";
    v.gia = "99999999999999999999";
    QCOMPARE(mon_moi::loi(v), std::optional<QString>("A price is at most 999,999,999,999."));
    v.gia = "12.345.678";
    QCOMPARE(mon_moi::loi(v), std::optional<QString>("Enter a price — a number, for example 2.50."));
    v.gia = "999999999999";
    QVERIFY(!mon_moi::loi(v));
    QCOMPARE(mon_moi::than(v).price, 999999999999.0);
  }

  void checksNameFirst() {
    mon_moi::GiaTri v;
    v.ten = "  ";
    v.gia = ".";
    QCOMPARE(mon_moi::loi(v), std::optional<QString>("Enter a name first."));
    v.ten = "Tea";
    QCOMPARE(mon_moi::loi(v), std::optional<QString>("Enter a price — a number, for example 2.50."));
    v.gia = "2.";
    QCOMPARE(mon_moi::loi(v), std::nullopt);
  }

  void bodyAndLocalRows() {
    mon_moi::GiaTri v;
    v.ten = " Iced tea ";
    v.gia = "1.23456";
    v.nhom = 2;
    v.donVi = 3;
    v.mayIn = QString(" Bar ");
    // A product in pick mode: the price rounded to 4 decimals.
    QCOMPARE(body(mon_moi::than(v)),
             QString("name=Iced tea price=1.23 category_id=2 unit_id=3 is_service=0 printer_name=Bar is_inactive=0 not_for_selling=0"));
    QCOMPARE(mon_moi::tenNhomGhi(v, kNhom), QString("Food"));
    const auto dong = mon_moi::dongGhi(Json{{"product_id", 51}, {"variation_id", "83"}}, v, kNhom);
    QVERIFY(dong);
    QCOMPARE(dong->sanPham.productId.value(), QString("51"));
    QCOMPARE(*dong->sanPham.categoryName.value(), QString("Food"));
    QCOMPARE(dong->bienThe.variationId.value(), QString("83"));
    QCOMPARE(dong->bienThe.sellPrice.value(), 1.23);
    QVERIFY(!mon_moi::dongGhi(Json{{"product_id", 51}}, v, kNhom));
    // A service: neither unit nor printer; new-category mode sends the trimmed name only.
    v.dichVu = true;
    v.nhapNhomMoi = true;
    v.nhomMoi = "  Spa ";
    QCOMPARE(body(mon_moi::than(v)), QString("name=Iced tea price=1.23 category_name=Spa is_service=1 is_inactive=0 not_for_selling=0"));
    QCOMPARE(mon_moi::tenNhomGhi(v, kNhom), QString("Spa"));
    // A blank new category, or "— none —" picked: no category sent, "Other" written.
    v.nhomMoi = "   ";
    QCOMPARE(body(mon_moi::than(v)), QString("name=Iced tea price=1.23 is_service=1 is_inactive=0 not_for_selling=0"));
    QCOMPARE(mon_moi::tenNhomGhi(v, kNhom), QString("Other"));
    v.nhapNhomMoi = false;
    v.nhom.reset();
    QCOMPARE(mon_moi::tenNhomGhi(v, kNhom), QString("Other"));
    v.nhom = 9;  // no such option
    QCOMPARE(mon_moi::tenNhomGhi(v, kNhom), QString("Other"));
    // Stopped or not for selling: sent with the flag, never written locally.
    QVERIFY(mon_moi::ghiXuongMay(v));
    v.dung = true;
    QVERIFY(!mon_moi::ghiXuongMay(v));
    QVERIFY(mon_moi::than(v).isInactive);
    v.dung = false;
    v.khongBan = true;
    QVERIFY(!mon_moi::ghiXuongMay(v));
  }

  void presetCategory() {
    QCOMPARE(mon_moi::nhomBanDau(kNhom, QString("food")), std::optional<qint64>(2));
    QCOMPARE(mon_moi::nhomBanDau(kNhom, QString("★ Food")), std::nullopt);
    QCOMPARE(mon_moi::nhomBanDau(kNhom, std::nullopt), std::nullopt);
  }
};
VP_TEST(MonMoiTest)
}  // namespace mon_moi_thu

#include "mon_moi_test.moc"
