// BanMo: draft pushes of open tables, the push tick and the table-status snapshot.
#include <algorithm>

#include <QPointer>
#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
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
  const double total = lamTron4(tong);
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
  if (dangDay_.contains(so)) co_return;
  dangDay_.insert(so);
  if (!d->uuid) d->uuid = uuidMoi();
  const QString uuid = *d->uuid;
  const std::optional<QString> maCu = d->code;
  const Json record = banNhap(cac, so, ph, QDateTime::fromMSecsSinceEpoch(bayGio()).toLocalTime());
  bool ok = false;
  QString loi;     // as the user reads it (the error mapping's message)
  QString chiTiet;  // for the log
  std::optional<QString> maMoi;
  try {
    Json batch = Json::array();
    batch.push_back(record);
    QCoro::Task<Json> job = api->pushInvoices(std::move(batch));
    const Json results = co_await job;
    if (results.is_array() && !results.empty()) maMoi = doc_json::vanBan(results[0], "invoice_code");
    ok = true;
  } catch (const std::exception& e) {
    chiTiet = QString::fromUtf8(e.what());
    loi = loi_api::loiDeHieu(std::current_exception()).thongBao();
  }
  if (!self) co_return;
  // The order may have been paid or replaced meanwhile: only the same order takes the answer.
  d = cac.tim(so);
  const bool cungDon = d && d->uuid == uuid;
  if (ok) {
    if (cungDon && maMoi && !maMoi->isEmpty() && d->code != maMoi) {
      if (maCu) {
        auto it = cac.nguonTheoMa.constFind(*maCu);
        if (it != cac.nguonTheoMa.constEnd() && !it->isEmpty()) {
          const QSet<QString> nguon = *it;
          cac.nguonTheoMa[*maMoi].unite(nguon);
        }
      }
      d->code = *maMoi;
      ma_don::nangSoDon(cac, *maMoi);
      if (lan_->coDongBo()) lan_->day(so);
    }
    cac.boChuaDay(so);
    loiDay_.reset();
  } else {
    if (cungDon) cac.themChuaDay(so);
    loiDay_ = loi;
    NhatKy::w(kTag, QStringLiteral("draft of table %1 not pushed: %2").arg(so).arg(chiTiet));
  }
  co_await ghiBanRaDia(so);
  if (!self) co_return;
  dangDay_.remove(so);
  if (hien()) co_await capNhatChuaLen();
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
