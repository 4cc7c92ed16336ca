// The sales screen's reductions: the store's change rules (permission, kitchen, time limit,
// approval), removing a line with its cancellation ticket and audit record, voiding or closing
// the current table, and the provisional bill of the order panel's "Print" button. The split of
// a removed quantity is order/xoa_mon; the bill itself is print/in_bill.
#include <algorithm>

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/tong_don.h"
#include "order/sua_don.h"
#include "order/xoa_mon.h"
#include "lan/noi_lan_ban.h"
#include "print/in_bill.h"
#include "print/print_service.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"

namespace {

// A timed line, or one whose sent quantity holds the timed marker.
bool laDongGio(const CartLine& l) { return l.coTinhGio() || l.sentQty >= CartLine::kSentTinhGio; }

// The text wraps, so the minimum width keeps a long message from being squeezed into a narrow
// column.
QWidget* chuHop(const QString& text) {
  Text* t = phan_tu::chu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
  t->setXuongDong(true);
  t->setMinimumWidth(340);
  return t;
}

}  // namespace

// ---- the rules -------------------------------------------------------------------------------

int PosScreenState::phutDaMo(qint64 ban) const {
  // Gives 0 for a table without an order or without an opening time. Part minutes are cut off: 659
  // seconds count as 10 minutes.
  const DonBan* d = cac().tim(ban);
  if (!d || !d->openedAt) return 0;
  return int(d->openedAt->secsTo(QDateTime::currentDateTime()) / 60);
}

bool PosScreenState::donCoMonDaInBill(std::optional<qint64> ban) const {
  // Without a table number the current table is meant. Either the order's own mark or one line
  // with a billed quantity is enough.
  const DonBan* d = cac().tim(ban.value_or(banHienTai));
  if (!d) return false;
  if (d->daInBill) return true;
  return std::any_of(d->lines.cbegin(), d->lines.cend(), [](const CartLine& l) { return l.billQty > 0; });
}

bool PosScreenState::donCoMonDaGuiBep(std::optional<qint64> ban) const {
  const DonBan* d = cac().tim(ban.value_or(banHienTai));
  if (!d) return false;
  // Timed lines are left out because their sentQty can hold the timed marker instead of a number
  // of units sent.
  return std::any_of(d->lines.cbegin(), d->lines.cend(), [](const CartLine& l) { return !l.coTinhGio() && l.sentQty >= 1; });
}

QCoro::Task<bool> PosScreenState::duocBotDon(bool daGuiBep, bool trenBill, QString viec, std::optional<qint64> ban) {
  const Session* s = phien();
  const int phut = phutDaMo(ban.value_or(banHienTai));
  // luatBotDon() picks one rule from the settings, the two print states, the manager role and the
  // order's age. Each refusal tells the user its reason and returns false; a password request
  // leaves the answer to the approval.
  switch (sua_don::luatBotDon(caiDatQuan, daGuiBep, trenBill, s && s->laQuanLy(), phut)) {
    // choPhep() is called with false for its handling of a refusal; its result is ignored and the
    // reduction is refused either way.
    case sua_don::LuatBot::quyen: {
      auto refuse = choPhep(false, viec);
      co_await refuse;
      co_return false;
    }
    case sua_don::LuatBot::bep: {
      auto shown = info(NgonNgu::dich("Not allowed"),
                        NgonNgu::dich("This item was already sent to the kitchen.\n\nThe store configuration does not allow changing an order after kitchen printing."));
      co_await shown;
      co_return false;
    }
    case sua_don::LuatBot::han: {
      auto shown = info(NgonNgu::dich("Time limit passed"),
                        ngon_ngu::tr("This order was opened {0} minutes ago.\n\nThe store configuration only allows changes within {1} minutes.",
                                     {phut, caiDatQuan.phutDuocSua()}));
      co_await shown;
      co_return false;
    }
    case sua_don::LuatBot::matKhau: {
      auto approve = hoiMatKhauDuyet(caiDatQuan.bamMatKhauSuaDon(), viec);
      co_return co_await approve;
    }
    case sua_don::LuatBot::duoc: break;
  }
  co_return true;
}

QCoro::Task<bool> PosScreenState::duocBotTienCaDon(QString viec, std::optional<qint64> ban) {
  // The table is fixed before any wait, so switching tables during an approval does not change
  // which order is meant.
  const qint64 T = ban.value_or(banHienTai);
  const DonBan* d = cac().tim(T);
  // No order or no lines means there is nothing to reduce, so no approval is asked.
  if (!d || d->lines.isEmpty()) co_return true;
  auto rule = duocBotDon(donCoMonDaGuiBep(T), donCoMonDaInBill(T), std::move(viec), T);
  co_return co_await rule;
}

bool PosScreenState::trongHanSua(std::optional<qint64> ban) {
  const qint64 T = ban.value_or(banHienTai);
  const int han = caiDatQuan.phutDuocSua();
  const DonBan* d = cac().tim(T);
  // A limit of 0 or less means no limit, and an order without an opening time is not held back.
  if (han <= 0 || !d || !d->openedAt) return true;
  const int phut = phutDaMo(T);
  // The limit itself still passes, and minutes are cut off: with a limit of 15, an order opened 15
  // minutes 59 seconds ago is allowed and one of 16 minutes is refused.
  if (phut <= han) return true;
  // Started in the background because this method is no coroutine: it returns false at once while
  // the message is still open.
  app::chayNen(info(NgonNgu::dich("Time limit passed"),
                    ngon_ngu::tr("This order was opened {0} minutes ago.\n\nThe store configuration only allows changes within {1} minutes.",
                                 {phut, han})));
  return false;
}

// ---- removing ----------------------------------------------------------------------------------

QCoro::Task<PhanXoa> PosScreenState::ghiXoaMon(qint64 ban, CartLine line, QString kieu, qint64 slSau, qint64 slTruoc) {
  const bool gio = laDongGio(line);
  // slTruoc is the quantity before the change and slSau the one after it; 0 for slSau means the
  // whole line goes. The split also needs the line's billed and sent quantities, so sentQty must
  // not be lowered before this call.
  const PhanXoa p = xoa_mon::phanLoaiXoa(line.billQty, gio, slSau, slTruoc, line.sentQty);
  // Nothing was taken away, so there is neither a ticket nor an audit record.
  if (p.slBot == 0) co_return p;
  if (!gio && p.slBep > 0) {
    // The ticket needs the line as it was sent, so it is copied before sentQty is lowered.
    const CartLine truocHuy = line;
    // No more units can count as sent than remain: a line of 5 with 4 sent, cut to 2, gets sentQty
    // 2. Left at 4, units added later would look already sent.
    if (line.sentQty > slSau) {
      line.sentQty = slSau;
      // A line that stays on the table keeps the lowered sent quantity.
      if (DonBan* live = cac().tim(ban))
        for (CartLine& l : live->lines)
          if (l.uid == line.uid && l.sentQty > slSau) capNhat([&] { l.sentQty = slSau; });
    }
    // The table as it is now reaches the disk before its cancellation ticket does, so that a
    // restart finds both or neither; marked not yet pushed, so that the back end's open order
    // loses the units too when the terminal stops before the debounced save.
    app::chayNen(banMo->ghiBanCanDay(ban));
    baoHuyBep(ban, truocHuy, p.slBep);
  }
  // The order is looked up again and may be gone; the record is then written without its code.
  const DonBan* d = cac().tim(ban);
  Json meta{{"kieu", kieu.toStdString()}, {"uid", line.uid.toStdString()}};
  // A timed line's sentQty may be a marker and not a count, so the record holds null for it.
  meta["sent_qty"] = gio ? Json(nullptr) : Json(line.sentQty);
  meta["bill_qty"] = line.billQty;
  meta["price"] = line.price;
  if (line.reduction() > 0) meta["reduction"] = line.reduction();
  if (!line.note.trimmed().isEmpty()) meta["note"] = line.note.trimmed().toStdString();
  meta["ban_da_in_bill"] = d && d->daInBill;
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.maDon = d ? d->code : std::nullopt;
  ct.item = line.name;
  ct.oldV = QString::number(slTruoc);
  ct.newV = QString::number(slSau);
  // Unit price times removed units: 3 units at 20000 give 60000. A reduction on the line is not
  // taken off here; it stands separately in the meta data.
  ct.amount = line.price * double(p.slBot);
  ct.them = Json{{"print_state", p.trangThaiIn.toStdString()},
                 {"qty_removed", p.slBot},
                 {"qty_kitchen", p.slBep},
                 {"qty_billed", p.slBill}};
  ct.meta = meta;
  auto record = log(QStringLiteral("void_item"), ct);
  co_await record;
  // The split goes back to the caller; deleteOrder() uses its print state to rate the whole order.
  co_return p;
}

QCoro::Task<> PosScreenState::removeLine(CartLine line) {
  QPointer<PosScreenState> self(this);
  // Kept before the approval, during which the user may move to another table.
  const qint64 ban = banHienTai;
  auto allow = duocBotDon(line.sentQty > 0, line.billQty > 0, QStringLiteral("remove an item"), ban);
  if (!co_await allow || !self || !self->hien_) co_return;
  bool xoa = false;
  CartLine cu = line;
  // The line is searched by uid because positions can shift during the approval. cu takes the line
  // as it is at removal, so the record shows its latest quantity and not the one from the tap.
  self->capNhat([&] {
    QList<CartLine>& cur = self->cac().cua(ban).lines;
    for (qsizetype k = 0; k < cur.size(); ++k)
      if (cur[k].uid == line.uid) {
        cu = cur[k];
        cur.removeAt(k);
        xoa = true;
        break;
      }
  });
  // The line went away during the approval, so there is nothing to record.
  if (!xoa) co_return;
  // Called after the line has left the order, because ghiXoaMon() saves the table as it stands
  // before the cancellation ticket goes out.
  auto record = self->ghiXoaMon(ban, cu, QStringLiteral("xoa_dong"), 0, cu.qty);
  co_await record;
}

QCoro::Task<> PosScreenState::xoaMonCoHoi(CartLine line) {
  QPointer<PosScreenState> self(this);
  const QString hoi = QString::number(line.qty) + QStringLiteral(" \u00d7 ") + line.name;
  auto ask = mo_nhanh::hopThoai(
      [hoi](mo_nhanh::LopHop*) -> QWidget* {
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("hopXoaMon"));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(24, 20, 24, 16);
        col->addWidget(phan_tu::chu(QStringLiteral("Remove this item?"), 17, QFont::Bold, [] { return PosMau::chu(); }));
        Text* t = new Text(hoi);
        t->setCo(14);
        col->addWidget(t);
        auto* row = new QHBoxLayout();
        row->addStretch();
        NutBam* khong = phan_tu::nutChu(QStringLiteral("No"), false, [box] { mo_nhanh::dong(box, QVariant(false)); });
        khong->setObjectName(QStringLiteral("No"));
        NutBam* co = phan_tu::nutChu(QStringLiteral("Yes"), true, [box] { mo_nhanh::dong(box, QVariant(true)); });
        co->setObjectName(QStringLiteral("Yes"));
        row->addWidget(khong);
        row->addWidget(co);
        col->addLayout(row);
        box->setMinimumWidth(340);
        return phan_tu::hopTron(box);
      },
      screen_, true);
  const std::optional<QVariant> r = co_await ask;
  // Closing the box without a button counts as No.
  if (!self || !self->hien_ || !r || !r->toBool()) co_return;
  auto job = self->removeLine(line);
  co_await job;
}

QCoro::Task<> PosScreenState::xoaDong(int i) {
  const DonBan* don = cac().tim(banHienTai);
  // The index is valid only now; from here on the line travels as a copy and is found again by its
  // uid, so the list may change while the question is open.
  if (!don || i < 0 || i >= don->lines.size()) co_return;
  auto job = xoaMonCoHoi(don->lines[i]);
  co_await job;
}

// ---- voiding -----------------------------------------------------------------------------------

QCoro::Task<> PosScreenState::deleteOrder() {
  QPointer<PosScreenState> self(this);
  // Every later step works on T and not on banHienTai, because the user can change tables during
  // the many waits.
  const qint64 T = banHienTai;
  auto allow = choPhep(caiDatQuan.suaDonDangMo(), QStringLiteral("void an open order"));
  if (!co_await allow || !self || !self->hien_) co_return;
  // Looked up after the permission wait and not used past the kitchen test, since a pointer into
  // the orders may not survive a later wait.
  const DonBan* d = cac().tim(T);
  const bool coMon = d && !d->lines.isEmpty();
  if (coMon && !caiDatQuan.suaSauKhiInBep() &&
      std::any_of(d->lines.cbegin(), d->lines.cend(), [](const CartLine& l) { return l.sentQty > 0; })) {
    auto shown = info(NgonNgu::dich("Not allowed"),
                      NgonNgu::dich("Some items were already sent to the kitchen.\n\nThe store configuration does not allow changing an order after kitchen printing."));
    co_await shown;
    co_return;
  }
  if (coMon && !self->trongHanSua(T)) co_return;
  // A table without items can still be open and is then closed; one that is not open leaves
  // nothing to do.
  if (!coMon && !banCoMo(T)) {
    snack(ngon_ngu::tr("Table {0} is free", {T}));
    co_return;
  }
  const QString title = coMon ? ngon_ngu::tr("Void the order on Table {0}?", {T}) : ngon_ngu::tr("Close Table {0}?", {T});
  const QString text = coMon ? NgonNgu::dich("Every item on this table will be removed.")
                             : NgonNgu::dich("This table has no items. Close it to make it free again.");
  auto ask = dialog(title, [text] { return chuHop(text); });
  const std::optional<bool> ok = co_await ask;
  if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
  // The password comes after the user's confirmation, and the kitchen and bill states are read
  // anew because they may have changed while the question was open.
  if (coMon && self->caiDatQuan.canMatKhauBotDon(self->donCoMonDaGuiBep(T), self->donCoMonDaInBill(T))) {
    auto approve = self->hoiMatKhauDuyet(self->caiDatQuan.bamMatKhauSuaDon(), QStringLiteral("void the order"));
    if (!co_await approve || !self || !self->hien_) co_return;
  }
  // The store server's payment lock of T: a refusal ends the void, an unreachable server not.
  if (const std::shared_ptr<NoiLanBan> lan = self->noiLan) {
    auto lock = lan->khoaTruocKhiHuy(T);
    if (!co_await lock || !self || !self->hien_) co_return;
  }
  // A copy, because each pass of the loop waits and ghiXoaMon() can change the live lines
  // meanwhile. It also supplies the code, line count and bill mark for the void record.
  const DonBan truoc = self->cac().cua(T);
  // Ends as the highest-ranked print state among the lines, starting from "chua_in", and describes
  // the order as a whole in the void record.
  QString cao = QStringLiteral("chua_in");
  for (const CartLine& l : truoc.lines) {
    // Each line is recorded as cut from its full quantity to 0, which also sends the kitchen
    // cancellation where units were sent.
    auto record = self->ghiXoaMon(T, l, QStringLiteral("huy_don"), 0, l.qty);
    const PhanXoa p = co_await record;
    if (!self) co_return;
    if (xoa_mon::hang(p.trangThaiIn) > xoa_mon::hang(cao)) cao = p.trangThaiIn;
  }
  // Must be computed while the order still has its lines; once they are cleared below, the voided
  // amount could no longer be worked out from them.
  const double tong = TongDon::tinh(self->dauVaoTong(T)).value_or(TongDon()).total;
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = truoc.code;
  ct.amount = tong;
  if (coMon)
    ct.meta = Json{{"so_dong", truoc.lines.size()}, {"print_state", cao.toStdString()}, {"ban_da_in_bill", truoc.daInBill}};
  auto record = self->log(coMon ? QStringLiteral("void_order") : QStringLiteral("close_empty_table"), ct);
  co_await record;
  if (!self) co_return;
  // The final state of T for the store server, its order uuid and deposit, read before T is
  // cleared; then the redeemed points go back.
  const std::optional<Json> lanJson = self->docBanLan(T);
  const std::optional<QString> uuid = self->cac().tim(T) ? self->cac().tim(T)->uuid : std::nullopt;
  const std::optional<CocBan> coc = self->cac().tim(T) ? self->cac().tim(T)->coc : std::nullopt;
  auto points = self->hoanDiemBan(T);
  co_await points;
  if (!self) co_return;
  // The back end's open order of T closes with it: the close is queued on disk before T's row
  // goes, and sent once it went.
  const QString lyDo = coMon ? QStringLiteral("voided") : QStringLiteral("closed");
  // An order without a uuid gets no close entry, neither here nor on the store server.
  if (uuid) {
    auto queue = self->banMo->xepDong(T, *uuid, truoc.code, lyDo);
    co_await queue;
    if (!self) co_return;
  }
  self->capNhat([&] {
    self->cac().cua(T).lines.clear();
    self->cac().xoaBanKhoiMay(T);
    self->tcVeSoDo(T);
    // A deposit outlives the void. It is put back after xoaBanKhoiMay(), which would otherwise
    // remove it with the table, and T is marked in datTruoc again.
    if (coc) {
      self->cac().cua(T).coc = coc;
      self->cac().datTruoc.insert(T);
    }
  });
  // The other terminals lose T: its close is queued on the store server.
  if (self->noiLan && uuid) self->noiLan->dongBan(T, *uuid, lanJson, lyDo, std::nullopt);
  if (coMon) self->snack(QStringLiteral("Order voided (audited)."));
  // T's row now (T may no longer be current), then the back end's close.
  auto save = self->luuBan(T);
  co_await save;
  if (self) app::chayNen(self->banMo->guiDongCho());
}

// ---- the provisional bill ------------------------------------------------------------------------

QCoro::Task<> PosScreenState::printBill(std::optional<qint64> banIn, std::optional<QString> nguoiBam,
                                        std::function<void(std::optional<QString>)> xong) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  const qint64 T = banIn.value_or(banHienTai);
  const DonBan* d = cac().tim(T);
  if (!db || !d || d->lines.isEmpty()) {
    snack(NgonNgu::dich("No items"));
    // A caller that passed xong is told about this early exit too, so it does not wait for an
    // answer that never comes.
    if (xong) xong(QStringLiteral("table has no items"));
    co_return;
  }
  // The bill is printed from this copy, so changes to the order during printing do not reach it.
  // Its timed lines are read back afterwards.
  BanHoaDon ban;
  ban.soBan = T;
  ban.tenBan = tenBanHien(T);
  ban.vao = dauVaoTong(T);
  ban.maDon = d->code;
  ban.khach = d->customer.value_or(QString());
  ban.moLuc = d->openedAt;
  ban.diem = d->diem ? d->diem->diem : 0;
  ban.daInBill = d->daInBill;
  ban.lanIn = d->lanIn.value_or(0);
  BoiCanhBill bc;
  bc.caiDat = caiDatQuan;
  bc.nhanVien = phien() ? phien()->nhanVien() : QString();
  bc.mau = MauHoaDon::tuJson(mauHoaDon);
  // These callbacks can run after the screen closed, so each holds the QPointer and tests it.
  // Without a screen, permission and password answer false and the confirmation gives no value.
  ManHinhBill mh;
  mh.thongBao = [self](QString t) {
    if (self && self->hien_) self->snack(t);
  };
  mh.choPhep = [self](bool allowed, QString viec) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto job = self->choPhep(allowed, viec);
    co_return co_await job;
  };
  mh.hoiMatKhauDuyet = [self](QString sha, QString viec) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto job = self->hoiMatKhauDuyet(sha, viec);
    co_return co_await job;
  };
  mh.hoiXacNhan = [self](QString title, QString content) -> QCoro::Task<std::optional<bool>> {
    if (!self) co_return std::nullopt;
    auto job = self->dialog(title, [content] { return chuHop(content); });
    co_return co_await job;
  };
  mh.dangIn = [self](qint64 b) {
    // The state is stored with its table number, so the button's state can be told apart between
    // tables.
    if (!self) return;
    self->ttBill = PrintBtnState::printing;
    self->banTtBill = b;
    self->veDon();
  };
  mh.conMo = [self] { return self && self->hien_; };
  KetQuaBill kq;
  try {
    YeuCauBill yc;
    yc.banIn = banIn;
    yc.nguoiBam = nguoiBam;
    // ban, bc and mh live in this coroutine until the job has ended, and the job is awaited before
    // any of them is read again.
    auto job = in_bill::printBill(ban, yc, bc, mh, PrintService::chung(), db);
    kq = co_await job;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("pos"), QStringLiteral("provisional bill of %1 not printed: ").arg(T) + QString::fromUtf8(e.what()));
    if (self && self->hien_) self->snack(ngon_ngu::tr("Bill printer error: ") + QString::fromUtf8(e.what()));
    if (xong) xong(QString::fromUtf8(e.what()));
    co_return;
  }
  // Comes before the test of the screen: whoever asked for the bill gets the answer even if this
  // screen closed during printing.
  if (xong && kq.baoXong) xong(kq.loi);
  if (!self || !self->hien_) co_return;
  // With these two outcomes the order stays untouched and nothing is recorded.
  if (kq.ket == KetQuaBill::Ket::khongMon || kq.ket == KetQuaBill::Ket::dongManHinh) co_return;
  // The lines may have changed while the bill printed (a unit tapped, one removed): only the
  // timed lines take the units the bill brought up to now, and billQty is what it showed.
  const auto gioMoi = [&](CartLine& l) {
    if (!l.coTinhGio()) return;
    // Matched by uid, as lines may have been added or removed. A plain line raised from 2 to 3
    // during printing keeps its 3.
    for (const CartLine& b : ban.vao.lines)
      if (b.uid == l.uid && b.coTinhGio()) l.qty = b.qty;
  };
  // For the remaining outcomes only the timed quantities are taken over; the button state, the
  // print marks and the audit record are left alone.
  if (kq.ket != KetQuaBill::Ket::daIn && kq.ket != KetQuaBill::Ket::loi) {
    if (DonBan* don = self->cac().tim(T)) self->capNhat([&] { std::for_each(don->lines.begin(), don->lines.end(), gioMoi); });
    co_return;
  }
  self->capNhat([&] {
    self->ttBill = kq.loi ? PrintBtnState::error : PrintBtnState::ok;
    self->banTtBill = T;
    DonBan* don = self->cac().tim(T);
    if (!don) return;
    for (CartLine& l : don->lines) gioMoi(l);
    // The print marks are set for a provisional bill that printed without an error; a failed one
    // must not make the order count as billed.
    if (!kq.loi && kq.tamTinh) {
      don->daInBill = true;
      don->lanIn = kq.lanIn;
      don->tongIn = kq.tong;
      // A line raised to 3 while the bill showed 2 gets billQty 2. A line not on the bill keeps
      // the value it had.
      for (CartLine& l : don->lines) l.billQty = kq.billQty.value(l.uid, l.billQty);
    }
  });
  if (!kq.loi) {
    // The user may have moved on during printing, so a table that is no longer current is saved
    // here explicitly.
    if (T != self->banHienTai) {
      auto save = self->luuBan(T);
      co_await save;
      if (!self) co_return;
    }
    self->nutBillVeSau(T);
  }
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = kq.maDon;
  ct.amount = kq.tong;
  ct.newV = kq.newV;
  ct.meta = kq.meta;
  // Reached after a printer error as well as after a success, so both attempts leave a record.
  auto record = self->log(QStringLiteral("print_provisional"), ct);
  co_await record;
}
