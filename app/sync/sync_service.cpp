#include "sync/sync_service.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <limits>
#include <memory>
#include <vector>

#include "api/pos_api.h"
#include "base/bo_nen.h"
#include "base/gioi_han.h"
#include "base/luong_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "base/notifier.h"
#include "sync/anh_mon.h"
#include "sync/doc_thuc_don.h"
#include "base/nhat_ky_app.h"
#include "services/session.h"
#include "base/chay_nen.h"
#include "platform/bo_nho.h"

using ngon_ngu::tr;

namespace {

const QString kTag = QStringLiteral("sync");

using doc_json::vanBan;

// A text that is not blank after trimming, trimmed.
std::optional<QString> khongTrong(const std::optional<QString>& v) {
  if (!v) return std::nullopt;
  const QString t = v->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

QString loiText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const PosApiException& x) {
    return x.toString();
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Rows [from, from + n) of a list, moved out of it.
template <typename T>
QList<T> lo(QList<T>& all, qsizetype from, qsizetype n) {
  QList<T> out;
  const qsizetype end = std::min(all.size(), from + n);
  out.reserve(end - from);
  for (qsizetype k = from; k < end; ++k) out << std::move(all[k]);
  return out;
}

bool biTuChoi(const QString& status) {
  return status == "invalid" || status == "location_forbidden" || status == "wrong_store" || status == "number_taken";
}

struct KetQuaDoc {
  ThucDonDoc doc;
  std::exception_ptr loi;
};

// The rows of a catalog reply. An error envelope or an odd shape is read whole, so it fails
// exactly as the endpoint does.
std::shared_ptr<KetQuaDoc> docThucDon(QByteArray body) {
  auto r = std::make_shared<KetQuaDoc>();
  try {
    if (auto d = doc_thuc_don::doc(body)) r->doc = std::move(*d);
    else r->doc = doc_thuc_don::docCaBai(body);
  } catch (...) {
    r->loi = std::current_exception();
  }
  return r;
}

// The outbox rows on their way, by database file: a row one upload has in hand is sent by no
// other over the same file (the upload of the session before, still waiting for its answer).
QHash<QString, QSet<QString>>& dangGui() {
  static QHash<QString, QSet<QString>> rows;
  return rows;
}

// The rows one upload holds in hand over one file; they are let go when it ends.
class GiuHang {
 public:
  explicit GiuHang(const QString& path) {
    const QFileInfo f(path);
    tep_ = f.canonicalFilePath().isEmpty() ? f.absoluteFilePath() : f.canonicalFilePath();
  }
  ~GiuHang() { tha(); }
  GiuHang(const GiuHang&) = delete;
  GiuHang& operator=(const GiuHang&) = delete;
  // In hand of another upload.
  bool cuaKhac(const QString& uuid) const { return !minh_.contains(uuid) && dangGui().value(tep_).contains(uuid); }
  void giu(const QString& uuid) {
    minh_.insert(uuid);
    dangGui()[tep_].insert(uuid);
  }
  void tha() {
    if (auto it = dangGui().find(tep_); it != dangGui().end()) {
      for (const QString& uuid : std::as_const(minh_)) it->remove(uuid);
      if (it->isEmpty()) dangGui().erase(it);
    }
    minh_.clear();
  }

 private:
  QString tep_;
  QSet<QString> minh_;
};

// The verdicts written into the file the rows were read from: through db, else, when db is
// closed (its session ended and its store file was switched), through a connection of its own
// over that file. Raises when neither takes them.
QCoro::Task<> ghiVaoTep(std::shared_ptr<AppDb> db, QString path, QList<AppDb::KetQuaHang> verdicts) {
  try {
    auto mark = db->ghiKetQua(verdicts);
    co_await mark;
    co_return;
  } catch (const DbError&) {
    if (path.isEmpty() || !QFileInfo::exists(path)) throw;
  }
  const std::shared_ptr<AppDb> own = AppDb::overFile(path);
  std::exception_ptr loi;
  try {
    auto mark = own->ghiKetQua(std::move(verdicts));
    co_await mark;
  } catch (...) {
    loi = std::current_exception();
  }
  auto closing = own->close();
  co_await closing;
  if (loi) std::rethrow_exception(loi);
}

}  // namespace

SyncService::SyncService(PosApi& api, std::shared_ptr<AppDb> db, Session& session, AnhMon* anhMon)
    : traBoNho([] { app::luongNen()->start([] { bo_nho::traLai(); }); }),
      api_(api),
      db_(std::move(db)),
      session_(session),
      anhMon_(anhMon),
      xongDay_(std::make_unique<Notifier>()),
      xongKeo_(std::make_unique<Notifier>()) {}

SyncService::~SyncService() = default;

std::optional<Json> SyncService::item(const SyncQueueData& row) {
  Json out{{"uuid", row.uuid.toStdString()}, {"location_id", row.locationId}};
  std::optional<Json> payload = doc_json::phanTich(row.payload.toUtf8());
  const bool doiTuong = payload && payload->is_object();
  if (row.syncType == "invoice") {
    // A payload that is not an object goes as null; the back end refuses it as invalid.
    out["payload"] = doiTuong ? std::move(*payload) : Json(nullptr);
    return out;
  }
  if (row.syncType == "order_log") {
    if (doiTuong)
      for (auto it = payload->begin(); it != payload->end(); ++it) out[it.key()] = it.value();
    return out;
  }
  return std::nullopt;
}

QCoro::Task<KetQuaDay> SyncService::pushOutbox() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  // The credentials of the session that asked, before the first wait.
  const QString token = api_.tokenHienTai().value_or(QString());
  if (dangDay_) co_return KetQuaDay{};
  dangDay_ = true;
  KetQuaDay r;
  try {
    auto job = day(token);
    r = co_await job;
  } catch (...) {
    dangDay_ = false;
    dayCuoi_.reset();
    xongDay_->raise();
    throw;
  }
  dangDay_ = false;
  dayCuoi_ = r;
  xongDay_->raise();
  if (r.done > 0 || r.failed > 0)
    NhatKy::i(kTag, QStringLiteral("push: done=%1 failed=%2").arg(r.done).arg(r.failed));
  co_return r;
}

namespace {
// Adds what one pass did into a sum.
void congVao(KetQuaDay& r, const KetQuaDay& them) {
  r.done += them.done;
  r.failed += them.failed;
}
void congVao(KetQuaKeo& r, const KetQuaKeo& them) {
  r.bienThe += them.bienThe;
  r.khach += them.khach;
  r.mon += them.mon;
}

// Waits out the pass that runs (dang; xong rings as one ends, cuoi holds what it did, empty when
// it failed) and any that follow, then runs one of its own (chay); what each did is added up.
// A failure of its own pass is passed on.
template <class KetQua, class Chay>
QCoro::Task<KetQua> choRoiChay(const bool& dang, Notifier* xong, const std::optional<KetQua>& cuoi, Chay chay) {
  KetQua r;
  while (dang) {
    auto ended = qCoro(xong, &Notifier::changed);
    co_await ended;
    if (cuoi) congVao(r, *cuoi);
  }
  auto job = chay();
  const KetQua own = co_await job;
  congVao(r, own);
  co_return r;
}
}  // namespace

QCoro::Task<KetQuaDay> SyncService::dayVaCho() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  auto job = choRoiChay(dangDay_, xongDay_.get(), dayCuoi_, [this] { return pushOutbox(); });
  co_return co_await job;
}

namespace {
// Runs one upload and tells done when it ends, whatever its outcome.
QCoro::Task<> dayRoiBao(SyncService* sync, std::shared_ptr<Notifier> done) {
  try {
    auto job = sync->pushOutbox();
    co_await job;
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("sync"), QStringLiteral("upload"));
  }
  done->raise();
}
}  // namespace

QCoro::Task<bool> SyncService::dayToiDa(int ms) {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  auto done = std::make_shared<Notifier>();
  auto wait = qCoro(done.get(), &Notifier::changed, std::chrono::milliseconds(ms));
  app::chayNen(dayRoiBao(this, done));
  // An upload with nothing to await has ended already; the signal is watched from here on.
  if (done->value() > 0) co_return true;
  const auto r = co_await wait;
  co_return r.has_value();
}

QCoro::Task<KetQuaDay> SyncService::day(QString token) {
  // The file and connection the pass began with, whatever the session does meanwhile.
  const std::shared_ptr<AppDb> db = db_;
  QString path;
  {
    auto where = db->duongDan();
    path = co_await where;
  }
  GiuHang inHand(path);
  KetQuaDay total;
  // Rows sent in this run: a row the reply did not mention stays due but does not go again.
  QSet<QString> sent;
  constexpr int kDoc = kCuaSo * kSoCuaSo;  // rows read at once: one pass
  // Another session signed in since: what is left is its store's next upload.
  const auto ownSession = [&] { return api_.tokenHienTai().value_or(QString()) == token; };
  for (int pass = 0; pass < kSoLuot; ++pass) {
    if (!ownSession()) break;
    QList<SyncQueueData> fresh;
    for (int offset = 0;; offset += kDoc) {
      auto read = db->pendingBatch(kDoc, offset);
      const QList<SyncQueueData> window = co_await read;
      for (const SyncQueueData& row : window)
        if (!sent.contains(row.uuid) && !inHand.cuaKhac(row.uuid) && fresh.size() < kDoc) fresh << row;
      if (window.size() < kDoc || fresh.size() >= kDoc) break;
    }
    if (fresh.isEmpty() || !ownSession()) break;
    for (const SyncQueueData& row : fresh) {
      sent.insert(row.uuid);
      inHand.giu(row.uuid);
    }
    // Every window starts before any is awaited, so they go out together.
    std::vector<QCoro::Task<KetQuaLo>> jobs;
    for (qsizetype i = 0; i < fresh.size(); i += kCuaSo) jobs.push_back(guiMotLo(fresh.mid(i, kCuaSo), token));
    std::vector<KetQuaLo> los;
    for (auto& job : jobs) los.push_back(co_await job);
    // The verdicts of every window of the pass, once all replies are in, in one transaction
    // (one synced commit); a window's warnings follow them.
    QList<AppDb::KetQuaHang> verdicts;
    for (KetQuaLo& lo : los) verdicts.append(std::move(lo.verdicts));
    bool stored = true;
    try {
      auto mark = ghiVaoTep(db, path, std::move(verdicts));
      co_await mark;
    } catch (...) {
      stored = false;
      NhatKy::w(kTag, QStringLiteral("verdicts of %1 rows not stored: %2").arg(fresh.size()).arg(loiText(std::current_exception())));
    }
    inHand.tha();
    int donePass = 0;
    bool broke = !stored;
    for (const KetQuaLo& lo : los) {
      // Verdicts not stored leave every row of the window failed; a broken window's rows
      // without a verdict fail too.
      const int done = stored ? int(lo.verdicts.size() - lo.refusals.size()) : 0;
      if (stored)
        for (const QString& w : lo.refusals) NhatKy::w(kTag, w);
      if (lo.broken) NhatKy::w(kTag, QStringLiteral("batch of %1 broke mid-way: %2").arg(lo.rows).arg(lo.why));
      total.done += done;
      total.failed += (lo.broken || !stored) ? int(lo.rows) - done : int(lo.refusals.size());
      donePass += done;
      broke = broke || lo.broken;
    }
    if (broke || donePass == 0) break;
  }
  co_return total;
}

QCoro::Task<KetQuaLo> SyncService::guiMotLo(QList<SyncQueueData> rows, QString token) {
  Json invoices = Json::array(), logs = Json::array();
  for (const SyncQueueData& row : rows) {
    auto it = item(row);
    if (!it) continue;
    (row.syncType == "invoice" ? invoices : logs).push_back(std::move(*it));
  }
  KetQuaLo r;
  r.rows = rows.size();
  try {
    for (int kind = 0; kind < 2; ++kind) {
      Json& items = kind == 0 ? invoices : logs;
      if (items.empty()) continue;
      Json results;
      if (kind == 0) {
        auto send = api_.pushInvoices(std::move(items), token);
        results = co_await send;
      } else {
        auto send = api_.pushOrderLogs(std::move(items), token);
        results = co_await send;
      }
      if (!results.is_array()) throw std::runtime_error("the reply holds no list of results");
      // The verdicts of this reply, up to the first result without a text uuid; the rest of the
      // batch stays as it was.
      for (const Json& res : results) {
        const std::optional<QString> uuid = doc_json::chuoi(res, "uuid");
        if (!uuid) throw std::runtime_error("a result without a text uuid");
        const QString status = vanBan(res, "status").value_or(QString());
        const QString error = vanBan(res, "error").value_or(QString());
        const bool accepted = status == "received" || status == "duplicate";
        std::optional<QString> loi;
        if (!accepted) {
          loi = status + ": " + error;
          r.refusals << "server did not accept " + *uuid + ": " + status + " " + error;
        }
        r.verdicts.push_back({*uuid, accepted, std::move(loi), biTuChoi(status)});
      }
    }
  } catch (...) {
    r.broken = true;
    r.why = loiText(std::current_exception());
  }
  co_return r;
}

QCoro::Task<int> SyncService::pushOrderLogsNow() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  // As an upload pass: the token of now, the rows of this file, none another upload has in hand.
  const QString token = api_.tokenHienTai().value_or(QString());
  const std::shared_ptr<AppDb> db = db_;
  int count = 0;
  try {
    auto where = db->duongDan();
    const QString path = co_await where;
    GiuHang inHand(path);
    auto read = db->pendingBatch(50, 0);
    const QList<SyncQueueData> rows = co_await read;
    Json logs = Json::array();
    for (const SyncQueueData& row : rows)
      if (row.syncType == "order_log" && !inHand.cuaKhac(row.uuid)) {
        logs.push_back(*item(row));
        inHand.giu(row.uuid);
      }
    if (logs.empty()) co_return 0;
    auto send = api_.pushOrderLogs(std::move(logs), token);
    const Json results = co_await send;
    if (!results.is_array()) co_return 0;
    // The verdicts up to the first result without a text uuid.
    QList<AppDb::KetQuaHang> verdicts;
    int accepted = 0;
    for (const Json& res : results) {
      const std::optional<QString> uuid = doc_json::chuoi(res, "uuid");
      if (!uuid) break;
      const QString status = vanBan(res, "status").value_or(QString());
      const bool ok = status == "received" || status == "duplicate";
      verdicts.push_back({*uuid, ok, vanBan(res, "error"), false});
      if (ok) ++accepted;
    }
    if (verdicts.isEmpty()) co_return 0;
    auto mark = ghiVaoTep(db, path, std::move(verdicts));
    co_await mark;
    count = accepted;
  } catch (...) {
    // Never throws: logs not accepted stay due and go with the next upload.
  }
  co_return count;
}

QCoro::Task<qint64> SyncService::soHoaDonChuaLen() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  auto job = db_->soHoaDonChuaLen();
  co_return co_await job;
}

bool SyncService::laTuChoi(const QString& reason) {
  const qsizetype colon = reason.indexOf(':');
  return biTuChoi((colon < 0 ? reason : reason.left(colon)).trimmed());
}

QString SyncService::cauLyDo(const QString& reason) {
  const qsizetype colon = reason.indexOf(':');
  const QString head = (colon < 0 ? reason : reason.left(colon)).trimmed();
  const QString tail = colon < 0 ? QString() : reason.mid(colon + 1).trimmed();
  if (head == "wrong_store")
    return tr("Sold in another store than the one this computer is attached to now. Ask the chain manager to check this computer under Devices, then press Synchronize.");
  if (head == "location_forbidden")
    return tr("This computer is not allowed to sell at that branch. Ask the chain manager to check the computer's permissions, then press Synchronize.");
  if (head == "invalid")
    return tr("The server rejected the invoice data. Send the logs to support (⚙ ▸ Send logs to support).");
  if (head == "error") return tr("The server failed to save it — it will be sent again automatically.");
  if (head == "number_taken")
    return tr("The head office already holds another sale under this invoice number: two terminals gave the same number (a copied data folder, or one number given twice). This sale stays on this terminal and is not counted at the head office. Keep its paper bill and tell the chain manager the invoice number; make the terminal that gave it twice a new terminal (⚙ ▸ Store server (LAN)).");
  return tail.isEmpty() ? reason : tail;
}

namespace {
// The id of a catalog element as text; none when it has none (or is not an object).
std::optional<QString> maPhanTu(const Json& j) {
  std::optional<QString> id = vanBan(j, "id");
  if (id && id->isEmpty()) id.reset();
  return id;
}
}  // namespace

std::optional<ProductsCompanion> SyncService::sanPham(const Json& j) {
  std::optional<QString> id = maPhanTu(j);
  if (!id) return std::nullopt;
  return ProductsCompanion::insert(std::move(*id), vanBan(j, "name"), vanBan(j, "category_name"), vanBan(j, "image"),
                                   vanBan(j, "deleted_at"));
}

std::optional<VariationsCompanion> SyncService::bienThe(const Json& j) {
  std::optional<QString> id = maPhanTu(j);
  if (!id) return std::nullopt;
  // No price reads 0; a price that is no finite number of a till's bound reads NaN, which the
  // catalog readers refuse and name.
  const gioi_han::Doc gia = gioi_han::xet(doc_json::giaTri(j, "sell_price_inc_tax"), gioi_han::kGia);
  const double price = gia.coMat ? gia.so.value_or(std::numeric_limits<double>::quiet_NaN()) : 0.0;
  std::optional<QString> barcode = khongTrong(vanBan(j, "ma_vach"));
  if (!barcode) barcode = khongTrong(vanBan(j, "sub_sku"));
  return VariationsCompanion::insert(std::move(*id), vanBan(j, "product_id").value_or(QString()), vanBan(j, "name"),
                                     price, barcode, vanBan(j, "deleted_at"));
}

std::optional<CustomersCompanion> SyncService::khach(const Json& j) {
  std::optional<QString> id = maPhanTu(j);
  if (!id) return std::nullopt;
  const std::optional<qint64> group = doc_json::soNguyenHoacChu(j, "customer_group_id");
  return CustomersCompanion::insert(std::move(*id), vanBan(j, "name"), vanBan(j, "mobile"), group,
                                    vanBan(j, "deleted_at"));
}

QString SyncService::khoaMoc() const {
  const auto id = [](std::optional<qint64> v) { return v ? QString::number(*v) : QString(); };
  return "sync.lastSync.catalog." + id(session_.businessId()) + "." + id(session_.locationId());
}

void SyncService::tienDo(TienDoThucDon value) {
  if (lanDau_) tien_do::tienDoThucDon().setValue(value);
}

QCoro::Task<KetQuaKeo> SyncService::pull() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  // An older reply finishing after a newer one would write stale rows and an older time.
  if (dangKeo_) co_return KetQuaKeo{};
  dangKeo_ = true;
  try {
    auto job = keoThucDon();
    const KetQuaKeo r = co_await job;
    dangKeo_ = false;
    keoCuoi_ = r;
    xongKeo_->raise();
    henTraBoNho();
    co_return r;
  } catch (...) {
    dangKeo_ = false;
    keoCuoi_.reset();
    xongKeo_->raise();
    tien_do::tienDoThucDon().setValue(std::nullopt);
    lanDau_ = false;
    henTraBoNho();
    throw;
  }
}

QCoro::Task<KetQuaKeo> SyncService::keoVaCho() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  auto job = choRoiChay(dangKeo_, xongKeo_.get(), keoCuoi_, [this] { return pull(); });
  co_return co_await job;
}

void SyncService::henTraBoNho() const {
  // A copy: the service may be gone when the time comes.
  if (traBoNho) QTimer::singleShot(std::max(0, traBoNhoMs), [f = traBoNho] { f(); });
}

QCoro::Task<KetQuaKeo> SyncService::keoThucDon() {
  const std::optional<qint64> locationId = session_.locationId();
  if (!locationId) throw std::runtime_error("the session has no location id");
  const QString key = khoaMoc();
  auto hasRows = db_->coSanPham();
  const bool first = !(co_await hasRows);
  std::optional<QString> since;
  if (!first) {
    auto read = db_->getSetting(key);
    since = co_await read;
  }
  lanDau_ = first;
  if (first) tien_do::tienDoThucDon().setValue(TienDoThucDon{ChangTai::batDau, 0, 0});
  else if (tien_do::tienDoThucDon().value()) tien_do::tienDoThucDon().setValue(std::nullopt);

  PosApi::TienDo progress = [this](qint64 received, qint64 total) {
    tienDo(TienDoThucDon{ChangTai::taiDanhMuc, received, total > 0 ? total : 0});
  };
  auto fetch = api_.catalogTho(*locationId, since, progress);
  TraLoiApi reply = co_await fetch;
  // Read and mapped on a pool thread in one pass; only the rows come back (the body goes with
  // the job and is freed there).
  auto reading = QtConcurrent::run(app::luongNen(), docThucDon, std::move(reply.body));
  std::shared_ptr<KetQuaDoc> got = co_await reading;
  if (got->loi) std::rethrow_exception(got->loi);
  ThucDonDoc& doc = got->doc;
  const qint64 total = qint64(doc.sanPham.size() + doc.bienThe.size() + doc.khach.size());
  qint64 written = 0;
  const auto step = [&] {
    ++written;
    if (written % 25 == 0 || written == total) tienDo(TienDoThucDon{ChangTai::ghiVaoMay, written, total});
  };

  // One transaction of kLoGhi rows at a time, in order. The next batch is taken while the
  // last one is written; it is handed over only after that write has succeeded.
  std::optional<QCoro::Task<>> writing;
  bool coAnh = false;  // a product with a picture
  for (qsizetype i = 0; i < doc.sanPham.size(); i += kLoGhi) {
    QList<ProductsCompanion> rows = lo(doc.sanPham, i, kLoGhi);
    for (const ProductsCompanion& r : rows) {
      step();
      if (!coAnh && khongTrong(r.image.value())) coAnh = true;
    }
    if (writing) co_await *writing;
    writing = db_->ghiSanPham(std::move(rows));
  }
  for (qsizetype i = 0; i < doc.bienThe.size(); i += kLoGhi) {
    QList<VariationsCompanion> rows = lo(doc.bienThe, i, kLoGhi);
    for (qsizetype k = 0; k < rows.size(); ++k) step();
    if (writing) co_await *writing;
    writing = db_->ghiBienThe(std::move(rows));
  }
  for (qsizetype i = 0; i < doc.khach.size(); i += kLoGhi) {
    QList<CustomersCompanion> rows = lo(doc.khach, i, kLoGhi);
    for (qsizetype k = 0; k < rows.size(); ++k) step();
    if (writing) co_await *writing;
    writing = db_->ghiKhach(std::move(rows));
  }
  if (writing) co_await *writing;
  // Stored only after every row, so a broken write asks again from the old time.
  if (doc.serverTime) {
    auto store = db_->setSetting(key, *doc.serverTime);
    co_await store;
  }
  QString line = QStringLiteral("catalog: %1 products, %2 variations, %3 customers")
                     .arg(doc.sanPham.size())
                     .arg(doc.bienThe.size())
                     .arg(doc.khach.size());
  if (doc.boQua > 0) line += QStringLiteral(", %1 rows skipped (not an object or without an id)").arg(doc.boQua);
  NhatKy::i(kTag, line);
  if (!doc.giaTuChoi.isEmpty()) {
    // Named in the log, at most 50 of them.
    QStringList ten;
    for (qsizetype i = 0; i < doc.giaTuChoi.size() && i < 50; ++i)
      ten << QStringLiteral("%1 (%2)").arg(doc.giaTuChoi[i].first, doc.giaTuChoi[i].second);
    if (doc.giaTuChoi.size() > 50) ten << QStringLiteral("and %1 more").arg(doc.giaTuChoi.size() - 50);
    NhatKy::w(kTag, QStringLiteral("catalog: %1 variations refused, their price no number from 0 to the keypad's bound: ")
                        .arg(doc.giaTuChoi.size()) + ten.join(QStringLiteral(", ")));
  }

  const bool untried = anhMon_ && (!anhMon_->ketQuaCuoi() || anhMon_->ketQuaCuoi()->soConLai > 0);
  if (coAnh || untried) {
    app::chayNen(taiAnhConThieu());
  } else if (lanDau_) {
    tien_do::xongTienDo();
    lanDau_ = false;
  }
  if (lamMoiMayIn) {
    try {
      auto refresh = lamMoiMayIn();
      co_await refresh;
    } catch (const std::exception& e) {
      NhatKy::w(kTag, QStringLiteral("kitchen printer refresh failed: ") + QString::fromUtf8(e.what()));
    }
  }
  const KetQuaKeo kq{int(doc.bienThe.size()), int(doc.khach.size()), int(doc.sanPham.size())};
  // The emptied rows of a large download are many small parts: let go of on the pool.
  app::boNen(std::make_pair(std::move(got), std::move(reading)));
  co_return kq;
}

QCoro::Task<> SyncService::taiAnhConThieu() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  const std::optional<qint64> businessId = session_.businessId();
  const std::optional<qint64> franchiseId = session_.franchiseId();
  if (!businessId || !franchiseId) co_return;
  try {
    // The names alone: the product rows are not held while the pictures download. A run that
    // is going on turns a second one away at once, so the names (one per product) are not read
    // for it.
    if (anhMon_ && !anhMon_->dangTai()) {
      auto read = db_->anhSanPham();
      QStringList names = co_await read;
      if (!names.isEmpty()) {
        std::function<void(int, int)> progress = [this](int done, int total) {
          tienDo(TienDoThucDon{ChangTai::taiAnh, done, total});
        };
        // Handed over: the run lets the names go once it knows which pictures are missing.
        auto run = anhMon_->taiConThieu(*businessId, *franchiseId, std::move(names), progress);
        co_await run;
      }
    }
  } catch (...) {
    // Never throws: missing pictures are asked for again at the next download.
  }
  if (!lanDau_) co_return;
  const std::optional<KetQuaAnh>& kq = anhMon_ ? anhMon_->ketQuaCuoi() : std::optional<KetQuaAnh>();
  if (kq && kq->soConLai > 0) {
    const qint64 done = kq->soDaTai + kq->soKhongCo;
    tien_do::tienDoThucDon().setValue(TienDoThucDon{ChangTai::taiAnh, done, done + kq->soConLai});
  } else {
    tien_do::xongTienDo();
    lanDau_ = false;
  }
}
