// A product created on the development back end: it joins the demo catalog (a new category with
// it) so that the next download brings it; a stopped one never reaches the terminals; a name
// missing is refused and creates nothing; an answer lost after the creation still leaves it made.
#include <QTest>

#include "api/pos_api.h"
#include "await_task.h"
#include "dev_server_test.h"
#include "test_registry.h"

namespace tao_mon_thu {

// The downloaded product rows of that name.
DevServerFixture::Json sanPham(KhachThu& k, const std::string& ten) {
  DevServerFixture::Json out = DevServerFixture::Json::array();
  const DevServerFixture::Json cat = awaitTask(k.api.catalog(101));
  for (const auto& p : cat["data"]["products"])
    if (p.value("name", std::string()) == ten) out.push_back(p);
  return out;
}

class TaoMonTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void createdIntoTheCatalog() {
    khach->dangNhap();
    MonMoi m;
    m.name = "Seasonal tea";
    m.price = 2.5;
    m.categoryName = "  Seasonal ";
    m.unitId = 2;
    const Json r = awaitTask(khach->api.taoMon(m));
    QVERIFY(r["product_id"].is_number_integer());
    QVERIFY(r["variation_id"].is_number_integer());
    const Json p = sanPham(*khach, "Seasonal tea");
    QCOMPARE(p.size(), 1u);
    QCOMPARE(p[0]["category_name"], "Seasonal");
    QVERIFY(!p[0].contains("deleted_at"));
    bool coNhom = false;
    const Json tuyChon = awaitTask(khach->api.tuyChonDanhMuc());
    for (const Json& c : tuyChon["categories"]) coNhom |= c["name"] == "Seasonal";
    QVERIFY(coNhom);
    // A stopped item is created but marked deleted for the terminals.
    m.name = "Old tea";
    m.isInactive = true;
    awaitTask(khach->api.taoMon(m));
    QVERIFY(sanPham(*khach, "Old tea")[0].contains("deleted_at"));
  }

  void refusedOrAnswerLost() {
    khach->dangNhap();
    MonMoi m;
    m.name = "  ";
    m.price = 1;
    bool tuChoi = false;
    try {
      awaitTask(khach->api.taoMon(m));
    } catch (...) {
      tuChoi = true;
    }
    QVERIFY(tuChoi);
    QCOMPARE(sanPham(*khach, "  ").size(), 0u);
    // Created, then the answer lost on the way back: the call fails, the product is there.
    dev->fault({{"path", "/api/v1/products"}, {"mode", "lost"}, {"times", 1}});
    m.name = "Lost answer";
    bool loi = false;
    try {
      awaitTask(khach->api.taoMon(m));
    } catch (...) {
      loi = true;
    }
    QVERIFY(loi);
    QCOMPARE(sanPham(*khach, "Lost answer").size(), 1u);
  }
};
VP_TEST(TaoMonTest)
}  // namespace tao_mon_thu

#include "tao_mon_test.moc"
