#include "payment/diem_khach.h"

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
  d.balance = doc_so::soThuc(doc_json::giaTri(data, "balance"));
  d.maxPoints = doc_so::soNguyen(doc_json::giaTri(data, "max_points"));
  d.valuePerPoint = doc_so::soThuc(doc_json::giaTri(data, "value_per_point"));
  const QString ten = doc_json::vanBan(data, "customer").value_or(QString());
  d.ten = !ten.isEmpty() ? ten : tenKhachBan;
  d.reason = doc_json::vanBan(data, "reason").value_or(QString());
  return d;
}

DaDoi docDaDoi(const Json& data) {
  DaDoi d;
  d.diem = doc_so::soNguyen(doc_json::giaTri(data, "points"));
  d.tien = doc_so::soThuc(doc_json::giaTri(data, "amount"));
  d.balance = doc_json::vanBan(data, "balance").value_or(QString());
  return d;
}

qint64 docNhap(const QString& text) { return doc_json::soNguyenHoacChu(Json(text.trimmed().toStdString())).value_or(0); }

bool nhapHopLe(qint64 n, qint64 maxPoints) { return n >= 1 && n <= maxPoints; }

}  // namespace diem_khach
