#pragma once
// The dialog "Store server (LAN)": this terminal's live LAN status, the role rows (a manager
// changes the role), on the store server the pairing code and the tablet PIN, on a client the
// manual address and pairing by code. Everything is done by the LAN manager; the dialog keeps no
// setting of its own. It is redrawn on every status change and every second.
//
// Beyond the plain dialog: only a manager opens a pairing code, and a role change whose question
// could not be shown (the dialog closed while the "lan" document was read) is dropped. Another
// terminal of the store with this one's number or device key is said under the status; on the
// one stopped for it a manager makes this computer a new terminal.
#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>

class QLineEdit;
class QTimer;
class QuanLyLan;
class Text;
class NutBam;

namespace man_hinh_may_chu_quan {

struct TuyChon {
  // The LAN manager; none: QuanLyLan::chung().
  QuanLyLan* lan = nullptr;
  // The signed-in user is a store manager, and this terminal's number; none: the session's.
  std::function<bool()> laQuanLy;
  std::function<std::optional<qint64>()> posNo;
  // Run after a role change has been applied (the sales screen makes its table sync).
  std::function<QCoro::Task<>(QString)> sauDoiVai;
  // Makes this computer a new terminal (a new device key, a number of its own from the back
  // end) and answers the number; throws the reason. None: thiet_bi_moi::lam over the app's
  // services, then the whole application rebuilt under the new number.
  std::function<QCoro::Task<qint64>()> lamMayMoi;
  int nhipMs = 1000;
};

// Shows the dialog over the context's window; completes when it is closed.
QCoro::Task<> moManHinhMayChuQuan(QWidget* context, TuyChon tuyChon = {});

}  // namespace man_hinh_may_chu_quan

class ManHinhMayChuQuan : public QWidget {
  Q_OBJECT

 public:
  explicit ManHinhMayChuQuan(man_hinh_may_chu_quan::TuyChon tuyChon, QWidget* parent = nullptr);
  ~ManHinhMayChuQuan() override;

  // Read by tests.
  bool coPin() const { return coPin_; }
  bool dangLam() const { return dangLam_; }
  const std::optional<QString>& thongBaoLoi() const { return thongBaoLoi_; }

  // The role change of a role row (tests call it as a tap would).
  QCoro::Task<> doiVai(QString vai);
  // "Make this a new terminal" of a terminal stopped for another one with its number.
  QCoro::Task<> lamMayMoi();

 private:
  QuanLyLan& lan() const;
  bool quanLy() const;
  // The layer that shows the dialog has been closed.
  bool daDong() const;
  void ve();
  QWidget* tieuDe(const QString& text);
  QWidget* theTrangThai();
  QWidget* theTrung();
  QWidget* chonVai(const QString& vai, const char* title, const char* moTa);
  QWidget* ghepPhiaChu();
  QWidget* tablet();
  QWidget* ghepPhiaKhach();
  QCoro::Task<bool> hoi(QString title, QString text);
  QCoro::Task<> lam(std::function<QCoro::Task<>()> viec);
  QCoro::Task<> batPin();
  QCoro::Task<> tatPin();

  man_hinh_may_chu_quan::TuyChon tc_;
  QLineEdit* oDiaChiTay_ = nullptr;
  QLineEdit* oDiaChiGhep_ = nullptr;
  QLineEdit* oMaGhep_ = nullptr;
  QLineEdit* oPin_ = nullptr;
  bool coPin_ = false;
  std::optional<QString> maGhep_;
  QTimer* nhip_ = nullptr;
  bool dangLam_ = false;
  std::optional<QString> thongBaoLoi_;

  // What ve() updates.
  struct The;
  The* the_ = nullptr;
};
