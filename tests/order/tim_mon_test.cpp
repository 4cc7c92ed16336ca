// The name search: letter case, Vietnamese marks, the catalog's order with repeats, the index
// built on a pool thread, a text typed one key at a time giving the same results as a fresh
// search, every search equal to a walk over every name, and the index's size.
#include <QRandomGenerator>
#include <QTest>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "await_task.h"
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
// Names of one to four words from a few syllables, with and without marks.
MonTheoNhom lonCatalog(int n, quint32 seed) {
  static const char* const kAm[] = {"pho", "phở", "bo", "bò", "ga", "gà", "ca", "cà", "phe", "phê", "sua",
                                    "sữa", "da", "đá", "dua", "dừa", "banh", "bánh", "mi", "mì", "tra", "trà",
                                    "Đặc", "biet", "biệt", "que", "Mai", "X", "7"};
  QRandomGenerator r(seed);
  MonTheoNhom c;
  QList<ProdPtr>& l = c.nhom("Food");
  QList<ProdPtr>& ghim = c.nhom("★ Pinned");
  for (int i = 0; i < n; ++i) {
    QStringList w;
    for (int k = 0, m = 1 + int(r.bounded(4)); k < m; ++k) w << QString::fromUtf8(kAm[r.bounded(int(std::size(kAm)))]);
    const ProdPtr p = mon(QByteArray::number(i).constData(), w.join(' ').toUtf8().constData());
    l << p;
    if (i % 7 == 0) ghim << p;
  }
  return c;
}

QStringList quet(const MonTheoNhom& c, const QString& tuKhoa) {
  QStringList out;
  const bool khongDau = tim_mon::boDau(tuKhoa) == tuKhoa;
  for (const QString& t : c.ten())
    for (const ProdPtr& p : *c.tim(t))
      if (p->name.toLower().contains(tuKhoa) || (khongDau && tim_mon::boDau(p->name).contains(tuKhoa)))
        out << p->variationId;
  return out;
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
    // Built on a pool thread while the caller replaces its catalog: the same answers.
    MonTheoNhom c = catalog();
    auto nen = ChiMucTim::taoNen(c);
    c = MonTheoNhom();
    QCOMPARE(ids(awaitTask(std::move(nen))->tim(tuKhoa)), ketQua);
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

  // Every search of a large catalog of mixed names, fresh or extending the last, finds what a
  // walk over every name finds, in catalog order.
  void giongQuetHet() {
    const MonTheoNhom c = lonCatalog(3000, 59);
    const auto idx = ChiMucTim::tao(c);
    const QStringList texts = {"p", "ph", "pho", "phở", "phở ", "phở b", "ở", "đ", "đá", "d", "da", "a ", "à p",
                               "bánh mì", "banh mi", "ặc", "dac", "x 7", "7", "q", "mai q", "zz", "e b", "ê"};
    for (const QString& t : texts) {
      const QString k = t.toLower();
      QCOMPARE(ids(ChiMucTim::tao(c)->tim(k)), quet(c, k));
      QCOMPARE(ids(idx->tim(k)), quet(c, k));
    }
  }

  // The index keeps its names in one string and its entry lists packed: well under what a
  // string per name and a 4-byte entry per piece would take (about 280 bytes an entry for
  // these names).
  void kichThuoc() {
#if defined(__GLIBC__)
    const MonTheoNhom c = lonCatalog(20000, 7);
    const auto dung = [] { return qint64(mallinfo2().uordblks); };
    const qint64 truoc = dung();
    auto idx = ChiMucTim::tao(c);
    const qint64 sau = dung();
    QCOMPARE(idx->size(), 20000 + (20000 + 6) / 7);
    const double moiMuc = double(sau - truoc) / double(idx->size());
    QVERIFY2(moiMuc < 120, qPrintable(QString("%1 bytes an entry").arg(moiMuc)));
#else
    QSKIP("the heap in use is read from glibc");
#endif
  }
};

VP_TEST(TimMonTest)
#include "tim_mon_test.moc"
