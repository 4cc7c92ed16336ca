#pragma once
// The interface's icons, drawn from the Material Icons font that start-up loads from the assets.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>

class QLabel;
class QWidget;

namespace bieu_tuong {

enum class Ma : char16_t {
  khoa = 0xe897,         // lock
  moKhoa = 0xe898,       // lock_open
  nguoi = 0xe7fd,        // person
  cuaHang = 0xea12,      // storefront
  quay = 0xe8d1,         // store
  mat = 0xe8f4,          // visibility
  matGach = 0xe8f5,      // visibility_off
  matMang = 0xe648,      // wifi_off
  loi = 0xe000,          // error
  capNhat = 0xe923,      // update
  taiVe = 0xe2c4,        // file_download
  chiaKhoa = 0xe0da,     // vpn_key
  theTen = 0xea67,       // badge
  doiNguoi = 0xe9ed,     // switch_account
  tim = 0xe8b6,          // search
  muiTenPhai = 0xe5cc,   // chevron_right
  dong = 0xe5cd,         // close
};

// The font family of the icons.
inline constexpr const char* kFamily = "Material Icons";
QFont font(int px);
// The icon as a picture px logical pixels square.
QPixmap anh(Ma ma, const QColor& mau, int px, qreal dpr = 1);
QIcon icon(Ma ma, const QColor& mau, int px);
// A label that shows one icon.
QLabel* nhan(Ma ma, const QColor& mau, int px, QWidget* parent = nullptr);
void datNhan(QLabel* label, Ma ma, const QColor& mau, int px);

}  // namespace bieu_tuong
