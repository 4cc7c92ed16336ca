#include "payment/so_lieu_ca.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <QRegularExpression>

#include <QSet>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "order/tong_cong.h"
#include "payment/doc_so.h"

namespace {

double tongTron(std::vector<double> v) { return lamTron4(tong_cong::cong(std::move(v))); }

}  // namespace

SoLieuCa SoLieuCa::tinh(const QList<Json>& hoaDon, const QList<TienCocCa>& coc) {
  SoLieuCa s;
  QSet<QString> ma;
  std::vector<double> doanhThu, tienMat, phong, the, no, truCoc, phuThu, giam, vat;
  for (const Json& e : hoaDon) {
    if (!e.is_object()) continue;
    const QString code = doc_json::vanBan(e, "code").value_or(QString());
    ma.insert(code);
    const double total = e.contains("total") ? doc_so::soThuc(e["total"]) : 0.0;
    const double traTruoc = e.contains("prepaid") ? doc_so::soThuc(e["prepaid"]) : 0.0;
    const QString cach = doc_json::vanBan(e, "method").value_or(QString());
    doanhThu.push_back(total);
    if (cach == QLatin1String("cash")) tienMat.push_back(total);
    else if (cach == QLatin1String("prepaid")) tienMat.push_back(total - traTruoc);
    else if (cach == QLatin1String("room_charge")) phong.push_back(total);
    else if (cach == QLatin1String("credit")) no.push_back(total);
    else if (cach == QLatin1String("deposit")) truCoc.push_back(total);
    the.push_back(traTruoc);
    phuThu.push_back(e.contains("surcharge") ? doc_so::soThuc(e["surcharge"]) : 0.0);
    giam.push_back(e.contains("reduction") ? doc_so::soThuc(e["reduction"]) : 0.0);
    vat.push_back(e.contains("vat") ? doc_so::soThuc(e["vat"]) : 0.0);
  }
  s.soDon = ma.size();
  s.doanhThu = tongTron(doanhThu);
  s.tienMat = tongTron(tienMat);
  s.tinhPhong = tongTron(phong);
  s.theTraTruoc = tongTron(the);
  s.ghiNo = tongTron(no);
  s.truCoc = tongTron(truCoc);
  s.chuyenKhoan = tongTron({s.doanhThu, -s.tienMat, -s.tinhPhong, -s.theTraTruoc, -s.ghiNo, -s.truCoc});
  s.phuThu = tongTron(phuThu);
  s.giamGia = tongTron(giam);
  s.vat = tongTron(vat);
  std::vector<double> cocMat, cocCk;
  for (const TienCocCa& c : coc) (c.cach == QLatin1String("cash") ? cocMat : cocCk).push_back(c.tien);
  s.cocTienMat = tongTron(cocMat);
  s.cocChuyenKhoan = tongTron(cocCk);
  return s;
}

double SoLieuCa::duKien(double tonDauCa) const { return tongTron({tonDauCa, tienMat, cocTienMat}); }

double SoLieuCa::demBanDau() const { return tongTron({tienMat, cocTienMat}); }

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

std::optional<CaDaLuu> docCa(const std::optional<QString>& phien, const std::optional<QString>& hoaDon,
                             const std::optional<QString>& coc) {
  const std::optional<Json> p = phien ? doc_json::phanTich(phien->toUtf8()) : std::nullopt;
  if (!p || !p->is_object()) return std::nullopt;
  CaDaLuu ca;
  ca.nv = doc_json::soNguyen(*p, "nv");
  ca.batDau = doc_json::soNguyen(*p, "bat_dau").value_or(0);
  ca.moCa = doc_json::bat(*p, "mo_ca").value_or(false);
  ca.tienDauCa = doc_json::soThuc(*p, "tien_dau_ca").value_or(0);
  if (hoaDon)
    for (const QByteArray& line : hoaDon->toUtf8().split('\n')) {
      if (line.isEmpty()) continue;
      const std::optional<Json> e = doc_json::phanTich(line);
      if (e && e->is_object()) ca.hoaDon << *e;
    }
  if (const std::optional<Json> c = coc ? doc_json::phanTich(coc->toUtf8()) : std::nullopt; c && c->is_array())
    for (const Json& e : *c)
      if (e.is_object())
        ca.coc << TienCocCa{doc_json::vanBan(e, "cach").value_or(QString()), doc_json::soThuc(e, "tien").value_or(0)};
  return ca;
}

QString ghiPhien(const CaDaLuu& ca) {
  Json o = Json::object();
  o["nv"] = ca.nv ? Json(*ca.nv) : Json(nullptr);
  o["bat_dau"] = ca.batDau;
  o["mo_ca"] = ca.moCa;
  o["tien_dau_ca"] = ca.tienDauCa;
  return QString::fromStdString(o.dump());
}

QString ghiCoc(const QList<TienCocCa>& coc) {
  Json a = Json::array();
  for (const TienCocCa& c : coc) a.push_back(Json{{"cach", c.cach.toStdString()}, {"tien", c.tien}});
  return QString::fromStdString(a.dump());
}

QString chenhLech(double x) {
  const QString t = tienHien(x);
  return x >= 0 || t == QLatin1String("0.00") || t == QLatin1String("-0.00") ? QStringLiteral("+") + QString(t).remove(QLatin1Char('-'))
                                                                              : t;
}

}  // namespace so_lieu_ca
