#include "payment/thanh_toan.h"

#include <algorithm>
#include <cmath>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"

namespace thanh_toan {

namespace {
QString m(double x) { return dangTien(x, 2); }
}  // namespace

QList<double> chiaDeuTien(int count, double amount) {
  const int n = std::max(count, 1);
  const qint64 cents = qint64(std::round(amount * 100.0));
  const qint64 base = cents / n;
  const qint64 r = cents - base * n;
  QList<double> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out << double(i < r ? base + 1 : base) / 100.0;
  double sum = 0;
  for (const double x : out) sum += x;
  const double diff = lamTron4(amount - sum);
  if (diff != 0) out.last() = lamTron4(out.last() + diff);
  return out;
}

PhanCoc apCoc(double total, std::optional<double> tienCoc) {
  PhanCoc p;
  if (tienCoc && *tienCoc > 0) {
    p.coCoc = true;
    p.dung = lamTron4(std::min(*tienCoc, total));
    p.thoi = lamTron4(*tienCoc - p.dung);
  }
  p.conLai = lamTron4(total - p.dung);
  return p;
}

QList<std::pair<QString, QString>> giaTriThem(const QList<KetQuaTra>& ketQua) {
  if (ketQua.size() != 1 || ketQua.first().khachNo || !(ketQua.first().tienNhan > 0)) return {};
  const KetQuaTra& k = ketQua.first();
  return {{QStringLiteral("pay_amount"), m(k.tienNhan) + QLatin1Char(' ') + k.tienTe},
          {QStringLiteral("change"), m(k.tienThoi) + QLatin1Char(' ') + k.tienTe}};
}

QStringList dongThem(double cocDung, double cocThoi, const QList<KetQuaTra>& ketQua, const QList<double>& phan,
                     double total, std::optional<double> noTruoc, const QString& coBan) {
  QStringList out;
  if (cocDung > 0) out << ngon_ngu::tr(QStringLiteral("Deposit paid: {0}"), {m(cocDung)});
  if (cocThoi > 0) out << ngon_ngu::tr(QStringLiteral("Deposit change returned: {0}"), {m(cocThoi)});
  const std::optional<KhachNo> no = ketQua.isEmpty() ? std::nullopt : ketQua.first().khachNo;
  const int n = int(ketQua.size());
  if (!no && n > 1) {
    out << ngon_ngu::tr(QStringLiteral("SPLIT EQUALLY: {0} guests"), {n});
    for (int j = 0; j < n; ++j) {
      const KetQuaTra& k = ketQua[j];
      const double share = j < phan.size() ? phan[j] : 0;
      // The share in the base currency, the method by its shown name, the share in the currency
      // the guest paid in when another one; then what the guest tendered and got back, in it.
      const QString khoa = k.truThe ? QStringLiteral("prepaid") : k.cach;
      const QString cach = k.phong ? ngon_ngu::tr(QStringLiteral("Room {0}"), {k.phong->code})
                                   : NgonNgu::dich(so_tien_in::tenCach(khoa));
      out << ngon_ngu::tr(QStringLiteral("Guest {0}/{1}: {2}"), {j + 1, n, TyGia::dang(coBan, share) + QStringLiteral(" · ") + cach});
      if (k.tienTe != coBan)
        if (const std::optional<double> x = TyGia::tuGoc(k.tienTe, share)) out << QStringLiteral("  = ") + TyGia::dang(k.tienTe, *x);
      if (k.tienNhan > 0)
        out << ngon_ngu::tr(QStringLiteral("  Tendered {0} · change {1}"),
                            {TyGia::dang(k.tienTe, k.tienNhan), TyGia::dang(k.tienTe, k.tienThoi)});
    }
  }
  if (no) {
    out << ngon_ngu::tr(QStringLiteral("ON CREDIT: {0}"), {no->ten});
    out << ngon_ngu::tr(QStringLiteral("Amount owed: {0}"), {m(total) + QLatin1Char(' ') + coBan});
    if (noTruoc) {
      out << ngon_ngu::tr(QStringLiteral("Previous debt: {0}"), {m(*noTruoc) + QLatin1Char(' ') + coBan});
      out << ngon_ngu::tr(QStringLiteral("TOTAL DEBT: {0}"), {m(*noTruoc + total) + QLatin1Char(' ') + coBan});
    }
    out << ngon_ngu::tr(QStringLiteral("Signature: ...................."));
  }
  return out;
}

}  // namespace thanh_toan
