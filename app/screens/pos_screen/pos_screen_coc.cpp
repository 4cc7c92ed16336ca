// Table deposits on the sales screen: the amount entry of the open-table dialog, taking a
// deposit for a booking, the reload of the open deposits, refunding or keeping one, and the
// deposit slip. The rules are order/coc_ban; every take and close runs inside the reload guard
// (luotCoc), so a reload fetched before one ended applies nothing and runs again.
#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/money.h"
#include "hotel/han_goi.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/coc_ban.h"
#include "print/dong_in.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"

namespace {

constexpr int kHanCocMs = 12'000;
constexpr int kHanDsCocMs = 6'000;

// The staff name the back end records: the session's staff name, else its login name.
QString nguoiLam(const Session* s) {
  if (!s) return {};
  if (s->tenNhanVien() && !s->tenNhanVien()->trimmed().isEmpty()) return s->tenNhanVien()->trimmed();
  return s->tenDangNhap().value_or(QString()).trimmed();
}

}  // namespace

QCoro::Task<std::optional<QString>> PosScreenState::nhapTienCoc(QString hienTai) {
  QPointer<PosScreenState> self(this);
  auto typed = std::make_shared<QString>(hienTai);
  auto ask = dialog(NgonNgu::dich(QStringLiteral("Deposit")), [typed]() -> QWidget* {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("hopTienCoc"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(*typed, box);
    field->setObjectName(QStringLiteral("tienCoc"));
    field->setPlaceholderText(NgonNgu::dich(QStringLiteral("Amount the customer pays now")));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setMinimumWidth(260);
    QObject::connect(field, &QLineEdit::textChanged, field, [typed](const QString& t) { *typed = t; });
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { mo_nhanh::dong(field, QVariant(true)); });
    row->addWidget(field, 1);
    row->addWidget(phan_tu::chu(TyGia::goc, 15, QFont::DemiBold, [] { return PosMau::chu70(); }));
    QMetaObject::invokeMethod(field, [field] {
      field->setFocus(Qt::OtherFocusReason);
      field->selectAll();
    }, Qt::QueuedConnection);
    return box;
  });
  const std::optional<bool> ok = co_await ask;
  if (!self || !ok || !*ok) co_return std::nullopt;
  co_return coc_ban::docTienNhap(*typed);
}

QCoro::Task<> PosScreenState::nhanCoc(qint64 ban, QString cach, QDateTime hen, QString tenKhach, std::optional<QString> khachId,
                                      double tien, std::optional<qint64> soKhach) {
  QPointer<PosScreenState> self(this);
  const Session* s = phien();
  coc_ban::YeuCauCoc y;
  y.ban = ban;
  y.tien = tien;
  y.cach = cach;
  y.locationId = s ? s->locationId() : std::nullopt;
  y.tenKhach = tenKhach;
  y.khachId = khachId;
  y.hen = hen;
  y.soKhach = soKhach;
  y.nhanVien = nguoiLam(s);
  y.posNo = s && s->posNo() ? *s->posNo() : 0;
  y.micro = QDateTime::currentMSecsSinceEpoch() * 1000;
  const Json body = coc_ban::thanNhanCoc(y);
  PosApi* api = app::api();
  luotCoc.batDauDoi();
  std::optional<Json> r;
  std::exception_ptr loi;
  try {
    if (!api) throw std::runtime_error("no back end");
    auto job = han_goi::trongHan(api->nhanCoc(body), kHanCocMs);
    r = co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  const bool no = self->luotCoc.xongDoi();
  if (!r) {
    // The deposit may have been made all the same: the reload shows it on its table.
    app::chayNen(self->napCoc());
    if (!self->hien_) co_return;
    auto job = self->info(NgonNgu::dich(QStringLiteral("Deposit not received")),
                          ngon_ngu::tr("The booking is saved without a deposit. {0}",
                                       {NgonNgu::dich(loi_api::loiDeHieu(loi).thongBao())}));
    co_await job;
    co_return;
  }
  if (no) app::chayNen(self->napCoc());
  if (!self->hien_) co_return;
  const CocBan c = coc_ban::tuTraLoi(*r);
  self->capNhat([&] { self->cac().cua(ban).coc = c; });
  self->banMo->henLuu(ban);
  self->themCocCa(c.cach, c.tien);
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.maDon = self->cac().cua(ban).code;
  ct.amount = c.tien;
  ct.newV = coc_ban::moTa(ban, c);
  self->logKhongCho(QStringLiteral("deposit_receive"), ct);
  self->snack(ngon_ngu::tr("Table {0} booked — deposit {1} received ({2})", {ban, m(c.tien), c.ma}));
  app::chayNen(self->inPhieuCoc(ban, c.cach, tenKhach, c.ma, c.tien, hen, false, soKhach));
}

QCoro::Task<> PosScreenState::napCoc() {
  PosApi* api = app::api();
  if (!api) co_return;
  QPointer<PosScreenState> self(this);
  for (;;) {
    const qint64 mark = luotCoc.batDauNap();
    std::optional<Json> ds;
    try {
      auto job = han_goi::trongHan(api->dsCoc(), kHanDsCocMs);
      ds = co_await job;
    } catch (...) {
      co_return;  // silent: local deposits stay as they are
    }
    if (!self || !self->hien_) co_return;
    const auto kq = self->luotCoc.ketQua(mark);
    if (kq == coc_ban::LuotCoc::KetQua::chayLai) continue;
    if (kq == coc_ban::LuotCoc::KetQua::cho) co_return;  // the running take or close reloads at its end
    // The tables whose deposit changed are saved with it.
    QHash<qint64, std::optional<CocBan>> truoc;
    for (auto it = self->cac().ban.cbegin(); it != self->cac().ban.cend(); ++it) truoc.insert(it.key(), it->coc);
    CacBan thu = self->cac();
    if (!coc_ban::apDanhSach(thu, *ds)) co_return;
    self->capNhat([&] { coc_ban::apDanhSach(self->cac(), *ds); });
    for (auto it = self->cac().ban.cbegin(); it != self->cac().ban.cend(); ++it)
      if (truoc.value(it.key()) != it->coc) self->banMo->henLuu(it.key());
    for (auto it = truoc.cbegin(); it != truoc.cend(); ++it)
      if (it.value() && !self->cac().tim(it.key())) self->banMo->henLuu(it.key());
    co_return;
  }
}

QCoro::Task<> PosScreenState::dongCoc(qint64 ban, CocBan coc, QString action) {
  QPointer<PosScreenState> self(this);
  const bool hoan = action == QLatin1String("refund");
  const QString tien = m(coc.tien);
  const QString title = NgonNgu::dich(hoan ? QStringLiteral("Refund the deposit?") : QStringLiteral("Keep the deposit?"));
  const QString text = hoan ? ngon_ngu::tr("Give {0} back to the customer of Table {1}. The booking is cancelled.", {tien, ban})
                            : ngon_ngu::tr("The customer did not come: the store keeps the deposit of {0}. The booking is cancelled.", {tien});
  auto ask = dialog(title, [text]() -> QWidget* {
    Text* t = phan_tu::chu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
    t->setObjectName(QStringLiteral("noiDungCoc"));
    t->setXuongDong(true);
    t->setMinimumWidth(320);
    return t;
  });
  const std::optional<bool> ok = co_await ask;
  if (!self || !self->hien_ || !ok || !*ok) co_return;
  if (hoan && self->caiDatQuan.suaDonCanMatKhau()) {
    auto approve = self->hoiMatKhauDuyet(self->caiDatQuan.chu(QStringLiteral("change_password_sha")), QStringLiteral("refund a deposit"));
    if (!co_await approve || !self || !self->hien_) co_return;
  }
  const DonBan* d = self->cac().tim(ban);
  const QString tenKhach = d && d->customer ? *d->customer : QString();
  PosApi* api = app::api();
  self->luotCoc.batDauDoi();
  std::optional<Json> r;
  std::exception_ptr loi;
  try {
    if (!api) throw std::runtime_error("no back end");
    auto job = han_goi::trongHan(api->dongCoc(QString::number(coc.id), hoan ? QStringLiteral("refund") : QStringLiteral("forfeit"),
                                              nguoiLam(self->phien())),
                                 kHanCocMs);
    r = co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  const bool no = self->luotCoc.xongDoi();
  if (!r) {
    app::chayNen(self->napCoc());
    if (!self->hien_) co_return;
    auto job = self->info(NgonNgu::dich(QStringLiteral("Deposit not changed")), NgonNgu::dich(loi_api::loiDeHieu(loi).thongBao()));
    co_await job;
    co_return;
  }
  if (no) app::chayNen(self->napCoc());
  if (!self->hien_) co_return;
  self->capNhat([&] { coc_ban::dongXong(self->cac(), ban); });
  self->banMo->henLuu(ban);
  if (hoan) self->themCocCa(coc.cach, -coc.tien);
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  if (const DonBan* x = self->cac().tim(ban)) ct.maDon = x->code;
  ct.amount = coc.tien;
  ct.newV = coc_ban::moTa(ban, coc);
  self->logKhongCho(hoan ? QStringLiteral("deposit_refund") : QStringLiteral("deposit_forfeit"), ct);
  self->snack(ngon_ngu::tr(hoan ? "Deposit refunded: {0}" : "Deposit kept: {0}", {tien}));
  if (hoan)
    app::chayNen(self->inPhieuCoc(ban, coc.cach, tenKhach, doc_json::vanBan(*r, "refund_code").value_or(QString()), coc.tien,
                                  std::nullopt, true, std::nullopt));
}

QCoro::Task<> PosScreenState::inPhieuCoc(qint64 ban, QString cach, QString tenKhach, QString ma, double tien,
                                         std::optional<QDateTime> hen, bool hoan, std::optional<qint64> soKhach) {
  QPointer<PosScreenState> self(this);
  auto readConfig = PrinterConfig::loadBill(app::db());
  const Json config = co_await readConfig;
  if (!self || !PrinterConfig::billDaDat(config)) co_return;
  const Session* s = phien();
  PhieuCoc p;
  const QString quan = s && s->tenQuan() ? s->tenQuan()->trimmed() : QString();
  p.tenQuan = quan.isEmpty() ? QStringLiteral("Vantiro POS") : quan;
  p.ngay = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
  p.nhanVien = s ? s->nhanVienInDuoc() : QString();
  p.ban = QString::number(ban);
  p.khach = tenKhach;
  if (hen) p.gioHen = hen->toString(QStringLiteral("dd/MM HH:mm"));
  if (soKhach) p.soKhach = int(*soKhach);
  p.hinhThuc = cach;
  p.soTien = tien;
  p.soPhieu = ma;
  p.hoan = hoan;
  auto send = PrintService::chung().sendBill(config, PrintService::buildDepositSlip(p));
  const std::optional<QString> loi = co_await send;
  if (loi && self && self->hien_) self->snack(NgonNgu::dich(QStringLiteral("Printer error: ")) + *loi);
}
