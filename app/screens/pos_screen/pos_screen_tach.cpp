// Splitting the bill of the current table: the choice dialog, the equal split (one invoice,
// collected from each guest by the checkout) and the split by items (chosen quantities moved to
// a free table, which is then paid on its own), and the table picker it uses.
#include <QPointer>
#include <QScopeGuard>

#include "base/chay_nen.h"
#include "base/money.h"
#include "lan/noi_lan_ban.h"
#include "i18n/ngon_ngu.h"
#include "order/tong_don.h"
#include "payment/tach_hoa_don.h"
#include "screens/payment/hop_tach_hd.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"

QCoro::Task<> PosScreenState::splitBill() {
  QPointer<PosScreenState> self(this);
  const qint64 ban = banHienTai;
  if (const DonBan* d = cac().tim(ban); !d || d->lines.isEmpty()) {
    snack(NgonNgu::dich(QStringLiteral("No items")));
    co_return;
  }
  const std::optional<TongDon> tong = TongDon::tinh(dauVaoTong(ban));
  if (!tong) {
    snack(NgonNgu::dich("The amount of this order is too large."));
    co_return;
  }
  auto ask = hop_tach_hd::chonCach(ban, tong->total, screen_);
  const std::optional<QString> cach = co_await ask;
  if (!self || !self->hien_ || !cach) co_return;
  if (*cach == QLatin1String("deu")) {
    auto job = self->chiaDeu();
    co_await job;
  } else if (*cach == QLatin1String("mon")) {
    auto job = self->tachTheoMon();
    co_await job;
  }
}

QCoro::Task<> PosScreenState::chiaDeu() {
  QPointer<PosScreenState> self(this);
  {
    // The shares are payments: the shift gate before the guests are counted.
    auto ready = choCa();
    co_await ready;
    if (!self || chuaMoCa()) co_return;
  }
  const qint64 ban = banHienTai;
  const std::optional<TongDon> tong = TongDon::tinh(dauVaoTong(ban));
  if (!tong) {
    snack(NgonNgu::dich("The amount of this order is too large."));
    co_return;
  }
  const double total = tong->total;
  if (total <= 0) {
    snack(NgonNgu::dich(QStringLiteral("Nothing to split")));
    co_return;
  }
  const DonBan* d = cac().tim(ban);
  const std::optional<qint64> daLuu = d ? d->guests : std::nullopt;
  auto ask = hop_tach_hd::soKhach(ban, total, tach_hoa_don::soKhachBatDau(daLuu), screen_);
  const std::optional<int> soKhach = co_await ask;
  if (!self || !self->hien_ || !soKhach) co_return;
  if (daLuu != std::optional<qint64>(*soKhach)) self->capNhat([&] { self->cac().cua(ban).guests = *soKhach; });
  auto job = self->pay(*soKhach);
  co_await job;
}

QCoro::Task<> PosScreenState::tachTheoMon() {
  QPointer<PosScreenState> self(this);
  const qint64 S = banHienTai;
  const DonBan* d = cac().tim(S);
  const QList<CartLine> lines = d ? d->lines : QList<CartLine>{};
  qint64 tongSl = 0;
  for (const CartLine& l : lines) tongSl += l.qty;
  if (tongSl < 2) {
    auto job = info(NgonNgu::dich(QStringLiteral("Nothing to split")),
                    NgonNgu::dich(QStringLiteral("Table ")) + QString::number(S) +
                        NgonNgu::dich(QStringLiteral(" has only one item. Use Change Table to move it.")));
    co_await job;
    co_return;
  }
  // The store server's payment lock of S: none stops here; a lock held is released on every way
  // out, without waiting (no table sync: no lock, as when no store server is set).
  const std::shared_ptr<NoiLanBan> lan = noiLan;
  bool khoa = false;
  if (lan) {
    auto lock = lan->khoaBanTruocKhiThu(S);
    const std::optional<bool> l = co_await lock;
    if (!l) co_return;
    khoa = *l;
  }
  const auto moKhoa = qScopeGuard([lan, S, khoa] {
    if (khoa) app::chayNen(lan->moKhoa(S));
  });
  if (!self || !self->hien_) co_return;
  auto chonJob = hop_tach_hd::chonMon(S, lines, self->screen_);
  const std::optional<QHash<QString, qint64>> chon = co_await chonJob;
  if (!self || !self->hien_ || !chon) co_return;
  auto pick = self->pickTable(NgonNgu::dich(QStringLiteral("Move the chosen items to which table?")), S, false, true);
  const std::optional<qint64> T = co_await pick;
  if (!self || !self->hien_ || !T || *T == S) co_return;
  if (self->banCoMo(*T)) {
    auto job = self->info(NgonNgu::dich(QStringLiteral("Table ")) + QString::number(*T) + NgonNgu::dich(QStringLiteral(" has guests")),
                          NgonNgu::dich(QStringLiteral("Pick a free table.")));
    co_await job;
    co_return;
  }
  // The audit text from the lines as they are now.
  const DonBan* nguon = self->cac().tim(S);
  const QString moTa = tach_hoa_don::ChonTach::moTaTheo(nguon ? nguon->lines : QList<CartLine>{}, *chon);
  QList<CartLine> moved;
  self->capNhat([&] {
    DonBan& src = self->cac().cua(S);
    moved = tach_hoa_don::tachDong(src.lines, *chon);
    if (moved.isEmpty()) return;
    DonBan& dst = self->cac().cua(*T);
    dst.lines = moved;
    if (src.nv) dst.nv = src.nv;
    self->moBanLuc(*T, src.openedAt);
    // An order of its own: its own code of this terminal's stem (never the back end's bare
    // "DH." numbering of a draft without one).
    self->banMo->maDon().giuMaDon(self->cac(), *T);
    if (src.disc) dst.disc = src.disc;
    if (src.vat) dst.vat = src.vat;
    if (src.serving) dst.serving = true;
    src.daInBill = false;
  });
  if (moved.isEmpty()) co_return;
  {
    auto save = self->luuBan(S);
    co_await save;
  }
  if (!self) co_return;
  {
    auto save = self->luuBan(*T);
    co_await save;
  }
  if (!self) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.ban = S;
  if (const DonBan* src = self->cac().tim(S)) ct.maDon = src->code;
  ct.amount = tach_hoa_don::giaTriChuyen(moved);
  ct.newV = QStringLiteral("Table %1 -> Table %2: ").arg(S).arg(*T) + moTa;
  self->logKhongCho(QStringLiteral("split_bill"), ct);
  qint64 n = 0;
  for (const CartLine& l : moved) n += l.qty;
  self->snack(NgonNgu::dich(QStringLiteral("Moved ")) + QString::number(n) + NgonNgu::dich(QStringLiteral(" item(s) to Table ")) +
              QString::number(*T) + NgonNgu::dich(QStringLiteral(" (audited).")));
}

QCoro::Task<std::optional<qint64>> PosScreenState::pickTable(QString title, qint64 hienTai, bool chiBanDangMo, bool chiBanTrong) {
  QList<hop_tach_hd::OBanChon> ds;
  for (const qint64 so : soDoBan.banCuaTab(0)) {
    const DonBan* d = cac().tim(so);
    ds << hop_tach_hd::OBanChon{so, banCoMo(so), d ? qint64(d->lines.size()) : 0};
  }
  auto job = hop_tach_hd::chonBan(title, hienTai, ds, chiBanTrong, chiBanDangMo, screen_);
  co_return co_await job;
}
