#include "base/nhat_ky_app.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
#include "base/ghi_dia.h"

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
// The folder that could not be opened (empty: none): lines are kept in memory, and it is tried
// again after kThuSau lines, on a new day and by the disk's catch-up, on the pool.
QString gMuon;
struct DongCho {
  QDateTime luc;
  QString level, tag, message;
};
std::vector<DongCho> gCho;              // at most kChoToiDa, the earliest ones
qint64 gMatCho = 0;                     // lines beyond them, lost
qint64 gSoDongTat = 0;                  // lines since the last try
QString gNgayThu;                       // the day of the last try
bool gDangThu = false;
constexpr qint64 kThuSau = 200;
constexpr size_t kChoToiDa = 1000;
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

void thuMoLai();

// Puts one line into the day file: day change, size cap, context, masking. at: the line's time
// (none: now).
void viet(const QString& level, const QString& tag, const QString& message, std::optional<QDateTime> at = std::nullopt) {
  try {
    if (gThuMuc.isEmpty()) {
      if (gMuon.isEmpty()) return;
      // The folder could not be opened: the line waits, and the folder is tried again.
      const QDateTime t = at.value_or(now());
      if (gCho.size() < kChoToiDa) gCho.push_back(DongCho{t, level, tag, message});
      else ++gMatCho;
      if (++gSoDongTat >= kThuSau || t.toString(QStringLiteral("yyyy-MM-dd")) != gNgayThu) thuMoLai();
      return;
    }
    const QDateTime t = at.value_or(now());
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

// 0 when the folder is made, can be listed and takes a new file (made and removed again); else
// the system's error number (1 when not known).
int kiemThuMuc(const QString& f) {
  errno = 0;
  if (!QDir().mkpath(f)) return errno ? errno : 1;
  if (!QDir(f).isReadable()) return errno ? errno : 1;
  QFile probe(f + "/.pos-thu-ghi");
  errno = 0;
  if (!probe.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return errno ? errno : 1;
  probe.close();
  probe.remove();
  return 0;
}

void baoThuMuc(const QString& f, int loi) {
  ghi_dia::baoLoi(ghi_dia::kNhatKy, ghi_dia::hetCho(loi),
                  QStringLiteral("the log folder %1 cannot be written: %2").arg(f, QString::fromLocal8Bit(strerror(loi))));
}

// The folder taken again: the lines that waited are written with their own times, and the disk's
// state is told.
void moLai(const QString& f) {
  gThuMuc = f;
  gMuon.clear();
  std::vector<DongCho> cho = std::exchange(gCho, {});
  const qint64 mat = std::exchange(gMatCho, 0);
  viet(QStringLiteral("W"), QStringLiteral("log"),
       QStringLiteral("the log folder can be written again: %1 lines kept meanwhile follow%2")
           .arg(cho.size())
           .arg(mat > 0 ? QStringLiteral(", %1 later ones were lost").arg(mat) : QString()));
  for (const DongCho& d : cho) viet(d.level, d.tag, d.message, d.luc);
  ghi_dia::baoDuoc(ghi_dia::kNhatKy);
}

// One try of the folder on the pool; none while one runs. Quiet while the folder still refuses.
void thuMoLai() {
  if (gDangThu || gMuon.isEmpty()) return;
  gDangThu = true;
  gSoDongTat = 0;
  const QDateTime at = now();
  gNgayThu = at.toString(QStringLiteral("yyyy-MM-dd"));
  const QString f = gMuon;
  auto done = QtConcurrent::run([f] {
    const int loi = kiemThuMuc(f);
    std::lock_guard<std::recursive_mutex> g(gLock);
    gDangThu = false;
    if (loi == 0 && gMuon == f) moLai(f);
  });
  (void)done;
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
  gMuon.clear();
  gCho.clear();
  gMatCho = 0;
  gSoDongTat = 0;
  ghi_dia::baoDuoc(ghi_dia::kNhatKy);
}

void NhatKy::thuLai() {
  try {
    std::lock_guard<std::recursive_mutex> g(gLock);
    thuMoLai();
  } catch (...) {
    // The log never raises.
  }
}

bool NhatKy::dangThu() {
  std::lock_guard<std::recursive_mutex> g(gLock);
  return gDangThu;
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
    auto job = QtConcurrent::run([](QString f, QDateTime t) -> int {
      try {
        if (const int loi = kiemThuMuc(f)) return loi;
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        donDep(f, t);
        return 0;
      } catch (...) {
        return 1;
      }
    }, folder, at);
    const int loi = co_await job;
    std::lock_guard<std::recursive_mutex> g(gLock);
    closeFile();
    gNgay.clear();
    gDongCuoi.clear();
    gSoLap = 0;
    gThuMuc = loi == 0 ? folder : QString();
    gCho.clear();
    gMatCho = 0;
    gSoDongTat = 0;
    gNgayThu = at.toString(QStringLiteral("yyyy-MM-dd"));
    if (loi == 0) {
      gMuon.clear();
      ghi_dia::baoDuoc(ghi_dia::kNhatKy);
    } else {
      // Told (the red bar), kept trying; the lines wait meanwhile.
      gMuon = folder;
      baoThuMuc(folder, loi);
      ghi_dia::datThuLai(ghi_dia::kNhatKy, &gLock, [] { NhatKy::thuLai(); });
    }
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
