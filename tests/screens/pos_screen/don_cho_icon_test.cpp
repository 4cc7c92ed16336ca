// The pending-orders tab's table pictures: the built pictures drawn at the size in the tint, one
// per kind; without its file a kind falls back to the icon font's table glyph.
#include <QImage>
#include <QTest>

#include "screens/pos_screen/don_cho_view.h"
#include "screens_fixture.h"
#include "test_registry.h"

class DonChoIconTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void tintedPictures() {
    const QColor tim(0xFF8B5CF6), xanh(0xFF38BDF8);
    const QImage ban = don_cho_view::iconBan("ban", tim, 48).toImage();
    QCOMPARE(ban.size(), QSize(48, 48));
    // The table top in the tint, the corner clear.
    QCOMPARE(ban.pixelColor(24, 24).rgba(), tim.rgba());
    QCOMPARE(ban.pixelColor(0, 0).alpha(), 0);
    // Another tint changes the colour, not the shape.
    const QImage banXanh = don_cho_view::iconBan("ban", xanh, 48).toImage();
    QCOMPARE(banXanh.pixelColor(24, 24).rgba(), xanh.rgba());
    for (int y = 0; y < 48; y += 3)
      for (int x = 0; x < 48; x += 3) QCOMPARE(banXanh.pixelColor(x, y).alpha(), ban.pixelColor(x, y).alpha());
    // Each kind its own picture, none of them the stand-in glyph.
    const QImage phucVu = don_cho_view::iconBan("phucvu", tim, 48).toImage();
    const QImage hoaDon = don_cho_view::iconBan("hoadon", tim, 48).toImage();
    const QImage thay = don_cho_view::iconBan("khong_co", tim, 48).toImage();
    QVERIFY(ban != phucVu && ban != hoaDon && phucVu != hoaDon);
    QVERIFY(!thay.isNull());
    QVERIFY(ban.convertToFormat(thay.format()) != thay);
    int phu = 0;
    for (int y = 0; y < thay.height(); ++y)
      for (int x = 0; x < thay.width(); ++x) phu += thay.pixelColor(x, y).alpha() > 128;
    QVERIFY(phu > 20);
  }
};
VP_TEST(DonChoIconTest)

#include "don_cho_icon_test.moc"
