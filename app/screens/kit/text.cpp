/*
 * Measures, breaks and draws a text that is translated at the moment it is needed, or a rich text
 * span that is left as it is. The setters only store values and ask for a new layout or redraw;
 * hienThi gives the current wording, and dong splits it into lines for both measuring and
 * painting. Size questions are answered from small caches whose keys hold the wording and the
 * font, so a language or font change misses them without any clearing. Spans bypass dong and go
 * through a QTextDocument.
 */
#include "screens/kit/text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>

#include "i18n/ngon_ngu.h"
#include "screens/kit/theme.h"

Text::Text(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  theoDoiNgonNgu();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  connect(&NgonNgu::chung(), &NgonNgu::maDoi, this, [this] {
    updateGeometry();
    update();
  });
}

Text* Text::span(const QString& html, QWidget* parent) {
  auto* t = new Text(QString(), parent);
  t->setSpan(html);
  return t;
}

void Text::setText(const QString& text) { setText(text, QString()); }

void Text::setText(const QString& text, const QString& nghia) {
  // The span_ test lets a plain text replace a span even when both strings are equal.
  if (text == text_ && nghia == nghia_ && !span_) return;
  text_ = text;
  nghia_ = nghia;
  span_ = false;
  updateGeometry();
  update();
}

void Text::setSpan(const QString& html) {
  text_ = html;
  span_ = true;
  updateGeometry();
  update();
}

QString Text::hienThi() const {
  if (span_) return text_;
  return nghia_.isEmpty() ? NgonNgu::dich(text_) : ngon_ngu::theoNghia(text_, nghia_);
}

void Text::setMau(MauFn colour) {
  mau_ = std::move(colour);
  update();
}

// A fixed colour is wrapped in a function too, so it stays the same when the palette switches.
void Text::setMau(const QColor& colour) {
  setMau([colour] { return colour; });
}

QColor Text::mau() const { return mau_ ? mau_() : PosMau::chu(); }

void Text::setCo(int pixels) {
  QFont f = font();
  f.setPixelSize(pixels);
  setFont(f);
}

void Text::setDam(QFont::Weight weight) {
  QFont f = font();
  f.setWeight(weight);
  setFont(f);
}

void Text::setCanh(Qt::Alignment alignment) {
  canh_ = alignment;
  update();
}

void Text::setTran(Tran overflow) {
  tran_ = overflow;
  updateGeometry();
  update();
}

void Text::setSoDong(int maxLines) {
  soDong_ = std::max(0, maxLines);
  updateGeometry();
  update();
}

void Text::setXuongDong(bool wrap) {
  xuongDong_ = wrap;
  QSizePolicy p = sizePolicy();
  p.setHeightForWidth(wrap);
  setSizePolicy(p);
  updateGeometry();
  update();
}

// Splits the shown text into lines. Without wrapping, or with no usable width, only the newlines
// break it. With soDong_ 2, "a\nb\nc" gives "a" and "b", and conNua records that "c" was left out,
// so eliding turns "b" into "b…" where that fits.
QStringList Text::dong(int width, bool elide, const QFont& f) const {
  const QFontMetrics fm(f);
  const QString s = hienThi();
  QStringList out;
  bool conNua = false;  // text left over beyond the line limit
  if (!xuongDong_ || width <= 0) {
    out = s.split(QLatin1Char('\n'));
    if (soDong_ > 0 && out.size() > soDong_) {
      out = out.mid(0, soDong_);
      conNua = true;
    }
  } else {
    QString flat = s;
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one, so
    // the positions it reports are valid in flat.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    qsizetype lastStart = 0;
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // The line one past the limit is created only to learn that text is left over; it is not
      // added.
      if (soDong_ > 0 && out.size() == soDong_) {
        conNua = true;
        break;
      }
      lastStart = line.textStart();
      out << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    if (conNua && !out.isEmpty()) {
      // The last shown line carries the rest, elided below.
      QString rest = flat.mid(lastStart);
      // Separators become spaces, as the rest is now drawn as a single line.
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      out.last() = rest;
    }
  }
  if (elide && width > 0) {
    for (int i = 0; i < out.size(); ++i) {
      const bool last = i == out.size() - 1;
      if (fm.horizontalAdvance(out[i]) > width || (last && conNua)) {
        QString line = out[i];
        if (last && conNua && fm.horizontalAdvance(line + QStringLiteral("…")) <= width) {
          out[i] = line + QStringLiteral("…");
        } else {
          out[i] = fm.elidedText(line, Qt::ElideRight, width);
        }
      }
    }
  }
  return out;
}

QSize Text::tuNhien() const {
  const QString chu = span_ ? text_ : hienThi();
  const QFont f = font();
  // The key holds what the result depends on; the wrap setting is absent because the text is
  // measured unwrapped, at width 0.
  if (doTuNhien_ && doTuNhien_->span == span_ && doTuNhien_->soDong == soDong_ && doTuNhien_->font == f &&
      doTuNhien_->chu == chu)
    return doTuNhien_->kq;
  QSize kq;
  if (span_) {
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    doc.setHtml(text_);
    kq = doc.size().toSize() + QSize(1, 0);
  } else {
    const QFontMetrics fm(f);
    const QStringList lines = dong(0, false);
    int w = 0;
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    kq = QSize(w + 1, int(std::max<qsizetype>(1, lines.size())) * fm.lineSpacing());
  }
  doTuNhien_ = DoTuNhien{chu, f, span_, soDong_, kq};
  return kq;
}

QSize Text::sizeHint() const {
  QSize s = tuNhien();
  // A wrapping text asks for 520 pixels at most; the height it then needs comes from
  // heightForWidth.
  if (xuongDong_ && !span_) s.setWidth(std::min(s.width(), 520));
  return s.grownBy(contentsMargins());
}

QSize Text::minimumSizeHint() const {
  const QFontMetrics fm(font());
  // Text that must be shown in full may not shrink below its hint; the other modes can go down to
  // one line about "M…" wide.
  if (tran_ == Tran::Hien && !xuongDong_) return sizeHint();
  const int minW = fm.horizontalAdvance(QStringLiteral("M…")) + 1;
  return QSize(minW, fm.lineSpacing()).grownBy(contentsMargins());
}

bool Text::hasHeightForWidth() const { return xuongDong_ && !span_; }

int Text::heightForWidth(int width) const {
  if (!hasHeightForWidth()) return -1;
  const QMargins m = contentsMargins();
  const QFont f = font();
  const QFontMetrics fm(f);
  const int rong = width - m.left() - m.right();
  const QString chu = hienThi();
  qsizetype n = -1;
  for (const std::optional<DoCao>& d : doCao_)
    if (d && d->rong == rong && d->soDong == soDong_ && d->font == f && d->chu == chu) n = d->kq;
  // A kept count is at least 1, so -1 means that no slot matched. The slots are filled in turn, 0
  // to 3 and then 0 again, which overwrites the oldest answer.
  if (n < 0) {
    n = std::max<qsizetype>(1, dong(rong, false).size());
    doCao_[doCaoMoi_] = DoCao{chu, f, rong, soDong_, n};
    doCaoMoi_ = (doCaoMoi_ + 1) % kDoCao;
  }
  return int(n) * fm.lineSpacing() + m.top() + m.bottom();
}

// Shrinks the font in proportion to the missing width, for unwrapped plain text only: 20 px text
// that is 200 wide in a space of 150 is drawn at 15 px. A font set in points has no pixel size and
// is scaled in points, down to 6.
QFont Text::fontVe() const {
  QFont f = font();
  if (tran_ != Tran::Thu || xuongDong_ || span_) return f;
  const int rong = contentsRect().width();
  const QFontMetricsF fm(f);
  qreal can = 0;
  for (const QString& l : hienThi().split(QLatin1Char('\n'))) can = std::max(can, fm.horizontalAdvance(l));
  if (can <= rong || rong <= 0) return f;
  // Down to 8 px at most; what is still wider gets an ellipsis.
  if (f.pixelSize() > 0) f.setPixelSize(std::max(8, int(f.pixelSize() * rong / can)));
  else f.setPointSizeF(std::max(6.0, f.pointSizeF() * rong / can));
  return f;
}

void Text::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRect r = contentsRect();
  const QColor colour = mau();
  if (span_) {
    QTextDocument doc;
    doc.setDefaultFont(font());
    doc.setDocumentMargin(0);
    doc.setHtml(text_);
    doc.setTextWidth(r.width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Applies to the parts of the span that set no colour of their own.
    ctx.palette.setColor(QPalette::Text, colour);
    p.translate(r.topLeft());
    doc.documentLayout()->draw(&p, ctx);
    return;
  }
  const QFont f = fontVe();
  const QFontMetrics fm(f);
  const QStringList lines = dong(r.width(), tran_ == Tran::BaCham || tran_ == Tran::Thu, f);
  const int lh = fm.lineSpacing();
  const int total = int(lines.size()) * lh;
  int y = r.top();
  // Two lines of 16 in a height of 40 start 4 below the top. Text taller than the area starts
  // above it, and the clip cuts both ends.
  if (canh_ & Qt::AlignVCenter) y = r.top() + (r.height() - total) / 2;
  else if (canh_ & Qt::AlignBottom) y = r.bottom() + 1 - total;
  const Qt::Alignment h = canh_ & Qt::AlignHorizontal_Mask;
  p.setPen(colour);
  p.setFont(f);
  p.setClipRect(r);
  for (const QString& line : lines) {
    p.drawText(QRect(r.left(), y, r.width(), lh), int(h | Qt::AlignVCenter | Qt::TextSingleLine), line);
    y += lh;
  }
}

void Text::changeEvent(QEvent* e) {
  // setCo and setDam rely on this for the new layout.
  if (e->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(e);
}

void Text::theoDoiNgonNgu() {
  static bool done = false;
  // done stays false while there is no application, so a later call can still install the
  // connection.
  if (done || !qApp) return;
  done = true;
  QObject::connect(&NgonNgu::chung(), &NgonNgu::maDoi, qApp, [] { Text::veLaiTatCa(); });
}

void Text::veLaiTatCa() {
  const auto all = QApplication::allWidgets();
  for (QWidget* w : all) {
    // Translated texts change in size as well; other widgets are only redrawn.
    if (qobject_cast<Text*>(w)) w->updateGeometry();
    w->update();
  }
}
