#pragma once
// A drawn image to ESC/POS raster bytes: 1 bit a pixel, the leftmost pixel the top bit, a set
// bit black. Text, rules and codes are cut at a fixed threshold (crisp); the picture areas
// (photographs, the logo) are error-diffused (Floyd-Steinberg) so that their greys survive.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>

namespace in_anh {

// Threshold outside the picture areas (luminance below it prints black), and inside them.
inline constexpr float kNguongChu = 150;
inline constexpr float kNguongAnh = 128;
// Rows per GS v 0 band.
inline constexpr int kHangMoiDai = 128;

// ESC a 1, the image in bands of at most 128 rows (GS v 0 each), ESC a 0. Empty when the image
// has no pixels. Pixels are read a scan line at a time; transparent pixels count as white.
QByteArray anhSangRasterNgay(const QImage& anh, const QList<QRectF>& vungAnh);
QCoro::Task<QByteArray> anhSangRaster(QImage anh, QList<QRectF> vungAnh);

}  // namespace in_anh
