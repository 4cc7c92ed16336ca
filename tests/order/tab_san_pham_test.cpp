// The Products tab's data: categories without regard to case and without favourite groups, an
// item listed once under its category, the search across categories (marks folded as the grid's
// search does), and the badge letter and colour.
#include <QTest>

#include "order/catalog.h"
#include "order/tab_san_pham.h"
#include "test_registry.h"

namespace tab_sp_thu {

// One product per (id, name, category), each with one variation of the same id.
Catalog catalog(std::initializer_list<std::tuple<const char*, const char*, const char*>> mon) {
  QList<Variation> v;
  QList<Product> p;
  for (const auto& [id, ten, nhom] : mon) {
    Product sp;
    sp.productId = QString::fromUtf8(id);
    sp.name = QString::fromUtf8(ten);
    sp.categoryName = QString::fromUtf8(nhom);
    p << sp;
    Variation bt;
    bt.variationId = sp.productId;
    bt.productId = sp.productId;
    bt.sellPrice = 1;
    v << bt;
  }
  return Catalog::tuBang(v, p);
}

QStringList ten(const QList<ProdPtr>& l) {
  QStringList out;
  for (const ProdPtr& p : l) out << p->name;
  return out;
}

class TabSanPhamTest : public QObject {
  Q_OBJECT
 private slots:
  void categoriesAndItems() {
    Catalog c = catalog({{"1", "latte", "coffee"}, {"2", "Espresso", "Drinks"}, {"3", "Bánh mì", "Food"},
                         {"4", "americano", "Drinks"}, {"5", "Zebra cake", "bakery"}, {"6", "Apple pie", "bakery"}});
    // A favourite group holding an item of "Drinks" becomes a tab; the tab lists categories only.
    c.apDungYeuThich(NhomYeuThich{{NhomMon{"Morning", TapMon{"2", "3"}}}});
    QCOMPARE(c.dsNhomYeuThich, QStringList{"Morning"});
    const auto d = DanhMucSp::tao(c);
    // Sorted without regard to case: a name with a small first letter sorts among the others.
    QCOMPARE(d->nhom(), (QStringList{"bakery", "coffee", "Drinks", "Food"}));
    QCOMPARE(ten(d->monCua("Drinks")), (QStringList{"americano", "Espresso"}));
    QCOMPARE(ten(d->monCua("bakery")), (QStringList{"Apple pie", "Zebra cake"}));
    QCOMPARE(d->soMonCua("Food"), 1);
    QVERIFY(!d->coNhom("Morning"));
    QCOMPARE(d->soMonCua("Morning"), 0);
    QCOMPARE(d->tongMon(), 6);
    // A search over every category: each item once, sorted without regard to case.
    QCOMPARE(ten(d->tim("e")), (QStringList{"americano", "Apple pie", "Espresso", "latte", "Zebra cake"}));
    // A text without marks also finds the marked name; one with marks only marked names.
    QCOMPARE(ten(d->tim("banh")), QStringList{"Bánh mì"});
    QCOMPARE(ten(d->tim("bánh")), QStringList{"Bánh mì"});
    QCOMPARE(ten(d->tim("bành")), QStringList{});
    QCOMPARE(ten(d->tim("zzz")), QStringList{});
    // An empty catalog: no categories, no items.
    const auto rong = DanhMucSp::tao(Catalog());
    QVERIFY(rong->nhom().isEmpty());
    QCOMPARE(rong->tongMon(), 0);
  }

  void badge_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<uint>("colour");
    QTest::newRow("empty: the first colour") << "" << "?" << 0xFF1E88E5u;
    QTest::newRow("blanks only") << "   " << "?" << 0xFF1E88E5u;
    QTest::newRow("one letter") << "a" << "A" << 0xFF43A047u;
    QTest::newRow("leading blank: hashed untrimmed") << " drinks" << "D" << 0xFFE53935u;
    QTest::newRow("Vietnamese") << "đồ uống" << "Đ" << 0xFFE53935u;
    QTest::newRow("long: the hash wraps at 2^31") << "Beverages, coffee and tea of the house" << "B" << 0xFF00897Bu;
    QTest::newRow("outside the BMP") << "\U0001F37A beer" << "\U0001F37A" << 0u;
  }
  void badge() {
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QFETCH(uint, colour);
    QCOMPARE(tab_san_pham::chuHuyHieu(name), letter);
    if (colour) QCOMPARE(tab_san_pham::mauHuyHieu(name), QRgb(colour));
  }
};
VP_TEST(TabSanPhamTest)
}  // namespace tab_sp_thu

#include "tab_san_pham_test.moc"
