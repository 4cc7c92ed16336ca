#pragma once
// The room board's data and life, without widgets: the board held and the failure of the last
// load, the load with its 12-second limit, the last board of each store shown at once, the
// 30-second refresh that waits while a board dialog is open, the prefetch of the check-in
// options of vacant clean rooms, and the filter that chooses the rooms shown.
//
// Loads never overlap: a load asked for while one runs is remembered (once, however many times
// it is asked) and runs when that one ends. A failed load keeps the last board. Nothing here
// throws towards its caller.
#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "base/dong_ho.h"
#include "hotel/so_do_phong.h"

class PosApi;
class QTimer;

// The process-wide hotel caches: the last board per store (with its time) and the check-in
// options of a room (fetched without a booking line). Emptied at sign-in and at a store switch.
namespace nho_ks {

struct TuyChonNhan {
  Json d;
  QDateTime luc;
};
QHash<QString, SoDoPhong>& soDo();
QHash<QString, QDateTime>& soDoLuc();
QHash<qint64, TuyChonNhan>& tuyChonNhan();
// An options entry is fresh while younger than 10 minutes (exactly 10 minutes is stale).
bool conMoi(const TuyChonNhan& e, const QDateTime& now);
void xoaHet();

}  // namespace nho_ks

namespace bang_phong {

// The state filters, in tab order: (key, label).
const QList<std::pair<QString, QString>>& boLoc();
// Whether a room passes the search text, the floor and the state filter.
bool quaLoc(const OPhong& p, const QString& tuKhoa, const std::optional<QString>& tang, const QString& loc);

}  // namespace bang_phong

class BangPhong : public QObject {
  Q_OBJECT
 public:
  // khoaNho: the key of the last-board cache (the store id), none for no caching.
  BangPhong(PosApi& api, std::optional<QString> khoaNho, Clock clock = {}, QObject* parent = nullptr);
  ~BangPhong() override;

  // Limits and periods in milliseconds; a test shortens them before batDau.
  int hanTaiMs = 12'000;
  int chuKyMs = 30'000;
  int toiDaNapSan = 24;

  // Set-up: the cached board of the store at once, a first load, the periodic refresh.
  void batDau();
  // Tear-down: the timer stops; answers that arrive later change nothing.
  void dung();
  bool dangHien() const { return hien_; }

  // Loads the board. A call while a load runs returns at once and asks for one more load
  // after it.
  QCoro::Task<> tai();
  // The walk over vacant clean rooms that fetches their check-in options (at most
  // toiDaNapSan per run; the first failure ends it).
  QCoro::Task<> napSanNhanPhong();

  const std::optional<SoDoPhong>& soDo() const { return soDo_; }
  std::exception_ptr loi() const { return loi_; }
  bool dangTai() const { return dangTai_; }
  const std::optional<QDateTime>& luc() const { return luc_; }
  bool online() const { return soDo_.has_value() && !loi_; }
  bool dangNapSan() const { return dangNapSan_; }

  // Board dialogs open now; the timer skips its reload while any is open.
  void moHop() { ++soHopMo_; }
  void dongHop() { --soHopMo_; }
  int soHopMo() const { return soHopMo_; }

  // The filters of the display.
  QString boLoc = QStringLiteral("all");
  std::optional<QString> tang;

  PosApi& api() { return api_; }
  QDateTime bayGio() const;

 signals:
  // Something shown changed: the board, the error, the loading flag.
  void doi();

 private:
  QCoro::Task<> taiMot();

  PosApi& api_;
  std::optional<QString> khoaNho_;
  Clock clock_;
  std::optional<SoDoPhong> soDo_;
  std::exception_ptr loi_;
  bool dangTai_ = false;
  bool taiLai_ = false;
  std::optional<QDateTime> luc_;
  QTimer* henGio_ = nullptr;
  int soHopMo_ = 0;
  bool dangNapSan_ = false;
  bool hien_ = false;
};
