#include "lan/kho_ban.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QPromise>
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
#include "base/ghi_dia.h"
#include "base/serial_worker.h"

// The table store's file writer: the file replaced through ".tam" and a rename, the journal
// appended and flushed, one write after another on a worker thread.

namespace {

void dongFd(int fd) {
  if (fd < 0) return;
#ifdef Q_OS_WIN
  ::_close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace

// ---- the file ----

struct LuuKhoTep::TrangThai {
  // How a write ended: the error's text (empty when written) and its system error number.
  struct KetQua {
    QString loi;
    int soLoi = 0;
  };
  struct Dot {
    std::optional<QByteArray> text;  // the whole store, when this batch rewrites the file
    QByteArray dauNhatKy;            // the journal's first line after that rewrite
    QByteArray dong;                 // journal lines after it
    QPromise<KetQua> hua;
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

LoiGhiDia loiNhatKy(const QString& path, const char* what) {
  const int e = errno;
  return LoiGhiDia(std::string(what) + " " + path.toStdString() + ": " + std::strerror(e), e);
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
    if (n == 0) errno = ENOSPC;  // nothing taken: no room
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
  // A copy written in part is removed: it would only hold disk space that the next try needs.
  const auto hong = [&f](const char* what) {
    const int e = errno;
    const std::string why = what + f.fileName().toStdString() + ": " + f.errorString().toStdString();
    f.close();
    f.remove();
    return LoiGhiDia(why, e);
  };
  // Owner only, like the key files; a stale ".tam" of other rights is tightened too.
  const QFileDevice::Permissions owner = kChiChu;
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, owner) || ((f.permissions() & others) && !f.setPermissions(owner)))
    throw LoiGhiDia("cannot write " + f.fileName().toStdString() + ": " + f.errorString().toStdString(), errno);
  if (f.write(text) != text.size() || !f.flush()) throw hong("cannot write ");
#ifdef Q_OS_WIN
  const bool synced = _commit(f.handle()) == 0;
#else
  const bool synced = ::fsync(f.handle()) == 0;
#endif
  if (!synced) throw hong("cannot flush to disk ");
  f.close();
}

void LuuKhoTep::thayTep(const QString& path) {
  std::error_code ec;
  const std::filesystem::path to = path.toStdU16String();
  std::filesystem::rename((path + QStringLiteral(".tam")).toStdU16String(), to, ec);
  if (ec) throw LoiGhiDia("cannot replace " + path.toStdString() + ": " + ec.message(), ec.value());
  // The rename itself reaches the disk with its folder.
  napThuMuc(path);
}

QCoro::Task<LuuKhoTep::Doc> LuuKhoTep::doc() {
  // The job is a named local: its lambda captures by copy (GLOSSARY.md).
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
  const bool coGhi = text.has_value() || !dong.isEmpty();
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
  QFuture<TrangThai::KetQua> done = dot.hua.future();
  if (!st->dangGhi) {
    st->dangGhi = true;
    app::chayNen(chayGhi(st));
  }
  const TrangThai::KetQua kq = co_await done;
  if (!kq.loi.isEmpty()) {
    ghi_dia::baoLoi(ghi_dia::kKhoBan, ghi_dia::hetCho(kq.soLoi), kq.loi);
    throw LoiGhiDia(kq.loi.toStdString(), kq.soLoi);
  }
  if (coGhi) ghi_dia::baoDuoc(ghi_dia::kKhoBan);
}

// Writes what waits, batch after batch, until nothing waits; holds the state, not the file
// object, so it may outlive it.
QCoro::Task<> LuuKhoTep::chayGhi(std::shared_ptr<TrangThai> st) {
  while (st->cho) {
    const std::shared_ptr<TrangThai::Dot> dot = std::move(st->cho);
    st->cho.reset();
    TrangThai* raw = st.get();
    auto job = st->worker.run([raw, dot]() -> TrangThai::KetQua {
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
          // From here until the lines are flushed, the journal's end is not known: a failure
          // anywhere (the open included) leaves the journal to the next whole write.
          t.nhatKyHong = true;
          if (t.fd < 0) t.fd = moNhatKy(nk, false);
          if (!ghiHet(t.fd, dot->dong)) throw loiNhatKy(nk, "cannot write");
          if (!dongBoFd(t.fd)) throw loiNhatKy(nk, "cannot flush");
          ++t.dongBo;
          t.nhatKyHong = false;
        }
        return TrangThai::KetQua{};
      } catch (const LoiGhiDia& e) {
        return TrangThai::KetQua{QString::fromUtf8(e.what()), e.soLoi};
      } catch (const std::exception& e) {
        return TrangThai::KetQua{QString::fromUtf8(e.what()), 0};
      }
    });
    const TrangThai::KetQua error = co_await job;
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
