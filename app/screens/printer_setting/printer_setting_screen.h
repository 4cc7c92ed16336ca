#pragma once
// The printer settings page: the bill printer, its template and paper, the beep and discount
// style ("Print bill"), and the product groups, checks and test tickets of the kitchen printers
// ("Bar/kitchen Printer"), each tab with the live preview of its template and the way into the
// designer. The state and its rules are PrinterSettingScreenState's; this page draws it and
// redraws its left column after each change (the text fields and previews are kept).
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "print/luu_mau.h"
#include "print/printer_setting_state.h"

class KhungManHinh;
class NutBam;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class Text;
class ThanhTin;
class XemTruocMau;

class PrinterSettingScreen : public QWidget {
  Q_OBJECT
 public:
  // phu: the state's dependencies; unset ones take the program's own (database, print service,
  // back end, store choice, Windows printers, kitchen ticket composition).
  PrinterSettingScreen(luu_mau::VaoCaiDatMayIn vao, PrinterSettingScreenState::PhuThuoc phu = {}, QWidget* parent = nullptr);
  ~PrinterSettingScreen() override;

  PrinterSettingScreenState& trangThai() { return *st_; }
  NutBam* nutLuu() const { return luu_; }
  // 0 "Print bill", 1 "Bar/kitchen Printer".
  void chonTab(int tab);
  int tab() const;
  // The last message shown (for checks).
  QString tinNhan() const { return tinCuoi_; }
  QLineEdit* oIp() const { return ip_; }
  QLineEdit* oCong() const { return port_; }
  XemTruocMau* xemBill() const { return xemBill_; }
  XemTruocMau* xemBep() const { return xemBep_; }

  // The designer over this page; its result is taken and stored at once.
  QCoro::Task<> moThietKe(bool bep);
  // The product-group dialog of a printer.
  QCoro::Task<> suaNhom(KitchenPrinter p);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void veLai();
  void veBill(QVBoxLayout* col);
  void veBep(QVBoxLayout* col);
  void capNhatXem();
  void snack(const QString& text);
  QCoro::Task<> hienHop(QString text);
  QWidget* benPhai(bool bep);

  PrinterSettingScreenState* st_;
  NutBam* luu_;
  QList<NutBam*> nutTab_;
  QStackedWidget* than_;
  QWidget* cho_;
  QVBoxLayout* colBill_;
  QVBoxLayout* colBep_;
  QLineEdit* ip_;
  QLineEdit* port_;
  XemTruocMau* xemBill_ = nullptr;
  XemTruocMau* xemBep_ = nullptr;
  Text* tieuDeBill_ = nullptr;
  Text* tieuDeBep_ = nullptr;
  // The templates the previews show now: a new one (another id, paper or any edit) is shown.
  std::optional<MauHoaDon> daXemMau_, daXemBep_;
  ThanhTin* tin_;
  QString tinCuoi_;
  int tab_ = 0;
};

namespace printer_setting {
// Opens the page over the context's window; finishes when it is closed.
QCoro::Task<> moCaiDatMayIn(QWidget* context, luu_mau::VaoCaiDatMayIn vao);
}  // namespace printer_setting
