#pragma once
// Jobs kept on disk until their outcome is known: one list in one local setting of the store's
// database, as JSON (the owner gives the form both ways).
//
// The list is read at the first use, and again when the database changes (a list read from one
// database is never written into another); a setting that cannot be parsed is logged and set
// aside (the list starts empty). After every change the owner writes the whole list, handed to
// the database before the first wait, so the newest list reaches the file last. A job is found
// by its request id (a member `req` of V).
//
// Everything runs on the UI loop. No operation raises: failures are logged under the owner's tag
// and reported as false. A store destroyed while it waits ends its wait with false.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <QList>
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

}  // namespace kho_viec

// The part of the store that does not depend on the job type: the setting, read and written.
class KhoViecGoc {
 public:
  struct Cach {
    QString khoa;  // the setting's key
    QString tag;   // the log's tag
    QString ten;   // what the log calls the jobs ("deposit jobs")
    std::function<std::shared_ptr<AppDb>()> db;
  };
  explicit KhoViecGoc(Cach cach) : cach_(std::move(cach)) {}
  KhoViecGoc(const KhoViecGoc&) = delete;
  KhoViecGoc& operator=(const KhoViecGoc&) = delete;

  std::shared_ptr<AppDb> db() const { return cach_.db ? cach_.db() : nullptr; }

 protected:
  // A read of the setting: ok when the list is in memory (now or before); moi when it was read
  // now (j: the setting's JSON, null when it is empty or unreadable).
  struct DocRa {
    bool ok = false;
    bool moi = false;
    Json j;
  };
  QCoro::Task<DocRa> docRa();
  // Writes text as the setting, into the database the list was read from.
  QCoro::Task<bool> ghiRa(QString text);
  // Expires with the store: checked after every wait.
  std::weak_ptr<int> conSong() const { return song_; }

 private:
  Cach cach_;
  std::weak_ptr<AppDb> napTu_;  // the database the list was read from
  bool daNap_ = false;
  std::shared_ptr<int> song_ = std::make_shared<int>(0);
};

template <class V>
class KhoViec : public KhoViecGoc {
 public:
  KhoViec(Cach cach, std::function<Json(const QList<V>&)> goi, std::function<QList<V>(const Json&)> doc)
      : KhoViecGoc(std::move(cach)), goi_(std::move(goi)), doc_(std::move(doc)) {}

  // Reads the list unless it is in memory from the current database.
  QCoro::Task<bool> nap() {
    const std::weak_ptr<int> song = conSong();
    auto job = docRa();
    DocRa r = co_await job;
    if (song.expired()) co_return false;
    if (r.moi) ds_ = r.j.is_null() ? QList<V>{} : doc_(r.j);
    co_return r.ok;
  }
  // Writes the whole list (false before it was read from the current database).
  QCoro::Task<bool> ghi() {
    auto job = ghiRa(QString::fromStdString(goi_(ds_).dump()));
    co_return co_await job;
  }
  // Adds v and writes the list; a list that cannot be written drops v again (false).
  QCoro::Task<bool> themVaGhi(V v) {
    const std::weak_ptr<int> song = conSong();
    const QString req = v.req;
    ds_ << std::move(v);
    auto job = ghi();
    const bool daGhi = co_await job;
    if (song.expired()) co_return false;
    if (!daGhi) bo(req);
    co_return daGhi;
  }

  V* tim(const QString& req) {
    for (V& v : ds_)
      if (v.req == req) return &v;
    return nullptr;
  }
  void bo(const QString& req) {
    ds_.removeIf([&](const V& v) { return v.req == req; });
  }
  QList<V>& ds() { return ds_; }
  const QList<V>& ds() const { return ds_; }

 private:
  std::function<Json(const QList<V>&)> goi_;
  std::function<QList<V>(const Json&)> doc_;
  QList<V> ds_;
};
