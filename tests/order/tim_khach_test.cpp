// The customer search index: names in lower case, phone digits as stored, the table's order,
// one hit per customer however many times it matches.
#include <QTest>

#include "order/tim_khach.h"
#include "test_registry.h"

namespace {

Customer khach(QString id, std::optional<QString> name, std::optional<QString> mobile) {
  Customer c;
  c.customerId = std::move(id);
  c.name = std::move(name);
  c.mobile = std::move(mobile);
  return c;
}

}  // namespace

class TimKhachTest : public QObject {
  Q_OBJECT
 private slots:
  void search_data() {
    QTest::addColumn<QString>("tuKhoa");
    QTest::addColumn<QVector<int>>("ketQua");
    QTest::newRow("all") << "" << QVector<int>{0, 1, 2, 3, 4};
    QTest::newRow("name typed in capitals, searched in lower case") << "nguyen" << QVector<int>{0, 3};
    QTest::newRow("phone digits") << "0905" << QVector<int>{0, 2};
    QTest::newRow("name or phone, in table order") << "an" << QVector<int>{0, 1, 3};
    QTest::newRow("plus sign as stored") << "+84" << QVector<int>{2};
    QTest::newRow("no match across two rows") << "antran" << QVector<int>{};
    QTest::newRow("the end of the last row") << "hoa" << QVector<int>{4};
    QTest::newRow("nothing") << "zzz" << QVector<int>{};
    QTest::newRow("one character, name or phone") << "+" << QVector<int>{2};
    QTest::newRow("one character in both columns once") << "9" << QVector<int>{0, 2, 3};
    QTest::newRow("one character, capitals folded") << "n" << QVector<int>{0, 1, 3};
  }
  void search() {
    QFETCH(QString, tuKhoa);
    QFETCH(QVector<int>, ketQua);
    const auto m = ChiMucKhach::tao({khach("1", "NGUYEN An", "0905111"), khach("2", "Tran Lan", std::nullopt),
                                     khach("3", std::nullopt, "+840905222"), khach("4", "Nguyen Thanh", "0912"),
                                     khach("5", "Hoa", "")});
    QCOMPARE(m->tim(tuKhoa), ketQua);
  }

  // Keystroke after keystroke (and back) the index answers as a fresh one does.
  void typingMatchesFreshSearch() {
    QList<Customer> rows;
    for (int i = 0; i < 300; ++i)
      rows << khach(QString::number(i), QString("Nguyen %1 An").arg(i % 17), QString("09%1").arg(i * 7));
    const auto m = ChiMucKhach::tao(rows);
    // Texts of digits are also found in names ("1 an").
    for (const QString& t : {"n", "ng", "nguyen 1", "nguyen 12", "nguyen 1", "0", "09", "091", "0914", "9", "1", "1 ", "1 an"})
      QCOMPARE(m->tim(t), ChiMucKhach::tao(rows)->tim(t));
  }

  // Texts from a small alphabet over rows of every length around the search's 8-place steps:
  // every row that holds the text, by a plain test of each row, at a row's start and end, in
  // the last places of the index and at a place the step before passed over.
  void everyPlaceOfTheColumns() {
    const QString abc = QStringLiteral("ab9\U0001F600");  // two letters, a digit, a surrogate pair
    quint32 x = 12345;
    const auto next = [&] { return (x = x * 1103515245u + 12345u) >> 8; };
    QList<Customer> rows;
    for (int i = 0; i < 400; ++i) {
      QString ten, sdt;
      for (int k = int(next() % 41); k > 0; --k) ten += abc[int(next() % abc.size())];
      for (int k = int(next() % 19); k > 0; --k) sdt += abc[int(next() % 3)];
      rows << khach(QString::number(i), ten, sdt);
    }
    rows << khach("last", "bbbbbbbbbbbbbbbbbbbba9", "");  // a match in the index's last places
    QStringList texts{"a9", "ba", "ab", "bb", "aab", "9a9", "bbbbbbbbb", "bbbbbbbbbbbbbbbbbbbba9", "ba9"};
    for (int t = 0; t < 40; ++t) {
      QString s;
      for (int k = 2 + int(next() % 11); k > 0; --k) s += abc[int(next() % abc.size())];
      texts << s;
    }
    for (const QString& t : std::as_const(texts)) {
      QVector<int> expected;
      for (int i = 0; i < int(rows.size()); ++i)
        if (rows[i].name->toLower().contains(t) || rows[i].mobile->contains(t)) expected << i;
      QCOMPARE(ChiMucKhach::tao(rows)->tim(t), expected);
    }
    // And keystroke by keystroke over the same rows.
    const auto m = ChiMucKhach::tao(rows);
    const QString go = QStringLiteral("bbbbbbbbbbbbbbbbbbbba9");
    for (int k = 1; k <= go.size(); ++k) {
      QVector<int> expected;
      for (int i = 0; i < int(rows.size()); ++i)
        if (rows[i].name->toLower().contains(go.left(k)) || rows[i].mobile->contains(go.left(k))) expected << i;
      QCOMPARE(m->tim(go.left(k)), expected);
    }
  }

  void unnamedIsCustomers() {
    QCOMPARE(ChiMucKhach::tenHien(khach("1", std::nullopt, "1")), QString("Customers"));
    QCOMPARE(ChiMucKhach::tenHien(khach("1", "", "1")), QString("Customers"));
    QCOMPARE(ChiMucKhach::tenHien(khach("1", "Lan", "1")), QString("Lan"));
    QCOMPARE(ChiMucKhach::tao({})->tim("a"), QVector<int>{});
  }
};
VP_TEST(TimKhachTest)
#include "tim_khach_test.moc"
