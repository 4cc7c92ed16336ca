/*
 * Sends hotel writes in such a way that a lost answer leads neither to a double entry nor to a
 * false "not saved". gui posts a body at most twice under one request id and sorts the end into
 * done, refused or open. guiGhi adds the memory of a MaGhi, settling an earlier open write before
 * a different one leaves, while guiGiu takes a write that already has its id; both go through a
 * ViecGhiPhong when given one. The shift's hooks and the set of ids already sent are process-wide
 * and unlocked, so all calls belong on one thread.
 */
#include "hotel/ghi_phong.h"

#include <cmath>

#include <QPointer>
#include <QSet>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "hotel/so_do_phong.h"
#include "hotel/viec_ghi_phong.h"
#include "i18n/ngon_ngu.h"

namespace ghi_phong {

// No exception means no open outcome. A failure not recognised as a refusal counts as open, which
// is the cautious reading.
bool chuaRo(std::exception_ptr loi) { return loi && !loi_api::biTuChoi(loi); }

namespace {

SoCa& soCa() {
  static SoCa s;
  return s;
}

// The request ids sent in this run: a repeat of one is not a new write.
QSet<QString>& daGui() {
  static QSet<QString> s;
  return s;
}

// Missing, non-finite or oversized amounts become 0, which tienKet treats as no money moved.
// Negative amounts pass, as refunds need them.
double soTien(const Json& o, const char* key) {
  const std::optional<double> x = doc_json::soThuc(o, key);
  return x && std::isfinite(*x) && std::abs(*x) <= kTienNhapToiDa ? *x : 0.0;
}

// A missing or empty method counts as cash.
QString cachCua(const Json& o, const char* key) {
  const QString c = doc_json::chuoi(o, key).value_or(QString());
  return c.isEmpty() ? QStringLiteral("cash") : c;
}

}  // namespace

QList<TienKet> tienKet(const QStringList& path, const Json& body) {
  QList<TienKet> out;
  if (!body.is_object()) return out;
  // Matches a path segment by segment, with "" standing for any segment: {"stays", "", "payment"}
  // fits stays/42/payment but not stays/payment, whose length differs.
  const auto la = [&](std::initializer_list<const char*> ten) {
    if (path.size() != qsizetype(ten.size())) return false;
    qsizetype i = 0;
    for (const char* t : ten) {
      if (*t && path[i] != QLatin1String(t)) return false;
      ++i;
    }
    return true;
  };
  if (la({"stays", "", "payment"}) || la({"bookings", "", "deposit"})) {
    if (const double t = soTien(body, "amount"); t != 0) out.append({cachCua(body, "method"), t});
  } else if (la({"stays", "", "checkout"}) || la({"checkout-group"})) {
    double con = soTien(body, "balance_seen");
    if (const Json* ps = doc_json::truong(body, "payments"); ps && ps->is_array())
      for (const Json& p : *ps) {
        if (!p.is_object()) continue;
        const QString c = cachCua(p, "method");
        double t = soTien(p, "amount");
        // Cash above the balance is the change, handed back from the drawer.
        if (c == QLatin1String("cash") && con > 0 && t > con) t = con;
        // What is left of the balance shrinks with each payment, in array order. With 80 due, 50
        // by card leaves 30, so 50 in cash after it is capped at 30 and the result is card 50,
        // cash 30.
        con -= t;
        if (t != 0) out.append({c, t});
      }
  } else if (la({"checkin"}) || la({"bookings"})) {
    // Only a positive deposit counts here, whereas the payment branch above also keeps negative
    // amounts.
    if (const double t = soTien(body, "deposit"); t > 0) out.append({cachCua(body, "deposit_method"), t});
  }
  return out;
}

void datSoCa(SoCa s) { soCa() = std::move(s); }

// The owner check keeps a screen that closes late from clearing the hooks a newer screen has set.
void boSoCa(const void* chu) {
  if (soCa().chu == chu) soCa() = SoCa{};
}

QCoro::Task<KetQua> gui(PosApi& api, QStringList path, Json body, std::optional<QString> token, bool lapLai) {
  // Read before the first wait, so a sign-out while the gate is being asked does not change the
  // session this write goes under.
  if (!token) token = api.tokenHienTai();
  KetQua kq;
  bool mo = false;  // the outcome stays open
  const bool coTien = !tienKet(path, body).isEmpty();
  const QString req = doc_json::chuoi(body, "req_id").value_or(QString());
  // A write without an id cannot be recognised as a repeat, so it is asked about unless lapLai is
  // set.
  if (coTien && soCa().chan && !lapLai && (req.isEmpty() || !daGui().contains(req))) {
    auto hoi = soCa().chan();
    if (const std::optional<QString> vi = co_await hoi) {
      // Refused before it leaves: nothing was done.
      kq.ket = KetQua::Ket::tuChoi;
      kq.loi = std::make_exception_ptr(PosApiException(QStringLiteral("SHIFT_NOT_STARTED"), *vi));
      co_return kq;
    }
  }
  // Recorded before sending and kept whatever the outcome, so a retry under the same id passes the
  // gate even if the shift has changed since.
  if (!req.isEmpty()) daGui().insert(req);
  for (int lan = 0; lan < 2; ++lan) {
    kq.loi = nullptr;
    try {
      auto post = api.guiPhong(path, body, token);
      kq.data = co_await post;
      kq.ket = KetQua::Ket::xong;
      // The hooks are looked up again after the wait, so whoever has them set now is told, not
      // whoever had them when the write began.
      if (coTien && soCa().daXong) soCa().daXong(path, body);
      co_return kq;
    } catch (...) {
      kq.loi = std::current_exception();
    }
    // The repeat of an open write refused as a session: the first may have been carried out.
    mo = chuaRo(kq.loi) || (lan == 1 && loi_api::phienBiTuChoi(kq.loi));
    // A clear refusal ends the loop. A 401 on the first try is therefore a refusal, but a time-out
    // followed by a 401 leaves mo true: the second answer says nothing about what the first try
    // did.
    if (!chuaRo(kq.loi)) break;
    if (lan == 0)
      NhatKy::w(QStringLiteral("ks"), QStringLiteral("%1: outcome open, sent again under its id: ").arg(path.join(QLatin1Char('/'))) +
                                          loi_api::loiDeHieu(kq.loi).thongBao());
  }
  kq.ket = mo ? KetQua::Ket::chuaRo : KetQua::Ket::tuChoi;
  if (mo && !chuaRo(kq.loi))
    NhatKy::w(QStringLiteral("ks"), QStringLiteral("%1: the repeat was refused as a session, so the outcome stays open: ")
                                            .arg(path.join(QLatin1Char('/'))) +
                                        loi_api::loiDeHieu(kq.loi).thongBao());
  co_return kq;
}

MaGhi::MaGhi() : ma_(so_do_phong::maYeuCau()) {}

// Has to be followed by ketQua(), since giu_ is cleared here until the outcome is known. The same
// body gets the old id only after an open outcome; after a finished one it is a new write with a
// new id, so two equal payments made on purpose both count.
QString MaGhi::cho(const QString& khoa, const Json& than) {
  const bool lapLai = giu_ && khoa == khoa_ && than == than_;
  if (daDung_ && !lapLai) ma_ = so_do_phong::maYeuCau();
  daDung_ = true;
  giu_ = false;
  khoa_ = khoa;
  than_ = than;
  return ma_;
}

void MaGhi::ketQua(bool mo) { giu_ = mo; }

// The fields are copied after the id, so than_ must not hold a "req_id" of its own: it would
// replace this one.
Json MaGhi::thanGui() const {
  Json b = Json::object();
  b["req_id"] = ma_.toStdString();
  if (than_.is_object())
    for (const auto& [k, v] : than_.items()) b[k] = v;
  return b;
}

// req serves only the kept job. On the direct path body is posted as it stands, so it must already
// carry the id.
QCoro::Task<KetQua> guiGiu(PosApi& api, QString req, QStringList path, Json body, Giu giu) {
  if (!giu.viec) {
    auto post = gui(api, std::move(path), std::move(body));
    co_return co_await post;
  }
  ViecGhiPhong::Viec v;
  v.req = std::move(req);
  v.duong = std::move(path);
  v.than = std::move(body);
  v.moTa = std::move(giu.moTa);
  auto post = giu.viec->gui(api, std::move(v), std::nullopt, std::move(giu.conXem));
  co_return co_await post;
}

// ma is shared, so the ids outlive a panel that closes during the wait. An identical write after
// an open one skips the settling and gets its old id back from cho().
QCoro::Task<KetQua> guiGhi(PosApi& api, std::shared_ptr<MaGhi> ma, QString khoa, Json than, Giu giu) {
  // Kept only while the list lives (the process's own does).
  const QPointer<ViecGhiPhong> viec(giu.viec);
  if (ma->coCho() && !(ma->khoa() == khoa && ma->than() == than)) {
    // The earlier write may have been carried out: found out first, under its own id (kept, it
    // keeps what it is).
    const QString khoaCu = ma->khoa();
    KetQua cu;
    if (viec) {
      ViecGhiPhong::Viec v;
      v.req = ma->ma();
      v.duong = khoaCu.split(QLatin1Char('/'));
      v.than = ma->thanGui();
      // Goes under the earlier write's token, so it reaches the session that write was made in.
      // conXem is copied, not moved, because the new write below still needs it.
      auto lai = viec->gui(api, std::move(v), ma->token, giu.conXem);
      cu = co_await lai;
    } else {
      auto lai = gui(api, khoaCu.split(QLatin1Char('/')), ma->thanGui(), ma->token);
      cu = co_await lai;
    }
    if (cu.ket == KetQua::Ket::xong || cu.ket == KetQua::Ket::chuaRo) {
      // Only a finished write is released. One that is still open stays held, so the next call
      // checks it again.
      if (cu.ket == KetQua::Ket::xong) ma->ketQua(false);
      KetQua kq;
      kq.ket = cu.ket == KetQua::Ket::xong ? KetQua::Ket::truocXong : KetQua::Ket::truocChuaRo;
      kq.data = cu.data;
      kq.loi = cu.loi;
      co_return kq;
    }
    NhatKy::w(QStringLiteral("ks"), khoaCu + QStringLiteral(": refused when sent again, so it was not done"));
    ma->ketQua(false);
  }
  Json body = Json::object();
  const QString req = ma->cho(khoa, than);
  body["req_id"] = req.toStdString();
  // Replaced only now, as settling the earlier write above needed its old token.
  ma->token = api.tokenHienTai();
  for (const auto& [k, v] : than.items()) body[k] = v;
  KetQua kq;
  // Tested again because the list may have gone while the earlier write was being settled; the
  // write then goes out directly.
  if (viec) {
    ViecGhiPhong::Viec v;
    v.req = req;
    v.duong = khoa.split(QLatin1Char('/'));
    v.than = std::move(body);
    v.moTa = std::move(giu.moTa);
    auto post = viec->gui(api, std::move(v), ma->token, std::move(giu.conXem));
    kq = co_await post;
  } else {
    auto post = gui(api, khoa.split(QLatin1Char('/')), std::move(body), ma->token);
    kq = co_await post;
  }
  // An open outcome keeps the id for the next write.
  ma->ketQua(kq.ket == KetQua::Ket::chuaRo);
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

// Shares its title with truocXong because in both cases this change was not sent; only the text
// differs.
QString tieuDeTruocChuaRo() { return tieuDeTruocXong(); }

QString chuTruocChuaRo() {
  return ngon_ngu::tr(QStringLiteral(
      "The earlier change's answer has still not arrived, so this one was not sent and is not saved. Try again once the server answers: the earlier change is checked first, so nothing is saved twice."));
}

}  // namespace ghi_phong
