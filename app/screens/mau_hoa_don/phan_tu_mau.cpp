/*
 * Implements the small controls from which the template screens are built. They share one pattern:
 * a tap goes to bam(), which calls the owner's callback and leaves the shown state alone, and the
 * owner then sets the new state through a dat... method, which does not call back. The icon button
 * is the base of the stepper, the check box and the switch, which place it in a row and route its
 * taps. The text cell also reports edits, but keeps quiet while its owner is setting the text.
 */
#include "screens/mau_hoa_don/phan_tu_mau.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "print/mau_hoa_don.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"

namespace mau_hoa_don {

// ---- the segmented choice -----------------------------------------------------------------------

PhanDoan::PhanDoan(QList<std::pair<QString, QString>> options, QString current, Chon chon, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), current_(std::move(current)), chon_(std::move(chon)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PhanDoan* phanDoan(QList<std::pair<QString, QString>> options, QString current, PhanDoan::Chon chon) {
  return new PhanDoan(std::move(options), std::move(current), std::move(chon));
}

// Only changes the highlight; chon_ is not called, so an owner can set the value from inside its
// own callback without a loop.
void PhanDoan::datGiaTri(const QString& value) {
  if (value == current_) return;
  current_ = value;
  update();
}

// current_ stays as it is here: the highlight moves only when the owner answers with datGiaTri().
void PhanDoan::bam(const QString& value) {
  if (chon_) chon_(value);
}

// Every label is measured in bold, although only the chosen one is drawn bold, so the segments
// keep their widths when the choice moves. Each gets 24 px of padding: a label 40 px wide makes a
// segment of 64.
QList<double> PhanDoan::rong() const {
  QFont f = font();
  f.setPixelSize(13);
  f.setBold(true);
  const QFontMetricsF fm(f);
  QList<double> out;
  for (const auto& [value, label] : options_) out << fm.horizontalAdvance(NgonNgu::dich(label)) + 24;
  return out;
}

QSize PhanDoan::sizeHint() const {
  // The 4 is the 2 px edge on both sides: segments of 64 and 80 give a width of 148.
  double w = 4;
  for (double x : rong()) w += x;
  return {int(std::ceil(w)), 32};
}

// Walks the same widths from the same 2 px edge as paintEvent(), so taps land on what is drawn.
// With widths 64 and 80 the second segment starts at x = 66. An unknown value gives an empty
// rectangle, which contains no point.
QRect PhanDoan::oCua(const QString& value) const {
  double x = 2;
  const QList<double> ws = rong();
  for (int i = 0; i < options_.size(); ++i) {
    if (options_[i].first == value) return QRect(int(x), 2, int(ws[i]), height() - 4);
    x += ws[i];
  }
  return {};
}

void PhanDoan::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(PosMau::line(), 1));
  p.setBrush(PosMau::panel2());
  p.drawRoundedRect(box, 8, 8);
  QFont f = font();
  f.setPixelSize(13);
  double x = 2;
  const QList<double> ws = rong();
  for (int i = 0; i < options_.size(); ++i) {
    const QRectF seg(x, 2, ws[i], height() - 4);
    const bool on = options_[i].first == current_;
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(xanhChon());
      p.drawRoundedRect(seg, 6, 6);
    }
    f.setBold(on);
    p.setFont(f);
    p.setPen(on ? QColor(Qt::white) : PosMau::chu());
    p.drawText(seg, Qt::AlignCenter, NgonNgu::dich(options_[i].second));
    x += ws[i];
  }
}

// Accepting the press makes this widget receive the release as well; an ignored press would pass
// to the parent.
void PhanDoan::mousePressEvent(QMouseEvent* e) { e->accept(); }

void PhanDoan::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  for (const auto& [value, label] : options_)
    if (oCua(value).contains(e->position().toPoint())) {
      bam(value);
      return;
    }
}

// ---- icon buttons -------------------------------------------------------------------------------

NutIcon::NutIcon(bieu_tuong::Ma ma, int px, std::function<void()> viec, QWidget* parent)
    : QWidget(parent), ma_(ma), px_(px), viec_(std::move(viec)) {
  setFixedSize(px + 12, px + 12);
  setCursor(viec_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

NutIcon* nutO(bieu_tuong::Ma ma, std::function<void()> viec) { return new NutIcon(ma, 18, std::move(viec)); }

// kieu_ switches paintEvent() to the toggle look, and the fixed 36 px replaces the 32 px (20 + 12)
// set by the constructor. The state is only shown here; a tap does not flip on_.
NutIcon* nutKieu(bieu_tuong::Ma ma, const QString& tooltip, bool on, std::function<void()> viec) {
  auto* b = new NutIcon(ma, 20, std::move(viec));
  b->kieu_ = true;
  b->on_ = on;
  b->setFixedSize(36, 36);
  b->setToolTip(NgonNgu::dich(tooltip));
  return b;
}

void NutIcon::datViec(std::function<void()> viec) {
  // An empty action disables the button without setEnabled(): the cursor, the fading and bam() all
  // go by whether viec_ is set.
  viec_ = std::move(viec);
  setCursor(viec_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void NutIcon::datBat(bool on) {
  if (on == on_) return;
  on_ = on;
  update();
}

void NutIcon::datMa(bieu_tuong::Ma ma) {
  if (ma == ma_) return;
  ma_ = ma;
  update();
}

void NutIcon::datMau(std::function<QColor()> mau) {
  mau_ = std::move(mau);
  update();
}

void NutIcon::bam() {
  if (viec_) {
    const auto viec = viec_;  // the action may replace this button's action
    viec();
  }
}

void NutIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor icon = mau_ ? mau_() : PosMau::chu();
  if (kieu_) {
    p.setPen(QPen(on_ ? xanhChon() : PosMau::line(), 1));
    p.setBrush(on_ ? xanhChon() : (tro_ ? PosMau::nenTro() : QColor(Qt::transparent)));
    p.drawRoundedRect(r, 7, 7);
    // White replaces even a colour from datMau(), so that the icon stands out on the blue fill.
    if (on_) icon = Qt::white;
  } else {
    p.setPen(QPen(PosMau::line(), 1));
    p.setBrush(tro_ && viec_ ? PosMau::nenTro() : QColor(Qt::transparent));
    p.drawRoundedRect(r, 7, 7);
  }
  // Scales the colour's own alpha instead of setting it, so a colour at 0.5 is drawn at 0.15.
  if (!viec_) icon.setAlphaF(icon.alphaF() * 0.3);
  p.setFont(bieu_tuong::font(px_));
  p.setPen(icon);
  p.drawText(rect(), Qt::AlignCenter, QString(QChar(char16_t(ma_))));
}

void NutIcon::mousePressEvent(QMouseEvent* e) { e->accept(); }

void NutIcon::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the button does nothing, so a press can be taken back by dragging away.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) bam();
}

void NutIcon::enterEvent(QEnterEvent*) {
  tro_ = true;
  update();
}

void NutIcon::leaveEvent(QEvent*) {
  tro_ = false;
  update();
}

// ---- the stepper --------------------------------------------------------------------------------

Buoc::Buoc(int rong, std::function<void(int)> bam, QWidget* parent) : QWidget(parent), bam_(std::move(bam)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  tru_ = nutO(ma::bot, {});
  cong_ = nutO(ma::them, {});
  giaTri_ = new Text();
  giaTri_->setCo(14);
  giaTri_->setDam(QFont::Bold);
  giaTri_->setCanh(Qt::AlignCenter);
  giaTri_->setFixedWidth(rong);
  row->addWidget(tru_);
  row->addWidget(giaTri_);
  row->addWidget(cong_);
  row->addStretch(1);
}

// An end that cannot move gets an empty action, which greys its button. The lambdas hold a copy of
// the callback and not this, with -1 for minus and +1 for plus.
void Buoc::dat(const NutBuoc& nut) {
  if (giaTri_->text() != nut.giaTri) giaTri_->setText(nut.giaTri);
  auto fn = bam_;
  tru_->datViec(nut.tru ? std::function<void()>([fn] { fn(-1); }) : std::function<void()>());
  cong_->datViec(nut.cong ? std::function<void()>([fn] { fn(1); }) : std::function<void()>());
}

QString Buoc::giaTri() const { return giaTri_->text(); }

// ---- check box and switch -----------------------------------------------------------------------

OChon::OChon(const QString& text, std::function<void()> viec, QWidget* parent) : QWidget(parent), viec_(std::move(viec)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The icon takes its own mouse events, so a tap on it does not reach the row's handler; this
  // lambda joins both paths in OChon::bam(), and one tap runs the action once.
  hop_ = new NutIcon(ma::chuaChon, 20, [this] { bam(); });
  hop_->setFixedSize(26, 26);
  // Read at each paint, so the colour follows on_ without being set again.
  hop_->datMau([this] { return on_ ? xanhLa() : PosMau::chu60(); });
  chu_ = new Text(text);
  chu_->setCo(13);
  row->addWidget(hop_);
  row->addWidget(chu_);
  row->addStretch(1);
  setCursor(Qt::PointingHandCursor);
}

void OChon::datChon(bool on) {
  on_ = on;
  hop_->datMa(on ? ma::daChon : ma::chuaChon);
  hop_->update();
}

void OChon::datChu(const QString& text, bool dam) {
  if (chu_->text() != text) chu_->setText(text);
  chu_->setDam(dam ? QFont::Bold : QFont::Normal);
}

void OChon::bam() {
  if (viec_) viec_();
}

void OChon::mousePressEvent(QMouseEvent* e) { e->accept(); }

void OChon::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) bam();
}

CongTac::CongTac(const QString& text, std::function<void()> viec, QWidget* parent) : QWidget(parent), viec_(std::move(viec)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // As in the check box, the icon passes its taps to the row, so icon and text run the same
  // action.
  icon_ = new NutIcon(ma::tatBat, 30, [this] { bam(); });
  icon_->setFixedSize(40, 32);
  icon_->datMau([this] { return on_ ? xanhLa() : PosMau::chu38(); });
  auto* t = new Text(text);
  t->setCo(13);
  t->setXuongDong(true);
  row->addWidget(icon_);
  row->addWidget(t, 1);
  setCursor(Qt::PointingHandCursor);
}

void CongTac::datBat(bool on) {
  on_ = on;
  icon_->datMa(on ? ma::batTat : ma::tatBat);
  icon_->update();
}

void CongTac::bam() {
  if (viec_) viec_();
}

void CongTac::mousePressEvent(QMouseEvent* e) { e->accept(); }

void CongTac::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) bam();
}

// ---- groups and notes ---------------------------------------------------------------------------

QWidget* muc(const QString& title, QWidget* control, const QString& goiY) {
  auto* w = new QWidget();
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto* t = new Text(title);
  t->setCo(12);
  t->setDam(QFont::Bold);
  t->setMau([] { return PosMau::chu70(); });
  col->addWidget(t);
  col->addWidget(control);
  if (!goiY.isEmpty()) col->addWidget(ghiChu(goiY));
  return w;
}

Text* ghiChu(const QString& text) {
  auto* t = new Text(text);
  t->setCo(11);
  t->setXuongDong(true);
  t->setMau([] { return PosMau::chu54(); });
  return t;
}

// ---- the editable cell --------------------------------------------------------------------------

ONhap::ONhap(const QString& khoaO, bool nhieuDong, std::function<void(const QString&)> doi, QWidget* parent)
    : QWidget(parent), doi_(std::move(doi)) {
  setObjectName(QStringLiteral("mau-") + khoaO);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  const QString css = QStringLiteral(
      "background:#FFFFFF;color:#111827;border:1px solid #CBD5E1;border-radius:5px;padding:2px 6px;");
  if (nhieuDong) {
    text_ = new QPlainTextEdit();
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit{") + css + QLatin1Char('}'));
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setTabChangesFocus(true);
    // textChanged also fires for text set by code, so dangDat_ tells datChu() apart from typing.
    // The height is adjusted in both cases, but only typing is passed on.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
      // A template text holds at most kChuToiDa characters: a longer paste is cut there.
      if (text_->toPlainText().size() > mau_hoa_don::kChuToiDa) {
        // Without the blocker, setPlainText() would enter this handler again from within itself.
        const QSignalBlocker chan(text_);
        text_->setPlainText(text_->toPlainText().left(mau_hoa_don::kChuToiDa));
        text_->moveCursor(QTextCursor::End);
      }
      coLai();
      if (!dangDat_ && doi_) doi_(text_->toPlainText());
    });
    col->addWidget(text_);
  } else {
    line_ = new QLineEdit();
    line_->setMaxLength(mau_hoa_don::kChuToiDa);
    line_->setStyleSheet(QStringLiteral("QLineEdit{") + css + QLatin1Char('}'));
    // textEdited fires for the user's edits only, so this branch needs no dangDat_ test.
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& t) {
      if (doi_) doi_(t);
    });
    col->addWidget(line_);
  }
  coLai();
}

QWidget* ONhap::truong() const { return line_ ? static_cast<QWidget*>(line_) : text_; }

// Equal text returns early because setting it again would move the cursor while the user types.
// Otherwise dangDat_ is raised around the change, as textChanged arrives during setPlainText()
// itself.
void ONhap::datChu(const QString& text) {
  if (chu() == text) return;
  dangDat_ = true;
  if (line_) line_->setText(text);
  else text_->setPlainText(text);
  dangDat_ = false;
  coLai();
}

// Exactly one of line_ and text_ is set, chosen in the constructor for the life of the cell.
QString ONhap::chu() const { return line_ ? line_->text() : text_->toPlainText(); }

void ONhap::datGoiY(const QString& hint) {
  if (hint == goiY_) return;
  goiY_ = hint;
  const QString shown = hint.isEmpty() ? QString() : NgonNgu::dich(hint);
  if (line_) line_->setPlaceholderText(shown);
  else text_->setPlaceholderText(shown);
}

void ONhap::datKieu(double px, bool dam, bool gach, const QColor& mau, Qt::Alignment can) {
  QWidget* f = truong();
  QFont font = f->font();
  // Rounded to whole pixels and never below 8: 13.6 gives 14, and 6.2 gives 8.
  const int size = std::max(8, int(std::lround(px)));
  if (font.pixelSize() == size && font.bold() == dam && font.underline() == gach) {
    // nothing to change in the font
  } else {
    font.setPixelSize(size);
    font.setBold(dam);
    font.setUnderline(gach);
    f->setFont(font);
  }
  QPalette pal = f->palette();
  if (pal.color(QPalette::Text) != mau) {
    pal.setColor(QPalette::Text, mau);
    f->setPalette(pal);
  }
  if (line_) {
    // The vertical flag is part of the stored alignment, so it has to be in the comparison too;
    // otherwise the two would differ on every call.
    if (line_->alignment() != (can | Qt::AlignVCenter)) line_->setAlignment(can | Qt::AlignVCenter);
  } else {
    QTextOption opt = text_->document()->defaultTextOption();
    if (opt.alignment() != can) {
      opt.setAlignment(can);
      text_->document()->setDefaultTextOption(opt);
    }
  }
  coLai();
}

void ONhap::rongVuaChu(int toiThieu, int toiDa) {
  if (!line_) return;
  // Applies the style sheet first, so that the font and size hint measured below are the ones
  // really used.
  line_->ensurePolished();
  const QFontMetrics fm(line_->font());
  // The cell's own frame and margins: its width for 17 "x" (its size hint) less those.
  if (khung_ < 0 || khungFont_ != line_->font()) {
    khungFont_ = line_->font();
    khung_ = line_->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
  }
  const QString shown = line_->text().isEmpty() ? line_->placeholderText() : line_->text();
  // With text 120 px wide and a frame of 20 the cell wants 142; bounds of 60 and 130 hold it at
  // 130. The inner max keeps the upper bound from falling under the lower one, for which
  // std::clamp is undefined, so the minimum wins.
  const int rong = std::clamp(fm.horizontalAdvance(shown) + khung_ + 2, toiThieu, std::max(toiThieu, toiDa));
  if (width() != rong || minimumWidth() != rong) setFixedWidth(rong);
}

void ONhap::coLai() {
  const QFontMetrics fm(truong()->font());
  if (line_) {
    line_->setFixedHeight(fm.height() + 10);
    return;
  }
  // Counts paragraphs and holds them between 1 and 4. At a line spacing of 16, three paragraphs
  // give 16 * 3 + 12 = 60 px, while six give the same 76 px as four.
  const int lines = std::clamp(text_->document()->blockCount(), 1, 4);
  text_->setFixedHeight(fm.lineSpacing() * lines + 12);
}

}  // namespace mau_hoa_don
