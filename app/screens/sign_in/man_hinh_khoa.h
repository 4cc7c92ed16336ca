#pragma once
// The locked till: names the staff member and the store, unlocks with the offline password
// (the rule and its slow-down are dang_nhap::moKhoa's) or hands over to the sign-in screen.
// The back action does not close it. While it is shown it holds the keyboard: Tab walks only
// its own controls, and nothing of its window behind it (outside it and outside the dialogs
// over the window) takes the focus or a key.
#include <functional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

class ChanSai;
class NutBam;
class QAction;
class QSpacerItem;
class QLabel;
class QLineEdit;
class QPushButton;

class ManHinhKhoa : public QWidget {
  Q_OBJECT
 public:
  using KiemMatKhau = std::function<QCoro::Task<bool>(QString)>;
  using CoMatKhau = std::function<QCoro::Task<bool>()>;

  ManHinhKhoa(QString nhanVien, QString quan, KiemMatKhau kiemMatKhau, CoMatKhau coMatKhau, ChanSai& chanSai,
              QWidget* parent = nullptr, QDateTime khoaLuc = QDateTime::currentDateTime());

  QCoro::Task<> moKhoa();
  const QString& loi() const { return loi_; }
  bool dangXuLy() const { return dangXuLy_; }

 signals:
  // false: unlocked; true: "Sign in as another user".
  void xong(bool khacNguoi);

 protected:
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void datLoi(const QString& loi);
  void datDangXuLy(bool on);
  // A widget of this window behind the lock: not the lock or inside it, not in a dialog layer.
  bool sauKhoa(const QWidget* w) const;
  // The focus back on the password field (on the lock itself while the field is disabled).
  void layLaiPhim();

  KiemMatKhau kiemMatKhau_;
  CoMatKhau coMatKhau_;
  ChanSai& chanSai_;
  QDateTime khoaLuc_;
  QLineEdit* matKhau_;
  QLabel* loiLabel_;
  NutBam* nutMoKhoa_;
  QAction* nutMat_;
  QLabel* iconMoKhoa_;
  QLabel* chuMoKhoa_;
  QWidget* xoay_;
  QSpacerItem* loiCach_;
  QString loi_;
  bool anMatKhau_ = true;
  bool dangXuLy_ = false;
  bool daXong_ = false;
  bool dangLoc_ = false;  // the application's key filter is installed
};
