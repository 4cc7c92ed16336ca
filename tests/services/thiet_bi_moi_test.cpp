// A computer made a new terminal of its store against the devserver: a new device key, a number of
// its own that the back end keeps for that key; a refused assignment changes nothing.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/ma_thiet_bi.h"
#include "base/pref_store.h"
#include "dev_server_test.h"
#include "services/session.h"
#include "services/thiet_bi_moi.h"
#include "test_registry.h"

class ThietBiMoiTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void aNewKeyAndANumberOfItsOwn() {
    QTemporaryDir dir;
    PrefStore prefs(dir.path() + QStringLiteral("/prefs.json"));
    Session s(prefs);
    khach->api.maThietBi = [&prefs] { return ma_thiet_bi::lay(prefs); };
    const QString cu = awaitTask(ma_thiet_bi::lay(prefs));
    QCOMPARE(cu.size(), 32);
    QCOMPARE(awaitTask(ma_thiet_bi::lay(prefs)), cu);  // made once
    const Json r = khach->dangNhap("pos2");
    QCOMPARE(dev->last("/api/v1/auth/login")["body"]["device_key"], cu.toStdString());
    const qint64 truoc = r["device"]["pos_no"].get<qint64>();
    awaitTask(s.save(1, 1, 101, truoc, QStringLiteral("Q001"), khach->token, 1));
    // The assignment refused: the old key and number stay.
    dev->reply("/api/v1/devices/franchise", 500, Json{{"success", false}, {"message", "down"}}, 1);
    bool threw = false;
    try {
      awaitTask(thiet_bi_moi::lam(khach->api, s, prefs));
    } catch (const std::exception&) {
      threw = true;
    }
    QVERIFY(threw);
    QCOMPARE(awaitTask(prefs.getString(QString::fromLatin1(ma_thiet_bi::kKhoa))), std::optional<QString>(cu));
    QCOMPARE(s.posNo(), std::optional<qint64>(truoc));
    // Then it goes through: another key, another number, kept in the session; the back end gives
    // that number again to that key.
    const qint64 so = awaitTask(thiet_bi_moi::lam(khach->api, s, prefs));
    QVERIFY(so != truoc);
    QCOMPARE(s.posNo(), std::optional<qint64>(so));
    QCOMPARE(s.franchiseId(), std::optional<qint64>(1));
    const std::optional<QString> moi = awaitTask(prefs.getString(QString::fromLatin1(ma_thiet_bi::kKhoa)));
    QVERIFY(moi && *moi != cu);
    QCOMPARE(dev->last("/api/v1/devices/franchise")["body"]["device_key"], moi->toStdString());
    QCOMPARE(khach->dangNhap("pos2")["device"]["pos_no"], so);
  }
};

VP_TEST(ThietBiMoiTest)
#include "thiet_bi_moi_test.moc"
