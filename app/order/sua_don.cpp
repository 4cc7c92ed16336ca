/*
 * Turns typed texts and the values of a line or an order into new amounts, change flags and
 * refusal messages. Texts are read first, amounts are then computed and rounded, and the result is
 * compared with the current values to see whether the customer pays less. The edit functions
 * return a struct and leave the line untouched; only the two timer functions write to it. A
 * refused text sets loi while the other fields still get fallback values, so callers must check
 * loi before they apply anything. The flags daGuiBep and trenBill of an edit are what luatBotDon
 * takes to give its verdict.
 */
#include "order/sua_don.h"

#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QStringList>

#include "base/doc_json.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "order/man_hinh_ban.h"
#include "services/cai_dat_quan.h"

namespace sua_don {

namespace {

// Slack for comparing doubles, so that rounding noise does not count as a raised discount: 0.1 +
// 0.2 exceeds 0.3 by far less than this.
constexpr double kEps = 1e-9;
constexpr qsizetype kSoToiDa = 4;  // the quantity field's digits

}  // namespace

// The text is wrapped as a JSON string value, not parsed as JSON, so that the number-or-text
// reader of doc_json does the conversion.
std::optional<double> docSo(const QString& text) { return doc_json::soThucHoacChu(Json(text.trimmed().toStdString())); }

std::optional<qint64> docNguyen(const QString& text) {
  return doc_json::soNguyenHoacChu(Json(text.trimmed().toStdString()));
}

// This overload cannot tell a refused text from a real 0; the one with three parameters returns
// none for that.
double docGiam(const QString& text) {
  QString t = text.trimmed();
  t.remove(QLatin1Char(','));
  return std::max(docSo(t).value_or(0.0), 0.0);
}

std::optional<double> docGiam(const QString& text, bool phanTram, QStringView noi) {
  QString t = text.trimmed();
  t.remove(QLatin1Char(','));
  // Tested after the commas are gone, so a lone "," counts as empty and gives 0 instead of a
  // refusal.
  if (t.isEmpty()) return 0.0;
  return gioi_han::docChu(t, phanTram ? gioi_han::kPhanTram : gioi_han::kTienGiam, noi, u"discount");
}

namespace {
QString loiGiam(bool phanTram) { return QString::fromLatin1(phanTram ? kLoiPhanTram : kLoiTien); }
// x rounded at the base currency's decimals, or none when it is beyond what the rounding takes
// (a huge line or order).
std::optional<double> tronDuoc(double x) { return gioi_han::tron4(x) ? std::optional<double>(lamTronTien(x)) : std::nullopt; }
}  // namespace

QString soNgan(double x) { return QString::number(x, 'g', QLocale::FloatingPointShortest); }

QString soLog(double x) {
  // Below 1e15 in size a whole double fits qint64 exactly, so the cast is sound; larger values and
  // fractions take the shortest form.
  if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15) return QString::number(qint64(x)) + QStringLiteral(".0");
  return soNgan(x);
}

LuatBot luatBotDon(const CaiDatQuan& caiDat, bool daGuiBep, bool trenBill, bool quanLy, qint64 phut) {
  // Clamped before the narrowing to int, so that a huge span cannot wrap round to a small or
  // negative one. A negative span counts as 0 minutes.
  const int p = int(std::clamp<qint64>(phut, 0, 1'000'000'000));
  const std::optional<QString> ly = caiDat.vuongMacKhiBotDon(daGuiBep, quanLy, p);
  if (ly == QLatin1String("quyen")) return LuatBot::quyen;
  if (ly == QLatin1String("bep")) return LuatBot::bep;
  if (ly == QLatin1String("han")) return LuatBot::han;
  // The password is considered only after the refusals above, so a reduction that is refused never
  // ends in a password prompt.
  return caiDat.canMatKhauBotDon(daGuiBep, trenBill) ? LuatBot::matKhau : LuatBot::duoc;
}

QString batTag(const QString& text, const QString& tag) {
  QStringList parts;
  for (const QString& p : text.split(QLatin1Char(','))) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) parts << t;
  }
  // The match is exact and case-sensitive, and one occurrence goes per call: toggling "a" in "a,
  // b, a" leaves "b, a".
  const qsizetype i = parts.indexOf(tag);
  if (i >= 0) parts.removeAt(i);
  else parts << tag;
  return parts.join(QStringLiteral(", "));
}

QString phimSo(const QString& text, const QString& key) {
  QString t = text;
  if (key == QStringLiteral("\u232b")) {
    t.chop(1);
  } else if (key == QLatin1String("C")) {
    t.clear();
  } else if (key == QLatin1String("000")) {
    // Keeps a leading zero from growing: "000" on an empty text or on "0" gives "0", and on "1" it
    // gives "1000".
    t = (t.isEmpty() || t == QLatin1String("0")) ? QStringLiteral("0") : t + QStringLiteral("000");
  } else if (key.size() == 1 && key[0].isDigit()) {
    // A lone "0" is replaced by the digit, so "0" followed by 5 gives "5", not "05".
    t = t == QLatin1String("0") ? key : t + key;
  }
  // The cut applies after the key, so "12" followed by "000" becomes "1200".
  return t.left(kSoToiDa);
}

QString buocSo(const QString& text, int huong) {
  const qint64 n = docNguyen(text).value_or(0);
  if (huong < 0 && n > 1) return QString::number(n - 1);
  // A negative number is raised to 0 before the step, so plus on "-5" or on an empty text gives
  // "1".
  if (huong > 0 && n < 9999) return QString::number(std::max<qint64>(n, 0) + 1);
  return text;
}

VaoSuaDong batDauSua(const CartLine& l, bool suaGia, bool suaGiam) {
  VaoSuaDong v;
  v.sl = QString::number(l.qty);
  v.gia = dangTien(l.price, 2);
  v.phanTram = l.giamPt > 0;
  if (l.giamPt > 0) v.giam = man_hinh_ban::soGon(l.giamPt);
  else if (l.reduction() != 0) v.giam = man_hinh_ban::soGon(l.reduction());
  v.suaGia = suaGia;
  v.suaGiam = suaGiam;
  return v;
}

namespace {

// The line's discount as a percentage of its amount.
double ptHienTai(const CartLine& l) {
  // A stored percentage is taken as it is; otherwise it is derived from the amount: a reduction of
  // 10,000 on 2 x 50,000 gives 10. A line amount of 0 gives 0, which avoids the division.
  if (l.giamPt > 0) return l.giamPt;
  const double thanhTien = l.price * double(l.qty);
  return thanhTien > 0 ? l.reduction() * 100 / thanhTien : 0;
}

// Whether a new discount (percentage, amount) costs more than the line's.
bool giamTang(const CartLine& l, double pt, double tien) {
  // Percentages are compared with percentages, so a quantity change alone does not look like a
  // raise. Replacing an amount of 10,000 on a line of 100,000 by 10 % is no raise either, but 12 %
  // is.
  if (pt > 0) return pt > ptHienTai(l) + kEps;
  return tien > l.reduction() + kEps;
}

}  // namespace

// The checks run in the order quantity, price, discount, and each refusal overwrites loi, so the
// last one is the message shown. The calculation goes on after a refusal.
SuaDong tinhSuaDong(const CartLine& l, const VaoSuaDong& v) {
  SuaDong s;
  s.qty = std::max<qint64>(docNguyen(v.sl).value_or(l.qty), 1);
  if (s.qty > qint64(gioi_han::kSoLuongToiDa)) {
    gioi_han::baoTuChoi(u"line editor", u"quantity", v.sl.trimmed(), gioi_han::kSoLuong);
    s.loi = QString::fromLatin1(kLoiSoLuong);
  }
  s.price = l.price;
  if (v.suaGia && !v.gia.trimmed().isEmpty()) {
    // A price that is not one (or beyond the keypad's) is refused; an unreadable one used to
    // keep the line's, which is kept for a text that is no number at all.
    const gioi_han::Doc gia = gioi_han::xetChu(v.gia, gioi_han::kGia);
    if (gia.so) s.price = lamTronTien(*gia.so);
    else if (docSo(v.gia)) {
      gioi_han::baoTuChoi(u"line editor", u"price", v.gia.trimmed(), gioi_han::kGia);
      s.loi = QString::fromLatin1(kLoiGia);
    }
  }
  if (v.suaGiam) {
    const std::optional<double> g = docGiam(v.giam, v.phanTram, u"line editor");
    if (!g) s.loi = loiGiam(v.phanTram);
    if (v.phanTram) {
      s.giamPt = g.value_or(0);
      // The line's amount by the percent: checked where it is made.
      const std::optional<double> t = s.giamPt > 0 ? tronDuoc(double(s.qty) * s.price * s.giamPt / 100) : 0.0;
      if (!t) s.loi = QString::fromLatin1(kLoiQuaLon);
      s.giamTien = t.value_or(0);
    } else {
      // The percentage must be cleared in amount mode, because a giamPt above 0 takes precedence
      // over the amount when the line is read.
      s.giamPt = 0;
      // With 2 x 30,000 and a typed 80,000 the discount is 60,000, the whole line.
      s.giamTien = tienGiamDong(double(s.qty) * s.price, g.value_or(0), false);
    }
  } else {
    s.giamPt = l.giamPt;
    s.giamTien = l.giamTien;
  }
  s.slBot = s.qty < l.qty;
  s.slThem = s.qty > l.qty;
  s.botGia = (v.suaGiam && giamTang(l, s.giamPt, s.giamTien)) || s.price < l.price;
  // A smaller quantity concerns the kitchen only when it drops below what was sent: with 5 ordered
  // and 3 sent, going to 3 does not, going to 2 does. A lower price or higher discount concerns it
  // as soon as one unit was sent. The printed bill follows the same rule with billQty.
  s.daGuiBep = (s.slBot && s.qty < l.sentQty) || (s.botGia && l.sentQty > 0);
  s.trenBill = (s.slBot && s.qty < l.billQty) || (s.botGia && l.billQty > 0);
  // When quantity and price both go down, the quantity names the action.
  s.viec = s.slBot ? QStringLiteral("reduce the quantity of an item") : QStringLiteral("lower the price of an item");
  return s;
}

double tienGiamDong(double thanhTien, double v, bool phanTram) {
  // A percentage above 100 counts as 100, so 150 on a line of 60,000 gives 60,000.
  const double x = phanTram ? thanhTien * std::min(v, 100.0) / 100 : std::max(std::min(v, thanhTien), 0.0);
  // Beyond what the rounding takes the line is too large for any total, which says so.
  return tronDuoc(x).value_or(std::isfinite(x) ? x : 0.0);
}

GiamDong tinhGiamDong(const CartLine& l, const QString& text, bool phanTram) {
  const std::optional<double> v = docGiam(text, phanTram, u"line discount");
  GiamDong g;
  if (!v) g.loi = loiGiam(phanTram);
  g.giamPt = phanTram ? v.value_or(0) : 0;
  g.giamTien = tienGiamDong(l.price * double(l.qty), v.value_or(0), phanTram);
  g.tang = giamTang(l, g.giamPt, g.giamTien);
  return g;
}

std::pair<bool, QString> batDauGiamCaDon(std::optional<double> disc, std::optional<double> discAmt) {
  // An amount above 0 wins over a percentage when both are set: disc 10 with discAmt 5,000 opens
  // in amount mode with 5,000.
  const bool tien = discAmt.value_or(0) > 0;
  return {!tien, man_hinh_ban::soGon(tien ? *discAmt : disc.value_or(0))};
}

GiamCaDon tinhGiamCaDon(const QString& text, bool phanTram, double subtotal, double giamDong, double giamCaDonHienTai) {
  const std::optional<double> v = docGiam(text, phanTram, u"order discount");
  GiamCaDon g;
  g.phanTram = phanTram;
  if (!v) g.loi = loiGiam(phanTram);
  if (phanTram) {
    g.p = v.value_or(0);
    g.moi = lamTronTien(subtotal * g.p / 100);
  } else {
    g.a = lamTronTien(v.value_or(0));
    // Only the effective discount is cut, while a keeps the typed amount. With a subtotal of
    // 200,000, line discounts of 30,000 and 180,000 typed, a is 180,000 and moi is 170,000.
    g.moi = lamTronTien(std::min(g.a, std::max(subtotal - giamDong, 0.0)));
  }
  // Compares money in both modes, so switching between percentage and amount counts as a raise
  // only if the order gets cheaper.
  g.tang = g.moi > giamCaDonHienTai + kEps;
  return g;
}

QString chuVat(double vatPct) { return vatPct != 0 ? soNgan(vatPct) : QString(); }

std::optional<double> docVat(const QString& text) {
  if (text.trimmed().isEmpty()) return 0.0;
  return gioi_han::docChu(text, gioi_han::kThue, u"VAT", u"percent");
}

QString chuPhuThu(double surcharge) { return surcharge != 0 ? dangTien(surcharge, 2) : QString(); }

std::optional<double> docPhuThu(const QString& text) {
  if (text.trimmed().isEmpty()) return 0.0;
  return gioi_han::docChu(text, gioi_han::kTien, u"surcharge", u"amount");
}

void dungGio(CartLine& l, const QDateTime& now) {
  // The stop is set before the recomputation, so that the quantity is worked out from a line
  // already marked as stopped.
  l.gioKetThuc = now;
  l.capNhatGio(now);
}

void tiepGio(CartLine& l, const QDateTime& now) {
  if (l.gioKetThuc && l.gioBatDau) {
    // Started 10:00, stopped 11:00 and resumed 11:20, the start becomes 10:20 and one hour is
    // still counted. The span is read from gioKetThuc, so the reset must come after it. A line
    // that is not stopped skips this and only has its quantity refreshed.
    l.gioBatDau = l.gioBatDau->addMSecs(l.gioKetThuc->msecsTo(now));
    l.gioKetThuc.reset();
  }
  l.capNhatGio(now);
}

}  // namespace sua_don
