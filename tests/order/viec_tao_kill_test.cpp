// A terminal killed (kill -9) while a quick-added customer or product waits for the back end:
// at the next start the create is sent again under its id and finished, the back end holds the
// record once and the local tables have it; a save of the same values before that start goes
// under the same id.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "order/viec_tao.h"
#include "test_registry.h"

namespace viec_tao_kill_thu {

class ViecTaoKillTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir;
  qint64 location = 0;

  // How many records of that name the back end holds.
  int soBanGhi(bool khach, const QString& ten) {
    int n = 0;
    const Json c = awaitTask(this->khach->api.catalog(location));
    for (const Json& r : c["data"][khach ? "customers" : "products"]) n += r.value("name", std::string()) == ten.toStdString();
    return n;
  }
  // Starts the child and kills it once the back end has the create.
  QStringList chayRoiGiet(const QString& file, const std::string& path, const QStringList& lenh) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(VP_VIEC_CON, QStringList{file, file + ".prefs.json", dev->url(), khach->token} + lenh);
    if (!child.waitForStarted()) return {"not started"};
    QStringList dong;
    const bool den = QTest::qWaitFor([&] { return dev->postedTo(path).size() == 1; }, 20'000);
    child.kill();  // SIGKILL
    child.waitForFinished();
    while (child.canReadLine()) dong << QString::fromUtf8(child.readLine()).trimmed();
    if (!den) dong << "never sent";
    return dong;
  }

 private slots:
  void init() {
    DevServerTest::init();
    location = khach->dangNhap()["device"]["location_id"].get<qint64>();
  }

  void killedThenFinishedAtStart_data() {
    QTest::addColumn<bool>("khach");
    QTest::addColumn<QString>("mode");  // "slow": made, its answer held back; "hang": never carried out
    QTest::addColumn<bool>("luuLai");   // the same values saved again before the start settles
    QTest::newRow("customer, answer held") << true << "slow" << false;
    QTest::newRow("customer, never carried out") << true << "hang" << false;
    QTest::newRow("customer, saved again first") << true << "slow" << true;
    QTest::newRow("product, answer held") << false << "slow" << false;
    QTest::newRow("product, never carried out") << false << "hang" << false;
    QTest::newRow("product, saved again first") << false << "slow" << true;
  }
  void killedThenFinishedAtStart() {
    QFETCH(bool, khach);
    QFETCH(QString, mode);
    QFETCH(bool, luuLai);
    const QString file = dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + ".sqlite");
    const QString ten = QStringLiteral("Kill %1").arg(QDateTime::currentMSecsSinceEpoch());
    const std::string path = khach ? "/api/v1/customers" : "/api/v1/products";
    if (mode == "slow") dev->slow(path, 60'000, 1);
    else dev->fault({{"path", path}, {"mode", "hang"}, {"times", 1}});
    const QStringList lenh = khach ? QStringList{"khach", ten, " 0903 111 222 "} : QStringList{"mon", ten, "2.5"};
    const QStringList dong = chayRoiGiet(file, path, lenh);
    QVERIFY2(dong.contains("S") && !dong.contains("E"), qPrintable(dong.join(' ')));

    // The next start.
    std::shared_ptr<AppDb> db = AppDb::overFile(file);
    ViecTao viec({[db] { return db; }, [this] { return &this->khach->api; }});
    QCOMPARE(awaitTask(viec.tatCa()).size(), 1);
    if (luuLai) {
      ViecTao::Viec v;
      if (khach) {
        KhachMoi k;
        k.name = ten;
        k.mobile = " 0903 111 222 ";
        v = ViecTao::khach(k);
      } else {
        mon_moi::GiaTri g;
        g.ten = ten;
        g.gia = "2.5";
        v = ViecTao::mon(g, {});
      }
      const ViecTao::KetQua kq = awaitTask(viec.tao(v));
      QCOMPARE(kq.ket, ViecTao::Ket::xong);
      QCOMPARE(kq.tenLuu, ten);
    }
    const QList<ViecTao::KetQua> giai = awaitTask(viec.giaiQuyet());
    QCOMPARE(giai.size(), luuLai ? 0 : 1);
    if (!luuLai) {
      QCOMPARE(giai[0].ket, ViecTao::Ket::xong);
      QCOMPARE(giai[0].viec.ten, ten);
    }
    QVERIFY(awaitTask(viec.tatCa()).isEmpty());
    QVERIFY(!awaitTask(db->getSetting(ViecTao::kKhoa)).value_or("").contains(ten));

    // Once on the back end, under one id; in the local tables.
    QCOMPARE(soBanGhi(khach, ten), 1);
    const QList<Json> sent = dev->postedTo(path);
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent[0]["req_id"].is_string());
    QCOMPARE(sent[1]["req_id"], sent[0]["req_id"]);
    awaitTask(db->close());
    if (khach) {
      QCOMPARE(dbt::str(file, QString("SELECT mobile FROM customers WHERE name = '%1'").arg(ten)), QString("0903 111 222"));
    } else {
      QCOMPARE(dbt::num(file, QString("SELECT COUNT(*) FROM products WHERE name = '%1'").arg(ten)), 1);
      QCOMPARE(dbt::str(file, QString("SELECT v.sell_price FROM variations v JOIN products p ON p.product_id = v.product_id"
                                      " WHERE p.name = '%1'").arg(ten)).toDouble(), 2.5);
    }
  }

  // An answer cut, then its repeat refused as a session: it may have been made, so it stays open
  // on disk, is not told as refused, and the store's next sign-in finds it out once.
  void aRepeatRefusedAsASessionStaysOpen_data() {
    QTest::addColumn<bool>("khach");
    QTest::addColumn<int>("status");
    QTest::newRow("customer, cut then 401") << true << 401;
    QTest::newRow("customer, cut then 403") << true << 403;
    QTest::newRow("product, cut then 401") << false << 401;
  }
  void aRepeatRefusedAsASessionStaysOpen() {
    QFETCH(bool, khach);
    QFETCH(int, status);
    const QString file = dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + ".sqlite");
    const QString ten = QStringLiteral("Cut %1").arg(QDateTime::currentMSecsSinceEpoch());
    const std::string path = khach ? "/api/v1/customers" : "/api/v1/products";
    dev->fault({{"path", path}, {"mode", "cut"}, {"bytes", 0}, {"times", 1}});
    dev->fault({{"path", path},
                {"mode", "reply"},
                {"status", status},
                {"body", Json{{"success", false}, {"error", status == 401 ? "UNAUTHENTICATED" : "FRANCHISE_FORBIDDEN"}, {"message", "no"}}},
                {"times", 1}});
    std::shared_ptr<AppDb> db = AppDb::overFile(file);
    ViecTao::Viec v;
    if (khach) {
      KhachMoi k;
      k.name = ten;
      v = ViecTao::khach(k);
    } else {
      mon_moi::GiaTri g;
      g.ten = ten;
      g.gia = "3";
      v = ViecTao::mon(g, {});
    }
    {
      ViecTao viec({[db] { return db; }, [this] { return &this->khach->api; }});
      const ViecTao::KetQua kq = awaitTask(viec.tao(v));
      QCOMPARE(kq.ket, ViecTao::Ket::chuaRo);
      QCOMPARE(dev->postedTo(path).size(), 2);
      QCOMPARE(soBanGhi(khach, ten), 1);
      QVERIFY(awaitTask(db->getSetting(ViecTao::kKhoa)).value_or("").contains(ten));
    }
    // The store's next sign-in.
    ViecTao sau({[db] { return db; }, [this] { return &this->khach->api; }});
    const QList<ViecTao::KetQua> giai = awaitTask(sau.giaiQuyet());
    QCOMPARE(giai.size(), 1);
    QCOMPARE(giai[0].ket, ViecTao::Ket::xong);
    QCOMPARE(giai[0].viec.ten, ten);
    QVERIFY(awaitTask(sau.giaiQuyet()).isEmpty());
    QVERIFY(!awaitTask(db->getSetting(ViecTao::kKhoa)).value_or("").contains(ten));
    QCOMPARE(dev->postedTo(path).size(), 3);
    QCOMPARE(soBanGhi(khach, ten), 1);
    awaitTask(db->close());
  }
};
VP_TEST(ViecTaoKillTest)
}  // namespace viec_tao_kill_thu

#include "viec_tao_kill_test.moc"
