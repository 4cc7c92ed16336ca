/*
 * Reads invoice rows and details from JSON and turns them into display texts, colours and amounts.
 * Fields of an unexpected type become empty text or zero instead of failing. The largest step
 * splits an invoice total into lines, discounts, surcharge and VAT, deriving what the detail does
 * not name; the date functions parse, shorten and keep the search range in order.
 */
#include "order/tim_hoa_don.h"

#include <cmath>

#include "base/money.h"
#include "order/man_hinh_ban.h"
#include "services/ty_gia.h"

namespace tim_hoa_don {

QDateTime docGio(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // The whole text has to match a format, so the form with seconds and the one without are tried
  // in turn.
  for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
    const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
  // A time with a zone is shown in local time, as the till's own times are.
  if (d.isValid() && d.timeSpec() != Qt::LocalTime) d = d.toLocalTime();
  return d;
}

QString ngayGon(const QString& text, const QDate& homNay) {
  const QDateTime d = docGio(text);
  if (!d.isValid()) return text.left(16);
  return d.toString(d.date().year() == homNay.year() ? QStringLiteral("dd/MM HH:mm") : QStringLiteral("dd/MM/yy HH:mm"));
}

void KhoangNgay::chonTu(const QDate& ngay) {
  // Only the day changes; the time of day is kept, and an end not yet set starts at midnight.
  tu = QDateTime(ngay, tu.isValid() ? tu.time() : QTime(0, 0));
  if (den.date() < ngay) den = QDateTime(ngay, den.isValid() ? den.time() : QTime(0, 0));
}

void KhoangNgay::chonDen(const QDate& ngay) {
  den = QDateTime(ngay, den.isValid() ? den.time() : QTime(0, 0));
  if (ngay < tu.date()) tu = QDateTime(ngay, tu.isValid() ? tu.time() : QTime(0, 0));
}

QDate ngayDau(const QDateTime& now) { return now.date().addDays(-730); }
QDate ngayCuoi(const QDateTime& now) { return now.date().addDays(1); }

QString chu(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number()) return doc_json::vanBan(v).value_or(QString());
  return {};
}

bool daHuy(const Json& row) { return chu(doc_json::giaTri(row, "status")) == QLatin1String("cancelled"); }

QRgb mauTrangThai(const QString& status) {
  if (status == QLatin1String("cancelled")) return 0xFFEF5350;
  if (status == QLatin1String("paid")) return 0xFF4ADE80;
  return 0xFFFBBF24;
}

QString chuThanhToan(const Json& p) {
  const QString goc = tienHien(man_hinh_ban::soHd(doc_json::giaTri(p, "amount")));
  const QString tienTe = chu(doc_json::giaTri(p, "currency")).trimmed().toUpper();
  const Json& soTien = doc_json::giaTri(p, "currency_amount");
  // The store's amount stands alone unless both a foreign currency and a numeric amount in it are
  // present.
  if (tienTe.isEmpty() || tienTe == TyGia::goc || !soTien.is_number()) return goc;
  return TyGia::dang(tienTe, man_hinh_ban::soHd(soTien)) + QStringLiteral(" (") + goc + QLatin1Char(')');
}

QString chuSl(double qty) {
  // Below 1e15 a whole double converts to qint64 exactly. The plain conversion below keeps six
  // significant digits and would write 1000000 as 1e+06.
  if (std::isfinite(qty) && qty == std::floor(qty) && std::abs(qty) < 1e15) return QString::number(qint64(qty));
  return QString::number(qty);
}

TienChiTiet tienChiTiet(const Json& chiTiet) {
  using man_hinh_ban::soHd;
  const Json& inv = doc_json::giaTri(chiTiet, "invoice");
  TienChiTiet t;
  double hang = 0;
  bool coDong = false;
  if (const Json& l = doc_json::giaTri(chiTiet, "lines"); l.is_array())
    for (const Json& x : l)
      if (x.is_object()) {
        // Tells a detail without lines from one whose lines add up to zero.
        coDong = true;
        hang += soHd(doc_json::giaTri(x, "qty")) * soHd(doc_json::giaTri(x, "price"));
      }
  hang = lamTron4(hang);
  t.tong = soHd(doc_json::giaTri(inv, "final_total"));
  t.vat = soHd(doc_json::giaTri(inv, "tax_amount"));
  const double giam = soHd(doc_json::giaTri(inv, "discount_amount"));
  if (const Json& km = doc_json::giaTri(inv, "promotion"); km.is_object()) {
    t.km = chu(doc_json::giaTri(km, "name"));
    t.giamKm = soHd(doc_json::giaTri(km, "amount"));
  }
  if (const Json& d = doc_json::giaTri(inv, "points"); d.is_object()) {
    t.diem = doc_json::soNguyenHoacChu(d, "points").value_or(0);
    t.tienDiem = soHd(doc_json::giaTri(d, "amount"));
  }
  // The discount the detail names holds the promotion and the points.
  t.giam = std::max(0.0, lamTron4(giam - t.giamKm - t.tienDiem));
  // A total of 108 with a discount of 10 and VAT of 8 gives 110; if the lines make 100 and no
  // surcharge is named, the surcharge becomes 10.
  const double truocGiam = lamTron4(t.tong + giam - t.vat);  // lines and surcharge
  const Json& phuThu = doc_json::giaTri(inv, "surcharge");
  // A named surcharge is taken as it is, even 0. Otherwise one is derived only when the gap
  // exceeds 0.005, so rounding noise does not show up as a surcharge.
  if (phuThu.is_number() || phuThu.is_string()) {
    t.phuThu = soHd(phuThu);
    t.hang = coDong ? hang : lamTron4(truocGiam - t.phuThu);
  } else if (coDong && truocGiam - hang > 0.005) {
    t.hang = hang;
    t.phuThu = lamTron4(truocGiam - hang);
  } else {
    t.hang = coDong ? hang : truocGiam;
  }
  return t;
}

QString trangThaiHien(const Json& row) {
  using man_hinh_ban::soHd;
  const QString st = chu(doc_json::giaTri(row, "status"));
  if (st != QLatin1String("paid")) return st;
  const Json& paid = doc_json::giaTri(row, "paid");
  // Without a paid amount the status stays; reading it as 0 would show the sale as on credit.
  if (!paid.is_number() && !paid.is_string()) return st;
  // Below the total by more than half the currency's smallest unit.
  const double thieu = soHd(doc_json::giaTri(row, "total")) - soHd(paid);
  // With two decimals the limit is 0.005: a shortfall of 0.01 counts, floating-point noise does
  // not.
  return thieu > 0.5 * std::pow(10.0, -soLeGoc()) ? QStringLiteral("On credit") : st;
}

}  // namespace tim_hoa_don
