#pragma once
// The payment dialog of one payer over the sales screen: method and currency chips, the amount
// due and its conversions, the typed amount and the change, the room grid or the debtor line,
// "Pay" and "Pay + Print", and the keypad. It draws HopThanhToanState and feeds it the taps.
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "db/tables.h"
#include "payment/hop_thanh_toan_state.h"

class AppDb;
class NutBam;
class QGridLayout;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class Text;

class HopThanhToan : public QWidget {
  Q_OBJECT
 public:
  // ketQua receives the result when the dialog is confirmed.
  HopThanhToan(VaoHopThanhToan vao, std::shared_ptr<std::optional<KetQuaTra>> ketQua, QWidget* parent = nullptr);
  // The closing: a prepaid charge left open is reversed.
  ~HopThanhToan() override;

  HopThanhToanState& state() { return s_; }
  // Redraws every part from the state.
  void ve();
  // A keypad key, a method chip, a currency chip, a room, confirming (as the taps do).
  void bam(const QString& key);
  void chonCach(const QString& key);
  void chonTien(const QString& code);
  void chonPhong(const PhongDangO& p);
  void xong(bool inHoaDon);
  // The Enter key: for "Prepaid" without a matching card it looks the code up, else "Pay".
  void traBangEnter();
  // "Check" of the card box: looks the typed card code up.
  void traCuuThe();
  // "Close": closes without a result, except while a prepaid request runs.
  void dongHop();
  // Opens the debtor picker and takes its answer while the dialog is open.
  void chonKhach();

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* e) override;

 private:
  void veChip();
  void veLuoiPhong();
  QWidget* hopThe();
  void datGiua();
  HopThanhToanState::Lay lay();

  HopThanhToanState s_;
  std::shared_ptr<std::optional<KetQuaTra>> ketQua_;
  bool moKhachLanDau_ = false;
  bool dangGoiCu_ = false;  // a prepaid request ran at the last redraw
  Text* tieuDe_ = nullptr;
  QVBoxLayout* chips_ = nullptr;
  Text* nhanChia_ = nullptr;
  Text* phaiTra_ = nullptr;
  Text* quyDoi_ = nullptr;
  QWidget* dongNhan_ = nullptr;
  Text* nhanNhan_ = nullptr;
  Text* giaTriNhan_ = nullptr;
  QWidget* dongThoi_ = nullptr;
  Text* giaTriThoi_ = nullptr;
  Text* thieu_ = nullptr;
  Text* dongPhong_ = nullptr;
  NutBam* dongKhach_ = nullptr;
  Text* chuKhach_ = nullptr;
  NutBam* nutTra_ = nullptr;
  NutBam* nutTraIn_ = nullptr;
  Text* chuEnter_ = nullptr;
  QStackedWidget* duoi_ = nullptr;
  QWidget* banPhim_ = nullptr;
  QWidget* luoiPhong_ = nullptr;
  QWidget* trong_ = nullptr;
  // The prepaid card box.
  QWidget* hopThe_ = nullptr;
  QLineEdit* oMaThe_ = nullptr;
  NutBam* nutKiem_ = nullptr;
  Text* chuKiem_ = nullptr;
  Text* chuChuThe_ = nullptr;
  Text* chuSoDu_ = nullptr;
  QWidget* dongPin_ = nullptr;
  QLineEdit* oPin_ = nullptr;
  Text* tinThe_ = nullptr;
  Text* goiYThe_ = nullptr;
  Text* chuTra_ = nullptr;
};

namespace hop_thanh_toan {

// Opens the dialog over the context's window; the result, or none when it was closed by
// "Close" or a tap outside.
QCoro::Task<std::optional<KetQuaTra>> hienHopThanhToan(VaoHopThanhToan vao, QWidget* context);

// The debtor picker: every local customer without a deletion time, a search by name or mobile,
// at most 200 rows. The chosen (customer id, name or id), or none.
QCoro::Task<std::optional<KhachNo>> chonKhachNo(std::shared_ptr<AppDb> db, QPointer<QWidget> context);

// The customer picker over the local customers without a deletion time: a search by name or
// mobile, at most 200 rows, one action "Cancel". The chosen customer, or none.
QCoro::Task<std::optional<Customer>> chonKhach(std::shared_ptr<AppDb> db, QPointer<QWidget> context, QString title);

// The customers the picker lists for a search text (trimmed, lower case; empty matches all).
QList<std::pair<QString, QString>> locKhach(const QList<std::pair<QString, QString>>& tenVaSdt, const QString& tim);

}  // namespace hop_thanh_toan
