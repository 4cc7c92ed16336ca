#include "base/nhat_ky_app.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <zlib.h>

#include "base/app_folders.h"

namespace {

struct GetStat {
  qint64 count = 0;
  qint64 totalMs = 0;
  qint64 maxMs = 0;
};

// Lines may come from the framework's message hook on any thread: one lock guards the state.
std::recursive_mutex gLock;

QString gFolderSetting;                 // injected folder; empty: the default
Clock gClock;                           // injected clock; empty: the system clock
int gSummaryMs = NhatKy::kSummaryMs;

QString gThuMuc;                        // empty: logging is off
QFile* gTep = nullptr;
QString gNgay;
bool gDuoiChuaRo = true;                // the open file's end is not known to be a line feed
qint64 gSoByte = 0;
bool gDaBaoDay = false;
QString gDongCuoi;
qint64 gSoLap = 0;
std::vector<std::pair<QString, GetStat>> gGetOk;  // in the order first seen
QTimer* gHen = nullptr;

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(gClock)); }

void closeFile() {
  if (!gTep) return;
  gTep->close();
  delete gTep;
  gTep = nullptr;
}

QString tagCol(const QString& tag) { return tag.size() >= 5 ? tag : tag.leftJustified(5, ' '); }

// Puts one line into the day file: day change, size cap, context, masking.
void viet(const QString& level, const QString& tag, const QString& message) {
  try {
    if (gThuMuc.isEmpty()) return;
    const QDateTime t = now();
    const QString stamp = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QString date = stamp.left(10);
    if (!gTep || date != gNgay) {
      closeFile();
      auto* f = new QFile(gThuMuc + "/pos-" + date + ".log");
      // Made the user's alone as it is created (the start's clean-up of the folder's rights
      // comes too late for the first file).
      if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        delete f;
        gNgay.clear();
        return;
      }
      gTep = f;
      gSoByte = f->size();
      gNgay = date;
      gDaBaoDay = false;
      gDuoiChuaRo = true;
    }
    // A line cut short (a full disk, a kill) is closed first: the next line never joins it.
    if (gDuoiChuaRo) {
      if (gSoByte > 0) {
        QFile r(gTep->fileName());
        char c = '\n';
        if (!r.open(QIODevice::ReadOnly) || !r.seek(gSoByte - 1) || r.read(&c, 1) != 1 ||
            (c != '\n' && gTep->write("\n", 1) != 1)) {
          closeFile();
          gNgay.clear();
          return;
        }
        if (c != '\n') ++gSoByte;
      }
      gDuoiChuaRo = false;
    }
    QString lv = level, tg = tag, msg = message;
    if (gSoByte > NhatKy::kCapBytes && level != QLatin1String("E")) {
      if (gDaBaoDay) return;
      gDaBaoDay = true;
      lv = QStringLiteral("W");
      tg = QStringLiteral("log");
      msg = QStringLiteral("today's log passed 8 MB — only errors are written from now on");
    }
    QString ctx;
    if (NhatKy::boiCanh) {
      try {
        ctx = NhatKy::boiCanh();
      } catch (...) {
        ctx.clear();
      }
    }
    QString line = stamp + ' ' + lv + ' ' + tagCol(tg) + ' ';
    if (!ctx.isEmpty()) line += '[' + ctx + "] ";
    line += NhatKy::che(msg) + '\n';
    const QByteArray bytes = line.toUtf8();
    const qint64 n = gTep->write(bytes);
    if (n != bytes.size()) {
      closeFile();  // the next entry reopens the file and closes what this one left
      gNgay.clear();
      return;
    }
    gSoByte += n;
  } catch (...) {
    // The log never raises: a write that fails loses this line only.
  }
}

void ghiLap() {
  if (gSoLap <= 0) return;
  const qint64 n = gSoLap;
  gSoLap = 0;
  viet(QStringLiteral("I"), QStringLiteral("log"), QStringLiteral("(previous line repeated %1 times)").arg(n));
}

void entry(const QString& level, const QString& tag, const QString& message) {
  try {
    std::lock_guard<std::recursive_mutex> g(gLock);
    const QString key = level + '|' + tag + '|' + message;
    if (key == gDongCuoi) {
      ++gSoLap;
      return;
    }
    ghiLap();
    gDongCuoi = key;
    viet(level, tag, message);
  } catch (...) {
    // The log never raises: a write that fails loses this line only.
  }
}

void tomTat() {
  try {
    std::lock_guard<std::recursive_mutex> g(gLock);
    if (gGetOk.empty()) return;
    QStringList parts;
    for (const auto& [path, s] : gGetOk)
      parts << QStringLiteral("%1 ×%2 tb %3ms max %4ms").arg(path).arg(s.count).arg(s.totalMs / s.count).arg(s.maxMs);
    gGetOk.clear();
    viet(QStringLiteral("I"), QStringLiteral("http"), QStringLiteral("GET last 5 min: ") + parts.join(QStringLiteral(" · ")));
  } catch (...) {
    // The log never raises: a write that fails loses this summary only.
  }
}

// Deletes every file directly in the folder last modified more than 14 days ago.
void donDep(const QString& folder, const QDateTime& at) {
  const QDateTime limit = at.addSecs(-NhatKy::kKeepSeconds);
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& fi : files) {
    if (fi.lastModified() < limit) QFile::remove(fi.absoluteFilePath());
  }
}

std::optional<QByteArray> gzip(const QByteArray& in) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  QByteArray out;
  out.resize(qsizetype(deflateBound(&zs, uLong(in.size()))) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = uInt(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const qsizetype produced = qsizetype(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<QByteArray> bundle(const QString& folder) {
  QStringList paths;
  for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
    const QString p = fi.absoluteFilePath();
    if (fi.fileName().startsWith(QLatin1String("pos-")) && p.endsWith(QLatin1String(".log"))) paths << p;
  }
  std::sort(paths.begin(), paths.end());
  if (paths.size() > 3) paths = paths.mid(paths.size() - 3);
  if (paths.isEmpty()) return std::nullopt;
  QByteArray all;
  for (const QString& p : paths) {
    all += ("\n===== " + QFileInfo(p).fileName() + " =====\n").toUtf8();
    QFile f(p);
    if (f.open(QIODevice::ReadOnly)) all += f.readAll();
  }
  return gzip(all);
}

}  // namespace

void NhatKy::setFolder(const QString& folder) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  gFolderSetting = folder;
}

void NhatKy::setClock(Clock clock) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  gClock = std::move(clock);
}

void NhatKy::setSummaryInterval(int ms) {
  std::lock_guard<std::recursive_mutex> g(gLock);
  gSummaryMs = ms > 0 ? ms : kSummaryMs;
  if (gHen) gHen->setInterval(gSummaryMs);
}

QString NhatKy::folder() {
  std::lock_guard<std::recursive_mutex> g(gLock);
  return gThuMuc;
}

void NhatKy::reset() {
  std::lock_guard<std::recursive_mutex> g(gLock);
  closeFile();
  gThuMuc.clear();
  gNgay.clear();
  gSoByte = 0;
  gDaBaoDay = false;
  gDongCuoi.clear();
  gSoLap = 0;
  gGetOk.clear();
}

QCoro::Task<> NhatKy::moi() {
  try {
    QString folder;
    QDateTime at;
    {
      std::lock_guard<std::recursive_mutex> g(gLock);
      folder = gFolderSetting.isEmpty() ? app_folders::support() + "/logs" : gFolderSetting;
      at = now();
    }
    auto job = QtConcurrent::run([](QString f, QDateTime t) -> bool {
      try {
        if (!QDir().mkpath(f) || !QDir(f).isReadable()) return false;
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        donDep(f, t);
        return true;
      } catch (...) {
        return false;
      }
    }, folder, at);
    const bool ok = co_await job;
    std::lock_guard<std::recursive_mutex> g(gLock);
    closeFile();
    gNgay.clear();
    gDongCuoi.clear();
    gSoLap = 0;
    gThuMuc = ok ? folder : QString();
    if (!gHen && QCoreApplication::instance()) {
      gHen = new QTimer(QCoreApplication::instance());
      gHen->setInterval(gSummaryMs);
      QObject::connect(gHen, &QTimer::timeout, [] { tomTat(); });
      gHen->start();
    }
  } catch (...) {
    std::lock_guard<std::recursive_mutex> g(gLock);
    gThuMuc.clear();
  }
}

void NhatKy::i(const QString& tag, const QString& message) { entry(QStringLiteral("I"), tag, message); }

void NhatKy::w(const QString& tag, const QString& message) { entry(QStringLiteral("W"), tag, message); }

void NhatKy::e(const QString& tag, const QString& message, const QString& stack) {
  try {
    QString msg = message;
    if (!stack.isEmpty()) {
      int kept = 0;
      for (const QString& l : stack.split('\n')) {
        if (l.trimmed().isEmpty()) continue;
        if (++kept > 12) break;
        msg += QStringLiteral("\n    ") + l;
      }
    }
    entry(QStringLiteral("E"), tag, msg);
  } catch (...) {
    // The log never raises: a write that fails loses this line only.
  }
}

void NhatKy::http(const QString& method, const QString& path, std::optional<int> status, qint64 ms,
                  const QString& error) {
  try {
    const bool quick = error.isEmpty() && status && *status >= 200 && *status <= 299 && ms < 3000;
    if (quick && method == QLatin1String("GET")) {
      static const QRegularExpression digits(QStringLiteral("/[0-9]+"));
      QString key = path;
      key.replace(digits, QStringLiteral("/{id}"));
      std::lock_guard<std::recursive_mutex> g(gLock);
      auto it = std::find_if(gGetOk.begin(), gGetOk.end(), [&](const auto& p) { return p.first == key; });
      if (it == gGetOk.end()) {
        gGetOk.emplace_back(key, GetStat{});
        it = gGetOk.end() - 1;
      }
      it->second.count += 1;
      it->second.totalMs += ms;
      it->second.maxMs = std::max(it->second.maxMs, ms);
      return;
    }
    QString msg = method + ' ' + path + ' ' + (status ? QString::number(*status) : QStringLiteral("-")) + ' ' +
                  QString::number(ms) + QStringLiteral("ms");
    if (!error.isEmpty()) msg += ' ' + error;
    entry(quick ? QStringLiteral("I") : QStringLiteral("W"), QStringLiteral("http"), msg);
  } catch (...) {
    // The log never raises: a write that fails loses this line only.
  }
}

QString NhatKy::che(const QString& message) {
  try {
    // The credentials of an Authorization header of any scheme and case; tokens may hold
    // base64 characters.
    static const QRegularExpression scheme(QStringLiteral("\\b(Bearer|Basic|Digest)\\s+[A-Za-z0-9._~+/=\\-|]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    // A user and password inside an address: scheme://user:password@host.
    static const QRegularExpression userInfo(QStringLiteral("\\b([A-Za-z][A-Za-z0-9+.\\-]*://)[^/\\s:@]*:[^/\\s@]*@"));
    // Names whose values are secrets: sign-in and approval passwords, tokens, the offline
    // password's salt and hash, the store LAN key and signature, the tablet PIN. A key that
    // begins with one of them (mat_khau_duyet) is masked too.
    static const QString names = QStringLiteral(
        "password|mat_khau|matKhau|pin|token|secret|session_key|authorization|"
        "change_password_sha|mk_bam|mk_muoi|x-vp-ky|khoa|khoa_ghep|pin_tablet|device_token_dp");
    // A quoted value (double or single quotes) is masked up to its closing quote, blanks included.
    static const QRegularExpression quoted(
        QStringLiteral("(([\"']?)(?:%1)[\\w\\-]*\\2\\s*[:=]\\s*([\"']))(?:(?!\\3)[^\\\\]|\\\\.)+").arg(names),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression named(
        QStringLiteral("([\"']?(?:%1)[\\w\\-]*[\"']?\\s*[:=]\\s*[\"']?)[^\"'&,\\s}]+").arg(names),
        QRegularExpression::CaseInsensitiveOption);
    QString s = message;
    s.replace(userInfo, QStringLiteral("\\1***:***@"));
    s.replace(scheme, QStringLiteral("\\1 ***"));
    s.replace(quoted, QStringLiteral("\\1***"));
    s.replace(named, QStringLiteral("\\1***"));
    return s;
  } catch (...) {
    return QString();
  }
}

void NhatKy::xa() {
  tomTat();
  try {
    std::lock_guard<std::recursive_mutex> g(gLock);
    ghiLap();
  } catch (...) {
    // The log never raises: a write that fails loses the repeat note only.
  }
}

QCoro::Task<std::optional<QByteArray>> NhatKy::dongGoi() {
  try {
    xa();
    const QString f = folder();
    if (f.isEmpty()) co_return std::nullopt;
    auto job = QtConcurrent::run([](QString dir) -> std::optional<QByteArray> {
      try {
        return bundle(dir);
      } catch (...) {
        return std::nullopt;
      }
    }, f);
    auto out = co_await job;
    co_return out;
  } catch (...) {
    co_return std::nullopt;
  }
}
