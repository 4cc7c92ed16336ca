#pragma once
// The template designer: the full-screen page on which a store designs its library of bill
// templates and its kitchen ticket with the template editor, chooses the template used for
// printing, test-prints and saves. It works on copies and stores nothing: Save hands the result
// back, any other way out answers none.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "print/dong_hoa_don.h"
#include "print/mau_hoa_don.h"
#include "print/thiet_ke_mau.h"

class KhungManHinh;
class NutBam;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class Text;
class TrinhSuaMauHoaDon;

namespace mau_hoa_don {
class PhanDoan;

// The test print the designer runs: the template as it stands; none when printed, else the
// error text.
using InThuFn = std::function<QCoro::Task<std::optional<QString>>(MauHoaDon mau)>;

// Opens the designer full screen over the context's window; the result after Save, none when
// it was left otherwise.
QCoro::Task<std::optional<KetQuaThietKe>> hienThietKeHoaDon(QWidget* context, MauHoaDon phieuBep, HoaDonThu values,
                                                            InThuFn inThu, bool batDauBep, ThuVienMau thuVien);

// The page's body: the template bar and the editor.
class ThietKeHoaDon : public QWidget {
  Q_OBJECT
 public:
  ThietKeHoaDon(const ThuVienMau& thuVien, const MauHoaDon& phieuBep, HoaDonThu values, InThuFn inThu, bool batDauBep,
                QWidget* parent = nullptr);

  ThietKeMau& trangThai() { return st_; }
  TrinhSuaMauHoaDon* trinhSua() const { return sua_; }
  // The frame's bar buttons, "Print test" and "Save".
  NutBam* nutInThu() const { return inThu_; }
  NutBam* nutLuu() const { return luu_; }
  // The frame around (set once the page is framed): Save closes it.
  void datKhung(KhungManHinh* khung);
  // The result of Save.
  const std::optional<KetQuaThietKe>& ketQua() const { return *ketQua_; }
  // The same, shared: it outlives the page.
  std::shared_ptr<std::optional<KetQuaThietKe>> ketQuaChung() const { return ketQua_; }

  // The bar's actions.
  void chonLoai(bool bep);
  void chonMau(const QString& id);
  void dungDeIn();
  QCoro::Task<> moi(bool nhanBan);
  QCoro::Task<> doiTen();
  QCoro::Task<> xoa();
  QCoro::Task<> inThu();
  void luu();

  // The last message shown and the bar's pieces (for checks).
  QString tinNhan() const;
  bool xuongDong() const { return xuongDong_; }
  QComboBox* dsMau() const { return ds_; }
  QWidget* huyHieu() const { return huyHieu_; }
  QWidget* nutDungDeIn() const { return nutDung_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void veLai();
  void bao(const QString& text);
  QCoro::Task<std::optional<QString>> hoiTen(QString title, QString proposed);

  ThietKeMau st_;
  HoaDonThu values_;
  InThuFn inThuFn_;
  std::shared_ptr<std::optional<KetQuaThietKe>> ketQua_ = std::make_shared<std::optional<KetQuaThietKe>>();
  QPointer<KhungManHinh> khung_;
  QString danhTinh_;
  QVBoxLayout* col_;
  QGridLayout* thanh_;
  bool xuongDong_ = false;
  PhanDoan* loai_;
  QWidget* thanhHd_;
  QComboBox* ds_;
  QWidget* huyHieu_;
  QWidget* nutDung_;
  NutBam* inThu_;
  NutBam* luu_;
  Text* tinNhan_;
  QString tinGoc_;
  TrinhSuaMauHoaDon* sua_ = nullptr;
  int tinThe_ = 0;
};

}  // namespace mau_hoa_don
