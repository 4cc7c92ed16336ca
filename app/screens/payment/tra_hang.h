#pragma once
// The customer return dialog: finds the invoice of a sale, takes the quantities that come back,
// the refund method, where the goods go, the reason and the approval password, and records the
// return at the back end, which answers its record. Returns need the back end: nothing is queued
// for later, but a return is kept on disk from before its request leaves (payment/tra_hang_cho),
// so that an answer never seen is found out with the same request id. The rules of the form are
// payment/tra_hang_state's.
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "base/doc_json.h"
#include "payment/tra_hang_state.h"

class NutBam;
class PosApi;
class TraHangCho;
class QLineEdit;
class QVBoxLayout;
class Text;
namespace man_hinh_phong {
class Nut;
}

class TraHang : public QWidget {
  Q_OBJECT
 public:
  // cho: the returns kept on disk (none: not kept).
  TraHang(PosApi& api, std::optional<qint64> userId, TraHangCho* cho = nullptr, QWidget* parent = nullptr);

  const TraHangState& state() const { return s_; }
  // Looks the typed invoice up (Enter in the search field and "Find"); nothing while a request
  // runs or for an empty text.
  QCoro::Task<> tim();
  // Records the return of the invoice shown; closes the dialog with the back end's record.
  QCoro::Task<> ghi();

 private:
  struct DongVe {
    Json line;
    Text* n = nullptr;
    NutBam* tru = nullptr;
    NutBam* cong = nullptr;
  };
  void veHoaDon();    // the invoice part, after a look-up
  void veDong(DongVe& d);
  void veLai();       // busy, error, estimate and the buttons
  QWidget* dongMon(const Json& line);

  PosApi& api_;
  std::optional<qint64> userId_;
  TraHangCho* cho_ = nullptr;
  TraHangState s_;
  bool dangGhi_ = false;
  QLineEdit* oTim_ = nullptr;
  QLineEdit* oLyDo_ = nullptr;
  QLineEdit* oMatKhau_ = nullptr;
  man_hinh_phong::Nut* nutTim_ = nullptr;
  man_hinh_phong::Nut* nutGhi_ = nullptr;
  QVBoxLayout* loiCho_ = nullptr;
  QVBoxLayout* hoaDonCho_ = nullptr;
  QWidget* form_ = nullptr;
  Text* uocTinh_ = nullptr;
  QList<DongVe> dong_;
};

namespace tra_hang {

// Opens the dialog; the back end's return record ("so", "goc", "ngay", "tien", "hoan_tien",
// "ly_do", "dong"), or none when it was closed without one (Cancel, a tap beside it).
QCoro::Task<std::optional<Json>> moTraHang(QWidget* context, PosApi& api, std::optional<qint64> userId,
                                           TraHangCho* cho = nullptr);

}  // namespace tra_hang
