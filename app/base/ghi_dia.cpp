/*
 * Keeps a process-wide map from each failing source to its last error, under one mutex, and turns
 * changes of it into queued signals. Writers report outcomes through baoLoi and baoDuoc, gop folds
 * the map into the one state that tinhTrang returns, and thuLai runs the registered tries of
 * sources still in the map. ghiCaTep is the checked whole-file write: it throws LoiGhiDia and
 * leaves the map untouched.
 */
#include "base/ghi_dia.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QSaveFile>
#include <QMetaObject>
#include <QThread>

LoiGhiDia::LoiGhiDia(const std::string& what, int soLoi_) : std::runtime_error(what), soLoi(soLoi_) {}

// The qualified name is needed: inside the class, hetCho means this member.
bool LoiGhiDia::hetCho() const { return ghi_dia::hetCho(soLoi); }

namespace ghi_dia {

namespace {

// Guards gLoi and gThuLai. It is not recursive, so gop, which runs with it held, must not lock it.
std::mutex gKhoa;
std::map<std::string, TinhTrang> gLoi;  // the failing sources
std::atomic<qint64> gLucTuChoi{0};
std::atomic<bool> gTuChoiCho{false};     // a tuChoi is queued and not yet emitted
struct ThuLai {
  std::string nguon;
  // Only compared as an address, never dereferenced here.
  const void* chu;
  std::function<void()> thu;
};
std::vector<ThuLai> gThuLai;  // under gKhoa

// Queued even on Tin's own thread, so no slot runs inside the write that reported.
void baoDoi() {
  Tin* t = &tin();
  QMetaObject::invokeMethod(t, [t] { emit t->doi(); }, Qt::QueuedConnection);
}

// A name not listed here counts as the store's data.
bool benCanh(const std::string& nguon) {
  return nguon == kCaiDat || nguon == kMaThietBi || nguon == kPhien || nguon == kNhatKy;
}

std::optional<TinhTrang> gop() {
  if (gLoi.empty()) return std::nullopt;
  TinhTrang out;
  for (const auto& [nguon, tt] : gLoi) out.duLieu = out.duLieu || !benCanh(nguon);
  // A second pass, because duLieu must be settled first: with anh_mon and cai_dat failing, chiTiet
  // stays that of anh_mon although cai_dat comes later.
  for (const auto& [nguon, tt] : gLoi) {
    out.hetCho = out.hetCho || tt.hetCho;
    // The store's data is told in its own error, never in a file's beside it.
    if (!out.duLieu || !benCanh(nguon)) out.chiTiet = tt.chiTiet;
  }
  return out;
}

}  // namespace

bool hetCho(int soLoi) {
#ifdef EDQUOT
  if (soLoi == EDQUOT) return true;
#endif
  return soLoi == ENOSPC || soLoi == EFBIG;
}

Tin& tin() {
  static Tin* t = [] {
    auto* made = new Tin();
    // Its signal is delivered on the application's thread, whichever thread made it first.
    if (QCoreApplication* app = QCoreApplication::instance(); app && made->thread() != app->thread())
      made->moveToThread(app->thread());
    return made;
  }();
  return *t;
}

void baoLoi(const char* nguon, bool hetCho_, const QString& chiTiet) {
  gLucTuChoi = QDateTime::currentMSecsSinceEpoch();
  // Only the refusal that flips the flag queues a signal. The flag is cleared before the emit, so
  // a refusal during the slots queues another.
  if (!gTuChoiCho.exchange(true)) {
    Tin* t = &tin();
    QMetaObject::invokeMethod(t, [t] {
      gTuChoiCho = false;
      emit t->tuChoi();
    }, Qt::QueuedConnection);
  }
  bool doi = false;
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    const std::optional<TinhTrang> truoc = gop();
    gLoi[nguon] = TinhTrang{hetCho_, chiTiet};
    // A second source failing the same way is quiet; one that turns the merged hetCho on is told.
    doi = !truoc || truoc->hetCho != gop()->hetCho;
  }
  if (doi) baoDoi();
}

void baoDuoc(const char* nguon) {
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    // The erase finds nothing after an ordinary good write; only the last failing source to
    // recover goes on to signal.
    if (gLoi.erase(nguon) == 0 || !gLoi.empty()) return;
  }
  baoDoi();
}

std::optional<TinhTrang> tinhTrang() {
  std::lock_guard<std::mutex> lock(gKhoa);
  return gop();
}

qint64 lucTuChoiCuoi() { return gLucTuChoi.load(); }

QStringList nguonLoi() {
  std::lock_guard<std::mutex> lock(gKhoa);
  QStringList out;
  for (const auto& [nguon, tt] : gLoi) out << QString::fromStdString(nguon);
  return out;
}

void datThuLai(const char* nguon, const void* chu, std::function<void()> thu) {
  std::lock_guard<std::mutex> lock(gKhoa);
  for (ThuLai& t : gThuLai)
    if (t.nguon == nguon && t.chu == chu) {
      t.thu = std::move(thu);
      return;
    }
  gThuLai.push_back(ThuLai{nguon, chu, std::move(thu)});
}

void boThuLai(const void* chu, const char* nguon) {
  std::lock_guard<std::mutex> lock(gKhoa);
  std::erase_if(gThuLai, [chu, nguon](const ThuLai& t) { return t.chu == chu && (!nguon || t.nguon == nguon); });
}

void thuLai() {
  // Copies, so a try may replace or drop its own entry while it runs.
  std::vector<std::function<void()>> chay;
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    for (const ThuLai& t : gThuLai)
      if (gLoi.count(t.nguon)) chay.push_back(t.thu);
  }
  // Outside the lock: a try reports its outcome here.
  for (const auto& thu : chay) thu();
}

bool dangLoi(const char* nguon) {
  std::lock_guard<std::mutex> lock(gKhoa);
  return gLoi.count(nguon) > 0;
}

void ghiCaTep(const QString& file, QByteArrayView bytes) {
  QSaveFile f(file);
  const auto hong = [&f, &file](const char* buoc) {
    // Read first, before later calls can change errno.
    const int n = errno;
    // Qt's word for a disk without room is a resource failure.
    const int so = hetCho(n) || f.error() != QFileDevice::ResourceError ? n : ENOSPC;
    f.cancelWriting();
    throw LoiGhiDia(std::string("cannot ") + buoc + " " + file.toStdString() + ": " + f.errorString().toStdString(), so);
  };
  if (!f.open(QIODevice::WriteOnly)) hong("create");
  if (f.write(bytes.data(), bytes.size()) != bytes.size()) hong("write");
  if (!f.flush()) hong("write");
  if (!f.commit()) hong("replace");
}

// The registered tries stay; only the failures and the refusal time are cleared.
void xoaHet() {
  gLucTuChoi = 0;
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    if (gLoi.empty()) return;
    gLoi.clear();
  }
  baoDoi();
}

}  // namespace ghi_dia
