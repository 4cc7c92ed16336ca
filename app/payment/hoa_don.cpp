#include "payment/hoa_don.h"

#include <stdexcept>
#include <utility>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "base/money.h"
#include "services/ty_gia.h"

namespace hoa_don {

namespace {

Json chuHoacNull(const std::optional<QString>& s) {
  if (!s || s->isEmpty()) return nullptr;
  return s->toStdString();
}

// The rate a converted amount was paid at: the store's rate r when the amount divided by it
// gives the base amount back to 4 decimals, else the amount over the base amount at full
// precision (rounding the amount to 4 decimals of a currency worth much more than the base moves
// it by up to 0.00005 of that currency: 1.27 đồng for a dollar at 25,400). An amount that rounds
// to 0 keeps r.
double tyGiaDaTra(double amount, double tienGoc, double r) {
  if (amount == 0 || tienGoc == 0) return r;
  try {
    if (lamTron4(amount / r) == lamTron4(tienGoc)) return r;
  } catch (const std::domain_error&) {
  }
  return amount / tienGoc;
}

// A payment line of a method in a currency: the amount converted from the base when the
// currency is another one, with the rate it was paid at.
Json dongTien(const QString& method, const QString& tienTe, double tienGoc, std::optional<qint64> stayId = {}) {
  const bool ngoai = tienTe != TyGia::goc;
  const double r = TyGia::cua(tienTe).value_or(1.0);
  // What was taken: the amount at its currency's decimals, as the payment dialog asked for it.
  const double amount = ngoai ? TyGia::tron(tienTe, lamTron4(tienGoc * r)) : lamTron4(tienGoc);
  Json o = Json::object();
  doc_json::themMoi(o, "method", method.toStdString());
  doc_json::themMoi(o, "currency", tienTe.toStdString());
  doc_json::themMoi(o, "amount", amount);
  if (stayId) doc_json::themMoi(o, "stay_id", *stayId);
  if (ngoai) doc_json::themMoi(o, "rate", tyGiaDaTra(amount, tienGoc, r));
  return o;
}

// The time as toString("yyyy-MM-dd HH:mm:ss") writes it.
std::string ngayGio(const QDateTime& t) {
  char b[19];
  if (!dong_ho::vietLuc(t, ' ', false, b)) return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  return std::string(b, sizeof b);
}

}  // namespace

Json maSo(const QString& text) {
  const QString t = text;
  const bool am = t.startsWith(QLatin1Char('-'));
  const QString so = am ? t.mid(1) : t;
  bool chiSo = !so.isEmpty();
  for (const QChar c : so) chiSo = chiSo && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  const bool chuan = chiSo && (so.size() == 1 || so[0] != QLatin1Char('0')) && !(am && so == QLatin1String("0"));
  if (chuan) {
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok) return n;
  }
  return t.toStdString();
}

Json dongMon(const CartLine& line, const QDateTime& luc) {
  Json o = Json::object();
  doc_json::themMoi(o, "product_id", maSo(line.productId));
  doc_json::themMoi(o, "variation_id", maSo(line.variationId));
  doc_json::themMoi(o, "quantity", line.qty);
  doc_json::themMoi(o, "unit_price", line.price);
  doc_json::themMoi(o, "unit_price_inc_tax", line.price);
  doc_json::themMoi(o, "item_tax", 0);
  doc_json::themMoi(o, "tax_id", nullptr);
  if (line.coTinhGio())
    doc_json::themMoi(o, "note",
                      (line.moTaGio(luc) + QStringLiteral(" · ") + QString::number(line.qty) + QStringLiteral(" × ") +
                       line.luatGio->t)
                          .toStdString());
  // What the bill printed of the line: its text, the cashier's note, its own discount.
  doc_json::themMoi(o, "label", line.display(luc).toStdString());
  if (!line.note.trimmed().isEmpty()) doc_json::themMoi(o, "line_note", line.note.toStdString());
  if (line.reduction() > 0) doc_json::themMoi(o, "discount", line.reduction());
  return o;
}

Json dongTra(const KetQuaTra& kq, double s) {
  Json out = Json::array();
  if (kq.cach == QLatin1String("credit") || kq.cach == QLatin1String("deposit")) return out;
  if (kq.truThe) {
    Json the = kq.truThe->dongThanhToan();
    // The card as the bill names it: its holder and its balance after the charge.
    the["holder"] = kq.truThe->chuThe.toStdString();
    the["balance"] = kq.truThe->soDu;
    out.push_back(std::move(the));
    const double rest = s - kq.truThe->tienTru;
    if (rest > 0.00005) out.push_back(dongTien(QStringLiteral("cash"), kq.tienTe, rest));
    return out;
  }
  if (kq.phong) {
    Json phong = dongTien(QStringLiteral("room_charge"), kq.tienTe, s, kq.phong->stayId);
    phong["stay_code"] = kq.phong->code.toStdString();
    phong["room_label"] = kq.phong->nhan().toStdString();
    out.push_back(std::move(phong));
    return out;
  }
  out.push_back(dongTien(kq.cach, kq.tienTe, s));
  return out;
}

Json taoHoaDon(const DauVaoHoaDon& v) {
  if (v.ketQua.isEmpty()) throw std::invalid_argument("an invoice needs a payer");
  if (v.phan.size() != v.ketQua.size()) throw std::invalid_argument("one share per payer");
  const KetQuaTra& dau = v.ketQua.first();
  const TongDon& t = v.tong;

  Json o = Json::object();
  doc_json::themMoi(o, "invoice_code", v.soHoaDon.toStdString());
  doc_json::themMoi(o, "location_id", v.locationId);
  doc_json::themMoi(o, "status", "final");
  doc_json::themMoi(o, "franchise_id", v.franchiseId ? Json(*v.franchiseId) : Json(nullptr));
  doc_json::themMoi(o, "order_code", chuHoacNull(v.orderCode));
  doc_json::themMoi(o, "transaction_date", ngayGio(v.luc));
  doc_json::themMoi(o, "table_name", (QStringLiteral("Table ") + QString::number(v.soBan)).toStdString());
  doc_json::themMoi(o, "customer_name",
                    dau.khachNo ? Json(dau.khachNo->ten.toStdString()) : chuHoacNull(v.customerName));
  if (dau.khachNo && !dau.khachNo->id.isEmpty()) doc_json::themMoi(o, "contact_id", maSo(dau.khachNo->id));
  else if (v.khachId && !v.khachId->isEmpty()) doc_json::themMoi(o, "contact_id", maSo(*v.khachId));
  if (dau.cach == QLatin1String("credit")) doc_json::themMoi(o, "on_credit", true);
  doc_json::themMoi(o, "order_note", chuHoacNull(v.note));
  doc_json::themMoi(o, "surcharge", t.surchargeVal);
  doc_json::themMoi(o, "final_total", t.total);
  doc_json::themMoi(o, "total_before_tax", lamTron4(t.subtotal - t.reduction + t.surchargeVal));
  doc_json::themMoi(o, "tax_amount", t.vatVal);
  if (t.kmBan) {
    Json km = Json::object();
    doc_json::themMoi(km, "id", t.kmBan->khuyenMai.id);
    doc_json::themMoi(km, "name", t.kmBan->khuyenMai.name.toStdString());
    doc_json::themMoi(km, "amount", t.giamKm);
    doc_json::themMoi(o, "promotion", std::move(km));
  }
  if (v.diem) {
    Json d = Json::object();
    doc_json::themMoi(d, "req_id", v.diem->req.toStdString());
    doc_json::themMoi(d, "points", v.diem->diem);
    doc_json::themMoi(d, "amount", v.diem->tien);
    doc_json::themMoi(o, "points", std::move(d));
  }
  Json items = Json::array();
  const QList<tong_don::PhanDong> phan = tong_don::phanTheoDong(v.lines, t, TyGia::soLe(TyGia::goc));
  for (qsizetype i = 0; i < v.lines.size(); ++i) {
    Json it = dongMon(v.lines[i], v.luc);
    // What the guest paid for the line, for a return's refund: after the keys read before it.
    doc_json::themMoi(it, "line_discount", phan[i].giam);
    doc_json::themMoi(it, "line_net", phan[i].thucTra);
    items.push_back(std::move(it));
  }
  doc_json::themMoi(o, "items", std::move(items));

  Json payments = Json::array();
  if (v.cocDung > 0) {
    Json d = Json::object();
    doc_json::themMoi(d, "method", "deposit");
    doc_json::themMoi(d, "deposit_id", v.coc ? Json(v.coc->id) : Json(nullptr));
    doc_json::themMoi(d, "amount", v.cocDung);
    doc_json::themMoi(d, "currency", TyGia::goc.toStdString());
    // The part of the deposit given back, as the bill says it.
    if (v.coc && v.coc->tien - v.cocDung > 0.00005) doc_json::themMoi(d, "change", lamTron4(v.coc->tien - v.cocDung));
    payments.push_back(std::move(d));
  }
  const qsizetype n = v.ketQua.size();
  for (qsizetype i = 0; i < n; ++i) {
    const KetQuaTra& k = v.ketQua[i];
    Json lines = dongTra(k, v.phan[i]);
    // Which guest of a split paid the line, and what the payer tendered and got back (on its
    // last line, the one in the currency tendered), as the bill prints them.
    for (Json& line : lines)
      if (n > 1) line["guest"] = i + 1;
    if (!lines.empty() && k.tienNhan > 0) {
      lines.back()["tendered"] = k.tienNhan;
      lines.back()["change"] = k.tienThoi;
    }
    for (Json& line : lines) payments.push_back(std::move(line));
  }
  doc_json::themMoi(o, "payments", std::move(payments));
  return o;
}

}  // namespace hoa_don
