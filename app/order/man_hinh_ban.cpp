/*
 * Holds the decisions and calculations behind the sales screen as free functions that keep no
 * state. Settings, role, hotel flag and time come in as arguments. dsChip builds the tab row
 * through hienTab, which hands all but the hotel tab to xemDuocTab. The billing tick for all
 * tables runs the one-table version on each list and changes the lines in place.
 */
#include "order/man_hinh_ban.h"

#include <algorithm>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "services/cai_dat_quan.h"

namespace man_hinh_ban {

int chuKyDay(const std::optional<QString>& setting) {
  if (!setting) return kChuKyDauGiay;
  bool ok = false;
  const int v = setting->trimmed().toInt(&ok);
  // Text such as "20s" or "2.5" fails as a whole and gives the default; a valid number is returned
  // unclamped, so kepChuKy has to follow.
  return ok ? v : kChuKyDauGiay;
}

int kepChuKy(int giay) { return std::clamp(giay, 10, 120); }

bool xemDuocTab(int tab, bool laQuanLy, const CaiDatQuan& caiDat) {
  if (laQuanLy) return true;
  if (tab == kDonCho) return caiDat.xemDonHang();
  if (tab == kTimHoaDon) return caiDat.xemBaoCao();
  return true;
}

bool hienTab(int tab, bool laKhachSan, bool laQuanLy, const CaiDatQuan& caiDat) {
  // The hotel tab depends on the store alone, so even a manager does not get it elsewhere.
  if (tab == kKhachSan) return laKhachSan;
  return xemDuocTab(tab, laQuanLy, caiDat);
}

QList<int> dsChip(bool laKhachSan, bool laQuanLy, const CaiDatQuan& caiDat) {
  QList<int> out;
  for (int tab : {kSanPham, kNhaHang, kKhachSan, kKhachHang, kDonCho, kTimHoaDon}) {
    if (hienTab(tab, laKhachSan, laQuanLy, caiDat)) out << tab;
  }
  return out;
}

double rongPhai(int tab, bool laKhachSan, double rongCuaSo) {
  if (!laKhuPhong(tab, laKhachSan)) return 400;
  // A 1500 px window gives 500; below 1290 the lower bound holds, above 2700 the upper one.
  return std::clamp(rongCuaSo / 3.0, 430.0, 900.0);
}

double uocRongTab(const QStringList& nhan) {
  double w = 0;
  // A label of 10 characters counts 10 * 8.6 + 48 = 134.
  for (const QString& s : nhan) w += double(s.size()) * 8.6 + 48;
  return w;
}

double boNutPhu(double r) {
  // Written as a negated range so that NaN also comes back unchanged.
  if (!(r > 2 && r < 100)) return r;
  // Radius 6 gives 12 and 7 gives 13; from 18 on the cap holds, so a radius of 50 shrinks to 24.
  return std::min(r <= 6 ? r * 2 : r + 6, 24.0);
}

QString m(double x) { return dangTien(x, 2); }

QString soGon(double x) {
  QString s = dangTien(x, 2);
  // Without a point the zeros belong to the whole number, and stripping them would turn "100" into
  // "1".
  if (!s.contains(QLatin1Char('.'))) return s;
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

double soHd(const Json& v) { return doc_json::soThucHoacChu(v).value_or(0); }

int nhipTinhGio(QMap<qint64, QList<CartLine>>& linesTheoBan, const QDateTime& luc) {
  int changed = 0;
  for (auto it = linesTheoBan.begin(); it != linesTheoBan.end(); ++it) changed += nhipTinhGio(it.value(), luc);
  return changed;
}

int nhipTinhGio(QList<CartLine>& lines, const QDateTime& luc) {
  int changed = 0;
  // capNhatGio runs only for lines with time billing, and a line counts only when it reports a
  // change.
  for (CartLine& line : lines)
    if (line.coTinhGio() && line.capNhatGio(luc)) ++changed;
  return changed;
}

qint64 banSauCaiDat(qint64 banHienTai, bool banCoDong, const CaiDatQuan& caiDat, std::optional<qint64> posNo) {
  // Numbers from kBanQuay up are counter tickets already and stay; a table with lines stays too,
  // so its order remains in view.
  if (caiDat.banNhanhTaiQuay() && banHienTai < kBanQuay && !banCoDong) return banQuay(posNo);
  return banHienTai;
}

ChuaVaoSo docChuaVaoSo(const Json& baoCao) {
  ChuaVaoSo r;
  if (!baoCao.is_object()) return r;
  // The count comes from "n" alone, not from the length of the "ma" list, so the two may differ.
  r.n = doc_json::soNguyenCat(baoCao, "n").value_or(0);
  QStringList ma;
  if (const Json* list = doc_json::truong(baoCao, "ma"); list && list->is_array()) {
    for (const Json& v : *list) {
      // Unreadable or empty codes are left out, which keeps stray commas out of the joined text.
      if (const auto t = doc_json::vanBan(v); t && !t->isEmpty()) ma << *t;
    }
  }
  QStringList dong;
  if (!ma.isEmpty()) dong << ma.join(QStringLiteral(", "));
  if (const auto lyDo = doc_json::vanBan(baoCao, "ly_do"); lyDo && !lyDo->trimmed().isEmpty()) dong << *lyDo;
  r.goiY = dong.join(QLatin1Char('\n'));
  return r;
}

QString tenKhachHien(const QString& ten) {
  if (ten == QLatin1String("Walk-in") || ten == QLatin1String("Customers")) return NgonNgu::dich(ten);
  return ten;
}

QString maQuan(const std::optional<QString>& maChuoi, const std::optional<QString>& tenQuan,
               std::optional<qint64> franchiseId) {
  const QString ma = maChuoi.value_or(QString()).trimmed();
  QString ten = tenQuan.value_or(QString()).trimmed();
  // A store with neither name nor id shows as "Store ?", with "Store " translated.
  if (ten.isEmpty())
    ten = NgonNgu::dich("Store ") + (franchiseId ? QString::number(*franchiseId) : QStringLiteral("?"));
  return ma.isEmpty() ? ten : ma + QStringLiteral(" \u00B7 ") + ten;
}

}  // namespace man_hinh_ban
