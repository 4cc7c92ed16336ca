#include "print/tai_lieu_in.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qrencode.h>

#include "print/in_anh.h"

namespace {

// Print dots are pixels: fonts are sized in points on a 72-dpi device, one point a dot.
constexpr int kDiemMoiMet = 2835;  // 72 dpi

const QImage& thietBiDo() {
  static const QImage img = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    i.setDotsPerMeterX(kDiemMoiMet);
    i.setDotsPerMeterY(kDiemMoiMet);
    return i;
  }();
  return img;
}

void thanh(QPainter& p, double x0, double y0, double x1, double y1, const QColor& mau = Qt::black) {
  p.fillRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), mau);
}

bool trong(const QString& s) { return s.trimmed().isEmpty(); }

// The width of the widest run of a text between blanks.
double tuRongNhat(const QString& text, const QFontMetricsF& fm) {
  double best = 0;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool cach = i == text.size() || text[i].isSpace();
    if (!cach && start < 0) start = i;
    if (cach && start >= 0) {
      best = std::max(best, fm.horizontalAdvance(text.mid(start, i - start)));
      start = -1;
    }
  }
  return best;
}

// The texts laid out while one document is measured or drawn: a block asks for the same text
// at the same width when it is measured and again when it is drawn (and the page split and the
// image height measure it once more), and gets one layout. The memo lives for the outermost
// call of TaiLieuIn only, so that nothing outlives the document's fonts or widths.
struct KhoaChu {
  QString chu, font;
  double co, w;
  quint8 co_hieu;  // bold, underline, struck, italic, alignment
  bool operator==(const KhoaChu&) const = default;
};
size_t qHash(const KhoaChu& k, size_t seed = 0) {
  return qHashMulti(seed, k.chu, k.font, k.co, k.w, k.co_hieu);
}
QHash<KhoaChu, VanBanIn>* boNhoChu = nullptr;

// Opens the memo for the outermost entry point, and closes it when that one returns.
class PhamViDo {
 public:
  PhamViDo() : chu_(!boNhoChu) {
    if (chu_) boNhoChu = &bang_;
  }
  ~PhamViDo() {
    if (chu_) boNhoChu = nullptr;
  }
  PhamViDo(const PhamViDo&) = delete;
  PhamViDo& operator=(const PhamViDo&) = delete;

 private:
  bool chu_;
  QHash<KhoaChu, VanBanIn> bang_;
};

}  // namespace

QFont KieuIn::font() const {
  QFont f;
  f.setFamilies({in_anh::fontHienTai(), QStringLiteral("Segoe UI"), QStringLiteral("Khmer UI"),
                 QStringLiteral("Leelawadee UI"), QStringLiteral("Noto Sans Khmer"), QStringLiteral("Khmer OS"),
                 QStringLiteral("Arial")});
  f.setPointSizeF(std::max(co, 0.5));
  f.setWeight(dam ? QFont::Bold : QFont::Normal);
  f.setUnderline(gach);
  f.setItalic(nghieng);
  return f;
}

VanBanIn lamVanBan(const QString& chu, const KieuIn& kieu, double w, CanLe can) {
  KhoaChu khoa{};
  if (boNhoChu) {
    khoa = {chu, in_anh::fontHienTai(), kieu.co, w,
            quint8(int(kieu.dam) | int(kieu.gach) << 1 | int(kieu.ngang) << 2 | int(kieu.nghieng) << 3 | int(can) << 4)};
    if (const auto it = boNhoChu->constFind(khoa); it != boNhoChu->constEnd()) return *it;
  }
  VanBanIn v;
  v.kieu_ = kieu;
  const double maxW = std::max(w, 1.0);
  QString text = chu;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  auto layout = std::make_shared<QTextLayout>(text, kieu.font(), &thietBiDo());
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  opt.setAlignment(can == CanLe::giua ? Qt::AlignHCenter : can == CanLe::phai ? Qt::AlignRight : Qt::AlignLeft);
  layout->setTextOption(opt);
  layout->setCacheEnabled(true);
  const double lh = 1.22 * kieu.co;
  double dai = 0;
  int n = 0;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(maxW);
    const double h = line.ascent() + line.descent();
    line.setPosition(QPointF(0, n * lh + (lh - h) / 2));
    if (n == 0) v.chan_ = line.y() + line.ascent();
    dai = std::max(dai, std::max(line.naturalTextWidth(), line.horizontalAdvance()));
    ++n;
  }
  layout->endLayout();
  v.cao_ = std::max(n, 1) * lh;
  if (n == 0) v.chan_ = lh * 0.8;
  v.rong_ = can == CanLe::trai ? std::min(dai, maxW) : std::max(w, 0.0);
  v.layout_ = std::move(layout);
  if (boNhoChu) boNhoChu->insert(khoa, v);
  return v;
}

void VanBanIn::ve(QPainter& p, double x, double y) const {
  if (!layout_) return;
  p.setPen(Qt::black);
  layout_->draw(&p, QPointF(x, y));
  if (kieu_.ngang) {
    // Struck through with a stroke 2.2 times the font's own.
    QFontMetricsF fm(layout_->font(), &thietBiDo());
    const double th = 2.2 * std::max(fm.lineWidth(), 1.0);
    for (int i = 0; i < layout_->lineCount(); ++i) {
      const QTextLine line = layout_->lineAt(i);
      const double base = y + line.y() + line.ascent() - fm.strikeOutPos();
      const double left = x + line.x() + line.cursorToX(line.textStart());
      p.fillRect(QRectF(left, base - th / 2, line.naturalTextWidth(), th), Qt::black);
    }
  }
}

namespace in_anh {

QString& fontHienTai() {
  static QString f = QStringLiteral("Segoe UI");
  return f;
}

KieuIn kieuIn(double co, bool dam, bool gach, bool ngang) {
  KieuIn k;
  k.co = co;
  k.dam = dam;
  k.gach = gach;
  k.ngang = ngang;
  return k;
}

VanBanIn tp(const QString& chu, const KieuIn& kieu, double w, CanLe can) { return lamVanBan(chu, kieu, w, can); }

}  // namespace in_anh

using in_anh::kieuIn;
using in_anh::tp;

// ---- KhoiChu

double KhoiChu::cao(double w) const { return tp(chu, kieuIn(co, dam, gach), w, can).cao() + duoi; }

void KhoiChu::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  tp(chu, kieuIn(co, dam, gach), w, can).ve(p, x, y);
}

// ---- KhoiNhanGiaTri

double KhoiNhanGiaTri::rongNhan(double w) const {
  if (trong(nhan)) return 0;
  const double tuNhien = tp(nhan, kieuIn(co, dam, gach), w).rong();
  return std::min(std::max(tyLeNhan * w, tuNhien + 8), 0.5 * w);
}

double KhoiNhanGiaTri::cao(double w) const {
  const KieuIn k = kieuIn(co, dam, gach);
  const double l = rongNhan(w);
  return std::max(tp(nhan, k, std::max(l - 6, 1.0)).cao(), tp(giaTri, k, w - l).cao()) + 3;
}

void KhoiNhanGiaTri::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  const KieuIn k = kieuIn(co, dam, gach);
  const double l = rongNhan(w);
  if (!trong(nhan)) tp(nhan, k, std::max(l - 6, 1.0)).ve(p, x, y);
  tp(giaTri, k, w - l).ve(p, x + l, y);
}

// ---- KhoiTong

KhoiTong::Do KhoiTong::doTong(double w) const {
  const KieuIn k = kieuIn(co, dam, gach);
  // The value keeps to one line: it takes 0.38 of the width, or more when it is wider. The
  // label has what is left: at its size when it fits, else shrunk to one line (to about 0.6 of
  // it: "GRAND TOTAL:" beside an eight-digit amount with its decimals), else wrapped at its
  // blanks; when not even a word of it fits, it stands above the value.
  const VanBanIn gia1 = tp(giaTri, k, w);
  const double v = std::min(w, std::max(0.38 * w, std::ceil(gia1.rong()) + 1));
  const double l = w - v - 10;
  const VanBanIn gia = tp(giaTri, k, v, CanLe::phai);
  if (trong(nhan)) return {w - v, 0, tp(nhan, k, std::max(l, 1.0), CanLe::phai), gia};
  const QFontMetricsF fm(k.font(), &thietBiDo());
  const double ca = fm.horizontalAdvance(nhan.trimmed());
  if (ca + 1 <= l) return {w - v, 0, tp(nhan, k, l, CanLe::phai), gia};
  if (0.6 * ca + 2 <= l) {
    // Widths do not scale exactly with the size (hinting): step down until it is one line.
    KieuIn nho = k;
    for (nho.co = co * (l - 2) / ca; nho.co >= 0.58 * co; nho.co *= 0.96) {
      const VanBanIn t = tp(nhan, nho, l, CanLe::phai);
      // on the value's baseline
      if (t.cao() < 1.5 * 1.22 * nho.co) return {w - v, 0, t, gia, std::max(0.0, gia.duongChan() - t.duongChan())};
    }
  }
  if (tuRongNhat(nhan, fm) + 1 <= l) return {w - v, 0, tp(nhan, k, l, CanLe::phai), gia};
  const VanBanIn tren = tp(nhan, k, w, CanLe::phai);
  return {w - v, tren.cao(), tren, gia};
}

double KhoiTong::cao(double w) const {
  const Do d = doTong(w);
  return std::max(d.yNhan + d.nhan.cao(), d.yGia + d.gia.cao()) + 3;
}

void KhoiTong::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  const Do d = doTong(w);
  d.nhan.ve(p, x, y + d.yNhan);
  d.gia.ve(p, x + d.a, y + d.yGia);
}

// ---- KhoiBang

KhoiBang::Tu KhoiBang::doTu(double size) const {
  const QFontMetricsF fmDau(kieuIn(size, true, gach).font(), &thietBiDo());
  const QFontMetricsF fmO(kieuIn(size, dam).font(), &thietBiDo());
  Tu t;
  for (qsizetype i = 0; i < cot.size(); ++i) {
    double m = hienDau ? tuRongNhat(cot[i].ten, fmDau) : 0;
    for (const QList<QStringList>* rows : {&hang, &hangDo})
      for (const QStringList& r : *rows)
        if (i < r.size()) m = std::max(m, tuRongNhat(r[i], fmO));
    // One dot more than the word, so that rounding in the layout never breaks it.
    t.tu << (m > 0 ? std::ceil(m) + 1 : 0);
  }
  t.so = fmO.horizontalAdvance(QLatin1Char('0'));
  // Without rules between the columns a digit's width keeps "1" and "35,000.00" of two
  // right-aligned columns from reading as one number; the grid's rules and insets part them.
  t.khe = dem() > 0 ? 2 : std::max(2.0, std::ceil(t.so));
  return t;
}

namespace {

double tongCua(const QList<double>& l) {
  double s = 0;
  for (double x : l) s += x;
  return s;
}

// The cap t at which the widths min(can[i], t) add up to con (when they all fit, the widest).
double tran(QList<double> can, double con) {
  std::sort(can.begin(), can.end());
  double t = 0;
  for (qsizetype k = 0; k < can.size(); ++k) {
    const double chia = con / double(can.size() - k);
    if (can[k] >= chia) return chia;
    con -= can[k];
    t = can[k];
  }
  return t;
}

}  // namespace

KhoiBang::CotDo KhoiBang::tinhCot(double w) const {
  const double p = dem();
  const qsizetype n = cot.size();
  const auto laChu = [&](qsizetype i) { return cot[i].can == CanLe::trai; };
  // At a text size: each column's least width (its widest word and its insets: 8 after the
  // first column, the gap before every other), and the least a word column may give way to
  // (its words down to about eight digits; a number column keeps its least width).
  struct Can {
    Tu t;
    QList<double> e, can, san;
  };
  const auto canTai = [&](double size) {
    Can c{doTu(size), {}, {}, {}};
    for (qsizetype i = 0; i < n; ++i) {
      c.e << (i == 0 ? 8 + 2 * p : 2 * p + c.t.khe);
      c.can << c.t.tu[i] + c.e[i];
      c.san << (laChu(i) ? std::min(c.t.tu[i], std::ceil(8 * c.t.so)) : c.t.tu[i]) + c.e[i];
    }
    return c;
  };
  double size = co;
  Can c = canTai(size);
  if (tongCua(c.san) > w) {
    // The numbers do not fit beside the names even so: the table's text shrinks, in whole dots
    // (the font engine's steps), down to 12 dots (still legible on a 203-dpi head). Widths
    // follow the size nearly in proportion (not the insets): start there, step down.
    const double nhoNhat = std::min(co, 12.0);
    size = std::max(nhoNhat, std::min(std::floor(co * w / tongCua(c.san)), std::ceil(co) - 1));
    for (c = canTai(size); tongCua(c.san) > w && size > nhoNhat; c = canTai(size)) size = std::max(nhoNhat, size - 1);
  }
  CotDo out{{}, c.t.khe, size};
  double flex = 0;
  for (const CotBang& k : cot) flex += k.flex;
  for (const CotBang& k : cot) out.c << (flex > 0 ? w * k.flex / flex : w / double(n));
  double thieu = 0, du = 0;
  for (qsizetype i = 0; i < n; ++i) {
    thieu += std::max(c.can[i] - out.c[i], 0.0);
    du += std::max(out.c[i] - c.can[i], 0.0);
  }
  if (thieu <= 0) return out;
  if (tongCua(c.can) <= w) {
    // Every column gets its least width; the columns with room to spare give it up in
    // proportion to their spare width.
    for (qsizetype i = 0; i < n; ++i)
      out.c[i] = out.c[i] < c.can[i] ? c.can[i] : out.c[i] - (out.c[i] - c.can[i]) * thieu / du;
    return out;
  }
  // Not room for every word: the number columns keep theirs and the word columns share what is
  // left, each its words while it can (the widest gives way first), while that leaves each some
  // three digits.
  double con = w, lot = 0;
  QList<double> chu;
  for (qsizetype i = 0; i < n; ++i) {
    if (laChu(i)) {
      chu << c.can[i];
      lot += c.e[i] + std::min(c.t.tu[i], 3 * c.t.so);
    } else {
      con -= c.can[i];
    }
  }
  if (!chu.isEmpty() && con >= lot) {
    const double t = tran(chu, con);
    for (qsizetype i = 0; i < n; ++i) out.c[i] = laChu(i) ? std::min(c.can[i], t) : c.can[i];
    return out;
  }
  // Not even the numbers fit at the least size: the word columns keep their three digits, the
  // number columns share the rest, the widest capped first (only here does a number break).
  QList<double> so;
  for (qsizetype i = 0; i < n; ++i)
    if (!laChu(i)) so << c.can[i];
  const double t = tran(so, std::max(w - lot, 0.0));
  for (qsizetype i = 0; i < n; ++i) out.c[i] = laChu(i) ? c.e[i] + std::min(c.t.tu[i], 3 * c.t.so) : std::min(c.can[i], t);
  return out;
}

KhoiBang::CotDo KhoiBang::rongCot(double w) const {
  if (dauLai) return dauLai->rongCot(w);
  if (doW_ != w || doFont_ != in_anh::fontHienTai()) {
    do_ = tinhCot(w);
    doW_ = w;
    doFont_ = in_anh::fontHienTai();
  }
  return do_;
}

QList<VanBanIn> KhoiBang::dau(const CotDo& c) const {
  const double p = dem();
  const KieuIn k = kieuIn(c.co, true, gach);
  QList<VanBanIn> out;
  for (qsizetype i = 0; i < cot.size(); ++i)
    out << tp(cot[i].ten, k, i == 0 ? c.c[i] - 8 - 2 * p : c.c[i] - 2 * p - c.g, cot[i].can);
  return out;
}

KhoiBang::Hang KhoiBang::hangIn(int r, const CotDo& cd) const {
  const double p = dem();
  const QList<double>& c = cd.c;
  const KieuIn k = kieuIn(cd.co, dam);
  Hang h;
  const QStringList& o = hang[r];
  for (qsizetype i = 0; i < cot.size(); ++i) {
    h.o << tp(i < o.size() ? o[i] : QString(), k, i == 0 ? c[i] - 8 - 2 * p : c[i] - 2 * p - cd.g, cot[i].can);
    h.caoO = std::max(h.caoO, h.o.last().cao());
  }
  h.cao = h.caoO + 5 + 2 * p;
  if (ghiChu && r < ghiChu->size() && (*ghiChu)[r] && !trong(*(*ghiChu)[r])) {
    double rw = 0;
    if (c.size() == 1) rw = c[0];
    else
      for (qsizetype i = 0; i + 1 < c.size(); ++i) rw += c[i];
    KieuIn kn = kieuIn(0.82 * cd.co);
    kn.nghieng = true;
    h.note = tp((*ghiChu)[r]->trimmed(), kn, rw - 8 - 2 * p);
    h.cao += h.note->cao() + 1;
  }
  return h;
}

double KhoiBang::cao(double w) const {
  const CotDo c = rongCot(w);
  const double p = dem();
  double h = 0;
  if (hienDau) {
    double e = 0;
    for (const VanBanIn& t : dau(c)) e = std::max(e, t.cao());
    h += e + 12 + 2 * p;
  }
  for (int r = 0; r < hang.size(); ++r) h += hangIn(r, c).cao;
  if (!hang.isEmpty()) h += keBang == QLatin1String("luoi") ? 2 : 8;
  return h;
}

void KhoiBang::ve(QPainter& pa, QList<QRectF>&, double x, double y, double w) const {
  const CotDo cd = rongCot(w);
  const QList<double>& c = cd.c;
  const double p = dem();
  const bool luoi = keBang == QLatin1String("luoi");
  QList<double> trai;  // left edge of each column
  double acc = x;
  for (double ci : c) {
    trai << acc;
    acc += ci;
  }
  const auto doc = [&](double t, double u) {
    thanh(pa, std::min(x, x + w - 1.5), t, std::min(x, x + w - 1.5) + 1.5, u);
    double e = x;
    for (double ci : c) {
      e += ci;
      const double l = std::min(e, x + w - 1.5);
      thanh(pa, l, t, l + 1.5, u);
    }
  };
  const auto xo = [&](qsizetype i) { return trai[i] + p + (i > 0 ? cd.g : 0); };
  double t = y;
  if (hienDau) {
    const QList<VanBanIn> d = dau(cd);
    double e = 0;
    for (const VanBanIn& v : d) e = std::max(e, v.cao());
    if (luoi) thanh(pa, x, y, x + w, y + 2);
    for (qsizetype i = 0; i < d.size(); ++i) d[i].ve(pa, xo(i), y + p + e - d[i].cao());
    const double g = y + e + 5 + 2 * p;
    if (luoi) doc(y, g);
    thanh(pa, x, g, x + w, g + 2);
    t = luoi ? g + 2 : g + 7;
  }
  for (int r = 0; r < hang.size(); ++r) {
    const Hang h = hangIn(r, cd);
    for (qsizetype i = 0; i < h.o.size(); ++i) h.o[i].ve(pa, xo(i), t + p);
    if (h.note) h.note->ve(pa, x + p + 8, t + p + h.caoO + 1);
    const double rr = t + h.cao;
    if (luoi) {
      doc(t, rr);
      thanh(pa, x, rr - 1.5, x + w, rr);
    } else if (keBang == QLatin1String("ngang") && r + 1 < hang.size()) {
      thanh(pa, x, rr - 3, x + w, rr - 2, QColor(85, 85, 85));
    }
    t = rr;
  }
}

// ---- KhoiQr

std::optional<QList<QList<bool>>> maTranQr(const QString& text) {
  const QByteArray bytes = text.trimmed().toUtf8();
  if (bytes.isEmpty()) return std::nullopt;
  QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                   QR_ECLEVEL_M);
  if (!code) return std::nullopt;
  QList<QList<bool>> m;
  for (int i = 0; i < code->width; ++i) {
    QList<bool> row;
    row.reserve(code->width);
    for (int j = 0; j < code->width; ++j) row << bool(code->data[i * code->width + j] & 1);
    m << row;
  }
  QRcode_free(code);
  return m;
}

double KhoiQr::cao(double w) const {
  const double d = std::min(kichThuoc, w);
  double h = d + 12;
  if (!trong(nhan)) h += tp(nhan.trimmed(), kieuIn(co), w, CanLe::giua).cao();
  return h;
}

void KhoiQr::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  const double d = std::min(kichThuoc, w);
  const double e = can == CanLe::trai ? x : can == CanLe::phai ? x + w - d : x + (w - d) / 2;
  if (const auto m = maTranQr(qr)) {
    const qsizetype n = m->size();
    const double mo = std::floor(d / double(n + 2));
    const double off = (d - double(n) * mo) / 2;
    if (mo > 0)
      for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = 0; j < n; ++j)
          if ((*m)[i][j]) p.fillRect(QRectF(e + off + double(j) * mo, y + off + double(i) * mo, mo, mo), Qt::black);
  } else {
    const QString t = trong(qr) ? QStringLiteral("(QR)") : QStringLiteral("(QR too long)");
    tp(t, kieuIn(co), d, CanLe::giua).ve(p, e, y + d / 2 - co);
  }
  if (!trong(nhan)) tp(nhan.trimmed(), kieuIn(co), w, CanLe::giua).ve(p, x, y + d + 6);
}

// ---- KhoiAnh

double KhoiAnh::rongVe(double w) const {
  if (anh.isNull() || anh.width() <= 0) return 0;
  return std::min({rongToiDa, w, 2.0 * anh.width()});
}

double KhoiAnh::cao(double w) const {
  const double a = rongVe(w);
  return (a > 0 ? anh.height() * a / anh.width() : 0) + 8;
}

QSize KhoiAnh::coVe(double w) const {
  const double a = rongVe(w);
  if (a <= 0) return {};
  return QSize(std::max(1, int(std::lround(a))), std::max(1, int(std::lround(anh.height() * a / anh.width()))));
}

void KhoiAnh::ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const {
  const double a = rongVe(w);
  if (a <= 0) return;
  const QRectF r(x + (w - a) / 2, y, a, anh.height() * a / anh.width());
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  p.drawImage(r, daThu.theo(anh, coVe(w)));
  vungAnh << r;
}

const QImage& AnhDaThu::theo(const QImage& goc, QSize co) const {
  if (co_ != co || anh_.isNull()) {
    co_ = co;
    anh_ = goc.isNull() || co.isEmpty() ? goc : goc.scaled(co, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return anh_;
}

// ---- KhoiDauQuan

KhoiDauQuan::Do KhoiDauQuan::doKich(double w) const {
  Do d{};
  d.a = std::min(tyLe * w, rongToiDa);
  d.b = anh.isNull() || anh.width() <= 0 ? 0 : std::min(anh.height() * d.a / anh.width(), 1.4 * d.a);
  d.t = w - d.a - 14;
  for (const KhoiPtr& k : khoi) d.s += k->cao(d.t);
  d.m = std::max(d.b, d.s);
  return d;
}

double KhoiDauQuan::cao(double w) const { return doKich(w).m + 6; }

QSize KhoiDauQuan::coVe(double w) const {
  const double a = std::min(tyLe * w, rongToiDa);
  const double b = anh.isNull() || anh.width() <= 0 ? 0 : std::min(anh.height() * a / anh.width(), 1.4 * a);
  if (a <= 0 || b <= 0) return {};
  return QSize(std::max(1, int(std::lround(a))), std::max(1, int(std::lround(b))));
}

void KhoiDauQuan::ve(QPainter& p, QList<QRectF>& vungAnh, double x, double y, double w) const {
  const Do d = doKich(w);
  if (d.b > 0) {
    const QRectF r(x, y + (d.m - d.b) / 2, d.a, d.b);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(r, daThu.theo(anh, coVe(w)));
    vungAnh << r;
  }
  double yy = y + (d.m - d.s) / 2;
  for (const KhoiPtr& k : khoi) {
    k->ve(p, vungAnh, x + d.a + 14, yy, d.t);
    yy += k->cao(d.t);
  }
}

// ---- KhoiMonBep

double KhoiMonBep::cao(double w) const {
  const KieuIn s = kieuIn(co, dam, gach, ngang);
  const VanBanIn q = tp(sl, s, w);
  const VanBanIn x = tp(QStringLiteral(" x "), kieuIn(0.55 * co, dam), w);
  const VanBanIn t = tp(ten, s, w - q.rong() - x.rong());
  return std::max(t.cao(), q.cao()) + 6;
}

void KhoiMonBep::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  const KieuIn s = kieuIn(co, dam, gach, ngang);
  const VanBanIn q = tp(sl, s, w);
  const VanBanIn sep = tp(QStringLiteral(" x "), kieuIn(0.55 * co, dam), w);
  const double k = q.rong() + sep.rong();
  q.ve(p, x, y);
  sep.ve(p, x + q.rong(), y + q.duongChan() - sep.duongChan());
  tp(ten, s, w - k).ve(p, x + k, y);
}

// ---- KhoiPhanCach

double KhoiPhanCach::cao(double w) const { return tp(chu, kieuIn(co, dam, gach), 0.8 * w).cao() + 8; }

void KhoiPhanCach::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  const VanBanIn t = tp(chu, kieuIn(co, dam, gach), 0.8 * w);
  const double cx = x + (w - t.rong()) / 2;
  const double m = y + 2 + t.cao() / 2;
  if (!trong(chu)) {
    t.ve(p, cx, y + 2);
    thanh(p, x, m - 1, cx - 10, m + 1);
    thanh(p, cx + t.rong() + 10, m - 1, x + w, m + 1);
  } else {
    thanh(p, x, m - 1, x + w, m + 1);
  }
}

// ---- KhoiKe

void KhoiKe::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  const double r = y + 5;
  if (doi) {
    thanh(p, x, r, x + w, r + 2);
    thanh(p, x, r + 6, x + w, r + 8);
  } else if (dut) {
    for (double o = 0; o < w; o += 14) thanh(p, x + o, r, x + o + std::min(8.0, w - o), r + 2);
  } else {
    thanh(p, x, r, x + w, r + 2);
  }
}

// ---- KhoiHaiBen

double KhoiHaiBen::cao(double w) const {
  const double rp = 0.45 * w;
  return std::max(tp(trai, kieuIn(co, dam, gach), w - rp - 12).cao(),
                  tp(phai, kieuIn(co, true, gach), rp, CanLe::phai).cao()) +
         3;
}

void KhoiHaiBen::ve(QPainter& p, QList<QRectF>&, double x, double y, double w) const {
  const double rp = 0.45 * w;
  tp(trai, kieuIn(co, dam, gach), w - rp - 12).ve(p, x, y);
  tp(phai, kieuIn(co, true, gach), rp, CanLe::phai).ve(p, x + 0.55 * w, y);
}

// ---- TaiLieuIn

double TaiLieuIn::cao(double W) const {
  const PhamViDo memo;
  in_anh::fontHienTai() = font;
  const double w = W - le - lePhai;
  double h = tren + duoi;
  for (const KhoiPtr& k : khoi) h += k->cao(w);
  return h;
}

QList<QRectF> TaiLieuIn::ve(QPainter& p, double W, std::optional<double> caoTrang, std::optional<QString> soTrang) const {
  const PhamViDo memo;
  in_anh::fontHienTai() = font;
  p.fillRect(QRectF(0, 0, W, caoTrang ? *caoTrang : cao(W)), Qt::white);
  QList<QRectF> vung;
  const double w = W - le - lePhai;
  double y = tren;
  for (const KhoiPtr& k : khoi) {
    k->ve(p, vung, le, y, w);
    y += k->cao(w);
  }
  if (caoTrang && soTrang) {
    const VanBanIn t = tp(*soTrang, kieuIn(18), w, CanLe::phai);
    t.ve(p, le, *caoTrang - duoi / 2 - t.cao() / 2);
  }
  return vung;
}

QList<TaiLieuIn> TaiLieuIn::chiaTrang(double W, double P) const {
  const PhamViDo memo;
  in_anh::fontHienTai() = font;
  const double H = P - tren - duoi;
  const double w = W - le - lePhai;
  const auto trang = [this] {
    TaiLieuIn t;
    t.le = le;
    t.lePhai = lePhai;
    t.tren = tren;
    t.duoi = duoi;
    t.font = font;
    return t;
  };
  QList<TaiLieuIn> out{trang()};
  double s = 0;
  for (const KhoiPtr& b : khoi) {
    const double h = b->cao(w);
    if (s + h > H && !out.last().khoi.isEmpty()) {
      out << trang();
      s = 0;
      if (dynamic_cast<const KhoiCach*>(b.get())) continue;
      if (const auto* bang = dynamic_cast<const KhoiBang*>(b.get()); bang && bang->dauLai) {
        out.last().khoi << bang->dauLai;
        s = bang->dauLai->cao(w);
      }
    }
    out.last().khoi << b;
    s += h;
  }
  return out;
}

AnhTaiLieu TaiLieuIn::veAnh(int W, std::optional<int> caoTrang, std::optional<QString> soTrang) const {
  const PhamViDo memo;
  const int H = caoTrang ? *caoTrang : int(std::ceil(cao(W)));
  AnhTaiLieu out;
  out.anh = QImage(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
  out.anh.setDotsPerMeterX(kDiemMoiMet);
  out.anh.setDotsPerMeterY(kDiemMoiMet);
  out.anh.fill(Qt::white);
  QPainter p(&out.anh);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  out.vungAnh = ve(p, W, caoTrang ? std::optional<double>(*caoTrang) : std::nullopt, soTrang);
  return out;
}

QCoro::Task<AnhTaiLieu> TaiLieuIn::anh(int W, std::optional<int> caoTrang, std::optional<QString> soTrang) const {
  auto thu = thuAnh(W);
  co_await thu;
  co_return veAnh(W, caoTrang, soTrang);
}

QByteArray TaiLieuIn::rasterNgay(int W) const {
  // The same pixels as veAnh(W) converted whole, drawn a band of rows at a time into one small
  // image: each band draws only the blocks that reach it, and the converter takes its rows as
  // they come. A long bill never holds its whole image.
  const PhamViDo memo;
  in_anh::fontHienTai() = font;
  const double w = W - le - lePhai;
  QList<double> top, cao;
  double y = tren;
  for (const KhoiPtr& k : khoi) {
    top << y;
    cao << k->cao(w);
    y += cao.last();
  }
  const int rong = std::max(W, 1);
  const int H = std::max(int(std::ceil(y + duoi)), 1);
  constexpr int kBang = 128;
  QImage band(rong, std::min(kBang, H), QImage::Format_RGB32);
  band.setDotsPerMeterX(kDiemMoiMet);
  band.setDotsPerMeterY(kDiemMoiMet);
  in_anh::ChuyenRaster conv(rong, H);
  QList<QRectF> vung;
  for (int b0 = 0; b0 < H; b0 += kBang) {
    const int rows = std::min(kBang, H - b0);
    band.fill(Qt::white);
    {
      QPainter p(&band);
      p.setRenderHint(QPainter::TextAntialiasing, true);
      p.translate(0, -b0);
      // A few dots of slack either side: glyphs and strokes may reach just past a block's box.
      for (qsizetype i = 0; i < khoi.size(); ++i)
        if (top[i] + cao[i] + 8 > b0 && top[i] - 8 < b0 + rows) khoi[i]->ve(p, vung, le, top[i], w);
    }
    for (int r = 0; r < rows; ++r) conv.dong(band.constScanLine(r), QImage::Format_RGB32, vung);
  }
  return conv.xong(vung);
}

QCoro::Task<> TaiLieuIn::thuAnh(int W) const {
  const double w = W - le - lePhai;
  struct Viec {
    const AnhDaThu* dich;
    QImage goc;
    QSize co;
  };
  QList<Viec> viec;
  for (const KhoiPtr& k : khoi) {
    if (const auto* a = dynamic_cast<const KhoiAnh*>(k.get()); a && !a->coVe(w).isEmpty())
      viec.append({&a->daThu, a->anh, a->coVe(w)});
    else if (const auto* d = dynamic_cast<const KhoiDauQuan*>(k.get()); d && !d->coVe(w).isEmpty())
      viec.append({&d->daThu, d->anh, d->coVe(w)});
  }
  if (viec.isEmpty()) co_return;
  QList<std::pair<QImage, QSize>> vao;
  for (const Viec& v : viec) vao.append({v.goc, v.co});
  QFuture<QList<QImage>> job = QtConcurrent::run([vao] {
    QList<QImage> out;
    for (const auto& [goc, co] : vao) out.append(goc.scaled(co, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
  });
  const QList<QImage> xong = co_await job;
  // The blocks are kept alive by the document the caller awaits this on.
  for (qsizetype i = 0; i < viec.size() && i < xong.size(); ++i) viec[i].dich->dat(viec[i].co, xong[i]);
}

QCoro::Task<QByteArray> TaiLieuIn::lenhRaster(int W) const {
  auto thu = thuAnh(W);
  co_await thu;
  co_return rasterNgay(W);
}
