#include "hotel/ghi_phong.h"

#include <QPointer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "hotel/so_do_phong.h"
#include "i18n/ngon_ngu.h"

namespace ghi_phong {

bool chuaRo(std::exception_ptr loi) { return loi && !loi_api::biTuChoi(loi); }

QCoro::Task<KetQua> gui(PosApi& api, QStringList path, Json body, std::optional<QString> token) {
  if (!token) token = api.tokenHienTai();
  KetQua kq;
  for (int lan = 0; lan < 2; ++lan) {
    kq.loi = nullptr;
    try {
      auto post = api.guiPhong(path, body, token);
      kq.data = co_await post;
      kq.ket = KetQua::Ket::xong;
      co_return kq;
    } catch (...) {
      kq.loi = std::current_exception();
    }
    if (!chuaRo(kq.loi)) break;
    if (lan == 0)
      NhatKy::w(QStringLiteral("ks"), QStringLiteral("%1: outcome open, sent again under its id: ").arg(path.join(QLatin1Char('/'))) +
                                          loi_api::loiDeHieu(kq.loi).thongBao());
  }
  kq.ket = chuaRo(kq.loi) ? KetQua::Ket::chuaRo : KetQua::Ket::tuChoi;
  co_return kq;
}

MaGhi::MaGhi() : ma_(so_do_phong::maYeuCau()) {}

QString MaGhi::cho(const QString& khoa, const Json& than) {
  const bool lapLai = giu_ && khoa == khoa_ && than == than_;
  if (daDung_ && !lapLai) ma_ = so_do_phong::maYeuCau();
  daDung_ = true;
  giu_ = false;
  khoa_ = khoa;
  than_ = than;
  return ma_;
}

void MaGhi::ketQua(std::exception_ptr loi) { giu_ = chuaRo(loi); }

Json MaGhi::thanGui() const {
  Json b = Json::object();
  b["req_id"] = ma_.toStdString();
  if (than_.is_object())
    for (const auto& [k, v] : than_.items()) b[k] = v;
  return b;
}

QCoro::Task<KetQua> guiGhi(PosApi& api, std::shared_ptr<MaGhi> ma, QString khoa, Json than) {
  if (ma->coCho() && !(ma->khoa() == khoa && ma->than() == than)) {
    // The earlier write may have been carried out: found out first, under its own id.
    const QString khoaCu = ma->khoa();
    auto lai = gui(api, khoaCu.split(QLatin1Char('/')), ma->thanGui(), ma->token);
    const KetQua cu = co_await lai;
    if (cu.ket == KetQua::Ket::xong || cu.ket == KetQua::Ket::chuaRo) {
      if (cu.ket == KetQua::Ket::xong) ma->ketQua(nullptr);
      KetQua kq;
      kq.ket = cu.ket == KetQua::Ket::xong ? KetQua::Ket::truocXong : KetQua::Ket::truocChuaRo;
      kq.data = cu.data;
      kq.loi = cu.loi;
      co_return kq;
    }
    NhatKy::w(QStringLiteral("ks"), khoaCu + QStringLiteral(": refused when sent again, so it was not done"));
    ma->ketQua(nullptr);
  }
  Json body = Json::object();
  body["req_id"] = ma->cho(khoa, than).toStdString();
  ma->token = api.tokenHienTai();
  for (const auto& [k, v] : than.items()) body[k] = v;
  auto post = gui(api, khoa.split(QLatin1Char('/')), std::move(body), ma->token);
  KetQua kq = co_await post;
  ma->ketQua(kq.xong() ? nullptr : kq.loi);
  co_return kq;
}

QString tieuDeChuaRo() { return ngon_ngu::tr(QStringLiteral("Not confirmed")); }

QString chuChuaRo() {
  return ngon_ngu::tr(QStringLiteral(
      "The server did not answer, so it is not known yet whether this was saved. The next change here checks it first, so nothing is saved twice."));
}

QString tieuDeTruocXong() { return ngon_ngu::tr(QStringLiteral("This change was not saved")); }

QString chuTruocXong() {
  return ngon_ngu::tr(QStringLiteral(
      "The earlier change, whose answer had not arrived, was saved, so this one was not sent and is not saved. Look at the screen again, then make it again if it is still needed."));
}

QString tieuDeTruocChuaRo() { return tieuDeTruocXong(); }

QString chuTruocChuaRo() {
  return ngon_ngu::tr(QStringLiteral(
      "The earlier change's answer has still not arrived, so this one was not sent and is not saved. Try again once the server answers: the earlier change is checked first, so nothing is saved twice."));
}

}  // namespace ghi_phong
