/*
 * Turns a looked-up invoice into the figures, limits and request body of a return. batDauTim
 * clears the old invoice and its quantities, nhanHoaDon stores the new one, the steppers fill
 * soLuong by line id, and kiem is meant to pass before than builds the body. Nothing derived is
 * stored: limits, methods and refunds are worked out from the invoice JSON at each call. batDauTim
 * raises the busy flag and no method here lowers it, so the caller must do that when its request
 * ends.
 */
#include "payment/tra_hang_state.h"

#include <algorithm>
#include <cmath>

#include <QUuid>

#include "api/pos_api.h"
#include "base/gioi_han.h"
#include "services/ty_gia.h"

using doc_json::s;

namespace {

QString uuidMoi() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The line's numbers from the back end, each inside its bound (absent: none).
std::optional<double> soCon(const Json& line) { return gioi_han::xet(doc_json::giaTri(line, "con"), gioi_han::kSoLuong).so; }
std::optional<double> soGia(const Json& line) { return gioi_han::xet(doc_json::giaTri(line, "gia"), gioi_han::kGia).so; }

// A line whose quantity left or price is there but outside its bound is not offered at all.
bool dongDoc(const Json& line) {
  // An absent number passes this test and reads as 0 later; only a value that is there and out of
  // bounds rejects the line.
  return !gioi_han::xet(doc_json::giaTri(line, "con"), gioi_han::kSoLuong).tuChoi() &&
         !gioi_han::xet(doc_json::giaTri(line, "gia"), gioi_han::kGia).tuChoi();
}

// A quantity as JSON: a whole number as an integer, else the real number.
Json soJson(double x) {
  // Below 9e15 a double holds each whole number exactly, so the cast loses nothing: 2.0 goes out
  // as 2, while 1.5 stays 1.5.
  if (x == std::floor(x) && std::abs(x) < 9e15) return Json(qint64(x));
  return Json(x);
}

}  // namespace

const QList<TraHangState::Cap>& TraHangState::cacCach() {
  static const QList<Cap> ds{{QStringLiteral("cash"), QStringLiteral("Cash")},
                             {QStringLiteral("bank_transfer"), QStringLiteral("Bank transfer")},
                             {QStringLiteral("card"), QStringLiteral("Card")},
                             {QStringLiteral("debt"), QStringLiteral("Deduct from customer debt")}};
  return ds;
}

const QList<TraHangState::Cap>& TraHangState::cacHangVe() {
  static const QList<Cap> ds{{QStringLiteral("kho"), QStringLiteral("Back to stock")},
                             {QStringLiteral("huy"), QStringLiteral("Discarded (already used)")}};
  return ds;
}

QString TraHangState::nhan(const QString& key) {
  for (const QList<Cap>* ds : {&cacCach(), &cacHangVe()})
    for (const Cap& c : *ds)
      if (c.first == key) return c.second;
  return key;
}

TraHangState::TraHangState() : maYeuCau(uuidMoi()), soLe(TyGia::soLe(TyGia::goc)) {}

bool TraHangState::batDauTim(const QString& text) {
  if (ban || text.trimmed().isEmpty()) return false;
  ban = true;
  loi.reset();
  hoaDon.reset();
  soLuong.clear();
  return true;
}

// The quantities are not cleared here, which relies on batDauTim having run first. The id changes
// only with a new invoice, so recording the same look-up again carries the same id.
void TraHangState::nhanHoaDon(Json data) {
  hoaDon = std::move(data);
  maYeuCau = uuidMoi();
  // Told once, when the invoice comes: the accessors read quietly.
  const QString noi = QStringLiteral("return of invoice %1").arg(doc_json::vanBan(*hoaDon, "so").value_or(QString()));
  for (const Json& l : dong()) {
    (void)gioi_han::doc(l, "con", gioi_han::kSoLuong, noi);
    (void)gioi_han::doc(l, "sl", gioi_han::kSoLuong, noi);
    (void)gioi_han::doc(l, "gia", gioi_han::kGia, noi);
    (void)gioi_han::doc(l, "thuc_tra", gioi_han::kGia, noi);
  }
}

QString TraHangState::loiMang() { return QStringLiteral("Returns need the internet — check the connection and try again."); }

void TraHangState::baoLoi(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
    loi = loiMang();
  } catch (const PosApiException& e) {
    loi = e.thongBao;
  } catch (...) {
    loi = loiMang();
  }
}

std::optional<QString> TraHangState::chan() const {
  if (!hoaDon) return std::nullopt;
  const Json& c = doc_json::giaTri(*hoaDon, "chan");
  if (c.is_null()) return std::nullopt;
  return doc_json::vanBan(c);
}

QList<Json> TraHangState::dong() const {
  QList<Json> out;
  if (!hoaDon) return out;
  const Json& d = doc_json::giaTri(*hoaDon, "dong");
  if (!d.is_array()) return out;
  for (const Json& l : d)
    if (l.is_object()) out.append(l);
  return out;
}

std::optional<qint64> TraHangState::maDong(const Json& line) { return doc_json::soNguyenHoacChu(line, "line_id"); }
// A price out of bounds also makes the quantity left 0, which stops congDuoc at the first step.
double TraHangState::con(const Json& line) { return dongDoc(line) ? soCon(line).value_or(0) : 0.0; }
double TraHangState::gia(const Json& line) { return soGia(line).value_or(0); }

QStringList TraHangState::cachDuocPhep() const {
  QStringList all;
  for (const Cap& c : cacCach()) all << c.first;
  if (!hoaDon) return all;
  const Json* pt = doc_json::truong(*hoaDon, "phuong_thuc");
  // Absent or null means no restriction, but a value that is no array allows no method, and coGhi
  // is then false. An array of "card", "x", "card" gives just "card".
  if (!pt || pt->is_null()) return all;
  QStringList out;
  if (!pt->is_array()) return out;
  for (const Json& x : *pt) {
    const QString k = doc_json::vanBan(x).value_or(QString());
    if (all.contains(k) && !out.contains(k)) out << k;
  }
  return out;
}

// The field cach is left as chosen. With "cash" chosen and only card and debt allowed, this
// answers "card".
std::optional<QString> TraHangState::cachHien() const {
  const QStringList ds = cachDuocPhep();
  if (ds.contains(cach)) return cach;
  if (ds.isEmpty()) return std::nullopt;
  return ds.first();
}

bool TraHangState::coGhi() const { return hoaDon && !chan() && cachHien(); }

double TraHangState::sl(const Json& line) const {
  const std::optional<qint64> id = maDong(line);
  return id ? soLuong.value(*id, 0) : 0;
}

bool TraHangState::truDuoc(const Json& line) const { return maDong(line) && sl(line) > 0; }
// The small margin absorbs rounding in fractional quantities. With 2.5 left the steps stop at 2,
// since 3 is above 2.50001; tatCa is the way to reach 2.5.
bool TraHangState::congDuoc(const Json& line) const { return maDong(line) && sl(line) + 1 <= con(line) + 0.00001; }

void TraHangState::tru(const Json& line) {
  if (!truDuoc(line)) return;
  // A step down from 0.5 would give -0.5 and is held at 0. The zero entry stays in the map, so
  // kiem and than test for values above 0.
  soLuong[*maDong(line)] = std::clamp(sl(line) - 1, 0.0, con(line));
}

void TraHangState::cong(const Json& line) {
  if (!congDuoc(line)) return;
  soLuong[*maDong(line)] = sl(line) + 1;
}

void TraHangState::tatCa(const Json& line) {
  if (const std::optional<qint64> id = maDong(line)) soLuong[*id] = con(line);
}

std::optional<double> TraHangState::thucTra(const Json& line) {
  const std::optional<double> t = gioi_han::xet(doc_json::giaTri(line, "thuc_tra"), gioi_han::kGia).so;
  const std::optional<double> n = gioi_han::xet(doc_json::giaTri(line, "sl"), gioi_han::kSoLuong).so;
  // Written as a negated test so that NaN fails too. hoan divides by "sl" and reads it unchecked
  // because a result from here proves it present and above 0.
  if (!t || !n || !(*n > 0)) return std::nullopt;
  return *t;
}

namespace {
double tronLe(double x, int soLe) {
  const double f = std::pow(10.0, std::clamp(soLe, 0, 4));
  return std::round(x * f) / f;
}
}  // namespace

// Rounds running totals and takes their difference, so parts returned one by one add up to the
// full amount. For 100 paid on 3 units at 2 decimals, the single returns give 33.33, then 66.67 -
// 33.33 = 33.34, then 100 - 66.67 = 33.33. The outer rounding removes what the subtraction leaves
// in binary.
double TraHangState::hoan(const Json& line, double n) const {
  if (!(n > 0)) return 0;
  const std::optional<double> net = thucTra(line);
  if (!net) return n * gia(line);
  const double tong = *gioi_han::xet(doc_json::giaTri(line, "sl"), gioi_han::kSoLuong).so;
  const double truoc = std::max(0.0, tong - con(line));
  const double sau = std::min(tong, truoc + n);
  return tronLe(tronLe(*net * sau / tong, soLe) - tronLe(*net * truoc / tong, soLe), soLe);
}

double TraHangState::uocTinh() const {
  double t = 0;
  for (const Json& l : dong()) t += hoan(l, sl(l));
  // A sum that contains a line priced by "gia" is an estimate and stays unrounded.
  return chinhXac() ? tronLe(t, soLe) : t;
}

bool TraHangState::chinhXac() const {
  // The lines chosen, or every line while none is.
  const QList<Json> ds = dong();
  bool chon = false;
  for (const Json& l : ds) chon = chon || sl(l) > 0;
  // With line A stating its paid amount and line B not, the answer is false while nothing is
  // chosen and true once only A is.
  for (const Json& l : ds)
    if ((!chon || sl(l) > 0) && !thucTra(l)) return false;
  return !ds.isEmpty();
}

std::optional<QString> TraHangState::kiem(const QString& lyDo, const QString& matKhau) const {
  bool co = false;
  for (auto it = soLuong.cbegin(); it != soLuong.cend(); ++it) co = co || it.value() > 0;
  if (!co) return QStringLiteral("Choose at least one item to return.");
  if (lyDo.trimmed().size() < 3) return QStringLiteral("Enter the reason for the return.");
  // The password is not trimmed, unlike the reason: spaces count as part of it.
  if (matKhau.isEmpty()) return QStringLiteral("Enter the approval password.");
  return std::nullopt;
}

Json TraHangState::than(const QString& lyDo, const QString& matKhau, std::optional<qint64> userId) const {
  Json qty = Json::object();
  // JSON keys are text, so the line ids are written out: 12 -> 2.0 and 15 -> 0 become {"12": 2}.
  for (auto it = soLuong.cbegin(); it != soLuong.cend(); ++it)
    if (it.value() > 0) qty[std::to_string(it.key())] = soJson(it.value());
  Json o = Json::object();
  o["invoice_id"] = hoaDon ? doc_json::giaTri(*hoaDon, "id") : Json();
  o["qty"] = std::move(qty);
  // Sends the method shown, not the raw choice, which the invoice may not allow.
  o["hoan_tien"] = s(cachHien().value_or(QString()));
  o["hang_ve"] = s(hangVe);
  o["ly_do"] = s(lyDo.trimmed());
  o["mat_khau"] = s(matKhau);
  o["req_id"] = s(maYeuCau);
  if (userId) o["user_id"] = *userId;
  return o;
}
