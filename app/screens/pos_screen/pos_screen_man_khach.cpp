// The sales screen's side of the customer display: the snapshot of the current table that the
// display serves, and the switch that turns the display on and off.
#include <QPointer>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/anh_khach.h"
#include "print/man_hinh_khach.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"

namespace {

// Stores the switch position after the display itself has already changed. A failed write goes to
// ghiLoiBoQua and not to the caller, so the display stays as it is and the messages that follow
// still appear. With a null db it returns at once and stores nothing.
QCoro::Task<> luuManPhu(std::shared_ptr<AppDb> db, QString v) {
  if (!db) co_return;
  try {
    auto job = db->setSetting(QStringLiteral("second_screen"), v);
    co_await job;
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("man_khach"), QStringLiteral("store the second-screen setting"));
  }
}

}  // namespace

Json PosScreenState::anhChoKhach() const {
  DauVaoAnhKhach v;
  if (const Session* s = phien()) v.tenQuan = s->tenQuan();
  v.tenBan = tenBanHien(banHienTai);
  v.bayGio = QDateTime::currentDateTime();
  // A table with no order, or an order with no lines, leaves v.lines and v.tong at their defaults.
  // The remaining fields are filled either way, so the display still gets a snapshot.
  if (const DonBan* d = cac().tim(banHienTai); d && !d->lines.isEmpty()) {
    v.lines = d->lines;
    DauVaoTong vao = dauVaoTong(banHienTai);
    // The totals and the snapshot share one instant, so the two cannot disagree about the time
    // they were taken.
    vao.bayGio = v.bayGio;
    v.tong = TongDon::tinh(vao).value_or(TongDon());
  }
  v.tenDiem = caiDatQuan.tenDiem();
  v.tienGoc = TyGia::goc;
  v.quyDoi = caiDatQuan.quyDoi();
  v.vuaThanhToan = vuaThanhToan;
  return anh_khach::lap(v);
}

void PosScreenState::ganAnhKhach() {
  ManHinhKhach& k = ManHinhKhach::chung();
  QPointer<PosScreenState> self(this);
  // ManHinhKhach is shared and can hold this closure longer than the screen exists. The QPointer
  // turns null when the state is destroyed, and the provider then answers nullopt instead of
  // reading a dead object.
  k.layAnh = [self]() -> std::optional<Json> {
    if (!self) return std::nullopt;
    return self->anhChoKhach();
  };
  // Marks this state as the owner of the provider, which boAnhKhach compares before it clears
  // anything.
  k.chuAnh = this;
}

void PosScreenState::boAnhKhach() {
  ManHinhKhach& k = ManHinhKhach::chung();
  // A newer screen may have installed its own provider already.
  if (k.chuAnh != this) return;
  k.layAnh = {};
  k.chuAnh = nullptr;
}

QCoro::Task<> PosScreenState::batManKhachLucDau() {
  QPointer<PosScreenState> self(this);
  ManHinhKhach& k = ManHinhKhach::chung();
  auto on = ManHinhKhach::daBat(app::db());
  // The operands run left to right, so self and dangBat() are read after the wait, when the screen
  // may be gone or the display already on.
  if (!co_await on || !self || k.dangBat()) co_return;
  bool hong = false;
  try {
    auto job = k.bat();
    co_await job;
  } catch (...) {
    hong = true;
  }
  // C++ does not allow co_await inside a catch handler, so the failure is kept in a flag and the
  // display is turned off here.
  if (hong) {
    auto off = k.tat();
    co_await off;
  }
}

// The quick-access launcher's switch ("Enable customer display" while the display is off, "Turn
// off customer display" while it runs); set-up also turns it on from "second_screen".
QCoro::Task<> PosScreenState::batTatManKhach() {
  QPointer<PosScreenState> self(this);
  ManHinhKhach& k = ManHinhKhach::chung();
  const std::shared_ptr<AppDb> db = app::db();
  if (k.dangBat()) {
    auto off = k.tat();
    co_await off;
    auto save = luuManPhu(db, QStringLiteral("0"));
    co_await save;
    if (self && self->hien_) self->snack(NgonNgu::dich("Customer display: TURNED OFF"));
    co_return;
  }
  // The provider goes in before bat(), so the display has a snapshot to ask for from its start.
  ganAnhKhach();
  bool phu = false;
  std::optional<QString> loi;
  try {
    auto job = k.bat();
    phu = co_await job;
  } catch (const std::exception& e) {
    loi = QString::fromUtf8(e.what());
  } catch (...) {
    loi = QStringLiteral("?");
  }
  if (loi) {
    // A failed start returns before luuManPhu, so the stored setting keeps its earlier value.
    auto off = k.tat();
    co_await off;
    if (self && self->hien_) {
      auto shown = self->info(QStringLiteral("Customer display"), NgonNgu::dich("Could not open the customer display: ") + NgonNgu::dich(*loi));
      co_await shown;
    }
    co_return;
  }
  auto save = luuManPhu(db, QStringLiteral("1"));
  co_await save;
  if (!self || !self->hien_) co_return;
  if (phu) {
    self->snack(NgonNgu::dich("Customer display: TURNED ON"));
    co_return;
  }
  auto shown = self->info(
      QStringLiteral("Customer display"),
      NgonNgu::dich("Only one screen is connected, so the customer display opened in a window — drag it to the customer-facing screen.") +
          QStringLiteral("\n\n") +
          NgonNgu::dich("Plug in the second screen, then turn the customer display off and on again to fill it automatically."));
  co_await shown;
}
