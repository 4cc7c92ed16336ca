// The catalog built from a real database file: names and categories of missing rows, deleted
// rows, the barcode index, code-unit order, favourite tabs, the full list and the room services;
// the strings the variations of one product share, the store file's pages after the read.
#include <algorithm>
#include <cctype>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "api/api_client.h"
#include "base/ghi_dia.h"
#include "await_task.h"
#include "db/app_db.h"
#include "order/catalog.h"
#include "sync/anh_mon.h"
#include "test_registry.h"

namespace {

using Opt = std::optional<QString>;

QStringList ten(const QList<ProdPtr>& l) {
  QStringList out;
  for (const ProdPtr& p : l) out << p->name;
  return out;
}

QStringList bienThe(const QList<ProdPtr>& l) {
  QStringList out;
  for (const ProdPtr& p : l) out << p->variationId;
  return out;
}

// The lists of catalog as "name: v1 v2", names in the map's order.
QStringList bang(const MonTheoNhom& m) {
  QStringList out;
  for (const QString& t : m.ten()) out << t + ": " + bienThe(*m.tim(t)).join(' ');
  return out;
}

NhomMon nhom(const QString& t, std::initializer_list<QString> ids) { return NhomMon{t, TapMon(ids)}; }

}  // namespace

class CatalogTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;

  Catalog load(QList<ProductsCompanion> products, QList<VariationsCompanion> variations) {
    awaitTask(db_->ghiSanPham(std::move(products)));
    awaitTask(db_->ghiBienThe(std::move(variations)));
    auto c = awaitTask(Catalog::nap(db_, nullptr, std::nullopt, std::nullopt));
    if (!c) qFatal("the load failed");
    return std::move(*c);
  }

 private slots:
  void init() {
    static int n = 0;
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/catalog%1.sqlite").arg(++n));
  }
  void cleanup() {
    awaitTask(db_->close());
    db_.reset();
  }

  // The variations of one product, read one after another, share its id, name and picture
  // name; a product met again later, and the rows between, keep their own values.
  void variationsShareTheirProductsStrings() {
    const Catalog c = load({ProductsCompanion::insert("p1", Opt("Phở bò"), Opt("Food"), Opt("pho.png")),
                            ProductsCompanion::insert("p2", Opt("Trà"), Opt("Drinks"), Opt("tra.png"))},
                           {VariationsCompanion::insert("v1", "p1", Opt("S"), 1.0), VariationsCompanion::insert("v2", "p1", Opt("L"), 2.0),
                            VariationsCompanion::insert("v3", "p2", Opt(), 3.0), VariationsCompanion::insert("v4", "p1", Opt(), 4.0)});
    QHash<QString, ProdPtr> by;
    for (const ProdPtr& p : c.dsMonTatCa()) by.insert(p->variationId, p);
    QCOMPARE(by.size(), 4);
    const Prod &v1 = *by["v1"], &v2 = *by["v2"], &v3 = *by["v3"], &v4 = *by["v4"];
    QCOMPARE(v2.productId.constData(), v1.productId.constData());
    QCOMPARE(v2.name.constData(), v1.name.constData());
    QCOMPARE(v2.image->constData(), v1.image->constData());
    QCOMPARE(v2.price, 2.0);
    QCOMPARE(v3.productId, QString("p2"));
    QCOMPARE(v3.name, QString::fromUtf8("Trà"));
    QCOMPARE(v3.image, Opt("tra.png"));
    QCOMPARE(v4.productId, QString("p1"));
    QCOMPARE(v4.name, QString::fromUtf8("Phở bò"));
    QCOMPARE(v4.image, Opt("pho.png"));
  }

  // The read of the whole catalog maps the store file; none of its pages stays resident after.
  void theReadLeavesNoFilePageResident() {
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly)) QSKIP("no /proc/self/smaps");
    smaps.close();
    QList<ProductsCompanion> ps;
    QList<VariationsCompanion> vs;
    for (int i = 0; i < 3000; ++i) {
      const QString id = QString::number(i);
      ps << ProductsCompanion::insert("p" + id, Opt("Product name number " + id), Opt("Group " + QString::number(i % 9)),
                                      Opt("picture-" + id + ".png"));
      vs << VariationsCompanion::insert("v" + id, "p" + id, Opt(), 1.0 + i, Opt("89300" + id));
    }
    awaitTask(db_->ghiSanPham(std::move(ps)));
    awaitTask(db_->ghiBienThe(std::move(vs)));
    // Opened again, so that the rows are in the file itself (the last close moved the
    // write-ahead log into it), where the read maps them.
    const QString file = awaitTask(db_->duongDan());
    QVERIFY(!file.isEmpty());
    awaitTask(db_->close());
    db_ = AppDb::overFile(file);
    const std::optional<Catalog> c = awaitTask(Catalog::nap(db_, nullptr, std::nullopt, std::nullopt));
    QVERIFY(c);
    QCOMPARE(c->dsMonTatCa().size(), 3000);
    // The resident kB of the mappings of the file.
    const auto rss = [&] {
      qint64 kb = 0;
      bool cua = false;
      if (!smaps.open(QIODevice::ReadOnly)) return qint64(-1);
      for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.contains('-'))
          cua = line.trimmed().endsWith(file.toUtf8());
        else if (cua && line.startsWith("Rss:"))
          kb += line.mid(4).trimmed().split(' ').value(0).toLongLong();
      }
      smaps.close();
      return kb;
    };
    QCOMPARE(rss(), 0);
    // A read that keeps its pages is seen resident: the file is read through a map, and the count
    // above is of that map.
    QCOMPARE(awaitTask(db_->tatCaBienThe()).size(), 3000);
    QVERIFY(rss() > 0);
  }

  void namesAndCategoriesOfMissingRows() {
    const Catalog c = load(
        {ProductsCompanion::insert("p1", Opt("Latte"), Opt("Coffee"), Opt("latte.png")),
         ProductsCompanion::insert("p2", Opt(), Opt("Cakes"), Opt("x.png")),
         ProductsCompanion::insert("p3", Opt(""), Opt("Tea")),
         ProductsCompanion::insert("p4", Opt("Scone"), Opt())},
        {VariationsCompanion::insert("v1", "p1", Opt("Large"), 3.5),
         VariationsCompanion::insert("v2", "p2", Opt("Own name"), 2.0),
         VariationsCompanion::insert("v3", "p2", Opt(), 2.0),
         VariationsCompanion::insert("v4", "gone", Opt("Orphan"), 1.0),
         VariationsCompanion::insert("v5", "gone", Opt(), 1.0),
         VariationsCompanion::insert("v6", "p3", Opt("Not used"), 1.0),
         VariationsCompanion::insert("v7", "p4", Opt(), 1.0)});
    QCOMPARE(c.dsNhomHang, QStringList({"Cakes", "Coffee", "Other", "Tea"}));
    QCOMPARE(*c.monTheoNhom.tim("Coffee")->first(), (Prod{"p1", "v1", "Latte", "Coffee", 3.5, Opt("latte.png")}));
    // A product without a name: the variation's name, else "SP"; its picture stays.
    QCOMPARE(ten(*c.monTheoNhom.tim("Cakes")), QStringList({"Own name", "SP"}));
    QCOMPARE(c.monTheoNhom.tim("Cakes")->first()->image, Opt("x.png"));
    // No product row: "Other", its own name or "SP", no picture; a null category is "Other" too.
    QCOMPARE(ten(*c.monTheoNhom.tim("Other")), QStringList({"Orphan", "SP", "Scone"}));
    QCOMPARE(c.monTheoNhom.tim("Other")->first()->image, Opt());
    // An empty product name is a name.
    QCOMPARE(ten(*c.monTheoNhom.tim("Tea")), QStringList({""}));
  }

  void deletedRowsAndBarcodes() {
    const Catalog c = load(
        {ProductsCompanion::insert("p1", Opt("Tea"), Opt("Drinks"), Opt(), Opt("2025-01-01")),
         ProductsCompanion::insert("p2", Opt("Cake"), Opt("Food"))},
        {VariationsCompanion::insert("v1", "p1", Opt(), 1.0, Opt(" AbC ")),
         VariationsCompanion::insert("v2", "p2", Opt(), 2.0, Opt("abc")),
         VariationsCompanion::insert("v3", "p2", Opt(), 2.0, Opt("DEL"), Opt("2025-01-02")),
         VariationsCompanion::insert("v4", "p2", Opt(), 2.0, Opt("   ")),
         VariationsCompanion::insert("v5", "p2", Opt(), 2.0, Opt(""))});
    // The deleted product row still sells; the deleted variation is gone everywhere.
    QCOMPARE(bang(c.monTheoNhom), QStringList({"Drinks: v1", "Food: v2 v4 v5"}));
    QCOMPARE(c.theoMaVach.keys(), QStringList({"abc"}));
    QCOMPARE(c.theoMaVach.value("abc")->variationId, QString("v2"));
  }

  void barcodeKeys_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");  // empty: no entry
    QTest::newRow("blanks and capitals") << " AbC " << "abc";
    QTest::newRow("control blanks") << "\tX-1\r\n" << "x-1";
    QTest::newRow("only control blanks") << "\v\f " << "";
    QTest::newRow("non-ASCII capitals") << QStringLiteral("\u00c9CLAIR ") << QStringLiteral("\u00e9clair");
    QTest::newRow("non-breaking spaces") << QStringLiteral("\u00a0\u1ea6b\u00a0") << QStringLiteral("\u1ea7b");
    QTest::newRow("inner blank kept") << "A B" << "a b";
  }
  void barcodeKeys() {
    QFETCH(QString, stored);
    QFETCH(QString, key);
    const Catalog c = load({ProductsCompanion::insert("p1", Opt("Tea"), Opt("Drinks"))},
                           {VariationsCompanion::insert("v1", "p1", Opt(), 1.0, Opt(stored))});
    QCOMPARE(c.theoMaVach.keys(), key.isEmpty() ? QStringList() : QStringList({key}));
  }

  void codeUnitOrder() {
    const Catalog c = load({ProductsCompanion::insert("p1", Opt("alpha"), Opt("Banana")),
                            ProductsCompanion::insert("p2", Opt("Zoo"), Opt("Banana")),
                            ProductsCompanion::insert("p3", Opt("Apple"), Opt("Banana")),
                            ProductsCompanion::insert("p4", Opt("x"), Opt("apple")),
                            ProductsCompanion::insert("p5", Opt("y"), Opt("Zeta"))},
                           {VariationsCompanion::insert("v1", "p4", Opt(), 1.0),
                            VariationsCompanion::insert("v2", "p5", Opt(), 1.0),
                            VariationsCompanion::insert("v3", "p1", Opt(), 1.0),
                            VariationsCompanion::insert("v4", "p2", Opt(), 1.0),
                            VariationsCompanion::insert("v5", "p3", Opt(), 1.0)});
    // Capitals before small letters; the map keeps the order categories were first met.
    QCOMPARE(c.dsNhomHang, QStringList({"Banana", "Zeta", "apple"}));
    QCOMPARE(c.monTheoNhom.ten(), QStringList({"apple", "Zeta", "Banana"}));
    QCOMPARE(ten(*c.monTheoNhom.tim("Banana")), QStringList({"Apple", "Zoo", "alpha"}));
    QCOMPARE(c.dsNhom, c.dsNhomHang);
  }

  void rowOrderOfTheTableAndBothBuildsAgree() {
    // Written out of id order, one row rewritten later: the read follows the table's rows.
    const Catalog c = load({ProductsCompanion::insert("p1", Opt("Same"), Opt("Tea")),
                            ProductsCompanion::insert("p2", Opt("Same"), Opt("Cake")),
                            ProductsCompanion::insert("p3", Opt(), Opt("Tea"), Opt(), Opt("2025-01-01"))},
                           {VariationsCompanion::insert("v9", "p1", Opt(), 1.0, Opt("X1")),
                            VariationsCompanion::insert("v2", "p2", Opt(), 1.0, Opt("x1 ")),
                            VariationsCompanion::insert("v5", "p1", Opt(), 1.0),
                            VariationsCompanion::insert("v1", "p3", Opt("Own"), 1.0),
                            VariationsCompanion::insert("v0", "nope", Opt(), 1.0, Opt("q"), Opt("2025-01-02"))});
    awaitTask(db_->ghiBienThe({VariationsCompanion::insert("v9", "p1", Opt(), 4.0, Opt(" X1"))}));
    const Catalog again = awaitTask(Catalog::nap(db_, nullptr, std::nullopt, std::nullopt)).value();
    QCOMPARE(c.monTheoNhom.ten(), QStringList({"Tea", "Cake"}));
    QCOMPARE(bang(again.monTheoNhom), QStringList({"Tea: v1 v9 v5", "Cake: v2"}));
    QCOMPARE(again.theoMaVach.value("x1")->variationId, QString("v2"));
    QCOMPARE(again.monTheoNhom.tim("Tea")->at(1)->price, 4.0);
    // The build from the two whole tables gives the same catalog.
    const Catalog tuBang = Catalog::tuBang(awaitTask(db_->tatCaBienThe()), awaitTask(db_->tatCaSanPham()));
    QCOMPARE(bang(tuBang.monTheoNhom), bang(again.monTheoNhom));
    QCOMPARE(tuBang.dsNhomHang, again.dsNhomHang);
    QCOMPARE(tuBang.theoMaVach.keys(), again.theoMaVach.keys());
    for (const QString& t : again.monTheoNhom.ten())
      for (qsizetype i = 0; i < again.monTheoNhom.tim(t)->size(); ++i)
        QCOMPARE(*tuBang.monTheoNhom.tim(t)->at(i), *again.monTheoNhom.tim(t)->at(i));
  }

  void favouriteTabs() {
    Catalog c = load({ProductsCompanion::insert("p1", Opt("Latte"), Opt("Coffee")),
                      ProductsCompanion::insert("p2", Opt("Espresso"), Opt("Coffee")),
                      ProductsCompanion::insert("p3", Opt("Green"), Opt("Tea"))},
                     {VariationsCompanion::insert("v1", "p1", Opt(), 1.0),
                      VariationsCompanion::insert("v2", "p2", Opt(), 1.0),
                      VariationsCompanion::insert("v3", "p3", Opt(), 1.0),
                      VariationsCompanion::insert("v4", "p3", Opt(), 1.0, Opt(), Opt("2025-01-01"))});
    NhomYeuThich g;
    g.nhom = {nhom("Empty", {}), nhom("Tea", {"v3", "v1"}), nhom("Top", {"v3", "v2", "v1"}),
              nhom("Tea", {"v2"}), nhom("Gone", {"v4", "v9"})};
    c.apDungYeuThich(g);
    const QString star = QStringLiteral("\u2605 ");
    QCOMPARE(c.dsNhomYeuThich, QStringList({star + "Tea", "Top", star + star + "Tea"}));
    QCOMPARE(c.dsNhom, c.dsNhomYeuThich);
    // Items by name whatever the order of the ids; the categories follow the tabs.
    QCOMPARE(bang(c.catalog), QStringList({star + "Tea: v3 v1", "Top: v2 v3 v1", star + star + "Tea: v2",
                                           "Coffee: v2 v1", "Tea: v3"}));
    QVERIFY(c.coMonDeBan());
    // Every item once, at its first tab.
    QCOMPARE(bienThe(c.dsMonTatCa()), QStringList({"v3", "v1", "v2"}));

    // Groups that show nothing leave the category tabs.
    NhomYeuThich khong;
    khong.nhom = {nhom("Empty", {}), nhom("Gone", {"v4"})};
    c.apDungYeuThich(khong);
    QCOMPARE(c.dsNhom, QStringList({"Coffee", "Tea"}));
    QVERIFY(c.dsNhomYeuThich.isEmpty());
    QCOMPARE(bang(c.catalog), QStringList({"Coffee: v2 v1", "Tea: v3"}));
    QCOMPARE(bienThe(c.dsMonTatCa()), QStringList({"v2", "v1", "v3"}));
  }

  // Pinned items of one name keep the order of the category walk (categories in order of first
  // appearance, read order within one), not the order the rows were read in.
  void favouritesOfOneName() {
    Catalog c = load({ProductsCompanion::insert("p1", Opt("Tea"), Opt("Drinks")),
                      ProductsCompanion::insert("p2", Opt("Tea"), Opt("Hot")),
                      ProductsCompanion::insert("p3", Opt("Tea"), Opt("Drinks"))},
                     {VariationsCompanion::insert("v1", "p1", Opt(), 1.0), VariationsCompanion::insert("v2", "p2", Opt(), 1.0),
                      VariationsCompanion::insert("v3", "p3", Opt(), 1.0)});
    NhomYeuThich g;
    g.nhom = {nhom("Pinned", {"v3", "v2", "v1"})};
    c.apDungYeuThich(g);
    QCOMPARE(bang(c.catalog), QStringList({"Pinned: v1 v3 v2", "Drinks: v1 v3", "Hot: v2"}));
  }

  // Many items of few names (equal names, prefixes, empty, capitals, surrogate pairs): each
  // category sorted by name in code-unit order with equal names in read order, and favourite
  // tabs holding exactly their pinned items in that order, as plain sorts of the rows give them.
  void largeListsAgainstPlainSorts() {
    const QStringList names{"", "a", "A", "ab", "abc", "ab\u0301", "Zz", QStringLiteral("\U0001F600x"),
                            QStringLiteral("\uFFFDx"), "Product 10", "Product 9", "Product 100", "b"};
    const QStringList cats{"Hot", "Cold", "Cakes"};
    QList<ProductsCompanion> products;
    QList<VariationsCompanion> variations;
    struct Row {
      QString id, name, cat;
    };
    QList<Row> rows;
    quint32 x = 7;
    const auto next = [&] { return (x = x * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 3000; ++i) {
      const QString id = QString::number(100000 + i);
      const QString name = names[int(next() % names.size())] + (next() % 3 ? QString() : QString::number(next() % 40));
      const QString cat = cats[int(next() % cats.size())];
      products << ProductsCompanion::insert(id, Opt(name), Opt(cat));
      variations << VariationsCompanion::insert("v" + id, id, Opt(), 1.0);
      rows << Row{"v" + id, name, cat};
    }
    Catalog c = load(products, variations);
    QStringList walk;  // the category walk of the rows sorted plainly
    for (const QString& cat : c.monTheoNhom.ten()) {
      QList<Row> l;
      for (const Row& r : rows)
        if (r.cat == cat) l << r;
      std::stable_sort(l.begin(), l.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
      QStringList ids;
      for (const Row& r : l) ids << r.id;
      QCOMPARE(bienThe(*c.monTheoNhom.tim(cat)), ids);
      walk << ids;
    }
    // Pinned ids in a mixed order, some unknown: by name, equal names in walk order.
    NhomYeuThich g;
    NhomMon pinned{"Pinned", {}};
    for (int k = 0; k < 400; ++k) pinned.mon.them("v" + QString::number(100000 + int(next() % 3100)));
    g.nhom = {pinned};
    c.apDungYeuThich(g);
    QList<std::pair<QString, qsizetype>> want;
    for (const QString& id : pinned.mon.ds())
      if (const qsizetype i = walk.indexOf(id); i >= 0) want << std::pair{id, i};
    QHash<QString, QString> nameOf;
    for (const Row& r : rows) nameOf.insert(r.id, r.name);
    std::sort(want.begin(), want.end(), [&](const auto& a, const auto& b) {
      return nameOf[a.first] != nameOf[b.first] ? nameOf[a.first] < nameOf[b.first] : a.second < b.second;
    });
    QStringList ids;
    for (const auto& [id, i] : want) ids << id;
    QCOMPARE(bienThe(*c.catalog.tim("Pinned")), ids);
  }

  // Many rows over few barcodes (one key in several spellings, repeated far apart, empty and
  // blank ones): each key once, holding its last row, in the load and in the build from the
  // tables, as a plain map filled row by row gives it; other texts find nothing. An item kept
  // after its catalog is gone stays whole.
  void barcodeIndexAgainstAPlainMap() {
    const QStringList codes{"893001", " 893001", "893001 ", "ABC-1", "abc-1", "", "  ", "\t7\n",
                            QStringLiteral("\u00c9-9"), QStringLiteral("\u00e9-9"), "X", "x", "5", "50"};
    QList<ProductsCompanion> products;
    QList<VariationsCompanion> variations;
    QHash<QString, QString> want;  // key -> variation id
    quint32 x = 11;
    const auto next = [&] { return (x = x * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 4000; ++i) {
      const QString id = QString::number(100000 + i);
      products << ProductsCompanion::insert(id, Opt("P" + id), Opt("G" + QString::number(i % 7)));
      Opt code;
      if (next() % 5) {
        code = codes[int(next() % codes.size())] + (next() % 2 ? QString::number(next() % 300) : QString());
        if (const QString k = code->trimmed().toLower(); !k.isEmpty()) want.insert(k, "v" + id);
      }
      variations << VariationsCompanion::insert("v" + id, id, Opt(), 1.0, code);
    }
    std::optional<Catalog> c = load(products, variations);
    const Catalog tuBang = Catalog::tuBang(awaitTask(db_->tatCaBienThe()), awaitTask(db_->tatCaSanPham()));
    QStringList keys = want.keys();
    keys.sort();
    for (const Catalog* k : {static_cast<const Catalog*>(&*c), &tuBang}) {
      QStringList got = k->theoMaVach.keys();
      got.sort();
      QCOMPARE(got, keys);
      QCOMPARE(k->theoMaVach.size(), want.size());
      for (auto it = want.cbegin(); it != want.cend(); ++it) {
        const ProdPtr p = k->theoMaVach.value(it.key());
        QVERIFY2(p && p->variationId == it.value(), qPrintable(it.key()));
      }
      for (const char* miss : {"", " 893001", "893001x", "abc-", "ABC-1", "nothing"})
        QVERIFY2(!k->theoMaVach.value(miss), qPrintable(miss));
    }
    const ProdPtr kept = c->theoMaVach.value(want.keys().first());
    const std::weak_ptr<const Prod> w = kept;
    const QString id = kept->variationId;
    c.reset();
    QVERIFY(!w.expired());
    QCOMPARE(w.lock()->variationId, id);
  }

  void emptyDatabase() {
    Catalog c = load({}, {});
    QVERIFY(c.theoMaVach.isEmpty());
    QVERIFY(!c.theoMaVach.value(QStringLiteral("x")));
    c.apDungYeuThich(NhomYeuThich::tuJson(QStringLiteral("a,b")));
    QVERIFY(c.dsNhom.isEmpty());
    QVERIFY(c.catalog.isEmpty());
    QVERIFY(!c.coMonDeBan());
    QVERIFY(c.dsMonTatCa().isEmpty());
  }

  void failedLoadGivesNone() {
    awaitTask(db_->close());
    QCOMPARE(awaitTask(Catalog::nap(db_, nullptr, std::nullopt, std::nullopt)).has_value(), false);
  }

  // A picture folder that cannot be made (here its data folder is a file) leaves the menu
  // loaded without pictures and the refusal told; the folder is made once it can be.
  void menuLoadsWhenThePictureFolderCannotBeMade() {
    ghi_dia::xoaHet();
    QTemporaryDir root;
    QFile blocker(root.path() + "/data");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ApiClient http([] {}, [] { return std::optional<QString>(); });
    AnhMon anh(http, [&] { return root.path() + "/data"; });
    awaitTask(db_->ghiSanPham({ProductsCompanion::insert("10", Opt("Water"), Opt("Drinks"), Opt("w.png"))}));
    awaitTask(db_->ghiBienThe({VariationsCompanion::insert("20", "10", Opt(), 1.5)}));
    const std::optional<Catalog> c = awaitTask(Catalog::nap(db_, &anh, 7, 8));
    QVERIFY(c);
    QCOMPARE(ten(c->dsMonTatCa()), QStringList{"Water"});
    QCOMPARE(c->dsMonTatCa()[0]->image, Opt("w.png"));
    QCOMPARE(anh.tep("w.png"), std::nullopt);  // a tile without its picture
    QVERIFY(ghi_dia::dangLoi(ghi_dia::kAnhMon));
    QVERIFY(ghi_dia::tinhTrang());
    QVERIFY(!ghi_dia::tinhTrang()->hetCho);
    // The folder can be made now: the next open (a picture download's first step) makes it.
    QVERIFY(QFile::remove(root.path() + "/data"));
    QCOMPARE(awaitTask(anh.mo(7, 8)), root.path() + "/data/anh_mon/7_8");
    QCOMPARE(anh.tep("w.png"), Opt(root.path() + "/data/anh_mon/7_8/w.png"));
    QVERIFY(!ghi_dia::dangLoi(ghi_dia::kAnhMon));
    QVERIFY(!ghi_dia::tinhTrang());
  }

  void roomServices() {
    QTemporaryDir root;
    ApiClient http([] {}, [] { return std::optional<QString>(); });
    AnhMon anh(http, [&] { return root.path(); });
    awaitTask(db_->ghiSanPham({ProductsCompanion::insert("10", Opt("Water"), Opt("Drinks"), Opt("img/w.png")),
                               ProductsCompanion::insert("x1", Opt("Towel"), Opt("Rooms"), Opt("t.png")),
                               ProductsCompanion::insert("11", Opt("Beer"), Opt("Drinks"), Opt("b.png"))}));
    awaitTask(db_->ghiBienThe({VariationsCompanion::insert("20", "10", Opt(), 1.5),
                               VariationsCompanion::insert("21", "x1", Opt(), 3.0),
                               VariationsCompanion::insert("22", "11", Opt(), 2.0)}));
    // The load with both ids opens the store's picture folder.
    auto loaded = awaitTask(Catalog::nap(db_, &anh, 7, 8));
    QVERIFY(loaded);
    Catalog c = std::move(*loaded);
    const QString folder = root.path() + "/anh_mon/7_8";
    QVERIFY(QFile(folder + "/w.png").open(QIODevice::WriteOnly));
    NhomYeuThich g;
    g.nhom = {nhom("Rooms", {"21"})};
    c.apDungYeuThich(g);
    const QList<MonDichVu> ds = awaitTask(c.monChoPhong(&anh));
    // The tab first, then the categories in order of first appearance.
    QCOMPARE(ds, (QList<MonDichVu>{{std::nullopt, 21, "Towel", "Rooms", 3.0, std::nullopt},
                                   {11, 22, "Beer", "Drinks", 2.0, std::nullopt},
                                   {10, 20, "Water", "Drinks", 1.5, folder + "/w.png"}}));
    // Without an open folder there are no pictures.
    const QList<MonDichVu> khong = awaitTask(c.monChoPhong(nullptr));
    QCOMPARE(khong.size(), 3);
    QCOMPARE(khong[2].picture, std::nullopt);
  }
};

VP_TEST(CatalogTest)
#include "catalog_test.moc"
