#include "db/kho_viec.h"

#include <exception>
#include <optional>

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QHash>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"

namespace {

// The lists alive in the process, by setting and file. Never destroyed: a list held by a
// static of another file may end after this file's statics.
QHash<QString, std::weak_ptr<TepViecGoc>>& soTep() {
  static auto* const m = new QHash<QString, std::weak_ptr<TepViecGoc>>();
  return *m;
}

// The newest connection a list was read through, by file.
QHash<QString, std::weak_ptr<AppDb>>& ketNoiMoi() {
  static auto* const m = new QHash<QString, std::weak_ptr<AppDb>>();
  return *m;
}

QString khoaSo(const QString& khoa, const QString& tep) { return khoa + QChar(0x1f) + tep; }

// One name for one file; a database without a file of its own (in memory) is a file of its own.
QString tenTep(const QString& duong, const std::shared_ptr<AppDb>& db) {
  if (duong.isEmpty() || duong.startsWith(QLatin1Char(':')))
    return QStringLiteral("@%1").arg(quintptr(db.get()));
  const QFileInfo f(duong);
  const QString c = f.canonicalFilePath();
  return c.isEmpty() ? f.absoluteFilePath() : c;
}

QString chuLoi(const std::exception& e) { return QString::fromUtf8(e.what()); }

constexpr int kGiuKetQua = 64;  // outcomes kept for the writes that waited on them

}  // namespace

// ---- the list ---------------------------------------------------------------------------------

TepViecGoc::TepViecGoc(const Cach& cach, QString tep, const std::shared_ptr<AppDb>& db)
    : khoa_(cach.khoa), tag_(cach.tag), ten_(cach.ten), tep_(std::move(tep)), db_(db) {}

TepViecGoc::~TepViecGoc() {
  const QString k = khoaSo(khoa_, tep_);
  if (soTep().value(k).expired()) soTep().remove(k);
}

bool TepViecGoc::nhan(const QString& req) {
  if (dangLam_.contains(req)) return false;
  dangLam_.insert(req);
  return true;
}

void TepViecGoc::datCsdl(const std::shared_ptr<AppDb>& db) {
  db_ = db;
  // A store's connection over the file is back: its own goes once its writes ended.
  if (rieng_ && rieng_ != db) rieng_.reset();
}

QCoro::Task<bool> TepViecGoc::ghi() {
  const std::shared_ptr<TepViecGoc> giu = shared_from_this();
  const quint64 can = ++soDoi_;
  while (daGhiDen_ < can) {
    if (dangGhi_) {
      auto cho = qCoro(this, &TepViecGoc::daGhi);
      co_await cho;
      continue;
    }
    dangGhi_ = true;
    const quint64 den = soDoi_;
    auto job = ghiQua(QString::fromStdString(vanBan()));
    const bool ok = co_await job;
    dangGhi_ = false;
    daGhiDen_ = den;
    ketQua_.insert(den, ok);
    while (ketQua_.size() > kGiuKetQua) ketQua_.erase(ketQua_.begin());
    emit daGhi();
  }
  // The first write that covered this change.
  const auto it = ketQua_.lowerBound(can);
  co_return it != ketQua_.end() && it.value();
}

QCoro::Task<std::optional<bool>> TepViecGoc::thuGhi(std::shared_ptr<AppDb> db, QString text) {
  try {
    auto job = db->setSetting(khoa_, std::move(text));
    co_await job;
  } catch (const DbError&) {
    co_return std::nullopt;  // closed: another connection
  } catch (const std::exception& e) {
    NhatKy::w(tag_, ten_ + QStringLiteral(" not written: ") + chuLoi(e));
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> TepViecGoc::ghiQua(QString text) {
  // The connection it was read or last written through.
  const std::shared_ptr<AppDb> cu = db_.lock();
  if (cu) {
    auto job = thuGhi(cu, text);
    const std::optional<bool> r = co_await job;
    if (r) co_return *r;
  }
  // The newest connection a list was read through over the same file (the store signed in
  //    again).
  if (const std::shared_ptr<AppDb> moi = ketNoiMoi().value(tep_).lock(); moi && moi != cu) {
    db_ = moi;
    auto job = thuGhi(moi, text);
    const std::optional<bool> r = co_await job;
    if (r) co_return *r;
  }
  // A connection of its own over the file (its store signed out or switched).
  const std::shared_ptr<AppDb> r = rieng();
  if (!r) co_return false;
  auto job = thuGhi(r, text);
  const std::optional<bool> kq = co_await job;
  if (!kq) NhatKy::w(tag_, ten_ + QStringLiteral(" not written: ") + tep_ + QStringLiteral(" cannot be opened"));
  co_return kq.value_or(false);
}

std::shared_ptr<AppDb> TepViecGoc::rieng() {
  if (!rieng_) {
    if (!QFileInfo::exists(tep_)) {
      NhatKy::w(tag_, ten_ + QStringLiteral(": their database is closed and ") + tep_ + QStringLiteral(" is gone"));
      return nullptr;
    }
    rieng_ = AppDb::overFile(tep_);
    NhatKy::i(tag_, ten_ + QStringLiteral(": their database is closed, ") + tep_ + QStringLiteral(" is opened for them"));
  }
  db_ = rieng_;
  return rieng_;
}

QCoro::Task<std::shared_ptr<AppDb>> TepViecGoc::ketNoiMo() {
  const std::shared_ptr<TepViecGoc> giu = shared_from_this();
  const std::shared_ptr<AppDb> cu = db_.lock();
  const std::shared_ptr<AppDb> moi = ketNoiMoi().value(tep_).lock();
  for (const std::shared_ptr<AppDb>& db : {cu, moi}) {
    if (!db) continue;
    try {
      auto job = db->duongDan();
      co_await job;
      db_ = db;
      co_return db;
    } catch (const std::exception&) {
      // Closed: the next one.
    }
  }
  co_return rieng();
}

// ---- the store --------------------------------------------------------------------------------

std::shared_ptr<AppDb> KhoViecGoc::db() const { return cach_.db ? cach_.db() : nullptr; }

QCoro::Task<KhoViecGoc::TimRa> KhoViecGoc::timTep(std::shared_ptr<AppDb> db) {
  const std::weak_ptr<int> song = song_;
  TimRa r;
  QString duong;
  try {
    auto job = db->duongDan();
    duong = co_await job;
  } catch (const std::exception& e) {
    // The owner may be gone (its screen closed the store file): nothing of it is used then.
    if (!song.expired()) NhatKy::w(cach_.tag, cach_.ten + QStringLiteral(" not read: ") + chuLoi(e));
    co_return r;
  }
  if (song.expired()) co_return r;
  r.tep = tenTep(duong, db);
  ketNoiMoi().insert(r.tep, db);
  const QString k = khoaSo(cach_.khoa, r.tep);
  const auto trongBoNho = [&]() -> bool {
    r.co = soTep().value(k).lock();
    if (!r.co) return false;
    r.co->datCsdl(db);
    r.ok = true;
    return true;
  };
  if (trongBoNho()) co_return r;
  std::optional<QString> text;
  try {
    auto job = db->getSetting(cach_.khoa);
    text = co_await job;
  } catch (const std::exception& e) {
    if (!song.expired()) NhatKy::w(cach_.tag, cach_.ten + QStringLiteral(" not read: ") + chuLoi(e));
    co_return r;
  }
  if (song.expired()) co_return r;
  if (trongBoNho()) co_return r;  // a read that ran alongside came first
  if (text && !text->trimmed().isEmpty()) {
    std::optional<Json> j = doc_json::phanTich(QByteArrayView(text->toUtf8()));
    if (!j) NhatKy::w(cach_.tag, cach_.ten + QStringLiteral(" unreadable, set aside: ") + text->left(200));
    else r.j = std::move(*j);
  }
  r.ok = true;
  co_return r;
}

std::shared_ptr<TepViecGoc> KhoViecGoc::dangKy(const std::shared_ptr<TepViecGoc>& tep) {
  // A store file made anew (a damaged one set aside) gets every list kept in memory for it again.
  static const bool nghe = [] {
    QObject::connect(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai, &csdl_hong::tin(),
                     [](const QString& file) { kho_viec::ghiLaiTep(file); });
    return true;
  }();
  (void)nghe;
  const QString k = khoaSo(cach_.khoa, tep->tep());
  if (std::shared_ptr<TepViecGoc> co = soTep().value(k).lock()) return co;
  soTep().insert(k, tep);
  return tep;
}

namespace kho_viec {

int ghiLaiTep(const QString& file) {
  const QFileInfo f(file);
  const QString ten = f.canonicalFilePath().isEmpty() ? f.absoluteFilePath() : f.canonicalFilePath();
  int n = 0;
  for (const std::weak_ptr<TepViecGoc>& w : soTep()) {
    const std::shared_ptr<TepViecGoc> t = w.lock();
    if (!t || t->tep() != ten) continue;
    app::chayNen([](std::shared_ptr<TepViecGoc> t) -> QCoro::Task<> {
      auto job = t->ghi();
      co_await job;
    }(t));
    ++n;
  }
  return n;
}

}  // namespace kho_viec
