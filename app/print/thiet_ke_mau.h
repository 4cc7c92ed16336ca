#pragma once
// The template designer's working state, UI-free: copies of the store's bill template library
// and kitchen template, which of them is shown, the library actions (new, duplicate, rename,
// delete, the one used for printing), the one-at-a-time test print and the Save rule.
//
// Nothing here stores anything: the caller gets the edited copies from ketQua() after Save and
// stores them itself; leaving the designer drops them.
#include <optional>

#include <QString>

#include "print/mau_hoa_don.h"

// The designer's result after Save.
struct KetQuaThietKe {
  ThuVienMau thuVien;  // its dung names the template used for printing; every template has its logo
  MauHoaDon phieuBep;
};

class ThietKeMau {
 public:
  static constexpr int kSoMauToiDa = 8;
  // Longest library JSON that Save accepts (the store configuration sync's limit).
  static constexpr int kDaiToiDa = 58000;

  // Copies of the library and the kitchen template; every bill template without a logo gets
  // the logo of the library's template in use.
  ThietKeMau(const ThuVienMau& thuVien, const MauHoaDon& phieuBep, bool laBep);

  ThuVienMau tv;
  MauHoaDon bep;
  QString dangSua;     // id of the bill template shown
  bool laBep = false;  // the kitchen template is shown
  bool dangIn = false; // a test print runs

  // The bill template shown: the one of dangSua, else the first.
  MauHoaDon& mau();
  const MauHoaDon& mau() const;
  // The template the editor works on, and its identity ("bep", "hd-" + id): a new identity
  // starts a fresh editor.
  MauHoaDon& dangXem() { return laBep ? bep : mau(); }
  QString danhTinh() const;

  // Whether a new template may be made (fewer than 8).
  bool themDuoc() const { return tv.ds.size() < kSoMauToiDa; }
  // The proposed name: "Template " + (count + 1), or the shown template's name + " (2)".
  QString tenDeXuat(bool nhanBan) const;
  // Appends a new (the default bill) or duplicated template with the name and makes it the one
  // shown; the template used for printing does not change.
  void them(const QString& ten, bool nhanBan);
  void doiTen(const QString& ten) { mau().ten = ten; }
  // The shown template is the one used for printing (it cannot be deleted).
  bool laDangDung() const { return mau().id == tv.dung; }
  void dungDeIn() { tv.dung = mau().id; }
  // Removes the shown template and shows the one used for printing; refused (false) for the
  // template used for printing.
  bool xoa();

  // Starts a test print: false while one runs (the press is ignored).
  bool batDauIn();
  void xongIn() { dangIn = false; }

  // The library JSON fits the limit.
  bool luuDuoc() const { return tv.sangJson().size() <= kDaiToiDa; }
  KetQuaThietKe ketQua() const { return {tv, bep}; }

  // A typed name with the blanks at both ends removed; none when nothing is left.
  static std::optional<QString> tenHopLe(const QString& typed);

 private:
  QString logoGoc_;
};
