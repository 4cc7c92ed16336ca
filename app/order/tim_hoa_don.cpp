#include "order/tim_hoa_don.h"

#include <cmath>

#include "base/money.h"
#include "order/man_hinh_ban.h"
#include "services/ty_gia.h"

namespace tim_hoa_don {

QDateTime docGio(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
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
  if (tienTe.isEmpty() || tienTe == TyGia::goc || !soTien.is_number()) return goc;
  return TyGia::dang(tienTe, man_hinh_ban::soHd(soTien)) + QStringLiteral(" (") + goc + QLatin1Char(')');
}

QString chuSl(double qty) {
  if (std::isfinite(qty) && qty == std::floor(qty) && std::abs(qty) < 1e15) return QString::number(qint64(qty));
  return QString::number(qty);
}

}  // namespace tim_hoa_don
