/*
 * Shows invoices found by date or text, and builds the box with one invoice's detail. The owner
 * pushes a state into capNhat, which hands new rows to the model and picks one of four pages; the
 * model turns a row's JSON into display texts when it is first needed. cotHd is the shared
 * geometry: the title strip, the row painter and the hit test for the print cell all take their
 * columns from it. Taps, typing and date buttons go out through the callbacks in g_.
 */
#include "screens/pos_screen/tim_hoa_don_view.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"
#include "base/notifier.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "order/tim_hoa_don.h"
#include "screens/hotel/bieu_tuong_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"
#include "services/ty_gia.h"

using bieu_tuong::Ma;
using man_hinh_ban::soHd;
using tim_hoa_don::chu;

namespace {

constexpr Ma kLich = Ma(0xe935);  // calendar_today
constexpr int kRongIn = 60;       // the print cell
constexpr int kCaoDong = 46;
// Relative widths of the eight data columns, not percentages: they add up to 104, and cotHd
// divides by that sum. The order is shared with kTieuDe, canhCot and the cells in paint, so a
// column is moved in all four together.
constexpr int kChia[8] = {20, 13, 13, 10, 15, 12, 10, 11};
const char* const kTieuDe[8] = {"Invoice Number", "Date", "Customer", "Table", "Total Amount", "Discount", "Paid", "Status"};

Qt::Alignment canhCot(int i) {
  // The three amounts are set to the right so that their digits line up; the status is centred
  // under its title.
  if (i >= 4 && i <= 6) return Qt::AlignRight | Qt::AlignVCenter;
  if (i == 7) return Qt::AlignCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

QFont coChu(QFont f, int px, QFont::Weight w) {
  f.setPixelSize(px);
  f.setWeight(w);
  return f;
}

// A status as the chip shows it: translated, in upper case.
QString nhanTrangThai(const QString& status) {
  // The word is looked up with a capital first letter, so "paid" is translated as "Paid" and the
  // result is put in upper case afterwards.
  if (status.isEmpty()) return QString();
  return NgonNgu::dich(status.left(1).toUpper() + status.mid(1)).toUpper();
}

// Paints one result row from the model.
class VeDongHd : public QStyledItemDelegate {
 public:
  explicit VeDongHd(DsHoaDonList* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kCaoDong}; }

  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // Builds the row's texts on its first paint and reuses them later. The reference holds until
    // the model is given new rows.
    const DongHd& d = list_->mo()->dong(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = opt.rect;
    // Every second row is shaded, and the hover colour is laid over the shade, so both can show at
    // once.
    if (index.row() % 2 == 1) {
      QColor shade = PosMau::chu();
      shade.setAlphaF(PosMau::bo().sang ? 0.045 : 0.05);
      p->fillRect(r, shade);
    }
    if (opt.state & QStyle::State_MouseOver) {
      QColor h = PosMau::accent();
      h.setAlphaF(0.08);
      p->fillRect(r, h);
    }
    const QList<QRect> cot = cotHd(r);
    // The invoice number: bold, shrunk to fit, struck through when cancelled.
    {
      QFont f = coChu(opt.font, 14, QFont::Bold);
      f.setStrikeOut(d.huy);
      const QRect c = cot[0].adjusted(0, 0, -6, 0);
      // Tries 14 px, then one pixel less each time, down to 9. A number still too wide at 9 is cut
      // with an ellipsis below.
      for (int px = 14; px > 9 && QFontMetrics(f).horizontalAdvance(d.so) > c.width(); --px) f.setPixelSize(px - 1);
      p->setFont(f);
      p->setPen(d.huy ? PosMau::chu54() : PosMau::chu());
      p->drawText(c, canhCot(0), QFontMetrics(f).elidedText(d.so, Qt::ElideRight, c.width()));
    }
    // The back end's own words ("Table 7", "Walk-in") in the interface language; names as they
    // are, as isolated runs.
    const QString khach = d.khach == QLatin1String("Walk-in") ? NgonNgu::dich(d.khach) : ky_tu_dieu_khien::coLap(d.khach);
    const QString cells[6] = {d.ngay, khach, NgonNgu::dich(d.ban), d.tong, d.giam, d.tra};
    // Starts at 1 because column 0 is drawn above, so column i reads cells[i - 1]. Column 4, the
    // total, is the bold one.
    for (int i = 1; i <= 6; ++i) {
      const bool tong = i == 4;
      const QFont f = coChu(opt.font, 13, tong ? QFont::Bold : QFont::Normal);
      p->setFont(f);
      p->setPen(tong ? PosMau::chu() : i == 1 ? PosMau::chu60() : PosMau::chu70());
      const QRect c = cot[i].adjusted(i >= 4 ? 2 : 0, 0, i >= 4 ? -6 : -6, 0);
      p->drawText(c, canhCot(i), QFontMetrics(f).elidedText(cells[i - 1], Qt::ElideRight, c.width()));
    }
    // The status chip.
    {
      const QString t = nhanTrangThai(d.status);
      const QColor mau = QColor::fromRgba(tim_hoa_don::mauTrangThai(d.status));
      const QFont f = coChu(opt.font, 11, QFont::ExtraBold);
      const QFontMetrics fm(f);
      const QRect c = cot[7];
      // The chip is as wide as its text plus 18, but leaves 4 free in the column: a text of 70 in
      // a column of 80 gets a chip of 76, and is then cut to 68.
      const int w = std::min(c.width() - 4, fm.horizontalAdvance(t) + 18);
      const QRectF chip(c.center().x() - w / 2.0, c.center().y() - 11, w, 22);
      QColor nen = mau;
      nen.setAlphaF(0.18);
      QPainterPath path;
      path.addRoundedRect(chip, 11, 11);
      p->fillPath(path, nen);
      p->setFont(f);
      p->setPen(mau);
      p->drawText(chip, Qt::AlignCenter, fm.elidedText(t, Qt::ElideRight, int(chip.width()) - 8));
    }
    // The print cell: a spinner while this row's detail loads, else the print button.
    const QRect in = list_->oIn(index);
    // The test for an id comes first: a row without one must not count as loading while nothing is
    // being loaded.
    if (d.id && list_->dangXem() == d.id) {
      p->setPen(QPen(PosMau::accent(), 2.5, Qt::SolidLine, Qt::RoundCap));
      const QRectF a(in.center().x() - 9, in.center().y() - 9, 18, 18);
      // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes the
      // spinner turn clockwise. At 30 degrees the start is -480, and the arc spans three quarters
      // of the circle.
      p->drawArc(a, -list_->gocXoay() * 16, 270 * 16);
    } else {
      const QRectF b(in.center().x() - 17, in.center().y() - 15, 34, 30);
      QPainterPath path;
      path.addRoundedRect(b, 8, 8);
      p->fillPath(path, PosMau::tile());
      p->setPen(QPen(PosMau::vienTile(), 1));
      p->drawPath(path);
      p->setFont(bieu_tuong::font(19));
      p->setPen(d.huy ? PosMau::chu38() : PosMau::chu());
      p->drawText(b, Qt::AlignCenter, QString(QChar(char16_t(bieu_tuong_phong::mayIn))));
    }
    p->restore();
  }

 private:
  DsHoaDonList* list_;
};

// The column titles, laid over the list's columns.
class TieuDeCot : public QWidget {
 public:
  explicit TieuDeCot(QListView* list) : list_(list) {
    setObjectName(QStringLiteral("tieuDeCot"));
    setFixedHeight(34);
    // The viewport is watched, not the list: its width also changes when the scroll bar comes or
    // goes, while the list and this strip keep theirs.
    list->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize) update();
    // Returning false lets the viewport handle its own resize as well.
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the viewport's width instead of its own, so that cotHd gives the same columns as in the
    // rows below.
    const QRect r(0, 0, list_->viewport()->width(), height());
    const QList<QRect> cot = cotHd(r);
    p.setFont(coChu(font(), 12, QFont::Bold));
    p.setPen(PosMau::chu54());
    for (int i = 0; i < 8; ++i) {
      const QRect c = cot[i].adjusted(i >= 4 ? 2 : 0, 0, -6, 0);
      p.drawText(c, canhCot(i), p.fontMetrics().elidedText(NgonNgu::dich(QString::fromLatin1(kTieuDe[i])).toUpper(),
                                                           Qt::ElideRight, c.width()));
    }
    p.setPen(QPen(PosMau::line(), 1));
    p.drawLine(0, height() - 1, width(), height() - 1);
  }

 private:
  QListView* list_;
};

// The search box's frame: the input colour, a 1 px border, 8 px corners.
class KhungO : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PosMau::vienO(), 1));
    p.setBrush(PosMau::oNhap());
    // The inset of half a pixel puts the 1 px pen on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

// A strip in a colour read when drawn.
class DaiMau : public QWidget {
 public:
  // The colour comes as a function, so a change of theme needs no more than a repaint.
  DaiMau(std::function<QColor()> mau, qreal bo) : mau_(std::move(mau)), bo_(bo) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), bo_, bo_);
    p.fillPath(path, mau_());
  }

 private:
  std::function<QColor()> mau_;
  qreal bo_;
};

Text* chuHd(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}

}  // namespace

// ---- Rows -----------------------------------------------------------------------------------

DongHd DongHd::tu(const Json& row, const QDate& homNay) {
  // Turns one JSON row into texts ready to draw, so that paint formats nothing. homNay is passed
  // in because ngayGon shortens the date in relation to it.
  DongHd d;
  d.id = doc_json::soNguyenHoacChu(row, "id");
  d.so = chu(doc_json::giaTri(row, "invoice_no"));
  d.ngay = tim_hoa_don::ngayGon(chu(doc_json::giaTri(row, "date")), homNay);
  d.khach = chu(doc_json::giaTri(row, "customer"));
  d.ban = chu(doc_json::giaTri(row, "table_name"));
  if (d.ban.isEmpty()) d.ban = QStringLiteral("—");
  d.tong = tienHien(soHd(doc_json::giaTri(row, "total")));
  d.giam = tienHien(soHd(doc_json::giaTri(row, "discount")));
  d.tra = tienHien(soHd(doc_json::giaTri(row, "paid")));
  d.status = tim_hoa_don::trangThaiHien(row);
  // Derived from the status already worked out by trangThaiHien, so the chip and the
  // strike-through cannot disagree.
  d.huy = d.status == QLatin1String("cancelled");
  return d;
}

QVariant DsHoaDonModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size() || role != Qt::DisplayRole) return {};
  return dong(index.row()).so;
}

void DsHoaDonModel::dat(QList<Json> rows, const QDate& homNay) {
  beginResetModel();
  rows_ = std::move(rows);
  homNay_ = homNay;
  // Keeps one empty slot per row. doc_ and rows_ must have the same length, since dong() indexes
  // both with the same number, and both are swapped inside the reset so that no view reads them
  // half changed.
  doc_.assign(size_t(rows_.size()), std::nullopt);
  endResetModel();
}

// Formats a row on first use and keeps the result, so a long list costs only the rows that are
// looked at. i must be a valid row; there is no range check. The day stored with the rows is used,
// so rows first seen at different times are dated alike.
const DongHd& DsHoaDonModel::dong(int i) const {
  std::optional<DongHd>& d = doc_[size_t(i)];
  if (!d) d = DongHd::tu(rows_[i], homNay_);
  return *d;
}

// Gives nine cells: the eight data columns and the print cell last. For a row 1000 wide from 0, 12
// and 4 come off the sides and 60 for printing, leaving 924. The first column ends at 12 + 924 *
// 20 / 104 = 189, the second at 12 + 924 * 33 / 104 = 305, and the print cell runs from 936 to
// 996.
QList<QRect> cotHd(const QRect& r) {
  const QRect in = r.adjusted(12, 0, -4, 0);
  // In a very narrow list the data columns shrink to nothing and the width does not go below zero.
  const int w = std::max(0, in.width() - kRongIn);
  QList<QRect> out;
  int x = in.left();
  int tong = 0;
  for (int c : kChia) tong += c;
  int da = 0;
  for (int c : kChia) {
    // Each edge is computed from the running sum and starts where the last one ended, so rounding
    // leaves no gap and does not add up along the row.
    da += c;
    const int x2 = in.left() + w * da / tong;
    out.append(QRect(x, r.top(), x2 - x, r.height()));
    x = x2;
  }
  out.append(QRect(x, r.top(), in.right() + 1 - x, r.height()));
  return out;
}

// ---- The list ---------------------------------------------------------------------------------

DsHoaDonList::DsHoaDonList(QWidget* parent) : QListView(parent), model_(new DsHoaDonModel(this)) {
  setObjectName(QStringLiteral("dsHoaDon"));
  setModel(model_);
  setItemDelegate(new VeDongHd(this));
  // Holds because sizeHint is the same for each row; the view can then measure one row in place of
  // them all.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  // A tap on a row leaves the keyboard focus in the search box, so typing can go on.
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
  viewport()->setAutoFillBackground(false);
  // 30 degrees every 60 ms make a full turn in 720 ms. The timer runs only while a row is loading.
  xoay_.setInterval(60);
  connect(&xoay_, &QTimer::timeout, this, [this] {
    goc_ = (goc_ + 30) % 360;
    viewport()->update();
  });
}

void DsHoaDonList::datDangXem(std::optional<qint64> id) {
  // capNhat calls this on every update, so an unchanged id must return early; otherwise each
  // update would restart the timer and hold the spinner back.
  if (id == dangXem_) return;
  dangXem_ = id;
  if (id) xoay_.start();
  else xoay_.stop();
  viewport()->update();
}

// The one definition of the print cell, used for painting, for taps and for the tooltip, so what
// is seen is what reacts.
QRect DsHoaDonList::oIn(const QModelIndex& index) const { return cotHd(visualRect(index)).last(); }

// A left tap sends exactly one signal: in for the print cell, xem for the rest of the row. Below
// the last row indexAt gives an invalid index and nothing is sent.
void DsHoaDonList::mouseReleaseEvent(QMouseEvent* e) {
  QListView::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QModelIndex i = indexAt(e->position().toPoint());
  if (!i.isValid()) return;
  if (oIn(i).contains(e->position().toPoint())) emit in(i.row());
  else emit xem(i.row());
}

bool DsHoaDonList::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    const QModelIndex i = indexAt(h->pos());
    // The cells are painted and not widgets, so the tooltip is found by position. Outside the
    // print cell an open one is hidden.
    if (i.isValid() && oIn(i).contains(h->pos())) QToolTip::showText(h->globalPos(), NgonNgu::dich(QStringLiteral("Print")), viewport());
    else QToolTip::hideText();
    return true;
  }
  return QListView::viewportEvent(e);
}

// ---- The tab --------------------------------------------------------------------------------

TimHoaDonView::TimHoaDonView(GoiLai goiLai, QWidget* parent) : QWidget(parent), g_(std::move(goiLai)) {
  setObjectName(QStringLiteral("timHoaDonView"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 10, 14, 8);
  col->setSpacing(6);

  // The header.
  auto* head = new QHBoxLayout();
  head->setSpacing(10);
  head->addWidget(phan_tu::icon(Ma::timTrang, [] { return PosMau::accent(); }, 22));
  Text* title = chuHd(QStringLiteral("SEARCH INVOICE"), 15, QFont::ExtraBold, [] { return PosMau::chu(); });
  head->addWidget(title);
  head->addSpacing(6);
  // Makes both date buttons. tu tells the callback which end of the range was tapped, and chuOut
  // hands out the label inside, which capNhat fills with the date.
  auto nutNgay = [this](bool tu, Text*& chuOut) {
    auto* box = new QWidget();
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(10, 0, 12, 0);
    l->setSpacing(6);
    l->addWidget(phan_tu::icon(kLich, [] { return PosMau::chu54(); }, 17));
    chuOut = chuHd(QString(), 13, QFont::DemiBold, [] { return PosMau::chu(); });
    l->addWidget(chuOut);
    NutBam* b = phan_tu::nutBam(box, [this, tu] {
      if (g_.chonNgay) g_.chonNgay(tu);
    }, 8, 1, [] { return PosMau::tile(); }, [] { return phan_tu::nenNutPhu(8); });
    b->setObjectName(tu ? QStringLiteral("tuNgay") : QStringLiteral("denNgay"));
    b->setFixedHeight(36);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
  };
  head->addWidget(nutNgay(true, tu_));
  head->addWidget(chuHd(QStringLiteral("–"), 14, QFont::Normal, [] { return PosMau::chu54(); }));
  head->addWidget(nutNgay(false, den_));
  auto* khung = new KhungO();
  khung->setFixedHeight(36);
  auto* kl = new QHBoxLayout(khung);
  kl->setContentsMargins(10, 0, 8, 0);
  kl->setSpacing(6);
  kl->addWidget(phan_tu::icon(Ma::tim, [] { return PosMau::iconTim(); }, 18));
  oTim_ = new QLineEdit();
  oTim_->setObjectName(QStringLiteral("oTimHd"));
  oTim_->setFrame(false);
  oTim_->setStyleSheet(QStringLiteral("QLineEdit#oTimHd, QLineEdit#oTimHd:focus { background: transparent; border: none; padding: 0; }"));
  QFont f = oTim_->font();
  f.setPixelSize(14);
  oTim_->setFont(f);
  auto goiY = [o = oTim_] { o->setPlaceholderText(NgonNgu::dich(QStringLiteral("Invoice no · customer · table"))); };
  goiY();
  // The placeholder is set on a plain QLineEdit, so it must be set again at each change of
  // language. With oTim_ as the context the connection ends with the box.
  connect(&NgonNgu::chung(), &NgonNgu::maDoi, oTim_, goiY);
  // textEdited reports the user's typing alone; a text set by the program does not come back as a
  // search.
  connect(oTim_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (g_.doiChu) g_.doiChu(t);
  });
  connect(oTim_, &QLineEdit::returnPressed, this, [this] {
    if (g_.enter) g_.enter();
  });
  kl->addWidget(oTim_, 1);
  khung->setMinimumWidth(160);
  head->addWidget(khung, 1);
  NutBam* tim = phan_tu::nutChu(QStringLiteral("Search"), true, [this] {
    if (g_.timNgay) g_.timNgay();
  });
  tim->setFixedHeight(36);
  head->addWidget(tim);
  col->addLayout(head);

  // The column titles, the busy bar, the banner, the body.
  ds_ = new DsHoaDonList();
  connect(ds_, &DsHoaDonList::xem, this, [this](int row) {
    if (g_.xem) g_.xem(row);
  });
  connect(ds_, &DsHoaDonList::in, this, [this](int row) {
    if (g_.in) g_.in(row);
  });
  col->addWidget(new TieuDeCot(ds_));
  thanh_ = new ThanhCho(PosMau::accent(), Qt::transparent, 3);
  thanh_->setObjectName(QStringLiteral("thanhTimHd"));
  thanh_->setFixedHeight(3);
  // The busy bar sits in a holder of fixed height, so showing or hiding it does not move the list
  // by 3 px.
  auto* thanhCho = new QWidget();
  thanhCho->setFixedHeight(3);
  auto* tl = new QVBoxLayout(thanhCho);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->addWidget(thanh_);
  col->addWidget(thanhCho);

  than_ = new QStackedWidget();
  // 0: the spinner.
  auto* xoay = new QWidget();
  auto* xl = new QVBoxLayout(xoay);
  xl->addWidget(new VongXoay(PosMau::accent(), 36), 0, Qt::AlignCenter);
  // The pages are numbered by the order in which they are added, and capNhat selects them by those
  // numbers.
  than_->addWidget(xoay);
  // 1: no rows.
  rong_ = new QWidget();
  rong_->setObjectName(QStringLiteral("khongCoHd"));
  auto* rl = new QVBoxLayout(rong_);
  rl->addStretch();
  rl->addWidget(phan_tu::icon(Ma::hoaDonDai, [] { return PosMau::chu24(); }, 44), 0, Qt::AlignHCenter);
  Text* rt = chuHd(QStringLiteral("No invoice in this date range"), 15, QFont::DemiBold, [] { return PosMau::chu54(); });
  rt->setCanh(Qt::AlignCenter);
  rl->addWidget(rt);
  rl->addStretch();
  than_->addWidget(rong_);
  // 2: the rows under the banner.
  auto* dsW = new QWidget();
  auto* dl = new QVBoxLayout(dsW);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->setSpacing(6);
  // The banner shares a page with the list, so a failed search leaves the rows found before in
  // view under its message.
  bang_ = new DaiMau([] { return PosMau::nenLoi(); }, 8);
  bang_->setObjectName(QStringLiteral("bangLoiTimHd"));
  auto* bl = new QHBoxLayout(bang_);
  bl->setContentsMargins(12, 7, 12, 7);
  bl->setSpacing(8);
  bl->addWidget(phan_tu::icon(Ma::matMang, [] { return PosMau::chuLoi(); }, 18), 0, Qt::AlignTop);
  bangChu_ = chuHd(QString(), 13, QFont::DemiBold, [] { return PosMau::chuLoi(); });
  bangChu_->setXuongDong(true);
  bangChu_->setSoDong(2);
  bangChu_->setTran(Text::Tran::BaCham);
  bl->addWidget(bangChu_, 1);
  dl->addWidget(bang_);
  dl->addWidget(ds_, 1);
  than_->addWidget(dsW);
  // 3: the failure without rows.
  auto* mat = new QWidget();
  mat->setObjectName(QStringLiteral("matMangTimHd"));
  auto* ml = new QVBoxLayout(mat);
  ml->addStretch();
  ml->addWidget(phan_tu::icon(Ma::matMang, [] { return PosMau::chu38(); }, 44), 0, Qt::AlignHCenter);
  matMangChu_ = chuHd(QString(), 14, QFont::DemiBold, [] { return PosMau::chu54(); });
  matMangChu_->setCanh(Qt::AlignCenter);
  matMangChu_->setXuongDong(true);
  ml->addWidget(matMangChu_);
  ml->addStretch();
  than_->addWidget(mat);
  col->addWidget(than_, 1);

  // The footer.
  auto* foot = new QHBoxLayout();
  foot->setSpacing(12);
  dem_ = chuHd(QString(), 12, QFont::Bold, [] { return PosMau::chu60(); });
  dem_->setObjectName(QStringLiteral("demHd"));
  foot->addWidget(dem_);
  gioiHan_ = chuHd(QString(), 12, QFont::DemiBold, [] { return QColor::fromRgba(0xFFFBBF24); });
  gioiHan_->setObjectName(QStringLiteral("gioiHanHd"));
  gioiHan_->setTran(Text::Tran::BaCham);
  foot->addWidget(gioiHan_);
  foot->addStretch(1);
  Text* goi = chuHd(QStringLiteral("Tap a row to view the invoice"), 12, QFont::Normal, [] { return PosMau::chu38(); });
  foot->addWidget(goi);
  col->addLayout(foot);
}

void TimHoaDonView::capNhat(const TrangThai& t) {
  static const QList<Json> kRong;
  const QList<Json>& rows = t.dong ? *t.dong : kRong;
  // The rows are handed over only when the version number changes, so other updates keep the
  // formatted texts and the scroll position. A caller that changes the rows must change phienBan
  // too.
  if (t.phienBan != phienBan_) {
    phienBan_ = t.phienBan;
    ds_->mo()->dat(rows, QDate::currentDate());
  }
  const qsizetype n = rows.size();
  tu_->setText(t.tu.toString(QStringLiteral("dd/MM/yyyy")));
  den_->setText(t.den.toString(QStringLiteral("dd/MM/yyyy")));
  // The thin bar and the banner need rows to stand over; without rows the spinner page or the
  // failure page takes their place.
  thanh_->setVisible(t.dangTim && n > 0);
  bang_->setVisible(t.loi && n > 0);
  if (t.loi) {
    // Both labels get the message, whichever page ends up showing it.
    bangChu_->setText(*t.loi);
    matMangChu_->setText(*t.loi);
  }
  // Without rows: searching gives 0, even if an error is set; a failure gives 3; otherwise 1. With
  // rows the page is 2 in all cases, so 5 old rows stay visible during a new search or after a
  // failure.
  int trang = 2;
  if (t.dangTim && n == 0) trang = 0;
  else if (!t.loi || n > 0) trang = n == 0 ? 1 : 2;
  else trang = 3;
  than_->setCurrentIndex(trang);
  ds_->datDangXem(t.dangXem);
  dem_->setText(QString::number(n) + QStringLiteral(" invoice(s)"));
  gioiHan_->setVisible(tim_hoa_don::coGioiHan(n));
  gioiHan_->setText(QStringLiteral("Showing the latest %1 only — narrow the dates or search").arg(tim_hoa_don::kGioiHan));
}

// ---- The detail dialog ------------------------------------------------------------------------

namespace tim_hoa_don_view {

QWidget* hopChiTiet(const Json& row, const Json& chiTiet) {
  using man_hinh_phong::dongSo;
  const Json& inv = doc_json::giaTri(chiTiet, "invoice");
  // Taken from the list's row, like the status shown below, and not from the detail.
  const bool huy = tim_hoa_don::daHuy(row);
  auto hoac = [](const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; };
  // The detail's number and date come first; the row's values fill in when the detail has none.
  QString so = chu(doc_json::giaTri(inv, "invoice_no"));
  if (so.isEmpty()) so = chu(doc_json::giaTri(row, "invoice_no"));
  QString ngay = chu(doc_json::giaTri(inv, "transaction_date"));
  if (ngay.isEmpty()) ngay = chu(doc_json::giaTri(row, "date"));

  auto* body = new QWidget();
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(20, 12, 20, 14);
  col->setSpacing(2);
  // Sixteen characters drop the seconds: "2025-03-08 14:05:33" becomes "2025-03-08 14:05".
  col->addWidget(dongSo(QStringLiteral("Date"), ngay.left(16)));
  col->addWidget(dongSo(QStringLiteral("Table"), hoac(chu(doc_json::giaTri(inv, "table_name")))));
  col->addWidget(dongSo(QStringLiteral("Customer"), hoac(chu(doc_json::giaTri(inv, "customer")))));
  col->addWidget(dongSo(QStringLiteral("Staff"), hoac(chu(doc_json::giaTri(inv, "staff")))));
  col->addWidget(dongSo(QStringLiteral("Status"), nhanTrangThai(tim_hoa_don::trangThaiHien(row))));
  auto ke = [col] {
    auto* l = new DaiMau([] { return PosMau::line(); }, 0);
    l->setFixedHeight(1);
    col->addSpacing(6);
    col->addWidget(l);
    col->addSpacing(6);
  };
  ke();
  const Json& lines = doc_json::giaTri(chiTiet, "lines");
  int soDong = 0;
  if (lines.is_array())
    for (const Json& l : lines) {
      // Entries that are not objects are skipped before being counted, so a list holding nothing
      // usable still ends in the dash below.
      if (!l.is_object()) continue;
      ++soDong;
      const double sl = soHd(doc_json::giaTri(l, "qty"));
      auto* w = new QWidget();
      w->setObjectName(QStringLiteral("dongHd"));
      auto* r = new QHBoxLayout(w);
      r->setContentsMargins(0, 3, 0, 3);
      r->setSpacing(10);
      Text* ten = chuHd(chu(doc_json::giaTri(l, "name")), 14, QFont::Normal, [] { return PosMau::chu(); });
      ten->setXuongDong(true);
      r->addWidget(ten, 1);
      r->addWidget(chuHd(QStringLiteral("×") + tim_hoa_don::chuSl(sl), 13, QFont::Normal, [] { return PosMau::chu54(); }));
      // The line's amount is computed here as price times quantity: 25000 at a quantity of 2 shows
      // 50000.
      Text* tien = chuHd(tienHien(soHd(doc_json::giaTri(l, "price")) * sl), 14, QFont::DemiBold, [] { return PosMau::chu(); });
      tien->setCanh(Qt::AlignRight | Qt::AlignVCenter);
      // A common minimum width keeps the quantities in a column as long as the amounts are shorter
      // than it.
      tien->setMinimumWidth(96);
      r->addWidget(tien);
      col->addWidget(w);
    }
  if (soDong == 0) col->addWidget(chuHd(QStringLiteral("—"), 14, QFont::Normal, [] { return PosMau::chu54(); }));
  ke();
  // The rows between the lines and the total add up to it: less the discount, the promotion and
  // the points, plus the surcharge and VAT.
  const tim_hoa_don::TienChiTiet t = tim_hoa_don::tienChiTiet(chiTiet);
  const auto phan = [col](const char* nhan, const QString& ten, double x, const char* dau) {
    // Written as a negation so that a NaN is dropped too, along with zero and negative amounts.
    if (!(x > 0)) return;
    // With a name after it the label is translated here, on its own, because the joined text has
    // no translation; a bare label is passed on in English.
    QWidget* w = dongSo(ten.isEmpty() ? QString::fromLatin1(nhan) : NgonNgu::dich(QString::fromLatin1(nhan)) + QStringLiteral(" · ") + ten,
                        QString::fromLatin1(dau) + tienHien(x));
    w->setObjectName(QStringLiteral("phanHd"));
    col->addWidget(w);
  };
  phan("Discount", QString(), t.giam, "-");
  phan("Promotion", t.km.value_or(QString()), t.giamKm, "-");
  phan("Points", QString(), t.tienDiem, "-");
  phan("Surcharge", QString(), t.phuThu, "+");
  phan("VAT", QString(), t.vat, "+");
  QWidget* tong = dongSo(QStringLiteral("Total"), tienHien(t.tong) + QLatin1Char(' ') + TyGia::goc, 17, true);
  tong->setObjectName(QStringLiteral("tongHd"));
  col->addWidget(tong);
  const Json& pays = doc_json::giaTri(chiTiet, "payments");
  if (pays.is_array())
    for (const Json& p : pays) {
      if (!p.is_object()) continue;
      const QString cach = chu(doc_json::giaTri(p, "method"));
      col->addWidget(dongSo(NgonNgu::dich(QStringLiteral("Payment")) + QStringLiteral(" · ") + NgonNgu::dich(cach),
                            tim_hoa_don::chuThanhToan(p)));
    }
  col->addStretch();

  auto* cuon = new QScrollArea();
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  cuon->viewport()->setAutoFillBackground(false);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setWidget(body);
  const QWidget* win = mo_nhanh::cuaSoCua(nullptr);
  // Leaves 220 of the window's height for what surrounds the scroll area: a window 600 high allows
  // 380. The limit stays at 240 or more, and without a window it is 580.
  const int toiDa = std::max(240, (win ? win->height() : 800) - 220);
  // Short contents set the height themselves (300 asks for 304); longer ones stop at the limit and
  // scroll.
  cuon->setMinimumHeight(std::min(toiDa, body->sizeHint().height() + 4));

  auto* dong = new man_hinh_phong::Nut(QStringLiteral("Close"), nullptr);
  QList<QWidget*> nut{dong};
  man_hinh_phong::Nut* in = nullptr;
  // A cancelled invoice gets no Print button, so in stays null and is tested again before its
  // handler is set.
  if (!huy) {
    in = new man_hinh_phong::Nut(QStringLiteral("Print"), nullptr, true, false, bieu_tuong_phong::mayIn);
    nut << in;
  }
  QWidget* khung = man_hinh_phong::khung(ngon_ngu::tr(QStringLiteral("Invoice")) + QLatin1Char(' ') + so, cuon, nut, 520);
  // The box around the frame: its size hint is the frame's fixed size, so the dialog is centred.
  auto* f = new QWidget();
  f->setObjectName(QStringLiteral("hopChiTietHd"));
  auto* fl = new QVBoxLayout(f);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->addWidget(khung);
  if (huy)
    if (auto* t = f->findChild<Text*>(QStringLiteral("tieuDe"))) {
      QFont tf = t->font();
      tf.setStrikeOut(true);
      t->setFont(tf);
    }
  QPointer<QWidget> pf(f);
  // The handlers are set this late because they need the finished box, which is built after the
  // buttons. The QPointer turns null if the box is destroyed, and a late tap then does nothing.
  dong->setBam([pf] {
    if (pf) mo_nhanh::dong(pf);
  });
  if (in)
    in->setBam([pf] {
      // Closing with the value "in" is how the opener learns that printing was chosen; Close
      // passes no value.
      if (pf) mo_nhanh::dong(pf, QVariant(QStringLiteral("in")));
    });
  return f;
}

}  // namespace tim_hoa_don_view
