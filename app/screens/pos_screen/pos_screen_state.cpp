// The state's life cycle: construction, the change of state with the debounced save, and the
// tear-down.
#include "screens/pos_screen/pos_screen_state.h"
#include "hotel/ghi_phong.h"

#include <QTimer>

#include "base/chay_nen.h"
#include "base/hen_gio.h"
#include "base/notifier.h"
#include "order/ban_mo.h"
#include "print/kiem_thiet_bi.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "screens/pos_screen/thanh_tin.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"

PosScreenState::ChuKy& PosScreenState::chuKyMacDinh() {
  static ChuKy c;
  return c;
}

PosScreenState::PosScreenState(PosScreen* screen)
    : QObject(screen),
      screen_(screen),
      chuKy_(chuKyMacDinh()),
      chanDuyet_(app::chanDuyet()),
      henNen_(HenGio::chung()) {
  lamMoiPhong = new Notifier(this);
  thanhTin_ = new ThanhTin(screen);
  taoBep();
  taoDonTuXa();
  taoBanMo();
}

PosScreenState::~PosScreenState() {
  ketThuc();
  // The flat layout's record of its widgets (the widgets themselves belong to the screen).
  if (v_) delete v_->tc;
  delete v_;
}

QWidget* PosScreenState::ngu() const { return screen_; }

Session* PosScreenState::phien() const { return app::session(); }

void PosScreenState::capNhat(const std::function<void()>& update) {
  if (update) update();
  veLai();
  henLuu();
}

void PosScreenState::henLuu() {
  if (!hien_) return;
  // One save 400 ms after the last change, of every table changed meanwhile (timerLuu).
  if (!banDaNap_) luuCho_.insert(banHienTai);
  else banMo->henLuu();
  luuDatCoc();
}

void PosScreenState::dungTimer(QTimer*& timer) {
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
  timer = nullptr;
}

void PosScreenState::ketThuc() {
  if (daKetThuc_) return;
  daKetThuc_ = true;
  const bool wasShown = hien_;
  hien_ = false;
  // The picture notifier; the hotel's money no longer told to this shift.
  if (ngheAnh_) QObject::disconnect(ngheAnh_);
  ghi_phong::boSoCa(this);
  // The picture redraw and the store-LAN tick.
  dungTimer(timerAnh);
  // The store-LAN listeners and callbacks are removed and the LAN manager stops, not awaited.
  dungLan();
  // The till's timers.
  dungTimer(timerDonWeb);
  dungTimer(timerChuong);
  dungTimer(timerDay);
  dungTimer(timerLuu);
  dungTimer(timerGio);
  dungTimer(timerKeoVe);
  dungTimer(kho_.timerKho);
  dungTimer(timHd_.timerTimHd);
  ketThucThanhToan();
  // The key handler, and the customer display's snapshot provider when it is still this
  //    screen's.
  boPhimQuet();
  boAnhKhach();
  // The equipment check (printer sharing runs on until it is stopped).
  if (daBatDau_) KiemThietBi::chung().dung();
  if (!daBatDau_ || !wasShown) return;
  // The current table and those changed since the last save are saved once more, not
  //    awaited (their writes are handed to the database before this returns).
  if (banDaNap_) {
    app::chayNen(banMo->luuHet());
  } else {
    luuCho_.insert(banHienTai);
    for (qint64 ban : std::exchange(luuCho_, {})) app::chayNen(luuBan(ban));
  }
  // The outbox upload, not awaited; the service outlives this screen.
  if (const std::shared_ptr<SyncService> sync = app::sync()) {
    app::chayNen([](std::shared_ptr<SyncService> s) -> QCoro::Task<> {
      auto job = s->pushOutbox();
      co_await job;
    }(sync));
  }
  // The search box and the room board's notifier go with the screen's widgets.
  // The customer display's snapshot provider: cleared with the key handler above.
}
