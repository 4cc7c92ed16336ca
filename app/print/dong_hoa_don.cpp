/*
 * Builds the text lines of a printed bill from a store template, a set of named values and the
 * sold items. dungDongIn leads: it takes a cleaned and translated copy of the template, formats
 * the amounts, then walks the template's lines in order and writes each through a few small line
 * writers. Widths are counted in characters, and large lines get half of them. Value keys that
 * begin with an underscore steer other lines, forcing a hidden one or supplying its text. When
 * there is no order to show, HoaDonThu supplies sample values, items, discounts and notes that
 * agree with each other.
 */
#include "print/dong_hoa_don.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "base/ky_tu_dieu_khien.h"
#include "i18n/ngon_ngu.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"

// Goes through dat, so a key given twice keeps its first position and its last value.
GiaTriHoaDon::GiaTriHoaDon(std::initializer_list<std::pair<QString, QString>> values) {
  for (const auto& [k, v] : values) dat(k, v);
}

// An absent key and an empty value both give an empty text here; co tells them apart.
QString GiaTriHoaDon::gia(const QString& key) const {
  for (const auto& [k, v] : ds_)
    if (k == key) return v;
  return QString();
}

bool GiaTriHoaDon::co(const QString& key) const {
  return std::any_of(ds_.cbegin(), ds_.cend(), [&](const auto& p) { return p.first == key; });
}

// Replaces in place and appends only new keys, so the order of first insertion holds.
// dinhDangGiaTriIn relies on this when its second pass overwrites amounts the first one wrote.
void GiaTriHoaDon::dat(const QString& key, const QString& value) {
  for (auto& p : ds_)
    if (p.first == key) {
      p.second = value;
      return;
    }
  ds_.append({key, value});
}

namespace mau_hoa_don {

namespace {

// How one number format writes an amount: most decimals, group separator, decimal separator.
struct DinhDang {
  int soLe;
  QString nhom;
  QString thapPhan;
};

// An unknown or empty name falls to the last line: two decimals, comma groups, decimal point.
DinhDang dinhDang(const QString& name) {
  if (name == QLatin1String("1.234,50")) return {2, ".", ","};
  if (name == QLatin1String("1,235")) return {0, ",", "."};
  if (name == QLatin1String("1.235")) return {0, ".", ","};
  if (name == QLatin1String("1234.50")) return {2, "", "."};
  return {2, ",", "."};
}

// Vietnamese dictionary text -> English, in the dictionary's stored order (a later entry wins).
const QHash<QString, QString>& tuDienNguoc() {
  // Built once, at the first lookup, and kept. When the dictionary cannot be opened or parsed the
  // table is empty, and dichNhanIn then leaves such labels as they are.
  static const QHash<QString, QString> bang = [] {
    QHash<QString, QString> out;
    NgonNgu::tuDien();  // registers the dictionary resource
    QFile f(QStringLiteral(":/i18n/tu_dien.json"));
    if (!f.open(QIODevice::ReadOnly)) return out;
    const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(f.readAll()));
    if (!doc || !doc->is_object()) return out;
    for (const auto& [en, vi] : doc->items()) {
      const QString e = QString::fromStdString(en);
      // Lookup compares a whole finished text, which a pattern still holding its placeholder would
      // not equal.
      if (e.contains(QLatin1String("{0}"))) continue;
      const auto v = doc_json::chuoi(vi);
      if (!v) continue;
      // A key with a meaning gives back its text, without taking the place of a plain entry.
      if (!e.contains(ngon_ngu::kNghia)) out.insert(*v, e);
      else if (!out.contains(*v)) out.insert(*v, ngon_ngu::chuCuaKhoa(e));
    }
    return out;
  }();
  return bang;
}

// The one-line writer: blanks before for centre or right; cut at w.
void motMinh(QList<DongIn>& out, const QString& text, const QString& can, bool dam, bool gach, bool to, int w) {
  // An empty text writes no line at all, so an unset welcome or store text leaves no gap on the
  // bill.
  if (text.isEmpty()) return;
  const qsizetype n = text.size();
  if (n >= w) {
    out << DongIn{text.left(w), dam, gach, to};
    return;
  }
  qsizetype pad = 0;
  // With w = 32 and 7 characters, centring puts (32 - 7) / 2 = 12 blanks before the text and right
  // alignment 25. A different alignment name means left. No blanks are added after the text.
  if (can == QLatin1String("giua")) pad = (w - n) / 2;
  else if (can == QLatin1String("phai")) pad = w - n;
  out << DongIn{QString(pad, QLatin1Char(' ')) + text, dam, gach, to};
}

// The two-sided writer: label and value on one line, or the label and then the value
// right-aligned (its last w characters).
void hai(QList<DongIn>& out, const QString& nhan, const QString& gia, bool dam, bool gach, bool to, int w) {
  // At least one blank must stand between the two. With w = 32, a 6-character label and a
  // 4-character value leave gap = 22, so one line; a 20-character label with a 12-character value
  // leaves 0, so two lines.
  const qsizetype gap = w - nhan.size() - gia.size();
  if (gap >= 1) {
    out << DongIn{nhan + QString(gap, QLatin1Char(' ')) + gia, dam, gach, to};
    return;
  }
  out << DongIn{nhan.left(w), dam, gach, to};
  const QString v = gia.size() > w ? gia.right(w) : QString(w - gia.size(), QLatin1Char(' ')) + gia;
  out << DongIn{v, dam, gach, to};
}

DongIn ke(QChar c, int w) { return DongIn{QString(w, c), false, false, false}; }

// The decimals of the amount whose number is followed by this text: those of the currency it
// names (" KHR", " USD (Cash)"), else the base currency's.
int soLeSau(const QString& sau) {
  // Exactly three capitals count as a code: the word boundary keeps a longer word such as "CASH"
  // from being read as a currency, and the base currency is then used.
  static const QRegularExpression ma(QStringLiteral("^\\s*([A-Z]{3})\\b"));
  const auto m = ma.match(sau);
  return TyGia::soLe(m.hasMatch() ? m.captured(1) : TyGia::goc);
}

// daiPhai adds blanks on the right and daiTrai on the left. Neither cuts, so the caller must bring
// a text down to its column first.
QString daiPhai(const QString& s, qsizetype w) { return s.size() >= w ? s : s + QString(w - s.size(), QLatin1Char(' ')); }
QString daiTrai(const QString& s, qsizetype w) { return s.size() >= w ? s : QString(w - s.size(), QLatin1Char(' ')) + s; }

// Works in two passes: the first formats every number and finds the column widths, the second
// writes the rows. The widths must be final before R is used, or header and rows would not line
// up.
void bangMon(QList<DongIn>& out, const MauHoaDon& m, const DongMau& line, const QList<MonHoaDon>& items, int W) {
  struct Chu {
    QString sl, gia, tien;
  };
  QList<Chu> texts;
  // Each column starts at a least width or its heading's length, whichever is larger, and grows
  // with the longest number below it.
  qsizetype wq = std::max<qsizetype>(2, m.cotSl.size());
  qsizetype wp = std::max<qsizetype>(6, m.cotGia.size());
  qsizetype wa = std::max<qsizetype>(7, m.cotTien.size());
  for (const MonHoaDon& it : items) {
    // The amount is computed here as quantity times price: 2 at 3.5 gives 7. It does not include a
    // discount.
    Chu c{QString::number(it.sl), dinhDangSo(m.dinhDangSo, it.gia), dinhDangSo(m.dinhDangSo, double(it.sl) * it.gia)};
    wq = std::max(wq, c.sl.size());
    wp = std::max(wp, c.gia.size());
    wa = std::max(wa, c.tien.size());
    texts << c;
  }
  // A hidden column goes together with its separating blank; the amount column always stays. Since
  // each cell is padded to its column's width, every row is exactly as long as the heading H.
  const auto R = [&](const QString& q, const QString& p, const QString& a) {
    QStringList parts;
    if (m.hienSl) parts << daiTrai(q, wq);
    if (m.hienGia) parts << daiTrai(p, wp);
    parts << daiTrai(a, wa);
    return parts.join(QLatin1Char(' '));
  };
  const QString H = R(m.cotSl, m.cotGia, m.cotTien);
  // What is left for the name after the numbers and one blank. With column widths 2, 6 and 7, H
  // has 2 + 1 + 6 + 1 + 7 = 17 characters, so W = 32 leaves N = 14.
  const qsizetype N = W - H.size() - 1;
  const QString L = line.nhan.isEmpty() ? QStringLiteral("Item") : line.nhan;
  out << ke(QLatin1Char('-'), W);
  // From 10 characters up, the name shares its line with the numbers. Below that, also when N is
  // negative, the name gets a line of its own and the numbers go under it.
  if (N >= 10) {
    out << DongIn{daiPhai(L.left(N), N) + " " + H, line.dam, line.gach, false};
    for (qsizetype i = 0; i < items.size(); ++i) {
      // The numbers stand beside the first piece of a wrapped name. value(0) gives an empty text
      // for an empty name, so the item's numbers are still printed.
      const QStringList pieces = bocTu(items[i].ten, int(N));
      out << DongIn{daiPhai(pieces.value(0), N) + " " + R(texts[i].sl, texts[i].gia, texts[i].tien), false, false, false};
      for (qsizetype k = 1; k < pieces.size(); ++k) out << DongIn{pieces[k], false, false, false};
    }
  } else {
    hai(out, L, H, line.dam, line.gach, false, W);
    for (qsizetype i = 0; i < items.size(); ++i) {
      // In this layout a long name is cut at the paper width, not wrapped.
      out << DongIn{items[i].ten.left(W), false, false, false};
      hai(out, QString(), R(texts[i].sl, texts[i].gia, texts[i].tien), false, false, false, W);
    }
  }
  out << ke(QLatin1Char('-'), W);
}

}  // namespace

QString dinhDangSo(const QString& format, double x) { return dinhDangSo(format, x, TyGia::soLe(TyGia::goc)); }

QString dinhDangSo(const QString& format, double x, int soLe) {
  const DinhDang d = dinhDang(format);
  // The smaller count wins: a format can drop decimals but cannot add ones the currency does not
  // have. "1.234,50" with a currency of 0 decimals prints none, and "1,235" prints none for any
  // currency.
  return so_tien_in::chu(x, std::min(d.soLe, soLe), d.nhom, d.thapPhan);
}

// Rounds each part and puts the difference to the rounded total into a single part. The parts come
// in signed, deductions negative, and go out as magnitudes in the same order. At 0 decimals,
// product 8.4 and vat 0.4 with total 8.8 round to 8, 0 and 9; the missing 1 goes to vat, so the
// bill shows 8 + 1 = 9.
QList<double> phanCongKhop(const QList<std::pair<QString, double>>& phan, int soLe, double tong) {
  // As the bill prints it: soLe decimals, halves away from zero on the stored value.
  const auto tron = [soLe](double x) { return so_tien_in::chu(x, soLe).toDouble(); };
  QList<double> out;
  double con = tron(tong);
  for (const auto& [k, x] : phan) {
    out << tron(x);
    con -= out.last();
  }
  // Subtracting doubles leaves tiny remainders (8.8 - 8 - 0.8 is not exactly 0); rounding again
  // makes the test against 0 reliable.
  con = tron(con);
  if (con == 0) {
    for (double& x : out) x = std::abs(x);
    return out;
  }
  // Order of preference for taking the difference: the product amount comes last, so it changes
  // only when no other part present can take it.
  for (const char* k : {"promotion", "reduction", "points", "surcharge", "vat", "product_amount"})
    for (qsizetype i = 0; i < phan.size(); ++i) {
      if (phan[i].first != QLatin1String(k)) continue;
      const double moi = tron(out[i] + con);
      // A reduction rounded to -1 with con = 2 would become 1, an addition, so the next part is
      // tried. With con = 1 it becomes 0, which is accepted.
      if ((out[i] >= 0) != (moi >= 0) && moi != 0) continue;  // it would change its sign
      out[i] = moi;
      for (double& x : out) x = std::abs(x);
      return out;
    }
  // No part could take the difference: the parts stay as rounded one by one.
  for (double& x : out) x = std::abs(x);
  return out;
}

// The parts of the grand total with the sign each enters it by. phanCongKhop needs these signs,
// since the values themselves are written without them.
const QList<std::pair<QString, int>>& phanTong() {
  static const QList<std::pair<QString, int>> k{{"product_amount", 1}, {"reduction", -1}, {"promotion", -1},
                                                {"surcharge", 1},      {"vat", 1},        {"points", -1}};
  return k;
}

// Works in two passes. The first cleans every value and formats each amount on its own; the second
// overwrites the parts of the total so that the printed figures add up. Whenever the second cannot
// apply, the result of the first is returned.
GiaTriHoaDon dinhDangGiaTriIn(const GiaTriHoaDon& values, const QString& format) {
  static const QStringList kSo{"product_amount", "reduction", "promotion", "surcharge", "vat",
                               "points",         "grand_total", "converted",  "pay_amount", "change"};
  // A number, then nothing or a blank and the rest (a code, a name): "36,080 KHR" is no number.
  static const QRegularExpression re(QStringLiteral("^(-?\\d+(?:\\.\\d+)?)((?:\\s.*)?)$"), QRegularExpression::DotMatchesEverythingOption);
  GiaTriHoaDon out;
  for (const auto& [k, raw] : values.ds()) {
    // Values carry outside texts (customer names, web requests): no control character but the
    // line feeds that split a value into lines.
    const QString v = ky_tu_dieu_khien::bo(raw, true);
    if (!kSo.contains(k)) {
      out.dat(k, v);
      continue;
    }
    // Each line is formatted alone with the decimals of its own currency, so one value may list
    // payments in several. A line that is not a plain number stays as it was.
    QStringList pieces = v.split(QLatin1Char('\n'));
    for (QString& p : pieces) {
      const QString t = p.trimmed();
      const auto m = re.match(t);
      if (!m.hasMatch()) continue;
      bool ok = false;
      const double x = m.captured(1).toDouble(&ok);
      if (ok) p = dinhDangSo(format, x, soLeSau(m.captured(2))) + m.captured(2);
    }
    out.dat(k, pieces.join(QLatin1Char('\n')));
  }
  // The parts of the total, each one number at the start of its value (its first line), adding
  // up to the grand total: printed so that they add up to it at the format's decimals.
  QList<std::pair<QString, double>> phan;
  QStringList khoa, duoi;
  bool doc = true;
  // Reads the number that begins the first line and keeps everything after it, further lines
  // included, in rest, to be put back behind the new number. Without a line feed sau is -1, and
  // left(-1) gives the whole text.
  const auto so = [&](const QString& v, double& x, QString& rest) {
    const qsizetype sau = v.indexOf(QLatin1Char('\n'));
    const auto m = re.match(v.left(sau).trimmed());
    bool ok = m.hasMatch();
    if (ok) x = m.captured(1).toDouble(&ok);
    if (ok) rest = m.captured(2) + (sau < 0 ? QString() : v.mid(sau));
    return ok;
  };
  for (const auto& [k, dau] : phanTong()) {
    const QString v = values.gia(k);
    // An empty part is simply not on the bill, while one that cannot be read as a number calls off
    // the fitting for all parts.
    if (v.trimmed().isEmpty()) continue;
    double x = 0;
    QString rest;
    if (!so(v, x, rest)) {
      doc = false;
      break;
    }
    phan.append({k, dau * x});
    khoa << k;
    // The rest was cut from the raw value, not from the cleaned one in out, so it must be cleaned
    // here too.
    duoi << ky_tu_dieu_khien::bo(rest, true);
  }
  double tong = 0;
  QString restTong;
  if (!doc || phan.isEmpty() || !so(values.gia(QStringLiteral("grand_total")), tong, restTong)) return out;
  double sum = 0;
  for (const auto& [k, x] : phan) sum += x;
  // Allows the total and each part an error of half a unit in the fourth decimal: three parts give
  // 0.00005 * 4 = 0.0002. With a larger gap the parts do not make up this total, and moving one to
  // fit would print a wrong amount.
  if (std::abs(sum - tong) > 0.00005 * double(phan.size() + 1)) return out;
  // All parts take the decimals of the total's currency, because they are to add up to it.
  const int soLe = std::min(dinhDang(format).soLe, soLeSau(restTong));
  const QList<double> in = phanCongKhop(phan, soLe, tong);
  for (qsizetype i = 0; i < khoa.size(); ++i) out.dat(khoa[i], dinhDangSo(format, in[i], soLe) + duoi[i]);
  return out;
}

// Translates a label only when its whole trimmed text is known, and keeps the blanks around it. In
// Vietnamese the text goes through theoNghia with its meaning; in any other language a Vietnamese
// dictionary text becomes English, and an unknown text is returned unchanged.
QString dichNhanIn(const QString& text, const QString& nghia) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return text;
  if (t == QLatin1String("HOA DON / INVOICE")) {
    QString s = text;
    s.replace(s.indexOf(t), t.size(), QStringLiteral("INVOICE"));
    // The recursion ends after one step, since the new text is no longer the two-language title.
    return dichNhanIn(s, nghia);
  }
  if (NgonNgu::ma() == QLatin1String("vi")) return ngon_ngu::theoNghia(text, nghia);
  const auto it = tuDienNguoc().constFind(t);
  if (it == tuDienNguoc().cend()) return text;
  QString s = text;
  s.replace(s.indexOf(t), t.size(), *it);
  return s;
}

// Only the two stock names are translated. Any other name is returned untouched, even if it
// happens to be a word of the dictionary.
QString khachIn(const QString& ten) {
  const QString t = ten.trimmed();
  if (t == QLatin1String("Walk-in") || t == QLatin1String("Customers")) return dichNhanIn(t);
  return ten;
}

MauHoaDon mauTheoNgonNgu(const MauHoaDon& mau) {
  MauHoaDon m = mau.sao();
  // Texts that may be translated, along with the "chu_" lines. Others, such as store name and
  // address, are only cleaned. Cleaning comes before translating because the lookup needs the
  // exact text.
  static const QStringList kDichChu{"welcome", "title", "thanks", "process", "cuoi"};
  // Template texts come from the store configuration: no control character reaches a printer
  // (line feeds of a multi-line text stay).
  const auto sach = [](const QString& t) { return ky_tu_dieu_khien::bo(t, true); };
  for (DongMau& d : m.dong) {
    d.nhan = dichNhanIn(sach(d.nhan));
    d.chu = sach(d.chu);
    if (kDichChu.contains(d.khoa) || d.khoa.startsWith(QLatin1String("chu_"))) d.chu = dichNhanIn(d.chu);
  }
  m.cotSl = dichNhanIn(sach(m.cotSl));
  m.cotGia = dichNhanIn(sach(m.cotGia));
  // The meaning tells this heading apart from other uses of the same word.
  m.cotTien = dichNhanIn(sach(m.cotTien), QStringLiteral("bill column"));
  m.cotStt = sach(m.cotStt);
  m.cotGiam = sach(m.cotGiam);
  return m;
}

// Decides whether a template line is considered at all: shown or mandatory lines are, and hidden
// ones when a value forces them. "_vat_ep" forces the product amount together with the vat line. A
// line that passes may still print nothing when its value is empty.
bool coIn(const DongMau& line, const GiaTriHoaDon& values) {
  if (line.hien || line.batBuoc()) return true;
  if (line.khoa == QLatin1String("converted") && values.gia(QStringLiteral("_quy_doi_ep")) == QLatin1String("1")) return true;
  if (line.khoa == QLatin1String("customer") && values.gia(QStringLiteral("_khach_ep")) == QLatin1String("1")) return true;
  if ((line.khoa == QLatin1String("product_amount") || line.khoa == QLatin1String("vat")) &&
      values.gia(QStringLiteral("_vat_ep")) == QLatin1String("1"))
    return true;
  return false;
}

// Fills each line with as many words as fit. At width 10, "Com chien hai san" gives "Com chien"
// and "hai san". Any run of white space, line feeds included, counts as one blank, and a blank
// text gives an empty list.
QStringList bocTu(const QString& text, int width) {
  static const QRegularExpression ws(QStringLiteral("\\s+"));
  const QStringList words = text.split(ws, Qt::SkipEmptyParts);
  QStringList out;
  QString cur;
  for (const QString& w : words) {
    if (!cur.isEmpty() && cur.size() + 1 + w.size() > width) {
      out << cur;
      cur = w;
    } else {
      cur = cur.isEmpty() ? w : cur + " " + w;
    }
    // Cuts a word longer than the line: at width 4, "abcdefghij" gives "abcd" and "efgh", and "ij"
    // stays in cur for the next word to join. Without the test for width > 0 the loop would not
    // end at width 0, as nothing would be cut off.
    while (width > 0 && cur.size() > width) {
      out << cur.left(width);
      cur = cur.mid(width);
    }
  }
  if (!cur.isEmpty()) out << cur;
  return out;
}

QList<DongIn> dungDongIn(const MauHoaDon& mau, const GiaTriHoaDon& values, const QList<MonHoaDon>& mon) {
  const MauHoaDon m = mauTheoNgonNgu(mau);
  const GiaTriHoaDon v = dinhDangGiaTriIn(values, m.dinhDangSo);
  QList<MonHoaDon> items = mon;
  // Item names pass through neither the template's cleaning nor that of the values, so they are
  // cleaned here.
  for (MonHoaDon& it : items) it.ten = ky_tu_dieu_khien::bo(it.ten);
  const int full = m.soCot();
  QList<DongIn> out;
  for (const DongMau& d : m.dong) {
    if (!coIn(d, values)) continue;
    const bool to = d.to();
    // Large characters take two columns each, so 48 columns hold 24 of them. Lines that are always
    // of normal size, such as rules and the item table, use full instead.
    const int W = to ? full / 2 : full;
    const QString& k = d.khoa;
    if (k.startsWith(QLatin1String("chu_"))) {
      for (const QString& piece : d.chu.split(QLatin1Char('\n'))) {
        const QString t = piece.trimmed();
        if (t.isEmpty()) continue;
        for (const QString& w : bocTu(t, W)) motMinh(out, w, d.can, d.dam, d.gach, to, W);
      }
    } else if (k.startsWith(QLatin1String("ke_"))) {
      // A rule spans the paper, with "=" when its text is "doi" and "-" otherwise.
      out << ke(d.chu == QLatin1String("doi") ? QLatin1Char('=') : QLatin1Char('-'), full);
    } else if (k.startsWith(QLatin1String("qr_"))) {
      if (!d.nhan.trimmed().isEmpty()) motMinh(out, d.nhan.trimmed(), d.can, d.dam, false, false, full);
      for (const QString& w : bocTu(d.chu.trimmed(), full)) motMinh(out, w, d.can, false, false, false, full);
    } else if (k == QLatin1String("welcome") || k == QLatin1String("store")) {
      motMinh(out, d.chu, d.can, d.dam, d.gach, to, W);
    } else if (k == QLatin1String("title")) {
      // A title given with the values takes the place of the template's.
      const QString title = v.gia(QStringLiteral("_title")).trimmed();
      motMinh(out, title.isEmpty() ? d.chu : title, d.can, d.dam, d.gach, to, W);
      const QString tin = v.gia(QStringLiteral("_vat_tin")).trimmed();
      if (!tin.isEmpty()) motMinh(out, "VAT TIN: " + tin, d.can, false, false, false, full);
    } else if (k == QLatin1String("thanks")) {
      out << ke(QLatin1Char('-'), full);
      const QString thanks = v.gia(QStringLiteral("_thanks")).trimmed();
      for (const QString& piece : (thanks.isEmpty() ? d.chu : thanks).split(QLatin1Char('\n')))
        motMinh(out, piece.trimmed(), d.can, d.dam, d.gach, to, W);
    } else if (k == QLatin1String("note")) {
      // A note without text is left out even if it has a label.
      if (d.chu.trimmed().isEmpty()) continue;
      for (const QString& w : bocTu((d.nhan + " " + d.chu).trimmed(), W)) motMinh(out, w, d.can, d.dam, d.gach, to, W);
    } else if (k == QLatin1String("vat")) {
      const QString val = v.gia(k);
      // A forced vat line is printed with a zero amount when it has no value; otherwise an empty
      // vat prints nothing.
      if (values.gia(QStringLiteral("_vat_ep")) == QLatin1String("1")) {
        hai(out, d.nhan, val.isEmpty() ? dinhDangSo(m.dinhDangSo, 0) : val, d.dam, d.gach, to, W);
      } else if (!val.isEmpty()) {
        hai(out, d.nhan, val, d.dam, d.gach, to, W);
      }
    } else if (k == QLatin1String("address") || k == QLatin1String("phone") || k == QLatin1String("hotline")) {
      if (!d.chu.trimmed().isEmpty()) hai(out, d.nhan, d.chu, d.dam, d.gach, to, W);
    } else if (k == QLatin1String("items")) {
      bangMon(out, m, d, items, full);
    } else {
      const QString val = v.gia(k);
      // A line without a value takes no paper, not even for its label.
      if (val.isEmpty()) continue;
      const QStringList pieces = val.split(QLatin1Char('\n'));
      // A large line whose label and amount do not hold in half the width ("GRAND TOTAL:" and an
      // eight-digit amount) is printed tall only, across the whole width, so it stays one line.
      const bool cao = to && d.nhan.size() + 1 + pieces.first().size() > W && d.nhan.size() + 1 + pieces.first().size() <= full;
      // Marks where this value's lines begin, so that the tall flag reaches all of them. With full
      // = 32 and W = 16, "GRAND TOTAL:" and "12,345.00" need 12 + 1 + 9 = 22: too many for 16 but
      // not for 32, so the line is tall. The first piece decides for the whole value.
      const qsizetype dau = out.size();
      for (qsizetype i = 0; i < pieces.size(); ++i)
        hai(out, i == 0 ? d.nhan : QString(), pieces[i], d.dam, d.gach, to && !cao, cao ? full : W);
      if (cao)
        for (qsizetype i = dau; i < out.size(); ++i) out[i].cao = true;
    }
  }
  return out;
}

// The sample amounts belong together: 8.00 - 0.50 + 0.50 + 0.80 = 8.80, and 10.00 - 8.80 = 1.20.
// Change them together, and with monMau, or the preview will not add up.
GiaTriHoaDon giaTriXemTruoc(const GiaTriHoaDon& given) {
  GiaTriHoaDon out{{"customer", "Khach le"},
                   {"date", "13/11/2026 14:05"},
                   {"staff", "Admin"},
                   {"invoice_no", "BL.261113.305.1.00001"},
                   {"table", dichNhanIn(QStringLiteral("Table 5"))},
                   {"checkin", "13/11 13:20"},
                   {"total_qty", "4"},
                   {"product_amount", "8.00"},
                   {"reduction", "0.50"},
                   {"surcharge", "0.50"},
                   {"vat", "0.80"},
                   {"grand_total", "8.80 USD"},
                   {"converted", "36,080 KHR"},
                   {"pay_amount", "10.00"},
                   {"change", "1.20"}};
  // A zero amount of an empty table ("0.00", "0.00 VND") would stand under the sample's lines:
  // only values that say something are laid over.
  static const QRegularExpression khong(QStringLiteral("^0+(\\.0+)?( \\S+)?$"));
  for (const auto& [k, v] : given.ds()) {
    const QString t = v.trimmed();
    if (!t.isEmpty() && !khong.match(t).hasMatch()) out.dat(k, v);
  }
  return out;
}

}  // namespace mau_hoa_don

// Without an order the given amounts are dropped before the rest is laid over the sample, since a
// single real amount among sample ones would break the sum. Other values, the underscore keys
// included, are kept.
GiaTriHoaDon HoaDonThu::giaTriIn() const {
  if (coDon()) return giaTri;
  static const QStringList kSoTien{"total_qty", "product_amount", "reduction", "promotion", "surcharge", "vat",
                                   "points", "grand_total", "converted", "pay_amount", "change"};
  GiaTriHoaDon chu;
  for (const auto& [k, v] : giaTri.ds())
    if (!kSoTien.contains(k)) chu.dat(k, v);
  return mau_hoa_don::giaTriXemTruoc(chu);
}
// Tests the same condition as giaTriIn, so items, discounts and notes come from the same source as
// the amounts.
QList<MonHoaDon> HoaDonThu::monIn() const { return coDon() ? mon : mau_hoa_don::monMau(); }
QList<double> HoaDonThu::giamIn() const { return coDon() ? giam : mau_hoa_don::giamMau(); }
QStringList HoaDonThu::ghiChuIn() const { return coDon() ? ghiChu : mau_hoa_don::ghiChuMau(); }

namespace mau_hoa_don {

// 2 * 3.5 + 2 * 0.5 = 8.00 and 2 + 2 = 4 match product_amount and total_qty of giaTriXemTruoc.
QList<MonHoaDon> monMau() { return {{3.5, 2, QStringLiteral("Com chien")}, {0.5, 2, QStringLiteral("Tra da")}}; }
// One entry per sample item, as in ghiChuMau; the sum, 0.5, is the sample's reduction.
QList<double> giamMau() { return {0.5, 0.0}; }
QStringList ghiChuMau() { return {QStringLiteral("Khong hanh"), QString()}; }

}  // namespace mau_hoa_don
