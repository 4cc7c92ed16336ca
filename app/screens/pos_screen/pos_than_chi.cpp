// The flat layout of the sales screen (Graphite palette), drawn over the same state as the
// classic one: here its rules shared with the classic layout (the table status, the visible
// tables) and the moves between the table map and the Menu; the frame and the table map are in
// pos_than_chi_khung.cpp, the order panel and the rooms pane in pos_than_chi_don.cpp.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include "base/chay_nen.h"
#include "order/ban_mo.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/pos_screen_state.h"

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
