// The sales screen widget: it makes its state, runs the set-up when first shown and the
// tear-down when removed.
#include "screens/pos_screen/pos_screen.h"

#include <QShowEvent>
#include <QTimer>

#include "base/chay_nen.h"
#include "base/hen_gio.h"
#include "base/notifier.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/thanh_tin.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/anh_mon.h"
#include "sync/sync_service.h"

// Ties the life of the state object to the widget: it is built in the constructor, started by the
// first show event and ended by roiKhoi, which the destructor runs too. A later show does nothing
// more once daBatDau_ is set.
PosScreen::PosScreen(QWidget* parent) : QWidget(parent), state_(new PosScreenState(this)) {
  setObjectName(QStringLiteral("PosScreen"));
  state_->napMonSom();
  state_->dungManHinh();
}

PosScreen::~PosScreen() { roiKhoi(); }

void PosScreen::roiKhoi() { state_->ketThuc(); }

void PosScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!state_->daBatDau_) state_->batDau();
}

void PosScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (state_->thanhTin_) state_->thanhTin_->datLai();
  // A lock screen that is up is sized by hand, so it must be refitted here to go on covering
  // everything.
  if (state_->manKhoa_) state_->manKhoa_->setGeometry(rect());
  state_->veBoCuc();
}
