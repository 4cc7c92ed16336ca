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
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "hotel/han_goi.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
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
  if (!api) throw SocketException("no back end");
  auto job = api->hoanDiem(req);
  co_await job;
  co_return Json();
}

// Gives a redemption back in the background, its failure only logged.
void hoanNen(QPointer<PosApi> api, QString req) {
  app::chayNen([](QPointer<PosApi> api, QString req) -> QCoro::Task<> {
    try {
      auto job = hoan(api, req);
      co_await job;
    } catch (...) {
      NhatKy::w(QStringLiteral("points"), QStringLiteral("reverse of %1 failed: ").arg(req) +
                                              loi_api::loiDeHieu(std::current_exception()).thongBao());
    }
  }(api, req));
}

}  // namespace

QCoro::Task<> PosScreenState::doiDiem() {
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  if (dangDoiDiem_.contains(T)) co_return;
  const DonBan* d = cac().tim(T);
  const QPointer<PosApi> api = app::api();
  const QString tenDiem = caiDatQuan.tenDiem();
  const int hanHoi = chuKy_.diemHoi, hanDoi = chuKy_.diemDoi;
  // The table's points action ends with this task, however it ends.
  dangDoiDiem_.insert(T);
  struct Xong {
    QPointer<PosScreenState> s;
    qint64 ban;
    ~Xong() {
      if (s) s->dangDoiDiem_.remove(ban);
    }
  } xong{self, T};

  if (d && d->diem) {
    // Giving back on request.
    const DiemDoi R = *d->diem;
    auto ask = dialog(QStringLiteral("Return the points?"), [R, tenDiem]() -> QWidget* {
      Text* t = phan_tu::chu(ngon_ngu::tr("{0} {1} (−{2}) go back to the customer and the bill goes up again.", {R.diem, tenDiem, m(R.tien)}), 15,
                             QFont::Normal, [] { return PosMau::chu70(); });
      t->setXuongDong(true);
      t->setMinimumWidth(340);
      return t;
    });
    const std::optional<bool> ok = co_await ask;
    if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
    try {
      auto job = han_goi::trongHan(hoan(api, R.req), hanDoi);
      co_await job;
    } catch (...) {
      const LoiApi loi = loi_api::loiDeHieu(std::current_exception());
      if (self && self->hien_) app::chayNen(self->info(QStringLiteral("Points not returned"), loi.thongBao()));
      co_return;
    }
    if (!self || !self->hien_) co_return;
    bool bo = false;
    self->capNhat([&] {
      DonBan* x = self->cac().tim(T);
      if (x && x->diem && x->diem->req == R.req) {
        x->diem.reset();
        bo = true;
      }
    });
    if (!bo) co_return;
    auto save = self->luuBan(T);
    co_await save;
    if (!self) co_return;
    nhat_ky_don::ChiTiet ct;
    ct.ban = T;
    ct.maDon = self->cac().cua(T).code;
    ct.amount = R.tien;
    ct.newV = QString::number(R.diem) + QStringLiteral(" points");
    auto record = self->log(QStringLiteral("points_reverse"), ct);
    co_await record;
    co_return;
  }

  // Redeeming.
  if (!d || d->lines.isEmpty()) {
    snack(NgonNgu::dich("No items"));
    co_return;
  }
  if (!d->khachId || d->khachId->isEmpty()) {
    app::chayNen(info(QStringLiteral("Choose a customer first"),
                      QStringLiteral("Points belong to a customer. Pick the customer from the Customer list (Select), then use points.")));
    co_return;
  }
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
    if (self && self->hien_) app::chayNen(self->info(tenDiem, loi.thongBao()));
    co_return;
  }
  if (!self || !self->hien_) co_return;
  const diem_khach::DiemKhach k = diem_khach::docDiemKhach(tra, tenBan);
  if (!k.dungDuoc()) {
    app::chayNen(self->info(tenDiem, ngon_ngu::tr("{0}: balance {1}. {2}", {k.ten, soGon(k.balance), k.reason})));
    co_return;
  }
  auto nhap = std::make_shared<QString>(QString::number(k.maxPoints));
  auto ask = self->dialog(ngon_ngu::tr("Use {0}", {tenDiem}), [k, nhap, tenDiem]() -> QWidget* {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("hopDiem"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(phan_tu::chu(ngon_ngu::tr("{0} · balance {1} · 1 point = {2}", {k.ten, soGon(k.balance), m(k.valuePerPoint)}), 14,
                                QFont::Normal, [] { return PosMau::chu70(); }));
    col->addWidget(phan_tu::chu(ngon_ngu::tr("At most {0} on this bill", {k.maxPoints}), 14, QFont::DemiBold, [] { return PosMau::chu(); }));
    auto* row = new QHBoxLayout();
    auto* f = new QLineEdit(*nhap);
    f->setObjectName(QStringLiteral("soDiem"));
    f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
    f->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px 10px;font-size:16px;}")
                         .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
    row->addWidget(f, 1);
    row->addWidget(phan_tu::chu(tenDiem, 14, QFont::DemiBold, [] { return PosMau::chu70(); }));
    col->addLayout(row);
    Text* kq = phan_tu::chu(QString(), 14, QFont::DemiBold, [] { return PosMau::chu54(); });
    kq->setObjectName(QStringLiteral("ketQuaDiem"));
    QPointer<Text> pk(kq);
    auto ve = [k, nhap, pk] {
      if (!pk) return;
      const qint64 n = diem_khach::docNhap(*nhap);
      if (diem_khach::nhapHopLe(n, k.maxPoints)) {
        pk->setText(ngon_ngu::tr("The bill goes down by {0}", {m(lamTron4(double(n) * k.valuePerPoint))}));
        pk->setMau([] { return PosMau::accent(); });
      } else {
        pk->setText(ngon_ngu::tr("Enter 1 to {0}", {k.maxPoints}));
        pk->setMau([] { return PosMau::loi(); });
      }
    };
    ve();
    QObject::connect(f, &QLineEdit::textChanged, f, [nhap, ve](const QString& t) {
      *nhap = t;
      ve();
    });
    QObject::connect(f, &QLineEdit::returnPressed, f, [f] { mo_nhanh::dong(f, QVariant(true)); });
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
  });
  const std::optional<bool> ok = co_await ask;
  if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
  const qint64 n = diem_khach::docNhap(*nhap);
  if (!diem_khach::nhapHopLe(n, k.maxPoints)) {
    self->snack(ngon_ngu::tr("Enter 1 to {0}", {k.maxPoints}));
    co_return;
  }
  const Session* s = self->phien();
  const QString req = diem_khach::maYeuCau(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count(),
      s ? s->posNo() : std::nullopt);
  const std::optional<TongDon> tongSau = TongDon::tinh(self->dauVaoTong(T));
  if (!tongSau) {
    self->snack(NgonNgu::dich("The amount of this order is too large."));
    co_return;
  }
  const Json body = diem_khach::thanDoi(khachId, n, tongSau->tongTruocDiem, req, T);
  Json daDoi;
  try {
    auto job = han_goi::trongHan(api->doiDiem(body), hanDoi);
    daDoi = co_await job;
  } catch (...) {
    const LoiApi loi = loi_api::loiDeHieu(std::current_exception());
    hoanNen(api, req);
    if (self && self->hien_) app::chayNen(self->info(QStringLiteral("Points not used"), loi.thongBao()));
    co_return;
  }
  // Kept only on a shown screen whose table is still open, with the same customer and no points.
  const DonBan* x = self ? self->cac().tim(T) : nullptr;
  if (!self || !self->hien_ || !x || !self->cac().banCoMo(T) || x->diem || x->khachId != std::optional<QString>(khachId)) {
    NhatKy::w(QStringLiteral("points"), QStringLiteral("redemption %1 answered too late for table %2: given back").arg(req).arg(T));
    hoanNen(api, req);
    co_return;
  }
  const diem_khach::DaDoi r = diem_khach::docDaDoi(daDoi);
  self->capNhat([&] { self->cac().cua(T).diem = DiemDoi{r.diem, req, r.tien}; });
  auto save = self->luuBan(T);
  co_await save;
  if (!self) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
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

QCoro::Task<> PosScreenState::hoanDiemBan(qint64 ban) {
  DonBan* d = cac().tim(ban);
  if (!d || !d->diem) co_return;
  const DiemDoi R = *d->diem;
  const std::optional<QString> maDon = d->code;
  d->diem.reset();
  const QPointer<PosApi> api = app::api();
  if (!api || R.req.isEmpty()) co_return;
  QPointer<PosScreenState> self(this);
  app::chayNen([](QPointer<PosApi> api, DiemDoi R, qint64 ban, std::optional<QString> maDon, QPointer<PosScreenState> self) -> QCoro::Task<> {
    try {
      auto job = hoan(api, R.req);
      co_await job;
    } catch (...) {
      const LoiApi loi = loi_api::loiDeHieu(std::current_exception());
      if (self && self->hien_)
        self->snack(ngon_ngu::tr("Could not return {0} points to the customer ({1}) — they come back automatically within 7 days.",
                                 {R.diem, loi.thongBao()}));
      co_return;
    }
    if (!self) co_return;
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = maDon;
    ct.amount = R.tien;
    ct.newV = QString::number(R.diem) + QStringLiteral(" points");
    try {
      auto record = self->log(QStringLiteral("points_reverse"), ct);
      co_await record;
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("points"), QStringLiteral("points_reverse of table %1 not recorded: ").arg(ban) + QString::fromUtf8(e.what()));
    }
  }(api, R, ban, maDon, self));
}
