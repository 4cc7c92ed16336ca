// Draws the soft glass background pictures: blurred pastel shapes on a light base.
// Usage: tao_anh_nen OUT_FOLDER  (writes soft-v2 and hero-v2, each at 1x and 2x, as WebP)
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>

namespace {

struct Dom {
  double x, y, r;  // centre and radius as fractions of the width
  QRgb mau;
  double alpha;
};

// Fixed shapes, so every build draws the same picture.
const Dom kMem[] = {
    {0.12, 0.18, 0.42, 0xFF8FB0FF, 0.85}, {0.78, 0.10, 0.36, 0xFFB9A8FF, 0.70},
    {0.55, 0.62, 0.48, 0xFF9CC6FF, 0.75}, {0.05, 0.92, 0.38, 0xFFA7E3F7, 0.70},
    {0.95, 0.78, 0.40, 0xFF7C9CFF, 0.65}, {0.38, 0.30, 0.26, 0xFFFFFFFF, 0.55},
    {0.70, 0.42, 0.18, 0xFFE3EBFF, 0.50}, {0.25, 0.70, 0.20, 0xFFD6CCFF, 0.45},
};
// The sign-in picture: deeper blues at the edges, a bright middle behind the card.
const Dom kHero[] = {
    {0.08, 0.12, 0.46, 0xFF4D8BFF, 0.70}, {0.92, 0.16, 0.40, 0xFF8C7CFF, 0.60},
    {0.50, 0.50, 0.34, 0xFFFFFFFF, 0.70}, {0.15, 0.88, 0.42, 0xFF6AA2FF, 0.65},
    {0.88, 0.85, 0.44, 0xFF2F6BFF, 0.55}, {0.62, 0.24, 0.22, 0xFFE3EBFF, 0.55},
    {0.34, 0.66, 0.24, 0xFFB6CBF6, 0.55},
};

template <size_t N>
QImage veAnh(const Dom (&shapes)[N], int width, int height) {
  // Drawn small and scaled up smoothly: the scaling is the blur.
  const int sw = std::max(16, width / 10), sh = std::max(10, height / 10);
  QImage small(sw, sh, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&small);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient base(0, 0, sw, sh);
  base.setColorAt(0, QColor::fromRgb(0xFFD3E0FC));
  base.setColorAt(1, QColor::fromRgb(0xFFC2D2F8));
  p.fillRect(small.rect(), base);
  for (const Dom& d : shapes) {
    const QPointF c(d.x * sw, d.y * sh);
    const double r = d.r * sw;
    QRadialGradient g(c, r);
    QColor inner = QColor::fromRgb(d.mau);
    inner.setAlphaF(d.alpha);
    QColor mid = inner;
    mid.setAlphaF(d.alpha * 0.45);
    QColor outer = inner;
    outer.setAlpha(0);
    g.setColorAt(0, inner);
    g.setColorAt(0.55, mid);
    g.setColorAt(1, outer);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
  }
  p.end();
  QImage big = small.scaled(width / 2, height / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return big.convertToFormat(QImage::Format_RGB32);
}

bool ghi(const QImage& img, const QString& path) {
  QImageWriter w(path, "webp");
  w.setQuality(88);
  if (!w.write(img)) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tao_anh_nen OUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  const bool ok = ghi(veAnh(kMem, 1920, 1200), out + "/soft-v2.webp") &&
                  ghi(veAnh(kMem, 3840, 2400), out + "/soft-v2-2x.webp") &&
                  ghi(veAnh(kHero, 1920, 1200), out + "/hero-v2.webp") &&
                  ghi(veAnh(kHero, 3840, 2400), out + "/hero-v2-2x.webp");
  return ok ? 0 : 1;
}
