// The table action bar under the classic layout's body: the current table, "Serving", "Join
// Table" and "Change Table"; moving and merging go through the store server while one is
// reachable, else run here (order/doi_ban) and reach the disk in one transaction. The free-table
// picker of booking and arranging.
#include <QHBoxLayout>
#include <QPointer>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "lan/dong_bo_ban.h"
#include "lan/noi_lan_ban.h"
#include "lan/tron_ban.h"
#include "order/ban_mo.h"
#include "order/doi_ban.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/payment/hop_tach_hd.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "services/toan_cuc.h"

namespace {

// The blue of the "Serving" state on the table map.
QColor mauPhucVu() { return QColor(0x0E, 0x74, 0x90); }

QString chuBan(qint64 ban) { return NgonNgu::dich(QStringLiteral("Table ")) + QString::number(ban); }

// The store server's accepted move or merge on this terminal's tables: the table it names takes
// the state it answered (cleaned of local-only keys), the source is forgotten. False, changing
// nothing, without a readable state.
bool apKetQuaLan(CacBan& cac, const KetQuaGhi& kq, qint64 nguon, qint64 dich) {
  if (!kq.ban) return false;
  try {
    ban_json::dungBan(cac, dich, tron_ban::lamSach(kq.ban->trangThai));
  } catch (const LoiDinhDang&) {
    return false;
  }
  cac.xoaBanKhoiMay(nguon);
  return true;
}

}  // namespace

NutBam* PosScreenState::barBtn(const QString& label, std::function<void()> onTap, std::function<QColor()> bg) {
  Text* t = phan_tu::chu(label, 14, QFont::DemiBold, [bg] { return bg ? PosMau::chuTren(bg()) : PosMau::chu(); });
  t->setCanh(Qt::AlignCenter);
  NutBam* b = bg ? phan_tu::nutBam(t, std::move(onTap), 10, 1, bg)
                 : phan_tu::nutBam(t, std::move(onTap), 10, 1, {}, [] { return phan_tu::nenNutPhu(10); });
  b->setFixedHeight(40);
  b->setMinimumWidth(120);
  return b;
}

QWidget* PosScreenState::thanhThaoTacBan() {
  auto* bar = new QWidget();
  bar->setObjectName(QStringLiteral("thanhThaoTacBan"));
  bar->setFixedHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(14, 6, 14, 6);
  row->setSpacing(10);
  Text* ten = phan_tu::chu(QString(), 16, QFont::Bold, [] { return PosMau::chu(); });
  ten->setObjectName(QStringLiteral("banThaoTac"));
  row->addWidget(ten);
  row->addStretch();
  QPointer<PosScreenState> self(this);
  NutBam* phucVu = barBtn(QStringLiteral("Serving"), [self] {
    if (self) self->toggleServing();
  }, [self] { return self && self->cac().tim(self->banHienTai) && self->cac().tim(self->banHienTai)->serving ? mauPhucVu() : PosMau::tile(); });
  phucVu->setObjectName(QStringLiteral("nutPhucVu"));
  NutBam* gop = barBtn(QStringLiteral("Join Table"), [self] {
    if (self) app::chayNen(self->joinTable());
  });
  gop->setObjectName(QStringLiteral("nutGopBan"));
  gop->setToolTip(NgonNgu::dich(QStringLiteral("Merge another table into this one")));
  NutBam* chuyen = barBtn(QStringLiteral("Change Table"), [self] {
    if (self) app::chayNen(self->changeTable());
  });
  chuyen->setObjectName(QStringLiteral("nutChuyenBan"));
  chuyen->setToolTip(NgonNgu::dich(QStringLiteral("Move this order to a different table")));
  row->addWidget(phucVu);
  row->addWidget(gop);
  row->addWidget(chuyen);
  return bar;
}

void PosScreenState::veThaoTacBan() {
  if (!v_ || !v_->theThaoTacBan) return;
  QWidget* bar = v_->theThaoTacBan->findChild<QWidget*>(QStringLiteral("thanhThaoTacBan"));
  if (!bar) return;
  const qint64 ban = banHienTai;
  const DonBan* d = cac().tim(ban);
  const bool phucVu = d && d->serving;
  if (auto* t = bar->findChild<Text*>(QStringLiteral("banThaoTac"))) t->setText(chuBan(ban));
  if (auto* b = bar->findChild<NutBam*>(QStringLiteral("nutPhucVu"))) {
    if (auto* t = qobject_cast<Text*>(b->noiDung())) t->setText(phucVu ? QStringLiteral("\u25CF Serving") : QStringLiteral("Serving"));
    b->setToolTip(phucVu ? ngon_ngu::tr("Table {0} is marked SERVING (blue).\nPress to go back to ordering.", {ban})
                         : ngon_ngu::tr("Mark table {0} as SERVING — the tile turns blue so the\nfloor staff can see food is already on the way.\nSet automatically when the kitchen print succeeds.",
                                        {ban}));
    b->update();
  }
}

bool PosScreenState::quaMayChuQuan() const { return noiLan && noiLan->coMayChu(); }

void PosScreenState::toggleServing() {
  const qint64 ban = banHienTai;
  const DonBan* d = cac().tim(ban);
  if (!d || d->lines.isEmpty()) {
    snack(NgonNgu::dich(QStringLiteral("No items on this table")));
    return;
  }
  bool bat = false;
  capNhat([&] {
    DonBan& don = cac().cua(ban);
    don.serving = !don.serving;
    bat = don.serving;
  });
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.maDon = cac().cua(ban).code;
  logKhongCho(bat ? QStringLiteral("serving_on") : QStringLiteral("serving_off"), ct);
  snack(chuBan(ban) + NgonNgu::dich(bat ? QStringLiteral(": serving") : QStringLiteral(": back to ordering")));
}

QCoro::Task<> PosScreenState::changeTable() {
  QPointer<PosScreenState> self(this);
  const qint64 S = banHienTai;
  if (!banCoMo(S)) {
    snack(chuBan(S) + NgonNgu::dich(QStringLiteral(" is free")));
    co_return;
  }
  auto pick = pickTable(ngon_ngu::tr("Move Table {0} to which table?", {S}), S, false, true);
  const std::optional<qint64> D = co_await pick;
  if (!self || !self->hien_ || !D || *D == S) co_return;
  // Opened meanwhile (here or by another terminal).
  if (self->banCoMo(*D)) {
    auto job = self->info(chuBan(*D) + NgonNgu::dich(QStringLiteral(" has guests")),
                          NgonNgu::dich(QStringLiteral("Pick a free table, or use Merge to join the two tables.")));
    co_await job;
    co_return;
  }
  // A booking with a deposit would be dropped by the move.
  if (const DonBan* d = self->cac().tim(*D); d && d->coc) {
    auto job = self->info(NgonNgu::dich(QStringLiteral("Cannot move")),
                          ngon_ngu::tr("Table {0} is booked with a deposit. Pick another table, or refund or keep its deposit first.", {*D}));
    co_await job;
    co_return;
  }
  std::optional<KetQuaGhi> lan;
  if (self->quaMayChuQuan()) {
    const std::shared_ptr<NoiLanBan> noi = self->noiLan;
    auto job = noi->dongBo()->chuyen(S, *D);
    lan = co_await job;
    if (!self || !self->hien_) co_return;
  }
  if (lan && !lan->nhan()) {
    auto job = self->info(NgonNgu::dich(QStringLiteral("Cannot move")),
                          lan->lyDo && !lan->lyDo->isEmpty() ? *lan->lyDo : NgonNgu::dich(QStringLiteral("The store server refused this move.")));
    co_await job;
    co_return;
  }
  if (lan) {
    // The store server's result: the destination as it answered, the source closed here.
    self->capNhat([&] {
      if (!apKetQuaLan(self->cac(), *lan, S, *D)) doi_ban::chuyen(self->cac(), S, *D);
      self->banHienTai = *D;
    });
  } else {
    doi_ban::KetQua k;
    self->capNhat([&] {
      k = doi_ban::chuyen(self->cac(), S, *D);
      if (k.xong()) self->banHienTai = *D;
    });
    if (!k.xong()) co_return;  // changed meanwhile
    if (self->noiLan && self->noiLan->dongBo() && k.uuid)
      self->noiLan->dongBan(S, *k.uuid, k.nguon, QStringLiteral("moved to Table %1").arg(*D), std::nullopt);
  }
  {
    // The destination's row and the source's deletion in one transaction (a line is on disk
    // exactly once whenever the terminal stops), then the destination's draft, which moves the
    // order on the back end.
    auto write = self->banMo->luuDoiBan(*D, S);
    co_await write;
    if (!self) co_return;
  }
  nhat_ky_don::ChiTiet ct;
  ct.ban = *D;
  if (const DonBan* d = self->cac().tim(*D)) ct.maDon = d->code;
  ct.newV = QStringLiteral("Table %1 -> Table %2").arg(S).arg(*D);
  self->logKhongCho(QStringLiteral("transfer_table"), ct);
  if (self->hien_) self->snack(ngon_ngu::tr("Moved to Table {0} (audited).", {*D}));
}

QCoro::Task<> PosScreenState::joinTable() {
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  auto pick = pickTable(ngon_ngu::tr("Merge which table into Table {0}?", {T}), T, true, false);
  const std::optional<qint64> S = co_await pick;
  if (!self || !self->hien_ || !S || *S == T) co_return;
  if (!self->banCoMo(*S)) {
    self->snack(chuBan(*S) + NgonNgu::dich(QStringLiteral(" is free")));
    co_return;
  }
  if (!self->banCoMo(T)) {
    self->snack(ngon_ngu::tr("Open Table {0} first", {T}));
    co_return;
  }
  // The merged table is entered as much as the target: the staff rule of the table map holds.
  {
    auto allowed = self->duocVaoBan(*S);
    if (!co_await allowed || !self || !self->hien_) co_return;
  }
  if (const DonBan* s = self->cac().tim(*S); s && (s->diem || s->coc)) {
    auto job = self->info(NgonNgu::dich(QStringLiteral("Cannot merge yet")),
                          ngon_ngu::tr("Table {0} has used points or a deposit. Pay that table on its own or remove the points first.", {*S}));
    co_await job;
    co_return;
  }
  // The merged table's order on the back end: closed with the merge.
  const std::optional<QString> uuidNguon = self->cac().tim(*S)->uuid;
  const std::optional<QString> maNguon = self->cac().tim(*S)->code;
  std::optional<KetQuaGhi> lan;
  if (self->quaMayChuQuan()) {
    const std::shared_ptr<NoiLanBan> noi = self->noiLan;
    auto job = noi->dongBo()->gop(*S, T);
    lan = co_await job;
    if (!self || !self->hien_) co_return;
  }
  if (lan && !lan->nhan()) {
    auto job = self->info(NgonNgu::dich(QStringLiteral("Cannot merge")),
                          lan->lyDo && !lan->lyDo->isEmpty() ? *lan->lyDo : NgonNgu::dich(QStringLiteral("The store server refused this merge.")));
    co_await job;
    co_return;
  }
  if (lan) {
    self->capNhat([&] {
      if (!apKetQuaLan(self->cac(), *lan, *S, T)) doi_ban::gop(self->cac(), *S, T);
    });
  } else {
    doi_ban::KetQua k;
    self->capNhat([&] { k = doi_ban::gop(self->cac(), *S, T); });
    if (!k.xong()) co_return;
    if (self->noiLan && self->noiLan->dongBo() && k.uuid)
      self->noiLan->dongBan(*S, *k.uuid, k.nguon, QStringLiteral("merged into Table %1").arg(T), std::nullopt);
  }
  {
    // Its close queued on disk first, then the target's row and the source's deletion in one
    // transaction; then the close and the target's draft are sent.
    if (uuidNguon) {
      auto queue = self->banMo->xepDong(*S, *uuidNguon, maNguon, QStringLiteral("merged into Table %1").arg(T));
      co_await queue;
      if (!self) co_return;
    }
    auto write = self->banMo->luuDoiBan(T, *S);
    co_await write;
    if (!self) co_return;
  }
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  if (const DonBan* d = self->cac().tim(T)) ct.maDon = d->code;
  ct.newV = QStringLiteral("Table %1 -> Table %2").arg(*S).arg(T);
  self->logKhongCho(QStringLiteral("merge_table"), ct);
  if (self->hien_) self->snack(ngon_ngu::tr("Table {0} merged into Table {1} (audited).", {*S, T}));
}

QCoro::Task<std::optional<qint64>> PosScreenState::pickFreeTable() {
  QList<hop_tach_hd::OBanChon> ds;
  for (const qint64 so : soDoBan.banCuaTab(0)) {
    const DonBan* d = cac().tim(so);
    ds << hop_tach_hd::OBanChon{so, banCoMo(so), d ? qint64(d->lines.size()) : 0};
  }
  auto job = hop_tach_hd::chonBan(NgonNgu::dich(QStringLiteral("Pick a free table")), -1, ds, true, false, screen_);
  co_return co_await job;
}
