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
  muiTenTrai = 0xe5cb,   // chevron_left
  kienHang = 0xe1a1,     // inventory_2: a parcel
  nhaHang = 0xe56c,      // restaurant: knife and fork
  haiNguoi = 0xe7fb,     // people
  hoaDonDai = 0xef6e,    // receipt_long
  timTrang = 0xe880,     // find_in_page
  giuong = 0xefdf,       // bed
  dongBo = 0xe627,       // sync
  mang = 0xe63e,         // wifi
  lamMoi = 0xe5d5,       // refresh
  radioChon = 0xe837,    // radio_button_checked
  radioTrong = 0xe836,   // radio_button_unchecked
  banPhim = 0xe312,      // keyboard
  muiTenXuong = 0xe5db,  // arrow_downward
  manhGhep = 0xe87b,     // extension: a puzzle piece
  mayTinhTien = 0xf17e,  // point_of_sale
  matTroi = 0xe518,      // light_mode
  matTrang = 0xe51c,     // dark_mode
  tuongPhan = 0xeb37,    // contrast
  caiDat = 0xe8b8,       // settings
  nguon = 0xe8ac,        // power_settings_new
  canhBao = 0xe002,      // warning
  luoi = 0xe9b0,         // grid_view
  themNguoi = 0xe7fe,    // person_add
  nhomNguoi = 0xe7ef,    // group
  danhMuc = 0xe574,      // category
  cong = 0xe145,         // add
  tich = 0xe86c,         // check_circle
  ban = 0xea10,          // table_restaurant
  khachSan = 0xe53a,     // hotel
  mangLan = 0xeb2f,      // lan
  hoTro = 0xf0e2,        // support_agent
  dienThoai = 0xe324,    // phone_android
  maQr = 0xef6b,         // qr_code
  dongHo = 0xe8b5,       // schedule
  taiLen = 0xe2c6,       // file_upload
  phucVu = 0xeb49,       // room_service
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
