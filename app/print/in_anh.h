#pragma once
// A drawn image to ESC/POS raster bytes: 1 bit a pixel, the leftmost pixel the top bit, a set
// bit black. Text, rules and codes are cut at a fixed threshold (crisp); the picture areas
// (photographs, the logo) are error-diffused (Floyd-Steinberg) so that their greys survive.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <vector>

namespace in_anh {

// Threshold outside the picture areas (luminance below it prints black), and inside them.
inline constexpr float kNguongChu = 150;
inline constexpr float kNguongAnh = 128;
// Rows per GS v 0 band.
inline constexpr int kHangMoiDai = 128;

// The conversion row by row, top to bottom, for an image W x H that arrives a row at a time
// (a document drawn band by band): only two rows of luminance are held, the row being cut and
// the one below it that receives its diffused error. The picture areas given with a row must
// hold every area that reaches the row above it.
class ChuyenRaster {
 public:
  ChuyenRaster(int W, int H);
  // The next row's pixels (Format_RGB32, Format_ARGB32 or Format_RGBA8888).
  void dong(const uchar* line, QImage::Format f, const QList<QRectF>& vungAnh);
  // The raster bytes, once every row has been given.
  QByteArray xong(const QList<QRectF>& vungAnh);

 private:
  void docDong(const uchar* line, QImage::Format f, float* out) const;
  void cat(int y, bool coDuoi, const QList<QRectF>& vungAnh);
  int W_, H_, n_;
  int den_ = 0, daCat_ = 0;  // rows given, rows cut
  QByteArray bits_;
  std::vector<float> cur_, nxt_;
  std::vector<char> trong_;
};

// ESC a 1, the image in bands of at most 128 rows (GS v 0 each), ESC a 0. Empty when the image
// has no pixels. Pixels are read a scan line at a time; transparent pixels count as white.
QByteArray anhSangRasterNgay(const QImage& anh, const QList<QRectF>& vungAnh);
QCoro::Task<QByteArray> anhSangRaster(QImage anh, QList<QRectF> vungAnh);

}  // namespace in_anh
