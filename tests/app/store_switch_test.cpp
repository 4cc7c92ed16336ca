#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "main.h"
#include "temp_app_data.h"
#include "test_registry.h"
#include "services/toan_cuc.h"

class StoreSwitchTest : public QObject {
  Q_OBJECT
 private slots:
  void newDatabaseFirstOldOneClosed() {
    TempAppData data;
    app::setDb(app_db::open());
    const std::shared_ptr<AppDb> before = app::db();
    awaitTask(before->setSetting("k", "default"));
    awaitTask(app::moCsdlChoQuan(12, 3));
    const std::shared_ptr<AppDb> after = app::db();
    QVERIFY(after && after != before);
    // The old object, still held here, is closed; the new file is this store's.
    QVERIFY_THROWS_EXCEPTION(DbError, awaitTask(before->getSetting("k")));
    QCOMPARE(awaitTask(after->duongDan()), data.support() + "/kelvari_12_3.sqlite");
    // The unmarked default file was open until the switch closed it, then adopted.
    QCOMPARE(awaitTask(after->getSetting("k")), std::optional<QString>("default"));
    awaitTask(after->close());
  }
};
VP_TEST(StoreSwitchTest)
#include "store_switch_test.moc"
