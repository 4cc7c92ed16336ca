#include <QLineEdit>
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

  // "Take payment" opens the dialog on the balance; a refused amount keeps it open with the
  // message, a typed one is posted and the bill reloads with it; the note card opens its dialog.
  void paymentAndNoteFromThePanel() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto* l = new QVBoxLayout(&w);
    auto* p = new HopFolio(khach->api, 501, {}, &w);
    l->addWidget(p);
    QTRY_VERIFY(p->trangThai().folio() && !p->trangThai().dangTai());
    const double balance = p->trangThai().folio()->conLai;
    bam(p, QStringLiteral("nut_Takepayment"));
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopThuTien"));
    LopHop* hop = LopHop::tren(&w);
    auto* so = hop->findChild<QLineEdit*>(QStringLiteral("oSoTien"));
    QCOMPARE(so->text(), man_hinh_phong::tien(balance));
    so->setText("0");
    bam(hop, QStringLiteral("nutGhiTien"));
    QTRY_VERIFY(hop->findChild<Text*>(QStringLiteral("loi")));
    QCOMPARE(hop->findChild<Text*>(QStringLiteral("loi"))->text(), QStringLiteral("Enter an amount greater than 0."));
    so->setText("100000");
    QTest::mouseClick(hop->findChild<NutBam*>(QStringLiteral("chip-card")), Qt::LeftButton);
    bam(hop, QStringLiteral("nutGhiTien"));
    QTRY_VERIFY(!p->trangThai().dangTai() && p->trangThai().folio()->conLai == balance - 100000);
    bool seen = false;
    for (const J& r : dev->requests())
      if (r["path"] == "/api/v1/hotel/stays/501/payment") {
        QCOMPARE(r["body"]["method"], J("card"));
        QCOMPARE(r["body"]["amount"], J(100000));
        seen = true;
      }
    QVERIFY(seen);

    auto* note = p->findChild<man_hinh_phong::The*>(QStringLiteral("theGhiChu"));
    QVERIFY(note);
    QTest::mouseClick(note, Qt::LeftButton);
    QTRY_VERIFY(LopHop::tren(&w) && LopHop::tren(&w)->noiDung()->objectName() == QLatin1String("hopGhiChu"));
    LopHop::tren(&w)->findChild<QLineEdit*>(QStringLiteral("oGhiChu"))->setText("  Extra pillow ");
    bam(LopHop::tren(&w), QStringLiteral("nutLuuGhiChu"));
    QTRY_COMPARE(p->trangThai().folio()->ghiChu, QStringLiteral("Extra pillow"));
  }
};

VP_TEST(HopFolioTest)
#include "folio_phong_test.moc"
