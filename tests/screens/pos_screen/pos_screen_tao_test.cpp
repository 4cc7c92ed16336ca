// The sales screen's start against the devserver with a quick-add that an earlier run left open
// (killed, or every answer lost): the create is sent again under its id and the cashier is told
// what became of it; the customer made is in the local table.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "order/viec_tao.h"
#include "pos_screen_thu.h"
#include "screens_fixture.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"
#include "test_registry.h"

class PosScreenTaoTest : public DevServerTest {
  Q_OBJECT

  struct Quay {
    QTemporaryDir dir;
    TempAppData data;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<Session> session;
    QString file;
    std::shared_ptr<AppDb> db;
    std::shared_ptr<SyncService> sync;
  };
  std::unique_ptr<Quay> q;
  std::unique_ptr<QWidget> win;
  PosScreen* screen = nullptr;

  // A signed-in terminal of the demo store Q001 whose disk holds the open creates.
  bool moQuay(const QList<ViecTao::Viec>& mo) {
    const Json signIn = khach->dangNhap();
    q = std::make_unique<Quay>();
    q->prefs = std::make_unique<PrefStore>(q->dir.filePath("prefs.json"));
    q->session = std::make_unique<Session>(*q->prefs);
    awaitTask(q->session->save(1, 1, signIn["device"]["location_id"].get<qint64>(), 1, QString("Q001 Riverside Café"),
                               khach->token, signIn["user"]["id"].get<qint64>()));
    awaitTask(q->session->luuQuyen(QStringList(), QStringList{"quan_ly"}));
    q->session->setDaDangNhap(true);
    q->file = q->dir.filePath("store.sqlite");
    q->db = AppDb::overFile(q->file);
    q->sync = std::make_shared<SyncService>(khach->api, q->db, *q->session, nullptr);
    awaitTask(q->db->setSetting("cai_dat_quan", "{}"));
    awaitTask(q->db->setSetting(ViecTao::kKhoa, QString::fromStdString(ViecTao::goi(mo).dump())));
    app::datSession(q->session.get());
    app::setDb(q->db);
    app::datApi(&khach->api);
    app::datSync(q->sync);
    win = std::make_unique<QWidget>();
    screen = new PosScreen(win.get());
    screen->resize(1280, 800);
    return vpCuaSo(*win);
  }

 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void cleanup() {
    vpDongHopMo();
    if (screen) screen->roiKhoi();
    win.reset();
    screen = nullptr;
    app::datSync(nullptr);
    app::datApi(nullptr);
    app::setDb(nullptr);
    app::datSession(nullptr);
    if (q) awaitTask(q->db->close());
    q.reset();
    DevServerTest::cleanup();
  }

  // A customer made by the back end whose answer never came, and one the back end never saw:
  // both are saved once and said so; a product the back end refuses is said not saved.
  void openCreatesFinishedAtStart_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("daTao");  // the back end made it before the kill
    QTest::addColumn<QString>("tin");  // the message, {0} the name
    QTest::newRow("customer made, answer lost") << "customer" << true << "Saved customer \"{0}\"";
    QTest::newRow("customer never received") << "customer" << false << "Saved customer \"{0}\"";
    QTest::newRow("product refused") << "product" << false << "\"{0}\" was not saved: ";
  }
  void openCreatesFinishedAtStart() {
    QFETCH(QString, kind);
    QFETCH(bool, daTao);
    QFETCH(QString, tin);
    const QString ten = "Start " + QString::number(QDateTime::currentMSecsSinceEpoch());
    ViecTao::Viec v;
    if (kind == "customer") {
      KhachMoi k;
      k.name = ten;
      k.mobile = "0903 222 333";
      v = ViecTao::khach(k);
    } else {
      mon_moi::GiaTri g;
      g.ten = ten;
      g.gia = "3";
      g.nhom = 987654;  // a category the back end does not have
      v = ViecTao::mon(g, {});
    }
    v.req = "start-" + ten.mid(6);
    v.khach.reqId = v.req;
    v.mon.reqId = v.req;
    if (daTao) {
      khach->dangNhap();
      awaitTask(khach->api.taoKhach(v.khach));
    }
    QVERIFY(moQuay({v}));
    PosScreenThu t(screen);
    const QString mong = QString(tin).replace("{0}", ten);
    QTRY_COMPARE_WITH_TIMEOUT(t.tinNhan().left(mong.size()), mong, 20000);
    QTRY_VERIFY(awaitTask(ViecTao::chung().tatCa()).isEmpty());
    const std::string path = kind == "customer" ? "/api/v1/customers" : "/api/v1/products";
    const QList<Json> sent = dev->postedTo(path);
    QCOMPARE(sent.size(), daTao ? 2 : 1);
    for (const Json& b : sent) QCOMPARE(b["req_id"], Json(v.req.toStdString()));
    if (kind != "customer") return;
    int n = 0;
    const Json c = awaitTask(khach->api.catalog(q->session->locationId().value_or(0)));
    for (const Json& r : c["data"]["customers"]) n += r.value("name", std::string()) == ten.toStdString();
    QCOMPARE(n, 1);
    QTRY_COMPARE(dbt::num(q->file, "SELECT COUNT(*) FROM customers WHERE name = '" + ten + "'"), 1);
  }
};

VP_TEST(PosScreenTaoTest)
#include "pos_screen_tao_test.moc"
