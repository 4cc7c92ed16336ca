#include "print/thu_tren_bill.h"

#include <QMap>

#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"

namespace thu_tren_bill {

namespace {

bool la(const QString& s, const char* k) { return s == QLatin1String(k); }

// The name a payer's method is shown by, in the print language: its room for a room charge.
QString tenCach(const TraTrenBill& k) {
  if (la(k.cach, "room_charge") && !k.maPhong.isEmpty()) return ngon_ngu::tr(QStringLiteral("Room {0}"), {k.maPhong});
  const QString cach = k.coThe ? QStringLiteral("prepaid") : k.cach;
  return NgonNgu::dich(so_tien_in::tenCach(cach));
}

// A payer that pays money at the till (not the deposit nor a sale on credit).
bool traTien(const TraTrenBill& k) { return !la(k.cach, "credit") && !la(k.cach, "deposit"); }

// A card code as the bill shows it: "****" and its last 4 characters when it has 5 or more.
QString che(const QString& ma) { return ma.size() < 5 ? ma : QStringLiteral("****") + ma.right(4); }

QString chu(const Json& o, const char* k) { return doc_json::vanBan(o, k).value_or(QString()).trimmed(); }
double so(const Json& o, const char* k) { return man_hinh_ban::soHd(doc_json::giaTri(o, k)); }

// The key of a method the back end names by its label ("Cash", "Bank transfer").
QString maCach(const Json& p) {
  const QString ma = chu(p, "method_code");
  if (!ma.isEmpty()) return ma;
  const QString ten = chu(p, "method");
  for (const char* k : {"cash", "bank_transfer", "card", "prepaid", "room_charge", "credit", "deposit"})
    if (ten.compare(so_tien_in::tenCach(QString::fromLatin1(k)), Qt::CaseInsensitive) == 0 || ten == QLatin1String(k))
      return QString::fromLatin1(k);
  if (ten.compare(QLatin1String("Customer debt"), Qt::CaseInsensitive) == 0) return QStringLiteral("debt");
  return ten.isEmpty() ? QStringLiteral("cash") : ten;
}

}  // namespace

QString tien(const QString& dinhDang, double x, const QString& code, bool coMa) {
  const QString c = code.isEmpty() ? TyGia::goc : code;
  const QString t = mau_hoa_don::dinhDangSo(dinhDang, x, TyGia::soLe(c));
  return coMa ? t + QLatin1Char(' ') + c : t;
}

GiaTriHoaDon giaTri(const ThuTrenBill& thu) {
  GiaTriHoaDon v;
  if (thu.nguoiTra.size() != 1 || thu.khachNo) return v;
  const TraTrenBill& k = thu.nguoiTra.first();
  if (!traTien(k)) return v;
  const QString c = k.tienTe.isEmpty() ? TyGia::goc : k.tienTe;
  const auto gia = [&c](double x) { return so_tien_in::chu(x, TyGia::soLe(c)) + QLatin1Char(' ') + c; };
  const bool nhan = k.tienNhan > 0;
  v.dat(QStringLiteral("pay_amount"), gia(nhan ? k.tienNhan : k.phanTienTe) + QStringLiteral("\n(") + tenCach(k) + QLatin1Char(')'));
  if (nhan) v.dat(QStringLiteral("change"), gia(k.tienThoi));
  return v;
}

QStringList dong(const ThuTrenBill& thu, const QString& dinhDang) {
  QStringList out;
  const auto goc = [&](double x) { return tien(dinhDang, x); };
  if (thu.cocDung > 0) out << ngon_ngu::tr(QStringLiteral("Deposit paid: {0}"), {goc(thu.cocDung)});
  if (thu.cocThoi > 0) out << ngon_ngu::tr(QStringLiteral("Deposit change returned: {0}"), {goc(thu.cocThoi)});
  const int n = int(thu.nguoiTra.size());
  if (!thu.khachNo && n > 1) {
    out << ngon_ngu::tr(QStringLiteral("SPLIT EQUALLY: {0} guests"), {n});
    for (int j = 0; j < n; ++j) {
      const TraTrenBill& k = thu.nguoiTra[j];
      // The share in the base currency, the method by its shown name, the share in the currency
      // the guest paid in when another one; then what the guest tendered and got back, in it.
      out << ngon_ngu::tr(QStringLiteral("Guest {0}/{1}: {2}"),
                          {j + 1, n, tien(dinhDang, k.phan, QString(), true) + QStringLiteral(" · ") + tenCach(k)});
      if (!k.tienTe.isEmpty() && k.tienTe != TyGia::goc) out << QStringLiteral("  = ") + tien(dinhDang, k.phanTienTe, k.tienTe, true);
      if (k.tienNhan > 0)
        out << ngon_ngu::tr(QStringLiteral("  Tendered {0} · change {1}"),
                            {tien(dinhDang, k.tienNhan, k.tienTe, true), tien(dinhDang, k.tienThoi, k.tienTe, true)});
    }
  }
  if (thu.khachNo) {
    const auto no = [&](double x) { return tien(dinhDang, x, QString(), true); };
    out << ngon_ngu::tr(QStringLiteral("ON CREDIT: {0}"), {*thu.khachNo});
    out << ngon_ngu::tr(QStringLiteral("Amount owed: {0}"), {no(thu.tong)});
    if (thu.noTruoc) {
      out << ngon_ngu::tr(QStringLiteral("Previous debt: {0}"), {no(*thu.noTruoc)});
      out << ngon_ngu::tr(QStringLiteral("TOTAL DEBT: {0}"), {no(*thu.noTruoc + thu.tong)});
    }
    out << ngon_ngu::tr(QStringLiteral("Signature: ...................."));
  }
  return out;
}

std::optional<QString> khach(std::optional<QString> customer, const ThuTrenBill& thu, const QString& dinhDang) {
  for (const TraTrenBill& k : thu.nguoiTra) {
    if (la(k.cach, "room_charge") && !k.nhanPhong.isEmpty()) {
      const QString cu = customer.value_or(QString());
      const QString truoc =
          thu.nguoiTra.size() >= 2 && cu.contains(QLatin1String("CHARGED TO ROOM")) ? cu + QStringLiteral(" · ") : QString();
      customer = truoc + k.nhanPhong + QStringLiteral(" — CHARGED TO ROOM");
    }
    if (k.coThe) {
      const QString base = customer && !customer->isEmpty() ? *customer : k.chuThe;
      customer = base + QStringLiteral(" · PREPAID ") + k.maThe + QStringLiteral(" -") + tien(dinhDang, k.tienThe) +
                 QStringLiteral(" · BAL ") + tien(dinhDang, k.soDuThe);
    }
  }
  if (thu.khachNo) customer = *thu.khachNo + QStringLiteral(" — ON CREDIT");
  return customer;
}

ThuTrenBill tuChiTiet(const Json& chiTiet) {
  const Json& inv = doc_json::giaTri(chiTiet, "invoice");
  ThuTrenBill thu;
  thu.tong = so(inv, "final_total");
  if (doc_json::giaTri(inv, "on_credit") == Json(true)) thu.khachNo = chu(inv, "customer");
  const Json& pays = doc_json::giaTri(chiTiet, "payments");
  if (!pays.is_array()) return thu;
  QList<qint64> thuTu;           // the guests in the order they first appear
  QMap<qint64, TraTrenBill> theoKhach;
  QMap<qint64, double> heSoCua;  // units of the guest's currency per unit of the base
  for (const Json& p : pays) {
    if (!p.is_object()) continue;
    const QString cach = maCach(p);
    const double tienGoc = so(p, "amount");
    if (cach == QLatin1String("deposit")) {
      thu.cocDung += tienGoc;
      thu.cocThoi += so(p, "change");
      continue;
    }
    const qint64 g = doc_json::soNguyenHoacChu(p, "guest").value_or(1);
    if (!theoKhach.contains(g)) thuTu << g;
    TraTrenBill& k = theoKhach[g];
    const QString tienTe = chu(p, "currency").toUpper();
    const double tienTeTra = doc_json::giaTri(p, "currency_amount").is_number() ? so(p, "currency_amount") : tienGoc;
    k.phan += tienGoc;
    if (cach == QLatin1String("prepaid")) {
      k.coThe = true;
      k.maThe = che(chu(p, "card_code"));
      k.chuThe = chu(p, "holder");
      k.tienThe = tienGoc;
      k.soDuThe = so(p, "balance");
      if (k.cach.isEmpty()) k.cach = cach;
    } else {
      // The payer's own method and currency are those of the line that is not the card.
      k.cach = cach;
      k.tienTe = tienTe.isEmpty() ? TyGia::goc : tienTe;
      heSoCua[g] = tienGoc != 0 ? tienTeTra / tienGoc : 1.0;
    }
    if (cach == QLatin1String("room_charge")) {
      k.maPhong = chu(p, "stay_code");
      k.nhanPhong = chu(p, "room_label");
    }
    if (doc_json::giaTri(p, "tendered").is_number()) {
      k.tienNhan = so(p, "tendered");
      k.tienThoi = so(p, "change");
    }
  }
  for (const qint64 g : thuTu) {
    TraTrenBill k = theoKhach.value(g);
    // A card alone is paid in the base currency.
    if (k.tienTe.isEmpty()) k.tienTe = TyGia::goc;
    k.phanTienTe = k.tienTe == TyGia::goc ? k.phan : k.phan * heSoCua.value(g, 1.0);
    thu.nguoiTra << k;
  }
  return thu;
}

}  // namespace thu_tren_bill
