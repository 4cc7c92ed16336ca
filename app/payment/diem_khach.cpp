#include "payment/diem_khach.h"

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/gioi_han.h"
#include "base/nhat_ky_app.h"
#include "hotel/han_goi.h"
#include "payment/doc_so.h"

namespace diem_khach {

QString maYeuCau(qint64 micro, std::optional<qint64> posNo) {
  return QStringLiteral("pt-") + QString::number(micro) + QLatin1Char('-') + QString::number(posNo.value_or(0));
}

Json thanDoi(const QString& khachId, qint64 diem, double tongTruocDiem, const QString& req, qint64 ban) {
  Json b = Json::object();
  bool whole = !khachId.isEmpty();
  for (const QChar c : khachId) whole = whole && c.isDigit() && c.unicode() < 128;
  const std::optional<qint64> n = whole ? doc_json::soNguyenHoacChu(Json(khachId.toStdString())) : std::nullopt;
  if (n)
    b["contact_id"] = *n;
  else
    b["contact_id"] = khachId.toStdString();
  b["points"] = diem;
  b["order_total"] = tongTruocDiem;
  b["req_id"] = req.toStdString();
  b["table_name"] = (QStringLiteral("Table ") + QString::number(ban)).toStdString();
  return b;
}

DiemKhach docDiemKhach(const Json& data, const QString& tenKhachBan) {
  DiemKhach d;
  // Counts of points and the money of one point inside their bounds; anything else reads 0
  // (logged), so no points can be used on such an answer.
  d.balance = gioi_han::doc(data, "balance", gioi_han::kDiem, u"points enquiry").value_or(0);
  d.maxPoints = gioi_han::docNguyen(data, "max_points", gioi_han::kDiem, u"points enquiry").value_or(0);
  d.valuePerPoint = gioi_han::doc(data, "value_per_point", gioi_han::kGiaTriDiem, u"points enquiry").value_or(0);
  const QString ten = doc_json::vanBan(data, "customer").value_or(QString());
  d.ten = !ten.isEmpty() ? ten : tenKhachBan;
  d.reason = doc_json::vanBan(data, "reason").value_or(QString());
  return d;
}

DaDoi docDaDoi(const Json& data) {
  DaDoi d;
  // The points and their money are the bill's: one outside its bound makes the answer
  // unreadable (logged), and the redemption counts as not known.
  d.diem = qint64(gioi_han::neuCo(data, "points", gioi_han::kDiem, u"points redemption").value_or(0));
  d.tien = gioi_han::neuCo(data, "amount", gioi_han::kGiaTriDiem, u"points redemption").value_or(0);
  d.balance = doc_json::vanBan(data, "balance").value_or(QString());
  return d;
}

qint64 docNhap(const QString& text) { return doc_json::soNguyenHoacChu(Json(text.trimmed().toStdString())).value_or(0); }

bool nhapHopLe(qint64 n, qint64 maxPoints) { return n >= 1 && n <= maxPoints; }

namespace {

// The give-back call as a call with a JSON answer, for the time limit.
QCoro::Task<Json> goiHoan(QPointer<PosApi> api, QString req) {
  if (!api) throw SocketException("no back end");
  auto job = api->hoanDiem(req);
  co_await job;
  co_return Json();
}

// The reversal within the limit; its failure (none: confirmed).
struct Loi {
  std::exception_ptr p;
  explicit operator bool() const { return bool(p); }
};
QCoro::Task<Loi> daoNguoc(QPointer<PosApi> api, QString req, int hanMs) {
  try {
    auto job = han_goi::trongHan(goiHoan(api, req), hanMs);
    co_await job;
  } catch (...) {
    co_return Loi{std::current_exception()};
  }
  co_return Loi{};
}

// A reversal in the background, its failure only logged.
void daoNguocNen(QPointer<PosApi> api, QString req) {
  app::chayNen([](QPointer<PosApi> api, QString req) -> QCoro::Task<> {
    auto job = daoNguoc(api, req, 0);
    if (const Loi loi = co_await job)
      NhatKy::w(QStringLiteral("points"), QStringLiteral("reverse of %1 failed: ").arg(req) + loi_api::loiDeHieu(loi.p).thongBao());
  }(api, req));
}

bool cungYeuCau(const std::optional<DiemDoi>& d, const QString& req) { return d && d->req == req; }

}  // namespace

bool chuaXong(const std::optional<DiemDoi>& d) { return d && !d->cho.isEmpty(); }

bool biTuChoi(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const PosApiException&) {
    return true;
  } catch (...) {
    // Any other failure is no refusal by the back end.
  }
  return false;
}

QCoro::Task<KetQuaDoi> doi(QPointer<PosApi> api, BanDiem ban, Json body, int hanMs) {
  KetQuaDoi kq;
  const QString req = doc_json::vanBan(body, "req_id").value_or(QString());
  const qint64 n = doc_so::soNguyen(doc_json::giaTri(body, "points"));
  {
    auto keep = ban.ghi(DiemDoi{n, req, 0, kChoDoi});
    if (!co_await keep) {
      kq.loi = std::make_exception_ptr(std::runtime_error("the table could not be saved"));
      co_return kq;
    }
  }
  Json tra;
  try {
    if (!api) throw SocketException("no back end");
    auto job = han_goi::trongHan(api->doiDiem(body), hanMs);
    tra = co_await job;
    kq.daDoi = docDaDoi(tra);
  } catch (...) {
    kq.loi = std::current_exception();
  }
  if (!kq.loi) {
    const std::optional<DiemDoi> now = ban.doc();
    if (!cungYeuCau(now, req) || now->cho != kChoDoi) {
      // The table let it go meanwhile (closed, another customer, given back).
      NhatKy::w(QStringLiteral("points"), QStringLiteral("redemption %1 answered too late: given back").arg(req));
      daoNguocNen(api, req);
      kq.kieu = KetQuaDoi::treQua;
      co_return kq;
    }
    auto save = ban.ghi(DiemDoi{kq.daDoi.diem, req, kq.daDoi.tien, QString()});
    co_await save;  // a failed save keeps "doi" on disk: the next start gives it back
    kq.kieu = KetQuaDoi::duocDoi;
    co_return kq;
  }
  if (biTuChoi(kq.loi)) {
    // Refused: nothing was redeemed. The reversal goes all the same, with its id.
    daoNguocNen(api, req);
  } else {
    // Unknown: what the back end did is found out by the reversal before anything is said.
    auto job = daoNguoc(api, req, hanMs);
    if (co_await job) {
      kq.kieu = KetQuaDoi::chuaRo;
      co_return kq;
    }
  }
  if (cungYeuCau(ban.doc(), req)) {
    auto save = ban.ghi(std::nullopt);
    co_await save;
  }
  kq.kieu = KetQuaDoi::khongDoi;
  co_return kq;
}

QCoro::Task<std::pair<KetQuaHoan, std::exception_ptr>> hoan(QPointer<PosApi> api, BanDiem ban, int hanMs) {
  std::optional<DiemDoi> R = ban.doc();
  if (!R) co_return std::make_pair(KetQuaHoan::daHoan, std::exception_ptr());
  R->cho = kChoHoan;
  {
    auto keep = ban.ghi(R);
    if (!co_await keep) co_return std::make_pair(KetQuaHoan::khongLuu, std::make_exception_ptr(std::runtime_error("the table could not be saved")));
  }
  auto job = daoNguoc(api, R->req, hanMs);
  const std::exception_ptr loi = (co_await job).p;
  if (!loi) {
    if (cungYeuCau(ban.doc(), R->req)) {
      auto save = ban.ghi(std::nullopt);
      co_await save;
    }
    co_return std::make_pair(KetQuaHoan::daHoan, std::exception_ptr());
  }
  if (biTuChoi(loi)) {
    if (cungYeuCau(ban.doc(), R->req)) {
      R->cho.clear();
      auto save = ban.ghi(R);
      co_await save;
    }
    co_return std::make_pair(KetQuaHoan::tuChoi, loi);
  }
  co_return std::make_pair(KetQuaHoan::chuaRo, loi);
}

QCoro::Task<bool> giaiQuyet(QPointer<PosApi> api, BanDiem ban, int hanMs) {
  const std::optional<DiemDoi> R = ban.doc();
  if (!chuaXong(R)) co_return true;
  auto job = daoNguoc(api, R->req, hanMs);
  if (const Loi loi = co_await job) {
    NhatKy::w(QStringLiteral("points"), QStringLiteral("unsettled redemption %1 not resolved yet: ").arg(R->req) +
                                            loi_api::loiDeHieu(loi.p).thongBao());
    co_return false;
  }
  if (cungYeuCau(ban.doc(), R->req)) {
    auto save = ban.ghi(std::nullopt);
    co_return co_await save;
  }
  co_return true;
}

}  // namespace diem_khach
