// The flat layout of the sales screen (Graphite palette), drawn over the same state as the
// classic one: the left bar of tabs with the status lamp and the lock, the top bar, the Menu
// view, the table map with its status chips, and the right panel. The search box, the product
// groups and grid, the table grid, the other tabs' pages and the rooms pane are the classic
// layout's widgets, moved here while the flat layout is shown and back when it is not.
#include <QApplication>
#include <QBoxLayout>
#include <QTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "order/ban_mo.h"
#include "order/man_hinh_ban.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/pos_than_chi_phan.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "screens/pos_screen/so_nhay.h"
#include "services/session.h"
#include "services/toan_cuc.h"

using than_chi::TtBan;

// ---- the shared rules ------------------------------------------------------------------------

bool PosScreenState::tcCoKhach(qint64 ban) const {
  const DonBan* d = cac().tim(ban);
  return d && (!d->lines.isEmpty() || d->openedAt);
}

TtBan PosScreenState::tcTrangThai(qint64 ban, bool tinhLoiBep) const {
  const DonBan* d = cac().tim(ban);
  ban_do::DuLieuBan du;
  du.mo = tcCoKhach(ban);
  du.bepLoi = tinhLoiBep && !monBepLoi(ban).isEmpty();
  du.daInBill = d && d->daInBill;
  du.phucVu = d && d->serving;
  du.datTruoc = cac().datTruoc.contains(ban);
  return ban_do::trangThai(du);
}

QColor PosScreenState::tcMau(TtBan t) const { return QColor::fromRgba(than_chi::mau(t, PosMau::vienTile().rgba())); }

QList<qint64> PosScreenState::tcBanHien() const {
  return than_chi::banHien(soDoBan.banCuaTab(khuHien()), [this](qint64 b) { return tcTrangThai(b); }, locTrangThai);
}

// ---- moving between the map and the Menu -----------------------------------------------------

void PosScreenState::doiTab(int tab) {
  capNhat([&] {
    tabHienTai = tab;
    tuKhoa.clear();
    if (timCtrl) {
      const QSignalBlocker chan(timCtrl.data());
      timCtrl->clear();
    }
  });
}

void PosScreenState::tcSangThucDon(qint64 ban) {
  const DonBan* d = cac().tim(ban);
  if (!than_chi::sangThucDon(hien_, PosMau::laPhang(), ban, banHienTai, d && d->openedAt)) return;
  doiTab(than_chi::kTabThucDon);
}

void PosScreenState::tcDenThucDon() { doiTab(than_chi::kTabThucDon); }

void PosScreenState::tcVeSoDo(qint64 ban) {
  if (than_chi::veSoDo(PosMau::laPhang(), ban, banHienTai, tabHienTai)) tabHienTai = than_chi::kTabSoDo;
}

void PosScreenState::tcBamBan(qint64 ban, bool coKhach) {
  if (coKhach) {
    app::chayNen(bamBanDangMo(ban));
    return;
  }
  auto moHop = [this, ban] {
    app::chayNen([](QPointer<PosScreenState> self, qint64 ban) -> QCoro::Task<> {
      auto ask = self->openTableDialog(ban);
      co_await ask;
      if (self) self->tcSangThucDon(ban);
    }(this, ban));
  };
  // In quick-table mode a single tap waits out the double-tap time, so that a double tap opens
  // the table at once and never also the dialog.
  if (henMoBan_) henMoBan_->deleteLater();
  if (!banNhanh) {
    moHop();
    return;
  }
  auto* hen = new QTimer(this);
  hen->setSingleShot(true);
  connect(hen, &QTimer::timeout, this, [this, hen, moHop] {
    hen->deleteLater();
    if (hien_) moHop();
  });
  henMoBan_ = hen;
  hen->start(QApplication::doubleClickInterval());
}

void PosScreenState::tcMoBanNhanh(qint64 ban) {
  app::chayNen([](QPointer<PosScreenState> self, qint64 ban) -> QCoro::Task<> {
    auto job = self->moBanMoi(ban);
    co_await job;
    if (self) self->tcSangThucDon(ban);
  }(this, ban));
}
