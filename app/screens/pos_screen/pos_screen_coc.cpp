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
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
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
// The local setting of the bookings and deposits last known (coc_ban::anhDatCoc).
constexpr const char* kKhoaDatCoc = "coc_ban.v1";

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
    // Wide enough for the whole hint, in the language in force: the field's own width for 17
    // "x" (its size hint) less those, plus the hint.
    field->ensurePolished();
    const QFontMetrics fm = field->fontMetrics();
    const int khung = field->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    field->setMinimumWidth(std::max(260, fm.horizontalAdvance(field->placeholderText()) + khung + 2));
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
  if (coc_ban::quaLon(*typed)) {
    self->snack(NgonNgu::dich("Enter an amount of at most 999,999,999,999."));
    co_return std::nullopt;
  }
  co_return coc_ban::docTienNhap(*typed);
}

ViecCoc& PosScreenState::viecCoc() {
  if (!viecCoc_) {
    ViecCoc::PhuThuoc pt;
    pt.db = [] { return app::db(); };
    pt.api = [] { return app::api(); };
    viecCoc_ = std::make_unique<ViecCoc>(std::move(pt));
    viecCoc_->hanMs = kHanCocMs;
  }
  return *viecCoc_;
}

namespace {

// The message dialog of a take or close that did not end done: its title and text.
std::pair<QString, QString> tinKhongXong(const ViecCoc::KetQua& kq) {
  const QString loi = kq.loi ? NgonNgu::dich(loi_api::loiDeHieu(kq.loi).thongBao()) : QString();
  if (kq.ket == ViecCoc::Ket::chuaRo)
    return {NgonNgu::dich(QStringLiteral("Deposit not confirmed")),
            ngon_ngu::tr(kq.viec.dong ? "The server did not answer, so it is not known yet whether the deposit was closed. It is checked again once the server answers. {0}"
                                      : "The server did not answer, so it is not known yet whether the deposit was taken. It is checked again once the server answers: do not take it again. {0}",
                         {loi})};
  if (kq.viec.dong) return {NgonNgu::dich(QStringLiteral("Deposit not changed")), loi};
  return {NgonNgu::dich(QStringLiteral("Deposit not received")), ngon_ngu::tr("The booking is saved without a deposit. {0}", {loi})};
}

// The drawer's movement of a take or close done on the back end, once for its request id: a
// deposit received, a refund given back; a kept deposit moves no money.
std::optional<TienCa> tienCuaViec(const ViecCoc::Viec& v) {
  if (v.dong && !v.hoan) return std::nullopt;
  TienCa m;
  m.cach = v.coc.cach;
  m.tien = v.dong ? -v.coc.tien : v.coc.tien;
  m.loai = QStringLiteral("coc");
  m.id = QStringLiteral("coc.") + v.req;
  return m;
}

}  // namespace

void PosScreenState::apCoc(const ViecCoc::KetQua& kq, bool nen) {
  const ViecCoc::Viec& v = kq.viec;
  const qint64 ban = v.ban;
  if (kq.ket == ViecCoc::Ket::chuaRo) return;  // not known yet: nothing is said
  if (kq.ket == ViecCoc::Ket::tuChoi) {
    const QString loi = kq.loi ? NgonNgu::dich(loi_api::loiDeHieu(kq.loi).thongBao()) : QString();
    if (nen) snack(ngon_ngu::tr(v.dong ? "Table {0}: the deposit was not changed. {1}" : "Table {0}: the deposit was not received. {1}", {ban, loi}));
    return;
  }
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.amount = v.coc.tien;
  ct.newV = coc_ban::moTa(ban, v.coc);
  if (!v.dong) {
    const CocBan c = v.coc;
    capNhat([&] {
      DonBan& d = cac().cua(ban);
      if (d.coc && d.coc->id != c.id) return;  // another deposit holds the table: the reload sorts it out
      d.coc = c;
      if (cac().banCoMo(ban)) return;
      // The booking holds the time the deposit was taken for; settled after a restart, the
      // booking comes back with it.
      if (v.hen && !cac().henLuc.contains(ban)) cac().henLuc.insert(ban, *v.hen);
      if (cac().datTruoc.contains(ban)) return;
      cac().datTruoc.insert(ban);
      if (!v.tenKhach.isEmpty()) d.customer = v.tenKhach;
      if (v.soKhach) d.guests = v.soKhach;
    });
    banMo->henLuu(ban);
    if (const std::optional<TienCa> m = tienCuaViec(v)) app::chayNen(ghiTienCa(*m));
    ct.maDon = cac().cua(ban).code;
    logKhongCho(QStringLiteral("deposit_receive"), ct);
    snack(ngon_ngu::tr("Table {0} booked — deposit {1} received ({2})", {ban, tienHien(c.tien), c.ma}));
  } else {
    capNhat([&] {
      const DonBan* d = cac().tim(ban);
      if (d && d->coc && d->coc->id != v.coc.id) return;  // the table holds another deposit now
      coc_ban::dongXong(cac(), ban);
    });
    banMo->henLuu(ban);
    if (const std::optional<TienCa> m = tienCuaViec(v)) app::chayNen(ghiTienCa(*m));
    if (const DonBan* x = cac().tim(ban)) ct.maDon = x->code;
    logKhongCho(v.hoan ? QStringLiteral("deposit_refund") : QStringLiteral("deposit_forfeit"), ct);
    snack(ngon_ngu::tr(v.hoan ? "Deposit refunded: {0}" : "Deposit kept: {0}", {tienHien(v.coc.tien)}));
    if (!v.hoan) return;
  }
  // The slip, without waiting for it; its job stays on disk until it printed.
  app::chayNen([](QPointer<PosScreenState> self, QString req) -> QCoro::Task<> {
    if (!self) co_return;
    auto job = self->viecCoc().inPhieu(req);
    const std::optional<QString> loi = co_await job;
    if (loi && self && self->hien_) self->snack(NgonNgu::dich(QStringLiteral("Printer error: ")) + PrintService::loiHien(*loi));
  }(this, v.req));
}

QCoro::Task<> PosScreenState::nhanCoc(qint64 ban, QString cach, QDateTime hen, QString tenKhach, std::optional<QString> khachId,
                                      double tien, std::optional<qint64> soKhach) {
  QPointer<PosScreenState> self(this);
  {
    // A deposit is money into the drawer: not before a shift is started where the store
    // requires one.
    auto ready = choCa();
    co_await ready;
    if (!self || chuaMoCa()) co_return;
  }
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
  const QString quan = s && s->tenQuan() ? *s->tenQuan() : QString();
  const QString nvIn = s ? s->nhanVienInDuoc() : QString();
  luotCoc.batDauDoi();
  auto job = viecCoc().nhan(y, quan, nvIn);
  const ViecCoc::KetQua kq = co_await job;
  if (!self) co_return;
  const bool no = self->luotCoc.xongDoi();
  // Refused or still open: the reload shows whatever the back end holds.
  if (kq.ket != ViecCoc::Ket::xong) app::chayNen(self->napCoc());
  else if (no) app::chayNen(self->napCoc());
  if (!self->hien_) co_return;
  if (kq.ket != ViecCoc::Ket::xong) {
    const auto [tieuDe, noiDung] = tinKhongXong(kq);
    auto job2 = self->info(tieuDe, noiDung);
    co_await job2;
    co_return;
  }
  self->apCoc(kq, false);
}

QCoro::Task<> PosScreenState::giaiCoc() {
  if (dangGiaiCoc_) co_return;
  QPointer<PosScreenState> self(this);
  dangGiaiCoc_ = true;
  {
    // The movements settled here join the shift taken up from disk.
    auto ready = choCa();
    co_await ready;
    if (!self) co_return;
  }
  luotCoc.batDauDoi();
  auto job = viecCoc().giaiQuyet();
  const QList<ViecCoc::KetQua> ds = co_await job;
  if (!self) co_return;
  dangGiaiCoc_ = false;
  const bool no = luotCoc.xongDoi();
  if (hien_)
    for (const ViecCoc::KetQua& kq : ds) apCoc(kq, true);
  // Slips that a kill cut off: printed now.
  auto cho = viecCoc().choIn();
  const QList<ViecCoc::Viec> in = co_await cho;
  if (!self) co_return;
  for (const ViecCoc::Viec& v : in) {
    // Done on the back end with its slip still to print: its money moved (a screen gone before
    // it was applied, a kill before the movement was written), counted once for its id.
    if (const std::optional<TienCa> m = tienCuaViec(v)) {
      auto keep = self->ghiTienCa(*m);
      co_await keep;
      if (!self) co_return;
    }
    bool daGiai = false;
    for (const ViecCoc::KetQua& kq : ds) daGiai = daGiai || kq.viec.req == v.req;
    if (daGiai) continue;  // apCoc started it
    app::chayNen([](QPointer<PosScreenState> self, QString req) -> QCoro::Task<> {
      if (!self) co_return;
      auto job = self->viecCoc().inPhieu(req);
      const std::optional<QString> loi = co_await job;
      if (loi && self && self->hien_) self->snack(NgonNgu::dich(QStringLiteral("Printer error: ")) + PrintService::loiHien(*loi));
    }(self, v.req));
  }
  if (no && hien_) app::chayNen(napCoc());
}

QCoro::Task<> PosScreenState::napDatCocTuDia() {
  QPointer<PosScreenState> self(this);
  std::optional<QString> text;
  QSet<qint64> daDung;
  try {
    if (const std::shared_ptr<AppDb> db = app::db()) {
      auto read = db->getSetting(QString::fromLatin1(kKhoaDatCoc));
      text = co_await read;
      auto used = db->cocDaDung();
      daDung = co_await used;
    }
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("coc"), QStringLiteral("kept bookings not read: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  // Nothing kept reads as the form of no bookings, so a start without any writes nothing.
  if (!datCocDaGhi_) datCocDaGhi_ = text.value_or(QString::fromStdString(coc_ban::anhDatCoc(CacBan()).dump()));
  if (!hien_ || !text) co_return;
  const std::optional<Json> anh = doc_json::phanTich(QByteArrayView(text->toUtf8()));
  if (!anh) co_return;
  CacBan thu = cac();
  if (!coc_ban::ganAnhDatCoc(thu, *anh, daDung)) co_return;
  capNhat([&] { coc_ban::ganAnhDatCoc(cac(), *anh, daDung); });
  app::chayNen(napNhomKhach());
}

QCoro::Task<> PosScreenState::napNhomKhach() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db || !hien_) co_return;
  QPointer<PosScreenState> self(this);
  QHash<qint64, QString> can;
  for (auto it = cac().ban.cbegin(); it != cac().ban.cend(); ++it)
    if (it->khachId && !it->khachId->isEmpty() && !it->khachNhom) can.insert(it.key(), *it->khachId);
  QHash<QString, qint64> nhom;
  for (const QString& id : QSet<QString>(can.cbegin(), can.cend())) {
    std::optional<Customer> k;
    try {
      auto job = db->khachTheoId(id);
      k = co_await job;
    } catch (const std::exception& e) {
      NhatKy::w(QStringLiteral("coc"), QStringLiteral("customer %1 not read: ").arg(id) + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (k && k->groupId) nhom.insert(id, *k->groupId);
  }
  if (!self->hien_ || nhom.isEmpty()) co_return;
  QList<qint64> doi;
  self->capNhat([&] {
    for (auto it = can.cbegin(); it != can.cend(); ++it) {
      DonBan* d = self->cac().tim(it.key());
      if (!d || d->khachId != it.value() || d->khachNhom || !nhom.contains(it.value())) continue;
      d->khachNhom = nhom.value(it.value());
      doi << it.key();
    }
  });
  for (qint64 ban : doi) self->banMo->henLuu(ban);
}

void PosScreenState::luuDatCoc() {
  if (!datCocDaGhi_ || !banMo) return;  // not read yet: the kept form is not overwritten
  const QString text = QString::fromStdString(coc_ban::anhDatCoc(cac()).dump());
  if (text == *datCocDaGhi_) return;
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) return;
  datCocDaGhi_ = text;
  app::chayNen([](std::shared_ptr<AppDb> db, QString text) -> QCoro::Task<> {
    try {
      auto job = db->setSetting(QString::fromLatin1(kKhoaDatCoc), text);
      co_await job;
    } catch (const std::exception& e) {
      NhatKy::w(QStringLiteral("coc"), QStringLiteral("kept bookings not written: ") + QString::fromUtf8(e.what()));
    }
  }(db, text));
}

QCoro::Task<> PosScreenState::napCoc() {
  PosApi* api = app::api();
  if (!api) co_return;
  QPointer<PosScreenState> self(this);
  // The takes and closes still open first: their outcome decides what the list means.
  auto settle = giaiCoc();
  co_await settle;
  if (!self || !self->hien_) co_return;
  for (;;) {
    const qint64 mark = luotCoc.batDauNap();
    std::optional<Json> ds;
    QSet<qint64> daDung;
    try {
      auto job = han_goi::trongHan(api->dsCoc(), kHanDsCocMs);
      ds = co_await job;
      // The deposits this terminal's bills paid with never come back, whatever the list says.
      if (const std::shared_ptr<AppDb> db = app::db()) {
        auto used = db->cocDaDung();
        daDung = co_await used;
      }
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
    if (!coc_ban::apDanhSach(thu, *ds, daDung)) co_return;
    self->capNhat([&] { coc_ban::apDanhSach(self->cac(), *ds, daDung); });
    for (auto it = self->cac().ban.cbegin(); it != self->cac().ban.cend(); ++it)
      if (truoc.value(it.key()) != it->coc) self->banMo->henLuu(it.key());
    for (auto it = truoc.cbegin(); it != truoc.cend(); ++it)
      if (it.value() && !self->cac().tim(it.key())) self->banMo->henLuu(it.key());
    app::chayNen(self->napNhomKhach());
    co_return;
  }
}

QCoro::Task<> PosScreenState::dongCoc(qint64 ban, CocBan coc, QString action) {
  QPointer<PosScreenState> self(this);
  const bool hoan = action == QLatin1String("refund");
  if (hoan) {
    // A refund is money out of the drawer: the shift gate first.
    auto ready = choCa();
    co_await ready;
    if (!self || chuaMoCa()) co_return;
  }
  const QString tien = tienHien(coc.tien);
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
  const Session* s = self->phien();
  const QString quan = s && s->tenQuan() ? *s->tenQuan() : QString();
  const QString nvIn = s ? s->nhanVienInDuoc() : QString();
  const qint64 posNo = s && s->posNo() ? *s->posNo() : 0;
  self->luotCoc.batDauDoi();
  auto job = self->viecCoc().dong(ban, coc, hoan, nguoiLam(s), tenKhach, quan, nvIn,
                                  QDateTime::currentMSecsSinceEpoch() * 1000, posNo);
  const ViecCoc::KetQua kq = co_await job;
  if (!self) co_return;
  const bool no = self->luotCoc.xongDoi();
  if (kq.ket != ViecCoc::Ket::xong || no) app::chayNen(self->napCoc());
  if (!self->hien_) co_return;
  if (kq.ket != ViecCoc::Ket::xong) {
    const auto [tieuDe, noiDung] = tinKhongXong(kq);
    auto job2 = self->info(tieuDe, noiDung);
    co_await job2;
    co_return;
  }
  self->apCoc(kq, false);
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
  if (loi && self && self->hien_) self->snack(NgonNgu::dich(QStringLiteral("Printer error: ")) + PrintService::loiHien(*loi));
}
