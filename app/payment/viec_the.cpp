/*
 * Carries a prepaid charge's kept job from before its request to its end, so that a stop at any
 * step leaves an entry to settle. A payment calls giu before sending, daTru on confirmation, and
 * bo or hoan to end the job; these share one Tep, change its entry in memory, then write it with
 * ghi. giaiQuyet takes the jobs nobody has in hand, compares confirmed ones with the sales'
 * charges and passes the rest to hoan. goi and doc convert the list for KhoViec.
 */
#include "payment/viec_the.h"

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "payment/ket_qua_tra.h"
#include "services/ty_gia.h"

namespace viec_the {

namespace {

const QString kTag = QStringLiteral("prepaid");
// The card part of a charge: what the payment dialog charges, 0 to the keypad's largest.
constexpr gioi_han::Loai kTienThe{"prepaid charge", 0, kTienNhapToiDa};

KhoViec<Viec> kho(std::shared_ptr<AppDb> db) {
  return KhoViec<Viec>({kKhoa, kTag, QStringLiteral("prepaid charges"), [db] { return db; }}, &goi, &doc);
}

// The list of db's file; none when it cannot be read.
QCoro::Task<Tep> napTep(std::shared_ptr<AppDb> db) {
  if (!db) co_return Tep{};
  KhoViec<Viec> k = kho(db);
  auto nap = k.napTep();
  co_return co_await nap;
}

QString maChe(const Viec& v) {
  KetQuaTruThe k;
  k.maThe = v.maThe;
  return k.maChe();
}

}  // namespace

Json goi(const QList<Viec>& ds) {
  return kho_viec::goiDs(ds, [](const Viec& v, Json& o) {
    o["req"] = v.req.toStdString();
    o["the"] = v.maThe.toStdString();
    // An unreadable amount goes back as the raw value in hong; writing tien instead would store 0,
    // which the next load accepts as a real amount.
    o["tien"] = v.coTien() ? Json(v.tien) : v.hong["tien"];
    o["trang"] = v.trang.toStdString();
    if (v.hong.contains("gd")) o["gd"] = v.hong["gd"];
    else if (v.gd) o["gd"] = v.gd;
  });
}

QList<Viec> doc(const Json& ds) {
  return kho_viec::docDs<Viec>(ds, [](const Json& o) -> std::optional<Viec> {
    Viec v;
    v.req = doc_json::vanBan(o, "req").value_or(QString());
    v.trang = doc_json::vanBan(o, "trang").value_or(QString());
    if (v.req.isEmpty() || (v.trang != kTru && v.trang != kDa && v.trang != kHoan)) return std::nullopt;
    v.maThe = doc_json::vanBan(o, "the").value_or(QString());
    const Json& t = doc_json::giaTri(o, "tien");
    if (const std::optional<double> x = gioi_han::doc(t, kTienThe, QStringLiteral("kept prepaid charge %1").arg(v.req), u"tien")) {
      v.tien = *x;
    } else {
      if (t.is_null()) NhatKy::w(kTag, QStringLiteral("kept charge %1 has no amount").arg(v.req));
      // A missing amount is put in hong as null, so coTien() is false and the job does not pass
      // for a charge of 0.
      v.hong["tien"] = t;
    }
    // No id is normal before confirmation, so null leaves gd at 0 without a warning.
    const Json& g = doc_json::giaTri(o, "gd");
    if (const std::optional<qint64> x = doc_json::soNguyen(g)) {
      v.gd = *x;
    } else if (!g.is_null()) {
      NhatKy::w(kTag, QStringLiteral("kept charge %1: transaction id %2 unreadable").arg(v.req, gioi_han::chuGiaTri(g)));
      v.hong["gd"] = g;
    }
    return v;
  });
}

QCoro::Task<Tep> giu(std::shared_ptr<AppDb> db, Viec v) {
  auto nap = napTep(db);
  const Tep tep = co_await nap;
  if (!tep) co_return Tep{};
  // Copied before v is moved away, because the failure path below still needs the id.
  const QString req = v.req;
  v.trang = kTru;
  tep->datVaNhan(std::move(v));
  auto ghi = tep->ghi();
  if (!co_await ghi) {
    // Taken out of the list in memory too, or a later ghi would store a charge that was never
    // sent.
    tep->bo(req);
    co_return Tep{};
  }
  co_return tep;
}

QCoro::Task<Tep> tim(std::shared_ptr<AppDb> db, QString req) {
  auto nap = napTep(db);
  const Tep tep = co_await nap;
  co_return tep && tep->tim(req) ? tep : Tep{};
}

QCoro::Task<bool> daTru(Tep tep, QString req, qint64 gd) {
  if (!tep) co_return true;
  Viec* v = tep->tim(req);
  // A job already at "hoan" must not return to "da": giaiQuyet could then drop it as sold instead
  // of reversing it.
  if (!v || v->trang != kTru) co_return true;
  v->trang = kDa;
  v->gd = gd;
  auto ghi = tep->ghi();
  co_return co_await ghi;
}

// Only releases: the job must already be in hand, as giu leaves it. The last copy of the pointer
// runs ~Giu, which calls tha.
std::shared_ptr<const void> giuTrongTay(Tep tep, QString req) {
  struct Giu {
    Tep tep;
    QString req;
    ~Giu() {
      if (tep) tep->tha(req);
    }
  };
  return std::make_shared<const Giu>(std::move(tep), std::move(req));  // no temporary Giu: its end would release
}

QCoro::Task<> bo(Tep tep, QString req) {
  if (!tep) co_return;
  tep->bo(req);
  auto ghi = tep->ghi();
  co_await ghi;
}

QCoro::Task<bool> hoan(Tep tep, QString req, QPointer<PosApi> api, std::optional<QString> token) {
  if (tep) {
    if (Viec* v = tep->tim(req)) {
      // Written before the request, so after a stop in between giaiQuyet reverses the job without
      // looking for a sale.
      v->trang = kHoan;
      // In hand during the awaits below, so a giaiQuyet running meanwhile skips it.
      tep->nhan(req);
      auto ghi = tep->ghi();
      co_await ghi;
    }
  }
  bool ok = false;
  // A PosApi already destroyed makes the QPointer null; ok stays false and the job is kept.
  if (api) {
    try {
      auto job = api->hoanThe(req, token);
      co_await job;
      ok = true;
    } catch (...) {
      NhatKy::w(kTag, QStringLiteral("reverse of %1 failed (kept for the next start): ").arg(req) +
                          loi_api::loiDeHieu(std::current_exception()).toString());
    }
  }
  if (!tep) co_return ok;
  if (!ok) {
    tep->tha(req);
    co_return false;
  }
  auto drop = bo(tep, req);
  co_await drop;
  co_return true;
}

QCoro::Task<QList<DaGiai>> giaiQuyet(std::shared_ptr<AppDb> db, QPointer<PosApi> api) {
  QList<DaGiai> out;
  auto nap = napTep(db);
  const Tep tep = co_await nap;
  if (!tep) co_return out;
  QList<Viec> ds;
  // nhan claims each job and fails for one in hand; ds holds copies because the list changes
  // during the awaits below.
  for (const Viec& v : tep->ds())
    if (tep->nhan(v.req)) ds << v;
  if (ds.isEmpty()) co_return out;
  // The charges the sales in the outbox hold.
  QSet<qint64> daBan;
  bool docDuoc = true;
  try {
    auto used = db->theDaDung();
    daBan = co_await used;
  } catch (...) {
    docDuoc = false;
    app::ghiLoiBoQua(kTag, QStringLiteral("read the prepaid charges of the sales"));
  }
  for (const Viec& v : ds) {
    // An unreadable id cannot be looked up in daBan, so the job is neither dropped nor reversed.
    if (v.trang == kDa && docDuoc && v.hong.contains("gd")) {
      tep->tha(v.req);
      out << DaGiai{v, false, true};
      continue;
    }
    // With daBan {57}, a confirmed job with gd 57 is dropped and one with gd 58 is reversed. If
    // the sales could not be read, no confirmed job is reversed, since a sale may hold it.
    if (v.trang == kDa && (!docDuoc || (v.gd && daBan.contains(v.gd)))) {
      if (docDuoc) {
        auto drop = bo(tep, v.req);
        co_await drop;
      } else {
        tep->tha(v.req);  // not known whether a sale holds it: left for the next start
      }
      continue;
    }
    auto back = hoan(tep, v.req, api, std::nullopt);
    const bool ok = co_await back;  // not inside the braces: GCC 12 mishandles a co_await there
    out << DaGiai{v, ok};
  }
  co_return out;
}

QString tin(const DaGiai& g) {
  // Tested first: daHoan is false here too, and the next message would promise a cancellation.
  if (g.deNguyen)
    return ngon_ngu::tr(QStringLiteral("Card {0}: a payment kept on this terminal could not be read whole, so it is left as it is: ask the manager to check the card's payments on the web."),
                        {maChe(g.viec)});
  if (!g.daHoan) return tinChuaHoan(maChe(g.viec));
  if (!g.viec.coTien())
    return ngon_ngu::tr(QStringLiteral("Card {0}: the payment that did not finish was cancelled; the card keeps what it was charged (this terminal's record of the amount could not be read)."),
                        {maChe(g.viec)});
  return ngon_ngu::tr(QStringLiteral("Card {0}: the payment that did not finish was cancelled; the card keeps its {1} {2}."),
                      {maChe(g.viec), TyGia::so(TyGia::goc, g.viec.tien), TyGia::goc});
}

QString tinChuaHoan(const QString& maChe) {
  return ngon_ngu::tr(QStringLiteral("Card {0} may be charged for a payment that did not finish: it is cancelled at the next sign-in, or ask the manager to refund it on the web."), {maChe});
}

}  // namespace viec_the
