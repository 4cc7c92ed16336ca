#include "services/tu_cap_nhat.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "build_settings.h"
#include "api/api_client.h"
#include "api/config.h"
#include "base/app_folders.h"
#include "base/cho_hen_gio.h"
#include "base/doc_json.h"
#include "base/ghi_dia.h"
#include "platform/installer.h"
#include "base/nhat_ky_app.h"

namespace {

constexpr int kConnectTimeoutMs = 15000;
constexpr int kReceiveTimeoutMs = 30000;
constexpr int kTries = 8;
constexpr int kWaitsS[] = {1, 2, 4, 8, 15};
const QString kPrefix = QStringLiteral("VantiroPOS-Setup-");

// A string field trimmed; empty when absent or not a string.
QString text(const Json& o, std::string_view key) { return doc_json::chuoi(o, key).value_or(QString()).trimmed(); }

QString hashFile(QString path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  if (!h.addData(&f)) return {};
  return QString::fromLatin1(h.result().toHex());
}

bool privateHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress a;
  if (!a.setAddress(host)) return false;
  if (a.isLoopback() || a.isLinkLocal() || a.isUniqueLocalUnicast()) return true;
  static const QList<QPair<QHostAddress, int>> ranges = {
      QHostAddress::parseSubnet("10.0.0.0/8"), QHostAddress::parseSubnet("172.16.0.0/12"),
      QHostAddress::parseSubnet("192.168.0.0/16")};
  for (const auto& r : ranges)
    if (a.isInSubnet(r)) return true;
  return false;
}

// Aborting from inside one of the reply's own signals would end the awaiting pass (and free
// what the signal is still using) before the signal returns: abort from the event loop instead.
void abortLater(QNetworkReply* r) {
  QTimer::singleShot(0, r, [r] { r->abort(); });
}

QCoro::Task<> realWait(int ms) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  co_await t;
}

}  // namespace

// ---- BanCapNhat ----

bool BanCapNhat::batBuoc() const { return !banToiThieu.isEmpty() && TuCapNhat::moiHon(banToiThieu); }

QStringList BanCapNhat::noiTai() const {
  QStringList list = duongDanPhu;
  if (!list.contains(duongDan)) list << duongDan;
  return list;
}

std::optional<BanCapNhat> BanCapNhat::doc(const QByteArray& body) {
  const std::optional<Json> parsed = doc_json::phanTich(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json* data = doc_json::truong(*parsed, "data");
  const Json& o = data ? *data : *parsed;
  if (!o.is_object()) return std::nullopt;
  BanCapNhat b;
  b.phienBan = text(o, "version");
  b.duongDan = text(o, "url");
  b.bam = text(o, "sha256").toLower();
  if (b.phienBan.isEmpty() || b.duongDan.isEmpty() || b.bam.isEmpty()) return std::nullopt;
  // The version names the installer file: nothing that could leave the updates folder.
  static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z.+-]+$"));
  if (!safe.match(b.phienBan).hasMatch() || b.phienBan.contains(QLatin1String(".."))) return std::nullopt;
  if (const auto n = doc_json::soNguyen(o, "size")) {
    b.kichThuoc = std::max<qint64>(0, *n);
  } else if (const auto x = doc_json::soThuc(o, "size");
             x && *x >= 0 && *x < 9223372036854775808.0 && *x == std::trunc(*x)) {
    b.kichThuoc = qint64(*x);  // a whole real such as 1024.0
  }
  b.ghiChu = text(o, "notes");
  for (const QString& u : doc_json::dsChuoi(o, "urls").value_or(QStringList())) {
    const QString s = u.trimmed();
    if (s.startsWith(QLatin1String("http"))) b.duongDanPhu << s;
  }
  b.banToiThieu = text(o, "min_version");
  return b;
}

// ---- TuCapNhat ----

TuCapNhat::TuCapNhat(ApiClient* http, QString thuMuc, std::function<void()> thoat, QObject* parent)
    : QObject(parent),
      http_(http),
      thuMuc_(thuMuc.isEmpty() ? thuMucMacDinh() : QDir::cleanPath(thuMuc)),
      thoat_(std::move(thoat)) {
  tienDo.setValue(-1);
  cho = realWait;
}

QString TuCapNhat::thuMucMacDinh() { return app_folders::support() + QStringLiteral("/updates"); }

QString TuCapNhat::tepCaiDat(const QString& version) const { return thuMuc_ + "/" + kPrefix + version + ".exe"; }

// Not named like an installer, so that the download's clean-up leaves it.
QString TuCapNhat::tepBanGiao() const { return thuMuc_ + QStringLiteral("/VantiroPOS-handoff"); }

int TuCapNhat::soSanh(const QString& version) { return soSanh(version, QString::fromUtf8(build_settings::kAppVersion)); }

int TuCapNhat::soSanh(const QString& version, const QString& other) {
  static const QRegularExpression sep(QStringLiteral("[.+-]"));
  const QStringList a = version.split(sep);
  const QStringList b = other.split(sep);
  const auto num = [](const QStringList& l, qsizetype i) -> qint64 {
    if (i >= l.size()) return 0;
    bool ok = false;
    const qint64 n = l[i].trimmed().toLongLong(&ok);
    return ok ? n : 0;
  };
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const qint64 x = num(a, i), y = num(b, i);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

bool TuCapNhat::diaChiDuocPhep(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http") || !Config::mayChuRieng()) return false;
  return privateHost(QUrl(Config::baseUrl()).host());
}

QCoro::Task<TuCapNhat::KetQuaKiemTra> TuCapNhat::hoiBan() {
  KetQuaKiemTra kq;
  try {
    const QString address = Config::baseUrl() + QStringLiteral("/api/v1/app-version");
    if (!http_ || !diaChiDuocPhep(address)) co_return kq;
    YeuCauApi yc;
    yc.path = address;
    yc.tuyChon.kieu = TuyChonGoi::KieuTraVe::Bytes;
    auto job = http_->gui(std::move(yc));
    const TraLoiApi reply = co_await job;  // a failure or a status outside 2xx throws
    // A redirect may have led elsewhere; the feed counts only from an allowed address.
    if (!diaChiDuocPhep(reply.url.toString())) co_return kq;
    // The feed answered when its body is a JSON object (a page in its place says nothing).
    const std::optional<Json> parsed = doc_json::phanTich(reply.body);
    if (!parsed || !parsed->is_object()) co_return kq;
    kq.traLoi = true;
    auto ban = BanCapNhat::doc(reply.body);
    if (!ban || !moiHon(ban->phienBan)) co_return kq;
    // Offer the version only when it can be fetched from an allowed address.
    bool any = false;
    for (const QString& u : ban->noiTai()) any = any || diaChiDuocPhep(u);
    if (any) kq.ban = std::move(ban);
    co_return kq;
  } catch (...) {
    co_return kq;
  }
}

QCoro::Task<std::optional<BanCapNhat>> TuCapNhat::kiemTra() {
  auto job = hoiBan();
  KetQuaKiemTra kq = co_await job;
  co_return std::move(kq.ban);
}

QCoro::Task<std::optional<QString>> TuCapNhat::tai(BanCapNhat ban) {
  if (dangTai_ && banDangTai_ == ban.phienBan) {
    QFuture<std::optional<QString>> shared = *dangTai_;
    co_return co_await shared;
  }
  QPromise<std::optional<QString>> promise;
  promise.start();
  dangTai_ = promise.future();
  banDangTai_ = ban.phienBan;
  const quint64 luot = ++luotTai_;
  std::optional<QString> result;
  try {
    auto job = taiNoiBo(ban);
    result = co_await job;
  } catch (...) {
    tienDo.setValue(-1);
  }
  promise.addResult(result);
  promise.finish();
  if (luotTai_ == luot) {
    dangTai_.reset();
    banDangTai_.clear();
  }
  co_return result;
}

bool TuCapNhat::chuanBiThuMuc() const {
  QFileInfo info(thuMuc_);
  if (info.isSymLink()) return false;
  if (!info.exists() && !QDir().mkpath(thuMuc_)) return false;
  info.refresh();
  if (!info.isDir()) return false;
  const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  if (!QFile::setPermissions(thuMuc_, owner)) return false;
#ifndef Q_OS_WIN
  info.refresh();
  if ((info.permissions() & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) != 0)
    return false;
#endif
  return true;
}

QCoro::Task<std::optional<QString>> TuCapNhat::taiNoiBo(BanCapNhat ban) {
  lyDo_.clear();
  loiTai_ = LoiTai::khong;
  loiDia_.reset();
  const QString finalFile = tepCaiDat(ban.phienBan);
  const QString part = finalFile + QStringLiteral(".part");
  const auto giveUp = [this](const QString& why, LoiTai loai = LoiTai::khac) {
    lyDo_ = why;
    loiTai_ = loai;
    tienDo.setValue(-1);
    NhatKy::w(QStringLiteral("capnhat"), why);
  };
  if (!chuanBiThuMuc()) {
    giveUp(QStringLiteral("the update folder %1 cannot be made private").arg(thuMuc_));
    co_return std::nullopt;
  }

  // Older installers and stray parts go.
  const QString finalName = QFileInfo(finalFile).fileName(), partName = QFileInfo(part).fileName();
  for (const QString& name : QDir(thuMuc_).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (name.startsWith(kPrefix) && name != finalName && name != partName) {
      if (!QFile::remove(thuMuc_ + "/" + name)) break;
    }
  }

  if (QFileInfo::exists(finalFile)) {
    auto job = QtConcurrent::run(hashFile, finalFile);
    const QString have = co_await job;
    if (have == ban.bam) {
      tienDo.setValue(100);
      co_return finalFile;
    }
    QFile::remove(finalFile);
  }

  QStringList addresses;
  for (const QString& u : ban.noiTai())
    if (diaChiDuocPhep(u)) addresses << u;
  if (addresses.isEmpty()) {
    giveUp(QStringLiteral("no download address of version %1 may be used (https only)").arg(ban.phienBan));
    co_return std::nullopt;
  }

  // A client of its own: no base address, no token.
  QNetworkAccessManager nam;
  nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  bool mismatchBefore = false;
  for (int i = 0; i < kTries; ++i) {
    const QString url = addresses[i % addresses.size()];
    QString error;
    try {
      auto pass = taiMotLuot(&nam, url, ban.kichThuoc, part);
      co_await pass;
      if (ban.kichThuoc > 0 && QFileInfo(part).size() != ban.kichThuoc) throw std::runtime_error("incomplete download");
    } catch (const LoiGhiDia& e) {
      // The disk refused the file: no network fault, so no retry; what was written goes, as it
      // may end in bytes that never reached the disk.
      QFile::remove(part);
      loiDia_ = e.hetCho();
      giveUp(QStringLiteral("download of version %1 not written: %2").arg(ban.phienBan, QString::fromUtf8(e.what())));
      co_return std::nullopt;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    } catch (...) {
      error = QStringLiteral("download failed");
    }
    if (error.isEmpty()) {
      auto job = QtConcurrent::run(hashFile, part);
      const QString have = co_await job;
      if (have == ban.bam) {
        QFile::remove(finalFile);
        if (QFile::rename(part, finalFile)) {
          tienDo.setValue(100);
          co_return finalFile;
        }
        error = QStringLiteral("the installer could not be moved into place");
      } else {
        QFile::remove(part);
        lyDo_ = QStringLiteral("the installer of version %1 did not match its checksum").arg(ban.phienBan);
        NhatKy::w(QStringLiteral("capnhat"), lyDo_ + " (" + url + ")");
        if (mismatchBefore) break;
        mismatchBefore = true;
        continue;
      }
    }
    lyDo_ = error;
    if (i < kTries - 1) {
      auto wait = cho(kWaitsS[std::min(i, 4)] * 1000);
      co_await wait;
    }
  }
  if (mismatchBefore && lyDo_.contains(QLatin1String("checksum")))
    giveUp(QStringLiteral("the server offers a file that does not match the checksum of version %1; update stopped")
               .arg(ban.phienBan),
           LoiTai::saiBam);
  else
    giveUp(QStringLiteral("download of version %1 failed: %2").arg(ban.phienBan, lyDo_));
  co_return std::nullopt;
}

void TuCapNhat::baoTienDo(qint64 received, qint64 total) {
  if (total <= 0) return;
  tienDo.setValue(int(std::clamp<qint64>(received * 100 / total, 0, 100)));
}

QCoro::Task<> TuCapNhat::taiMotLuot(QNetworkAccessManager* nam, QString url, qint64 size, QString part) {
  qint64 have = QFileInfo(part).exists() ? QFileInfo(part).size() : 0;
  if (size > 0 && have > size) {
    QFile::remove(part);
    have = 0;
  }
  if (size > 0 && have == size) co_return;

  QNetworkRequest req{QUrl(url)};
  if (have >= 1) req.setRawHeader("Range", "bytes=" + QByteArray::number(have) + "-");
  req.setTransferTimeout(kReceiveTimeoutMs);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

  struct State {
    qint64 have = 0;
    qint64 total = 0;
    bool started = false;  // the status was read and the file opened
    QString error;
    int soLoiDia = -1;  // the system error of a write the disk refused
    QFile file;
  } st;
  st.have = have;
  st.total = size;
  st.file.setFileName(part);

  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(nam->get(req), [](QNetworkReply* r) {
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    r->abort();
    r->deleteLater();
  });
  QNetworkReply* r = reply.get();
  QTimer connectTimer;
  connectTimer.setSingleShot(true);
  QObject::connect(&connectTimer, &QTimer::timeout, r, [&st, r] {
    if (st.error.isEmpty()) st.error = QStringLiteral("connect time-out");
    abortLater(r);
  });
  QObject::connect(r, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
  connectTimer.start(kConnectTimeoutMs);

  // A write of the part that failed: its system error, a full disk counted so (Qt's word for
  // it is a resource failure).
  const auto diaTuChoi = [&st](const char* buoc) {
    const int n = errno;
    st.soLoiDia = ghi_dia::hetCho(n) || st.file.error() != QFileDevice::ResourceError ? std::max(n, 1) : ENOSPC;
    st.error = QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(buoc), st.file.fileName(), st.file.errorString());
  };
  const auto onData = [this, &st, r, &diaTuChoi] {
    if (!st.error.isEmpty()) return;
    if (!st.started) {
      const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status != 200 && status != 206) {
        st.error = QStringLiteral("HTTP status %1").arg(status);
        abortLater(r);
        return;
      }
      if (status == 200) st.have = 0;  // the whole file comes again
      if (st.total <= 0) {
        bool ok = false;
        const qint64 len = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        st.total = (ok && len > 0 ? len : 0) + st.have;
      }
      const auto mode = st.have != 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
      if (!st.file.open(mode)) {
        diaTuChoi("open");
        abortLater(r);
        return;
      }
      st.started = true;
    }
    const QByteArray chunk = r->readAll();
    if (chunk.isEmpty()) return;
    if (st.file.write(chunk) != chunk.size()) {
      diaTuChoi("write");
      abortLater(r);
      return;
    }
    st.have += chunk.size();
    baoTienDo(st.have, st.total);
  };
  QObject::connect(r, &QNetworkReply::readyRead, r, onData);

  // Resumed from the event loop, never inside the reply's own signals: a reply may finish inside
  // its abort(), and what follows the wait may end the download and free the reply's manager,
  // which Qt's code still uses until the abort returns.
  co_await ChoTinHieu(r, &QNetworkReply::finished, r->isFinished());
  connectTimer.stop();
  if (st.error.isEmpty() && r->error() == QNetworkReply::NoError) onData();
  if (st.file.isOpen()) {
    // What the buffer held reaches the disk here: a full disk is a failed download, never a
    // file shorter than the bytes counted.
    if (!st.file.flush() && st.error.isEmpty()) diaTuChoi("write");
    st.file.close();
  }
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  if (st.soLoiDia >= 0) throw LoiGhiDia(st.error.toStdString(), st.soLoiDia);
  if (!st.error.isEmpty()) throw std::runtime_error(st.error.toStdString());
  if (r->error() != QNetworkReply::NoError) throw std::runtime_error(r->errorString().toStdString());
}

std::optional<QString> TuCapNhat::banGiaoChuaCai() {
  QFile f(tepBanGiao());
  if (!f.exists()) return std::nullopt;
  // The version handed off; on a second line the version that handed it off and on a third
  // "told" once the failure was said (a record of an earlier build has the first line only).
  QStringList dong;
  if (f.open(QIODevice::ReadOnly)) dong = QString::fromUtf8(f.read(128)).split(QLatin1Char('\n'));
  f.close();
  const QString ban = dong.value(0).trimmed();
  const QString tu = dong.value(1).trimmed();
  static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z.+-]+$"));
  const bool chinhBanNay = tu.isEmpty() || tu == QString::fromUtf8(build_settings::kAppVersion);
  if (safe.match(ban).hasMatch() && moiHon(ban) && chinhBanNay) {
    daBao_ = dong.value(2).trimmed() == QLatin1String("told");
    return ban;
  }
  // Installed (this version or a newer one runs, or another was installed since), or
  // unreadable: nothing to tell.
  quenBanGiao();
  return std::nullopt;
}

bool TuCapNhat::daBaoBanGiao() {
  const std::optional<QString> ban = banGiaoChuaCai();
  return ban && daBao_;
}

void TuCapNhat::ghiDaBao() {
  const std::optional<QString> ban = banGiaoChuaCai();
  if (!ban || daBao_) return;
  const QByteArray ghi = (*ban + QLatin1Char('\n') + QString::fromUtf8(build_settings::kAppVersion) + QStringLiteral("\ntold")).toUtf8();
  try {
    ghi_dia::ghiCaTep(tepBanGiao(), ghi);
    daBao_ = true;
  } catch (const LoiGhiDia&) {
    NhatKy::w(QStringLiteral("capnhat"), QStringLiteral("the hand-off record cannot be marked as told"));
  }
}

void TuCapNhat::quenBanGiao() {
  daBao_ = false;
  if (QFileInfo::exists(tepBanGiao()) && !QFile::remove(tepBanGiao()))
    NhatKy::w(QStringLiteral("capnhat"), QStringLiteral("the hand-off record cannot be removed"));
}

QCoro::Task<bool> TuCapNhat::caiVaThoat(QString file) {
  bool started = false;
  try {
    if (QFileInfo(file).isFile()) {
      // The version handed off goes on disk before the installer starts: a start that still
      // finds this version older knows the installation did not take, and does not hand it off
      // again by itself.
      const QString name = QFileInfo(file).fileName();
      const QString ban = name.startsWith(kPrefix) && name.endsWith(QLatin1String(".exe"))
                              ? name.mid(kPrefix.size(), name.size() - kPrefix.size() - 4)
                              : QString();
      // The version handed off, then the one handing it off: a later start of another version
      // knows this hand-off is no longer its own.
      const QByteArray banGhi = (ban + QLatin1Char('\n') + QString::fromUtf8(build_settings::kAppVersion)).toUtf8();
      bool ghiDuoc = chuanBiThuMuc();
      if (ghiDuoc) {
        try {
          ghi_dia::ghiCaTep(tepBanGiao(), banGhi);
        } catch (const LoiGhiDia&) {
          ghiDuoc = false;
        }
      }
      if (!ghiDuoc) {
        lyDo_ = QStringLiteral("the hand-off of version %1 cannot be recorded in %2").arg(ban, thuMuc_);
        NhatKy::w(QStringLiteral("capnhat"), lyDo_);
        co_return false;
      }
      started = chayTrinhCai ? chayTrinhCai(file)
                             : installer::startDetached(QDir::toNativeSeparators(file).toStdString());
    }
  } catch (...) {
    started = false;
  }
  // Nothing was handed off after all.
  if (!started && QFileInfo::exists(tepBanGiao())) QFile::remove(tepBanGiao());
  if (started && thoat_) thoat_();
  co_return started;
}
