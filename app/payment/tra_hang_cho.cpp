#include "payment/tra_hang_cho.h"

#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "payment/diem_khach.h"

namespace {

Json boMatKhau(Json body) {
  if (body.is_object()) body.erase("mat_khau");
  return body;
}

}  // namespace

TraHangCho::TraHangCho(std::shared_ptr<AppDb> db) : db_(std::move(db)) {}

QCoro::Task<QList<TraHangCho::Muc>> TraHangCho::tatCa() {
  if (!ds_) {
    auto job = db_->getSetting(QString::fromLatin1(kKhoa));
    const std::optional<QString> text = co_await job;
    if (!ds_) {
      QList<Muc> ds;
      const std::optional<Json> j = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
      if (j && j->is_array())
        for (const Json& e : *j) {
          if (!e.is_object()) continue;
          Muc m;
          m.req = doc_json::vanBan(e, "req_id").value_or(QString());
          m.than = doc_json::giaTri(e, "than");
          if (const Json& k = doc_json::giaTri(e, "ket_qua"); k.is_object()) m.ketQua = k;
          m.daLog = doc_json::bat(e, "da_log").value_or(false);
          if (!m.req.isEmpty()) ds << m;
        }
      ds_ = ds;
    }
  }
  QList<Muc> ban = *ds_;  // a copy: the task's result is moved from what co_return names
  co_return ban;
}

QCoro::Task<std::optional<TraHangCho::Muc>> TraHangCho::choCuaHoaDon(Json invoiceId) {
  auto all = tatCa();
  for (const Muc& m : co_await all)
    if (!m.ketQua && doc_json::giaTri(m.than, "invoice_id") == invoiceId) co_return m;
  co_return std::nullopt;
}

QCoro::Task<> TraHangCho::luu() {
  Json a = Json::array();
  for (const Muc& m : *ds_) {
    Json o{{"req_id", m.req.toStdString()}, {"than", m.than}};
    if (m.ketQua) o["ket_qua"] = *m.ketQua;
    if (m.daLog) o["da_log"] = true;
    a.push_back(std::move(o));
  }
  auto job = db_->setSetting(QString::fromLatin1(kKhoa), QString::fromStdString(a.dump()));
  co_await job;
}

QCoro::Task<> TraHangCho::guiDi(QString req, Json than) {
  auto all = tatCa();
  co_await all;
  bool co = false;
  for (Muc& m : *ds_)
    if (m.req == req) {
      m.than = boMatKhau(than);
      co = true;
    }
  if (!co) ds_->append(Muc{req, boMatKhau(std::move(than)), std::nullopt, false});
  auto job = luu();
  co_await job;
}

QCoro::Task<> TraHangCho::daGhi(QString req, Json ketQua) {
  auto all = tatCa();
  co_await all;
  for (Muc& m : *ds_)
    if (m.req == req) m.ketQua = ketQua;
  auto job = luu();
  co_await job;
}

QCoro::Task<> TraHangCho::daLog(QString req) {
  auto all = tatCa();
  co_await all;
  for (Muc& m : *ds_)
    if (m.req == req) m.daLog = true;
  auto job = luu();
  co_await job;
}

QCoro::Task<> TraHangCho::bo(QString req) {
  auto all = tatCa();
  co_await all;
  ds_->removeIf([&req](const Muc& m) { return m.req == req; });
  auto job = luu();
  co_await job;
}

QCoro::Task<TraHangCho::KetQua> TraHangCho::ghi(QPointer<PosApi> api, Json body) {
  KetQua kq;
  const QString req = doc_json::vanBan(body, "req_id").value_or(QString());
  cuaMinh_.insert(req);
  try {
    auto keep = guiDi(req, body);
    co_await keep;
  } catch (...) {
    kq.kieu = KetQua::khongLuu;
    kq.loi = std::current_exception();
    co_return kq;
  }
  for (int lan = 0; lan < 2; ++lan) {
    kq.loi = nullptr;
    try {
      if (!api) throw std::runtime_error("no back end");
      auto job = api->traHang(body);
      kq.ketQua = co_await job;
    } catch (...) {
      kq.loi = std::current_exception();
    }
    if (!kq.loi || diem_khach::biTuChoi(kq.loi)) break;
    NhatKy::w(QStringLiteral("tra_hang"), QStringLiteral("return %1: no answer (attempt %2)").arg(req).arg(lan + 1));
  }
  try {
    if (!kq.loi) {
      kq.kieu = KetQua::daGhi;
      auto keep = daGhi(req, kq.ketQua);
      co_await keep;
    } else if (diem_khach::biTuChoi(kq.loi)) {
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
    if (m.ketQua || cuaMinh_.contains(m.req)) continue;
    std::exception_ptr loi;
    Json ketQua;
    try {
      if (!api) throw std::runtime_error("no back end");
      auto job = api->traHang(m.than);
      ketQua = co_await job;
    } catch (...) {
      loi = std::current_exception();
    }
    try {
      if (!loi) {
        auto keep = daGhi(m.req, ketQua);
        co_await keep;
      } else if (diem_khach::biTuChoi(loi)) {
        NhatKy::w(QStringLiteral("tra_hang"), QStringLiteral("return %1 was not recorded").arg(m.req));
        auto drop = bo(m.req);
        co_await drop;
      }
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("tra_hang"), QStringLiteral("return %1: its state not kept: ").arg(m.req) + QString::fromUtf8(e.what()));
    }
  }
  QList<Muc> out;
  for (const Muc& m : *ds_)
    if (m.ketQua) out << m;
  co_return out;
}
