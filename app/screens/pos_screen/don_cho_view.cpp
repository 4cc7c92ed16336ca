/*
 * Paints columns of orders from MucDonCho records and turns taps on the painted rows and buttons
 * into callbacks. CotDonCho::datMuc hands new rows to ModelDonCho, which decides between a repaint
 * and a full reset; VeDonCho then draws straight from the model's vector, not through data(). Row
 * heights come from ModelDonCho::cao, so a change to what veDong or veThe draws needs the matching
 * change there. DsDonCho starts and stops its blink timer on model resets, and the delegate reads
 * the phase back while painting. Fonts and pictures sit in static caches without a lock, which
 * ties the code to the GUI thread.
 */
#include "screens/pos_screen/don_cho_view.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "services/tai_nguyen.h"

using bieu_tuong::Ma;

namespace {

constexpr int kDong = 66;      // a table row's height
constexpr int kNut = 36;       // a card button's height
constexpr int kLe = 10;        // a card's inner margin
const QColor kCam(0xff, 0x8a, 0x00);
const QColor kCanhBao(0xf5, 0x9e, 0x0b);
const QColor kXanhLa(0x2e, 0x7d, 0x32);
const QColor kDoNhat(0xef, 0x53, 0x50);

// Fonts are built once per size, weight and slant, packed into one key: 12 px bold is 12 << 20 |
// 700 << 1. Pass the reference straight to setFont or copy it, as veDong does with fThe, because a
// later call that inserts a new font can move the hash's entries.
const QFont& phong(int px, QFont::Weight dam = QFont::Normal, bool nghieng = false) {
  static QHash<qint64, QFont> daCo;
  const qint64 k = (qint64(px) << 20) | (qint64(dam) << 1) | (nghieng ? 1 : 0);
  auto it = daCo.find(k);
  if (it == daCo.end()) {
    QFont f(QStringLiteral("BeVietnamPro"));
    f.setPixelSize(px);
    f.setWeight(dam);
    f.setItalic(nghieng);
    it = daCo.insert(k, f);
  }
  return *it;
}

// Icons drawn once per glyph, colour, size and pixel ratio.
QPixmap anhIcon(Ma ma, const QColor& mau, int px, qreal dpr = 1) {
  static QHash<QString, QPixmap> daCo;
  // The colour is part of the key with its alpha, so a palette change leads to a new pixmap
  // instead of the old tint; the pixel ratio keeps screens of different density apart.
  const QString k = QStringLiteral("%1|%2|%3|%4").arg(int(ma)).arg(mau.rgba()).arg(px).arg(dpr);
  auto it = daCo.find(k);
  if (it == daCo.end()) it = daCo.insert(k, bieu_tuong::anh(ma, mau, px, dpr));
  return *it;
}

// Adds up the same steps by which veThe moves y, plus the button row: a card with a sent time, two
// items and no note is 10 + 34 + 20 + 2 * 19 + 8 + 36 + 10 + 8 = 164 px. The last 8 are the 4 px
// that paint() leaves free above and below. The buttons are placed from the bottom edge, so a step
// missing here would push the text into them.
int caoThe(const MucDonCho& m) {
  int h = kLe + 34;
  if (m.banDangMo) h += 22;
  if (m.guiLuc) h += 20;
  h += int(m.mon.size()) * 19;
  if (!m.ghiChu.isEmpty()) h += 19;
  return h + 8 + kNut + kLe + 8;
}

// The time line: clock, time (bold), "  ·  " and the text, warning-coloured when canh.
void veDongGio(QPainter& p, QRect r, const QDateTime& luc, const QString& chu, bool canh) {
  const QColor mau = canh ? kCanhBao : PosMau::chu60();
  p.drawPixmap(r.left(), r.top() + (r.height() - 14) / 2, anhIcon(Ma::dongHo, mau, 14, p.device()->devicePixelRatioF()));
  r.setLeft(r.left() + 18);
  p.setPen(mau);
  p.setFont(phong(12, QFont::Bold));
  const QString gio = don_cho_view::gio(luc, QDateTime::currentDateTime());
  p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, gio);
  // The width of the time has to be measured while the bold font is still set; the text after it
  // may use the normal weight. The separator is elided together with chu, so both share what is
  // left of the line.
  r.setLeft(r.left() + p.fontMetrics().horizontalAdvance(gio));
  p.setFont(phong(12, canh ? QFont::Bold : QFont::Normal));
  p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(QStringLiteral("  ·  ") + chu, Qt::ElideRight, r.width()));
}

// Keeps the view as ds_ to reach its model and blink phase. The view is also the delegate's
// parent, so the pointer stays good for the delegate's lifetime.
class VeDonCho : public QStyledItemDelegate {
 public:
  explicit VeDonCho(DsDonCho* ds) : QStyledItemDelegate(ds), ds_(ds) {}

  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    const MucDonCho* m = muc(i);
    if (!m) return {};
    // The height is the one datMuc compares when it chooses between repaint and reset, so layout
    // and model go by the same number.
    return {o.rect.width(), ModelDonCho::cao(*m)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    const MucDonCho* m = muc(i);
    if (!m) return;
    // The view goes on using this painter for the next rows, so pen, font and opacity must be put
    // back.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (m->kieu == MucDonCho::Kieu::tieuDe) {
      p->setPen(kCam);
      p->setFont(phong(13, QFont::Bold));
      p->drawText(o.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, m->tieuDe);
    } else if (m->kieu == MucDonCho::Kieu::the) {
      veThe(*p, o.rect.adjusted(2, 4, -2, -4), *m);
    } else {
      veDong(*p, o.rect.adjusted(2, 3, -2, -3), *m);
    }
    p->restore();
  }

 private:
  // Gives null for a row outside the vector, which sizeHint and paint check for. The pointer leads
  // into the model's own storage and must not be kept past the next datMuc.
  const MucDonCho* muc(const QModelIndex& i) const {
    const auto& ds = ds_->model()->muc();
    return i.row() >= 0 && size_t(i.row()) < ds.size() ? &ds[size_t(i.row())] : nullptr;
  }

  // Draws nothing in the dark half of the blink. The callers pass a rectangle 1 px smaller on each
  // side, so the 2 px pen, centred on the path, ends at the edge of the row or card.
  void khungNhay(QPainter& p, const QRectF& r) const {
    if (!ds_->pha()) return;
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    QColor nen = kCam;
    nen.setAlpha(40);
    p.fillPath(path, nen);
    p.setPen(QPen(kCam, 2));
    p.drawPath(path);
  }

  void veDong(QPainter& p, QRect r, const MucDonCho& m) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 10, 10);
    p.fillPath(path, PosMau::tile());
    // Comes after the tile's fill, which would cover it, and before the texts, which stay readable
    // on top.
    if (m.nhay) khungNhay(p, QRectF(r).adjusted(1, 1, -1, -1));
    const QColor mau = m.icon == QLatin1String("hoadon") ? PosMau::tileDaIn()
                       : m.icon == QLatin1String("phucvu") ? QColor(0x38, 0xbd, 0xf8)
                                                           : QColor(0x8b, 0x5c, 0xf6);
    p.drawPixmap(r.left() + 10, r.top() + 10, don_cho_view::iconBan(m.icon, mau, 28));
    // The 48 px on the left are the 10 px margin, the 28 px picture and a 10 px gap.
    QRect c = r.adjusted(48, 6, -10, -6);
    // The amount at the right.
    p.setFont(phong(14, QFont::Bold));
    p.setPen(PosMau::chu());
    const int wTien = p.fontMetrics().horizontalAdvance(m.tien);
    p.drawText(c, Qt::AlignRight | Qt::AlignVCenter, m.tien);
    // The amount is drawn first and its width taken off c, so title, time and second line are
    // elided before they reach it.
    c.setRight(c.right() - wTien - 10);
    // Title and tags.
    QRect hang(c.left(), c.top(), c.width(), 20);
    // The tags' width is set aside before the title is elided: tags measuring 30 and 60 px reserve
    // 44 + 74 = 118 px, the 14 being 10 px inside the chip and 4 px to the next. The title keeps
    // at least 20 px however many tags there are.
    int wThe = 0;
    QFont fThe = phong(11, QFont::Bold);
    QStringList the;
    for (const QString& t : m.the) the << (t == QLatin1String("qr") ? QStringLiteral("▣ QR") : QStringLiteral("📱 ") + NgonNgu::dich("Staff"));
    p.setFont(fThe);
    for (const QString& t : the) wThe += p.fontMetrics().horizontalAdvance(t) + 14;
    p.setFont(phong(14, QFont::DemiBold));
    const QString tieuDe = p.fontMetrics().elidedText(m.tieuDe, Qt::ElideRight, std::max(20, hang.width() - wThe));
    p.drawText(hang, Qt::AlignLeft | Qt::AlignVCenter, tieuDe);
    int x = hang.left() + p.fontMetrics().horizontalAdvance(tieuDe) + 8;
    p.setFont(fThe);
    // The local list runs parallel to m.the, so index k finds the label in one and the raw tag,
    // which picks the colour, in the other.
    for (int k = 0; k < the.size(); ++k) {
      const int w = p.fontMetrics().horizontalAdvance(the[k]) + 10;
      const QRect chip(x, hang.top() + 2, w, 16);
      const QColor mt = m.the[k] == QLatin1String("qr") ? kCam : PosMau::accent();
      QColor nen = mt;
      nen.setAlpha(40);
      QPainterPath cp;
      cp.addRoundedRect(QRectF(chip), 8, 8);
      p.fillPath(cp, nen);
      p.setPen(mt);
      p.drawText(chip, Qt::AlignCenter, the[k]);
      x += w + 4;
    }
    // The second line moves down by 17 px when there is an opening time; cao gives such a row 16
    // px more, 82 instead of 66.
    int y = hang.bottom() + 2;
    if (m.moLuc) {
      veDongGio(p, QRect(c.left(), y, c.width(), 16), *m.moLuc, m.moChu, m.quaNgay);
      y += 17;
    }
    p.setFont(phong(12));
    p.setPen(PosMau::chu60());
    p.drawText(QRect(c.left(), y, c.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m.dong2, Qt::ElideRight, c.width()));
  }

  void veThe(QPainter& p, QRect r, const MucDonCho& m) const {
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 12, 12);
    p.fillPath(path, PosMau::panel());
    if (m.nhay) khungNhay(p, QRectF(r).adjusted(1, 1, -1, -1));
    // The card's own border is drawn over the blinking frame, so the late or normal colour shows
    // in both phases.
    p.setPen(QPen(m.tre ? kCanhBao : PosMau::accent(), m.tre ? 1.5 : 1.0));
    p.drawPath(path);
    QRect c = r.adjusted(kLe, kLe, -kLe, -kLe);
    // Table badge, guest, total.
    p.setFont(phong(16, QFont::Black));
    const QString badge = NgonNgu::dich("Table ") + m.banGui;
    const QRect rb(c.left(), c.top(), p.fontMetrics().horizontalAdvance(badge) + 16, 28);
    QPainterPath bp;
    bp.addRoundedRect(QRectF(rb), 8, 8);
    p.fillPath(bp, PosMau::accent());
    p.setPen(Qt::white);
    p.drawText(rb, Qt::AlignCenter, badge);
    p.setFont(phong(14, QFont::Bold));
    p.setPen(PosMau::chu());
    const int wTong = p.fontMetrics().horizontalAdvance(m.tien);
    p.drawText(QRect(c.left(), c.top(), c.width(), 28), Qt::AlignRight | Qt::AlignVCenter, m.tien);
    p.setFont(phong(14));
    // The guest's name gets what badge and total leave, less a 10 px gap on either side: with 300
    // px inside, a badge of 80 and a total of 70, that is 130 px.
    const QRect rk(rb.right() + 10, c.top(), c.width() - rb.width() - wTong - 20, 28);
    p.drawText(rk, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(m.khach, Qt::ElideRight, rk.width()));
    // From here down the steps of 22, 20 and 19 px must stay equal to those in caoThe, under the
    // same conditions.
    int y = c.top() + 34;
    if (m.banDangMo) {
      p.drawPixmap(c.left(), y + 3, anhIcon(Ma::canhBao, kCam, 14, p.device()->devicePixelRatioF()));
      p.setFont(phong(12, QFont::Bold));
      p.setPen(kCam);
      const QRect rw(c.left() + 18, y, c.width() - 18, 20);
      p.drawText(rw, Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(NgonNgu::dich("This table is already open — the items will be added to it"), Qt::ElideRight, rw.width()));
      y += 22;
    }
    if (m.guiLuc) {
      veDongGio(p, QRect(c.left(), y, c.width(), 18), *m.guiLuc, m.choChu, m.tre);
      y += 20;
    }
    p.setFont(phong(13));
    p.setPen(PosMau::chu70());
    for (const QString& d : m.mon) {
      p.drawText(QRect(c.left(), y, c.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(d, Qt::ElideRight, c.width()));
      y += 19;
    }
    if (!m.ghiChu.isEmpty()) {
      p.setFont(phong(13, QFont::Normal, true));
      p.drawText(QRect(c.left(), y, c.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                 p.fontMetrics().elidedText(NgonNgu::dich("Note: ") + m.ghiChu, Qt::ElideRight, c.width()));
    }
    // The buttons, dimmed while the order is being accepted.
    p.setOpacity(m.dangNhan ? 0.45 : 1.0);
    const QRect rn = DsDonCho::nutNhan(r);
    QPainterPath np;
    np.addRoundedRect(QRectF(rn), 8, 8);
    p.fillPath(np, kXanhLa);
    p.setPen(Qt::white);
    p.setFont(phong(13, QFont::Bold));
    p.drawText(rn, Qt::AlignCenter,
               p.fontMetrics().elidedText(QStringLiteral("✓ ") + NgonNgu::dich("Accept to table"), Qt::ElideRight, rn.width() - 8));
    const QRect rt = DsDonCho::nutTuChoi(r);
    QPainterPath tp;
    tp.addRoundedRect(QRectF(rt).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(QPen(kDoNhat, 1));
    p.drawPath(tp);
    p.drawText(rt, Qt::AlignCenter, p.fontMetrics().elidedText(NgonNgu::dich("Reject"), Qt::ElideRight, rt.width() - 8));
    p.setOpacity(1.0);
  }

  DsDonCho* ds_;
};

}  // namespace

// A poll that changes a waiting time keeps kinds and heights and ends in dataChanged; a note added
// to a card makes it 19 px taller and takes the reset. nhay is compared too because the blink
// timer is started and stopped on modelReset alone: without that test a row could begin to wait
// and its frame would not blink.
void ModelDonCho::datMuc(std::vector<MucDonCho> muc) {
  if (muc == muc_) return;
  bool cungCao = muc.size() == muc_.size() && !muc.empty();
  for (size_t i = 0; cungCao && i < muc.size(); ++i)
    cungCao = muc[i].kieu == muc_[i].kieu && muc[i].nhay == muc_[i].nhay && cao(muc[i]) == cao(muc_[i]);
  if (cungCao) {
    muc_ = std::move(muc);
    // The last index is valid because cungCao starts out false for an empty list.
    emit dataChanged(index(0), index(int(muc_.size()) - 1));
    return;
  }
  beginResetModel();
  muc_ = std::move(muc);
  endResetModel();
}

// The single source of row heights. It depends on the record alone, not on the view's width, which
// works because the painted texts are elided and not wrapped.
int ModelDonCho::cao(const MucDonCho& m) {
  if (m.kieu == MucDonCho::Kieu::tieuDe) return 30;
  if (m.kieu == MucDonCho::Kieu::the) return caoThe(m);
  return m.moLuc ? kDong + 16 : kDong;
}

// The delegate does not use this; it offers the shown text and the table's number through the
// usual roles. A card answers with the table number as sent, the other kinds with their title.
QVariant ModelDonCho::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= muc_.size()) return {};
  const MucDonCho& m = muc_[size_t(index.row())];
  if (role == Qt::DisplayRole) return m.kieu == MucDonCho::Kieu::the ? m.banGui : m.tieuDe;
  if (role == Qt::UserRole) return m.ban;
  return {};
}

DsDonCho::DsDonCho(QWidget* parent) : QListView(parent), model_(new ModelDonCho(this)) {
  setModel(model_);
  setItemDelegate(new VeDonCho(this));
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  // Cards can be much taller than rows, so scrolling item by item would jump.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  // The blinking frame of rows whose table has a waiting order: a phase every 600 ms, painted
  // only while such a row exists.
  nhip_.setInterval(600);
  connect(&nhip_, &QTimer::timeout, this, [this] {
    pha_ = !pha_;
    viewport()->update();
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    bool co = false;
    for (const MucDonCho& m : model_->muc()) co = co || m.nhay;
    // A running timer is left alone, since starting it again would begin its 600 ms anew at each
    // reset. On stopping, the phase goes back to dark, so the next blink starts from a known
    // state.
    if (co && !nhip_.isActive()) nhip_.start();
    if (!co) {
      nhip_.stop();
      pha_ = false;
    }
  });
}

// Works back from the bottom right corner. For a rectangle of 300 x 164 at the origin the inner
// area runs from 12 to 287 across and ends at 149, so this button starts at (199, 114) and
// measures 88 x 36.
QRect DsDonCho::nutTuChoi(const QRect& the) {
  const QRect c = the.adjusted(2 + kLe, 4 + kLe, -2 - kLe, -4 - kLe);
  return QRect(c.right() - 88, c.bottom() - kNut + 1, 88, kNut);
}

// Fills the rest of the line up to 8 px before the other button. In the same 300 x 164 rectangle
// it starts at 12 and is 199 - 8 - 12 = 179 px wide.
QRect DsDonCho::nutNhan(const QRect& the) {
  const QRect c = the.adjusted(2 + kLe, 4 + kLe, -2 - kLe, -4 - kLe);
  const QRect t = nutTuChoi(the);
  return QRect(c.left(), t.top(), t.left() - 8 - c.left(), kNut);
}

// Expects viewport coordinates, as indexAt and visualRect do. Headings and empty space do nothing,
// and a callback that is not set is passed over.
void DsDonCho::bam(const QPoint& p) {
  const QModelIndex i = indexAt(p);
  if (!i.isValid()) return;
  const MucDonCho& m = model_->muc()[size_t(i.row())];
  const QRect r = visualRect(i);
  if (m.kieu == MucDonCho::Kieu::the) {
    // An order already being accepted takes no second tap on either button; this goes with the
    // dimming in veThe.
    if (m.dangNhan) return;
    // The record is copied because the callback may lead to a datMuc, which replaces the vector
    // that m refers to while the callback still reads its argument.
    const Json rec = m.rec;
    if (nutNhan(r).contains(p) && onNhan) onNhan(rec);
    else if (nutTuChoi(r).contains(p) && onTuChoi) onTuChoi(rec);
  } else if (m.kieu == MucDonCho::Kieu::dong && onBan) {
    onBan(m.ban);
  }
}

void DsDonCho::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) bam(e->position().toPoint());
  QListView::mouseReleaseEvent(e);
}

// Handles tooltips alone and leaves other events to the list. The text is worked out from the
// pointer's place, since the parts of a row are painted and have no widgets of their own.
bool DsDonCho::viewportEvent(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QListView::viewportEvent(e);
  auto* he = static_cast<QHelpEvent*>(e);
  const QModelIndex i = indexAt(he->pos());
  QString tip;
  if (i.isValid()) {
    const MucDonCho& m = model_->muc()[size_t(i.row())];
    const QRect r = visualRect(i);
    const int y = he->pos().y() - r.top();
    if (m.kieu == MucDonCho::Kieu::dong) {
      // These bands are tied by hand to veDong, where the time line starts 3 + 6 + 21 = 30 px
      // below the row's top. If the layout there moves, the numbers 26 and 44 must follow.
      if (m.moLuc && y >= 26 && y < 44)
        tip = NgonNgu::dich(m.quaNgay ? QStringLiteral("⚠ Opened on a previous day — payment counts as today revenue")
                                      : QStringLiteral("Opened at · open for"));
      else if (y < 26 && !m.the.isEmpty()) {
        // One text is shown even when a row has both tags; the QR one wins.
        const bool qr = m.the.contains(QStringLiteral("qr"));
        tip = NgonNgu::dich(qr ? QStringLiteral("Has items from a QR guest request") : QStringLiteral("Has items from a staff phone"));
      }
    } else if (m.kieu == MucDonCho::Kieu::the && m.guiLuc) {
      tip = NgonNgu::dich("Sent at · waiting for");
    }
  }
  // An empty tip has to hide the old one, or it would stay while the pointer is over a part
  // without a text. Returning true ends the event here, so the base class does not look for a
  // tooltip in the model.
  if (tip.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(he->globalPos(), tip, viewport());
  return true;
}

CotDonCho::CotDonCho(int icon, const QString& tieuDe, std::function<QColor()> mau, QWidget* parent)
    : QWidget(parent), mau_(std::move(mau)), ds_(new DsDonCho()), than_(new QStackedWidget()) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(6, 6, 6, 6);
  col->setSpacing(6);
  auto* dau = new QHBoxLayout();
  auto* ic = new QLabel();
  bieu_tuong::datNhan(ic, Ma(icon), mau_(), 20);
  dau->addWidget(ic);
  auto* ten = new Text(tieuDe);
  ten->setObjectName(QStringLiteral("tieuDeCot"));
  ten->setCo(15);
  ten->setDam(QFont::Bold);
  ten->setTran(Text::Tran::BaCham);
  ten->setMau(mau_);
  dau->addWidget(ten, 1);
  dem_chu_ = new Text(QStringLiteral("0"));
  dem_chu_->setObjectName(QStringLiteral("demCot"));
  dem_chu_->setCo(12);
  dem_chu_->setDam(QFont::Bold);
  dem_chu_->setMau([] { return QColor(Qt::white); });
  // The margins make room for the coloured chip, which the column paints behind this label in its
  // own paintEvent; the label must not fill its background or it would cover it.
  dem_chu_->setContentsMargins(8, 2, 8, 2);
  dem_chu_->setAutoFillBackground(false);
  dau->addWidget(dem_chu_);
  col->addLayout(dau);
  col->addSpacing(4);
  auto* trong = new Text(QStringLiteral("No open orders"));
  trong->setObjectName(QStringLiteral("trongCot"));
  trong->setCanh(Qt::AlignCenter);
  trong->setMau([] { return PosMau::chu54(); });
  // The order of the pages matters: datMuc selects 0 for the message and 1 for the list. Adding
  // ds_ here also gives it its parent, as it was created without one.
  than_->addWidget(trong);
  than_->addWidget(ds_);
  col->addWidget(than_, 1);
}

// The count comes from the caller because the rows may include headings and so need not match it.
// The page is chosen before the move, after which muc can no longer be asked whether it is empty.
void CotDonCho::datMuc(std::vector<MucDonCho> muc, int dem) {
  dem_ = dem;
  dem_chu_->setText(QString::number(dem));
  than_->setCurrentIndex(muc.empty() ? 0 : 1);
  ds_->model()->datMuc(std::move(muc));
}

void CotDonCho::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 2 px line under the header, and the count chip behind its number.
  const int y = dem_chu_->geometry().bottom() + 6;
  p.fillRect(QRect(6, y, width() - 12, 2), mau_());
  QPainterPath chip;
  chip.addRoundedRect(QRectF(dem_chu_->geometry()), dem_chu_->height() / 2.0, dem_chu_->height() / 2.0);
  p.fillPath(chip, mau_());
}

namespace don_cho_view {

QPixmap iconBan(const QString& ten, const QColor& mau, int px) {
  // The picture "ban_<name>.png" of the assets, read once, drawn at the size and tinted: only its
  // coverage counts. Without the file the icon font's table glyph stands in.
  static QHash<QString, QImage> hinh;
  auto h = hinh.find(ten);
  // A picture that could not be read is stored as a null image, so the file is not tried again at
  // each paint.
  if (h == hinh.end()) h = hinh.insert(ten, QImage(tai_nguyen::duongDan(QStringLiteral("ban_") + ten + QStringLiteral(".png"))));
  if (h->isNull()) {
    const Ma ma = ten == QLatin1String("hoadon") ? Ma::hoaDonDai : ten == QLatin1String("phucvu") ? Ma::phucVu : Ma::ban;
    return anhIcon(ma, mau, px);
  }
  static QHash<QString, QPixmap> daCo;
  const QString k = QStringLiteral("%1|%2|%3").arg(ten).arg(mau.rgba()).arg(px);
  auto it = daCo.find(k);
  if (it == daCo.end()) {
    // The aspect ratio is kept, so a picture of 56 x 28 at px 28 becomes 28 x 14. The conversion
    // guarantees an alpha channel, which SourceIn needs to lay the colour on the covered pixels
    // alone.
    QImage img = h->scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), mau);
    // The painter has to let go of the image before it is turned into a pixmap.
    p.end();
    it = daCo.insert(k, QPixmap::fromImage(img));
  }
  return *it;
}

// Takes now as an argument, so the result depends on nothing else. A table opened at 23:50 shows
// the bare time until midnight and from then on the day and month before it.
QString gio(const QDateTime& luc, const QDateTime& now) {
  return luc.date() == now.date() ? luc.toString(QStringLiteral("HH:mm")) : luc.toString(QStringLiteral("dd/MM HH:mm"));
}

}  // namespace don_cho_view
