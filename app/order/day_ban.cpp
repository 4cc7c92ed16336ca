// BanMo: draft pushes of open tables, the push tick and the table-status snapshot.
#include <algorithm>

#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "order/anh_ban.h"
#include "order/ban_mo.h"

namespace {

// The id as an integer when the whole text is one, else the text.
Json maSo(const QString& id) {
  bool ok = false;
  const qint64 n = id.toLongLong(&ok);
  if (ok && QString::number(n) == id) return n;
  return id.toStdString();
}

Json hoacNull(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }

// The table that holds the order now: so when it still does, else the one it moved to; none when
// no table holds it (paid, voided, merged away).
std::optional<qint64> banGiu(const CacBan& cac, qint64 so, const QString& uuid) {
  if (const DonBan* d = cac.tim(so); d && d->uuid == uuid) return so;
  for (auto it = cac.ban.cbegin(); it != cac.ban.cend(); ++it)
    if (it->uuid == uuid) return it.key();
  return std::nullopt;
}

// The draft pushes on their way in this process, by order uuid, each with the terminals' table
// stores that wait for it. A push outlives the screen that began it (a sign-out, a store switch):
// the next screen's push of that order waits for it, or the older one could land last.
struct DayDangDi {
  QList<QPointer<BanMo>> cho;
};
QHash<QString, DayDangDi>& dangDi() {
  static QHash<QString, DayDangDi> h;
  return h;
}

// The order's push ended: the stores that wait for it push it again, from their own loop.
void xongDayDangDi(const QString& uuid) {
  const QList<QPointer<BanMo>> cho = dangDi().take(uuid).cho;
  for (const QPointer<BanMo>& b : cho)
    if (b)
      QMetaObject::invokeMethod(
          b.data(), [b, uuid] { if (b) app::chayNen(b->dayLaiDon(uuid)); }, Qt::QueuedConnection);
}

}  // namespace

int BanMo::kepChuKy(int giay) { return std::clamp(giay, 10, 120); }

Json BanMo::banNhap(const CacBan& cac, qint64 so, const PhienBan& phien, const QDateTime& luc) {
  static const DonBan kRong;
  const DonBan* p = cac.tim(so);
  const DonBan& d = p ? *p : kRong;
  double tong = 0;
  Json items = Json::array();
  for (const CartLine& l : d.lines) {
    tong += l.price * double(l.qty) - l.reduction();
    items.push_back(Json{{"product_id", maSo(l.productId)},
                         {"variation_id", maSo(l.variationId)},
                         {"quantity", l.qty},
                         {"unit_price", l.price},
                         {"unit_price_inc_tax", l.price},
                         {"item_tax", 0},
                         {"tax_id", nullptr},
                         {"note", l.note.toStdString()}});
  }
  // A table beyond what the rounding takes (a line of the keypad's largest price by its largest
  // quantity) is sent unrounded: its payment says it is too large, its draft must not throw.
  const double total = gioi_han::tron4(tong).value_or(tong);
  Json payload{{"status", "draft"},
               {"franchise_id", phien.franchiseId ? Json(*phien.franchiseId) : Json(nullptr)},
               {"transaction_date", luc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
               {"table_name", (QStringLiteral("Table ") + QString::number(so)).toStdString()},
               {"customer_name", hoacNull(d.customer)},
               {"order_note", hoacNull(d.note)},
               {"final_total", total},
               {"total_before_tax", total},
               {"tax_amount", 0},
               {"items", std::move(items)}};
  Json r{{"uuid", d.uuid.value_or(QString()).toStdString()},
         {"location_id", phien.locationId ? Json(*phien.locationId) : Json(nullptr)}};
  if (d.code) r["invoice_code"] = d.code->toStdString();
  r["payload"] = std::move(payload);
  return r;
}

QCoro::Task<> BanMo::dayBanDangMo(qint64 so) {
  QPointer<BanMo> self(this);
  DonBan* d = cac.tim(so);
  if (!d || d->lines.isEmpty()) {
    if (cac.laChuaDay(so)) {
      cac.boChuaDay(so);
      co_await ghiBanRaDia(so);
      if (self && hien()) co_await capNhatChuaLen();
    }
    co_return;
  }
  const PhienBan ph = phien();
  PosApi* api = pt_.api ? pt_.api() : nullptr;
  if (!ph.locationId || !api) co_return;
  if (!d->uuid) d->uuid = uuidMoi();
  const QString uuid = *d->uuid;
  // One push per order: a table moved while the push of its former table is on its way waits,
  // or the older push, on another connection, could land last and put the order back there.
  if (dangDay_.contains(uuid)) {
    dayLai_.insert(uuid);
    co_return;
  }
  // Begun by a screen that has ended: this one pushes once that push has landed.
  if (auto it = dangDi().find(uuid); it != dangDi().end()) {
    if (!it->cho.contains(QPointer<BanMo>(this))) it->cho.append(QPointer<BanMo>(this));
    co_return;
  }
  dangDay_.insert(uuid, so);
  dangDi().insert(uuid, {});
  // Ends the order's entry however this push ends (also when this store went meanwhile).
  auto xong = qScopeGuard([uuid] { xongDayDangDi(uuid); });
  const std::optional<QString> maCu = d->code;
  const Json record = banNhap(cac, so, ph, QDateTime::fromMSecsSinceEpoch(bayGio()).toLocalTime());
  bool ok = false;
  QString loi;     // as the user reads it (the error mapping's message)
  QString chiTiet;  // for the log
  std::optional<QString> maMoi;
  bool daDong = false;  // the back end holds the order closed (paid, voided or merged away)
  try {
    Json batch = Json::array();
    batch.push_back(record);
    QCoro::Task<Json> job = api->pushInvoices(std::move(batch));
    const Json results = co_await job;
    if (results.is_array() && !results.empty()) {
      maMoi = doc_json::vanBan(results[0], "invoice_code");
      daDong = doc_json::vanBan(results[0], "status") == std::optional<QString>(QStringLiteral("closed"));
    }
    ok = true;
  } catch (const std::exception& e) {
    chiTiet = QString::fromUtf8(e.what());
    loi = loi_api::loiDeHieu(std::current_exception()).thongBao();
  }
  if (!self) co_return;
  // The order may have been paid or replaced meanwhile: only the same order takes the answer,
  // at the table that holds it now.
  const std::optional<qint64> giu = banGiu(cac, so, uuid);
  const bool cungDon = giu == so;
  // A push asked for meanwhile carries a newer state: the mark stays until it is made.
  const bool lai = dayLai_.contains(uuid);
  if (ok && daDong) {
    // A push that left before the order was closed and arrived after: nothing was opened again,
    // the push is settled and there is nothing to tell the cashier.
    NhatKy::i(kTag, QStringLiteral("draft of table %1 (%2) dropped: the back end holds that order closed").arg(so).arg(uuid));
    if (cungDon && !lai) cac.boChuaDay(so);
    loiDay_.reset();
  } else if (ok) {
    d = giu ? cac.tim(*giu) : nullptr;
    if (d && maMoi && !maMoi->isEmpty() && d->code != maMoi) {
      if (maCu) {
        auto it = cac.nguonTheoMa.constFind(*maCu);
        if (it != cac.nguonTheoMa.constEnd() && !it->isEmpty()) {
          const QSet<QString> nguon = *it;
          cac.nguonTheoMa[*maMoi].unite(nguon);
        }
      }
      d->code = *maMoi;
      ma_don::nangSoDon(cac, *maMoi);
      if (lan_->coDongBo()) lan_->day(*giu);
    }
    if (cungDon && !lai) cac.boChuaDay(so);
    loiDay_.reset();
  } else {
    if (giu) cac.themChuaDay(*giu);
    loiDay_ = loi;
    NhatKy::w(kTag, QStringLiteral("draft of table %1 not pushed: %2").arg(so).arg(chiTiet));
  }
  co_await ghiBanRaDia(giu.value_or(so));
  if (!self) co_return;
  dangDay_.remove(uuid);
  xong.dismiss();
  xongDayDangDi(uuid);
  if (dayLai_.remove(uuid)) {
    // The order's table as it is now (where it moved to meanwhile).
    if (const std::optional<qint64> noi = banGiu(cac, so, uuid)) {
      co_await dayBanDangMo(*noi);
      co_return;
    }
  }
  if (hien()) co_await capNhatChuaLen();
}

QCoro::Task<> BanMo::dayLaiDon(QString uuid) {
  for (auto it = cac.ban.cbegin(); it != cac.ban.cend(); ++it)
    if (it->uuid == uuid) {
      auto job = dayBanDangMo(it.key());
      co_await job;
      co_return;
    }
}

QSet<qint64> BanMo::dangDay() const {
  QSet<qint64> out;
  for (qint64 so : dangDay_) out.insert(so);
  return out;
}

void BanMo::danhDauDay(qint64 so) {
  const DonBan* d = cac.tim(so);
  if (!d || d->lines.isEmpty() || !lan_->tuDayMay() || !phien().locationId || !pt_.api || !pt_.api()) return;
  cac.themChuaDay(so);
}

QCoro::Task<> BanMo::ghiBanCanDay(qint64 so) {
  danhDauDay(so);
  co_await ghiBanRaDia(so);
}

QCoro::Task<> BanMo::luuDoiBan(qint64 dich, qint64 nguon) {
  QPointer<BanMo> self(this);
  std::shared_ptr<AppDb> db = this->db();
  if (!db) co_return;
  danhDauDay(dich);
  try {
    QCoro::Task<> ghi = db->ghiVaXoaBan(dich, ban_json::goiBan(cac, dich), nguon);
    co_await ghi;
  } catch (const std::exception& e) {
    // Written again by the push tick; the queued closes wait for it.
    NhatKy::w(kTag, QStringLiteral("tables %1 and %2 not written: %3").arg(dich).arg(nguon).arg(QString::fromUtf8(e.what())));
    if (self) doiChuaGhi_.append({dich, nguon});
    co_return;
  }
  if (!self) co_return;
  chuaGhi_.remove(dich);
  chuaGhi_.remove(nguon);
  khongDoc_.remove(dich);
  app::chayNen(guiDongCho());
  if (lan_->tuDayMay()) app::chayNen(dayBanDangMo(dich));
}

// ---- closes of the back end's open orders

Json BanMo::banDong(const Json& r, const PhienBan& phien, const QDateTime& luc) {
  const qint64 so = doc_json::soNguyenCat(r, "soBan").value_or(0);
  Json payload{{"status", "void"},
               {"franchise_id", phien.franchiseId ? Json(*phien.franchiseId) : Json(nullptr)},
               {"transaction_date", luc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
               {"table_name", (QStringLiteral("Table ") + QString::number(so)).toStdString()},
               {"reason", doc_json::vanBan(r, "lyDo").value_or(QString()).toStdString()}};
  Json out{{"uuid", doc_json::vanBan(r, "uuid").value_or(QString()).toStdString()},
           {"location_id", phien.locationId ? Json(*phien.locationId) : Json(nullptr)}};
  if (const std::optional<QString> code = doc_json::chuoi(r, "code")) out["invoice_code"] = code->toStdString();
  out["payload"] = std::move(payload);
  return out;
}

QList<Json> BanMo::dongCho() const {
  QList<Json> out;
  for (const DongCho& d : dong_.ds()) out << d.o;
  return out;
}

QCoro::Task<> BanMo::napDongCho() {
  auto job = dong_.nap();
  co_await job;
}

QCoro::Task<> BanMo::ghiDongCho() {
  auto job = dong_.ghi();
  co_await job;
}

bool BanMo::boDongDangGiu() {
  QSet<QString> giu;
  for (const DonBan& d : cac.ban)
    if (d.uuid) giu.insert(*d.uuid);
  return dong_.ds().removeIf([&](const DongCho& r) { return giu.contains(r.req); }) > 0;
}

QCoro::Task<> BanMo::xepDong(qint64 so, QString uuid, std::optional<QString> code, QString lyDo) {
  if (uuid.isEmpty()) co_return;
  QPointer<BanMo> self(this);
  if (dangNap_) dongKhiNap_.insert(uuid);
  co_await napDongCho();
  if (!self) co_return;
  dong_.bo(uuid);
  dong_.ds().append({uuid, Json{{"soBan", so}, {"uuid", uuid.toStdString()}, {"code", code ? Json(code->toStdString()) : Json(nullptr)},
                                {"lyDo", lyDo.toStdString()}}});
  co_await ghiDongCho();
}

QCoro::Task<> BanMo::guiDongCho() {
  if (dangGuiDong_) {
    guiDongLai_ = true;
    co_return;
  }
  QPointer<BanMo> self(this);
  dangGuiDong_ = true;
  co_await napDongCho();
  if (!self) co_return;
  bool doi = false;
  for (;;) {
    guiDongLai_ = false;
    PosApi* api = pt_.api ? pt_.api() : nullptr;
    const PhienBan ph = phien();
    bool dung = !api || !ph.locationId;
    const QList<DongCho> ds = dong_.ds();
    for (const DongCho& cho : ds) {
      if (dung) break;
      const Json& r = cho.o;
      QString status, loi;
      try {
        Json batch = Json::array();
        batch.push_back(banDong(r, ph, QDateTime::fromMSecsSinceEpoch(bayGio()).toLocalTime()));
        QCoro::Task<Json> job = api->pushInvoices(std::move(batch));
        const Json kq = co_await job;
        if (kq.is_array() && !kq.empty()) {
          status = doc_json::vanBan(kq[0], "status").value_or(QString());
          loi = doc_json::vanBan(kq[0], "error").value_or(QString());
        }
      } catch (const std::exception& e) {
        loi = QString::fromUtf8(e.what());
      }
      if (!self) co_return;
      const bool xong = status == QLatin1String("received") || status == QLatin1String("duplicate");
      const bool boHan = status == QLatin1String("invalid") || status == QLatin1String("location_forbidden") ||
                         status == QLatin1String("wrong_store");
      const QString ban = doc_json::vanBan(r, "soBan").value_or(QString());
      if (!xong && !boHan) {
        NhatKy::w(kTag, QStringLiteral("close of the order of table %1 not sent: %2 %3").arg(ban, status, loi));
        dung = true;
        break;
      }
      if (boHan)
        NhatKy::w(kTag, QStringLiteral("close of the order of table %1 refused, dropped: %2 %3").arg(ban, status, loi));
      dong_.bo(cho.req);
      doi = true;
      co_await ghiDongCho();
      if (!self) co_return;
    }
    if (dung || !guiDongLai_) break;
  }
  dangGuiDong_ = false;
  if (doi && hien()) co_await capNhatChuaLen();
}

void BanMo::henDaySau(int giay) {
  chuKyGiay_ = kepChuKy(giay);
  if (!timerDay_) {
    timerDay_ = new QTimer(this);
    QPointer<BanMo> self(this);
    connect(timerDay_, &QTimer::timeout, this, [self] {
      if (self) app::chayNen(self->nhipDaySau());
    });
  }
  timerDay_->start(chuKyGiay_ * 1000);
}

QCoro::Task<> BanMo::nhipDaySau() {
  if (dangNhip_) co_return;
  dangNhip_ = true;
  QPointer<BanMo> self(this);
  const PhuThuoc pt = pt_;
  // What did not reach the disk first: the pushes below follow from it.
  if (!chuaGhi_.isEmpty() || !doiChuaGhi_.isEmpty()) {
    co_await ghiLaiChuaGhi();
    if (!self) co_return;
  }
  try {
    if (pt.ghiBu) co_await pt.ghiBu();
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("disk catch-up of the push tick failed: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  try {
    if (pt.dayOutbox) co_await pt.dayOutbox();
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("outbox upload of the push tick failed: ") + QString::fromUtf8(e.what()));
  }
  try {
    if (pt.xetBepLoi) co_await pt.xetBepLoi();
    if (pt.dayBaoBep) co_await pt.dayBaoBep();
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("kitchen reports of the push tick failed: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  co_await guiDongCho();
  if (!self) co_return;
  if (lan_->tuDayMay()) {
    const QList<qint64> ds = cac.chuaDay;
    for (qint64 so : ds) {
      co_await dayBanDangMo(so);
      if (!self) co_return;
    }
  } else {
    cac.chuaDay.clear();
  }
  co_await capNhatChuaLen();
  if (self) dangNhip_ = false;
}

Json BanMo::anhBanHienTai() const {
  QMap<qint64, Json> tables;
  QList<qint64> ds;
  for (auto it = cac.ban.constBegin(); it != cac.ban.constEnd(); ++it)
    if (!it->lines.isEmpty()) ds << it.key();
  for (auto it = cac.ban.constBegin(); it != cac.ban.constEnd(); ++it)
    if (it->openedAt && !ds.contains(it.key())) ds << it.key();
  for (qint64 so : cac.datTruoc)
    if (!ds.contains(so)) ds << so;
  for (qint64 so : ds) {
    Json doc = ban_json::goiBanJson(cac, so);
    if (cac.datTruoc.contains(so)) {
      auto h = cac.henLuc.constFind(so);
      if (h != cac.henLuc.constEnd()) doc["resv"] = h->toMSecsSinceEpoch();
    }
    tables.insert(so, std::move(doc));
  }
  return anh_ban::anhBan(tables);
}

QCoro::Task<> BanMo::dayAnhBan() {
  if (dangDayAnhBan_) {
    dayAnhBanLai_ = true;
    co_return;
  }
  QPointer<BanMo> self(this);
  for (;;) {
    const Json anh = anhBanHienTai();
    const QString text = QString::fromStdString(anh.dump());
    PosApi* api = pt_.api ? pt_.api() : nullptr;
    if (!api || (text == anhBanCuoi_ && bayGio() - lucAnhBan_ < nhipAnhBanMs)) co_return;
    dangDayAnhBan_ = true;
    try {
      co_await api->pushTableStatus(anh);
      if (!self) co_return;
      anhBanCuoi_ = text;
      lucAnhBan_ = bayGio();
    } catch (const std::exception& e) {
      if (!self) co_return;
      NhatKy::w(kTag, QStringLiteral("table status not pushed: ") + QString::fromUtf8(e.what()));
    }
    dangDayAnhBan_ = false;
    if (!dayAnhBanLai_) co_return;
    dayAnhBanLai_ = false;
  }
}
