#include "print/in_anh.h"

#include <cmath>
#include <algorithm>
#include <vector>

namespace in_anh {

QByteArray anhSangRasterNgay(const QImage& goc, const QList<QRectF>& vungAnh) {
  if (goc.isNull() || goc.width() <= 0 || goc.height() <= 0) return {};
  QImage anh = goc;
  const QImage::Format f = anh.format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_RGBA8888)
    anh = anh.convertToFormat(f == QImage::Format_ARGB32_Premultiplied || anh.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                               : QImage::Format_RGB32);
  if (anh.isNull()) return {};
  const int W = anh.width();
  const int H = anh.height();
  const int n = (W + 7) / 8;
  const bool rgba = anh.format() == QImage::Format_RGBA8888;

  // Luminance, one float a pixel, read a scan line at a time.
  std::vector<float> L(size_t(W) * size_t(H));
  for (int y = 0; y < H; ++y) {
    const uchar* line = anh.constScanLine(y);
    float* out = L.data() + size_t(y) * size_t(W);
    for (int x = 0; x < W; ++x) {
      int r, g, b, a;
      if (rgba) {
        r = line[4 * x], g = line[4 * x + 1], b = line[4 * x + 2], a = line[4 * x + 3];
      } else {
        const QRgb px = reinterpret_cast<const QRgb*>(line)[x];
        r = qRed(px), g = qGreen(px), b = qBlue(px), a = anh.format() == QImage::Format_RGB32 ? 255 : qAlpha(px);
      }
      const float al = float(a) / 255.f;
      out[x] = (0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b)) * al + (1.f - al) * 255.f;
    }
  }

  QByteArray bits(qsizetype(n) * H, '\0');
  std::vector<char> trongVung(static_cast<size_t>(W), 0);
  for (int y = 0; y < H; ++y) {
    // Which pixels of this row lie in a picture area (left <= x < right, top <= y < bottom).
    std::fill(trongVung.begin(), trongVung.end(), 0);
    bool coVung = false;
    for (const QRectF& r : vungAnh) {
      if (!(r.top() <= y && y < r.bottom())) continue;
      const int x0 = std::max(0, int(std::ceil(r.left())));
      for (int x = x0; x < W && x < r.right(); ++x) trongVung[size_t(x)] = 1, coVung = true;
    }
    float* row = L.data() + size_t(y) * size_t(W);
    float* next = y + 1 < H ? row + W : nullptr;
    char* out = bits.data() + qsizetype(y) * n;
    for (int x = 0; x < W; ++x) {
      const float v = row[x];
      const bool inside = coVung && trongVung[size_t(x)];
      const bool den = v < (inside ? kNguongAnh : kNguongChu);
      if (den) out[x >> 3] = char(uchar(out[x >> 3]) | (0x80u >> (x & 7)));
      if (!inside) continue;
      const float e = den ? v : v - 255.f;
      if (x + 1 < W) row[x + 1] += e * 7.f / 16.f;
      if (next) {
        if (x > 0) next[x - 1] += e * 3.f / 16.f;
        next[x] += e * 5.f / 16.f;
        if (x + 1 < W) next[x + 1] += e * 1.f / 16.f;
      }
    }
  }

  QByteArray o;
  o.reserve(bits.size() + (H / kHangMoiDai + 1) * 8 + 6);
  o.append("\x1b\x61\x01", 3);
  for (int y0 = 0; y0 < H; y0 += kHangMoiDai) {
    const int rows = std::min(kHangMoiDai, H - y0);
    o.append("\x1d\x76\x30\x00", 4);
    o.append(char(n % 256)).append(char(n / 256)).append(char(rows % 256)).append(char(rows / 256));
    o.append(bits.constData() + qsizetype(y0) * n, qsizetype(rows) * n);
  }
  o.append("\x1b\x61\x00", 3);
  return o;
}

QCoro::Task<QByteArray> anhSangRaster(QImage anh, QList<QRectF> vungAnh) { co_return anhSangRasterNgay(anh, vungAnh); }

}  // namespace in_anh
