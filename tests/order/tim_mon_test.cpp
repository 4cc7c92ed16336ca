// The name search: letter case, Vietnamese marks, the catalog's order with repeats, and a text
// typed one key at a time giving the same results as a fresh search.
#include <QTest>

#include "order/tim_mon.h"
#include "test_registry.h"

namespace {
ProdPtr mon(const char* v, const char* name) {
  return std::make_shared<const Prod>(Prod{"p" + QString(v), v, QString::fromUtf8(name), "Food", 1, std::nullopt});
}
QStringList ids(const QList<ProdPtr>& ds) {
  QStringList out;
  for (const ProdPtr& p : ds) out << p->variationId;
  return out;
}
MonTheoNhom catalog() {
  MonTheoNhom c;
  const ProdPtr pho = mon("1", "Phở Bò Đặc Biệt");
  c.nhom("★ Favourites") = {pho};
  c.nhom("Food") = {mon("2", "Bánh mì"), pho, mon("3", "Pho Mai Que")};
  c.nhom("Drinks") = {mon("4", "Cà phê sữa đá"), mon("5", "Dừa tươi")};
  return c;
}
}  // namespace

class TimMonTest : public QObject {
  Q_OBJECT
 private slots:
  void boDau() {
    QCOMPARE(tim_mon::boDau(QString::fromUtf8("Phở Đặc Biệt")), QString("pho dac biet"));
    QCOMPARE(tim_mon::boDau(QString::fromUtf8("Cà phê sữa đá")), QString("ca phe sua da"));
  }

  void tim_data() {
    QTest::addColumn<QString>("tuKhoa");
    QTest::addColumn<QStringList>("ketQua");
    QTest::newRow("favourite listed twice") << "bò" << QStringList{"1", "1"};
    QTest::newRow("without marks") << "pho" << QStringList{"1", "1", "3"};
    QTest::newRow("with marks only marked names") << QString::fromUtf8("phở") << QStringList{"1", "1"};
    QTest::newRow("folded d") << "dua" << QStringList{"5"};
    QTest::newRow("marked d") << QString::fromUtf8("đá") << QStringList{"4"};
    QTest::newRow("one character") << "q" << QStringList{"3"};
    QTest::newRow("inside a word") << "i que" << QStringList{"3"};
    QTest::newRow("nothing") << "pizza" << QStringList{};
  }
  void tim() {
    QFETCH(QString, tuKhoa);
    QFETCH(QStringList, ketQua);
    const auto idx = ChiMucTim::tao(catalog());
    QCOMPARE(ids(idx->tim(tuKhoa)), ketQua);
  }

  // Key by key (each search extends the last), then deleting keys again: every step equals a
  // search on a fresh index.
  void goTungPhim() {
    const auto idx = ChiMucTim::tao(catalog());
    QStringList buoc;
    const QString text = QString::fromUtf8("phở bò");
    for (int i = 1; i <= text.size(); ++i) buoc << text.left(i);
    for (int i = text.size() - 1; i >= 1; --i) buoc << text.left(i);
    buoc << "b" << "ba" << QString::fromUtf8("bá");
    for (const QString& k : buoc) QCOMPARE(ids(idx->tim(k)), ids(ChiMucTim::tao(catalog())->tim(k)));
    QCOMPARE(idx->size(), 6);
  }
};

VP_TEST(TimMonTest)
#include "tim_mon_test.moc"
