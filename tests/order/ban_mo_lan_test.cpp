// Terminals of one store that restore their open tables at start while the store LAN comes up,
// against the development back end and the store server of one of them, all on loopback: every
// line of an open order stays one line on every terminal, on the store server and on the back end.
#include <QPromise>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "dev_server_test.h"
#include "lan/cong_quan.h"
#include "lan/dong_bo_ban.h"
#include "lan/noi_lan_ban.h"
#include "lan/quan_ly_lan.h"
#include "lan/tron_ban.h"
#include "order/ban_json.h"
#include "order/ban_mo.h"
#include "quan_ly_lan_thu.h"
#include "sync/cau_hinh_quan.h"
#include "nhat_ky_thu.h"
#include "test_registry.h"

namespace {

// One terminal of store 1 signed in as posN: its LAN manager on its own database and ports, the
// store configuration shared through the back end, its open tables and their store-LAN side,
// started in the order the sales screen starts them.
struct MayBan {
  std::unique_ptr<KhachThu> khach;
  std::unique_ptr<MayQL> may;
  std::shared_ptr<CauHinhQuan> cauHinh;
  std::shared_ptr<NoiLanBan> noi;
  std::unique_ptr<BanMo> banMo;
  QFuture<void> cauHinhXong;
  BanMo::KetQuaNap napDuoc;

  MayBan(qint64 pos, QList<MayQL*>* quan, std::unique_ptr<KhachThu> k, const char* vai) : khach(std::move(k)) {
    may = std::make_unique<MayQL>(pos, quan, [this](PhuThuocLan& p) {
      p.dangLan = [this](QString text) -> QCoro::Task<> {
        auto job = cauHinh->luuVaDay(QStringLiteral("lan"), text);
        co_await job;
      };
    });
    if (vai) awaitTask(may->db->setSetting(QStringLiteral("lan.vai"), QString::fromLatin1(vai)));
    cauHinh = std::make_shared<CauHinhQuan>(khach->api, may->db);
    NoiLanBan::PhuThuoc n;
    n.lan = may->ql.get();
    n.db = [this] { return may->db; };
    noi = std::make_shared<NoiLanBan>(std::move(n));
    noi->nhipMs = 3'600'000;  // the tests tick themselves
    BanMo::PhuThuoc b;
    b.db = [this] { return may->db; };
    b.api = [this] { return &khach->api; };
    b.phien = [] { return PhienBan{101, 1, 5}; };
    b.lan = noi;
    banMo = std::make_unique<BanMo>(std::move(b));
    noi->datBanMo(banMo.get());
  }
  // The LAN side stops, then what it still had under way (a pull, a push through the closed
  // client) ends, and a read of the terminal's database waits for the writes that work made:
  // nothing of this terminal is left waiting when the test ends.
  ~MayBan() {
    awaitTask(noi->dung());
    if (!QTest::qWaitFor([this] { return noi->ranh(); }, 10'000))
      qWarning("the store-LAN work of a terminal did not end");
    awaitTask(may->db->getSetting(QString::fromLatin1(dong_bo_lan::kKhoa)));
  }

  // The sales screen's start: the configuration sync beside the restore, the store LAN after it.
  void batDau() {
    auto xong = std::make_shared<QPromise<void>>();
    xong->start();
    cauHinhXong = xong->future();
    noi->datCauHinh(cauHinhXong);
    app::chayNen([](std::shared_ptr<CauHinhQuan> c, std::shared_ptr<QPromise<void>> x) -> QCoro::Task<> {
      auto job = c->dongBo();
      co_await job;
      x->finish();
    }(cauHinh, xong));
    napDuoc = awaitTask(banMo->napBanDangMo());
    awaitTask(noi->batDau());
  }
  // Once the configuration is in: the LAN manager's checks until the table sync has a way to the
  // store server.
  bool noiMayChu() {
    if (!QTest::qWaitFor([this] { return cauHinhXong.isFinished(); }, 10'000)) return false;
    for (int i = 0; i < 40; ++i) {
      if (noi->dongBo() && noi->noiQuan()) return true;
      awaitTask(may->ql->kiem());
      QTest::qWait(25);
    }
    return false;
  }
  // One exchange with the store server: the queued pushes, then a pull; false when pushes are
  // still waiting 2 s later.
  [[nodiscard]] bool dongBo() {
    awaitTask(noi->dongBo()->dayHet());
    awaitTask(noi->dongBo()->keo());
    return QTest::qWaitFor([this] { return noi->dongBo()->chuaLen().isEmpty(); }, 2000);
  }
  // The quantities on a table, by product id.
  QMap<QString, qint64> mon(qint64 so) const {
    QMap<QString, qint64> out;
    if (const DonBan* d = banMo->cac.tim(so))
      for (const CartLine& l : d->lines) out[l.productId] += l.qty;
    return out;
  }
};

QMap<QString, qint64> monTrongKho(const KhoBan& kho, qint64 so) {
  QMap<QString, qint64> out;
  if (const BanQuan* b = kho.timBan(so))
    for (const Json* l : tron_ban::dong(b->trangThai))
      out[doc_json::vanBan(*l, "productId").value_or(QString())] += tron_ban::soLuong(*l, "qty");
  return out;
}

using Mon = QMap<QString, qint64>;

}  // namespace

class BanMoLanTest : public DevServerTest {
  Q_OBJECT
  QList<MayQL*> quan_;

 public:
  // A fresh back end for each test function: the published store LAN document outlives a reset.
  BanMoLanTest() : DevServerTest(Server::PerTest) {}

 private:

  std::unique_ptr<MayBan> may(qint64 pos, const char* vai = nullptr) {
    auto m = std::make_unique<MayBan>(pos, &quan_, daDangNhap(qPrintable(QStringLiteral("pos%1").arg(pos))), vai);
    quan_.append(m->may.get());
    return m;
  }
  // Opens the table on the terminal with the lines (product id, name, quantity, price) and saves it.
  static void moBan(MayBan& m, qint64 so, const QList<std::tuple<const char*, const char*, qint64, double>>& lines) {
    m.banMo->moBanMoi(so, 2);
    for (const auto& [id, name, qty, price] : lines)
      m.banMo->cac.cua(so).lines << CartLine(id, id, name, qty, price);
    awaitTask(m.banMo->luuBan(so));
  }
  // The back end's open orders: table -> line quantities by product id.
  QMap<qint64, Mon> donMayChu() {
    QMap<qint64, Mon> out;
    for (const Json& o : awaitTask(khach->api.keoBanDangMo()))
      for (const Json& it : o["items"])
        out[o["table_no"].get<qint64>()][QString::number(it["product_id"].get<qint64>())] += it["quantity"].get<qint64>();
    return out;
  }

 private slots:
  void init() {
    DevServerTest::init();
    khach->dangNhap("pos1");
    quan_.clear();
  }

  // POS 1, the store server, holds open tables; POS 2 and 3 start on empty data folders while
  // their store configuration (with the store LAN key) is still on its way. They take the tables
  // from the store server, not the back end's copies: each line stays one line everywhere.
  void joinWithOpenTablesKeepsEachLineOnce() {
    auto p1 = may(1, "chu");
    p1->batDau();
    QVERIFY(p1->noi->dongBo() && p1->may->ql->kho());
    moBan(*p1, 3, {{"1", "Coffee 1", 1, 170000}});
    moBan(*p1, 5, {{"2", "Tea", 2, 25000}, {"3", "Cake", 1, 40000}});
    QTRY_VERIFY(p1->banMo->dangDay().isEmpty() && donMayChu().size() == 2);
    QTRY_VERIFY(p1->may->ql->kho()->timBan(3) && p1->may->ql->kho()->timBan(5));
    const Mon ban3{{"1", 1}}, ban5{{"2", 2}, {"3", 1}};

    dev->slow("/api/v1/store-settings", 400);
    auto p2 = may(2);
    auto p3 = may(3);
    p2->batDau();
    p3->batDau();
    QCOMPARE(p2->napDuoc.tuMayChu, 0);
    QCOMPARE(p3->napDuoc.tuMayChu, 0);
    QVERIFY(p2->noiMayChu());
    QVERIFY(p3->noiMayChu());
    for (int vong = 0; vong < 2; ++vong)
      for (MayBan* m : {p2.get(), p3.get(), p1.get()}) QVERIFY(m->dongBo());

    for (MayBan* m : {p1.get(), p2.get(), p3.get()}) {
      QCOMPARE(m->mon(3), ban3);
      QCOMPARE(m->mon(5), ban5);
    }
    QCOMPARE(monTrongKho(*p1->may->ql->kho(), 3), ban3);
    QCOMPARE(monTrongKho(*p1->may->ql->kho(), 5), ban5);
    QTRY_VERIFY(p1->banMo->dangDay().isEmpty());
    QCOMPARE(donMayChu(), (QMap<qint64, Mon>{{3, ban3}, {5, ban5}}));
  }

  // POS 2 moves a table through the store server while the store server's draft of the former
  // table is still on its way (held by the back end): the store server's draft of the
  // destination waits for it, and the back end ends with the order at the destination.
  void aMoveAppliedByTheStoreServerWaitsForTheFormerTablesDraft() {
    auto p1 = may(1, "chu");
    p1->batDau();
    QVERIFY(p1->noi->dongBo() && p1->may->ql->kho());
    auto p2 = may(2);
    p2->batDau();
    QVERIFY(p2->noiMayChu());
    moBan(*p2, 3, {{"2", "Tea", 2, 25000}});
    QVERIFY(p2->dongBo());
    dev->hold(1);
    QVERIFY(p1->dongBo());
    QTRY_COMPARE(dev->held().size(), 1u);

    QVERIFY(awaitTask(p2->noi->dongBo()->chuyen(3, 5)).value_or(KetQuaGhi{}).nhan());
    QVERIFY(p1->dongBo());
    QTRY_VERIFY(p1->banMo->cac.laChuaDay(5));
    // Only the former table's push runs (a destination's push that went meanwhile has landed).
    QTRY_COMPARE(p1->banMo->dangDay(), QSet<qint64>{3});
    QCOMPARE(dev->release(), 1);
    QTRY_VERIFY(p1->banMo->dangDay().isEmpty() && !p1->banMo->cac.laChuaDay(5));
    QCOMPARE(donMayChu(), (QMap<qint64, Mon>{{5, Mon{{"2", 2}}}}));
  }

  // Two terminals without a store LAN restore the same open order from the back end: its lines
  // get the same ids on both, so when the two later share tables (one becomes the store server)
  // the two copies are one order, not twice its lines.
  void copiesFromTheBackEndAreOneOrder() {
    auto p1 = may(1, "tat");
    p1->batDau();
    moBan(*p1, 4, {{"2", "Tea", 2, 25000}, {"3", "Cake", 1, 40000}});
    QTRY_VERIFY(p1->banMo->dangDay().isEmpty() && donMayChu().size() == 1);

    auto p2 = may(2);
    auto p3 = may(3);
    p2->batDau();
    p3->batDau();
    QCOMPARE(p2->napDuoc.tuMayChu, 1);
    QCOMPARE(p3->napDuoc.tuMayChu, 1);
    const QList<CartLine>& a = p2->banMo->cac.tim(4)->lines;
    const QList<CartLine>& b = p3->banMo->cac.tim(4)->lines;
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 2);
    for (int i = 0; i < 2; ++i) QCOMPARE(a[i].uid, b[i].uid);
    QVERIFY(a[0].uid != a[1].uid);

    // POS 2 becomes the store server; POS 3 learns the key with its next configuration sync.
    awaitTask(p2->may->ql->datVai(QStringLiteral("chu")));
    QTRY_VERIFY(p2->noi->dongBo() && p2->may->ql->kho());
    QVERIFY(p2->dongBo());
    QTRY_VERIFY(p2->may->ql->kho()->timBan(4));
    awaitTask(p3->cauHinh->dongBo());
    QVERIFY(p3->noiMayChu());
    for (int vong = 0; vong < 2; ++vong)
      for (MayBan* m : {p3.get(), p2.get()}) QVERIFY(m->dongBo());
    const Mon ban4{{"2", 2}, {"3", 1}};
    QCOMPARE(monTrongKho(*p2->may->ql->kho(), 4), ban4);
    QCOMPARE(p2->mon(4), ban4);
    QCOMPARE(p3->mon(4), ban4);
  }

  // An open order of the back end whose line price, quantity or discount is no such value is
  // not restored (its reply counts as unreadable and is logged): never a line that sells free.
  void openOrdersWithAValueOutsideItsBoundAreNotRestored_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("price NaN") << R"("unit_price": "NaN", "quantity": 1)";
    QTest::newRow("price 12.345.678") << R"("unit_price": "12.345.678", "quantity": 1)";
    QTest::newRow("price below 0") << R"("unit_price": -5, "quantity": 1)";
    QTest::newRow("quantity beyond the keypad") << R"("unit_price": 5, "quantity": 100000)";
    QTest::newRow("discount Infinity") << R"("unit_price": 5, "quantity": 1, "reduction": "Infinity")";
  }
  void openOrdersWithAValueOutsideItsBoundAreNotRestored() {
    QFETCH(QString, item);
    NhatKyThu log;
    dev->reply("/api/v1/open-orders", 200,
               Json::parse(QStringLiteral(R"({"success": true, "data": {"orders": [{"table_no": 6, "order_code": "DH.1.00007",
                   "items": [{"product_id": 2, "variation_id": 2, "name": "Tea", %1}]}]}})").arg(item).toStdString()));
    auto p1 = may(1, "tat");
    p1->batDau();
    QCOMPARE(p1->napDuoc.tuMayChu, 0);
    QVERIFY(!p1->banMo->cac.tim(6) || p1->banMo->cac.tim(6)->lines.isEmpty());
    QVERIFY2(log.chu().contains("open order DH.1.00007: "), qPrintable(log.chu()));
  }
};

VP_TEST(BanMoLanTest)
#include "ban_mo_lan_test.moc"
