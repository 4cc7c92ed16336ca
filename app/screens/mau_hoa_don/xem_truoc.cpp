/*
 * Draws a preview of a print template as white paper in a scroll area: fixed-pitch text, one tall
 * picture, or a stack of pages. XemTruoc::dat composes the content into the widget's fields, then
 * boTri lets the paper widget, a friend that reads those fields, choose its character size or
 * scale and fix its height. paintEvent works from these stored numbers, so a change of content or
 * width needs a new layout before the next paint. XemTruocMau wraps this view, shows the template
 * at once and draws it again when the logo decoded in the background arrives.
 */
#include "screens/mau_hoa_don/xem_truoc.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/phieu_bep.h"
#include "print/anh_logo.h"
#include "print/hoa_don_anh.h"
#include "print/phieu_bep_anh.h"
#include "print/tai_lieu_in.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"

namespace {

constexpr int kLe = 20;       // the pane's margin around the paper
constexpr int kDem = 16;      // the paper's padding above and below its content
constexpr int kKhoangTrang = 18;

QFont fontMono(double px) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::Monospace);
  // Qt wants a pixel size above zero: 13.6 becomes 14, while 0.3 would round to 0 and is raised to
  // 1.
  f.setPixelSize(std::max(1, int(std::lround(px))));
  return f;
}

// The font of a text view: every character advances exactly `buoc` (the printer's column, or
// two for double width), whatever the font's own width, so that a line of c characters is
// c columns wide and none is cut at the paper's edge.
QFont fontCot(double px, double buoc, bool dam, bool gach, int gian = 100) {
  QFont f = fontMono(px);
  f.setBold(dam);
  f.setUnderline(gach);
  if (gian != 100) f.setStretch(gian);
  // Measured after bold and stretch are set, since both can change the width. For a step of 8.4
  // and a "0" of 7.8, 0.6 is added after each character; a glyph wider than the step gives a
  // negative spacing.
  const double rieng = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
  f.setLetterSpacing(QFont::AbsoluteSpacing, buoc - rieng);
  return f;
}

void veGiay(QPainter& p, const QRectF& r) {
  p.save();
  p.setPen(Qt::NoPen);
  // The soft shadow: four faint layers, widest first, darkest near the paper where they overlap.
  // The shift of 2 pushes it down: layer 4 reaches 2 above the paper and 6 below.
  for (int i = 4; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), 4 + i, 4 + i);
  }
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 3, 3);
  p.restore();
}

// The paper-cut mark: a grey rule and "✂ paper cut" below it; its height.
double veCat(QPainter* p, double x, double y, double w, double co) {
  const double h = 1 + 4 + co * 1.4;
  // Without a painter only the height is returned, so boTri reserves just what paintEvent uses;
  // for a size of 10 that is 1 + 4 + 14 = 19.
  if (!p) return h;
  p->fillRect(QRectF(x, y, w, 1), QColor(0xFF9CA3AF));
  QFont f = p->font();
  f.setPixelSize(std::max(1, int(std::lround(co))));
  f.setBold(false);
  f.setUnderline(false);
  p->setFont(f);
  p->setPen(QColor(0xFF9CA3AF));
  p->drawText(QRectF(x, y + 5, w, co * 1.4), Qt::AlignHCenter | Qt::AlignTop, NgonNgu::dich("✂ paper cut"));
  return h;
}

}  // namespace

namespace xem_truoc {

// The paper and what is drawn on it, laid out for the pane's width.
class Giay : public QWidget {
 public:
  explicit Giay(XemTruoc* xem) : QWidget(nullptr), xem_(xem) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

  // Lays out for a pane w wide; the height it needs.
  void boTri(int w) {
    w_ = std::max(w, 80);
    const XemTruoc& x = *xem_;
    using K = xem_truoc_mau::Kieu;
    double h = kDem;
    if (x.kieu_ == K::chuHd || x.kieu_ == K::chuBep) {
      // Must come before veChu, which measures in units of a_. With a_ = 10, two normal bill lines
      // and dongCuoi_ = 3, the height is 16 + 26 + 30 + 17.6 + 16 = 105.6, fixed at 106.
      a_ = xem_truoc_mau::coKyTu(w_, x.soCot_);
      h = kDem + veChu(nullptr, 0) + x.dongCuoi_ * a_ + veCat(nullptr, 0, 0, 0, 0.9 * a_) + kDem;
    } else {
      s_ = xem_truoc_mau::tyLe(w_, x.W_);
      const QSize sz(std::max(1, int(std::lround(x.W_ * s_))), 0);
      thuNho_.clear();
      const QList<QImage> src = x.kieu_ == K::anh ? QList<QImage>{x.anh_} : x.trang_;
      for (const QImage& img : src) {
        if (img.isNull()) {
          thuNho_ << QImage();
          continue;
        }
        // Scaled here and not in paintEvent, so a repaint only copies ready pictures. The height
        // follows the same scale as the width: 800 at 0.5 gives 400.
        thuNho_ << img.scaled(sz.width(), std::max(1, int(std::lround(img.height() * s_))), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
      }
      if (x.kieu_ == K::anh) {
        h = kDem + (thuNho_.isEmpty() ? 0 : thuNho_[0].height()) + x.dongCuoi_ * 24 * s_ + veCat(nullptr, 0, 0, 0, 10) + kDem;
      } else {
        h = 0;
        // The picture, a gap of 8, a caption of 20 and the space below; paintEvent advances y by
        // the same sum. Two pages 400 high take 2 × 446 + 16 = 908.
        for (const QImage& t : thuNho_) h += t.height() + 8 + 20 + kKhoangTrang;
        h += kDem;
      }
    }
    setFixedHeight(int(std::ceil(h)));
    // Needed when the new content happens to have the old height, as no resize then triggers a
    // repaint.
    update();
  }

  double a_ = 10, s_ = 1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const XemTruoc& x = *xem_;
    using K = xem_truoc_mau::Kieu;
    if (x.kieu_ == K::chuHd || x.kieu_ == K::chuBep) {
      const double lineW = xem_truoc_mau::rongDong(a_, x.soCot_);
      const double paperW = lineW + 2 * kLe;
      const double x0 = std::max(0.0, (width() - paperW) / 2);
      veGiay(p, QRectF(x0, 4, paperW, height() - 8));
      p.translate(x0 + kLe, kDem);
      const double used = veChu(&p, lineW);
      veCat(&p, 0, used + x.dongCuoi_ * a_, lineW, 0.9 * a_);
      return;
    }
    if (x.kieu_ == K::anh) {
      if (thuNho_.isEmpty()) return;
      const QImage& img = thuNho_[0];
      const double x0 = std::max(0.0, (width() - img.width()) / 2.0);
      veGiay(p, QRectF(x0, 4, img.width(), height() - 8));
      p.drawImage(QPointF(x0, kDem), img);
      veCat(&p, x0, kDem + img.height() + x.dongCuoi_ * 24 * s_, img.width(), 10);
      return;
    }
    double y = kDem;
    const int n = int(thuNho_.size());
    for (int i = 0; i < n; ++i) {
      const QImage& img = thuNho_[i];
      const double x0 = std::max(0.0, (width() - img.width()) / 2.0);
      veGiay(p, QRectF(x0, y, img.width(), img.height()));
      p.drawImage(QPointF(x0, y), img);
      y += img.height() + 8;
      QFont f = font();
      f.setPixelSize(12);
      p.setFont(f);
      p.setPen(PosMau::chu60());
      p.drawText(QRectF(0, y, width(), 20), Qt::AlignCenter, ngon_ngu::tr("Page {0}/{1}", {i + 1, n}));
      y += 20 + kKhoangTrang;
    }
  }

 private:
  // Draws (or with no painter measures) the text lines from the top; their height.
  double veChu(QPainter* p, double lineW) const {
    const XemTruoc& x = *xem_;
    double y = 0;
    if (x.kieu_ == xem_truoc_mau::Kieu::chuHd) {
      for (const DongIn& d : x.dongHd_) {
        const double co = d.to ? 2 * a_ : a_;
        if (p) {
          p->setFont(fontCot(co, (d.to ? 2 : 1) * xem_truoc_mau::rongDong(a_, 1), d.dam, d.gach));
          p->setPen(Qt::black);
          p->save();
          // Half a column of slack: a glyph may reach just past its cell.
          p->setClipRect(QRectF(0, y, lineW + xem_truoc_mau::rongDong(a_, 1) / 2, co * 1.3));
          p->drawText(QRectF(0, y, 100000, co * 1.3), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, d.chu);
          p->restore();
        }
        y += co * 1.3;
      }
      return y;
    }
    for (const QList<DoanBep>& row : x.dongBep_) {
      // Starting from a_ gives an empty row the height of a normal line; otherwise the tallest
      // piece decides: with a_ = 10, a piece with co 1 makes the row 15 × 1.3 = 19.5 high.
      double top = a_;
      for (const DoanBep& d : row) top = std::max(top, d.co == 2 ? 2 * a_ : d.co == 1 ? 1.5 * a_ : a_);
      const double rowH = top * 1.3;
      if (p) {
        double cx = 0;
        p->save();
        p->setClipRect(QRectF(0, y, lineW + xem_truoc_mau::rongDong(a_, 1) / 2, rowH));
        for (const DoanBep& d : row) {
          const double co = d.co == 2 ? 2 * a_ : d.co == 1 ? 1.5 * a_ : a_;
          // Double height only: as narrow as the normal size.
          const QFont f = fontCot(co, (d.co == 2 ? 2 : 1) * xem_truoc_mau::rongDong(a_, 1), d.dam, d.gach, d.co == 1 ? 67 : 100);
          p->setFont(f);
          p->setPen(Qt::black);
          // The descent is needed because drawText at a point takes the baseline: with top 20 and
          // rowH 26, 3 stays free at the bottom, so the baseline lies at y + 23 minus the descent.
          const QFontMetricsF fm(f);
          // Aligned at the bottom of the row.
          p->drawText(QPointF(cx, y + rowH - (rowH - top) / 2 - fm.descent()), d.chu);
          cx += fm.horizontalAdvance(d.chu);
        }
        p->restore();
      }
      y += rowH;
    }
    return y;
  }

  XemTruoc* xem_;
  int w_ = 0;
  QList<QImage> thuNho_;
};

}  // namespace xem_truoc

XemTruoc::XemTruoc(QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(6);
  tieuDe_ = new Text();
  tieuDe_->setObjectName(QStringLiteral("vpTieuDeXem"));
  tieuDe_->setCo(12);
  tieuDe_->setDam(QFont::Bold);
  tieuDe_->setCanh(Qt::AlignCenter);
  tieuDe_->setTran(Text::Tran::BaCham);
  tieuDe_->setMau([] { return PosMau::chu60(); });
  col->addWidget(tieuDe_);
  cuon_ = new QScrollArea();
  cuon_->setFrameShape(QFrame::NoFrame);
  cuon_->setWidgetResizable(true);
  cuon_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon_->viewport()->setAutoFillBackground(false);
  giay_ = new xem_truoc::Giay(this);
  cuon_->setWidget(giay_);
  col->addWidget(cuon_, 1);
}

void XemTruoc::dat(const MauHoaDon& mau, const HoaDonThu& hoaDon, const std::optional<QImage>& logo) {
  using K = xem_truoc_mau::Kieu;
  kieu_ = xem_truoc_mau::kieu(mau);
  soCot_ = mau.soCot();
  dongCuoi_ = mau.dongCuoi;
  W_ = xem_truoc_mau::rongGiay(mau);
  const DongMau* logoLine = mau.tim(QStringLiteral("logo"));
  const std::optional<QImage> logoIn = logoLine && logoLine->hien ? logo : std::nullopt;
  // Kitchen tickets are composed below without the logo, so it never counts as drawn for them.
  coLogo_ = logoIn.has_value() && mau.loai != QLatin1String("bep");
  // Emptied whatever the kind, because just one of the contents is filled below, and dongChu and
  // chuThichTrang read them without asking for the kind.
  dongHd_.clear();
  dongBep_.clear();
  anh_ = QImage();
  trang_.clear();
  nhanTrang_.clear();
  const bool bep = mau.loai == QLatin1String("bep");
  if (kieu_ == K::chuHd) {
    dongHd_ = mau_hoa_don::dungDongIn(mau, hoaDon.giaTriIn(), hoaDon.monIn());
  } else if (kieu_ == K::chuBep) {
    dongBep_ = mau_hoa_don::dungDongBep(mau, xem_truoc_mau::phieuMau());
  } else {
    const TaiLieuIn doc = bep ? mau_hoa_don::dungTaiLieuBep(mau, xem_truoc_mau::phieuMau())
                              : mau_hoa_don::dungTaiLieuHoaDon(mau, hoaDon.giaTriIn(), hoaDon.ghiChuIn(),
                                                               hoaDon.giamIn(), logoIn, hoaDon.monIn());
    if (kieu_ == K::anh) {
      anh_ = doc.veAnh(W_).anh;
    } else {
      const int P = xem_truoc_mau::caoGiay(mau).value_or(1754);
      const QList<TaiLieuIn> pages = doc.chiaTrang(W_, P);
      const int n = int(pages.size());
      for (int i = 0; i < n; ++i) {
        // A page may come without a label; nhanTrang_ is then shorter than trang_.
        const std::optional<QString> label = mau_hoa_don::nhanTrang(i + 1, n);
        if (label) nhanTrang_ << *label;
        trang_ << pages[i].veAnh(W_, P, label).anh;
      }
    }
  }
  tieuDe_->setText(kieu_ == K::trang ? ngon_ngu::dien(QStringLiteral("PREVIEW — {0} page(s) as printed"), {mau.khoGiay})
                                     : QStringLiteral("PREVIEW — exactly what the printer prints"));
  boTri();
}

QString XemTruoc::tieuDe() const { return tieuDe_->hienThi(); }

double XemTruoc::coKyTu() const { return giay_->a_; }

double XemTruoc::tyLe() const { return giay_->s_; }

QStringList XemTruoc::dongChu() const {
  QStringList out;
  for (const DongIn& d : dongHd_) out << d.chu;
  for (const QList<DoanBep>& row : dongBep_) {
    QString line;
    for (const DoanBep& d : row) line += d.chu;
    out << line;
  }
  return out;
}

QStringList XemTruoc::chuThichTrang() const {
  QStringList out;
  const int n = int(trang_.size());
  for (int i = 0; i < n; ++i) out << ngon_ngu::tr("Page {0}/{1}", {i + 1, n});
  return out;
}

QStringList XemTruoc::nhanTrang() const { return nhanTrang_; }

void XemTruoc::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  boTri();
}

void XemTruoc::boTri() {
  // Before the view is visible its viewport may not be laid out yet, so the widget's own width
  // stands in until then.
  const int w = cuon_->viewport()->width() > 0 && isVisible() ? cuon_->viewport()->width() : width();
  giay_->boTri(w);
}

XemTruocMau::XemTruocMau(const MauHoaDon& mau, const HoaDonThu& hoaDon, QWidget* parent)
    : QWidget(parent), mau_(mau), values_(hoaDon) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  xem_ = new XemTruoc();
  col->addWidget(xem_);
  ve();
  nap();
}

void XemTruocMau::datMau(const MauHoaDon& mau) {
  // Compared before mau_ is overwritten. Dropping the old logo before ve() keeps it off the new
  // template while the new one is being decoded.
  const bool logoKhac = mau.logo != mau_.logo;
  mau_ = mau;
  if (logoKhac) logo_.reset();
  ve();
  if (logoKhac) nap();
}

void XemTruocMau::ve() { xem_->dat(mau_, values_, logo_); }

void XemTruocMau::nap() {
  ++soNap_;
  const int the = ++the_;
  QPointer<XemTruocMau> self(this);
  // Everything is passed as a parameter, since a coroutine copies its parameters into its frame,
  // while captures would die with the lambda when nap() returns.
  auto job = [](QPointer<XemTruocMau> self, QString text, int the) -> QCoro::Task<> {
    auto decode = AnhLogo::nap(text);
    const std::optional<QImage> img = co_await decode;
    if (!self || self->the_ != the) co_return;
    self->logo_ = img;
    self->ve();
  };
  app::chayNen(job(self, mau_.logo, the));
}
