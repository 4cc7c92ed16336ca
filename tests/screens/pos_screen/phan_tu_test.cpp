// Amounts keep to their places: a product tile with a huge price draws nothing outside the tile,
// and a text too long for its place is shrunk to be shown whole, not cut at the place's edges.
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>

#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "test_registry.h"

namespace {

// The columns of the image that hold ink inside the rows of r, first and last (-1 without).
std::pair<int, int> cotMuc(const QImage& anh, const QRect& r) {
  int dau = -1, cuoi = -1;
  for (int x = 0; x < anh.width(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (qAlpha(anh.pixel(x, y)) > 0) {
        if (dau < 0) dau = x;
        cuoi = x;
        break;
      }
  return {dau, cuoi};
}

}  // namespace

class PhanTuTest : public QObject {
  Q_OBJECT
 private slots:
  void aHugePriceStaysInItsTile_data() {
    QTest::addColumn<double>("gia");
    QTest::newRow("huge") << 999999999999.0;
    QTest::newRow("VND") << 35000.0;
  }
  void aHugePriceStaysInItsTile() {
    QFETCH(double, gia);
    ModelMon model;
    model.datDs({std::make_shared<const Prod>(Prod{"1", "11", "Pho", "Food", gia, std::nullopt})});
    TileMon tile(&model, nullptr);
    QImage anh(400, 200, QImage::Format_ARGB32_Premultiplied);
    anh.fill(Qt::transparent);
    QStyleOptionViewItem o;
    o.rect = QRect(150, 40, tile.kich.width(), tile.kich.height());
    {
      QPainter p(&anh);
      tile.paint(&p, o, model.index(0));
    }
    const auto [dau, cuoi] = cotMuc(anh, o.rect);  // 1 px of the frame's antialiasing either side
    QVERIFY(dau >= 0);
    QVERIFY2(dau >= o.rect.left() - 1 && cuoi <= o.rect.right() + 1, qPrintable(QString("%1..%2").arg(dau).arg(cuoi)));
  }

  void aLongTextIsShrunkNotCut() {
    QImage anh(400, 40, QImage::Format_ARGB32_Premultiplied);
    anh.fill(Qt::transparent);
    QFont f;
    f.setPixelSize(15);
    f.setBold(true);
    const QRect o(150, 10, 70, 20);
    {
      QPainter p(&anh);
      p.setPen(Qt::black);
      phan_tu::veVua(&p, o, Qt::AlignCenter, QStringLiteral("123,456,789,012.00"), f);
    }
    const auto [dau, cuoi] = cotMuc(anh, o);
    QVERIFY(dau >= 0);
    // Whole: the ink ends short of both edges of the place (a cut text runs to them).
    QVERIFY2(dau > o.left() && cuoi < o.right(), qPrintable(QString("%1..%2").arg(dau).arg(cuoi)));
  }
};
VP_TEST(PhanTuTest)
#include "phan_tu_test.moc"
