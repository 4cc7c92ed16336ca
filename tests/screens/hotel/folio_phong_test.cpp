#include <QTest>
#include <QVBoxLayout>

#include "dev_server_test.h"
#include "hotel/folio.h"
#include "screens/hotel/folio_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens_fixture.h"
#include "test_registry.h"

using mo_nhanh::LopHop;

namespace {

using J = DevServerFixture::Json;

void bam(QWidget* in, const QString& name) {
  auto* n = in->findChild<man_hinh_phong::Nut*>(name);
  QVERIFY2(n && n->bamDuoc(), qPrintable(name));
  QTest::mouseClick(n->nut(), Qt::LeftButton);
}

}  // namespace

class HopFolioTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    khach->vaoKhachSan();
  }

  // The panel shows the bill, checks the stay out through the dialog, reports and closes; the
  // room is then dirty on the board.
  void checkoutFromThePanel() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto* l = new QVBoxLayout(&w);
    int doi = 0, dong = 0;
    FolioPhong::GoiLai g;
    g.khiDoi = [&] { ++doi; };
    g.khiDong = [&] { ++dong; };
    auto* p = new HopFolio(khach->api, 501, g, &w);
    l->addWidget(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    QCOMPARE(p->findChild<Text*>(QStringLiteral("tieuDeFolio"))->text(), QStringLiteral("Room 101"));
    QCOMPARE(p->findChild<Text*>(QStringLiteral("nhanConLai"))->text(), QStringLiteral("BALANCE DUE"));
    bam(p, QStringLiteral("nut_Checkout"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopTraPhong"));
    LopHop* hop = LopHop::tren(&w);
    bam(hop, QStringLiteral("nutTraPhong"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w) != hop);
    LopHop* tomTat = LopHop::tren(&w);
    QVERIFY(tomTat->findChild<Text*>(QStringLiteral("noiDung"))->text().endsWith("The room is now marked dirty."));
    QCOMPARE(doi, 1);  // told before the summary is closed
    bam(tomTat, QStringLiteral("OK"));
    QTRY_COMPARE(dong, 1);
    const J board = awaitTask(khach->api.layPhong({"board"}));
    QCOMPARE(board["rooms"][0]["hk"], J("ban"));
  }
};

VP_TEST(HopFolioTest)
#include "folio_phong_test.moc"
