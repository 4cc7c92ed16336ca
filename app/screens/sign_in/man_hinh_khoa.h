#pragma once
// The locked till: names the staff member and the store, unlocks with the offline password
// (the rule and its slow-down are dang_nhap::moKhoa's) or hands over to the sign-in screen.
// The back action does not close it.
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

 private:
  void datLoi(const QString& loi);
  void datDangXuLy(bool on);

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
};
