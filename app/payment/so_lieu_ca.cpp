#include "payment/so_lieu_ca.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "payment/doc_so.h"

// ---- exact sums ---------------------------------------------------------------------------------

void TongTien::them(double x) {
  const double scaled = x * 10000.0;
  if (!std::isfinite(scaled)) throw std::domain_error("an amount of the shift is not a finite number");
  const double r = std::round(scaled);
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) throw std::domain_error("an amount of the shift is out of range");
  v_ += static_cast<qint64>(r);
}

double TongTien::tien() const { return double(v_) / 10000.0; }

std::string TongTien::ghi() const {
  if (v_ == 0) return "0";
  unsigned __int128 u = v_ < 0 ? static_cast<unsigned __int128>(-(v_ + 1)) + 1 : static_cast<unsigned __int128>(v_);
  std::string s;
  for (; u; u /= 10) s.insert(s.begin(), char('0' + int(u % 10)));
  return v_ < 0 ? "-" + s : s;
}

std::optional<TongTien> TongTien::doc(std::string_view text) {
  const bool am = !text.empty() && text.front() == '-';
  if (am) text.remove_prefix(1);
  if (text.empty() || text.size() > 38) return std::nullopt;
  __int128 v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  TongTien t;
  t.v_ = am ? -v : v;
  return t;
}

namespace {

double so(const Json& e, const char* key) { return e.contains(key) ? doc_so::soThuc(e[key]) : 0.0; }

}  // namespace

bool TongHoaDonCa::themMuc(const Json& e) {
  if (!e.is_object()) return false;
  const double total = so(e, "total");
  const double traTruoc = so(e, "prepaid");
  const QString cach = doc_json::vanBan(e, "method").value_or(QString());
  // Every amount first, so that an amount that cannot be added leaves the sums as they were.
  TongHoaDonCa them;
  try {
    them.doanhThu.them(total);
    if (cach == QLatin1String("cash")) {
      them.tienMat.them(total);
    } else if (cach == QLatin1String("prepaid")) {
      them.tienMat.them(total);
      them.tienMat.them(-traTruoc);
    } else if (cach == QLatin1String("room_charge")) {
      them.tinhPhong.them(total);
    } else if (cach == QLatin1String("credit")) {
      them.ghiNo.them(total);
    } else if (cach == QLatin1String("deposit")) {
      them.truCoc.them(total);
    }
    them.theTraTruoc.them(traTruoc);
    them.phuThu.them(so(e, "surcharge"));
    them.giamGia.them(so(e, "reduction"));
    them.vat.them(so(e, "vat"));
    them.thoiCoc.them(so(e, "deposit_change"));
  } catch (const std::exception&) {
    return false;
  }
  them.soMuc = 1;
  gop(them);
  return true;
}

bool TongHoaDonCa::themBan(const QList<Json>& muc) {
  QSet<QString> ma;
  bool du = true;
  for (const Json& e : muc) {
    if (!themMuc(e)) {
      du = false;
      continue;
    }
    ma.insert(doc_json::vanBan(e, "code").value_or(QString()));
  }
  soDon += ma.size();
  return du;
}

void TongHoaDonCa::gop(const TongHoaDonCa& o) {
  soDon += o.soDon;
  soMuc += o.soMuc;
  doanhThu.gop(o.doanhThu);
  tienMat.gop(o.tienMat);
  tinhPhong.gop(o.tinhPhong);
  theTraTruoc.gop(o.theTraTruoc);
  ghiNo.gop(o.ghiNo);
  truCoc.gop(o.truCoc);
  phuThu.gop(o.phuThu);
  giamGia.gop(o.giamGia);
  vat.gop(o.vat);
  thoiCoc.gop(o.thoiCoc);
}

namespace {

// The sums by name, for writing and reading them in one order.
template <typename T, typename F>
void moiTong(T& t, F f) {
  f("doanh_thu", t.doanhThu);
  f("tien_mat", t.tienMat);
  f("tinh_phong", t.tinhPhong);
  f("the_tra_truoc", t.theTraTruoc);
  f("ghi_no", t.ghiNo);
  f("tru_coc", t.truCoc);
  f("phu_thu", t.phuThu);
  f("giam_gia", t.giamGia);
  f("vat", t.vat);
  f("thoi_coc", t.thoiCoc);
}

}  // namespace

Json TongHoaDonCa::ghi() const {
  Json o = Json::object();
  o["so_don"] = soDon;
  o["so_muc"] = soMuc;
  // Each sum in ten-thousandths, as text: exact, and beyond what a JSON number holds.
  moiTong(*this, [&o](const char* k, const TongTien& t) { o[k] = t.ghi(); });
  return o;
}

std::optional<TongHoaDonCa> TongHoaDonCa::doc(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  TongHoaDonCa t;
  const std::optional<qint64> soDon = doc_json::soNguyen(j, "so_don");
  const std::optional<qint64> soMuc = doc_json::soNguyen(j, "so_muc");
  if (!soDon || !soMuc || *soDon < 0 || *soMuc < 0) return std::nullopt;
  t.soDon = *soDon;
  t.soMuc = *soMuc;
  bool du = true;
  moiTong(t, [&](const char* k, TongTien& x) {
    const std::optional<QString> v = doc_json::chuoi(j, k);
    const std::optional<TongTien> r = v ? TongTien::doc(v->toStdString()) : std::nullopt;
    if (r) x = *r;
    else du = false;
  });
  if (!du) return std::nullopt;
  return t;
}

// ---- the figures ---------------------------------------------------------------------------------

SoLieuCa SoLieuCa::tinh(const TongHoaDonCa& h, const QList<TienCa>& ds) {
  SoLieuCa s;
  s.soDon = h.soDon;
  s.doanhThu = h.doanhThu.tien();
  s.tienMat = h.tienMat.tien();
  s.tinhPhong = h.tinhPhong.tien();
  s.theTraTruoc = h.theTraTruoc.tien();
  s.ghiNo = h.ghiNo.tien();
  s.truCoc = h.truCoc.tien();
  TongTien ck = h.doanhThu;
  for (const TongTien* t : {&h.tienMat, &h.tinhPhong, &h.theTraTruoc, &h.ghiNo, &h.truCoc}) ck.tru(*t);
  s.chuyenKhoan = ck.tien();
  s.phuThu = h.phuThu.tien();
  s.giamGia = h.giamGia.tien();
  s.vat = h.vat.tien();
  // The change of a deposit larger than the bill left the drawer in cash.
  TongTien cocMat, cocCk, hoanMat, hoanKhac, phongMat, phongKhac;
  cocMat.tru(h.thoiCoc);
  for (const TienCa& c : ds) {
    const bool mat = c.cach == QLatin1String("cash");
    try {
      if (c.loai == QLatin1String("tra_hang")) (mat ? hoanMat : hoanKhac).them(c.tien);
      else if (c.loai == QLatin1String("phong")) (mat ? phongMat : phongKhac).them(c.tien);
      else (mat ? cocMat : cocCk).them(c.tien);
    } catch (const std::exception&) {
      // Read bounded where it was kept; an amount beyond that is no money of this drawer.
    }
  }
  s.cocTienMat = cocMat.tien();
  s.cocChuyenKhoan = cocCk.tien();
  s.hoanTienMat = hoanMat.tien();
  s.hoanKhac = hoanKhac.tien();
  s.phongTienMat = phongMat.tien();
  s.phongKhac = phongKhac.tien();
  return s;
}

SoLieuCa SoLieuCa::tinh(const QList<Json>& hoaDon, const QList<TienCa>& ds) {
  TongHoaDonCa t;
  QSet<QString> ma;
  for (const Json& e : hoaDon)
    if (t.themMuc(e)) ma.insert(doc_json::vanBan(e, "code").value_or(QString()));
  t.soDon = ma.size();
  return tinh(t, ds);
}

double SoLieuCa::duKien(double tonDauCa) const {
  TongTien t;
  for (const double x : {tonDauCa, tienMat, cocTienMat, hoanTienMat, phongTienMat}) t.them(x);
  return t.tien();
}

double SoLieuCa::lamTronHieu(double a, double b) { return lamTron4(a - b); }

namespace so_lieu_ca {

double docSo(const QString& text) { return doc_so::soThuc(text); }

TienNhap docTien(const QString& text) {
  static const QRegularExpression so(QStringLiteral("^[+-]?([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?$"));
  const QString t = text.trimmed();
  const QRegularExpressionMatch m = so.match(t);
  if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty())) return {};
  const std::string s = (t.startsWith(QLatin1Char('+')) ? t.mid(1) : t).toStdString();
  double x = 0;
  const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(x)) {
    if (std::abs(x) > kTienToiDa) return {0, true};
    return {x, false};
  }
  // A number the double cannot hold: too large, or so small that it is 0. Its size in
  // decimal places: the integer digits (or minus the zeros after the point) plus the exponent.
  const QString nguyen = m.captured(1);
  const QString le = m.captured(2);
  qsizetype dau = 0;
  while (dau < nguyen.size() && nguyen[dau] == QLatin1Char('0')) ++dau;
  qint64 co = nguyen.size() - dau;
  if (co == 0) {
    qsizetype z = 0;
    while (z < le.size() && le[z] == QLatin1Char('0')) ++z;
    if (z == le.size()) return {};  // all zeros
    co = -qint64(z);
  }
  const QString mu = m.captured(3);
  bool ok = false;
  const qint64 e = mu.isEmpty() ? 0 : mu.toLongLong(&ok);
  // An exponent beyond 64 bits counts by its sign.
  const bool lon = mu.isEmpty() || ok ? co + e > 0 : !mu.startsWith(QLatin1Char('-'));
  return {0, lon};
}

QString loiQuaLon() { return ngon_ngu::tr("Enter an amount of at most 999,999,999,999."); }

std::string dongHoaDon(const QList<Json>& entries) {
  std::string out;
  for (const Json& e : entries) {
    out += e.dump();
    out += '\n';
  }
  return out;
}

QList<Json> docDong(QByteArrayView part) {
  QList<Json> out;
  qsizetype dau = 0;
  while (dau < part.size()) {
    qsizetype cuoi = part.indexOf('\n', dau);
    if (cuoi < 0) cuoi = part.size();
    if (cuoi > dau) {
      const std::optional<Json> e = doc_json::phanTich(part.sliced(dau, cuoi - dau));
      if (e && e->is_object()) out << *e;
    }
    dau = cuoi + 1;
  }
  return out;
}

void GopCa::themPhan(qint64 id, QByteArrayView part) {
  const QList<Json> muc = docDong(part);
  if (id > 0) {
    // A part is one sale's summaries.
    const qint64 truoc = tong.soMuc;
    if (!tong.themBan(muc)) boQua += muc.size() - (tong.soMuc - truoc);
  } else {
    // The stored value (a shift kept by an earlier form, every sale's lines one after the
    // other): one order per distinct code in it.
    QSet<QString> ma;
    for (const Json& e : muc) {
      if (tong.themMuc(e)) ma.insert(doc_json::vanBan(e, "code").value_or(QString()));
      else ++boQua;
    }
    tong.soDon += ma.size();
  }
  den = std::max(den, id);
  ++soPhan;
}

std::optional<PhienCa> docPhien(const std::optional<QString>& text) {
  const std::optional<Json> p = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
  if (!p || !p->is_object()) return std::nullopt;
  PhienCa ca;
  ca.nv = doc_json::soNguyen(*p, "nv");
  ca.batDau = doc_json::soNguyen(*p, "bat_dau").value_or(0);
  ca.moCa = doc_json::bat(*p, "mo_ca").value_or(false);
  ca.tienDauCa = doc_json::soThuc(*p, "tien_dau_ca").value_or(0);
  if (!std::isfinite(ca.tienDauCa) || std::abs(ca.tienDauCa) > kTienToiDa) ca.tienDauCa = 0;
  return ca;
}

QString ghiPhien(const PhienCa& ca) {
  Json o = Json::object();
  o["nv"] = ca.nv ? Json(*ca.nv) : Json(nullptr);
  o["bat_dau"] = ca.batDau;
  o["mo_ca"] = ca.moCa;
  o["tien_dau_ca"] = ca.tienDauCa;
  return QString::fromStdString(o.dump());
}

std::optional<TongDaLuu> docTong(const std::optional<QString>& text, const PhienCa& phien) {
  const std::optional<Json> j = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
  if (!j || !j->is_object()) return std::nullopt;
  if (doc_json::soNguyen(*j, "bat_dau") != phien.batDau || doc_json::soNguyen(*j, "nv") != phien.nv) return std::nullopt;
  const std::optional<qint64> den = doc_json::soNguyen(*j, "den");
  const std::optional<TongHoaDonCa> t = TongHoaDonCa::doc(doc_json::giaTri(*j, "tong"));
  if (!den || *den < 0 || !t) return std::nullopt;
  return TongDaLuu{*den, *t};
}

QString ghiTong(const PhienCa& phien, const TongDaLuu& t) {
  Json o = Json::object();
  o["nv"] = phien.nv ? Json(*phien.nv) : Json(nullptr);
  o["bat_dau"] = phien.batDau;
  o["den"] = t.den;
  o["tong"] = t.tong.ghi();
  return QString::fromStdString(o.dump());
}

QList<TienCa> docDsTien(const std::optional<QString>& text) {
  QList<TienCa> out;
  const std::optional<Json> c = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
  if (!c || !c->is_array()) return out;
  for (const Json& e : *c) {
    if (!e.is_object()) continue;
    TienCa m;
    m.cach = doc_json::vanBan(e, "cach").value_or(QString());
    m.tien = doc_json::soThuc(e, "tien").value_or(0);
    if (!std::isfinite(m.tien) || std::abs(m.tien) > kTienToiDa * 1000) continue;
    m.loai = doc_json::vanBan(e, "loai").value_or(QStringLiteral("coc"));
    m.id = doc_json::vanBan(e, "id").value_or(QString());
    out << m;
  }
  return out;
}

QString ghiDsTien(const QList<TienCa>& ds) {
  Json a = Json::array();
  for (const TienCa& c : ds) {
    Json o = Json{{"cach", c.cach.toStdString()}, {"tien", c.tien}, {"loai", c.loai.toStdString()}};
    if (!c.id.isEmpty()) o["id"] = c.id.toStdString();
    a.push_back(std::move(o));
  }
  return QString::fromStdString(a.dump());
}

bool themTien(QList<TienCa>& ds, const TienCa& m) {
  if (!m.id.isEmpty())
    for (const TienCa& c : ds)
      if (c.id == m.id) return false;
  ds << m;
  return true;
}

QString chenhLech(double x) {
  const QString t = tienHien(x);
  // An amount shown as zero (at the currency's decimals) has no sign of its own.
  const bool khong = std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
  return x >= 0 || khong ? QStringLiteral("+") + QString(t).remove(QLatin1Char('-')) : t;
}

}  // namespace so_lieu_ca
