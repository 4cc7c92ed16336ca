#include "order/tong_don.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "base/money.h"
#include "order/tong_cong.h"
#include "services/cai_dat_quan.h"

namespace {

// a + b, held at the ends of the 64-bit range instead of overflowing.
qint64 congBaoHoa(qint64 a, qint64 b) {
  qint64 r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

}  // namespace

double DauVaoTong::vatCuaQuan(const CaiDatQuan& caiDat) { return caiDat.coVat() ? caiDat.phanTramVat() : 0; }

namespace tong_don {

QList<DongKm> dongKm(const QList<CartLine>& lines) {
  QList<DongKm> out;
  out.reserve(lines.size());
  for (const CartLine& l : lines) out << DongKm{l.productId, l.qty, l.thanhTien() - l.reduction()};
  return out;
}

QList<PhanDong> phanTheoDong(const QList<CartLine>& lines, const TongDon& t, int soLe) {
  QList<PhanDong> out(lines.size());
  if (lines.isEmpty()) return out;
  const QList<DongKm> dong = dongKm(lines);
  // The product promotion as the bill applied it: each line's part of the discount it gave.
  QList<double> km(lines.size(), 0.0);
  if (t.kmBan && t.kmBan->khuyenMai.apDungSanPham && t.giamKm > 0) {
    const QList<double> tung = khuyen_mai::giamTungDong(t.kmBan->khuyenMai, dong);
    const double tong = tong_cong::cong(std::vector<double>(tung.cbegin(), tung.cend()));
    if (tong > 0)
      for (qsizetype i = 0; i < km.size(); ++i) km[i] = tung[i] * (t.giamKm / tong);
  }
  std::vector<double> trongSo(size_t(lines.size()));
  double tongTrongSo = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    out[i].giam = lamTron4(lines[i].reduction() + km[i]);
    trongSo[size_t(i)] = std::max(0.0, dong[i].tien - km[i]);
  }
  tongTrongSo = tong_cong::cong(trongSo);
  if (!(tongTrongSo > 0)) {
    std::fill(trongSo.begin(), trongSo.end(), 1.0);
    tongTrongSo = double(trongSo.size());
  }
  // The amount due in whole units of the currency, shared out by largest remainder.
  const int d = std::clamp(soLe, 0, 4);
  const double f = std::pow(10.0, d);
  const qint64 donVi = std::llround(std::max(0.0, t.total) * f);
  std::vector<qint64> phan(trongSo.size());
  std::vector<double> du(trongSo.size());
  qint64 daChia = 0;
  for (size_t i = 0; i < trongSo.size(); ++i) {
    const double x = double(donVi) * (trongSo[i] / tongTrongSo);
    phan[i] = qint64(std::floor(x));
    du[i] = x - std::floor(x);
    daChia += phan[i];
  }
  std::vector<size_t> thuTu(trongSo.size());
  for (size_t i = 0; i < thuTu.size(); ++i) thuTu[i] = i;
  std::stable_sort(thuTu.begin(), thuTu.end(), [&](size_t a, size_t b) { return du[a] > du[b]; });
  // What is left (a few units; below zero only through the products' rounding) goes one unit a
  // line, largest remainder first (taken back from the smallest remainders first).
  const size_t n = thuTu.size();
  qint64 con = donVi - daChia;
  for (size_t k = 0; con > 0; ++k, --con) ++phan[thuTu[k % n]];
  for (size_t k = 0; con < 0; ++k)
    if (const size_t i = thuTu[n - 1 - k % n]; phan[i] > 0) {
      --phan[i];
      ++con;
    }
  for (size_t i = 0; i < phan.size(); ++i) out[qsizetype(i)].thucTra = double(phan[i]) / f;
  return out;
}

}  // namespace tong_don

namespace {

TongDon tinhTrongKhoang(const DauVaoTong& v) {
  TongDon t;
  std::vector<double> thanhTien, giam;
  thanhTien.reserve(v.lines.size());
  giam.reserve(v.lines.size());
  for (const CartLine& l : v.lines) {
    thanhTien.push_back(l.thanhTien());
    giam.push_back(l.reduction());
    t.qty = congBaoHoa(t.qty, l.qty);
    if (l.sentQty < l.qty) {
      qint64 cho = 0;
      if (__builtin_sub_overflow(l.qty, l.sentQty, &cho)) cho = std::numeric_limits<qint64>::max();
      t.kitchPending = congBaoHoa(t.kitchPending, cho);
    }
  }
  t.subtotal = lamTronTien(tong_cong::cong(std::move(thanhTien)));
  t.giamDong = tong_cong::cong(std::move(giam));
  t.discPct = v.discPct;
  t.discAmt = v.discAmt;

  // Either kind of order discount stays within what the lines still owe after their own
  // discounts.
  const double tran = std::max(t.subtotal - t.giamDong, 0.0);
  const double giamGoc = v.discPct > 0 ? lamTronTien(t.subtotal * v.discPct / 100) : v.discAmt;
  // Rounded within the cap: never more than what the lines owe.
  t.giamCaDon = std::min(lamTronTien(std::clamp(giamGoc, 0.0, tran)), tran);
  t.giamTay = lamTronTien(t.giamCaDon + t.giamDong);

  if (!v.dsKhuyenMai.isEmpty() && !v.kmOff && !v.lines.isEmpty()) {
    const double base = t.subtotal - t.giamTay;
    if (base > 0)
      t.kmBan = khuyen_mai::chonKhuyenMai(v.dsKhuyenMai, tong_don::dongKm(v.lines),
                                          v.openedAt ? v.openedAt : v.bayGio, v.khachNhom, base);
  }
  t.giamKm = t.kmBan ? t.kmBan->tienGiam : 0;
  t.reduction = lamTronTien(t.giamTay + t.giamKm);
  t.surchargeVal = v.surcharge;
  t.vatPct = v.vatPct();
  t.vatVal = std::max(0.0, lamTronTien((t.subtotal - t.reduction + t.surchargeVal) * t.vatPct / 100));
  t.tongTruocDiem = lamTronTien(t.subtotal - t.reduction + t.surchargeVal + t.vatVal);
  t.tienDiem = v.tienDiem;
  t.total = std::max(0.0, lamTronTien(t.tongTruocDiem - t.tienDiem));
  return t;
}

}  // namespace

std::optional<TongDon> TongDon::tinh(const DauVaoTong& v) {
  try {
    return tinhTrongKhoang(v);
  } catch (const std::domain_error&) {
    return std::nullopt;  // lamTron4: an amount out of range or not finite
  }
}
