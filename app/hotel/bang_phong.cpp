/*
 * Keeps one store's room board current: a load runs at start, on each timer tick and on request,
 * and its result replaces the held board and the process-wide copy that the next screen starts
 * from. Each successful load then starts a background walk that fetches check-in options for rooms
 * ready to let. Every coroutine can outlive the object, so after each wait it tests a guarded
 * pointer before touching members.
 */
#include "hotel/bang_phong.h"

#include <QTimer>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "hotel/han_goi.h"

namespace nho_ks {

QHash<QString, SoDoPhong>& soDo() {
  static QHash<QString, SoDoPhong> m;
  return m;
}
QHash<QString, QDateTime>& soDoLuc() {
  static QHash<QString, QDateTime> m;
  return m;
}
QHash<qint64, TuyChonNhan>& tuyChonNhan() {
  static QHash<qint64, TuyChonNhan> m;
  return m;
}

// An age of 599,999 ms gives 599,999,000 and is fresh; 600,000 ms is stale, as is an entry without
// a valid time.
bool conMoi(const TuyChonNhan& e, const QDateTime& now) {
  // Compared in microseconds: fresh below 600,000,000 µs.
  return e.luc.isValid() && e.luc.msecsTo(now) * 1000 < 600'000'000LL;
}

void xoaHet() {
  soDo().clear();
  soDoLuc().clear();
  tuyChonNhan().clear();
}

}  // namespace nho_ks

namespace bang_phong {

const QList<std::pair<QString, QString>>& boLoc() {
  static const QList<std::pair<QString, QString>> kDs{{QStringLiteral("all"), QStringLiteral("All")},
                                                      {QStringLiteral("vacant"), QStringLiteral("Vacant")},
                                                      {QStringLiteral("occupied"), QStringLiteral("Occupied")},
                                                      {QStringLiteral("late"), QStringLiteral("Due out")},
                                                      {QStringLiteral("dirty"), QStringLiteral("Not clean")}};
  return kDs;
}

// The key "all", like an unknown one, falls through to true. "dirty" tests cleanliness alone, so
// an occupied room can pass it too.
bool quaLoc(const OPhong& p, const QString& tuKhoa, const std::optional<QString>& tang, const QString& loc) {
  if (!p.khop(tuKhoa)) return false;
  if (tang && p.tang != *tang) return false;
  if (loc == QLatin1String("vacant")) return p.trangThai() == TrangThaiPhong::trongSach;
  if (loc == QLatin1String("occupied")) return p.luot.has_value();
  if (loc == QLatin1String("late")) return p.trangThai() == TrangThaiPhong::quaGio;
  if (loc == QLatin1String("dirty")) return !p.sach();
  return true;
}

}  // namespace bang_phong

BangPhong::BangPhong(PosApi& api, std::optional<QString> khoaNho, Clock clock, QObject* parent)
    : QObject(parent), api_(api), khoaNho_(std::move(khoaNho)), clock_(std::move(clock)) {}

BangPhong::~BangPhong() { dung(); }

QDateTime BangPhong::bayGio() const { return QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_)); }

void BangPhong::batDau() {
  if (hien_) return;
  hien_ = true;
  if (khoaNho_) {
    const auto it = nho_ks::soDo().constFind(*khoaNho_);
    // No signal is sent here: the doi() at the start of the first load announces the cached board.
    if (it != nho_ks::soDo().constEnd()) {
      soDo_ = *it;
      luc_ = nho_ks::soDoLuc().value(*khoaNho_);
    }
  }
  app::chayNen(tai());
  henGio_ = new QTimer(this);
  henGio_->setInterval(chuKyMs);
  connect(henGio_, &QTimer::timeout, this, [this] {
    // A skipped tick is not made up when the dialog closes; the next one comes up to a full period
    // later.
    if (soHopMo_ == 0) app::chayNen(tai());
  });
  henGio_->start();
}

void BangPhong::dung() {
  hien_ = false;
  if (henGio_) henGio_->stop();
}

QCoro::Task<> BangPhong::tai() {
  if (dangTai_) {
    taiLai_ = true;
    co_return;
  }
  QPointer<BangPhong> self(this);
  do {
    // Cleared before the pass, so calls arriving during it set it again: three such calls give one
    // extra load.
    taiLai_ = false;
    auto mot = taiMot();
    co_await mot;
  } while (self && self->hien_ && self->taiLai_);
}

QCoro::Task<> BangPhong::taiMot() {
  QPointer<BangPhong> self(this);
  dangTai_ = true;
  emit doi();
  std::exception_ptr loi;
  std::optional<SoDoPhong> moi;
  try {
    auto goi = han_goi::trongHan(api_.layPhong({QStringLiteral("board")}), hanTaiMs);
    const Json data = co_await goi;
    if (!self) co_return;
    if (!hien_) {
      dangTai_ = false;
      co_return;
    }
    if (!data.is_object()) throw LoiDinhDang("the board is not an object");
    moi = SoDoPhong::tuJson(data);
  } catch (...) {
    loi = std::current_exception();
  }
  // A failed request skips the checks inside the try, so they are repeated before any member is
  // touched.
  if (!self) co_return;
  if (!hien_) {
    dangTai_ = false;
    co_return;
  }
  if (moi) {
    soDo_ = std::move(moi);
    loi_ = nullptr;
    luc_ = bayGio();
    if (khoaNho_) {
      nho_ks::soDo().insert(*khoaNho_, *soDo_);
      nho_ks::soDoLuc().insert(*khoaNho_, *luc_);
    }
  } else {
    // soDo_ and luc_ stay as they were, so the time still belongs to the board shown.
    loi_ = loi;
  }
  dangTai_ = false;
  emit doi();
  app::chayNen(napSanNhanPhong());
}

QCoro::Task<> BangPhong::napSanNhanPhong() {
  if (dangNapSan_ || !soDo_ || loi_) co_return;
  QPointer<BangPhong> self(this);
  dangNapSan_ = true;
  const QDateTime now = bayGio();
  // Copied because a load ending during a wait replaces soDo_; the API reference and clock are
  // taken out so that an answer can be cached after this object is gone.
  const QList<OPhong> rooms = soDo_->dsPhong;
  PosApi& api = api_;
  const Clock clock = clock_;
  int dem = 0;
  for (const OPhong& p : rooms) {
    if (p.khoa || p.luot || !p.sach() || p.khachDen) continue;
    const auto it = nho_ks::tuyChonNhan().constFind(p.id);
    if (it != nho_ks::tuyChonNhan().constEnd() && nho_ks::conMoi(*it, now)) continue;
    // dem counts answers fetched, so rooms with fresh entries do not use up the limit.
    if (!self || !self->hien_ || dem >= self->toiDaNapSan) break;
    try {
      auto goi = api.layPhong({QStringLiteral("rooms"), QString::number(p.id), QStringLiteral("checkin")});
      Json d = co_await goi;
      nho_ks::tuyChonNhan().insert(p.id, {std::move(d), QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock))});
      ++dem;
    } catch (...) {
      break;
    }
  }
  if (self) self->dangNapSan_ = false;
}
