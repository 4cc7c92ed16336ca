#include "lan/kho_ban.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRandomGenerator>
#include <QCoro/QCoroFuture>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/chay_nen.h"
#include "base/serial_worker.h"
#include "i18n/ngon_ngu.h"
#include "lan/tron_ban.h"

namespace {

// The closed-table records ("biaMo") and invoice counters ("boDem") of a file or journal line,
// laid over what is there.
void napBiaMoBoDem(const Json& j, Json& biaMo, QMap<QString, qint64>& boDem) {
  if (const Json* bm = doc_json::truong(j, "biaMo"); bm && bm->is_object())
    for (auto it = bm->begin(); it != bm->end(); ++it)
      if (it->is_object()) biaMo[it.key()] = *it;
  if (const Json* dem = doc_json::truong(j, "boDem"); dem && dem->is_object())
    for (auto it = dem->begin(); it != dem->end(); ++it)
      if (it->is_number()) boDem.insert(QString::fromStdString(it.key()), tron_ban::soLuong(&*it));
}

// A number truncated toward zero, or none for anything else.
std::optional<qint64> soCat(const Json& o, std::string_view key) {
  const Json* v = doc_json::truong(o, key);
  if (!v || !v->is_number()) return std::nullopt;
  return tron_ban::soLuong(v);
}

QByteArray jsonBytes(const Json& j) {
  return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void dongFd(int fd) {
  if (fd < 0) return;
#ifdef Q_OS_WIN
  ::_close(fd);
#else
  ::close(fd);
#endif
}

using doc_json::s;

}  // namespace

// ---- records ----

QString BanQuan::uuidPhien() const { return doc_json::chuoi(trangThai, "uuid").value_or(QString()); }

BanQuan BanQuan::tuJson(const Json& j) {
  BanQuan b;
  const auto so = soCat(j, "soBan"), pb = soCat(j, "phienBan"), luc = soCat(j, "suaLuc");
  if (!so) throw LoiDinhDang("missing or unexpected type of soBan");
  if (!pb) throw LoiDinhDang("missing or unexpected type of phienBan");
  if (!luc) throw LoiDinhDang("missing or unexpected type of suaLuc");
  const Json* tt = doc_json::truong(j, "trangThai");
  if (!tt || !tt->is_object()) throw LoiDinhDang("missing or unexpected type of trangThai");
  b.soBan = *so;
  b.phienBan = *pb;
  b.suaLuc = *luc;
  b.trangThai = *tt;
  b.suaBoi = doc_json::vanBan(j, "suaBoi").value_or(QString());
  const Json* lb = doc_json::truong(j, "luotBep");
  b.luotBep = lb && lb->is_object() ? *lb : Json::object();
  b.lamMoiVanBan();
  return b;
}

void BanQuan::lamMoiVanBan() { vanBan = QByteArray::fromStdString(toJson().dump(-1, ' ', false, Json::error_handler_t::replace)); }

Json BanQuan::toJson() const {
  Json j = Json::object();
  j["soBan"] = soBan;
  j["phienBan"] = phienBan;
  j["trangThai"] = trangThai;
  j["suaBoi"] = s(suaBoi);
  j["suaLuc"] = suaLuc;
  j["luotBep"] = luotBep;
  return j;
}

KetQuaGhi KetQuaGhi::tuJson(const Json& j) {
  KetQuaGhi k;
  k.ma = doc_json::vanBan(j, "ma").value_or(QString());
  if (const Json* b = doc_json::truong(j, "ban"); b && b->is_object()) k.ban = BanQuan::tuJson(*b);
  k.xungDot = doc_json::dsChuoi(j, "xungDot").value_or(QStringList());
  k.lyDo = doc_json::vanBan(j, "lyDo");
  k.denBan = soCat(j, "denBan");
  if (const Json* d = doc_json::truong(j, "daTinhSl"); d && d->is_object()) {
    Json sl = Json::object();
    for (auto it = d->begin(); it != d->end(); ++it) sl[it.key()] = tron_ban::soLuong(&*it);
    k.daTinhSl = std::move(sl);
  }
  k.maKho = doc_json::vanBan(j, "maKho");
  return k;
}

Json KetQuaGhi::toJson() const {
  Json j = Json::object();
  j["ma"] = s(ma);
  if (ban) j["ban"] = ban->toJson();
  if (!xungDot.isEmpty()) {
    Json list = Json::array();
    for (const QString& x : xungDot) list.push_back(s(x));
    j["xungDot"] = std::move(list);
  }
  if (lyDo) j["lyDo"] = s(*lyDo);
  if (denBan) j["denBan"] = *denBan;
  if (daTinhSl) j["daTinhSl"] = *daTinhSl;
  if (maKho) j["maKho"] = s(*maKho);
  return j;
}

namespace kho_ban {

Json soLuongTheoUid(const Json& state) {
  Json out = Json::object();
  for (const Json* line : tron_ban::dong(state)) out[s(tron_ban::uidCua(*line))] = tron_ban::soLuong(*line, "qty");
  return out;
}

QString ngauNhien() {
  quint32 words[2];
  QRandomGenerator::system()->fillRange(words, 2);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 8).toHex());
}

}  // namespace kho_ban

// ---- the file ----

struct LuuKhoTep::TrangThai {
  struct Dot {
    std::optional<QByteArray> text;  // the whole store, when this batch rewrites the file
    QByteArray dauNhatKy;            // the journal's first line after that rewrite
    QByteArray dong;                 // journal lines after it
    QPromise<QString> hua;           // the write's error text, empty when written
  };
  ~TrangThai();
  QString path;
  SerialWorker worker;
  std::shared_ptr<Dot> cho;  // what waits for the running write to end
  bool dangGhi = false;
  // Worker thread only: the journal open for appending, and whether its end is unknown (a
  // failed write): nothing is appended to it before the file is written again.
  int fd = -1;
  bool nhatKyHong = false;
  std::atomic<int> dongBo{0};
};

LuuKhoTep::TrangThai::~TrangThai() {
  worker.waitForDone();
  dongFd(fd);
}

LuuKhoTep::LuuKhoTep(QString path) : path_(std::move(path)), st_(std::make_shared<TrangThai>()) { st_->path = path_; }

LuuKhoTep::~LuuKhoTep() = default;

int LuuKhoTep::soLanDongBo() const { return st_->dongBo.load(); }

namespace {

const QFileDevice::Permissions kChiChu = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void napThuMuc(const QString& path) {
#ifndef Q_OS_WIN
  const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
  const int fd = ::open(dir.constData(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#else
  Q_UNUSED(path);
#endif
}

std::runtime_error loiNhatKy(const QString& path, const char* what) {
  return std::runtime_error(std::string(what) + " " + path.toStdString() + ": " + std::strerror(errno));
}

bool ghiHet(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
#ifdef Q_OS_WIN
    const auto n = ::_write(fd, bytes.constData() + done, unsigned(bytes.size() - done));
#else
    const auto n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool dongBoFd(int fd) {
#ifdef Q_OS_WIN
  return _commit(fd) == 0;
#elif defined(Q_OS_LINUX)
  return ::fdatasync(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

// Whether the file is at its path and the open journal is the one at its path.
bool conTaiCho(const QString& path, int fd) {
#ifdef Q_OS_WIN
  Q_UNUSED(fd);
  return QFile::exists(path);
#else
  struct stat mo {}, tep {};
  return ::stat(QFile::encodeName(path).constData(), &tep) == 0 && ::fstat(fd, &mo) == 0 &&
         ::stat(QFile::encodeName(path + QStringLiteral(".nhatky")).constData(), &tep) == 0 && mo.st_ino == tep.st_ino &&
         mo.st_dev == tep.st_dev;
#endif
}

// Opens the journal: truncated (after the file was written) or for appending. Owner only; a new
// journal's name reaches the disk with its folder.
int moNhatKy(const QString& path, bool truncate) {
  const QByteArray name = QFile::encodeName(path);
  const bool existed = QFile::exists(path);
#ifdef Q_OS_WIN
  const int fd = ::_open(name.constData(), _O_WRONLY | _O_CREAT | _O_BINARY | (truncate ? _O_TRUNC : _O_APPEND),
                         _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0600);
#endif
  if (fd < 0) throw loiNhatKy(path, "cannot open");
  QFile::setPermissions(path, kChiChu);
  if (!existed) napThuMuc(path);
  return fd;
}

}  // namespace

void LuuKhoTep::ghiTam(const QString& path, const QByteArray& text) {
  QFile f(path + QStringLiteral(".tam"));
  // Owner only, like the key files; a stale ".tam" of other rights is tightened too.
  const QFileDevice::Permissions owner = kChiChu;
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, owner) || ((f.permissions() & others) && !f.setPermissions(owner)))
    throw std::runtime_error("cannot write " + f.fileName().toStdString() + ": " + f.errorString().toStdString());
  if (f.write(text) != text.size() || !f.flush())
    throw std::runtime_error("cannot write " + f.fileName().toStdString() + ": " + f.errorString().toStdString());
#ifdef Q_OS_WIN
  const bool synced = _commit(f.handle()) == 0;
#else
  const bool synced = ::fsync(f.handle()) == 0;
#endif
  f.close();
  if (!synced) throw std::runtime_error("cannot flush " + f.fileName().toStdString() + " to disk");
}

void LuuKhoTep::thayTep(const QString& path) {
  std::error_code ec;
  const std::filesystem::path to = path.toStdU16String();
  std::filesystem::rename((path + QStringLiteral(".tam")).toStdU16String(), to, ec);
  if (ec) throw std::runtime_error("cannot replace " + path.toStdString() + ": " + ec.message());
  // The rename itself reaches the disk with its folder.
  napThuMuc(path);
}

QCoro::Task<LuuKhoTep::Doc> LuuKhoTep::doc() {
  // The job is a named local: GCC 12 mishandles a lambda temporary inside a co_await expression.
  const QString path = path_;
  auto job = st_->worker.run([path]() -> Doc {
    Doc d;
    QFile f(path);
    if (!f.exists()) return d;
    d.coTep = true;
    d.suaLuc = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    if (!f.open(QIODevice::ReadOnly)) {
      d.loi = f.errorString();
      return d;
    }
    const QByteArray bytes = f.readAll();
    d.kichThuoc = bytes.size();
    QFile nk(path + QStringLiteral(".nhatky"));
    if (nk.open(QIODevice::ReadOnly)) d.nhatKy = nk.readAll();
    std::optional<Json> j = doc_json::phanTich(QByteArrayView(bytes));
    if (!j) d.loi = QStringLiteral("not JSON");
    else if (!j->is_object()) d.loi = QStringLiteral("not a JSON object");
    else d.json = std::move(j);
    return d;
  });
  co_return co_await job;
}

QCoro::Task<> LuuKhoTep::ghi(QByteArray text, QByteArray dauNhatKy) {
  return gui(std::move(text), std::move(dauNhatKy), {});
}

QCoro::Task<> LuuKhoTep::noi(QByteArray dong) { return gui(std::nullopt, {}, std::move(dong)); }

QCoro::Task<> LuuKhoTep::gui(std::optional<QByteArray> text, QByteArray dauNhatKy, QByteArray dong) {
  const std::shared_ptr<TrangThai> st = st_;
  if (!st->cho) {
    st->cho = std::make_shared<TrangThai::Dot>();
    st->cho->hua.start();
  }
  TrangThai::Dot& dot = *st->cho;
  if (text) {
    // A newer whole store replaces what waits: the text and the lines before it.
    dot.text = std::move(text);
    dot.dauNhatKy = std::move(dauNhatKy);
    dot.dong.clear();
  }
  dot.dong += dong;
  QFuture<QString> done = dot.hua.future();
  if (!st->dangGhi) {
    st->dangGhi = true;
    app::chayNen(chayGhi(st));
  }
  const QString error = co_await done;
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
}

// Writes what waits, batch after batch, until nothing waits; holds the state, not the file
// object, so it may outlive it.
QCoro::Task<> LuuKhoTep::chayGhi(std::shared_ptr<TrangThai> st) {
  while (st->cho) {
    const std::shared_ptr<TrangThai::Dot> dot = std::move(st->cho);
    st->cho.reset();
    TrangThai* raw = st.get();
    auto job = st->worker.run([raw, dot]() -> QString {
      TrangThai& t = *raw;
      const QString nk = t.path + QStringLiteral(".nhatky");
      try {
        if (dot->text) {
          // Until the file and the journal's new start are both written, nothing is appended:
          // a line must never follow what the disk may not hold.
          t.nhatKyHong = true;
          ghiTam(t.path, *dot->text);
          thayTep(t.path);
          t.dongBo += 2;
          dongFd(t.fd);
          t.fd = -1;
          t.fd = moNhatKy(nk, true);
          if (!ghiHet(t.fd, dot->dauNhatKy)) throw loiNhatKy(nk, "cannot write");
          t.nhatKyHong = false;
        }
        if (!dot->dong.isEmpty()) {
          if (t.nhatKyHong) throw std::runtime_error("cannot write " + nk.toStdString() + ": an earlier write failed");
          if (t.fd >= 0 && !conTaiCho(t.path, t.fd)) {
            // The file or the journal was moved or removed: lines appended to it now would not
            // be found by the next load.
            dongFd(t.fd);
            t.fd = -1;
            t.nhatKyHong = true;
            throw std::runtime_error("cannot write " + nk.toStdString() + ": the table file or its journal was moved or removed");
          }
          if (t.fd < 0) t.fd = moNhatKy(nk, false);
          t.nhatKyHong = true;
          if (!ghiHet(t.fd, dot->dong)) throw loiNhatKy(nk, "cannot write");
          if (!dongBoFd(t.fd)) throw loiNhatKy(nk, "cannot flush");
          ++t.dongBo;
          t.nhatKyHong = false;
        }
        return QString();
      } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
      }
    });
    const QString error = co_await job;
    dot->hua.addResult(error);
    dot->hua.finish();
  }
  st->dangGhi = false;
}

QCoro::Task<QString> LuuKhoTep::datSangBen(QString suffix) {
  const QString path = path_;
  TrangThai* raw = st_.get();
  auto job = st_->worker.run([raw, path, suffix]() -> QString {
    dongFd(raw->fd);
    raw->fd = -1;
    QString to = path + suffix;
    for (int n = 2; QFile::exists(to); ++n) to = path + suffix + QLatin1Char('-') + QString::number(n);
    std::error_code ec;
    std::filesystem::rename(path.toStdU16String(), to.toStdU16String(), ec);
    if (ec) return QString();
    const QString nk = path + QStringLiteral(".nhatky");
    if (QFile::exists(nk)) std::filesystem::rename(nk.toStdU16String(), (to + QStringLiteral(".nhatky")).toStdU16String(), ec);
    return to;
  });
  const QString result = co_await job;
  if (result.isEmpty()) throw std::runtime_error("cannot move " + path.toStdString() + " aside");
  co_return result;
}

// ---- the store ----

KhoBan::KhoBan(std::shared_ptr<LuuKhoTep> tep, qint64 soMayChu, Clock clock, QString chuTep)
    : tep_(std::move(tep)), soMayChu_(soMayChu), clock_(std::move(clock)), chuTep_(std::move(chuTep)),
      maKho_(kho_ban::ngauNhien()) {}

QString KhoBan::khoaBiaMo(const QString& uuid, qint64 soBan) { return uuid + QLatin1Char('@') + QString::number(soBan); }

const BanQuan* KhoBan::timBan(qint64 soBan) const {
  const auto it = ban_.constFind(soBan);
  return it == ban_.constEnd() ? nullptr : &*it;
}

BanQuan* KhoBan::tim(qint64 soBan) {
  const auto it = ban_.find(soBan);
  return it == ban_.end() ? nullptr : &*it;
}

namespace {
QByteArray chuJson(const QString& text) { return QByteArray::fromStdString(Json(text.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace)); }
}  // namespace

const std::pair<QByteArray, QByteArray>& KhoBan::vanBanBiaMo() const {
  if (!biaMoVanBan_) {
    Json list = Json::array();
    for (const Json& t : biaMo_) list.push_back(t);
    biaMoVanBan_.emplace(QByteArray::fromStdString(biaMo_.dump(-1, ' ', false, Json::error_handler_t::replace)),
                         QByteArray::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
  return *biaMoVanBan_;
}

QByteArray KhoBan::taiLieu(std::optional<qint64> luuLuc) {
  Json dem = Json::object();
  for (auto it = boDem_.begin(); it != boDem_.end(); ++it) dem[s(it.key())] = it.value();
  const QByteArray boDem = QByteArray::fromStdString(dem.dump());
  qsizetype size = 256 + maKho_.size() + chuTep_.size() + vanBanBiaMo().first.size() + boDem.size();
  for (qint64 so : thuTu_) size += ban_.find(so)->vanBan.size() + 1;
  nhatKyId_ = kho_ban::ngauNhien();
  QByteArray out;
  out.reserve(size);
  out += "{\"maKho\":";
  out += chuJson(maKho_);
  out += ",\"phienBanKho\":";
  out += QByteArray::number(phienBanKho_);
  out += ",\"luuLuc\":";
  out += QByteArray::number(luuLuc.value_or(bayGio()));
  out += ",\"nhatKy\":";
  out += chuJson(nhatKyId_);
  if (!chuTep_.isEmpty()) {
    out += ",\"chu\":";
    out += chuJson(chuTep_);
  }
  out += ",\"ban\":[";
  bool first = true;
  for (qint64 so : thuTu_) {
    if (!first) out += ',';
    first = false;
    out += ban_.find(so)->vanBan;
  }
  out += "],\"biaMo\":";
  out += vanBanBiaMo().first;
  out += ",\"boDem\":";
  out += boDem;
  out += vanBanGhiNho();
  out += '}';
  xoaDoi();
  canGhiDay_ = false;
  nhatKyBytes_ = 0;
  dayBytes_ = out.size();
  return out;
}

void KhoBan::xoaDoi() {
  banDoi_.clear();
  banBo_.clear();
  biaMoMoi_.clear();
  boDemDoi_.clear();
  ghiNhoMoi_.clear();
  chuKyMoiDs_.clear();
}

// One journal line: what changed since the last save was asked for, each as it is now.
QByteArray KhoBan::dongNhatKy() {
  QByteArray out = "{\"v\":" + QByteArray::number(phienBanKho_) + ",\"luc\":" + QByteArray::number(bayGio());
  if (!banBo_.isEmpty()) {
    QList<qint64> bo(banBo_.begin(), banBo_.end());
    std::sort(bo.begin(), bo.end());
    out += ",\"bo\":[";
    for (qsizetype i = 0; i < bo.size(); ++i) out += (i ? "," : "") + QByteArray::number(bo[i]);
    out += ']';
  }
  if (!banDoi_.isEmpty()) {
    // In the order of opening, so that a reload lists them as this store does.
    out += ",\"ban\":[";
    bool first = true;
    for (qint64 so : thuTu_) {
      if (!banDoi_.contains(so)) continue;
      if (!first) out += ',';
      first = false;
      out += ban_.find(so)->vanBan;
    }
    out += ']';
  }
  if (!biaMoMoi_.isEmpty()) {
    Json bm = Json::object();
    for (const QString& key : biaMoMoi_)
      if (const Json* t = doc_json::truong(biaMo_, s(key))) bm[s(key)] = *t;
    out += ",\"biaMo\":" + jsonBytes(bm);
  }
  if (!boDemDoi_.isEmpty()) {
    Json dem = Json::object();
    for (const QString& key : boDemDoi_) dem[s(key)] = boDem_.value(key);
    out += ",\"boDem\":" + jsonBytes(dem);
  }
  if (!chuKyMoiDs_.isEmpty()) {
    out += ",\"daThay\":{";
    bool first = true;
    for (const QByteArray& key : chuKyMoiDs_) {
      const auto it = chuKy_.constFind(key);
      if (it == chuKy_.constEnd() || !it->giu) continue;
      if (!first) out += ',';
      first = false;
      out += '"' + key + "\":" + QByteArray::number(it->luc);
    }
    out += '}';
  }
  if (!ghiNhoMoi_.isEmpty()) {
    out += ",\"ghiNho\":[";
    bool first = true;
    for (const QByteArray& key : ghiNhoMoi_) {
      const QByteArray e = ghiNhoVanBan(key);
      if (e.isEmpty()) continue;
      if (!first) out += ',';
      first = false;
      out += e;
    }
    out += ']';
  }
  out += "}\n";
  xoaDoi();
  return out;
}

QCoro::Task<> KhoBan::luu() {
  // Put together now, so the disk receives the store as it is when the save is asked for.
  const qint64 luot = ++soLuu_;
  std::shared_ptr<LuuKhoTep> tep = tep_;
  try {
    if (canGhiDay_) {
      const QByteArray text = taiLieu();
      co_await tep->ghi(text, "{\"nhatKy\":" + chuJson(nhatKyId_) + "}\n");
    } else {
      const QByteArray line = dongNhatKy();
      nhatKyBytes_ += line.size();
      co_await tep->noi(line);
    }
  } catch (...) {
    canGhiDay_ = true;  // what the disk holds is uncertain: the whole store goes next
    throw;
  }
  luuXong_ = std::max(luuXong_, luot);
  const qint64 gioiHan = gioiHanNhatKy_ > 0 ? gioiHanNhatKy_ : std::max(kNhatKyToiThieu, 4 * dayBytes_);
  if (!canGhiDay_ && nhatKyBytes_ >= gioiHan) {
    // The whole store after the answer, not before it: the text is taken now, the write goes on
    // alone. Should it fail, the journal takes nothing more and the next save writes it all.
    const QByteArray text = taiLieu();
    app::chayNen([](std::shared_ptr<LuuKhoTep> t, QByteArray text, QByteArray dau) -> QCoro::Task<> {
      co_await t->ghi(std::move(text), std::move(dau));
    }(tep, text, "{\"nhatKy\":" + chuJson(nhatKyId_) + "}\n"));
  }
}

QCoro::Task<> KhoBan::nap() {
  std::shared_ptr<LuuKhoTep> tep = tep_;
  const LuuKhoTep::Doc d = co_await tep->doc();
  if (!d.coTep) {
    co_await luu();
    co_return;
  }
  const qint64 now = bayGio();
  const QString stamp = QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd-HHmmss"));

  QString loi = d.loi;
  QString maKho;
  qint64 phienBan = 0;
  QList<qint64> thuTu;
  QHash<qint64, BanQuan> ban;
  Json biaMo = Json::object();
  QMap<QString, qint64> boDem;
  std::optional<QString> chu;
  std::optional<qint64> luuLuc;
  if (d.json) {
    const Json& j = *d.json;
    try {
      maKho = doc_json::vanBan(j, "maKho").value_or(QString());
      phienBan = soCat(j, "phienBanKho").value_or(0);
      if (const Json* list = doc_json::truong(j, "ban"); list && list->is_array())
        for (const Json& e : *list) {
          BanQuan b = BanQuan::tuJson(e);
          if (!ban.contains(b.soBan)) thuTu.append(b.soBan);
          ban.insert(b.soBan, std::move(b));
        }
      napBiaMoBoDem(j, biaMo, boDem);
      chu = doc_json::chuoi(j, "chu");
      luuLuc = soCat(j, "luuLuc");
    } catch (const LoiDinhDang& e) {
      loi = QString::fromUtf8(e.what());
    }
  }

  // The journal lines that follow this file, up to the first that is not whole (a write cut
  // short by a crash, never answered).
  const QString nhatKyId = d.json && loi.isEmpty() ? doc_json::chuoi(*d.json, "nhatKy").value_or(QString()) : QString();
  std::vector<Json> nhatKy;
  bool nhatKySach = false;
  if (!nhatKyId.isEmpty() && !d.nhatKy.isEmpty()) {
    qsizetype at = 0;
    bool dau = true;
    nhatKySach = true;
    while (at < d.nhatKy.size()) {
      const qsizetype end = d.nhatKy.indexOf('\n', at);
      std::optional<Json> line =
          end < 0 ? std::nullopt : doc_json::phanTich(QByteArrayView(d.nhatKy).sliced(at, end - at));
      if (!line || !line->is_object() || (dau && doc_json::chuoi(*line, "nhatKy") != nhatKyId)) {
        nhatKySach = false;
        if (dau) nhatKy.clear();
        break;
      }
      if (!dau) nhatKy.push_back(std::move(*line));
      dau = false;
      at = end + 1;
    }
    if (dau) nhatKySach = false;
  }
  // Tables, tombstones, counters and the store version: applied line after line to what the
  // file gave, each line whole or not at all.
  for (size_t i = 0; i < nhatKy.size(); ++i) {
    const Json& e = nhatKy[i];
    try {
      QList<BanQuan> moi;
      if (const Json* list = doc_json::truong(e, "ban"); list && list->is_array())
        for (const Json& b : *list) moi.append(BanQuan::tuJson(b));
      if (const Json* bo = doc_json::truong(e, "bo"); bo && bo->is_array())
        for (const Json& n : *bo)
          if (n.is_number()) {
            thuTu.removeAll(tron_ban::soLuong(&n));
            ban.remove(tron_ban::soLuong(&n));
          }
      for (BanQuan& b : moi) {
        if (!ban.contains(b.soBan)) thuTu.append(b.soBan);
        ban.insert(b.soBan, std::move(b));
      }
      napBiaMoBoDem(e, biaMo, boDem);
      if (const auto v = soCat(e, "v")) phienBan = *v;
      if (const auto luc = soCat(e, "luc"); luc && (!luuLuc || *luc > *luuLuc)) luuLuc = luc;
    } catch (const LoiDinhDang&) {
      nhatKy.resize(i);
      nhatKySach = false;
      break;
    }
  }

  if (!loi.isEmpty() || !d.json) {
    const QString moved = co_await tep->datSangBen(QStringLiteral(".hong-") + stamp);
    thongBao_ = ngon_ngu::dien(QStringLiteral("The table file of the store server could not be read ({0}); it was moved to {1} and the store server started with no open tables"),
                               {loi, QFileInfo(moved).fileName()});
    co_await luu();
    co_return;
  }
  if (!chuTep_.isEmpty() && chu && *chu != chuTep_) {
    const QString moved = co_await tep->datSangBen(QStringLiteral(".khac-") + stamp);
    thongBao_ = ngon_ngu::dien(QStringLiteral("The table file of the store server belongs to another store; it was moved to {0} and the store server started with no open tables"),
                               {QFileInfo(moved).fileName()});
    co_await luu();
    co_return;
  }
  const qint64 saved = luuLuc.value_or(d.suaLuc);
  if (now - saved > kBiaMoMs) {
    const QString moved = co_await tep->datSangBen(QStringLiteral(".cu-") + stamp);
    boDem_ = boDem;
    thongBao_ = ngon_ngu::dien(QStringLiteral("The table file of the store server was last saved {0}, more than 48 hours ago; its tables were not reopened and it was moved to {1}"),
                               {QDateTime::fromMSecsSinceEpoch(saved).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                QFileInfo(moved).fileName()});
    co_await luu();
    co_return;
  }
  if (!maKho.isEmpty()) maKho_ = maKho;
  phienBanKho_ = phienBan;
  thuTu_ = thuTu;
  ban_ = ban;
  biaMo_ = biaMo;
  doiBiaMo();
  boDem_ = boDem;
  // Each loaded table's state is the base of its version: a write from it after another one
  // merges against it.
  lichSu_.clear();
  for (auto it = ban_.cbegin(); it != ban_.cend(); ++it) lichSu_[it.key()].insert(it->phienBan, tron_ban::saoSau(it->trangThai));
  khoa_.clear();
  // A loaded table last changed at the latest at the loaded version: a terminal that has pulled
  // that far has it, and later pulls list only what changes after the load.
  doiLuc_.clear();
  for (qint64 so : thuTu_) doiLuc_.insert(so, phienBanKho_);
  napGhiNho(*d.json);
  const qint64 limit = now - kThayLaiMs;
  for (const Json& e : nhatKy) {
    if (const Json* dt = doc_json::truong(e, "daThay"); dt && dt->is_object())
      for (auto it = dt->begin(); it != dt->end(); ++it) {
        const QByteArray key = QByteArray::fromStdString(it.key());
        if (!it->is_number() || tron_ban::soLuong(&*it) < limit || chuKy_.contains(key)) continue;
        chuKy_.insert(key, {tron_ban::soLuong(&*it), true});
        thuTuChuKy_.append({tron_ban::soLuong(&*it), key});
      }
    if (const Json* gn = doc_json::truong(e, "ghiNho"); gn && gn->is_array())
      for (const Json& g : *gn) napMotGhiNho(g, limit);
  }
  std::sort(thuTuChuKy_.begin(), thuTuChuKy_.end());
  while (thuTuGhi_.size() > kMaGhiToiDa) daGhi_.remove(thuTuGhi_.takeFirst());
  xoaDoi();
  // A journal read to its end goes on; else the whole store is written now, before the first
  // request rather than in its way, under the time it was last saved (the 48-hour rule reads it).
  canGhiDay_ = !nhatKySach;
  if (nhatKySach) {
    nhatKyId_ = nhatKyId;
    nhatKyBytes_ = d.nhatKy.size();
    dayBytes_ = d.kichThuoc;
    co_return;
  }
  const qint64 luot = ++soLuu_;
  const QByteArray text = taiLieu(saved);
  try {
    co_await tep->ghi(text, "{\"nhatKy\":" + chuJson(nhatKyId_) + "}\n");
    luuXong_ = luot;
  } catch (const std::exception&) {
    canGhiDay_ = true;  // the first change's save tries again and answers the error
  }
}

KetQuaGhi KhoBan::dau(KetQuaGhi kq) const {
  kq.maKho = maKho_;
  return kq;
}

void KhoBan::datBan(qint64 soBan, Json trangThai, const QString& may, std::optional<Json> luotBep) {
  BanQuan* cu = tim(soBan);
  BanQuan b;
  b.soBan = soBan;
  b.phienBan = cu ? cu->phienBan + 1 : 1;
  b.trangThai = std::move(trangThai);
  b.suaBoi = may;
  b.suaLuc = bayGio();
  b.luotBep = luotBep ? *luotBep : (cu ? cu->luotBep : Json::object());
  if (!b.luotBep.is_object()) b.luotBep = Json::object();

  // Claims follow the line: clamped to its quantity (never below their start), gone with it.
  QHash<QString, qint64> qty;
  for (const Json* line : tron_ban::dong(b.trangThai)) qty.insert(tron_ban::uidCua(*line), tron_ban::soLuong(*line, "qty"));
  Json claims = Json::object();
  for (auto it = b.luotBep.begin(); it != b.luotBep.end(); ++it) {
    const QString uid = QString::fromStdString(it.key());
    if (!qty.contains(uid) || !it->is_object()) continue;
    Json c = *it;
    const qint64 tu = std::max<qint64>(0, tron_ban::soLuong(c, "tu"));
    const qint64 den = std::max(tu, std::min(tron_ban::soLuong(c, "den"), qty.value(uid)));
    c["tu"] = tu;
    c["den"] = den;
    claims[it.key()] = std::move(c);
  }
  b.luotBep = std::move(claims);
  b.lamMoiVanBan();

  if (!cu) thuTu_.append(soBan);
  QMap<qint64, Json>& h = lichSu_[soBan];
  h.insert(b.phienBan, tron_ban::saoSau(b.trangThai));
  while (h.size() > kLichSuToiDa) h.erase(h.begin());
  ban_.insert(soBan, std::move(b));
  banDoi_.insert(soBan);
  ++phienBanKho_;
  doiLuc_.insert(soBan, phienBanKho_);
}

const KhoBan::Khoa* KhoBan::khoaConHieuLuc(qint64 soBan) {
  const auto it = khoa_.find(soBan);
  if (it == khoa_.end()) return nullptr;
  if (it->het < bayGio()) {
    khoa_.erase(it);
    return nullptr;
  }
  return &*it;
}

std::optional<KetQuaGhi> KhoBan::biChan(qint64 soBan, const QString& may) {
  const Khoa* k = khoaConHieuLuc(soBan);
  if (!k || k->may == may) return std::nullopt;
  KetQuaGhi kq;
  kq.ma = QStringLiteral("DANG_KHOA");
  if (const BanQuan* b = tim(soBan)) kq.ban = *b;
  kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} is being paid on {1}"), {soBan, k->may});
  return kq;
}

void KhoBan::donBiaMo() {
  const qint64 limit = bayGio() - kBiaMoMs;
  for (auto it = biaMo_.begin(); it != biaMo_.end();) {
    const qint64 luc = tron_ban::soLuong(*it, "luc");
    if (luc < limit) {
      it = biaMo_.erase(it);
      doiBiaMo();
    } else {
      ++it;
    }
  }
}

std::optional<KetQuaGhi> KhoBan::daDong(const QString& uuid, qint64 soBan) {
  donBiaMo();
  const Json* t = doc_json::truong(biaMo_, s(khoaBiaMo(uuid, soBan)));
  if (!t) return std::nullopt;
  KetQuaGhi kq;
  kq.ma = QStringLiteral("DA_DONG");
  const QString lyDo = doc_json::vanBan(*t, "lyDo").value_or(QStringLiteral("paid"));
  const QString may = doc_json::vanBan(*t, "may").value_or(QString());
  const auto hd = doc_json::vanBan(*t, "maHoaDon");
  kq.lyDo = hd ? ngon_ngu::dien(QStringLiteral("Table {0} was already {1} on {2}, invoice {3}"), {soBan, lyDo, may, *hd})
               : ngon_ngu::dien(QStringLiteral("Table {0} was already {1} on {2}"), {soBan, lyDo, may});
  kq.denBan = soCat(*t, "denBan");
  if (const Json* sl = doc_json::truong(*t, "daTinhSl"); sl && sl->is_object()) kq.daTinhSl = *sl;
  return kq;
}

void KhoBan::boBan(qint64 soBan, Json soLuong, const QString& lyDo, const QString& may, const QString& uuid,
                   std::optional<qint64> denBan, std::optional<QString> maHoaDon) {
  Json t = Json::object();
  t["uuid"] = s(uuid);
  t["soBan"] = soBan;
  t["maHoaDon"] = maHoaDon ? Json(s(*maHoaDon)) : Json();
  t["may"] = s(may);
  t["luc"] = bayGio();
  t["lyDo"] = s(lyDo);
  if (denBan) t["denBan"] = *denBan;
  t["daTinhSl"] = std::move(soLuong);
  biaMo_[s(khoaBiaMo(uuid, soBan))] = std::move(t);
  biaMoMoi_.insert(khoaBiaMo(uuid, soBan));
  banBo_.insert(soBan);
  banDoi_.remove(soBan);
  doiBiaMo();
  thuTu_.removeAll(soBan);
  ban_.remove(soBan);
  lichSu_.remove(soBan);
  khoa_.remove(soBan);
  doiLuc_.remove(soBan);
  ++phienBanKho_;
}

// ---- write ids ----

namespace {

QByteArray khoaMaGhi(const QString& may, const QString& maGhi) {
  return QCryptographicHash::hash((may + QLatin1Char('\n') + maGhi).toUtf8(), QCryptographicHash::Sha256);
}

QByteArray dauYeuCau(std::initializer_list<QByteArray> parts) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  for (const QByteArray& p : parts) {
    h.addData(QByteArray::number(p.size()) + ':');
    h.addData(p);
  }
  return h.result();
}

QByteArray soHoacRong(const std::optional<qint64>& n) { return n ? QByteArray::number(*n) : QByteArray("-"); }

}  // namespace

std::optional<Json> KhoBan::nhoLai(const QString& may, const std::optional<QString>& maGhi, const QByteArray& dau) const {
  if (!maGhi || maGhi->isEmpty()) return std::nullopt;
  const auto it = daGhi_.constFind(khoaMaGhi(may, *maGhi));
  if (it == daGhi_.constEnd() || it->dau != dau) return std::nullopt;
  const Json* gon = it->ketQua.is_object() ? doc_json::truong(it->ketQua, "banGon") : nullptr;
  if (!gon) return it->ketQua;
  // Remembered across a reload without its table: the table as it is now, which holds that
  // write; a newer version than the one the write made is answered as merged.
  Json kq = it->ketQua;
  kq.erase("banGon");
  const auto so = soCat(*gon, "soBan");
  const auto pb = soCat(*gon, "phienBan");
  if (const BanQuan* b = so ? timBan(*so) : nullptr) {
    kq["ban"] = b->toJson();
    if (!pb || b->phienBan != *pb) kq["ma"] = "TRON";
  }
  return kq;
}

void KhoBan::nho(const QString& may, const std::optional<QString>& maGhi, const QByteArray& dau, Json ketQua) {
  if (!maGhi || maGhi->isEmpty()) return;
  const QByteArray key = khoaMaGhi(may, *maGhi);
  if (!daGhi_.contains(key)) thuTuGhi_.append(key);
  daGhi_.insert(key, {dau, std::move(ketQua), bayGio()});
  ghiNhoMoi_.append(key);
  while (thuTuGhi_.size() > kMaGhiToiDa) daGhi_.remove(thuTuGhi_.takeFirst());
}

// ---- what the file keeps of write ids and signatures ----

void KhoBan::donChuKy() {
  const qint64 limit = bayGio() - kThayLaiMs;
  while (!thuTuChuKy_.isEmpty() && thuTuChuKy_.first().first < limit) {
    const auto [luc, old] = thuTuChuKy_.takeFirst();
    const auto it = chuKy_.constFind(old);
    if (it != chuKy_.constEnd() && it->luc == luc) chuKy_.erase(it);
  }
}

bool KhoBan::daThayChuKy(const QString& chuKy, bool giu) {
  donChuKy();
  // 128 bits of the signature are as good as all of it for telling requests apart.
  const QByteArray key = chuKy.left(32).toLatin1();
  if (chuKy_.contains(key)) return true;
  const qint64 now = bayGio();
  chuKy_.insert(key, {now, giu, giu ? soLuu_ + 1 : 0});
  thuTuChuKy_.append({now, key});
  if (giu) chuKyMoiDs_.append(key);
  return false;
}

QCoro::Task<> KhoBan::luuChuKyMoi(QString chuKy) {
  const auto it = chuKy_.constFind(chuKy.left(32).toLatin1());
  if (it == chuKy_.constEnd() || !it->giu || it->luot <= luuXong_) co_return;
  const qint64 luot = it->luot;
  if (luot <= soLuu_) {
    // Taken by a save on its way: done when everything handed over so far is.
    std::shared_ptr<LuuKhoTep> tep = tep_;
    co_await tep->noi({});
    if (luot <= luuXong_) co_return;
  }
  co_await luu();
}

QByteArray KhoBan::vanBanGhiNho() const {
  const qint64 limit = bayGio() - kThayLaiMs;
  QByteArray out = ",\"daThay\":{";
  bool first = true;
  for (const auto& [luc, key] : thuTuChuKy_) {
    const auto it = chuKy_.constFind(key);
    if (luc < limit || it == chuKy_.constEnd() || !it->giu || it->luc != luc) continue;
    if (!first) out += ',';
    first = false;
    out += '"' + key + "\":" + QByteArray::number(luc);
  }
  out += "},\"ghiNho\":[";
  first = true;
  for (const QByteArray& key : thuTuGhi_) {
    const QByteArray e = ghiNhoVanBan(key);
    if (e.isEmpty()) continue;
    if (!first) out += ',';
    first = false;
    out += e;
  }
  out += ']';
  return out;
}

// A remembered result as the file keeps it (a table's result by its number and version), or
// empty when it is gone or older than the window.
QByteArray KhoBan::ghiNhoVanBan(const QByteArray& key) const {
  const auto it = daGhi_.constFind(key);
  if (it == daGhi_.constEnd() || it->luc < bayGio() - kThayLaiMs) return {};
  Json kq = it->ketQua;
  if (kq.is_object())
    if (const Json* b = doc_json::truong(kq, "ban"); b && b->is_object()) {
      kq["banGon"] = Json{{"soBan", (*b)["soBan"]}, {"phienBan", (*b)["phienBan"]}};
      kq.erase("ban");
    }
  return "{\"k\":\"" + key.toHex() + "\",\"d\":\"" + it->dau.toHex() + "\",\"luc\":" + QByteArray::number(it->luc) +
         ",\"kq\":" + jsonBytes(kq) + '}';
}

void KhoBan::napGhiNho(const Json& file) {
  const qint64 limit = bayGio() - kThayLaiMs;
  chuKy_.clear();
  thuTuChuKy_.clear();
  if (const Json* dt = doc_json::truong(file, "daThay"); dt && dt->is_object())
    for (auto it = dt->begin(); it != dt->end(); ++it) {
      if (!it->is_number()) continue;
      const qint64 luc = tron_ban::soLuong(&*it);
      if (luc < limit) continue;
      const QByteArray key = QByteArray::fromStdString(it.key());
      chuKy_.insert(key, {luc, true});
      thuTuChuKy_.append({luc, key});
    }
  std::sort(thuTuChuKy_.begin(), thuTuChuKy_.end());
  daGhi_.clear();
  thuTuGhi_.clear();
  if (const Json* gn = doc_json::truong(file, "ghiNho"); gn && gn->is_array())
    for (const Json& e : *gn) napMotGhiNho(e, limit);
}

void KhoBan::napMotGhiNho(const Json& e, qint64 limit) {
  if (!e.is_object()) return;
  const auto k = doc_json::chuoi(e, "k"), d = doc_json::chuoi(e, "d");
  const auto luc = soCat(e, "luc");
  const Json* kq = doc_json::truong(e, "kq");
  if (!k || !d || !luc || !kq || *luc < limit) return;
  const QByteArray key = QByteArray::fromHex(k->toLatin1());
  if (!daGhi_.contains(key)) thuTuGhi_.append(key);
  daGhi_.insert(key, {QByteArray::fromHex(d->toLatin1()), *kq, *luc});
}

// ---- writing a table ----

KetQuaGhi KhoBan::ghiNgay(const QString& may, std::optional<qint64> phienBanGoc, qint64 soBan, const Json& trangThai,
                          bool& doi) {
  const Json moi = tron_ban::lamSach(trangThai);
  const QString uuid = doc_json::chuoi(moi, "uuid").value_or(QString());
  KetQuaGhi kq;
  if (uuid.isEmpty()) {
    kq.ma = QStringLiteral("SAI");
    kq.lyDo = QStringLiteral("missing table session uuid");
    return kq;
  }
  if (auto r = daDong(uuid, soBan)) return *r;
  if (auto r = biChan(soBan, may)) return *r;
  BanQuan* cu = tim(soBan);
  if (!cu || (phienBanGoc && *phienBanGoc == cu->phienBan && cu->uuidPhien() == uuid)) {
    datBan(soBan, moi, may);
    doi = true;
    kq.ma = QStringLiteral("OK");
    kq.ban = *tim(soBan);
    return kq;
  }
  std::optional<Json> base;
  if (phienBanGoc && cu->uuidPhien() == uuid) {
    const QMap<qint64, Json>& h = lichSu_[soBan];
    if (h.contains(*phienBanGoc)) base = h.value(*phienBanGoc);
    // A base no longer held (a restart, or left the history): merged without it, lines removed
    // since would come back. The writer holds that base: it merges into the current table.
    if (!base) {
      kq.ma = QStringLiteral("MAT_GOC");
      kq.ban = *cu;
      kq.lyDo = ngon_ngu::dien(QStringLiteral("The store server no longer holds version {0} of Table {1}"),
                               {*phienBanGoc, soBan});
      return kq;
    }
  }
  KetQuaTron t = tron_ban::tronBan(base, cu->trangThai, moi);
  if (cu->uuidPhien() != uuid) {
    t.trangThai["uuid"] = s(cu->uuidPhien());
    for (const char* k : {"code", "openedAt"})
      if (const Json* v = doc_json::truong(cu->trangThai, k)) t.trangThai[k] = *v;
    QStringList msgs{ngon_ngu::dien(
        QStringLiteral("Table {0} is also open on {1}: items from both devices were MERGED, please check"),
        {soBan, cu->suaBoi})};
    for (const QString& m : t.xungDot)
      if (!m.startsWith(QLatin1String("uuid")) && !m.startsWith(QLatin1String("code")) &&
          !m.startsWith(QLatin1String("openedAt")))
        msgs << m;
    t.xungDot = msgs;
  }
  kq.ma = QStringLiteral("TRON");
  kq.xungDot = t.xungDot;
  if (tron_ban::bangNhau(t.trangThai, cu->trangThai)) {
    kq.ban = *cu;
    return kq;
  }
  datBan(soBan, std::move(t.trangThai), may);
  doi = true;
  kq.ban = *tim(soBan);
  return kq;
}

// A write asked for once: a repeated write id answers its first result; a write that changed the
// store is remembered under its id and saved before it is answered.
QCoro::Task<KetQuaGhi> KhoBan::ghiMotLan(const QString& may, const std::optional<QString>& maGhi,
                                         const QByteArray& dauYc, const std::function<KetQuaGhi(bool&)>& lam) {
  if (auto earlier = nhoLai(may, maGhi, dauYc)) co_return KetQuaGhi::tuJson(*earlier);
  bool doi = false;
  const KetQuaGhi kq = dau(lam(doi));
  if (doi) {
    nho(may, maGhi, dauYc, kq.toJson());
    co_await luu();
  }
  co_return kq;
}

QCoro::Task<KetQuaGhi> KhoBan::ghi(QString may, std::optional<qint64> phienBanGoc, qint64 soBan, Json trangThai,
                                   std::optional<QString> maGhi) {
  const QByteArray dauYc =
      dauYeuCau({"ghi", QByteArray::number(soBan), soHoacRong(phienBanGoc), jsonBytes(tron_ban::lamSach(trangThai))});
  // Named before the wait: GCC 12 destroys a std::function made inside an awaited
  // full-expression twice.
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return ghiNgay(may, phienBanGoc, soBan, trangThai, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}

// ---- reading changes ----

QByteArray KhoBan::thayDoiVanBan(qint64 since, QByteArrayView truoc) {
  donBiaMo();
  // One buffer sized first: pulls of a full store are hundreds of kilobytes, asked every second.
  QList<QByteArray> uuids;
  uuids.reserve(thuTu_.size());
  qsizetype size = 128 + truoc.size() + maKho_.size() + vanBanBiaMo().second.size();
  for (qint64 so : thuTu_) {
    const BanQuan& b = *ban_.find(so);
    uuids.append(chuJson(b.uuidPhien()));
    size += 24 + uuids.last().size();
    if (since <= 0 || doiLuc_.value(so, phienBanKho_) > since) size += b.vanBan.size() + 1;
  }
  QByteArray out;
  out.reserve(size);
  out += '{';
  out += truoc;
  out += "\"maKho\":";
  out += chuJson(maKho_);
  out += ",\"phienBanKho\":";
  out += QByteArray::number(phienBanKho_);
  out += ",\"dangMo\":{";
  for (qsizetype i = 0; i < thuTu_.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += QByteArray::number(thuTu_[i]);
    out += "\":";
    out += uuids[i];
  }
  out += "},\"ban\":[";
  bool first = true;
  for (qint64 so : thuTu_) {
    if (since > 0 && doiLuc_.value(so, phienBanKho_) <= since) continue;
    if (!first) out += ',';
    first = false;
    out += ban_.find(so)->vanBan;
  }
  out += "],\"daDong\":";
  out += vanBanBiaMo().second;
  out += '}';
  return out;
}

Json KhoBan::thayDoiTu(qint64 since) {
  // One source for both forms: the text is what the network gets.
  std::optional<Json> j = doc_json::phanTich(QByteArrayView(thayDoiVanBan(since)));
  return j ? std::move(*j) : Json::object();
}

// ---- payment locks ----

KetQuaGhi KhoBan::khoa(qint64 soBan, const QString& may) {
  if (auto r = biChan(soBan, may)) return dau(*r);
  khoa_.insert(soBan, {may, bayGio() + kKhoaMs});
  KetQuaGhi kq;
  kq.ma = QStringLiteral("OK");
  if (const BanQuan* b = tim(soBan)) kq.ban = *b;
  return dau(kq);
}

void KhoBan::moKhoa(qint64 soBan, const QString& may) {
  const auto it = khoa_.find(soBan);
  if (it != khoa_.end() && it->may == may) khoa_.erase(it);
}

// ---- invoice numbers ----

std::optional<QString> KhoBan::kiemSoHoaDon(const QString& loai, const QString& ngay) {
  const QString l = loai.toUpper();
  if (l != QLatin1String("BL") && l != QLatin1String("DH")) return QStringLiteral("bad invoice number type");
  bool digits = ngay.size() == 6;
  for (QChar c : ngay) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  if (!digits || !QDate::fromString(QStringLiteral("20") + ngay, QStringLiteral("yyyyMMdd")).isValid())
    return QStringLiteral("bad invoice date");
  return std::nullopt;
}

QCoro::Task<QString> KhoBan::capSo(QString loai, QString ngay, qint64 quan, std::optional<QString> maGhi,
                                   QString may) {
  if (const auto why = kiemSoHoaDon(loai, ngay)) throw std::invalid_argument(why->toStdString());
  const QString prefix = loai.toUpper() + QLatin1Char('.') + ngay + QLatin1Char('.') + QString::number(quan) +
                         QLatin1Char('.') + QString::number(soMayChu_) + QLatin1Char('.');
  const QByteArray dauYc = dauYeuCau({"capSo", prefix.toUtf8()});
  if (auto earlier = nhoLai(may, maGhi, dauYc); earlier && earlier->is_string())
    co_return QString::fromStdString(earlier->get<std::string>());
  const qint64 n = boDem_.value(prefix, 0) + 1;
  boDem_.insert(prefix, n);
  boDemDoi_.insert(prefix);
  const QString so = prefix + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
  nho(may, maGhi, dauYc, Json(s(so)));
  co_await luu();
  co_return so;
}

// ---- kitchen claims ----

QCoro::Task<KhoangBep> KhoBan::giuLuotBep(qint64 soBan, KhoangBep yeuCau, QString may) {
  KhoangBep duoc;
  BanQuan* b = tim(soBan);
  if (!b) co_return duoc;
  QHash<QString, qint64> qty;
  for (const Json* line : tron_ban::dong(b->trangThai)) qty.insert(tron_ban::uidCua(*line), tron_ban::soLuong(*line, "qty"));
  bool doi = false;
  for (auto it = yeuCau.begin(); it != yeuCau.end(); ++it) {
    if (it.value().size() < 2 || !qty.contains(it.key())) continue;
    const qint64 from = std::max<qint64>(0, it.value()[0]);
    const qint64 to = std::min(it.value()[1], qty.value(it.key()));
    if (from >= to) continue;
    const std::string key = s(it.key());
    const Json* c = doc_json::truong(b->luotBep, key);
    const bool cuaMinh = c && doc_json::vanBan(*c, "may") == may;
    const qint64 tu = c ? tron_ban::soLuong(*c, "tu") : 0;
    const qint64 den = c ? tron_ban::soLuong(*c, "den") : 0;
    const qint64 start = cuaMinh ? std::max(from, tu) : std::max(from, den);
    if (start >= to) continue;
    duoc.insert(it.key(), {start, to});
    if (cuaMinh) {
      if (den < to) {
        b->luotBep[key]["den"] = to;
        doi = true;
      }
    } else {
      b->luotBep[key] = Json{{"tu", start}, {"den", to}, {"may", s(may)}};
      doi = true;
    }
  }
  if (doi) {
    b->lamMoiVanBan();
    banDoi_.insert(soBan);
    co_await luu();
  }
  co_return duoc;
}

QCoro::Task<> KhoBan::traLuotBep(qint64 soBan, KhoangBep daGiu, QString may) {
  BanQuan* b = tim(soBan);
  if (!b) co_return;
  bool doi = false;
  for (auto it = daGiu.begin(); it != daGiu.end(); ++it) {
    if (it.value().size() < 2) continue;
    const std::string key = s(it.key());
    const Json* c = doc_json::truong(b->luotBep, key);
    if (!c || doc_json::vanBan(*c, "may") != may || tron_ban::soLuong(*c, "den") != it.value()[1]) continue;
    // Never below the start: the units under it were claimed (and printed) by someone, so the
    // record stays to keep them from being claimed again.
    const qint64 den = std::max(it.value()[0], tron_ban::soLuong(*c, "tu"));
    if (den == tron_ban::soLuong(*c, "den")) continue;
    b->luotBep[key]["den"] = den;
    doi = true;
  }
  if (doi) {
    b->lamMoiVanBan();
    banDoi_.insert(soBan);
    co_await luu();
  }
}

// ---- closing, moving, merging ----

Json KhoBan::phanDu(const Json& daTinh, const Json& hienTai) {
  const Json billed = kho_ban::soLuongTheoUid(daTinh);
  Json out = Json::array();
  for (const Json* line : tron_ban::dong(hienTai)) {
    const QString uid = tron_ban::uidCua(*line);
    const qint64 daTinhSl = tron_ban::soLuong(billed, s(uid));
    const qint64 du = tron_ban::soLuong(*line, "qty") - daTinhSl;
    if (du < 1) continue;
    Json copy = tron_ban::saoSau(*line);
    copy["uid"] = s(uid + QLatin1Char('+') + kho_ban::ngauNhien());
    copy["qty"] = du;
    const qint64 bep = tron_ban::soDaGuiBep(*line) - daTinhSl;
    const qint64 sent = bep < 0 ? 0 : std::min(bep, du);
    copy["sentQty"] = sent;
    copy["kitchenSent"] = sent >= du;
    out.push_back(std::move(copy));
  }
  return out;
}

KetQuaGhi KhoBan::dongNgay(qint64 soBan, const std::optional<Json>& daTinh, const QString& lyDo,
                           const std::optional<QString>& maHoaDon, const QString& may, const QString& uuid, bool& doi) {
  KetQuaGhi kq;
  if (uuid.isEmpty()) {
    kq.ma = QStringLiteral("SAI");
    kq.lyDo = QStringLiteral("missing table session uuid");
    return kq;
  }
  donBiaMo();
  if (doc_json::truong(biaMo_, s(khoaBiaMo(uuid, soBan)))) {
    kq.ma = QStringLiteral("OK");
    return kq;
  }
  BanQuan* cu = tim(soBan);
  if (cu && cu->uuidPhien() != uuid) {
    kq.ma = QStringLiteral("SAI");
    kq.ban = *cu;
    kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} on the store server is a DIFFERENT session, not closed"), {soBan});
    return kq;
  }
  if (auto r = biChan(soBan, may)) return *r;
  const Json du = cu && daTinh ? phanDu(*daTinh, cu->trangThai) : Json::array();
  const std::optional<BanQuan> truoc = cu ? std::optional<BanQuan>(*cu) : std::nullopt;
  const Json sl = daTinh ? kho_ban::soLuongTheoUid(*daTinh) : truoc ? kho_ban::soLuongTheoUid(truoc->trangThai) : Json::object();
  boBan(soBan, sl, lyDo, may, uuid, std::nullopt, maHoaDon);
  doi = true;
  kq.ma = QStringLiteral("OK");
  if (du.empty()) return kq;

  const QString goc = uuid.section(QLatin1Char('~'), 0, 0);
  Json moi = Json::object();
  moi["uuid"] = s(goc + QLatin1Char('~') + kho_ban::ngauNhien());
  moi["openedAt"] = bayGio();
  for (const char* k : {"customer", "guests", "nv"})
    if (const Json* v = doc_json::truong(truoc->trangThai, k); v && !v->is_null()) moi[k] = *v;
  moi["lines"] = du;
  qint64 tong = 0;
  for (const Json& line : du) tong += tron_ban::soLuong(line, "qty");
  datBan(soBan, std::move(moi), truoc->suaBoi, Json::object());
  kq.ban = *tim(soBan);
  kq.xungDot << ngon_ngu::dien(QStringLiteral("{0} item(s) were added to Table {1} on another device after it was {2} and were NOT on that bill — they were kept as a NEW order on Table {3}"),
                                {tong, soBan, lyDo, soBan});
  return kq;
}

QCoro::Task<KetQuaGhi> KhoBan::dong(qint64 soBan, std::optional<Json> daTinh, QString lyDo,
                                    std::optional<QString> maHoaDon, QString may, QString uuidPhien,
                                    std::optional<QString> maGhi) {
  const QByteArray dauYc = dauYeuCau({"dong", QByteArray::number(soBan), daTinh ? jsonBytes(*daTinh) : "-",
                                      lyDo.toUtf8(), maHoaDon ? maHoaDon->toUtf8() : "-", uuidPhien.toUtf8()});
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return dongNgay(soBan, daTinh, lyDo, maHoaDon, may, uuidPhien, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}

KetQuaGhi KhoBan::chuyenNgay(qint64 soBan, qint64 den, const QString& may, const QString& uuid, bool& doi) {
  KetQuaGhi kq;
  BanQuan* cu = tim(soBan);
  if (cu && !uuid.isEmpty() && cu->uuidPhien() == uuid) {
    if (BanQuan* dich = tim(den)) {
      kq.ma = QStringLiteral("SAI");
      kq.ban = *dich;
      kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} already has guests"), {den});
      return kq;
    }
    if (auto r = biChan(soBan, may)) return *r;
    if (auto r = biChan(den, may)) return *r;
    Json copy = tron_ban::saoSau(cu->trangThai);
    copy.erase("daInBill");
    const Json claims = cu->luotBep;
    boBan(soBan, kho_ban::soLuongTheoUid(cu->trangThai), ngon_ngu::dien(QStringLiteral("moved to Table {0}"), {den}), may,
          uuid, den, std::nullopt);
    datBan(den, std::move(copy), may, claims);
    doi = true;
    kq.ma = QStringLiteral("OK");
    kq.ban = *tim(den);
    return kq;
  }
  if (!uuid.isEmpty())
    if (auto r = daDong(uuid, soBan)) return *r;
  kq.ma = QStringLiteral("SAI");
  kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} is not open on the store server"), {soBan});
  return kq;
}

QCoro::Task<KetQuaGhi> KhoBan::chuyen(qint64 soBan, qint64 den, QString may, QString uuidPhien,
                                      std::optional<QString> maGhi) {
  const QByteArray dauYc = dauYeuCau({"chuyen", QByteArray::number(soBan), QByteArray::number(den), uuidPhien.toUtf8()});
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return chuyenNgay(soBan, den, may, uuidPhien, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}

KetQuaGhi KhoBan::gopNgay(qint64 soBan, qint64 vao, const QString& may, const QString& uuid, bool& doi) {
  KetQuaGhi kq;
  BanQuan* cu = tim(soBan);
  if (cu && !uuid.isEmpty() && cu->uuidPhien() == uuid) {
    if (vao == soBan) {
      kq.ma = QStringLiteral("SAI");
      kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} cannot be merged into itself"), {soBan});
      return kq;
    }
    BanQuan* dich = tim(vao);
    if (!dich) {
      kq.ma = QStringLiteral("SAI");
      kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} is not open on the store server"), {vao});
      return kq;
    }
    if (auto r = biChan(soBan, may)) return *r;
    if (auto r = biChan(vao, may)) return *r;

    Json merged = tron_ban::saoSau(dich->trangThai);
    Json lines = Json::array();
    QSet<QString> uids;
    for (const Json* line : tron_ban::dong(dich->trangThai)) {
      lines.push_back(*line);
      uids.insert(tron_ban::uidCua(*line));
    }
    Json claims = dich->luotBep.is_object() ? dich->luotBep : Json::object();
    for (const Json* line : tron_ban::dong(cu->trangThai)) {
      Json copy = *line;
      const QString uid = tron_ban::uidCua(*line);
      QString moi = uid;
      // Every source line is kept: one whose uid the target already has gets a new one.
      if (uids.contains(uid)) {
        moi = uid + QLatin1Char('+') + kho_ban::ngauNhien();
        copy["uid"] = s(moi);
      }
      uids.insert(moi);
      if (const Json* c = doc_json::truong(cu->luotBep, s(uid))) claims[s(moi)] = *c;
      lines.push_back(std::move(copy));
    }
    merged["lines"] = std::move(lines);
    const Json* a = doc_json::truong(dich->trangThai, "openedAt");
    const Json* b = doc_json::truong(cu->trangThai, "openedAt");
    if (b && b->is_number() && (!a || !a->is_number() || tron_ban::soLuong(b) < tron_ban::soLuong(a)))
      merged["openedAt"] = *b;
    merged.erase("daInBill");

    boBan(soBan, kho_ban::soLuongTheoUid(cu->trangThai), ngon_ngu::dien(QStringLiteral("merged into Table {0}"), {vao}),
          may, uuid, vao, std::nullopt);
    datBan(vao, std::move(merged), may, claims);
    doi = true;
    kq.ma = QStringLiteral("OK");
    kq.ban = *tim(vao);
    return kq;
  }
  if (!uuid.isEmpty())
    if (auto r = daDong(uuid, soBan)) return *r;
  kq.ma = QStringLiteral("SAI");
  kq.lyDo = ngon_ngu::dien(QStringLiteral("Table {0} is not open on the store server"), {soBan});
  return kq;
}

QCoro::Task<KetQuaGhi> KhoBan::gop(qint64 soBan, qint64 vao, QString may, QString uuidPhien,
                                   std::optional<QString> maGhi) {
  const QByteArray dauYc = dauYeuCau({"gop", QByteArray::number(soBan), QByteArray::number(vao), uuidPhien.toUtf8()});
  const std::function<KetQuaGhi(bool&)> lam = [&](bool& doi) {
    return gopNgay(soBan, vao, may, uuidPhien, doi);
  };
  auto job = ghiMotLan(may, maGhi, dauYc, lam);
  co_return co_await job;
}
