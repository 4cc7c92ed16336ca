/*
 * Turns pixel rows into a black and white ESC/POS raster, one row behind its input. A row given to
 * dong is reduced to luminance and held until the next one arrives, because cutting it to bits may
 * push error into that next row. Cutting swaps the two buffers, so the waiting row becomes the
 * current one. xong cuts the row still held and wraps the bits in printer commands, so it has to
 * come after the last dong. anhSangRasterNgay runs this sequence over a whole image.
 */
#include "print/in_anh.h"

#include <algorithm>
#include <cmath>

namespace in_anh {

// n_ is the row width in whole bytes: W = 10 gives 2, and the 6 spare bits stay white. Negative
// sizes become 0.
ChuyenRaster::ChuyenRaster(int W, int H)
    : W_(std::max(W, 0)), H_(std::max(H, 0)), n_((W_ + 7) / 8), bits_(qsizetype(n_) * H_, '\0'), cur_(size_t(W_)),
      nxt_(size_t(W_)), trong_(size_t(W_)) {}

void ChuyenRaster::docDong(const uchar* line, QImage::Format f, float* out) const {
  // One loop per pixel layout, so that the opaque one (every drawn document) vectorises; an
  // opaque pixel's value is the same as the general form's with a = 1.
  if (f == QImage::Format_RGB32) {
    const QRgb* px = reinterpret_cast<const QRgb*>(line);
    for (int x = 0; x < W_; ++x)
      out[x] = 0.299f * float(qRed(px[x])) + 0.587f * float(qGreen(px[x])) + 0.114f * float(qBlue(px[x]));
    return;
  }
  for (int x = 0; x < W_; ++x) {
    int r, g, b, a;
    if (f == QImage::Format_RGBA8888) {
      r = line[4 * x], g = line[4 * x + 1], b = line[4 * x + 2], a = line[4 * x + 3];
    } else {
      const QRgb px = reinterpret_cast<const QRgb*>(line)[x];
      r = qRed(px), g = qGreen(px), b = qBlue(px), a = qAlpha(px);
    }
    const float al = float(a) / 255.f;
    // Blends over white: a = 0 gives 255, and black at a = 128 gives 127.
    out[x] = (0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b)) * al + (1.f - al) * 255.f;
  }
}

void ChuyenRaster::dong(const uchar* line, QImage::Format f, const QList<QRectF>& vungAnh) {
  if (den_ >= H_) return;
  // The new row's luminance waits in nxt_ while the row above it is cut (its error spills
  // into the new row).
  docDong(line, f, den_ == 0 ? cur_.data() : nxt_.data());
  ++den_;
  if (den_ >= 2) cat(den_ - 2, true, vungAnh);
}

QByteArray ChuyenRaster::xong(const QList<QRectF>& vungAnh) {
  // The last row has no row below it; the count test keeps a second call from cutting it again.
  if (den_ >= 1 && daCat_ < den_) cat(den_ - 1, false, vungAnh);
  QByteArray o;
  o.reserve(bits_.size() + (H_ / kHangMoiDai + 1) * 8 + 6);
  o.append("\x1b\x61\x01", 3);
  for (int y0 = 0; y0 < H_; y0 += kHangMoiDai) {
    const int rows = std::min(kHangMoiDai, H_ - y0);
    o.append("\x1d\x76\x30\x00", 4);
    // Sizes go low byte first; 300 rows make bands of 128, 128 and 44.
    o.append(char(n_ % 256)).append(char(n_ / 256)).append(char(rows % 256)).append(char(rows / 256));
    o.append(bits_.constData() + qsizetype(y0) * n_, qsizetype(rows) * n_);
  }
  o.append("\x1b\x61\x00", 3);
  return o;
}

void ChuyenRaster::cat(int y, bool coDuoi, const QList<QRectF>& vungAnh) {
  // Which pixels of this row lie in a picture area (left <= x < right, top <= y < bottom).
  bool coVung = false;
  for (const QRectF& r : vungAnh) {
    if (!(r.top() <= y && y < r.bottom())) continue;
    if (!coVung) std::fill(trong_.begin(), trong_.end(), 0);
    // Rounded up, so an area whose left edge is 2.5 starts at pixel 3.
    const int x0 = std::max(0, int(std::ceil(r.left())));
    for (int x = x0; x < W_ && x < r.right(); ++x) trong_[size_t(x)] = 1, coVung = true;
  }
  float* row = cur_.data();
  float* next = coDuoi ? nxt_.data() : nullptr;
  char* out = bits_.data() + qsizetype(y) * n_;
  for (int x = 0; x < W_; ++x) {
    const float v = row[x];
    const bool inside = coVung && trong_[size_t(x)];
    const bool den = v < (inside ? kNguongAnh : kNguongChu);
    // x = 10 sets 0x20 in byte 1 of the row.
    if (den) out[x >> 3] = char(uchar(out[x >> 3]) | (0x80u >> (x & 7)));
    if (!inside) continue;
    // v = 100 prints black here and leaves 100 to share: 43.75 to the right, then 18.75, 31.25 and
    // 6.25 below. A pixel just outside the area can receive a share but passes none on.
    const float e = den ? v : v - 255.f;
    if (x + 1 < W_) row[x + 1] += e * 7.f / 16.f;
    if (next) {
      if (x > 0) next[x - 1] += e * 3.f / 16.f;
      next[x] += e * 5.f / 16.f;
      if (x + 1 < W_) next[x + 1] += e * 1.f / 16.f;
    }
  }
  std::swap(cur_, nxt_);
  daCat_ = y + 1;
}

QImage::Format dangDoc(const QImage& anh) {
  const QImage::Format f = anh.format();
  if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_RGBA8888) return f;
  // Premultiplied colours are undone first, since docDong applies alpha itself.
  return f == QImage::Format_ARGB32_Premultiplied || anh.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

QByteArray anhSangRasterNgay(const QImage& goc, const QList<QRectF>& vungAnh) {
  if (goc.isNull() || goc.width() <= 0 || goc.height() <= 0) return {};
  const QImage::Format f = dangDoc(goc);
  const QImage anh = f == goc.format() ? goc : goc.convertToFormat(f);
  if (anh.isNull()) return {};
  ChuyenRaster c(anh.width(), anh.height());
  for (int y = 0; y < anh.height(); ++y) c.dong(anh.constScanLine(y), f, vungAnh);
  return c.xong(vungAnh);
}

QCoro::Task<QByteArray> anhSangRaster(QImage anh, QList<QRectF> vungAnh) { co_return anhSangRasterNgay(anh, vungAnh); }

}  // namespace in_anh
