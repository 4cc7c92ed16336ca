/*
 * Turns the sales screen's values into display-ready JSON, with amounts already formatted and
 * labels translated. A table with lines gets the breakdown, the total and its conversions; an
 * empty table gets the thank-you instead while the last payment is recent. The store name, table
 * name, item list and captions are written in both cases.
 */
#include "order/anh_khach.h"

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "services/ty_gia.h"

namespace {

std::string u8(const QString& t) { return t.toStdString(); }
std::string tienHai(double x) { return u8(tienHien(x)); }
std::string tienTru(double x) { return "-" + tienHai(x); }

}  // namespace

namespace anh_khach {

Json lap(const DauVaoAnhKhach& vao) {
  Json out = Json::object();
  // A missing name and one of spaces only both end in the fixed fallback.
  const QString quan = vao.tenQuan ? vao.tenQuan->trimmed() : QString();
  out["quan"] = u8(quan.isEmpty() ? QStringLiteral("Vantiro POS") : quan);
  out["ban"] = u8(NgonNgu::dich(vao.tenBan));
  Json mon = Json::array();
  for (const CartLine& l : vao.lines)
    mon.push_back({{"ten", u8(l.display(vao.bayGio, true))}, {"sl", l.qty}, {"tien", tienHai(l.thanhTien() - l.reduction())}});
  out["mon"] = std::move(mon);
  const TongDon& t = vao.tong;
  if (!vao.lines.isEmpty()) {
    Json dong = Json::array();
    auto them = [&dong](const QString& nhan, const std::string& gia) { dong.push_back(Json::array({u8(nhan), gia})); };
    them(NgonNgu::dich("Product amount"), tienHai(t.subtotal));
    // Reductions are held as positive amounts and get their minus from tienTru; a zero one has no
    // row.
    if (t.giamTay > 0) them(NgonNgu::dich("Product reduction"), tienTru(t.giamTay));
    if (t.giamKm > 0) them(NgonNgu::dich("Promotion"), tienTru(t.giamKm));
    if (t.tienDiem > 0) them(NgonNgu::dich(vao.tenDiem), tienTru(t.tienDiem));
    if (t.surchargeVal > 0) them(NgonNgu::dich("Surcharge"), tienHai(t.surchargeVal));
    if (t.vatPct > 0) them(ngon_ngu::tr("VAT ({0}%)", {dangTien(t.vatPct, 0)}), tienHai(t.vatVal));
    out["dong"] = std::move(dong);
    out["tong"] = tienHai(t.total) + " " + u8(vao.tienGoc);
    Json doi = Json::array();
    for (const QString& code : TyGia::tienQuan(vao.quyDoi)) {
      if (code == vao.tienGoc) continue;
      const std::optional<double> rate = TyGia::cua(code);
      // A currency without a rate is left out, so no conversion is shown for it.
      if (!rate) continue;
      // The rate multiplies the base total: 200 at a rate of 0.5 shows 100.
      doi.push_back("≈ " + u8(TyGia::dang(code, t.total * *rate)));
    }
    out["doi"] = std::move(doi);
  } else if (vao.vuaThanhToan && vao.vuaThanhToan->first.msecsTo(vao.bayGio) / 1000 < kGiayCamOn) {
    // Whole seconds are compared: 11,999 ms counts as 11 and still shows, 12,000 ms does not.
    out["camOn"] = u8(vao.vuaThanhToan->second);
  }
  out["nhan"] = {{"tong", u8(NgonNgu::dich("Total Amount"))},
                 {"chao", u8(NgonNgu::dich("Welcome"))},
                 {"camOn", u8(NgonNgu::dich("Thank you!"))},
                 {"daTra", u8(NgonNgu::dich("Paid"))}};
  return out;
}

}  // namespace anh_khach
