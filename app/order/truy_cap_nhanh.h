#pragma once
// The quick-access launcher's entries without widgets: six named groups of labelled buttons,
// each naming the sales-screen task it starts. Which entries are offered, and the customer
// display's label, follow the permissions and the display at the moment the launcher opens.
#include <QList>
#include <QString>

namespace truy_cap_nhanh {

// The task of an entry, in the launcher's order.
enum class Viec {
  datBan,         // "Book Table"
  xepBan,         // "Arrange Table"
  traHang,        // "Return"
  themMon,        // "Add Product"
  themDichVu,     // "Add Service"
  themNhomMon,    // "Add Product Category"
  themKhach,      // "Add Customer"
  themNhomKhach,  // "Add Customer Category"
  caiMayIn,       // "Printer setup" (permission "printer")
  chiaMayIn,      // "Printer sharing" (permission "printer")
  thietBiNgoai,   // "Peripherals"
  dongBo,         // "Synchronize everything"
  thongKe,        // "Statistics"
  manHinhKhach,   // the customer display on or off
  phimTat,        // "Shortcuts"
  caiDongBo,      // "Sync setup"
};
inline constexpr int kSoViec = 16;

struct Muc {
  Viec viec;
  QString nhan;  // English; shown translated
};

struct Nhom {
  QString ten;  // English; shown translated, then in upper case
  QList<Muc> muc;
};

// The groups and their entries in order. choMayIn: the user may use "printer" (else the "Setup"
// group holds "Peripherals" alone); manKhachBat: the customer display is running.
QList<Nhom> cacNhom(bool choMayIn, bool manKhachBat);

// A group's header as shown: translated into the interface language, then in upper case.
QString tieuDe(const QString& ten);

}  // namespace truy_cap_nhanh
