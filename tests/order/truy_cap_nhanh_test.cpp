// The quick-access launcher's entries: all sixteen in their groups and order, the "Setup" group
// without the printer permission, and the customer display's label.
#include <QTest>

#include "order/truy_cap_nhanh.h"
#include "test_registry.h"

namespace {

// "Group: label, label | Group: ..."
QString ve(const QList<truy_cap_nhanh::Nhom>& ds) {
  // Flattening the groups into one string lets a single comparison cover group names, their order,
  // and the labels inside each.
  QStringList nhom;
  for (const auto& n : ds) {
    QStringList muc;
    for (const auto& m : n.muc) muc << m.nhan;
    nhom << n.ten + ": " + muc.join(", ");
  }
  return nhom.join(" | ");
}

}  // namespace

// Each data row gives the two flags and the full expected text. The test builds the list once from
// those flags, compares its labels through ve, then checks the task values behind the labels,
// which the text does not show.
class TruyCapNhanhTest : public QObject {
  Q_OBJECT
 private slots:
  void entries_data() {
    QTest::addColumn<bool>("mayIn");
    QTest::addColumn<bool>("manKhach");
    QTest::addColumn<QString>("shown");
    // The three groups that neither flag changes, so the rows differ only in what follows this
    // prefix.
    const QString dau = "Sales: Book Table, Arrange Table, Return | Product: Add Product, Add Service, Add Product Category | "
                        "Customer: Add Customer, Add Customer Category | ";
    QTest::newRow("every permission, display off")
        << true << false
        << dau + "Setup: Printer setup, Printer sharing, Peripherals | Data: Synchronize everything, Statistics | "
                 "Extra: Enable customer display, Shortcuts, Sync setup";
    QTest::newRow("display on") << true << true
                                << dau + "Setup: Printer setup, Printer sharing, Peripherals | Data: Synchronize everything, Statistics | "
                                         "Extra: Turn off customer display, Shortcuts, Sync setup";
    QTest::newRow("no printer permission")
        << false << false
        << dau + "Setup: Peripherals | Data: Synchronize everything, Statistics | Extra: Enable customer display, Shortcuts, Sync setup";
  }
  void entries() {
    QFETCH(bool, mayIn);
    QFETCH(bool, manKhach);
    QFETCH(QString, shown);
    const auto ds = truy_cap_nhanh::cacNhom(mayIn, manKhach);
    QCOMPARE(ve(ds), shown);
    // Each task once, in the order of the tasks.
    int truoc = -1, so = 0;
    // Starting at -1 lets a task with value 0 pass as the first. The strict comparison runs across
    // group borders, so it rejects a repeated task as well as a misplaced one, but it allows gaps.
    for (const auto& n : ds)
      for (const auto& m : n.muc) {
        QVERIFY(int(m.viec) > truoc);
        truoc = int(m.viec);
        ++so;
      }
    // Catches what the gaps above let through: 16 entries in full, 14 when Printer setup and
    // Printer sharing are left out.
    QCOMPARE(so, mayIn ? truy_cap_nhanh::kSoViec : truy_cap_nhanh::kSoViec - 2);
  }
};
VP_TEST(TruyCapNhanhTest)
#include "truy_cap_nhanh_test.moc"
