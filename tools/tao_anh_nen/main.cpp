// Draws the soft glass background pictures (blurred pastel shapes on a light base) and the
// pending-orders tab's three table pictures (single-colour glyphs that take a tint when drawn).
// Usage: tao_anh_nen ASSETS_FOLDER  (writes glass/soft-v2 and glass/hero-v2, each at 1x and 2x,
// as WebP, and ban_ban.png, ban_phucvu.png, ban_hoadon.png)
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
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

// The table glyphs, white on transparent, on a 96-pixel square.
constexpr int kO = 96;

// A table seen from the side, its top at y and its feet at chan.
void banAn(QPainterPath& path, qreal y, qreal chan = 84) {
  path.addRoundedRect(QRectF(18, y, 60, 10), 4, 4);
  path.addRoundedRect(QRectF(24, y + 8, 8, chan - y - 8), 3, 3);
  path.addRoundedRect(QRectF(64, y + 8, 8, chan - y - 8), 3, 3);
}

QImage veBan(const QString& ten) {
  QImage img(kO, kO, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  if (ten == QLatin1String("ban")) {
    // The table between two chairs.
    banAn(path, 44, 76);
    for (int side : {0, 1}) {
      const qreal x = side ? 96 - 2 - 7 : 2;
      const qreal seat = side ? 96 - 2 - 14 : 2;
      path.addRoundedRect(QRectF(x, 22, 7, 54), 3, 3);
      path.addRoundedRect(QRectF(seat, 52, 14, 7), 3, 3);
      path.addRoundedRect(QRectF(side ? seat : seat + 8, 56, 6, 20), 2.5, 2.5);
    }
  } else if (ten == QLatin1String("phucvu")) {
    // A covered dish on the table.
    banAn(path, 56);
    path.addRoundedRect(QRectF(20, 46, 56, 6), 3, 3);
    QPainterPath dome;
    dome.moveTo(26, 46);
    dome.arcTo(QRectF(26, 22, 44, 48), 180, -180);
    dome.closeSubpath();
    path.addPath(dome);
    path.addEllipse(QPointF(48, 20), 4.5, 4.5);
  } else {
    // A bill standing on the table, its foot torn.
    banAn(path, 56);
    QPainterPath giay;
    giay.moveTo(32, 10);
    giay.lineTo(64, 10);
    giay.lineTo(64, 50);
    for (int i = 0; i < 4; ++i) {
      giay.lineTo(64 - 4 - 8 * i, 46);
      giay.lineTo(64 - 8 - 8 * i, 50);
    }
    giay.closeSubpath();
    path.addPath(giay);
  }
  p.drawPath(path);
  if (ten == QLatin1String("hoadon")) {
    // The bill's lines, cut out.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(38, 18 + 9 * i, i == 2 ? 12 : 20, 4), 2, 2);
  }
  p.end();
  return img;
}

bool ghiPng(const QImage& img, const QString& path) {
  if (!img.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tao_anh_nen ASSETS_FOLDER\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QString out = root + QStringLiteral("/glass");
  QDir().mkpath(out);
  bool ok = ghi(veAnh(kMem, 1920, 1200), out + "/soft-v2.webp") &&
            ghi(veAnh(kMem, 3840, 2400), out + "/soft-v2-2x.webp") &&
            ghi(veAnh(kHero, 1920, 1200), out + "/hero-v2.webp") &&
            ghi(veAnh(kHero, 3840, 2400), out + "/hero-v2-2x.webp");
  for (const char* ten : {"ban", "phucvu", "hoadon"})
    ok = ok && ghiPng(veBan(QString::fromLatin1(ten)), root + QStringLiteral("/ban_") + QString::fromLatin1(ten) + QStringLiteral(".png"));
  return ok ? 0 : 1;
}
