// The order panel's rules: kitchen and bill button states across tables, colours, the discount
// chip, the kitchen label and a line's tooltip.
#include <QTest>

#include "order/khu_don.h"
#include "test_registry.h"

// Pins the order panel's display rules in khu_don by calling its functions with literal inputs and
// comparing exact colours and strings. The kitchen button is checked row by row, mauBep_data
// feeding mauBep, because its result depends on a stored print state, the table that state belongs
// to, the table on screen and whether items failed. The other slots compare directly and share no
// state, so they can run in any order.
class KhuDonTest : public QObject {
  Q_OBJECT
 private slots:
  void mauBep_data() {
    QTest::addColumn<int>("stored");
    // An int column cannot hold "no table", so -1 stands for it and mauBep turns it into an empty
    // optional.
    QTest::addColumn<int>("storedFor");  // -1: none
    QTest::addColumn<int>("ban");
    QTest::addColumn<bool>("monLoi");
    QTest::addColumn<int>("ketQua");
    using S = PrintBtnState;
    QTest::newRow("no print yet") << int(S::idle) << -1 << 1 << false << int(S::idle);
    QTest::newRow("ok for this table") << int(S::ok) << 1 << 1 << false << int(S::ok);
    QTest::newRow("ok of another table") << int(S::ok) << 2 << 1 << false << int(S::idle);
    // A stored state counts only for its own table: the error of table 1 shows as idle on table 2.
    QTest::newRow("failed print, switched away") << int(S::error) << 1 << 2 << false << int(S::idle);
    QTest::newRow("switched back with failed items") << int(S::ok) << 2 << 1 << true << int(S::error);
    QTest::newRow("failed items beat ok") << int(S::ok) << 1 << 1 << true << int(S::error);
    QTest::newRow("printing beats failed items") << int(S::printing) << 1 << 1 << true << int(S::printing);
    // Printing wins only on its own table. Here it belongs to table 2, so table 1 falls through to
    // its failed items and shows the error.
    QTest::newRow("printing of another table") << int(S::printing) << 2 << 1 << true << int(S::error);
  }
  void mauBep() {
    QFETCH(int, stored);
    QFETCH(int, storedFor);
    QFETCH(int, ban);
    QFETCH(bool, monLoi);
    QFETCH(int, ketQua);
    const std::optional<qint64> cho = storedFor < 0 ? std::nullopt : std::optional<qint64>(storedFor);
    QCOMPARE(int(khu_don::kitchTt(PrintBtnState(stored), cho, ban, monLoi)), ketQua);
  }

  void mauVaChu() {
    const QColor idle(0xFFCA8A04), accent(Qt::blue);
    QCOMPARE(khu_don::stateColor(PrintBtnState::idle, idle, accent), idle);
    QCOMPARE(khu_don::stateColor(PrintBtnState::printing, idle, accent), accent);
    QCOMPARE(khu_don::stateColor(PrintBtnState::ok, idle, accent).rgba(), 0xFF2E7D32);
    QCOMPARE(khu_don::stateColor(PrintBtnState::error, idle, accent).rgba(), 0xFFC62828);
    QCOMPARE(khu_don::billTt(PrintBtnState::ok, 3, 4), PrintBtnState::idle);
    QCOMPARE(khu_don::chipGiam(0, 0, 0), QString("0%"));
    // With no percent the chip shows the third argument, 4.5, and not the second, 5. A percent
    // above 0 replaces both, as in the next case.
    QCOMPARE(khu_don::chipGiam(0, 5, 4.5), QString("$4.50"));
    QCOMPARE(khu_don::chipGiam(12.5, 5, 4.5), QString("12.5%"));
    QCOMPARE(khu_don::nhanBep(0), QString("Kitch."));
    QCOMPARE(khu_don::nhanBep(2), QString("Kitch.(2)"));
  }

  void goiY() {
    // 10% of 3 × 2.00 is the 0.60 expected below, and the spaces around the note must be trimmed.
    CartLine l("p", "v", "Tea", 3, 2, {.giamPt = 10, .note = " less sugar "});
    QCOMPARE(khu_don::goiYDong(l), QString::fromUtf8("Tea\nNote: less sugar\n3 × 2.00  −0.60 (10%)"));
    QCOMPARE(khu_don::goiYDong(CartLine("p", "v", "Cake", 1, 4.5)), QString::fromUtf8("Cake\n1 × 4.50"));
    // Grouped amounts; a name or note from outside is one isolated run.
    QCOMPARE(khu_don::goiYDong(CartLine("p", "v", "Pho", 2, 35000, {.reduction = 1500})), QString::fromUtf8("Pho\n2 × 35,000.00  −1,500.00"));
    // The expected text keeps the override character but closes it between the isolate marks, so
    // it cannot reorder the quantity and price after it. Plain names such as "Tea" above get no
    // marks.
    const QString rlo(QChar(0x202E)), fsi(QChar(0x2068)), pdi(QChar(0x2069));
    CartLine h("p", "v", "Tea" + rlo + "cake", 1, 2, {.note = rlo + "hot"});
    QCOMPARE(khu_don::goiYDong(h), fsi + "Tea" + rlo + "cake" + pdi + "\nNote: " + fsi + rlo + "hot" + pdi + QString::fromUtf8("\n1 × 2.00"));
    QCOMPARE(khu_don::chipGiam(0, 5000, 4500), QString("$4,500.00"));
  }
};

VP_TEST(KhuDonTest)
#include "khu_don_test.moc"
