/*
 * Carries a customer return from its first write on disk to a known outcome, and finds that
 * outcome later for returns left open. The live path, ghi, takes the return in hand, stores it,
 * sends the full body at most twice, then stores the record, drops the entry or leaves it open. At
 * a start, giaiQuyet sends the stored bodies of open entries again. Each change reads the list,
 * alters it in memory and writes it back, with the request id as the key.
 */
#include "payment/tra_hang_cho.h"

#include <QScopeGuard>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "payment/diem_khach.h"

namespace {

// Works on its own copy, so ghi can still send the caller's body with the password in it.
Json boMatKhau(Json body) {
  if (body.is_object()) body.erase("mat_khau");
  return body;
}

// Known not recorded: the back end's own no.
bool khongGhi(std::exception_ptr loi) { return diem_khach::biTuChoi(loi); }

}  // namespace

TraHangCho::TraHangCho(std::function<std::shared_ptr<AppDb>()> db)
    : kho_({QString::fromLatin1(kKhoa), QStringLiteral("tra_hang"), QStringLiteral("kept returns"), std::move(db)}, &TraHangCho::goi,
           &TraHangCho::doc) {}

TraHangCho::TraHangCho(std::shared_ptr<AppDb> db) : TraHangCho([db] { return db; }) {}

Json TraHangCho::goi(const QList<Muc>& ds) {
  return kho_viec::goiDs(ds, [](const Muc& m, Json& o) {
    o["req_id"] = m.req.toStdString();
    o["than"] = m.than;
    if (m.ketQua) o["ket_qua"] = *m.ketQua;
    if (m.daLog) o["da_log"] = true;
  });
}

QList<TraHangCho::Muc> TraHangCho::doc(const Json& ds) {
  return kho_viec::docDs<Muc>(ds, [](const Json& e) -> std::optional<Muc> {
    Muc m;
    m.req = doc_json::vanBan(e, "req_id").value_or(QString());
    // An entry without an id could be neither looked up nor sent as a repeat, so it is left out of
    // the list.
    if (m.req.isEmpty()) return std::nullopt;
    m.than = doc_json::giaTri(e, "than");
    // Anything but an object counts as no answer, so the entry stays open and giaiQuyet sends it
    // again.
    if (const Json& k = doc_json::giaTri(e, "ket_qua"); k.is_object()) m.ketQua = k;
    m.daLog = doc_json::bat(e, "da_log").value_or(false);
    return m;
  });
}

QCoro::Task<> TraHangCho::nap() {
  auto job = kho_.nap();
  if (!co_await job) throw std::runtime_error("the kept returns cannot be read from the local database");
}

QCoro::Task<> TraHangCho::luu() {
  auto job = kho_.ghi();
  if (!co_await job) throw std::runtime_error("the kept returns cannot be written to the local database");
}

QCoro::Task<QList<TraHangCho::Muc>> TraHangCho::tatCa() {
  auto read = nap();
  co_await read;
  QList<Muc> ban = kho_.ds();  // a copy: the task's result is moved from what co_return names
  co_return ban;
}

QCoro::Task<std::optional<TraHangCho::Muc>> TraHangCho::choCuaHoaDon(Json invoiceId) {
  auto all = tatCa();
  for (const Muc& m : co_await all)
    if (!m.ketQua && doc_json::giaTri(m.than, "invoice_id") == invoiceId) co_return m;
  co_return std::nullopt;
}

QCoro::Task<> TraHangCho::guiDi(QString req, Json than) {
  auto read = nap();
  co_await read;
  // A known id gets its body replaced and keeps its result and log mark, so keeping it again adds
  // no second entry.
  if (Muc* m = kho_.tim(req)) m->than = boMatKhau(std::move(than));
  else kho_.ds().append(Muc{req, boMatKhau(std::move(than)), std::nullopt, false});
  auto job = luu();
  co_await job;
}

QCoro::Task<> TraHangCho::daGhi(QString req, Json ketQua) {
  auto read = nap();
  co_await read;
  if (Muc* m = kho_.tim(req)) m->ketQua = std::move(ketQua);
  auto job = luu();
  co_await job;
}

QCoro::Task<> TraHangCho::daLog(QString req) {
  auto read = nap();
  co_await read;
  if (Muc* m = kho_.tim(req)) m->daLog = true;
  auto job = luu();
  co_await job;
}

QCoro::Task<> TraHangCho::bo(QString req) {
  auto read = nap();
  co_await read;
  kho_.bo(req);
  auto job = luu();
  co_await job;
}

QCoro::Task<TraHangCho::KetQua> TraHangCho::ghi(QPointer<PosApi> api, Json body) {
  KetQua kq;
  const QString req = doc_json::vanBan(body, "req_id").value_or(QString());
  // In hand from before it enters the list until it is answered: a start's settling that reads
  // the list meanwhile leaves it alone (else it would send it again without the password).
  bool cuaMinh = false;
  // Runs on every way out, but gives back only a hold taken here: when nhan answered false, the
  // hold belongs to other work.
  const auto xong = qScopeGuard([this, req, &cuaMinh] {
    if (cuaMinh) tha(req);
  });
  try {
    auto read = nap();
    co_await read;
    cuaMinh = nhan(req);
    auto keep = guiDi(req, body);
    co_await keep;
  } catch (...) {
    kq.kieu = KetQua::khongLuu;
    kq.loi = std::current_exception();
    co_return kq;
  }
  // Both tries under the session the return began with.
  const std::optional<QString> token = api ? api->tokenHienTai() : std::nullopt;
  bool mo = false;  // the outcome stays open
  for (int lan = 0; lan < 2; ++lan) {
    kq.loi = nullptr;
    try {
      if (!api) throw std::runtime_error("no back end");
      auto job = api->traHang(body, token);
      kq.ketQua = co_await job;
    } catch (...) {
      kq.loi = std::current_exception();
    }
    // A refused session says nothing of a repeat: the first try may have recorded it.
    mo = kq.loi && (!khongGhi(kq.loi) && !(lan == 0 && loi_api::phienBiTuChoi(kq.loi)));
    if (!kq.loi || !mo || loi_api::phienBiTuChoi(kq.loi)) break;
    NhatKy::w(QStringLiteral("tra_hang"), QStringLiteral("return %1: no answer (attempt %2)").arg(req).arg(lan + 1));
  }
  // kieu is set before each disk step, so a failed write is only logged and the caller still
  // learns what the back end answered.
  try {
    if (!kq.loi) {
      kq.kieu = KetQua::daGhi;
      auto keep = daGhi(req, kq.ketQua);
      co_await keep;
    } else if (!mo) {
      kq.kieu = KetQua::tuChoi;
      auto drop = bo(req);
      co_await drop;
    } else {
      kq.kieu = KetQua::chuaRo;
    }
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("tra_hang"), QStringLiteral("return %1: its state not kept: ").arg(req) + QString::fromUtf8(e.what()));
  }
  co_return kq;
}

QCoro::Task<QList<TraHangCho::Muc>> TraHangCho::giaiQuyet(QPointer<PosApi> api) {
  auto all = tatCa();
  const QList<Muc> ds = co_await all;
  for (const Muc& m : ds) {
    // As the list is now: a return may have been answered or dropped since it was read.
    const Muc* nay = kho_.tim(m.req);
    // nhan comes last in the test, so an entry that is skipped for another reason is not taken in
    // hand.
    if (!nay || nay->ketQua || !nhan(m.req)) continue;
    const auto xong = qScopeGuard([this, req = m.req] { tha(req); });
    std::exception_ptr loi;
    Json ketQua;
    try {
      if (!api) throw std::runtime_error("no back end");
      auto job = api->traHang(m.than);
      ketQua = co_await job;
    } catch (...) {
      loi = std::current_exception();
    }
    // An error that is no refusal enters neither branch: the entry stays open for a later start.
    try {
      if (!loi) {
        auto keep = daGhi(m.req, ketQua);
        co_await keep;
      } else if (khongGhi(loi)) {
        NhatKy::w(QStringLiteral("tra_hang"), QStringLiteral("return %1 was not recorded").arg(m.req));
        auto drop = bo(m.req);
        co_await drop;
      }
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("tra_hang"), QStringLiteral("return %1: its state not kept: ").arg(m.req) + QString::fromUtf8(e.what()));
    }
  }
  QList<Muc> out;
  // Reads the live list again, so records kept by earlier runs come out together with those just
  // found.
  for (const Muc& m : kho_.ds())
    if (m.ketQua && !kho_.dangLam(m.req)) out << m;
  co_return out;
}
