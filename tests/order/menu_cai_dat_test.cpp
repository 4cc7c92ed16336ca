// The settings menu's entries: by the permission set (empty: every entry), the hotel flag and
// the end-of-session right, in the menu's order.
#include <QTest>

#include "order/menu_cai_dat.h"
#include "test_registry.h"

// Calls menu_cai_dat::dsKhoa with a permission predicate and the hotel flag and compares the whole
// key list, order included, with one string per row; a second slot checks the label lookup.
class MenuCaiDatTest : public QObject {
  Q_OBJECT
 private slots:
  void entries_data() {
    QTest::addColumn<QStringList>("quyen");  // empty: every permission (the manager's rule)
    QTest::addColumn<bool>("hotel");
    QTest::addColumn<QString>("keys");
    QTest::newRow("every permission") << QStringList() << false
                                      << "manage_store sync printer invoice_template table_layout favourites statistics store_server send_logs | session exit";
    // The permissions are given as statistics, then sync, and come out the other way round: the
    // order is the menu's, not the caller's.
    QTest::newRow("sync and statistics only") << QStringList{"statistics", "sync"} << false
                                              << "sync statistics store_server send_logs | exit";
    QTest::newRow("a hotel") << QStringList{"end_session"} << true << "hotel_rooms store_server send_logs | session exit";
    QTest::newRow("no end_session") << QStringList{"manage_store"} << false << "manage_store store_server send_logs | exit";
  }
  void entries() {
    QFETCH(QStringList, quyen);
    QFETCH(bool, hotel);
    QFETCH(QString, keys);
    const QStringList ds = menu_cai_dat::dsKhoa([&](const QString& k) { return quyen.isEmpty() || quyen.contains(k); }, hotel);
    QStringList shown;
    // dsKhoa marks a separator with an empty key; showing it as "|" makes its place count in the
    // comparison.
    for (const QString& k : ds) shown << (k.isEmpty() ? QStringLiteral("|") : k);
    QCOMPARE(shown.join(' '), keys);
  }

  void labels() {
    QCOMPARE(QString(menu_cai_dat::nhanCua("manage_store")), QString("Manage Store"));
    // "exit" is a listed key without a label: the lookup answers a null pointer.
    QCOMPARE(menu_cai_dat::nhanCua("exit"), nullptr);
  }
};

VP_TEST(MenuCaiDatTest)
#include "menu_cai_dat_test.moc"
