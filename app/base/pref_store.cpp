/*
 * Keeps preferences as one JSON object in memory, read from its file by the first job that needs
 * it and written back whole on a change. The typed getters and setters are thin wrappers that
 * convert values and go through get and set. Those two post a job to the single worker, where load
 * runs first, so the shared State needs no lock. Failures leave the job as data (text or an
 * exception_ptr) and are thrown again in the awaiting coroutine.
 */
#include "base/pref_store.h"

#include <cerrno>

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/app_folders.h"
#include "base/chay_nen.h"
#include "base/ghi_dia.h"
#include "base/nhat_ky_app.h"
#include "base/serial_worker.h"

// loaded turns true only once data is usable, so a failed read is tried again by the next job.
// After that the file is not read again, and outside edits to it go unseen.
struct PrefStore::State {
  bool loaded = false;
  Json data = Json::object();
};

namespace {

// With both members empty, the key is absent or holds null.
struct Outcome {
  std::optional<Json> value;
  QString error;
};

void load(const QString& path, PrefStore::State& st) {
  if (st.loaded) return;
  QFile f(path);
  if (!f.exists()) {
    st.data = Json::object();
    st.loaded = true;
    return;
  }
  if (!f.open(QIODevice::ReadOnly)) throw PrefError("cannot read preferences: " + f.errorString().toStdString());
  const QByteArray bytes = f.readAll();
  f.close();
  // Valid JSON that is not an object, such as [1,2], counts as damaged too, since keys are looked
  // up in it.
  std::optional<Json> parsed = doc_json::phanTich(bytes);
  if (!parsed || !parsed->is_object()) {
    // A damaged file (a bad disk, an edit by hand) is set aside, never overwritten or deleted,
    // and the store starts empty: the terminal then signs in online again.
    const QString aside = path + QStringLiteral(".hong-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The name is exact only to the second, so a file already set aside under it makes this throw.
    // loaded then stays false and the damaged file stays in place.
    if (QFileInfo::exists(aside) || !QFile::rename(path, aside))
      throw PrefError("preferences file is damaged: " + path.toStdString());
    NhatKy::e(QStringLiteral("pref"), QStringLiteral("preferences file damaged: set aside as %1, starting empty")
                                          .arg(QFileInfo(aside).fileName()));
    st.data = Json::object();
    st.loaded = true;
    return;
  }
  st.data = std::move(*parsed);
  st.loaded = true;
}

// A write that reaches the disk ends a refusal told before; a refused one is told by the caller
// (a try again stays quiet while the disk still refuses).
void save(const QString& path, const Json& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const std::string text = data.dump(1);
  try {
    ghi_dia::ghiCaTep(path, QByteArrayView(text.data(), qsizetype(text.size())));
  } catch (const LoiGhiDia& e) {
    // The last argument marks a failed write; set reports and registers a retry only for those,
    // not for read errors.
    throw PrefError(std::string("cannot write preferences: ") + e.what(), e.soLoi, true);
  }
  ghi_dia::baoDuoc(ghi_dia::kCaiDat);
}

}  // namespace

PrefStore::PrefStore(QString filePath)
    : path_(std::move(filePath)), state_(std::make_shared<State>()), worker_(std::make_unique<SerialWorker>()) {}

PrefStore::~PrefStore() {
  ghi_dia::boThuLai(this);
  worker_->waitForDone();
}

PrefStore& PrefStore::chung() {
  static PrefStore store(app_folders::support() + "/" + kFileName);
  return store;
}

void PrefStore::flush() { worker_->waitForDone(); }

// Writes the last accepted contents, not the refused ones: with a=1 stored and a=2 refused, this
// writes a=1, and the caller must set a=2 again.
QCoro::Task<bool> PrefStore::thuGhiLai() {
  auto st = state_;
  const QString path = path_;
  auto job = worker_->run([st, path]() -> bool {
    try {
      load(path, *st);
      save(path, st->data);
      return true;
    } catch (...) {
      return false;
    }
  });
  co_return co_await job;
}

QCoro::Task<std::optional<Json>> PrefStore::get(QString key) {
  // The job gets its own hold on the state and a copy of the path, so it does not reach through
  // this.
  auto st = state_;
  const QString path = path_;
  const std::string k = key.toStdString();
  auto job = worker_->run([st, path, k]() -> Outcome {
    try {
      load(path, *st);
      auto it = st->data.find(k);
      if (it == st->data.end() || it->is_null()) return {};
      return {*it, {}};
    } catch (const std::exception& e) {
      return {std::nullopt, QString::fromStdString(e.what())};
    }
  });
  const Outcome out = co_await job;
  if (!out.error.isEmpty()) throw PrefError(out.error.toStdString());
  co_return out.value;
}

QCoro::Task<> PrefStore::set(QString key, std::optional<Json> value) {
  auto st = state_;
  const QString path = path_;
  const std::string k = key.toStdString();
  // The error as it was thrown (a failed write keeps its error number).
  auto job = worker_->run([st, path, k, value = std::move(value)]() -> std::exception_ptr {
    try {
      load(path, *st);
      // The change is made on a copy that replaces the data only after save returns, so memory
      // never holds a value the disk refused.
      Json next = st->data;
      if (value) next[k] = *value;
      else next.erase(k);
      // Setting an equal value or removing an absent key writes nothing.
      if (next == st->data) return {};
      save(path, next);
      st->data = std::move(next);
      return {};
    } catch (const PrefError& e) {
      // The red bar says it wherever the write came from.
      if (e.ghi) ghi_dia::baoLoi(ghi_dia::kCaiDat, ghi_dia::hetCho(e.soLoi), QString::fromUtf8(e.what()));
      return std::current_exception();
    } catch (const std::exception& e) {
      return std::make_exception_ptr(PrefError(e.what()));
    }
  });
  const std::exception_ptr error = co_await job;
  if (!error) co_return;
  try {
    std::rethrow_exception(error);
  } catch (const PrefError& e) {
    // The disk's catch-up writes the file again, as it is, until the disk takes it.
    if (e.ghi) ghi_dia::datThuLai(ghi_dia::kCaiDat, this, [this] { app::chayNen([](PrefStore* p) -> QCoro::Task<> {
      // The store arrives as a parameter because parameters live in the coroutine's frame, while
      // captures would end with the temporary lambda.
      auto retry = p->thuGhiLai();
      co_await retry;
    }(this)); });
    // The caller still gets the error, even with a retry registered.
    throw;
  }
}

QCoro::Task<std::optional<QString>> PrefStore::getString(QString key) {
  auto v = co_await get(std::move(key));
  // A string, number or boolean; an object or a list is no text.
  if (!v || v->is_structured()) co_return std::nullopt;
  co_return doc_json::vanBan(*v);
}

QCoro::Task<std::optional<qint64>> PrefStore::getInt(QString key) {
  auto v = co_await get(std::move(key));
  if (!v) co_return std::nullopt;
  co_return doc_json::soNguyenHoacChu(*v);
}

QCoro::Task<std::optional<bool>> PrefStore::getBool(QString key) {
  auto v = co_await get(std::move(key));
  if (!v) co_return std::nullopt;
  co_return doc_json::bat(*v);
}

QCoro::Task<std::optional<QStringList>> PrefStore::getStringList(QString key) {
  auto v = co_await get(std::move(key));
  if (!v) co_return std::nullopt;
  co_return doc_json::dsChuoi(*v);
}

QCoro::Task<> PrefStore::setString(QString key, QString value) {
  co_await set(std::move(key), Json(value.toStdString()));
}
QCoro::Task<> PrefStore::setInt(QString key, qint64 value) { co_await set(std::move(key), Json(value)); }
QCoro::Task<> PrefStore::setBool(QString key, bool value) { co_await set(std::move(key), Json(value)); }
QCoro::Task<> PrefStore::setStringList(QString key, QStringList value) {
  Json arr = Json::array();
  for (const auto& s : value) arr.push_back(s.toStdString());
  co_await set(std::move(key), std::move(arr));
}
QCoro::Task<> PrefStore::remove(QString key) { co_await set(std::move(key), std::nullopt); }

// A key stored as null gives false; an unreadable file throws instead.
QCoro::Task<bool> PrefStore::contains(QString key) {
  auto v = co_await get(std::move(key));
  co_return v.has_value();
}
