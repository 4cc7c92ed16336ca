// A terminal killed while a redemption of points is on its way, and while it is given back
// (the back end has done it, its answer has not arrived): the table held the request's state on
// disk before it left, the next start gives the points back with the request id, and the table
// then holds no points; the customer's balance is whole and no paid bill could carry them.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "con_giet.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "order/ban_json.h"
#include "test_registry.h"

class DiemKhachKillTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir_;
  QString file_;

  Json points() { return dev->control("/__dev/points")["data"]; }
  double balance(const std::string& id) {
    const Json p = points();
    for (const Json& b : p["balances"])
      if (b["customer_id"] == id) return b["balance"].get<double>();
    return -1;
  }
  // The table's redemption as on disk ("none" when it holds none).
  QString diemTrenDia() {
    const QString payload = dbt::str(file_, "SELECT payload FROM open_orders WHERE table_no = 1");
    const std::optional<Json> j = doc_json::phanTich(payload.toUtf8());
    if (!j || !j->contains("diem")) return QStringLiteral("none");
    const Json& d = (*j)["diem"];
    return QString::fromStdString(d.value("cho", std::string("-")));
  }
  QStringList args(const QStringList& viec) {
    return QStringList{file_, dir_.filePath("prefs.json"), dev->url(), khach->token} + viec;
  }
  // Runs the child to its end; its last "R" line.
  QString chay(const QStringList& viec) {
    QString r;
    for (const QString& line : con_giet::chay(VP_DIEM_BAN_CON, args(viec)))
      if (line.startsWith("R ")) r = line.mid(2);
    return r;
  }
  // Starts the child, waits until the back end has applied its request (when), then kills it.
  bool giet(const QStringList& viec, const std::function<bool()>& when) {
    return con_giet::giet(VP_DIEM_BAN_CON, args(viec), [&](const QByteArray&) { return when(); });
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    file_ = dir_.filePath(QStringLiteral("pos%1.sqlite").arg(QDateTime::currentMSecsSinceEpoch()));
    auto db = AppDb::overFile(file_);
    CacBan cac;
    DonBan& d = cac.cua(1);
    d.openedAt = QDateTime::currentDateTime();
    d.code = QStringLiteral("DH.1");
    d.khachId = QStringLiteral("1");
    d.customer = QStringLiteral("Binh");
    d.lines = {CartLine("99", "991", "Tea", 3, 10)};
    awaitTask(db->luuBan(1, ban_json::goiBan(cac, 1)));
    awaitTask(db->close());
  }

  void killedWhileRedeeming() {
    const double before = balance("1");
    QVERIFY(before >= 100);
    // The back end takes the redemption at once and answers 30 s later.
    dev->slow("/api/v1/points/redeem", 30'000, 1);
    QVERIFY(giet({"doi", "100"}, [&] { return points()["redemptions"].size() == 1; }));
    QCOMPARE(balance("1"), before - 100);
    QCOMPARE(diemTrenDia(), QString("doi"));  // the request's state went to disk before it left
    // The next start: given back with its id, and the table holds nothing.
    QCOMPARE(chay({"giai"}), QString("1"));
    QCOMPARE(diemTrenDia(), QString("none"));
    QCOMPARE(balance("1"), before);
    const Json r = points()["redemptions"];
    QCOMPARE(r.size(), 1u);
    QCOMPARE(r[0]["reversed"], Json(1));
    QCOMPARE(dev->postedTo("/api/v1/points/reverse")[0]["req_id"], dev->postedTo("/api/v1/points/redeem")[0]["req_id"]);
  }

  void killedWhileGivingBack() {
    const double before = balance("1");
    QCOMPARE(chay({"doi", "100"}), QString("0"));  // duocDoi
    QCOMPARE(diemTrenDia(), QString("-"));
    QCOMPARE(balance("1"), before - 100);
    dev->slow("/api/v1/points/reverse", 30'000, 1);
    QVERIFY(giet({"hoan"}, [&] {
      const Json r = points()["redemptions"];
      return r.size() == 1 && r[0]["reversed"] == Json(1);
    }));
    QCOMPARE(balance("1"), before);
    // Not settled on the table: it can be neither paid with the points nor forget them.
    QCOMPARE(diemTrenDia(), QString("hoan"));
    QCOMPARE(chay({"giai"}), QString("1"));
    QCOMPARE(diemTrenDia(), QString("none"));
    QCOMPARE(balance("1"), before);
  }

  // A start whose back end does not answer keeps the unsettled redemption for the next one.
  void unresolvedStaysUnsettled() {
    dev->slow("/api/v1/points/redeem", 30'000, 1);
    QVERIFY(giet({"doi", "50"}, [&] { return points()["redemptions"].size() == 1; }));
    dev->drop("/api/v1/points/reverse", 5);
    QCOMPARE(chay({"giai"}), QString("0"));
    QCOMPARE(diemTrenDia(), QString("doi"));
    dev->reset();
    QCOMPARE(chay({"giai"}), QString("1"));
    QCOMPARE(diemTrenDia(), QString("none"));
  }
};
VP_TEST(DiemKhachKillTest)
#include "diem_khach_kill_test.moc"
