#pragma once
// The sign-in screen: user name, password and chain code, the error box, the update box, the
// server address, the language and the close button. The sign-in rules are DangNhap's; the
// screen draws, keeps the fields and the focus, and opens the dialogs those rules ask for.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QWidget>

#include "api/loi_api.h"
#include "services/dang_nhap.h"
#include "services/session.h"
#include "services/tu_cap_nhat.h"

class ChanSai;
class PosApi;
class PrefStore;
class QAction;
class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QSpacerItem;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Session;

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  using Clock = std::function<qint64()>;  // milliseconds since 1970

  // capNhat may be null (no update box); dong ends the application (app::dongApp by default).
  LoginScreen(Session& session, PosApi& api, PrefStore& prefs, TuCapNhat* capNhat, ChanSai& chanSai,
              QWidget* parent = nullptr, Clock clock = {}, std::function<void()> dong = {});

  // The sign-in flow (the button, Enter in the chain-code field).
  QCoro::Task<> dangNhap();
  // Asks for a newer version and offers it (run at set-up).
  QCoro::Task<> hoiBanMoi();
  QCoro::Task<> capNhatNgay();
  QCoro::Task<> doiMayChu();

  const std::optional<LoiApi>& loi() const { return loi_; }
  // Why this screen came back (the words of the box over the fields); empty when it says nothing.
  QString viSaoHetPhien() const;
  bool dangXuLy() const { return dangXuLy_; }
  bool dangCaiBatBuoc() const;
  const std::optional<BanCapNhat>& banMoi() const { return banMoi_; }
  int tienDo() const { return tienDo_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  // Sizes for a screen lower than 820 (compact) or the normal ones.
  void datCoGon(bool compact);

 private:
  QCoro::Task<> nhac(QString title, QString message);
  void datLoi(std::optional<LoiApi> loi);
  void datDangXuLy(bool on);
  void capNhatNut();
  void veOCapNhat();
  void dichLai();
  void veMayChu();
  // The screen's side of the sign-in rules: the dialogs over this screen and the store switch.
  DangNhap::Cong cong();
  // The constructor's parts, in the order they stand on the screen.
  QHBoxLayout* taoThanhTren();
  QWidget* taoThe(QWidget* page);
  void taoOPhien(QWidget* card, QBoxLayout* cc);
  void vePhien();
  void taoCacO(QWidget* card, QBoxLayout* cc);
  void taoOLoi(QWidget* card, QBoxLayout* cc);
  void taoOCapNhat(QWidget* card, QBoxLayout* cc);
  void taoNutDangNhap(QWidget* card, QBoxLayout* cc);

  Session& session_;
  PrefStore& prefs_;
  TuCapNhat* capNhat_;
  std::function<void()> dong_;
  DangNhap quyTrinh_;

  QLineEdit* user_;
  QLineEdit* matKhau_;
  QLineEdit* quan_;
  QAction* mat_;
  QPushButton* mayChu_;
  QPushButton* nutDangNhap_;
  QPushButton* quenMatKhau_;
  QPushButton* nutDong_;
  QList<QPushButton*> ngonNgu_;
  QFrame* oPhien_;
  QLabel* phienChu_;
  // The session that ended before this screen came, until a sign-in starts.
  std::optional<Session::HetPhien> hetPhien_;
  QFrame* oLoi_;
  QLabel* loiIcon_;
  QLabel* loiThongBao_;
  QLabel* loiGoiY_;
  QLabel* loiChiTiet_;
  QFrame* oCapNhat_;
  QLabel* capNhatTieuDe_;
  QLabel* capNhatGhiChu_;
  QLabel* capNhatBatBuoc_;
  QPushButton* nutDeSau_;
  QPushButton* nutCapNhat_;
  QProgressBar* thanhTienDo_;
  QLabel* chuTienDo_;
  QLabel* labels_[8];
  QLabel* tieuDe_;
  QWidget* xoay_;
  QWidget* theKinh_;
  QBoxLayout* col_;
  QBoxLayout* cc_;
  QSpacerItem* gaps_[4];
  bool coGon_ = false;

  bool dangXuLy_ = false;
  std::optional<LoiApi> loi_;
  std::optional<BanCapNhat> banMoi_;
  int tienDo_ = -1;
  // Why the required version waits for "Update now" (its box says so): nothing failed; it was
  // handed to the installer and did not install (here, or at the last start), or the installer
  // did not start; its download failed; the disk refused its file; its file did not match its
  // checksum.
  enum class ChoBam { khong, khongCai, khongTai, khongGhi, saiBam };
  ChoBam choBam_ = ChoBam::khong;
  bool hienMatKhau_ = false;
  QPixmap nen_;
};
