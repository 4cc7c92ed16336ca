#pragma once
// Jobs kept on disk until their outcome is known: one list in one local setting of a store's
// database file, as JSON (the owner gives the form both ways).
//
// There is one list per setting and file in the process (TepViec), shared by every store
// (KhoViec) over that file while anything holds it: a sales screen that signs out and in again
// finds the list of the one before it as it is in memory, with the jobs still in hand (being
// worked on in this process: a print on its way, a delay not yet run) marked as such, so that a
// start's settling leaves them to their work. A store reads the list at its first use, and again
// when its database changes; a setting that cannot be parsed is logged and set aside (the list
// starts empty).
//
// After every change the owner writes the whole list. The writes of one list run one at a time,
// each of the list as it is when it starts, so the newest list reaches the file last; a write
// answers with the outcome of the first write that started after the change. A list is only
// ever written into the file it was read from: through the connection it last used, else the
// newest connection a list was read through over that file, else a connection of its own (so a
// print that ends after its screen and the screen's database went marks its job done in its own
// store's file, never in the store signed in since).
//
// Everything runs on the UI loop. No operation raises: failures are logged under the owner's tag
// and reported as false. A store destroyed while it waits ends its wait with false; the list and
// its writes go on while anything holds it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include "base/doc_json.h"

class AppDb;

namespace kho_viec {

// The setting's form of jobs: an array with one object a job, as goiMot writes it.
template <class V, class F>
Json goiDs(const QList<V>& ds, F goiMot) {
  Json out = Json::array();
  for (const V& v : ds) {
    Json o = Json::object();
    goiMot(v, o);
    out.push_back(std::move(o));
  }
  return out;
}

// The jobs of that form: each object that docMot reads (none: passed over), in order; no array,
// no jobs.
template <class V, class F>
QList<V> docDs(const Json& ds, F docMot) {
  QList<V> out;
  if (!ds.is_array()) return out;
  for (const Json& o : ds)
    if (o.is_object())
      if (std::optional<V> v = docMot(o)) out << std::move(*v);
  return out;
}

// A job's id: its member req, unless the job's type has its own khoaViec (found by its namespace).
template <class V>
auto khoaViec(const V& v) -> decltype(QString(v.req)) {
  return v.req;
}

// After the store file was made anew (a damaged one set aside): every list kept in memory for
// that file is written to it again (each write as ghi does it, not awaited). The lists' number.
// Done by itself on the word of the rebuild (csdl_hong::tin) once any list exists.
int ghiLaiTep(const QString& file);

}  // namespace kho_viec

// The part of one list that does not depend on the job type: its file, the jobs in hand, and the
// writes, one at a time.
class TepViecGoc : public QObject, public std::enable_shared_from_this<TepViecGoc> {
  Q_OBJECT

 public:
  struct Cach {
    QString khoa;  // the setting's key
    QString tag;   // the log's tag
    QString ten;   // what the log calls the jobs ("deposit jobs")
    std::function<std::shared_ptr<AppDb>()> db;  // the store's current database
  };
  ~TepViecGoc() override;
  TepViecGoc(const TepViecGoc&) = delete;
  TepViecGoc& operator=(const TepViecGoc&) = delete;

  // The database file the list was read from.
  const QString& tep() const { return tep_; }

  // Jobs in hand: being worked on in this process. nhan answers false when one was already.
  bool dangLam(const QString& req) const { return dangLam_.contains(req); }
  bool nhan(const QString& req);
  void tha(const QString& req) { dangLam_.remove(req); }

  // Writes the whole list as it is when the write starts (see the file's comment).
  QCoro::Task<bool> ghi();
  // An open connection over the list's file, chosen as its writes choose theirs (the work of a
  // job reads its store's other settings through it); none when there is none.
  QCoro::Task<std::shared_ptr<AppDb>> ketNoiMo();

 signals:
  void daGhi();

 protected:
  TepViecGoc(const Cach& cach, QString tep, const std::shared_ptr<AppDb>& db);
  // The list's text.
  virtual std::string vanBan() const = 0;

 private:
  friend class KhoViecGoc;
  // Writes the text, choosing the connection as the file's comment says.
  QCoro::Task<bool> ghiQua(QString text);
  // The write through one connection: none when that connection is closed.
  QCoro::Task<std::optional<bool>> thuGhi(std::shared_ptr<AppDb> db, QString text);
  // Its own connection over the file, opened when missing; none when the file is gone.
  std::shared_ptr<AppDb> rieng();
  void datCsdl(const std::shared_ptr<AppDb>& db);

  QString khoa_, tag_, ten_, tep_;
  std::weak_ptr<AppDb> db_;      // the connection read or written through last
  std::shared_ptr<AppDb> rieng_;  // its own, once the others are closed
  QSet<QString> dangLam_;
  quint64 soDoi_ = 0;     // changes asked to be written
  quint64 daGhiDen_ = 0;  // changes covered by the writes that ended
  bool dangGhi_ = false;
  QMap<quint64, bool> ketQua_;  // the last writes' outcomes, by the last change each covered
};

// The list of one setting in one file, with its jobs of type V.
template <class V>
class TepViec : public TepViecGoc {
 public:
  TepViec(const Cach& cach, QString tep, const std::shared_ptr<AppDb>& db, std::function<Json(const QList<V>&)> goi,
          QList<V> ds)
      : TepViecGoc(cach, std::move(tep), db), goi_(std::move(goi)), ds_(std::move(ds)) {}

  QList<V>& ds() { return ds_; }
  const QList<V>& ds() const { return ds_; }
  V* tim(const QString& req) {
    using kho_viec::khoaViec;
    for (V& v : ds_)
      if (khoaViec(v) == req) return &v;
    return nullptr;
  }
  // Drops the job from the list (not written) and from the jobs in hand.
  void bo(const QString& req) {
    using kho_viec::khoaViec;
    ds_.removeIf([&](const V& v) { return khoaViec(v) == req; });
    tha(req);
  }
  // Puts v in place of the job of its id (one taken again keeps its place), else at the end, and
  // takes it in hand; not written.
  void datVaNhan(V v) {
    using kho_viec::khoaViec;
    const QString req = khoaViec(v);
    if (V* co = tim(req)) *co = std::move(v);
    else ds_ << std::move(v);
    nhan(req);
  }
  // Adds v and writes the list; a list that cannot be written drops v again (false).
  QCoro::Task<bool> themVaGhi(V v) {
    using kho_viec::khoaViec;
    const std::shared_ptr<TepViecGoc> giu = shared_from_this();
    const QString req = khoaViec(v);
    ds_ << std::move(v);
    auto job = ghi();
    const bool daGhi = co_await job;
    if (!daGhi) bo(req);
    co_return daGhi;
  }

 protected:
  std::string vanBan() const override { return goi_(ds_).dump(); }

 private:
  std::function<Json(const QList<V>&)> goi_;
  QList<V> ds_;
};

// What a store does without the job type: the list of the current database's file found or read.
class KhoViecGoc {
 public:
  using Cach = TepViecGoc::Cach;
  explicit KhoViecGoc(Cach cach) : cach_(std::move(cach)) {}
  KhoViecGoc(const KhoViecGoc&) = delete;
  KhoViecGoc& operator=(const KhoViecGoc&) = delete;

  // The store's current database.
  std::shared_ptr<AppDb> db() const;

 protected:
  // The list of db's file: the one in memory (co), else the setting read (j: null when empty or
  // unreadable); ok false when neither could be had.
  struct TimRa {
    bool ok = false;
    QString tep;
    std::shared_ptr<TepViecGoc> co;
    Json j;
  };
  QCoro::Task<TimRa> timTep(std::shared_ptr<AppDb> db);
  // A list made from what timTep read, registered for its file; the list in force for that file
  // (one made alongside may have come first).
  std::shared_ptr<TepViecGoc> dangKy(const std::shared_ptr<TepViecGoc>& tep);
  const Cach& cach() const { return cach_; }
  // Expires with the store: checked after every wait.
  std::weak_ptr<int> conSong() const { return song_; }

 private:
  Cach cach_;
  std::shared_ptr<int> song_ = std::make_shared<int>(0);
};

template <class V>
class KhoViec : public KhoViecGoc {
 public:
  KhoViec(Cach cach, std::function<Json(const QList<V>&)> goi, std::function<QList<V>(const Json&)> doc)
      : KhoViecGoc(std::move(cach)), goi_(std::move(goi)), doc_(std::move(doc)) {}

  // The list of the current database's file, read unless it is in memory.
  QCoro::Task<bool> nap() {
    const std::weak_ptr<int> song = conSong();
    const std::shared_ptr<AppDb> db = this->db();
    if (!db) co_return false;
    if (tep_ && napTu_.lock() == db) co_return true;
    auto job = timTep(db);
    TimRa r = co_await job;
    if (song.expired() || !r.ok) co_return false;
    if (!r.co) r.co = dangKy(std::make_shared<TepViec<V>>(cach(), r.tep, db, goi_, r.j.is_null() ? QList<V>{} : doc_(r.j)));
    std::shared_ptr<TepViec<V>> t = std::dynamic_pointer_cast<TepViec<V>>(r.co);
    if (!t) co_return false;  // the key of another kind of job
    tep_ = std::move(t);
    napTu_ = db;
    co_return true;
  }
  // Writes the whole list (false before it was read).
  QCoro::Task<bool> ghi() {
    const std::weak_ptr<int> song = conSong();
    const std::shared_ptr<TepViec<V>> t = tep_;
    if (!t) co_return false;
    auto job = t->ghi();
    const bool ok = co_await job;
    co_return ok && !song.expired();
  }
  // Adds v and writes the list; a list that cannot be written drops v again (false).
  QCoro::Task<bool> themVaGhi(V v) {
    const std::weak_ptr<int> song = conSong();
    const std::shared_ptr<TepViec<V>> t = tep_;
    if (!t) co_return false;
    auto job = t->themVaGhi(std::move(v));
    const bool ok = co_await job;
    co_return ok && !song.expired();
  }

  // nap, then the list in force; none when it could not be read.
  QCoro::Task<std::shared_ptr<TepViec<V>>> napTep() {
    auto job = nap();
    if (!co_await job) co_return std::shared_ptr<TepViec<V>>{};
    co_return tep_;
  }

  V* tim(const QString& req) { return tep_ ? tep_->tim(req) : nullptr; }
  void bo(const QString& req) {
    if (tep_) tep_->bo(req);
  }
  QList<V>& ds() { return tep_ ? tep_->ds() : rong_; }
  const QList<V>& ds() const { return tep_ ? tep_->ds() : rong_; }
  bool dangLam(const QString& req) const { return tep_ && tep_->dangLam(req); }
  bool nhan(const QString& req) { return tep_ && tep_->nhan(req); }
  void tha(const QString& req) {
    if (tep_) tep_->tha(req);
  }
  // The list in force (none before it was read): work that outlives its store holds it and ends
  // through it.
  std::shared_ptr<TepViec<V>> tep() const { return tep_; }

 private:
  std::function<Json(const QList<V>&)> goi_;
  std::function<QList<V>(const Json&)> doc_;
  std::shared_ptr<TepViec<V>> tep_;
  std::weak_ptr<AppDb> napTu_;  // the database tep_ was found through
  QList<V> rong_;
};
