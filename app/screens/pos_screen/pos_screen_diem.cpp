// The sales screen's loyalty points: redeeming a customer's points on the current table, giving
// them back on request, and giving a table's points back without asking (customer changed or
// removed, order voided). The request bodies and answers are payment/diem_khach; the back end
// keeps the balance.
//
// One points action per table runs at a time. A redemption whose answer comes when it can no
// longer be kept (the screen closed, the table closed or already holding points) is given back
// with its request id; a redemption kept on the table stays there even when its audit record
// cannot be written (logged).
#include <chrono>

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "hotel/han_goi.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/man_hinh_ban.h"
#include "order/tong_don.h"
#include "payment/diem_khach.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"

namespace {

// The give-back call as a call with a JSON answer, for the time limit.
QCoro::Task<Json> hoan(QPointer<PosApi> api, QString req) {
  // The pointer is tested again here because the back end object may have gone since the caller
  // looked. Throwing puts that case into the caller's catch, together with a failed call.
  if (!api) throw SocketException("no back end");
  auto job = api->hoanDiem(req);
  co_await job;
  co_return Json();
}

}  // namespace

// Gives diem_khach a reader and a writer for one table's points, so the redeeming and settling
// code there needs no knowledge of the screen. Both look the table up by number at each call
// instead of keeping a DonBan pointer, which could dangle once a task has waited. The reader
// answers nullopt alike for a destroyed screen, a table not found and a table without points.
diem_khach::BanDiem PosScreenState::banDiem(qint64 ban) {
  QPointer<PosScreenState> self(this);
  diem_khach::BanDiem b;
  b.doc = [self, ban]() -> std::optional<DiemDoi> {
    const DonBan* d = self ? self->cac().tim(ban) : nullptr;
    return d ? d->diem : std::nullopt;
  };
  // This lambda is itself a coroutine and reaches self and ban through its closure, so the BanDiem
  // holding it has to stay alive until the returned task has finished.
  b.ghi = [self, ban](std::optional<DiemDoi> diem) -> QCoro::Task<bool> {
    if (!self) co_return false;
    self->capNhat([&] {
      if (DonBan* d = self->cac().tim(ban)) d->diem = diem;
    });
    auto save = self->luuBan(ban);
    co_await save;
    // Tells whether the screen outlived the save; the pointer has to be read after the wait, not
    // before it.
    co_return bool(self);
  };
  return b;
}

// Settles the tables whose points request is still open, one after the other. cuaBan names the
// table whose mark in dangDoiDiem_ the caller already holds: it is not skipped as busy, and its
// mark is neither set nor removed here. With nullopt no table compares equal, so each one is
// checked, marked and unmarked by this loop.
QCoro::Task<> PosScreenState::giaiQuyetDiem(std::optional<qint64> cuaBan) {
  QPointer<PosScreenState> self(this);
  // The table numbers are collected before the first wait: the map of tables can change while a
  // request is under way, which would invalidate an iterator held across it.
  QList<qint64> cho;
  for (auto it = cac().ban.cbegin(); it != cac().ban.cend(); ++it)
    if (diem_khach::chuaXong(it->diem)) cho << it.key();
  const QPointer<PosApi> api = app::api();
  const int han = chuKy_.diemDoi;
  for (qint64 ban : cho) {
    if (!self) co_return;
    // A table's own redemption or give-back on its way is left to it.
    if (ban != cuaBan && self->dangDoiDiem_.contains(ban)) continue;
    // Copied before settling, since settling may rewrite or clear the table's points, and the
    // audit record below still needs the state, amount and number of points from before.
    const std::optional<DiemDoi> R = self->cac().tim(ban) ? self->cac().tim(ban)->diem : std::nullopt;
    if (ban != cuaBan) self->dangDoiDiem_.insert(ban);
    // The destructor takes the mark off at the end of each pass, also on continue, co_return or an
    // exception. For cuaBan the pointer is left empty, so the destructor does nothing and the
    // caller's own guard removes the mark.
    struct Xong {
      QPointer<PosScreenState> s;
      qint64 ban;
      ~Xong() {
        if (s) s->dangDoiDiem_.remove(ban);
      }
    } xong{ban != cuaBan ? self : QPointer<PosScreenState>(), ban};
    auto job = diem_khach::giaiQuyet(api, self->banDiem(ban), han);
    if (!co_await job || !self || !R || R->cho != diem_khach::kChoHoan) continue;
    // A give-back asked for and confirmed only now.
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = self->cac().cua(ban).code;
    ct.amount = R->tien;
    ct.newV = QString::number(R->diem) + QStringLiteral(" points");
    self->logKhongCho(QStringLiteral("points_reverse"), ct);
  }
}

namespace {

// The redemption dialog's content: the balance, the bound and the points typed into *nhap.
QWidget* hopDiem(const diem_khach::DiemKhach& k, std::shared_ptr<QString> nhap, const QString& tenDiem) {
  auto* box = new QWidget();
  box->setObjectName(QStringLiteral("hopDiem"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(phan_tu::chu(ngon_ngu::tr("{0} · balance {1} · 1 point = {2}", {k.ten, man_hinh_ban::soGon(k.balance), man_hinh_ban::soGon(k.valuePerPoint)}), 14,
                              QFont::Normal, [] { return PosMau::chu70(); }));
  col->addWidget(phan_tu::chu(ngon_ngu::tr("At most {0} on this bill", {k.maxPoints}), 14, QFont::DemiBold, [] { return PosMau::chu(); }));
  auto* row = new QHBoxLayout();
  // The typed text lives in the shared string, not just in the field, because the caller reads it
  // after the dialog has closed.
  auto* f = new QLineEdit(*nhap);
  f->setObjectName(QStringLiteral("soDiem"));
  // Admits digits and also an empty field; the range is not enforced here. The line below the
  // field shows it, and diem3Hoi checks it again after the dialog.
  f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
  f->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px 10px;font-size:16px;}")
                       .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
  row->addWidget(f, 1);
  row->addWidget(phan_tu::chu(tenDiem, 14, QFont::DemiBold, [] { return PosMau::chu70(); }));
  col->addLayout(row);
  Text* kq = phan_tu::chu(QString(), 14, QFont::DemiBold, [] { return PosMau::chu54(); });
  kq->setObjectName(QStringLiteral("ketQuaDiem"));
  QPointer<Text> pk(kq);
  // Redraws the result line from *nhap. With a bound of 50 and a point worth 0.1, typing 20
  // announces a reduction of 2, while 60 asks for a number from 1 to 50.
  auto ve = [k, nhap, pk] {
    if (!pk) return;
    const qint64 n = diem_khach::docNhap(*nhap);
    // The points by their value: checked where it is made.
    const std::optional<double> tien = gioi_han::nhan(double(n), k.valuePerPoint);
    // The overflow case comes first: a number within the bound whose value could not be computed
    // stops here, so the next branch can read *tien without a test.
    if (diem_khach::nhapHopLe(n, k.maxPoints) && !tien) {
      pk->setText(NgonNgu::dich("The amount of this order is too large."));
      pk->setMau([] { return PosMau::loi(); });
    } else if (diem_khach::nhapHopLe(n, k.maxPoints)) {
      pk->setText(ngon_ngu::tr("The bill goes down by {0}", {tienHien(lamTron4(*tien))}));
      pk->setMau([] { return PosMau::accent(); });
    } else {
      pk->setText(ngon_ngu::tr("Enter 1 to {0}", {k.maxPoints}));
      pk->setMau([] { return PosMau::loi(); });
    }
  };
  // Fills the line for the preset number; textChanged fires only on later edits.
  ve();
  // The text is stored before ve runs, because ve reads the shared string and not the field.
  QObject::connect(f, &QLineEdit::textChanged, f, [nhap, ve](const QString& t) {
    *nhap = t;
    ve();
  });
  // Enter closes the dialog with the same answer as agreeing, even when the field is empty or out
  // of range, which is why the caller has to check the number.
  QObject::connect(f, &QLineEdit::returnPressed, f, [f] { mo_nhanh::dong(f, QVariant(true)); });
  // Queued so that focus is set after the dialog has been built and control is back in the event
  // loop. With the text selected, the first digit typed replaces the preset number.
  QMetaObject::invokeMethod(
      f,
      [f] {
        f->setFocus(Qt::OtherFocusReason);
        f->selectAll();
      },
      Qt::QueuedConnection);
  col->addWidget(kq);
  box->setMinimumWidth(340);
  return box;
}

}  // namespace

// Entry point of the points button's three cases. The table number is fixed at the start, because
// banHienTai can change while a dialog or request is open, and the mark is set before the first
// wait, so a second press on the same table returns at once.
QCoro::Task<> PosScreenState::doiDiem() {
  const qint64 T = banHienTai;
  if (dangDoiDiem_.contains(T)) co_return;
  const DonBan* d = cac().tim(T);
  // The table's points action ends with this task, however it ends.
  dangDoiDiem_.insert(T);
  struct Xong {
    QPointer<PosScreenState> s;
    qint64 ban;
    ~Xong() {
      if (s) s->dangDoiDiem_.remove(ban);
    }
  } xong{QPointer<PosScreenState>(this), T};
  // Unsettled points are tested first: such a table also has diem set and would otherwise be taken
  // for a finished redemption and offered for return.
  if (d && diem_khach::chuaXong(d->diem)) {
    auto job = diem1ChuaXong(T);
    co_await job;
  } else if (d && d->diem) {
    auto job = diem2Hoan(T, *d->diem);
    co_await job;
  } else {
    auto job = diem3Hoi(T);
    co_await job;
  }
}

QCoro::Task<> PosScreenState::diem1ChuaXong(qint64 T) {
  // Unsettled (the answer of its request was never known): resolved now, nothing asked.
  QPointer<PosScreenState> self(this);
  // T is passed as the caller's own table because doiDiem has already marked it; without it the
  // loop would skip the very table this was started for.
  auto job = giaiQuyetDiem(T);
  co_await job;
  const DonBan* x = self ? self->cac().tim(T) : nullptr;
  // The notice is started on its own and not awaited, so doiDiem can end and release the table's
  // mark while the message is still open.
  if (self && self->hien_ && x && diem_khach::chuaXong(x->diem))
    app::chayNen(self->info(QStringLiteral("Points not settled"),
                            QStringLiteral("The server has not confirmed this table's points yet, so it cannot be paid. Try again in a moment.")));
}

// R is a copy taken before the question. The table may change while the cashier decides, so the
// copy serves to recognise the redemption and, afterwards, to write the record.
QCoro::Task<> PosScreenState::diem2Hoan(qint64 T, DiemDoi R) {
  // Giving back on request.
  QPointer<PosScreenState> self(this);
  const QPointer<PosApi> api = app::api();
  const QString tenDiem = caiDatQuan.tenDiem();
  const int hanDoi = chuKy_.diemDoi;
  auto ask = dialog(QStringLiteral("Return the points?"), [R, tenDiem]() -> QWidget* {
    Text* t = phan_tu::chu(ngon_ngu::tr("{0} {1} (−{2}) go back to the customer and the bill goes up again.", {R.diem, tenDiem, tienHien(R.tien)}), 15,
                           QFont::Normal, [] { return PosMau::chu70(); });
    t->setXuongDong(true);
    t->setMinimumWidth(340);
    return t;
  });
  const std::optional<bool> ok = co_await ask;
  if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
  {
    // The answer counts only for the redemption that was asked about: same request id, and no
    // request pending on it. If the points were removed or replaced meanwhile, nothing is sent.
    const DonBan* x = self->cac().tim(T);
    if (!x || !x->diem || x->diem->req != R.req || !x->diem->cho.isEmpty()) co_return;
  }
  auto job = diem_khach::hoan(api, self->banDiem(T), hanDoi);
  const auto [kq, loi] = co_await job;
  if (kq != diem_khach::KetQuaHoan::daHoan) {
    if (!self || !self->hien_) co_return;
    QString text = loi ? loi_api::loiDeHieu(loi).thongBao() : QString();
    if (kq == diem_khach::KetQuaHoan::chuaRo)
      text += QLatin1Char(' ') + NgonNgu::dich("Whether they went back is not known yet: it is settled before this table is paid.");
    app::chayNen(self->info(QStringLiteral("Points not returned"), text));
    co_return;
  }
  // hien_ is not asked here, unlike on the failure path: the points did go back, so the record is
  // written even if the screen is no longer shown.
  if (!self) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  ct.amount = R.tien;
  ct.newV = QString::number(R.diem) + QStringLiteral(" points");
  auto record = self->log(QStringLiteral("points_reverse"), ct);
  co_await record;
}

QCoro::Task<> PosScreenState::diem3Hoi(qint64 T) {
  // Redeeming: the customer's balance asked, then how many points.
  QPointer<PosScreenState> self(this);
  const DonBan* d = cac().tim(T);
  const QPointer<PosApi> api = app::api();
  const QString tenDiem = caiDatQuan.tenDiem();
  // Limits and names are copied out of the screen before the first wait, as this may be destroyed
  // by the time they are used.
  const int hanHoi = chuKy_.diemHoi, hanDoi = chuKy_.diemDoi;
  if (!d || d->lines.isEmpty()) {
    snack(NgonNgu::dich("No items"));
    co_return;
  }
  if (!d->khachId || d->khachId->isEmpty()) {
    app::chayNen(info(QStringLiteral("Choose a customer first"),
                      QStringLiteral("Points belong to a customer. Pick the customer from the Customer list (Select), then use points.")));
    co_return;
  }
  // Copied out of the order because d must not be used after a wait; the table may have been
  // closed or changed by then.
  const QString khachId = *d->khachId;
  const QString tenBan = d->customer.value_or(QString());
  if (!api) co_return;
  const std::optional<TongDon> tong = TongDon::tinh(dauVaoTong(T));
  if (!tong) {
    snack(NgonNgu::dich("The amount of this order is too large."));
    co_return;
  }
  Json tra;
  try {
    auto job = han_goi::trongHan(api->diemKhach(khachId, tong->tongTruocDiem), hanHoi);
    tra = co_await job;
  } catch (...) {
    const LoiApi loi = loi_api::loiDeHieu(std::current_exception());
    // Only the balance was asked so far, so a failure leaves nothing on the table to undo.
    if (self && self->hien_) app::chayNen(self->info(tenDiem, loi.thongBao()));
    co_return;
  }
  if (!self || !self->hien_) co_return;
  const diem_khach::DiemKhach k = diem_khach::docDiemKhach(tra, tenBan);
  if (!k.dungDuoc()) {
    app::chayNen(self->info(tenDiem, ngon_ngu::tr("{0}: balance {1}. {2}", {k.ten, soGon(k.balance), k.reason})));
    co_return;
  }
  // Starts at the maximum: with a bound of 50 the field opens on "50", and agreeing at once
  // redeems all 50.
  auto nhap = std::make_shared<QString>(QString::number(k.maxPoints));
  auto ask = self->dialog(ngon_ngu::tr("Use {0}", {tenDiem}), [k, nhap, tenDiem]() -> QWidget* { return hopDiem(k, nhap, tenDiem); });
  const std::optional<bool> ok = co_await ask;
  // A dismissed dialog (nullopt) and a refusal (false) both end here.
  if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
  const qint64 n = diem_khach::docNhap(*nhap);
  // The dialog can close on any digits or none. With a bound of 50, a typed 60 ends in the short
  // message and no request is sent.
  if (!diem_khach::nhapHopLe(n, k.maxPoints)) {
    self->snack(ngon_ngu::tr("Enter 1 to {0}", {k.maxPoints}));
    co_return;
  }
  auto job = self->diem4Doi(T, khachId, k, n, hanDoi);
  co_await job;
}

QCoro::Task<> PosScreenState::diem4Doi(qint64 T, QString khachId, diem_khach::DiemKhach k, qint64 n, int hanDoi) {
  // The redemption sent under a request id of its own, and its outcome told and recorded.
  QPointer<PosScreenState> self(this);
  const QPointer<PosApi> api = app::api();
  const Session* s = phien();
  // The id combines the clock in microseconds with the session's posNo, if there is one, so that
  // redemptions made at different moments or terminals are told apart. The same id goes into the
  // request body and the error log.
  const QString req = diem_khach::maYeuCau(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count(),
      s ? s->posNo() : std::nullopt);
  // Computed afresh, not handed over from diem3Hoi, because the order may have changed while the
  // balance was fetched and the dialog was open. If the total went from 100 to 120 meanwhile, the
  // request carries 120.
  const std::optional<TongDon> tongSau = TongDon::tinh(dauVaoTong(T));
  if (!tongSau) {
    snack(NgonNgu::dich("The amount of this order is too large."));
    co_return;
  }
  const Json body = diem_khach::thanDoi(khachId, n, tongSau->tongTruocDiem, req, T);
  // Kept only on a shown screen whose table is still open, with the same customer and no points.
  {
    // No wait stands between this check and the start of the request. Adding one would let the
    // customer or the points change after they were checked.
    const DonBan* x = cac().tim(T);
    if (!x || !cac().banCoMo(T) || x->diem || x->khachId != std::optional<QString>(khachId)) co_return;
  }
  auto job = diem_khach::doi(api, banDiem(T), body, hanDoi);
  const diem_khach::KetQuaDoi kq = co_await job;
  // treQua ends without a message or a points_redeem record, since no redemption was kept on the
  // table.
  if (kq.kieu == diem_khach::KetQuaDoi::treQua) co_return;
  if (kq.kieu != diem_khach::KetQuaDoi::duocDoi) {
    if (!self || !self->hien_) co_return;
    QString text = kq.loi ? loi_api::loiDeHieu(kq.loi).thongBao() : QString();
    if (kq.kieu == diem_khach::KetQuaDoi::chuaRo)
      text += QLatin1Char(' ') + NgonNgu::dich("The points go back to the customer as soon as the server answers; this table cannot be paid until then.");
    app::chayNen(self->info(QStringLiteral("Points not used"), text));
    co_return;
  }
  if (!self) co_return;
  const diem_khach::DaDoi r = kq.daDoi;
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  // Amount, points and balance come from the server's answer, not from n or the balance shown
  // earlier. The recorded value ends up like "20 points · name (#id) · balance 80".
  ct.amount = r.tien;
  ct.newV = QString::number(r.diem) + QStringLiteral(" points · ") + k.ten + QStringLiteral(" (#") + khachId + QStringLiteral(") · balance ") +
            r.balance;
  try {
    auto record = self->log(QStringLiteral("points_redeem"), ct);
    co_await record;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("points"), QStringLiteral("redemption %1 on table %2 kept, its audit record not written: ").arg(req).arg(T) +
                                            QString::fromUtf8(e.what()));
  }
}

// Takes the points off the order at once and sends the give-back in the background, so the caller
// does not wait for the network. The change goes through neither capNhat nor luuBan: a caller that
// needs it on screen or on disk does that itself.
QCoro::Task<> PosScreenState::hoanDiemBan(qint64 ban) {
  DonBan* d = cac().tim(ban);
  if (!d || !d->diem) co_return;
  // The points and the order code are copied before the reset, as the background task needs them
  // when the table may already hold another order.
  const DiemDoi R = *d->diem;
  const std::optional<QString> maDon = d->code;
  d->diem.reset();
  const QPointer<PosApi> api = app::api();
  // The back end is told which redemption to reverse by its request id, so without one there is no
  // call to make.
  if (!api || R.req.isEmpty()) co_return;
  QPointer<PosScreenState> self(this);
  // The lambda captures nothing and takes its values as parameters on purpose. Parameters are
  // copied into the coroutine's own frame, while captures would sit in a temporary lambda that is
  // destroyed at the end of this statement, with the task still running.
  app::chayNen([](QPointer<PosApi> api, DiemDoi R, qint64 ban, std::optional<QString> maDon, QPointer<PosScreenState> self) -> QCoro::Task<> {
    try {
      auto job = hoan(api, R.req);
      co_await job;
    } catch (...) {
      const LoiApi loi = loi_api::loiDeHieu(std::current_exception());
      if (self && self->hien_)
        self->snack(ngon_ngu::soNhieu(double(R.diem), "Could not return 1 point to the customer ({1}) — it comes back automatically within 7 days.",
                                      "Could not return {0} points to the customer ({1}) — they come back automatically within 7 days.",
                                      {NgonNgu::dich(loi.thongBao())}));
      // Ends before the audit part: a points_reverse record stands for points that did go back.
      co_return;
    }
    if (!self) co_return;
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = maDon;
    ct.amount = R.tien;
    ct.newV = QString::number(R.diem) + QStringLiteral(" points");
    // Caught here because the task runs on its own, with no caller awaiting it who could handle
    // the error.
    try {
      auto record = self->log(QStringLiteral("points_reverse"), ct);
      co_await record;
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("points"), QStringLiteral("points_reverse of table %1 not recorded: ").arg(ban) + QString::fromUtf8(e.what()));
    }
  }(api, R, ban, maDon, self));
}
