/*
 * Holds the three palettes and the active choice among them, and derives gradients and readable
 * text colours from it. dat is the one place that switches: it stores a pointer to the palette and
 * then notifies the listeners of doiBo. The colour functions look at bo() on each call, so a
 * result kept by a caller does not follow a later switch.
 */
#include "screens/kit/theme.h"

#include <cmath>

#include "base/notifier.h"

// The values are matched by position, so their order is the same in all three palettes. The static
// object lives on after the call, which bo_ needs as it keeps only the address.
const BoMau& BoMau::toi() {
  static const BoMau b{"Dark", false, false,
                       0xFF0F1A30, 0xFF16233F, 0xFF1A2846, 0xFF1F2E4D, 0xFF2A3D63, 0xFF2A65F5, 0xFF22C55E,
                       0xFF4D8BFF, 0xFF26375A, 0xFFFFFFFF, 0xB3FFFFFF, 0x99FFFFFF, 0x8AFFFFFF, 0x62FFFFFF,
                       0x4DFFFFFF, 0x3DFFFFFF, 0xFF0F1A30, 0xFF142039, 0x1FFFFFFF, 0xF0101A2C, 0xFF0B1220,
                       0xFF8FB8FF, 0xFF0E3320, 0xFF3A2A12, 0xFF3B1414, 0xFFFCA5A5};
  return b;
}

const BoMau& BoMau::thanChi() {
  static const BoMau b{"Graphite", false, true,
                       0xFF131418, 0xFF15161A, 0xFF1C1E23, 0xFF1F2228, 0xFF282C34, 0xFF4D8BFF, 0xFFFFB547,
                       0xFF4D8BFF, 0xFF272A32, 0xFFF2F3F5, 0xFFC4C8D0, 0xFFADB3BE, 0xFFA0A6B3, 0xFF7A8090,
                       0xFF6A7080, 0xFF555B69, 0xFF0F1013, 0xFF131418, 0xFF363A45, 0xF0202329, 0xFF0F1013,
                       0xFF8FB8FF, 0xFF0F2A1C, 0xFF33270F, 0xFF3A1518, 0xFFFCA5A5};
  return b;
}

const BoMau& BoMau::sangBo() {
  static const BoMau b{"Light", true, false,
                       0xFFDCE6FB, 0xFFEEF3FD, 0xFFE4EBFC, 0xFFF8FAFF, 0xFFE6EEFF, 0xFF2A65F5, 0xFF22C55E,
                       0xFF2A65F5, 0xFFD5DEF3, 0xFF0E1B3D, 0xFF1B2A52, 0xFF26365F, 0xFF33446B, 0xFF4A5A80,
                       0xFF6A7898, 0xFF8A99BB, 0xFFFFFFFF, 0xFFE6EDFC, 0xFFFFFFFF, 0xF00E1B3D, 0xFFFFFFFF,
                       0xFF1A4DB0, 0xFFDFFAF0, 0xFFFFF6DE, 0xFFFFECF0, 0xFFA3172D};
  return b;
}

// Runs from corner to corner, the same direction that css() writes as 0,0 to 1,1.
QLinearGradient PosMau::Dai::tren(const QRectF& r) const {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  for (const auto& [pos, colour] : stops) g.setColorAt(pos, colour);
  return g;
}

QString PosMau::Dai::css() const {
  QString s = QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1");
  for (const auto& [pos, colour] : stops) s += QStringLiteral(", stop:%1 %2").arg(pos).arg(PosMau::css(colour));
  return s + QLatin1Char(')');
}

const BoMau& PosMau::bo() { return bo_ ? *bo_ : BoMau::toi(); }

// The notifier is never deleted, so it can still be reached while other objects are destroyed at
// exit.
Notifier& PosMau::doiBo() {
  static Notifier* n = new Notifier();
  return *n;
}

PosMau::Dai PosMau::nenTen() {
  if (bo().phang) return Dai{{{0.0, c(0xFF1F2228)}, {1.0, c(0xFF1F2228)}}};
  if (bo().sang) return Dai{{{0.0, c(0x294D8BFF)}, {1.0, c(0x1F1E4FC4)}}};
  return Dai{{{0.0, c(0x404D8BFF)}, {1.0, c(0x332F6BFF)}}};
}

// No value means that the flat palette has no gradient here, and the caller has to use a plain
// fill.
std::optional<PosMau::Dai> PosMau::daiNut() {
  if (bo().phang) return std::nullopt;
  return Dai{{{0.0, c(0xFF4D8BFF)}, {0.45, c(0xFF2F6BFF)}, {1.0, c(0xFF1E4FC4)}}};
}

std::optional<PosMau::Dai> PosMau::daiNutDam() {
  if (bo().phang) return std::nullopt;
  return Dai{{{0.0, c(0xFF3F7DFF)}, {0.5, c(0xFF2259E6)}, {1.0, c(0xFF1A3FA0)}}};
}

QString PosMau::ma() {
  if (bo().phang) return QStringLiteral("thanchi");
  if (bo().sang) return QStringLiteral("sang");
  return QStringLiteral("toi");
}

void PosMau::dat(const BoMau& b) {
  // Before the first switch bo() is already the dark palette, so setting that one notifies nobody.
  if (bo() == b) return;
  bo_ = &b;
  doiBo().raise();
}

// Accepts the codes that ma() returns, and "vang" as a second one for the light palette. An
// unknown or empty code gives the dark palette.
void PosMau::datTheoMa(const QString& code) {
  if (code == QLatin1String("thanchi")) dat(BoMau::thanChi());
  else if (code == QLatin1String("sang") || code == QLatin1String("vang")) dat(BoMau::sangBo());
  else dat(BoMau::toi());
}

// Leaving Graphite leads to the dark palette, even if the light one was active before.
void PosMau::doiThanChi() { dat(bo().phang ? BoMau::toi() : BoMau::thanChi()); }

void PosMau::doiQua() { dat(bo().sang ? BoMau::toi() : BoMau::sangBo()); }

std::optional<PosMau::Dai> PosMau::daiTuMau(const QColor& col) {
  if (bo().phang) return std::nullopt;
  const QColor hsl = col.toHsl();
  auto shifted = [&](double delta) {
    // A lightness of 0.5 gives 0.6 at the start and 0.42 at the end; 0.95 is held at 1.0.
    const double l = std::clamp(hsl.lightnessF() + delta, 0.0, 1.0);
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), l, hsl.alphaF());
    return out.toRgb();
  };
  return Dai{{{0.0, shifted(0.1)}, {0.45, col}, {1.0, shifted(-0.08)}}};
}

namespace {
double luminance(const QColor& c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
}  // namespace

double PosMau::tuongPhan(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  // Ranges from 1 for equal luminance to 21 for black on white (1.05 / 0.05), in either order of
  // the arguments.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor PosMau::chuTren(const QColor& background) {
  const QColor dark = c(bo().sang ? 0xFF0E1B3D : 0xFF000000);
  const QColor light = c(0xFFFFFFFF);
  // Equal contrast goes to the dark colour.
  return tuongPhan(dark, background) >= tuongPhan(light, background) ? dark : light;
}
