#include "payment/so_lieu_ca.h"

#include <vector>

#include <QSet>

#include "base/money.h"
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

QString chenhLech(double x) {
  const QString t = dangTien(x, 2);
  return x >= 0 || t == QLatin1String("0.00") || t == QLatin1String("-0.00") ? QStringLiteral("+") + QString(t).remove(QLatin1Char('-'))
                                                                              : t;
}

}  // namespace so_lieu_ca
