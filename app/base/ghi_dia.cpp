#include "base/ghi_dia.h"

#include <cerrno>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

LoiGhiDia::LoiGhiDia(const std::string& what, int soLoi_) : std::runtime_error(what), soLoi(soLoi_) {}

bool LoiGhiDia::hetCho() const { return ghi_dia::hetCho(soLoi); }

namespace ghi_dia {

namespace {

std::mutex gKhoa;
std::optional<TinhTrang> gTinhTrang;

void baoDoi() {
  Tin* t = &tin();
  QMetaObject::invokeMethod(t, [t] { emit t->doi(); }, Qt::QueuedConnection);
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

void baoLoi(bool hetCho_, const QString& chiTiet) {
  bool doi = false;
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    doi = !gTinhTrang || gTinhTrang->hetCho != hetCho_;
    gTinhTrang = TinhTrang{hetCho_, chiTiet};
  }
  if (doi) baoDoi();
}

void baoDuoc() {
  {
    std::lock_guard<std::mutex> lock(gKhoa);
    if (!gTinhTrang) return;
    gTinhTrang.reset();
  }
  baoDoi();
}

std::optional<TinhTrang> tinhTrang() {
  std::lock_guard<std::mutex> lock(gKhoa);
  return gTinhTrang;
}

}  // namespace ghi_dia
