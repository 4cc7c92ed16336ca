#include "sync/anh_mon.h"

#include "base/ghi_dia.h"
#include "base/nhat_ky_app.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include "api/api_client.h"
#include "api/config.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"

namespace {

QCoro::Task<> choThat(int ms) {
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  co_await t;
}

// The last piece of a name split at slashes and backslashes, trimmed.
QString manhCuoi(const QString& name) {
  const qsizetype cut = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  return name.mid(cut + 1).trimmed();
}

bool kyTuAnToan(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
         u == '-';
}

}  // namespace

QString AnhMon::tenKq(KqTai k) {
  switch (k) {
    case KqTai::ok: return QStringLiteral("_KqTai.ok");
    case KqTai::biChan: return QStringLiteral("_KqTai.biChan");
    case KqTai::khongCo: return QStringLiteral("_KqTai.khongCo");
  }
  return QString();
}

AnhMon::AnhMon(ApiClient& http, ThuMucGoc goc, Clock clock, Cho cho)
    : http_(http),
      goc_(goc ? std::move(goc) : ThuMucGoc(app_db::thuMucDuLieu)),
      clock_(std::move(clock)),
      cho_(cho ? std::move(cho) : Cho(choThat)) {}

QCoro::Task<QString> AnhMon::mo(qint64 businessId, qint64 franchiseId) {
  // A copy: QCoro moves from a non-const lvalue handed to co_return, which would empty the member.
  if (thuMuc_ && cap_ == std::pair{businessId, franchiseId}) co_return QString(*thuMuc_);
  const QString path = goc_() + "/anh_mon/" + QString::number(businessId) + "_" + QString::number(franchiseId);
  // 0, or the system's error number of the folder that could not be made.
  auto job = QtConcurrent::run([path] { return QDir().mkpath(path) ? 0 : std::max(errno, 1); });
  const int loi = co_await job;
  if (loi != 0) {
    // Told like every refused write; the folder is tried again at the next open.
    const QString why = QStringLiteral("cannot create the picture folder %1: %2").arg(path, QString::fromLocal8Bit(strerror(loi)));
    ghi_dia::baoLoi(ghi_dia::kAnhMon, ghi_dia::hetCho(loi), why);
    throw LoiGhiDia(why.toStdString(), loi);
  }
  ghi_dia::baoDuoc(ghi_dia::kAnhMon);
  thuMuc_ = path;
  cap_ = std::pair{businessId, franchiseId};
  co_return path;
}

std::optional<QString> AnhMon::tenSach(const std::optional<QString>& name) {
  if (!name) return std::nullopt;
  const QString piece = manhCuoi(*name);
  if (piece.isEmpty() || piece == "." || piece == "..") return std::nullopt;
  if (std::all_of(piece.begin(), piece.end(), kyTuAnToan)) return piece;
  // Anything else becomes a hash; a safe extension is kept so the type stays visible.
  QString ext;
  const qsizetype dot = piece.lastIndexOf('.');
  if (dot > 0) {
    const QString e = piece.mid(dot + 1);
    if (!e.isEmpty() && e.size() <= 5 && std::all_of(e.begin(), e.end(), kyTuAnToan)) ext = "." + e;
  }
  return QString::fromLatin1(QCryptographicHash::hash(piece.toUtf8(), QCryptographicHash::Sha1).toHex()) + ext;
}

std::optional<QString> AnhMon::tep(const QString& name) const {
  const auto safe = tenSach(name);
  if (!safe || !thuMuc_) return std::nullopt;
  return *thuMuc_ + "/" + *safe;
}

bool AnhMon::laAnh(const QByteArray& b) {
  if (b.size() < 12) return false;
  const auto at = [&](int i) { return static_cast<unsigned char>(b[i]); };
  if (at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return true;
  if (b.startsWith("\x89PNG")) return true;
  if (b.startsWith("GIF")) return true;
  if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return true;
  if (b.startsWith("BM")) return true;
  return false;
}

bool AnhMon::nguyenVen(const QByteArray& dau, const QByteArray& duoi, qint64 coDai) {
  if (coDai < 64 || !laAnh(dau) || duoi.isEmpty()) return false;
  const auto le32 = [&dau](int i) -> qint64 {
    if (dau.size() < i + 4) return -1;
    const auto b = [&](int k) { return qint64(static_cast<unsigned char>(dau[i + k])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
  };
  if (dau.startsWith("\xFF\xD8")) return duoi.contains("\xFF\xD9");
  if (dau.startsWith("\x89PNG")) {
    // The IEND chunk: its type, then its 4-byte check.
    const qsizetype i = duoi.lastIndexOf("IEND");
    return i >= 4 && duoi.size() - i >= 8;
  }
  if (dau.startsWith("GIF")) {
    qsizetype i = duoi.size() - 1;
    while (i > 0 && duoi[i] == '\0') --i;
    return duoi[i] == ';';
  }
  if (dau.startsWith("RIFF")) {
    const qint64 n = le32(4);
    return n >= 0 && n + 8 <= coDai;
  }
  // A bitmap: the length of its header, or 0 where the writer left it out.
  const qint64 n = le32(2);
  return n >= 0 && n <= coDai;
}

bool AnhMon::nguyenVen(const QByteArray& bytes) {
  return nguyenVen(bytes.left(32), bytes.right(kDuoiByte), bytes.size());
}

QCoro::Task<AnhMon::KqTai> AnhMon::taiMot(QString name, QString file) {
  YeuCauApi yc;
  // The server knows the picture by its last piece; encoded as one component.
  yc.path = Config::baseUrl() + "/uploads/img/" + QString::fromLatin1(QUrl::toPercentEncoding(manhCuoi(name)));
  yc.tuyChon.kieu = TuyChonGoi::KieuTraVe::Bytes;
  yc.tuyChon.receiveTimeoutMs = kNhanMs;
  yc.tuyChon.nhan4xx = true;
  yc.tuyChon.toiDaByte = kToiDaByte;
  TraLoiApi reply;
  try {
    auto job = http_.gui(std::move(yc));
    reply = co_await job;
  } catch (const ApiException& e) {
    if (e.quaLon) co_return KqTai::khongCo;  // trying again would fetch the same oversized file
    if (!e.traLoi) co_return KqTai::biChan;
    reply = *e.traLoi;
  } catch (...) {
    co_return KqTai::biChan;
  }
  if (reply.status == 404 || reply.status == 410) co_return KqTai::khongCo;
  // An answer that is no picture (a page, an SVG, a redirect to an address that is not the
  // server's, such as a file) comes back the same each time: this picture alone is skipped, not
  // taken for a refusal that would stop every picture after it.
  const auto khongPhaiAnh = [&](const QString& why) {
    NhatKy::w(QStringLiteral("anh"), QStringLiteral("picture %1 skipped: %2").arg(manhCuoi(name), why));
    return KqTai::khongCo;
  };
  if (reply.status >= 300 && reply.status <= 399)
    co_return khongPhaiAnh(QStringLiteral("a redirect (%1) that is not followed").arg(reply.status));
  if (reply.status != 200) co_return KqTai::biChan;
  if (reply.body.size() < 64 || !laAnh(reply.body))
    co_return khongPhaiAnh(QStringLiteral("the answer (%1 bytes) is not a picture").arg(reply.body.size()));
  // The server's own file is cut short: kept out of the folder and not asked for again until the
  // next start, so a bad file there is not fetched run after run.
  if (!nguyenVen(reply.body)) {
    if (const auto safe = tenSach(name)) hongTuMayChu_.insert(*safe);
    co_return khongPhaiAnh(QStringLiteral("the picture (%1 bytes) is cut short or damaged").arg(reply.body.size()));
  }
  // Written beside the file and moved over it, so a picture is never half written.
  const QByteArray body = reply.body;
  auto write = QtConcurrent::run([file, body] {
    try {
      ghi_dia::ghiCaTep(file, body);
      ghi_dia::baoDuoc(ghi_dia::kAnhMon);
      return true;
    } catch (const LoiGhiDia& e) {
      // A full disk: the picture is asked for again at the next run, never kept cut short.
      NhatKy::w(QStringLiteral("anh"), QString::fromUtf8(e.what()));
      ghi_dia::baoLoi(ghi_dia::kAnhMon, e.hetCho(), QString::fromUtf8(e.what()));
      return false;
    }
  });
  const bool ok = co_await write;
  co_return ok ? KqTai::ok : KqTai::khongCo;
}

QCoro::Task<int> AnhMon::taiConThieu(qint64 businessId, qint64 franchiseId, QStringList names,
                                     std::function<void(int, int)> progress) {
  if (dangTai_ || dong_ho::bayGio(clock_) < nghiDen_) co_return 0;
  dangTai_ = true;
  const auto report = [&](int done, int total) {
    if (progress) progress(done, total);
  };
  try {
    auto opening = mo(businessId, franchiseId);
    // The run keeps its own folder: a store switch while it runs opens another one.
    const QString folder = co_await opening;
    const auto fileOf = [&folder](const QString& n) -> std::optional<QString> {
      const auto safe = tenSach(n);
      if (!safe) return std::nullopt;
      return folder + "/" + *safe;
    };
    // Which files are missing is asked of the file system on the pool (one look-up a product: a
    // large catalog's take a second and more); the list given and the names seen are let go
    // there, before the downloads, which take long.
    // A file that is there but no whole picture (cut short by a power cut, emptied by a bad disk)
    // is removed there and asked for again; only its first and last bytes are read. One name a
    // file: two names of one file ask for it once.
    auto check = QtConcurrent::run([folder, names = std::exchange(names, QStringList()),
                                    boQua = hongTuMayChu_]() mutable {
      QStringList missing;
      QSet<QString> seen;
      for (const QString& n : std::exchange(names, QStringList())) {
        const auto safe = tenSach(n);
        if (!safe || seen.contains(*safe)) continue;
        seen.insert(*safe);
        if (boQua.contains(*safe)) continue;
        QFile f(folder + "/" + *safe);
        if (!f.exists()) {
          missing << n;
          continue;
        }
        const qint64 size = f.size();
        if (f.open(QIODevice::ReadOnly)) {
          const QByteArray dau = f.read(32);
          const bool whole = f.seek(std::max<qint64>(0, size - kDuoiByte)) && nguyenVen(dau, f.read(kDuoiByte), size);
          f.close();
          if (whole) continue;
        }
        const bool removed = f.remove();
        NhatKy::w(QStringLiteral("anh"), QStringLiteral("picture %1 damaged (%2 bytes)%3: downloaded again")
                                             .arg(*safe)
                                             .arg(size)
                                             .arg(removed ? QStringLiteral(", removed") : QString()));
        missing << n;
      }
      missing.squeeze();
      return missing;
    });
    QStringList missing = co_await check;
    const int total = int(missing.size());
    report(0, total);
    int written = 0, absent = 0, refusals = 0, i = 0;
    bool stopped = false;
    for (; i < total; ++i) {
      const QString& name = missing[i];
      const auto f = fileOf(name);
      if (!f) continue;
      if (i > 0) {
        auto gap = cho_(kGianCachMs);
        co_await gap;
      }
      KqTai kq;
      for (;;) {
        auto one = taiMot(name, *f);
        kq = co_await one;
        if (kq != KqTai::biChan) break;
        if (refusals == 2) {
          stopped = true;
          break;
        }
        ++refusals;
        auto pause = cho_(refusals * kChoBiChanMs);
        co_await pause;
      }
      if (stopped) break;
      if (kq == KqTai::ok) {
        soAnhMoi_.raise();
        ++written;
      } else {
        ++absent;
      }
      report(i + 1, total);
    }
    if (stopped) nghiDen_ = dong_ho::bayGio(clock_) + kNghiMs;
    ketQuaCuoi_ = KetQuaAnh{written, total - i, absent, stopped};
    dangTai_ = false;
    co_return written;
  } catch (...) {
    dangTai_ = false;
    throw;
  }
}
