/*
 * Builds the bill template editor as three panes side by side: a sheet with a row for each
 * template line, a property panel and a preview. The panes draw from one state object held by the
 * editor; a control hands its change to that state, whose callback runs veLai to refresh the panes
 * and then tells the owner. Refreshing reuses widgets where it can: sheet rows are matched by line
 * key, and the panel and the items table are rebuilt when a signature string changes. Callbacks
 * therefore look a line up by its key when they run. The logo is decoded in a coroutine, and a
 * counter drops results overtaken by a later change.
 */
#include "screens/mau_hoa_don/trinh_sua_mau_hoa_don.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "print/anh_logo.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/mau_hoa_don/phan_tu_mau.h"
#include "screens/mau_hoa_don/xem_truoc.h"

namespace mau_hoa_don {

namespace {

QColor chuToi() { return QColor::fromRgba(0xFF111827); }  // the text typed into the white fields
QColor chuMau() { return PosMau::chu(); }                  // the sheet's own texts
QColor chuXam() { return QColor::fromRgba(0xFF9CA3AF); }

// Anything other than "giua" or "phai", an empty string included, falls back to left.
Qt::Alignment canTheo(const QString& can) {
  if (can == QLatin1String("giua")) return Qt::AlignHCenter;
  if (can == QLatin1String("phai")) return Qt::AlignRight;
  return Qt::AlignLeft;
}

// A text drawn in a font of its own (the sheet's placeholders, titles and mock-ups).
class NhanVe : public QWidget {
 public:
  // The vertical policy is fixed because dat sets the height from the font; the width follows the
  // layout and paintEvent shortens the text to it.
  NhanVe() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
  // Called at each refresh of a row, so it returns early when nothing visible changed. A new drawn
  // property must also join the comparison below, or a change to it alone would not show.
  void dat(const QString& text, double px, bool dam, bool gach, bool nghieng, const QColor& mau, Qt::Alignment can) {
    QFont f = font();
    // Rounded to whole pixels with a floor of 6, so 12.6 gives 13 and 3.2 gives 6; setPixelSize
    // needs a size above zero.
    f.setPixelSize(std::max(6, int(std::lround(px))));
    f.setWeight(dam ? QFont::ExtraBold : QFont::Normal);
    f.setUnderline(gach);
    f.setItalic(nghieng);
    if (text == text_ && f == font_ && mau == mau_ && can == can_) return;
    text_ = text;
    font_ = f;
    mau_ = mau;
    can_ = can;
    setFixedHeight(QFontMetrics(f).height() + 4);
    update();
  }
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font_);
    p.setPen(mau_);
    const QFontMetrics fm(font_);
    // Shortened at paint time with the current width, so a resize needs no new call to dat.
    p.drawText(rect(), int(can_ | Qt::AlignVCenter), fm.elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
  QFont font_;
  QColor mau_;
  Qt::Alignment can_ = Qt::AlignLeft;
};

// The separator marker; drawn again only when its style changes.
class VeKe : public QWidget {
 public:
  VeKe() { setFixedHeight(26); }
  // The style is the separator line's text: "lien" is one solid bar, "doi" two thin ones, and any
  // other value, empty included, is drawn dashed.
  void dat(const QString& kieu) {
    if (kieu == kieu_) return;
    kieu_ = kieu;
    update();
  }
  QString kieu() const { return kieu_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double w = width(), h = height();
    const QColor c = chuMau();
    if (kieu_ == QLatin1String("lien")) {
      p.fillRect(QRectF(4, h / 2 - 1, w - 8, 2), c);
    } else if (kieu_ == QLatin1String("doi")) {
      p.fillRect(QRectF(4, h / 2 - 3, w - 8, 1.6), c);
      p.fillRect(QRectF(4, h / 2 + 2, w - 8, 1.6), c);
    } else {
      // Dashes of 6 px start every 10 px and the last is cut to keep the 4 px right margin. At a
      // width of 100 they start at 4, 14 and so on to 94, where only 2 px are left to draw.
      for (double x = 4; x < w - 4; x += 10) p.fillRect(QRectF(x, h / 2 - 1, std::min(6.0, w - 4 - x), 2), c);
    }
  }

 private:
  QString kieu_;
};

// The logo square: the decoded image, or a grey picture symbol.
class OAnh : public QWidget {
 public:
  OAnh() { setFixedSize(52, 52); }
  // An empty image together with coLogo true means the template has a logo but no picture of it is
  // at hand, for instance while it is still being decoded.
  void dat(const std::optional<QImage>& img, bool coLogo) {
    img_ = img;
    coLogo_ = coLogo;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(QPen(QColor(0xFFCBD5E1), 1));
    p.setBrush(QColor(0xFFF8FAFC));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (img_ && !img_->isNull()) {
      // Fitted into 46 px with its proportions kept, then centred in the 52 px square: a 200 x 100
      // image becomes 46 x 23 and is drawn at (3, 14).
      const QSize s = img_->size().scaled(46, 46, Qt::KeepAspectRatio);
      p.drawImage(QRect((52 - s.width()) / 2, (52 - s.height()) / 2, s.width(), s.height()), *img_);
      return;
    }
    // The symbol is smaller when a logo is set but cannot be drawn yet, which tells that state
    // apart from having no logo.
    p.setFont(bieu_tuong::font(coLogo_ ? 22 : 28));
    p.setPen(chuXam());
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(char16_t(ma::anh))));
  }

 private:
  std::optional<QImage> img_;
  bool coLogo_ = false;
};

// The kitchen items mock-up: quantity, a small " x ", the name, on one baseline.
class MonBepVe : public QWidget {
 public:
  MonBepVe() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }
  // The height is that of the two sample rows at 1.5 times the text size, plus 4 px: size 14 gives
  // 42 + 4 = 46. paintEvent steps down by the same 1.5, so the two factors must change together.
  void dat(double px, bool dam, bool gach) {
    px_ = px;
    dam_ = dam;
    gach_ = gach;
    setFixedHeight(int(std::ceil(px * 1.5 * 2)) + 4);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(chuMau());
    const QList<std::pair<QString, QString>> rows{{"2", "Com chien hai san dac biet"}, {"10", "Tra da"}};
    double y = 0;
    for (const auto& [sl, ten] : rows) {
      QFont big = font();
      big.setPixelSize(std::max(6, int(std::lround(px_))));
      big.setWeight(dam_ ? QFont::ExtraBold : QFont::Normal);
      big.setUnderline(gach_);
      // Copied from the large font, so the " x " takes over its weight and underline and differs
      // in size only: at 14 px it is 14 x 0.55 = 7.7, drawn at 8.
      QFont small = big;
      small.setPixelSize(std::max(5, int(std::lround(px_ * 0.55))));
      // The baseline comes from the large font's ascent and serves all three pieces; taking the
      // small font's own ascent would lift the " x " above the line.
      const double base = y + QFontMetricsF(big).ascent() + 2;
      double x = 0;
      p.setFont(big);
      p.drawText(QPointF(x, base), sl);
      // Each advance is measured with the font that piece was drawn in, otherwise the next piece
      // would overlap or leave a gap.
      x += QFontMetricsF(big).horizontalAdvance(sl);
      p.setFont(small);
      p.drawText(QPointF(x, base), QStringLiteral(" x "));
      x += QFontMetricsF(small).horizontalAdvance(QStringLiteral(" x "));
      p.setFont(big);
      p.drawText(QPointF(x, base), ten);
      y += px_ * 1.5;
    }
  }

 private:
  double px_ = 14;
  bool dam_ = false, gach_ = false;
};

// The palette colour is painted only because the widget fills its own background. It is read once,
// when the line is built.
QWidget* vachNgang() {
  auto* line = new QWidget();
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, PosMau::line());
  line->setPalette(pal);
  return line;
}

// Upright twin of vachNgang: here the width is fixed at 1 px and the height follows the layout.
QWidget* vachDoc() {
  auto* line = new QWidget();
  line->setFixedWidth(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, PosMau::line());
  line->setPalette(pal);
  return line;
}

// A text button of the sheet and the panel: outlined, in a colour.
class NutChu : public QWidget {
 public:
  // The colour is passed as a function and asked for again at each paint, so the button follows a
  // theme change without being rebuilt. With vien false the outline is left out and only the text
  // remains. An empty viec makes a click do nothing.
  NutChu(const QString& text, std::function<void()> viec, std::function<QColor()> mau, bool vien = true)
      : viec_(std::move(viec)), mau_(std::move(mau)), vien_(vien) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    chu_ = new Text(text);
    chu_->setCo(13);
    chu_->setDam(QFont::DemiBold);
    chu_->setCanh(Qt::AlignCenter);
    chu_->setMau([this] { return mau_(); });
    row->addWidget(chu_);
    setCursor(Qt::PointingHandCursor);
  }
  void datChu(const QString& text) {
    if (chu_->text() != text) chu_->setText(text);
  }
  QString chu() const { return chu_->text(); }
  void bam() {
    if (viec_) viec_();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!vien_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(mau_(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  }
  // Accepted so that the press ends here; an ignored press would travel on to the parent widget,
  // which in a sheet row has a press handler of its own.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The action runs on release, and only with the left button still over the widget, so dragging
    // off the button cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) bam();
  }

 private:
  std::function<void()> viec_;
  std::function<QColor()> mau_;
  bool vien_;
  Text* chu_;
};

}  // namespace

// ---- the sheet ----------------------------------------------------------------------------------

// The row of one line: handle, content cell, show column.
class DongTo : public QWidget {
 public:
  DongTo(TrinhSuaMauHoaDon* ed, ToMau* to, const DongMau& line);
  // Brings the row in line with the template; the constructor sets up structure and leaves texts,
  // styles and the shown state to this call.
  void capNhat(const DongMau& line, bool chon);
  QString khoa() const { return khoa_; }
  bool eventFilter(QObject* o, QEvent* e) override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  friend class ToMau;
  void chon();
  void xayBang(const DongMau& line);
  TrinhSuaMauHoaDon* ed_;
  ToMau* to_;
  QString khoa_;
  // Set once from the line the row was built for. It decides which of the part pointers below are
  // filled, and capNhat switches on it to know which it may use.
  OMau kind_;
  bool chon_ = false;
  // True from the moment the handle has moved far enough until release; it separates a drag from a
  // plain click on the handle.
  bool dangKeo_ = false;
  // Where the handle was pressed, in row coordinates; the drag threshold is measured from here.
  QPoint batDauKeo_;
  QWidget* tay_;
  QWidget* noiDung_;
  QVBoxLayout* oCot_;
  // Fades the content of a hidden line; created once and switched on and off by capNhat.
  QGraphicsOpacityEffect* mo_ = nullptr;
  QWidget* hien_;
  // the parts that exist for the row's kind
  VeKe* ke_ = nullptr;
  ONhap* o1_ = nullptr;  // the text (chu) cell
  ONhap* o2_ = nullptr;  // the label (nhan) cell
  NhanVe* giuCho_ = nullptr;
  OAnh* anh_ = nullptr;
  NutChu* chonAnh_ = nullptr;
  NutChu* boAnh_ = nullptr;
  MonBepVe* monBep_ = nullptr;
  QWidget* bangO_ = nullptr;
  QGridLayout* bangLuoi_ = nullptr;
  // Signature of the table as last built; xayBang does nothing while it stays the same.
  QString bangKy_;
  // The grid cells that a table rebuild throws away. The label cell o2_ stands in the same grid
  // but is kept out of this list because it is reused.
  QList<QWidget*> bangCon_;
  // the show column
  OChon* oChon_ = nullptr;
  NutIcon* xoa_ = nullptr;
};

// The sheet: a caption with the add menu above a scrolling list of rows. It keeps one row widget
// per line key across refreshes and turns a drag on a handle into a move of the template's line.
class ToMau : public QWidget {
 public:
  explicit ToMau(TrinhSuaMauHoaDon* ed);
  void capNhat();
  DongTo* dong(const QString& khoa) const { return rows_.value(khoa); }
  QMenu* menu() const { return menu_; }
  // Dragging a row: the drop position under a point of the list (counted before removal).
  int viTriTha(int yTrongCot) const;
  void keo(DongTo* row, int yTrongCot, bool tha);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TrinhSuaMauHoaDon* ed_;
  Text* caption_;
  QMenu* menu_;
  QScrollArea* cuon_;
  QWidget* cot_;
  QVBoxLayout* cotLayout_;
  // Row widgets by line key; capNhat adds and removes entries to match the template.
  QHash<QString, DongTo*> rows_;
  // The keys in the order the rows now stand in the layout, without repeats. Drop positions are
  // indexes into this list, not into the template's lines.
  QStringList thuTu_;
  int vachTha_ = -1;  // the drop indicator's y in the list, -1 none
};

ToMau::ToMau(TrinhSuaMauHoaDon* ed) : ed_(ed) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(10, 8, 6, 0);
  col->setSpacing(6);
  auto* head = new QHBoxLayout();
  caption_ = new Text();
  caption_->setCo(12);
  caption_->setDam(QFont::Bold);
  caption_->setXuongDong(true);
  caption_->setMau([] { return PosMau::chu60(); });
  head->addWidget(caption_, 1);
  menu_ = new QMenu(this);
  for (const auto& [kind, label] : QList<std::pair<QString, const char*>>{
           {"chu", "Text line"}, {"ke", "Separator"}, {"qr", "QR code"}}) {
    QAction* a = menu_->addAction(NgonNgu::dich(QString::fromLatin1(label)));
    a->setData(kind);
    // The kind is copied into the callback because the list it comes from is gone once the loop
    // ends, long before an entry is clicked.
    connect(a, &QAction::triggered, this, [this, kind = kind] { ed_->themDong(kind); });
  }
  auto* addBtn = new NutChu(
      QStringLiteral("Add line"),
      [this] {
        // The button is looked up by name because it is still being constructed when this callback
        // is written. If it is not found, the menu opens at the mouse pointer.
        QWidget* b = findChild<QWidget*>(QStringLiteral("vpThemDong"));
        menu_->popup(b ? b->mapToGlobal(QPoint(0, b->height())) : QCursor::pos());
      },
      [] { return PosMau::accent(); });
  // The click callback above searches for this very name, so the two strings must change together.
  addBtn->setObjectName(QStringLiteral("vpThemDong"));
  addBtn->setToolTip(NgonNgu::dich("Add a line"));
  head->addWidget(addBtn);
  auto* showTitle = new Text(QStringLiteral("SHOW ON BILL"));
  showTitle->setCo(11);
  showTitle->setDam(QFont::Bold);
  showTitle->setCanh(Qt::AlignCenter);
  // The same 112 px as the show column of a row, so the title stands above the tick boxes.
  showTitle->setFixedWidth(112);
  showTitle->setXuongDong(true);
  showTitle->setMau([] { return PosMau::chu54(); });
  head->addWidget(showTitle);
  col->addLayout(head);
  cuon_ = new QScrollArea();
  cuon_->setFrameShape(QFrame::NoFrame);
  cuon_->setWidgetResizable(true);
  cuon_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cot_ = new QWidget();
  // Lets ToMau paint the drop mark on the list widget from its event filter, without a subclass
  // for the list.
  cot_->installEventFilter(this);
  cotLayout_ = new QVBoxLayout(cot_);
  cotLayout_->setContentsMargins(0, 0, 0, 0);
  cotLayout_->setSpacing(0);
  // Takes the spare height below the rows. It has to stay the last item: capNhat inserts the rows
  // from index 0 on, ahead of it.
  cotLayout_->addStretch(1);
  cuon_->setWidget(cot_);
  col->addWidget(cuon_, 1);
}

// Matches the row widgets to the template in three passes: create or refresh a row per key, drop
// rows whose key is gone, then lay them out again if the order changed. Rows that stay keep their
// widgets, so a text cell is not replaced while someone types in it.
void ToMau::capNhat() {
  MauHoaDon& m = ed_->mau();
  caption_->setText(m.loai == QLatin1String("bep")
                        ? QStringLiteral("KITCHEN TICKET FORM — drag the handle on the left to reorder, click a line to style it")
                        : QStringLiteral("INVOICE FORM — drag the handle on the left to reorder, click a line to style it"));
  QStringList order;
  const QString sel = ed_->trangThai().chon();
  for (const DongMau& d : m.dong) {
    if (order.contains(d.khoa)) continue;  // a repeated key shows once
    order << d.khoa;
    DongTo* row = rows_.value(d.khoa);
    if (!row) {
      row = new DongTo(ed_, this, d);
      rows_.insert(d.khoa, row);
    }
    // Also runs for a row just created, as its constructor fills in no texts or styles.
    row->capNhat(d, d.khoa == sel);
  }
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (!order.contains(it.key())) {
      // Deletion is put off to the event loop because this refresh may be running inside a click
      // on that same row, such as its delete button. Hiding makes it vanish at once. erase returns
      // the next entry, so the loop moves on without a separate step.
      cotLayout_->removeWidget(it.value());
      it.value()->hide();
      it.value()->deleteLater();
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
  // Taking a row out of the layout does not destroy it, so the rows can be lifted out and put back
  // in the new order. Keys removed just above no longer have a widget, hence the null test.
  if (order != thuTu_) {
    for (const QString& k : thuTu_)
      if (DongTo* r = rows_.value(k)) cotLayout_->removeWidget(r);
    for (int i = 0; i < order.size(); ++i) cotLayout_->insertWidget(i, rows_.value(order[i]));
    thuTu_ = order;
  }
}

// Counts the rows whose middle lies above y, giving 0 for the top up to the row count for the end.
// Three 30 px rows have middles at 14, 44 and 74: y = 50 gives 2, so the drop goes before the
// third row. The dragged row is counted too.
int ToMau::viTriTha(int y) const {
  int j = 0;
  for (const QString& k : thuTu_) {
    const DongTo* r = rows_.value(k);
    if (r && r->geometry().center().y() < y) ++j;
  }
  return j;
}

// While dragging it moves only the drop mark; on release it clears the mark and changes the
// template. y is in the coordinates of the list widget.
void ToMau::keo(DongTo* row, int y, bool tha) {
  if (!tha) {
    const int j = viTriTha(y);
    // The mark lies at the top of the row the drop would go before. Past the last row there is
    // none, so the next line puts it at that row's bottom edge; the list's own height is left for
    // an empty list.
    vachTha_ = j < thuTu_.size() ? rows_.value(thuTu_[j])->geometry().top() : cot_->height() - 1;
    if (j == thuTu_.size() && !thuTu_.isEmpty()) vachTha_ = rows_.value(thuTu_.last())->geometry().bottom();
    cot_->update();
    return;
  }
  vachTha_ = -1;
  cot_->update();
  const int i = int(thuTu_.indexOf(row->khoa()));
  const int j = viTriTha(y);
  // j is counted with the dragged row still in place, so both gaps beside it mean no move: row 1
  // dropped at 1 or 2 stays where it is. A negative i means the row is no longer on the sheet.
  if (i < 0 || j == i || j == i + 1) return;  // dropped where it stood
  // The sheet's order is the template's (a repeated key aside).
  const QList<DongMau>& lines = ed_->mau().dong;
  // Sheet positions are turned into template positions through the keys, because a repeated key
  // takes up an extra template line but no row. With lines a, b, a, c the sheet shows a, b, c:
  // dragging a to just before c is sheet position 2 but template position 3.
  int from = -1;
  for (int k = 0; k < lines.size(); ++k)
    if (lines[k].khoa == row->khoa()) {
      from = k;
      break;
    }
  // Stays at the line count when the drop is past the last row, which means the end of the
  // template.
  int to = int(lines.size());
  if (j < thuTu_.size())
    for (int k = 0; k < lines.size(); ++k)
      if (lines[k].khoa == thuTu_[j]) {
        to = k;
        break;
      }
  // Both positions refer to the list as it is before the line is taken out.
  ed_->trangThai().keoDong(from, to);
}

bool ToMau::eventFilter(QObject* o, QEvent* e) {
  if (o == cot_ && e->type() == QEvent::Paint && vachTha_ >= 0) {
    // The list must first paint itself, so the filter is lifted while the paint event is sent
    // again; left in place, it would catch that event too and recurse without end. The mark is
    // then added over the result, and returning true stops the event from being delivered a second
    // time.
    cot_->removeEventFilter(this);
    QCoreApplication::sendEvent(cot_, e);
    cot_->installEventFilter(this);
    QPainter p(cot_);
    p.fillRect(QRect(0, vachTha_ - 1, cot_->width(), 3), PosMau::accent());
    return true;
  }
  return QWidget::eventFilter(o, e);
}

// The drag handle.
class TayKeo : public QWidget {
 public:
  // Knows nothing of lines or order: it reports press, move and release to the row through keo,
  // with points converted to row coordinates.
  explicit TayKeo(DongTo* row) : row_(row) {
    setFixedWidth(22);
    setCursor(Qt::OpenHandCursor);
    setToolTip(NgonNgu::dich("Drag to move this line"));
  }
  std::function<void(QPoint, int)> keo;  // (point in the row, 0 press / 1 move / 2 release)

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(bieu_tuong::font(18));
    p.setPen(PosMau::chu38());
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(char16_t(ma::keo))));
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Accepted so that the row's own press handler does not run as well; the row selects its line
    // when it receives phase 0.
    e->accept();
    if (keo) keo(mapTo(row_, e->position().toPoint()), 0);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // Without mouse tracking, move events come only while a button is held, so a mere hover
    // reports nothing.
    if (keo) keo(mapTo(row_, e->position().toPoint()), 1);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (keo) keo(mapTo(row_, e->position().toPoint()), 2);
  }

 private:
  DongTo* row_;
};

// Builds the widgets for the line's kind and the show column, once. The callbacks keep the line's
// key rather than its address, since moving, adding or deleting lines can shift the entries of the
// list.
DongTo::DongTo(TrinhSuaMauHoaDon* ed, ToMau* to, const DongMau& line)
    : ed_(ed), to_(to), khoa_(line.khoa), kind_(trinh_sua_mau::loaiO(line)) {
  setObjectName(QStringLiteral("dong-") + khoa_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* tay = new TayKeo(this);
  // Press selects the line and notes the point; a drag starts once the pointer has gone 4 px,
  // horizontal and vertical added up, so 3 across and 1 down is enough. A shorter movement never
  // reaches the sheet, which keeps a shaky click from reordering lines.
  tay->keo = [this](QPoint at, int phase) {
    if (phase == 0) {
      chon();
      dangKeo_ = false;
      batDauKeo_ = at;
      return;
    }
    if (phase == 1 && !dangKeo_ && (at - batDauKeo_).manhattanLength() >= 4) dangKeo_ = true;
    if (!dangKeo_) return;
    // The layout of the list has made the list widget this row's parent, so this gives the y that
    // ToMau::keo expects.
    const int y = mapTo(parentWidget(), at).y();
    // Cleared before the drop is passed on, because the drop can change the template and refresh
    // this row.
    if (phase == 2) dangKeo_ = false;
    to_->keo(this, y, phase == 2);
  };
  tay_ = tay;
  row->addWidget(tay_);
  noiDung_ = new QWidget();
  oCot_ = new QVBoxLayout(noiDung_);
  oCot_->setSpacing(4);
  mo_ = new QGraphicsOpacityEffect(noiDung_);
  mo_->setOpacity(1);
  // Off until capNhat finds the line hidden, so a visible line is drawn directly and not through
  // the effect.
  mo_->setEnabled(false);
  noiDung_->setGraphicsEffect(mo_);
  row->addWidget(noiDung_, 1);
  const QString k = khoa_;
  TrinhSuaMau& st = ed_->trangThai();
  // Finds the line anew on each edit and leaves the template alone if the key is gone. The change
  // is wrapped in doi so that the state knows of it.
  auto datChu = [ed, k](const QString& t) {
    ed->trangThai().doi([&] {
      if (DongMau* d = ed->mau().tim(k)) d->chu = t;
    });
  };
  auto datNhan = [ed, k](const QString& t) {
    ed->trangThai().doi([&] {
      if (DongMau* d = ed->mau().tim(k)) d->nhan = t;
    });
  };
  switch (kind_) {
    case OMau::ke:
      ke_ = new VeKe();
      oCot_->addWidget(ke_);
      break;
    case OMau::qr: {
      auto* r = new QHBoxLayout();
      auto* icon = new NutIcon(ma::qr, 30, {});
      icon->setFixedSize(40, 40);
      icon->datMau([] { return chuMau(); });
      r->addWidget(icon, 0, Qt::AlignTop);
      auto* cells = new QVBoxLayout();
      o1_ = new ONhap(k + QStringLiteral("-chu"), false, datChu);
      o1_->datGoiY(QStringLiteral("QR content: link, Wifi, phone number…"));
      o2_ = new ONhap(k + QStringLiteral("-nhan"), false, datNhan);
      o2_->datGoiY(QStringLiteral("Caption under the code (optional)"));
      cells->addWidget(o1_);
      cells->addWidget(o2_);
      r->addLayout(cells, 1);
      oCot_->addLayout(r);
      break;
    }
    case OMau::bang: {
      bangO_ = new QWidget();
      auto* c = new QVBoxLayout(bangO_);
      c->setContentsMargins(0, 0, 0, 0);
      auto* grid = new QWidget();
      bangLuoi_ = new QGridLayout(grid);
      bangLuoi_->setContentsMargins(0, 0, 0, 0);
      bangLuoi_->setHorizontalSpacing(6);
      bangLuoi_->setVerticalSpacing(2);
      c->addWidget(grid);
      // Not placed yet: xayBang puts this cell into the grid, as the heading of the "ten" column,
      // wherever that column stands.
      o2_ = new ONhap(QStringLiteral("items-nhan"), false, datNhan);
      auto* cols = new NutChu(
          QStringLiteral("Columns…"),
          [ed] {
            ed->trangThai().moCot();
            ed->veLai();
          },
          [] { return PosMau::accent(); });
      cols->setObjectName(QStringLiteral("vpCotBang"));
      c->addWidget(cols, 0, Qt::AlignRight);
      oCot_->addWidget(bangO_);
      break;
    }
    case OMau::logo: {
      auto* r = new QHBoxLayout();
      anh_ = new OAnh();
      r->addWidget(anh_);
      chonAnh_ = new NutChu(QStringLiteral("Choose image…"), [ed] { app::chayNen(ed->chonLogo()); },
                            [] { return PosMau::accent(); });
      chonAnh_->setObjectName(QStringLiteral("vpChonLogo"));
      boAnh_ = new NutChu(QStringLiteral("Remove logo"), [ed] { ed->boLogo(); }, [] { return doXoa(); }, false);
      boAnh_->setObjectName(QStringLiteral("vpBoLogo"));
      r->addWidget(chonAnh_);
      r->addWidget(boAnh_);
      r->addStretch(1);
      oCot_->addLayout(r);
      break;
    }
    case OMau::monBep:
      monBep_ = new MonBepVe();
      oCot_->addWidget(monBep_);
      break;
    case OMau::giuCho:
      giuCho_ = new NhanVe();
      oCot_->addWidget(giuCho_);
      break;
    case OMau::motO: {
      // Free text lines and the "thanks" line get a cell of several lines; the other kinds of
      // single cell keep to one.
      const bool many = line.loaiTuy() == QStringLiteral("chu") || k == QLatin1String("thanks");
      o1_ = new ONhap(k + QStringLiteral("-chu"), many, datChu);
      o1_->datGoiY(many ? QStringLiteral("Text (Enter = new line)") : QStringLiteral("Printed text"));
      oCot_->addWidget(o1_);
      break;
    }
    case OMau::nhanGiaTri: {
      auto* r = new QHBoxLayout();
      o2_ = new ONhap(k + QStringLiteral("-nhan"), false, datNhan);
      o2_->setFixedWidth(150);  // widened to its text by capNhat
      if (k == QLatin1String("nhan_vien")) o2_->datGoiY(QStringLiteral("e.g. Staff:"));
      r->addWidget(o2_);
      // An editable line gets a second cell for its text; otherwise a grey placeholder stands in
      // for the value. capNhat tells the two apart by whether o1_ exists.
      if (line.suaChu) {
        o1_ = new ONhap(k + QStringLiteral("-chu"), false, datChu);
        o1_->datGoiY(k == QLatin1String("note") ? QStringLiteral("e.g. 1$ = 4,000 riel") : QStringLiteral("Printed text"));
        r->addWidget(o1_, 1);
      } else {
        giuCho_ = new NhanVe();
        r->addWidget(giuCho_, 1);
      }
      oCot_->addLayout(r);
      break;
    }
  }
  // The show column.
  hien_ = new QWidget();
  hien_->setFixedWidth(112);
  auto* hc = new QHBoxLayout(hien_);
  hc->setContentsMargins(6, 0, 4, 0);
  hc->setSpacing(2);
  // A required line shows a lock instead of a tick box, so oChon_ stays null and capNhat skips
  // that part.
  if (line.batBuoc()) {
    auto* lock = new NutIcon(ma::khoa, 16, {});
    lock->setFixedSize(22, 22);
    lock->datMau([] { return PosMau::chu54(); });
    auto* t = new Text(QStringLiteral("Always"));
    t->setCo(12);
    t->setMau([] { return PosMau::chu54(); });
    hc->addWidget(lock);
    hc->addWidget(t);
    hien_->setToolTip(NgonNgu::dich("Required line, cannot be hidden"));
  } else {
    // A line with a loaiTuy gets a tick box without a label, next to its delete button; the others
    // carry the word "Shown" or "Hidden", kept current by capNhat.
    oChon_ = new OChon(line.loaiTuy() ? QString() : QStringLiteral("Shown"), [&st, k] { st.batTatDong(k); });
    oChon_->setObjectName(QStringLiteral("hien-") + k);
    hc->addWidget(oChon_, line.loaiTuy() ? 0 : 1);
    if (line.loaiTuy()) {
      xoa_ = new NutIcon(ma::xoa, 18, [&st, k] { st.xoaDong(k); });
      xoa_->setObjectName(QStringLiteral("xoa-") + k);
      xoa_->datMau([] { return doXoa(); });
      xoa_->setToolTip(NgonNgu::dich("Delete this line"));
      hc->addWidget(xoa_);
    }
  }
  hc->addStretch(1);
  row->addWidget(hien_);
  // Cells and buttons take mouse presses for themselves, so the row watches them to select its
  // line. The search finds only the children present now, which is why xayBang installs the filter
  // on the cells it creates later.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Lays out the items table as a heading row and two sample rows in the template's columns. It runs
// at each refresh but rebuilds only when the signature differs, which covers the columns, their
// widths and titles, and the line's size, bold and underline.
void DongTo::xayBang(const DongMau& line) {
  const MauHoaDon& m = ed_->mau();
  const QStringList cols = trinh_sua_mau::cotMau(m);
  QStringList parts = cols;
  for (const QString& c : cols) parts << QString::number(trinh_sua_mau::phanCot(m, c)) << ed_->trangThai().tieuDeCot(c);
  parts << QString::number(line.co) << QString::number(line.dam) << QString::number(line.gach);
  const QString ky = parts.join(QLatin1Char('|'));
  if (ky == bangKy_) return;
  bangKy_ = ky;
  for (QWidget* w : bangCon_) {
    bangLuoi_->removeWidget(w);
    w->deleteLater();
  }
  bangCon_.clear();
  // The label cell is taken out of the grid and put back rather than recreated, so it outlives a
  // rebuild that its own edit may have set off.
  bangLuoi_->removeWidget(o2_);
  // A grid keeps the stretch of columns that no longer hold anything. Going from six columns to
  // four without this reset would leave empty space where the fifth and sixth stood.
  for (int i = 0; i < 12; ++i) bangLuoi_->setColumnStretch(i, 0);
  const double head = trinh_sua_mau::coTrenTo(12.5, line.co);
  const QList<std::pair<QString, QList<QString>>> sample{
      {"Com chien", {"1", "Com chien", "2", "3.50", "0.50", "7.00"}},
      {"Tra da", {"2", "Tra da", "2", "0.50", "", "1.00"}}};
  // Gives the position of each column's value in the sample rows above. A new column key must be
  // added here and to both samples, or indexOf yields -1 and the lookup goes out of range.
  static const QStringList keys{"stt", "ten", "sl", "gia", "giam", "tien"};
  for (int c = 0; c < cols.size(); ++c) {
    const QString& key = cols[c];
    bangLuoi_->setColumnStretch(c, trinh_sua_mau::phanCot(m, key));
    const Qt::Alignment al = key == QLatin1String("stt") ? Qt::AlignHCenter
                             : key == QLatin1String("ten") ? Qt::AlignLeft
                                                           : Qt::AlignRight;
    // The name column's heading is the editable label; the other headings are drawn texts, with
    // their titles edited in the panel.
    if (key == QLatin1String("ten")) {
      bangLuoi_->addWidget(o2_, 0, c);
    } else {
      auto* t = new NhanVe();
      t->dat(ed_->trangThai().tieuDeCot(key), head, true, line.gach, false, chuMau(),
             key == QLatin1String("stt") ? Qt::AlignHCenter : Qt::AlignRight);
      bangLuoi_->addWidget(t, 0, c);
      bangCon_ << t;
    }
    for (int r = 0; r < 2; ++r) {
      auto* t = new NhanVe();
      t->dat(sample[r].second[keys.indexOf(key)], 11.5, false, false, false, QColor(0xFF6B7280), al);
      bangLuoi_->addWidget(t, r + 1, c);
      bangCon_ << t;
    }
  }
  for (QWidget* w : bangCon_) w->installEventFilter(this);
}

// Runs for each row at each refresh. It copies the line's texts, style, spacing and shown state
// into the widgets that exist for the row's kind.
void DongTo::capNhat(const DongMau& line, bool chon) {
  const MauHoaDon& m = ed_->mau();
  if (chon != chon_) {
    chon_ = chon;
    update();
  }
  // The extra gap belongs to the row and not to its content, so the tint of a selected line,
  // painted over the content's area, leaves it free.
  const int band = trinh_sua_mau::coKhoangTren(line.khoa) ? 10 : 0;
  // The spacing is only hinted at on the sheet: a quarter of the value, capped at 10 px, on top of
  // a base of 3. A value of 20 gives 8 px, and 40 or more gives 13.
  const int top = 3 + int(std::min(line.tren / 4.0, 10.0));
  const int bottom = 3 + int(std::min(line.duoi / 4.0, 10.0));
  setContentsMargins(0, band, 0, 0);
  oCot_->setContentsMargins(10, top, 10, bottom);
  // A required line is never faded, even if its hien flag is off.
  const bool dim = !line.hien && !line.batBuoc();
  mo_->setEnabled(dim);
  mo_->setOpacity(dim ? 0.45 : 1);
  const auto px = [&](double base) { return trinh_sua_mau::coTrenTo(base, line.co); };
  const Qt::Alignment can = canTheo(line.can);
  const QString placeholder = QLatin1Char('<') + NgonNgu::dich(tenCuaDong(line)) + QLatin1Char('>');
  switch (kind_) {
    case OMau::ke: ke_->dat(line.chu); break;
    case OMau::qr:
      o1_->datChu(line.chu);
      o1_->datKieu(px(13), line.dam, line.gach, chuToi(), Qt::AlignLeft);
      o2_->datChu(line.nhan);
      o2_->datKieu(px(12.5), line.dam, line.gach, chuToi(), can);
      break;
    case OMau::bang:
      o2_->datChu(line.nhan);
      o2_->datKieu(px(12.5), true, line.gach, chuToi(), Qt::AlignLeft);
      xayBang(line);
      break;
    case OMau::logo: {
      const bool has = !m.logo.isEmpty();
      // The decoded image is passed on only while the template has a logo, so a picture left from
      // before cannot show for a template without one.
      anh_->dat(has ? ed_->anhLogo() : std::nullopt, has);
      chonAnh_->datChu(has ? QStringLiteral("Change image") : QStringLiteral("Choose image…"));
      boAnh_->setVisible(has);
      break;
    }
    case OMau::monBep: monBep_->dat(px(14), line.dam, line.gach); break;
    case OMau::giuCho: giuCho_->dat(placeholder, px(13.5), line.dam, line.gach, true, chuXam(), can); break;
    case OMau::motO:
      o1_->datChu(line.chu);
      o1_->datKieu(px(13.5), line.dam, line.gach, chuToi(), can);
      break;
    case OMau::nhanGiaTri:
      o2_->datChu(line.nhan);
      o2_->datKieu(px(13), line.dam, line.gach, chuToi(), Qt::AlignLeft);
      // The label cell grows with its text between 150 and 300 px; what it takes is lost to the
      // value cell beside it.
      o2_->rongVuaChu(150, 300);
      if (o1_) {
        o1_->datChu(line.chu);
        o1_->datKieu(px(13), line.dam, line.gach, chuToi(), Qt::AlignLeft);
      } else {
        giuCho_->dat(placeholder, px(13), line.dam, line.gach, true, chuXam(), Qt::AlignRight);
      }
      break;
  }
  if (oChon_) {
    oChon_->datChon(line.hien);
    if (!line.loaiTuy()) oChon_->datChu(line.hien ? QStringLiteral("Shown") : QStringLiteral("Hidden"), line.hien);
  }
}

void DongTo::chon() {
  // A single click can arrive twice, through the event filter on a child and through the row's own
  // press handler. Checking the state first keeps the second from refreshing the whole editor
  // again.
  if (ed_->trangThai().chon() == khoa_) return;
  ed_->chonDong(khoa_);
}

bool DongTo::eventFilter(QObject* o, QEvent* e) {
  // Sees the press before the child does and lets it pass, so one click both selects the line and
  // puts the cursor in the cell. The handle is left out because it selects through its own
  // callback.
  if (e->type() == QEvent::MouseButtonPress && o != tay_) chon();
  return QWidget::eventFilter(o, e);
}

// Reached for presses on the bare parts of the row, or those its children leave unhandled.
void DongTo::mousePressEvent(QMouseEvent* e) {
  chon();
  e->accept();
}

void DongTo::paintEvent(QPaintEvent*) {
  if (!chon_) return;
  QPainter p(this);
  const QRect content = noiDung_->geometry();
  QColor tint = PosMau::accent();
  tint.setAlphaF(0.10);
  p.fillRect(content, tint);
  // Painted after the tint so that this 3 px bar at the left edge stays in full colour.
  p.fillRect(QRect(content.left(), content.top(), 3, content.height()), PosMau::accent());
  QColor handle = PosMau::accent();
  handle.setAlphaF(0.18);
  p.fillRect(tay_->geometry(), handle);
}

// ---- the property panel -------------------------------------------------------------------------

class BangThuocTinh : public QWidget {
 public:
  // The panel beside the sheet, which shows the open section: page, table columns or the selected
  // line. Its controls are built by the xay methods and then kept up to date by small refresh
  // functions, so stepping a value does not replace the control being clicked.
  explicit BangThuocTinh(TrinhSuaMauHoaDon* ed);
  void capNhat();

 private:
  QString kyHieu() const;
  void xay();
  void xayDong(QVBoxLayout* col);
  void xayTrang(QVBoxLayout* col);
  void xayBang(QVBoxLayout* col);
  // A stepper refreshed from the state.
  Buoc* buoc(const QString& name, int rong, SoMau so, const QString& khoa = {});

  TrinhSuaMauHoaDon* ed_;
  PhanDoan* phan_ = nullptr;
  QVBoxLayout* top_;
  QScrollArea* cuon_;
  QWidget* noiDung_ = nullptr;
  // Signature of the controls now on screen, compared in capNhat with a fresh one from kyHieu.
  QString ky_;
  // One function for each control that needs refreshing, run at the end of capNhat. They hold
  // plain pointers to the controls, so the list has to be emptied whenever the controls are
  // replaced.
  QList<std::function<void()>> lamMoi_;
};

BangThuocTinh::BangThuocTinh(TrinhSuaMauHoaDon* ed) : ed_(ed) {
  setObjectName(QStringLiteral("vpBangThuocTinh"));
  setFixedWidth(320);
  top_ = new QVBoxLayout(this);
  top_->setContentsMargins(10, 8, 10, 0);
  top_->setSpacing(8);
  phan_ = new PhanDoan(ed_->trangThai().cacPhan(), ed_->trangThai().phanMo(), [this](const QString& v) { ed_->moPhan(v); });
  phan_->setObjectName(QStringLiteral("vpPhanMo"));
  top_->addWidget(phan_, 0, Qt::AlignLeft);
  top_->addWidget(vachNgang());
  cuon_ = new QScrollArea();
  cuon_->setFrameShape(QFrame::NoFrame);
  cuon_->setWidgetResizable(true);
  cuon_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  top_->addWidget(cuon_, 1);
}

// Joins what decides which controls exist: the section, the template's id and, depending on the
// section, the options on offer or the selected line. Plain values such as bold or the margins are
// not in it, as they need a refresh and not a rebuild. A new condition in one of the xay methods
// needs its input added here, or the panel would keep outdated controls.
QString BangThuocTinh::kyHieu() const {
  TrinhSuaMau& st = ed_->trangThai();
  const MauHoaDon& m = st.mau();
  const QString phan = st.phanMo();
  QStringList k{phan, m.id};
  if (phan == QLatin1String("trang")) {
    const MucTrang t = trinh_sua_mau::mucTrang(m);
    k << t.giay.join(',') << QString::number(t.goiYTrang) << QString::number(t.cheDo) << QString::number(t.rongIn)
      << QString::number(t.font) << QString::number(t.dinhDang) << QString::number(t.dongCuoi)
      << QString::number(t.motMon) << QString::number(t.soCot);
  } else if (phan == QLatin1String("bang") && m.loai != QLatin1String("bep")) {
    // Each column has a card, in order, and the note at the end depends on the print mode, so a
    // change to either rebuilds the section.
    k << m.thuTuCot.join(',') << QString::number(m.inAnh());
  } else {
    k << st.chon();
    if (const DongMau* d = m.tim(st.chon())) {
      const MucDong x = trinh_sua_mau::mucDong(m, *d);
      k << QString::number(x.kieu) << QString::number(x.qr) << QString::number(x.goiYCo) << QString::number(x.canh)
        << QString::number(x.kieuKe) << QString::number(x.logo) << QString::number(x.goiYKhoang)
        << QString::number(x.ghiChuQr) << QString::number(x.xoa);
    } else {
      k << QStringLiteral("-");
    }
  }
  return k.join(QLatin1Char('|'));
}

// Rebuilds when the signature changed or nothing was built yet, then runs the refresh functions in
// either case. They are needed right after a rebuild too, since steppers, switches and title
// fields are created without their current value.
void BangThuocTinh::capNhat() {
  phan_->datGiaTri(ed_->trangThai().phanMo());
  const QString ky = kyHieu();
  if (ky != ky_ || !noiDung_) {
    ky_ = ky;
    xay();
  }
  for (const auto& f : lamMoi_) f();
}

void BangThuocTinh::xay() {
  // First of all, because these functions point at the controls about to go.
  lamMoi_.clear();
  if (noiDung_) {
    // takeWidget hands the old content back to the caller, which must then dispose of it. Deletion
    // waits for the event loop because the rebuild can start from a click on one of these very
    // controls, such as the button that moves a column.
    QWidget* old = cuon_->takeWidget();
    old->hide();
    old->deleteLater();
  }
  noiDung_ = new QWidget();
  auto* col = new QVBoxLayout(noiDung_);
  col->setContentsMargins(0, 6, 6, 16);
  col->setSpacing(14);
  const QString phan = ed_->trangThai().phanMo();
  // A kitchen ticket has no columns section: "bang" falls through to the line section there.
  // kyHieu makes the same choice, and the two have to agree.
  if (phan == QLatin1String("trang")) xayTrang(col);
  else if (phan == QLatin1String("bang") && ed_->mau().loai != QLatin1String("bep")) xayBang(col);
  else xayDong(col);
  col->addStretch(1);
  cuon_->setWidget(noiDung_);
}

Buoc* BangThuocTinh::buoc(const QString& name, int rong, SoMau so, const QString& khoa) {
  TrinhSuaMau& st = ed_->trangThai();
  // The stepper holds no value of its own. A click passes the step to the state, and the number
  // shown comes back through the refresh function below. An empty khoa goes with settings of the
  // whole template, such as the margins.
  auto* b = new Buoc(rong, [&st, so, khoa](int n) { st.bam(so, n, khoa); });
  b->setObjectName(name);
  lamMoi_ << [b, &st, so, khoa] { b->dat(st.buoc(so, khoa)); };
  return b;
}

void BangThuocTinh::xayDong(QVBoxLayout* col) {
  TrinhSuaMau& st = ed_->trangThai();
  MauHoaDon& m = st.mau();
  const DongMau* d = m.tim(st.chon());
  // Happens when nothing is selected or the selected key is not in this template.
  if (!d) {
    auto* t = ghiChu(QStringLiteral("Click a line on the form"));
    t->setCo(13);
    col->addWidget(t);
    return;
  }
  const QString k = d->khoa;
  const MucDong x = trinh_sua_mau::mucDong(m, *d);
  auto* head = new QHBoxLayout();
  auto* icon = new NutIcon(x.tuy ? ma::hopThem : ma::nhan, 18, {});
  icon->setFixedSize(24, 24);
  icon->datMau([] { return PosMau::accent(); });
  head->addWidget(icon);
  auto* name = new Text(tenCuaDong(*d));
  name->setCo(15);
  name->setDam(QFont::Bold);
  head->addWidget(name, 1);
  col->addLayout(head);
  // Looked up again at each use: d is good only while the panel is being built, whereas the
  // controls stay on screen while lines are moved, added or deleted.
  auto line = [&m, k]() -> DongMau* { return m.tim(k); };
  if (x.kieu) {
    auto* r = new QWidget();
    auto* h = new QHBoxLayout(r);
    h->setContentsMargins(0, 0, 0, 0);
    auto* b = nutKieu(ma::dam, QStringLiteral("Bold"), d->dam, [&st, line] { st.doi([&] { line()->dam = !line()->dam; }); });
    b->setObjectName(QStringLiteral("kieu-dam"));
    auto* u = nutKieu(ma::gach, QStringLiteral("Underline"), d->gach, [&st, line] { st.doi([&] { line()->gach = !line()->gach; }); });
    u->setObjectName(QStringLiteral("kieu-gach"));
    h->addWidget(b);
    h->addWidget(u);
    h->addStretch(1);
    lamMoi_ << [b, u, line] {
      if (const DongMau* l = line()) {
        b->datBat(l->dam);
        u->datBat(l->gach);
      }
    };
    col->addWidget(muc(QStringLiteral("Style"), r));
    // One stepper and one field serve both cases; for a QR line the size is that of the code, and
    // only the title differs.
    col->addWidget(muc(x.qr ? QStringLiteral("QR code size") : QStringLiteral("Text size"), buoc(QStringLiteral("buoc-co"), 72, SoMau::co, k),
                       x.goiYCo ? QStringLiteral("Text print mode: 150% and up = double size.") : QString()));
  }
  if (x.canh) {
    auto* r = new QWidget();
    auto* h = new QHBoxLayout(r);
    h->setContentsMargins(0, 0, 0, 0);
    QList<std::pair<NutIcon*, QString>> ts;
    for (const auto& [icon2, tip, v] : QList<std::tuple<bieu_tuong::Ma, const char*, const char*>>{
             {ma::trai, "Align left", "trai"}, {ma::giua, "Align center", "giua"}, {ma::phai, "Align right", "phai"}}) {
      const QString value = QString::fromLatin1(v);
      auto* t = nutKieu(icon2, QString::fromLatin1(tip), d->can == value, [&st, line, value] { st.doi([&] { line()->can = value; }); });
      t->setObjectName(QStringLiteral("can-") + value);
      h->addWidget(t);
      ts.append({t, value});
    }
    h->addStretch(1);
    // Compares each button with the line's alignment, so choosing one puts out the other two. If
    // the line is no longer found, the buttons are left as they are.
    lamMoi_ << [ts, line] {
      if (const DongMau* l = line())
        for (const auto& [t, v] : ts) t->datBat(l->can == v);
    };
    col->addWidget(muc(QStringLiteral("Align"), r));
  }
  if (x.kieuKe) {
    // A separator stores its style in the line's text field, using the same three strings that
    // VeKe draws by.
    auto* p = phanDoan({{"dut", "Dashed"}, {"lien", "Solid"}, {"doi", "Double"}}, d->chu,
                       [&st, line](const QString& v) { st.doi([&] { line()->chu = v; }); });
    p->setObjectName(QStringLiteral("phan-ke"));
    lamMoi_ << [p, line] {
      if (const DongMau* l = line()) p->datGiaTri(l->chu);
    };
    col->addWidget(muc(QStringLiteral("Line style"), p));
  }
  if (x.logo) {
    // The logo's position and size belong to the template and not to the line, so this writes to m
    // directly and the size stepper below is given no key.
    auto* p = phanDoan({{"canh", "Beside store name"}, {"tren", "Above store name"}}, m.logoViTri,
                       [&st, &m](const QString& v) { st.doi([&] { m.logoViTri = v; }); });
    p->setObjectName(QStringLiteral("phan-logo"));
    lamMoi_ << [p, &m] { p->datGiaTri(m.logoViTri); };
    col->addWidget(muc(QStringLiteral("Logo position"), p));
    col->addWidget(muc(QStringLiteral("Logo size"), buoc(QStringLiteral("buoc-logo"), 72, SoMau::logoCo)));
  }
  col->addWidget(muc(QStringLiteral("Space above"), buoc(QStringLiteral("buoc-tren"), 82, SoMau::tren, k)));
  col->addWidget(muc(QStringLiteral("Space below"), buoc(QStringLiteral("buoc-duoi"), 82, SoMau::duoi, k),
                     x.goiYKhoang ? QStringLiteral("Spacing only applies in Graphic print mode.") : QString()));
  if (x.ghiChuQr) col->addWidget(ghiChu(QStringLiteral("Text print mode prints the QR content as text — switch Page ▸ Print mode to Graphic.")));
  if (x.xoa) {
    auto* del = new NutChu(QStringLiteral("Delete this line"), [&st, k] { st.xoaDong(k); }, [] { return doXoa(); });
    del->setObjectName(QStringLiteral("vpXoaDong"));
    col->addWidget(del);
  }
}

// Which groups appear is decided by the flags in MucTrang, the same ones kyHieu puts in the
// signature. The callbacks hold the state and template by reference, so they read the values
// current at the time they run.
void BangThuocTinh::xayTrang(QVBoxLayout* col) {
  TrinhSuaMau& st = ed_->trangThai();
  MauHoaDon& m = st.mau();
  const MucTrang t = trinh_sua_mau::mucTrang(m);
  QList<std::pair<QString, QString>> papers;
  for (const QString& g : t.giay) papers.append({g, g});
  // The paper goes through datGiay, unlike the print mode below, which is assigned directly inside
  // doi.
  auto* paper = phanDoan(papers, m.khoGiay, [&st](const QString& v) { st.datGiay(v); });
  paper->setObjectName(QStringLiteral("phan-giay"));
  lamMoi_ << [paper, &m] { paper->datGiaTri(m.khoGiay); };
  col->addWidget(muc(QStringLiteral("Paper size"), paper,
                     t.goiYTrang ? QStringLiteral("A4 / A5 print on an office printer (laser / inkjet) through Windows — choose it in Printer Setting ▸ Windows printer.")
                                 : QString()));
  if (t.cheDo) {
    auto* p = phanDoan({{"anh", "Graphic"}, {"chu", "Text"}}, m.cheDo, [&st, &m](const QString& v) { st.doi([&] { m.cheDo = v; }); });
    p->setObjectName(QStringLiteral("phan-chedo"));
    lamMoi_ << [p, &m] { p->datGiaTri(m.cheDo); };
    col->addWidget(muc(QStringLiteral("Print mode"), p,
                       QStringLiteral("Graphic: logo, accents, Khmer, QR, aligned columns. Text: for printers that cannot print images.")));
  }
  if (t.rongIn) {
    // The width is stored as a number while the choices are strings: picking "576" stores 576, and
    // rongInHien turns the stored number back into one of the choices.
    auto* p = phanDoan({{"576", "72 mm"}, {"512", "64 mm"}}, trinh_sua_mau::rongInHien(m.rongIn),
                       [&st, &m](const QString& v) { st.doi([&] { m.rongIn = v.toInt(); }); });
    p->setObjectName(QStringLiteral("phan-rongin"));
    lamMoi_ << [p, &m] { p->datGiaTri(trinh_sua_mau::rongInHien(m.rongIn)); };
    col->addWidget(muc(QStringLiteral("Print width"), p,
                       QStringLiteral("Most 80 mm printers print 72 mm. Choose 64 mm if the right edge is cut off.")));
  }
  if (t.font) {
    auto* box = new QComboBox();
    box->setObjectName(QStringLiteral("vpFont"));
    for (const QString& f : trinh_sua_mau::cacFont()) {
      // The real font name travels as item data, since the text shown may differ from it, as for
      // "BeVietnamPro". The template must be given the data and not the text.
      box->addItem(f == QLatin1String("BeVietnamPro") ? QStringLiteral("Be Vietnam Pro") : f, f);
      QFont face(f);
      face.setPixelSize(14);
      box->setItemData(box->count() - 1, face, Qt::FontRole);
    }
    box->setCurrentIndex(box->findData(trinh_sua_mau::fontHien(m.font)));
    // activated fires for a choice made by the user and not for setCurrentIndex, so filling the
    // box does not write back into the template.
    connect(box, &QComboBox::activated, box, [box, &st, &m](int i) {
      const QString f = box->itemData(i).toString();
      st.doi([&] { m.font = f; });
    });
    col->addWidget(muc(QStringLiteral("Font"), box));
    auto* size = phanDoan({{"Small", "Small"}, {"Medium", "Medium"}, {"Large", "Large"}}, trinh_sua_mau::coChuHien(m.coChu),
                          [&st, &m](const QString& v) { st.doi([&] { m.coChu = v; }); });
    size->setObjectName(QStringLiteral("phan-cochu"));
    lamMoi_ << [size, &m] { size->datGiaTri(trinh_sua_mau::coChuHien(m.coChu)); };
    col->addWidget(muc(QStringLiteral("Font size"), size));
    auto* margins = new QWidget();
    auto* g = new QGridLayout(margins);
    g->setContentsMargins(0, 0, 0, 0);
    int r = 0;
    for (const auto& [label, so, name] : QList<std::tuple<const char*, SoMau, const char*>>{
             {"Top", SoMau::leTren, "le-tren"}, {"Bottom", SoMau::leDuoi, "le-duoi"},
             {"Left", SoMau::leTrai, "le-trai"}, {"Right", SoMau::lePhai, "le-phai"}}) {
      auto* l = new Text(QString::fromLatin1(label));
      l->setCo(13);
      g->addWidget(l, r, 0);
      g->addWidget(buoc(QString::fromLatin1(name), 76, so), r, 1);
      ++r;
    }
    col->addWidget(muc(QStringLiteral("Margins"), margins));
  }
  if (t.dinhDang) {
    auto* formats = new QWidget();
    auto* g = new QGridLayout(formats);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(6);
    int i = 0;
    for (const QString& f : trinh_sua_mau::cacDinhDang()) {
      // Each format is a choice with a single option, which lets them wrap three to a row: the
      // fifth, i = 4, stands in row 1, column 1. They all write the same field, and their refresh
      // functions light the one that matches it.
      auto* p = phanDoan({{f, f}}, m.dinhDangSo, [&st, &m](const QString& v) { st.doi([&] { m.dinhDangSo = v; }); });
      p->setObjectName(QStringLiteral("dinhdang-") + f);
      lamMoi_ << [p, &m] { p->datGiaTri(m.dinhDangSo); };
      g->addWidget(p, i / 3, i % 3);
      ++i;
    }
    col->addWidget(muc(QStringLiteral("Number format"), formats,
                       QStringLiteral("How amounts are written on the bill (thousands separator, decimals).")));
  }
  if (t.dongCuoi)
    col->addWidget(muc(QStringLiteral("Feed lines"), buoc(QStringLiteral("buoc-cuoi"), 44, SoMau::dongCuoi),
                       QStringLiteral("Blank lines before the paper cut.")));
  if (t.motMon) {
    // The click flips the template's flag and the switch follows at the next refresh, so the two
    // cannot drift apart.
    auto* s = new CongTac(QStringLiteral("Print each item on its own ticket, numbered 1/3, 2/3…"),
                          [&st, &m] { st.doi([&] { m.motMonMotPhieu = !m.motMonMotPhieu; }); });
    s->setObjectName(QStringLiteral("vpMotMon"));
    lamMoi_ << [s, &m] { s->datBat(m.motMonMotPhieu); };
    col->addWidget(muc(QStringLiteral("One item per ticket"), s, QStringLiteral("For kitchens that hand each dish to a different cook.")));
  }
  if (t.soCot) {
    auto* n = ghiChu(QString());
    n->setObjectName(QStringLiteral("vpSoCot"));
    // Worked out anew at each refresh, as the count is derived from the template's settings and
    // not stored in the label.
    lamMoi_ << [n, &m] { n->setText(ngon_ngu::dien(QStringLiteral("{0} characters per line"), {m.soCot()})); };
    col->addWidget(n);
  }
}

// Builds a card per column in print order, then the note and table line settings. Moving a column
// changes the order held in the signature, so the cards are built again instead of being shifted.
void BangThuocTinh::xayBang(QVBoxLayout* col) {
  TrinhSuaMau& st = ed_->trangThai();
  MauHoaDon& m = st.mau();
  auto* title = new Text(QStringLiteral("Columns — left to right"));
  title->setCo(13);
  title->setDam(QFont::Bold);
  col->addWidget(title);
  const QStringList order = m.thuTuCot;
  for (int i = 0; i < order.size(); ++i) {
    const QString c = order[i];
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("the-") + c);
    auto* cc = new QVBoxLayout(card);
    cc->setContentsMargins(8, 6, 8, 8);
    cc->setSpacing(6);
    auto* top = new QHBoxLayout();
    // These two columns are always printed, so they show a lock and get no switch. They can still
    // be moved, renamed and resized.
    if (c == QLatin1String("ten") || c == QLatin1String("tien")) {
      auto* lock = new NutIcon(ma::khoa, 16, {});
      lock->setFixedSize(26, 26);
      lock->datMau([] { return PosMau::chu54(); });
      lock->setToolTip(NgonNgu::dich("Always printed"));
      top->addWidget(lock);
    } else {
      auto* box = new OChon(QString(), [&st, c] { st.batTatCot(c); });
      box->setObjectName(QStringLiteral("cot-hien-") + c);
      lamMoi_ << [box, &m, c] { box->datChon(trinh_sua_mau::cotHien(m, c)); };
      top->addWidget(box, 0);
    }
    auto* name = new Text(trinh_sua_mau::tenCot(c));
    name->setCo(13);
    name->setDam(QFont::DemiBold);
    top->addWidget(name, 1);
    // An empty function marks the end of the road: with six columns, the card at index 0 cannot go
    // further left and the one at index 5 cannot go further right.
    auto* left = nutO(ma::len, i > 0 ? std::function<void()>([&st, c] { st.dichCot(c, -1); }) : std::function<void()>());
    left->setToolTip(NgonNgu::dich("Move left"));
    left->setObjectName(QStringLiteral("cot-trai-") + c);
    auto* right = nutO(ma::xuong, i + 1 < order.size() ? std::function<void()>([&st, c] { st.dichCot(c, 1); }) : std::function<void()>());
    right->setToolTip(NgonNgu::dich("Move right"));
    right->setObjectName(QStringLiteral("cot-phai-") + c);
    top->addWidget(left);
    top->addWidget(right);
    cc->addLayout(top);
    auto* bottom = new QHBoxLayout();
    auto* field = new ONhap(QStringLiteral("cot-") + c + QLatin1Char('-') + m.id, false,
                            [&st, c](const QString& t) { st.datTieuDeCot(c, t); });
    field->datGoiY(QStringLiteral("Column title"));
    field->setToolTip(NgonNgu::dich("Column title"));
    lamMoi_ << [field, &st, c] {
      field->datChu(st.tieuDeCot(c));
      field->datKieu(13, false, false, chuToi(), Qt::AlignLeft);
    };
    bottom->addWidget(field, 1);
    auto* w = new Buoc(34, [&st, c](int n) { st.bamCot(c, n); });
    w->setObjectName(QStringLiteral("cot-rong-") + c);
    w->setToolTip(NgonNgu::dich("Column width"));
    lamMoi_ << [w, &st, c] { w->dat(st.buocCot(c)); };
    bottom->addWidget(w, 0);
    cc->addLayout(bottom);
    auto* dim = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(dim);
    lamMoi_ << [dim, &m, c] {
      // A column that is switched off fades but stays usable, so its title and width can be set
      // before it is shown again.
      const bool on = trinh_sua_mau::cotHien(m, c);
      dim->setOpacity(on ? 1 : 0.55);
      dim->setEnabled(!on);
    };
    card->setAutoFillBackground(true);
    QPalette pal = card->palette();
    pal.setColor(QPalette::Window, PosMau::panel2());
    card->setPalette(pal);
    col->addWidget(card);
  }
  auto* notes = new CongTac(QStringLiteral("Print the item note under its name"), [&st, &m] { st.doi([&] { m.ghiChuMon = !m.ghiChuMon; }); });
  notes->setObjectName(QStringLiteral("vpGhiChuMon"));
  lamMoi_ << [notes, &m] { notes->datBat(m.ghiChuMon); };
  col->addWidget(muc(QStringLiteral("Item notes"), notes));
  auto* rules = phanDoan({{"khong", "Header line"}, {"ngang", "Row lines"}, {"luoi", "Full grid"}}, m.keBang,
                         [&st, &m](const QString& v) { st.doi([&] { m.keBang = v; }); });
  rules->setObjectName(QStringLiteral("phan-kebang"));
  lamMoi_ << [rules, &m] { rules->datGiaTri(m.keBang); };
  col->addWidget(muc(QStringLiteral("Table lines"), rules, QStringLiteral("Full grid suits A4 / A5 paper.")));
  // Depends on the print mode; inAnh is part of the signature, so changing the mode adds or
  // removes this note.
  if (!m.inAnh()) col->addWidget(ghiChu(QStringLiteral("Text print mode only uses the Quantity and Unit price switches.")));
}

}  // namespace mau_hoa_don

// ---- the editor ---------------------------------------------------------------------------------

using mau_hoa_don::BangThuocTinh;
using mau_hoa_don::ToMau;

// The state is set up in the initialiser list because the sheet and the panel read it while they
// are constructed. Its callback refreshes the panes before telling the owner, so the owner is
// called with the editor already up to date. The three panes must exist before veLai first runs.
TrinhSuaMauHoaDon::TrinhSuaMauHoaDon(MauHoaDon& mau, HoaDonThu values, std::function<void()> baoDoi, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), baoDoi_(std::move(baoDoi)), sua_(mau, [this] {
        veLai();
        if (baoDoi_) baoDoi_();
      }) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  to_ = new ToMau(this);
  bang_ = new BangThuocTinh(this);
  xem_ = new XemTruoc();
  // The factors 10 and 8 share the width left by the 320 px panel and the two 1 px lines. In a
  // window of 1402 px that is 1080, split into 600 for the sheet and 480 for the preview.
  row->addWidget(to_, 10);
  row->addWidget(mau_hoa_don::vachDoc());
  row->addWidget(bang_);
  row->addWidget(mau_hoa_don::vachDoc());
  row->addWidget(xem_, 8);
  veLai();
  // Comes last: the editor can be seen and used without the image, and napLogo refreshes it once
  // the decoding is done.
  napLogo();
}

TrinhSuaMauHoaDon::~TrinhSuaMauHoaDon() = default;

// The one way to refresh the editor, used for changes to the template, the selection, the open
// section and the logo image alike. The sheet and panel compare before they rebuild, which makes
// calling it on each keystroke bearable.
void TrinhSuaMauHoaDon::veLai() {
  to_->capNhat();
  bang_->capNhat();
  xem_->dat(sua_.mau(), values_, anhLogo_);
}

// Refreshes by itself, as does moPhan, because selecting a line or opening a section is not an
// edit of the template.
void TrinhSuaMauHoaDon::chonDong(const QString& khoa) {
  sua_.chonDong(khoa);
  veLai();
}

void TrinhSuaMauHoaDon::moPhan(const QString& phan) {
  sua_.moPhan(phan);
  veLai();
}

// Gives null when the sheet has no row with this key.
QWidget* TrinhSuaMauHoaDon::dongTo(const QString& khoa) const { return to_->dong(khoa); }

QMenu* TrinhSuaMauHoaDon::menuThem() const { return to_->menu(); }

void TrinhSuaMauHoaDon::napLogo() {
  // Each load takes a new number. If load 1 is still running when a new logo starts load 2, load 1
  // later finds 2 in logoThe_ and its image is dropped, whichever finishes first.
  const int the = ++logoThe_;
  QPointer<TrinhSuaMauHoaDon> self(this);
  // The lambda captures nothing on purpose: a coroutine keeps its parameters alive but not the
  // lambda object, which is gone when napLogo returns while the decoding still runs.
  auto job = [](QPointer<TrinhSuaMauHoaDon> self, QString text, int the) -> QCoro::Task<> {
    auto decode = AnhLogo::nap(text);
    const std::optional<QImage> img = co_await decode;
    // The editor may have been closed during the wait, so the guarded pointer is tested before its
    // members are touched.
    if (!self || self->logoThe_ != the) co_return;
    self->anhLogo_ = img;
    self->veLai();
  };
  app::chayNen(job(self, sua_.mau().logo, the));
}

// Asks for a file, converts it to the text form stored in the template, then sets and decodes it.
// The editor can be destroyed during either wait, so self is tested after each one. Cancelling the
// file choice ends it without a message.
QCoro::Task<> TrinhSuaMauHoaDon::chonLogo() {
  QPointer<TrinhSuaMauHoaDon> self(this);
  auto ask = AnhLogo::chonTep();
  const std::optional<QString> path = co_await ask;
  if (!path || !self) co_return;
  QString loi;
  auto convert = AnhLogo::tuTep(*path, &loi);
  const std::optional<QString> text = co_await convert;
  if (!self) co_return;
  if (!text) {
    // A failed conversion leaves the present logo untouched and reports the text that tuTep put
    // into loi.
    if (self->bao_) self->bao_(loi);
    co_return;
  }
  // Must come before napLogo, which reads the logo text from the template.
  self->sua_.datLogo(*text);
  self->napLogo();
}

void TrinhSuaMauHoaDon::themDong(const QString& kind) {
  // Counts the template's lines and not the sheet's rows, so a repeated key counts each time. At
  // the limit the line is refused with a message and the template stays as it is.
  if (sua_.mau().dong.size() >= mau_hoa_don::kDongToiDa) {
    if (bao_) bao_(ngon_ngu::tr("A template holds at most {0} lines.", {mau_hoa_don::kDongToiDa}));
    return;
  }
  sua_.themDong(kind);
}

void TrinhSuaMauHoaDon::boLogo() {
  ++logoThe_;  // a decode still running is dropped
  // The image goes before the template's text does, so that a refresh set off by datLogo no longer
  // hands the old picture to the preview.
  anhLogo_.reset();
  sua_.datLogo(QString());
}
