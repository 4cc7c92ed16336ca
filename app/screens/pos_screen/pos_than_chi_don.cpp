// The right panel of the flat layout: the order panel of the current table (head, lines or
// placeholder, footer) and the rooms pane of the Hotel tab.
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/khu_don.h"
#include "order/man_hinh_ban.h"
#include "order/tong_don.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/pos_than_chi_phan.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "services/session.h"
#include "services/ty_gia.h"

using bieu_tuong::Ma;
using than_chi::TtBan;

namespace {

constexpr Ma kDoi = Ma(0xe8d4);     // swap_horiz
constexpr Ma kGop = Ma(0xe0b3);     // call_merge
constexpr Ma kTach = Ma(0xe0b6);    // call_split
constexpr Ma kNguoi = Ma(0xe7fd);   // person
constexpr Ma kBoKhach = Ma(0xe510);  // person_off
constexpr Ma kThucDon = Ma(0xe561);  // restaurant_menu
constexpr Ma kLich = Ma(0xe935);     // event
constexpr Ma kBan = Ma(0xea10);      // table_restaurant
constexpr Ma kToi = Ma(0xe5c8);      // arrow_forward
constexpr Ma kMo = Ma(0xe5d7);       // unfold_more
constexpr Ma kKhachSan = Ma(0xe53a);  // hotel
// kDo marks a kitchen failure, the remove cross and the Delete label; kTim marks a quantity the
// kitchen has not been sent. Both are 0xAARRGGBB values, so they go through QColor::fromRgba
// before use.
constexpr QRgb kDo = 0xFFFF6B6B, kTim = 0xFFA78BFA;

using phan_tu::chu;
using than_chi_phan::xoaHet;

// The pixel size must be a whole number, so px is rounded to the nearest one: 12.5 gives 13 and 15
// stays 15.
QFont co(double px, QFont::Weight w, bool nghieng = false) {
  QFont f;
  f.setPixelSize(int(px + 0.5));
  f.setWeight(w);
  f.setItalic(nghieng);
  return f;
}

// One line row: marker, remove button, name and labels, quantity, line total.
class DongMonThanChi : public QStyledItemDelegate {
 public:
  // The delegate keeps m as a plain pointer and does not own it; in tcKhungDon the model and the
  // delegate are both children of the list. The two callbacks are asked while painting, so a row
  // shows the kitchen state of that moment, which is not part of the line data.
  DongMonThanChi(ModelDong* m, std::function<bool(const QString&)> bepLoi, std::function<bool()> khongRo, QObject* parent)
      : QStyledItemDelegate(parent), m_(m), bepLoi_(std::move(bepLoi)), khongRo_(std::move(khongRo)) {}
  // Each row is 70 px high whatever it holds, and paint() places its three text rows at fixed
  // offsets inside that height. The list is set to uniform item sizes, so a height that varied by
  // row would also need that setting changed.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, 70}; }
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // The index is checked against the model's current lines, and a row past the end paints
    // nothing.
    if (index.row() >= m_->ds().size()) return;
    const CartLine& l = m_->ds()[index.row()];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // DsMonThanChi::mouseReleaseEvent insets the row by the same 4 px on each side; change both
    // together, or taps will no longer match the drawn columns.
    const QRectF r = QRectF(opt.rect).adjusted(4, 0, -4, 0);
    if (opt.state & QStyle::State_MouseOver) {
      QPainterPath h;
      h.addRoundedRect(r, 8, 8);
      p->fillPath(h, PosMau::tileHover());
    }
    // A line counts as timed only with both a start time and a time rule. Timed lines show their
    // time text in place of the unit price and are not marked as unsent.
    const bool gio = l.gioBatDau && l.luatGio;
    const bool loi = bepLoi_(l.uid);
    const bool chuaGui = !gio && l.qty > l.sentQty;
    // A failed kitchen print takes precedence over an unsent quantity, here and in the label
    // further down. With qty 3 and sentQty 1 the line is unsent: the bar is purple and the label
    // says 2 not sent. If its uid is also reported as failed, both turn red and speak only of the
    // failure.
    if (loi || chuaGui) p->fillRect(QRectF(r.left(), r.top() + 10, 3, r.height() - 20), QColor::fromRgba(loi ? kDo : kTim));
    // The remove button.
    p->setPen(QColor::fromRgba(kDo));
    p->setFont(bieu_tuong::font(18));
    p->drawText(QRectF(r.left() + 4, r.top(), 28, r.height()), Qt::AlignCenter, QString(QChar(char16_t(0xe5cd))));
    // The reduction is taken once from the whole line, not from each unit: price 10, qty 3 and a
    // reduction of 5 give 25.
    const double tong = l.price * double(l.qty) - l.reduction();
    const QRectF oTong(r.right() - 66, r.top(), 66, r.height());
    // Columns are measured from the right edge: total 66, gap 10, discount 50, quantity 40. With
    // r.right() at 400 the total spans 334 to 400, the discount column 274 to 324 and the quantity
    // 234 to 274. The header in tcKhungDon and the tap zones in mouseReleaseEvent repeat these
    // widths, so all three must change together.
    const QRectF oSl(oTong.left() - 10 - 50 - 40, r.top(), 40, r.height());
    // The line total, shrunk to fit its column.
    p->setPen(PosMau::chu());
    phan_tu::veVua(p, oTong, Qt::AlignRight | Qt::AlignVCenter, tienHien(tong), co(15, QFont::DemiBold));
    p->setFont(co(16, QFont::Bold));
    p->drawText(oSl, Qt::AlignCenter, QString::number(l.qty));
    // The line-discount box: the percent or the amount, "0" without one; a tap edits it.
    {
      // The box is 44 px wide and starts 6 px into the 50 px discount column, so its right edge
      // meets the column's right edge.
      const QRectF oGiam(oSl.right() + 6, r.top() + (r.height() - 26) / 2, 44, 26);
      QPainterPath b;
      b.addRoundedRect(oGiam, 6, 6);
      p->setPen(QPen(PosMau::vienTile(), 1));
      p->setBrush(Qt::NoBrush);
      p->drawPath(b);
      p->setPen(l.reduction() > 0 ? PosMau::chu() : PosMau::chu38());
      // A percent discount is shown as the percent even though it also yields an amount; the
      // amount appears only when giamPt is not above zero.
      const QString g = l.giamPt > 0 ? man_hinh_ban::soGon(l.giamPt) + QLatin1Char('%')
                        : l.reduction() > 0 ? tienHien(l.reduction()) : QStringLiteral("0");
      phan_tu::veVua(p, oGiam.adjusted(2, 0, -2, 0), Qt::AlignCenter, g, co(12.5, QFont::Normal));
    }
    // The text area starts at 38, clear of the remove button that ends at 32, and stops 8 px
    // before the quantity column.
    const double trai = r.left() + 38, phai = oSl.left() - 8;
    const QFont fn = co(15, QFont::DemiBold);
    p->setFont(fn);
    p->setPen(PosMau::chu());
    const QFontMetricsF fm(fn);
    p->drawText(QRectF(trai, r.top() + 9, phai - trai, 20), Qt::AlignLeft | Qt::AlignVCenter,
                ky_tu_dieu_khien::coLap(fm.elidedText(l.name, Qt::ElideRight, phai - trai)));
    double y = r.top() + 9 + 23;
    double x = trai;
    // Draws one tinted label at the current x and y, then moves x past it, which is how the price
    // below knows where to start. A text 40 px wide gives a label of 50 px and moves x by 56. It
    // also leaves its own font and pen set on the painter.
    auto nhanNho = [&](const QString& t, QColor c) {
      const QFont f = co(11, QFont::Bold);
      const double w = QFontMetricsF(f).horizontalAdvance(t) + 10;
      QColor n = c;
      n.setAlphaF(0.16f);
      QPainterPath b;
      b.addRoundedRect(QRectF(x, y, w, 17), 5, 5);
      p->fillPath(b, n);
      p->setFont(f);
      p->setPen(c);
      p->drawText(QRectF(x, y, w, 17), Qt::AlignCenter, t);
      x += w + 6;
    };
    // khongRo_ is asked only for a failed line and answers for the whole current table, so all
    // failed lines of an order get the same wording.
    if (loi) nhanNho(NgonNgu::dich(khongRo_() ? "Kitchen print not confirmed" : "Kitchen print failed"), QColor::fromRgba(kDo));
    else if (chuaGui)
      nhanNho(l.sentQty > 0 ? ngon_ngu::tr("{0} not sent to the kitchen", {l.qty - l.sentQty}) : NgonNgu::dich("Not sent to the kitchen"),
              QColor::fromRgba(kTim));
    // The font is set again because a label drawn just above leaves its bold 11 px font on the
    // painter, and the widths below are measured with the painter's font.
    p->setFont(co(12.5, QFont::Normal));
    // The row of the label and the unit price wraps: a price that does not fit beside the label
    // goes to the next line, where the note then follows it.
    double xGhiChu = trai;
    if (gio) {
      const QString t = khu_don::dongGio(l);
      // Orange means the timed line has an end time, green that it is still running.
      p->setPen(l.gioKetThuc ? QColor(0xFF, 0xAB, 0x40) : QColor(0x3F, 0xD2, 0x4A));
      p->drawText(QRectF(x, y, phai - x, 17), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetricsF(p->font()).elidedText(t, Qt::ElideRight, std::max(0.0, phai - x)));
    } else {
      const QString gia = TyGia::coKyHieu(l.price);
      const double wGia = QFontMetricsF(p->font()).horizontalAdvance(gia);
      // Wrapping happens only when a label stands before the price, since otherwise the price
      // already has the full width. With trai 46, phai 226 and a label 150 px wide, x is 202; a
      // price of 60 would reach 262, so it moves to x 46 one row down and the note starts at 46 +
      // 60 + 8 = 114.
      if (x > trai && x + wGia > phai) {
        x = trai;
        y += 18;
        xGhiChu = trai + wGia + 8;
      }
      p->setPen(PosMau::chu54());
      // On a very narrow panel phai can lie left of x; the clamp to zero keeps the rectangle and
      // the elision width from going negative.
      p->drawText(QRectF(x, y, std::max(0.0, phai - x), 17), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetricsF(p->font()).elidedText(gia, Qt::ElideRight, std::max(0.0, phai - x)));
    }
    const QString note = l.note.trimmed();
    if (!note.isEmpty()) {
      p->setFont(co(12.5, QFont::Normal, true));
      p->setPen(PosMau::chu70());
      // The note's row is fixed at 50 px from the top, the same row a wrapped price lands on. It
      // does not follow y, so the note stays in place whether or not the price wrapped; only its
      // left edge, xGhiChu, changes.
      const double yGhiChu = r.top() + 9 + 23 + 18;
      p->drawText(QRectF(xGhiChu, yGhiChu, std::max(0.0, phai - xGhiChu), 16), Qt::AlignLeft | Qt::AlignVCenter,
                  ky_tu_dieu_khien::coLap(QFontMetricsF(p->font()).elidedText(note, Qt::ElideRight, std::max(0.0, phai - xGhiChu))));
    }
    p->restore();
  }

 private:
  ModelDong* m_;
  std::function<bool(const QString&)> bepLoi_;
  std::function<bool()> khongRo_;  // the failed lines may be in the kitchen
};

// The lines with their tooltips (name, note, quantity x price and the discount).
class ModelDongThanChi : public ModelDong {
 public:
  using ModelDong::ModelDong;
  QVariant data(const QModelIndex& index, int role) const override {
    // The row is checked before ds() is indexed; a row out of range, like any other role, goes to
    // the base model.
    if (role == Qt::ToolTipRole && index.row() >= 0 && index.row() < ds().size())
      return khu_don::goiYDong(ds()[index.row()]);
    return ModelDong::data(index, role);
  }
};

// A list whose press on the left 36 px of a row means its remove button.
class DsMonThanChi : public QListView {
 public:
  enum Vung { dong, xoa, giam };
  std::function<void(int, Vung)> onTap;  // row, and where: the row, its remove button, its discount
  using QListView::QListView;
  using QListView::setViewportMargins;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The row is looked up before the base class handles the release, and onTap is called last,
    // once the view has finished with the event. Releases outside a row or with another button do
    // nothing more.
    const QModelIndex i = indexAt(e->position().toPoint());
    QListView::mouseReleaseEvent(e);
    if (!i.isValid() || e->button() != Qt::LeftButton || !onTap) return;
    // The columns as the row draws them: remove at the left, the discount 50 px before the total.
    const QRect r = visualRect(i).adjusted(4, 0, -4, 0);
    const double x = e->position().x();
    const double giamPhai = r.right() - 66 - 10;
    // The remove zone is tested first, then the discount column, and the rest of the row counts as
    // the row itself, including the quantity and the total. With r.right() at 400 the discount
    // zone is 274 to 324, gap around the box included.
    onTap(i.row(), x < r.left() + 36 ? xoa : (x >= giamPhai - 50 && x <= giamPhai) ? giam : dong);
  }
};

// A small grey line of the order's head.
Text* tcDonDongNho(const QString& s) {
  Text* x = chu(s, 13, QFont::Normal, [] { return PosMau::chu54(); });
  x->setTran(Text::Tran::BaCham);
  // Ignored makes the layout disregard the text's own width, so a long customer name cannot push
  // the panel wider; the text is cut to the space it gets instead.
  x->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return x;
}

// An outlined button of the head's table actions.
NutBam* tcDonNutVien(Ma ma, const QString& nhan, const QString& goiY, std::function<void()> onTap) {
  auto* box = new QWidget();
  auto* bl = new QHBoxLayout(box);
  bl->setContentsMargins(6, 0, 6, 0);
  bl->setSpacing(4);
  bl->addStretch(1);
  bl->addWidget(phan_tu::icon(ma, [] { return PosMau::chu70(); }, 16));
  Text* x = chu(nhan, 13, QFont::DemiBold, [] { return PosMau::chu70(); });
  x->setTran(Text::Tran::Thu);  // one line, shrunk to fit the third of the row
  x->setObjectName(QStringLiteral("tcNhanNutVien"));
  bl->addWidget(x);
  bl->addStretch(1);
  NutBam* b = phan_tu::nutBam(box, std::move(onTap), 10, 1, {}, [] {
    TrangTri d;
    d.nen = QColor(Qt::transparent);
    d.vien = PosMau::vienTile();
    d.bo = 10;
    return d;
  });
  b->setFixedHeight(38);
  b->setToolTip(NgonNgu::dich(goiY));
  return b;
}

// The lines, or the placeholder of an empty order (active: a guest or counter ticket; datTruoc:
// booked; thucDon: the Menu tab is shown).
void tcDonGiua(ThanChiView& t, const DonBan& don, bool active, bool datTruoc, bool thucDon) {
  // The list is page 0 of giuaDon and the placeholder page 1, in the order tcKhungDon adds them.
  // The cast relies on tcKhungDon having given the list a ModelDongThanChi.
  if (!don.lines.isEmpty()) {
    static_cast<ModelDong*>(t.dsMon->model())->datDs(don.lines);
    // The repaint is asked for explicitly because a row's colours also depend on the kitchen
    // state, which can change while the lines stay the same.
    t.dsMon->viewport()->update();
    t.giuaDon->setCurrentIndex(0);
  } else {
    // The placeholder is rebuilt on each call, so the old one is cleared first; the stretch at
    // either end keeps it vertically centred.
    xoaHet(t.trongDon);
    t.trongDon->addStretch(1);
    // An active order comes before a booking, here and in the title below: a booked table whose
    // guests are already seated shows "No items", not "Booked".
    const Ma ma = active ? kThucDon : datTruoc ? kLich : kBan;
    t.trongDon->addWidget(phan_tu::icon(ma, [] { return PosMau::chu24(); }, 40), 0, Qt::AlignHCenter);
    Text* tieu = chu(active ? QStringLiteral("No items") : datTruoc ? QStringLiteral("Booked") : QStringLiteral("Free table"), 16,
                     QFont::Bold, [] { return PosMau::chu70(); });
    tieu->setObjectName(QStringLiteral("tcDonTrong"));
    tieu->setCanh(Qt::AlignCenter);
    t.trongDon->addWidget(tieu);
    // The hint appears only with the Menu tab open, where there are dishes to tap.
    if (active && thucDon) {
      t.trongDon->addSpacing(4);
      Text* g = chu(QStringLiteral("Tap a dish to add it to the order"), 13, QFont::Normal, [] { return PosMau::chu54(); });
      g->setObjectName(QStringLiteral("tcGoiYMon"));
      g->setCanh(Qt::AlignCenter);
      t.trongDon->addWidget(g);
    }
    t.trongDon->addStretch(1);
    t.giuaDon->setCurrentIndex(1);
  }
}

// The footer's main button: its label, price and key hint (tat: greyed).
NutBam* tcDonNutChinh(const QString& nhan, std::function<void()> onTap, bool tat, const QString& tien, bool muiTen,
                      const QString& phim) {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(18, 0, 18, 0);
  l->setSpacing(0);
  // Captured by value and copied into each child, because the children use it after this function
  // has returned.
  auto mauChu = [tat] { return tat ? PosMau::chu38() : QColor(Qt::white); };
  Text* x = chu(nhan, 18, QFont::Bold, mauChu);
  l->addWidget(x);
  if (!phim.isEmpty()) {
    l->addSpacing(10);
    auto* cap = new NenVien([] { return QColor(Qt::transparent); }, NenVien::ca, 6);
    auto* cl = new QHBoxLayout(cap);
    cl->setContentsMargins(6, 2, 6, 2);
    cl->addWidget(chu(phim, 11, QFont::DemiBold, [mauChu] {
      QColor c = mauChu();
      c.setAlphaF(0.8f);
      return c;
    }));
    l->addWidget(cap, 0, Qt::AlignVCenter);
  }
  l->addStretch(1);
  if (!tien.isEmpty()) l->addWidget(chu(tien, 22, QFont::Bold, mauChu));
  if (muiTen) l->addWidget(phan_tu::icon(kToi, mauChu, 22));
  NutBam* b = phan_tu::nutBam(box, std::move(onTap), 14, 1, [tat] { return tat ? PosMau::tileHover() : PosMau::accent(); });
  b->setFixedHeight(60);
  return b;
}

// A button of the footer's action row.
NutBam* tcDonNutPhu(const QString& nhan, std::function<void()> onTap, const QString& khoa, QColor nen, QColor mauChu) {
  Text* x = chu(nhan, 14, QFont::Bold, [mauChu] { return mauChu; });
  x->setCanh(Qt::AlignCenter);
  x->setTran(Text::Tran::BaCham);
  x->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  NutBam* b = phan_tu::nutBam(x, std::move(onTap), 12, 0.7, [nen] { return nen; });
  b->setFixedHeight(46);
  b->setObjectName(QStringLiteral("tc-nut-") + khoa);
  return b;
}

// The figures of the footer's rows.
than_chi::VaoChan tcDonVaoChan(const TongDon& tong, const DonBan& don, const CaiDatQuan& caiDatQuan) {
  than_chi::VaoChan v;
  v.subtotal = tong.subtotal;
  v.qty = double(tong.qty);
  v.giamCaDon = tong.giamCaDon;
  v.giamDong = tong.giamDong;
  v.discPct = tong.discPct;
  if (tong.kmBan) v.km = ky_tu_dieu_khien::coLap(tong.kmBan->khuyenMai.name);
  v.giamKm = tong.giamKm;
  v.kmOff = don.kmOff;
  if (don.diem) v.diem = double(don.diem->diem);
  v.tienDiem = tong.tienDiem;
  v.tenDiem = caiDatQuan.tenDiem();
  if (don.coc) v.coc = don.coc->tien;
  v.surcharge = tong.surchargeVal;
  v.vatPct = tong.vatPct;
  v.vatVal = tong.vatVal;
  // Trimming turns a note of spaces only into an empty one, the same as no note at all.
  v.note = ky_tu_dieu_khien::coLap(don.note.value_or(QString()).trimmed());
  v.diemBat = caiDatQuan.coDiem();
  return v;
}

// The footer's rows of the totals and the add buttons below them; viec: what a row's tap does.
void tcDonDongChan(QVBoxLayout* cl, const than_chi::VaoChan& v,
                   const std::function<std::function<void()>(than_chi::DongChan::Viec)>& viec) {
  for (const than_chi::DongChan& d : than_chi::dongChan(v)) {
    auto* box = new QWidget();
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(2, 3, 2, 3);
    l->setSpacing(0);
    l->addWidget(chu(d.nhan, 14, QFont::Normal, [] { return PosMau::chu60(); }));
    if (!d.phu.isEmpty()) {
      Text* p = chu(QStringLiteral(" \u00b7 ") + d.phu, 13, QFont::Normal, [] { return PosMau::chu38(); });
      p->setTran(Text::Tran::BaCham);
      l->addWidget(p);
    }
    l->addSpacing(12);
    l->addStretch(1);
    Text* gt = chu(d.giaTri, 14, QFont::DemiBold, [] { return PosMau::chu(); });
    gt->setObjectName(QStringLiteral("giaTri"));
    l->addWidget(gt);
    // An empty function means the row has no action; it is then added as a plain widget rather
    // than as a button. Both forms carry the same object name and the vpNhan property, so a lookup
    // need not know which one it gets.
    std::function<void()> tap = viec(d.viec);
    if (tap) {
      NutBam* b = phan_tu::nutBam(box, std::move(tap), 6, 1, [] { return QColor(Qt::transparent); });
      b->setObjectName(QStringLiteral("tcDong"));
      b->setProperty("vpNhan", d.nhan);
      cl->addWidget(b);
    } else {
      box->setObjectName(QStringLiteral("tcDong"));
      box->setProperty("vpNhan", d.nhan);
      cl->addWidget(box);
    }
  }
  const QList<than_chi::DongChan> cong = than_chi::nutCong(v);
  // The add row is laid out only when there is something to add, so an empty list takes no space
  // in the footer.
  if (!cong.isEmpty()) {
    auto* h = new QHBoxLayout();
    h->setSpacing(2);
    for (const than_chi::DongChan& d : cong) {
      Text* x = chu(d.nhan, 13, QFont::DemiBold, [] { return PosMau::chu54(); });
      x->setContentsMargins(6, 4, 6, 4);
      NutBam* b = phan_tu::nutBam(x, viec(d.viec), 6, 1, [] { return QColor(Qt::transparent); });
      b->setObjectName(QStringLiteral("tcCong"));
      b->setProperty("vpNhan", d.nhan);
      h->addWidget(b);
    }
    h->addStretch(1);
    cl->addLayout(h);
  }
}

// The total of the order.
void tcDonTong(QVBoxLayout* cl, double total) {
  auto* tongH = new QHBoxLayout();
  tongH->addWidget(chu(QStringLiteral("Total Amount"), 15, QFont::DemiBold, [] { return PosMau::chu60(); }), 0, Qt::AlignBottom);
  tongH->addStretch(1);
  Text* tongChu = chu(tienHien(total), 32, QFont::Bold, [] { return PosMau::chu(); });
  tongChu->setObjectName(QStringLiteral("tcTong"));
  tongChu->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  tongH->addWidget(tongChu);
  cl->addLayout(tongH);
  cl->addSpacing(6);
}

}  // namespace

// Builds the lasting frame of the order panel and stores its changing parts in *v_->tc;
// veDonThanChi fills them later. v_->tc must exist before this runs, and this must run before the
// first veDonThanChi, which uses the corner buttons and layouts without checking them.
QWidget* PosScreenState::tcKhungDon() {
  ThanChiView& t = *v_->tc;
  auto* panel = new QWidget();
  panel->setObjectName(QStringLiteral("tcKhungDon"));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* dau = new NenVien([] { return PosMau::panel(); }, NenVien::duoi);
  t.dauDon = new QVBoxLayout(dau);
  t.dauDon->setContentsMargins(20, 10, 8, 14);
  t.dauDon->setSpacing(4);
  col->addWidget(dau);
  // The corner buttons, kept across redraws of the head.
  auto nutGoc = [](Ma ma, std::function<QColor()> mau, std::function<void()> onTap) {
    auto* box = new QWidget();
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(phan_tu::icon(ma, std::move(mau), 22));
    NutBam* b = phan_tu::nutBam(box, std::move(onTap), 8);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
  };
  t.nutGiaoDien = nutGoc(Ma::matTroi, [] { return PosMau::chu70(); }, [this] {
    PosMau::doiQua();
    app::chayNen(luuGiaoDien());
  });
  t.nutThanChi = nutGoc(Ma::tuongPhan, [] { return PosMau::accent(); }, [this] {
    PosMau::doiThanChi();
    app::chayNen(luuGiaoDien());
  });
  t.nutMenu = nutGoc(Ma::caiDat, [] { return PosMau::chu70(); }, [this] { app::chayNen(moMenuCaiDat()); });
  t.nutMenu->setToolTip(NgonNgu::dich("Settings menu"));
  t.nutMenu->setObjectName(QStringLiteral("tcSettingsMenu"));
  // The column header and the lines, or the placeholder.
  t.giuaDon = new QStackedWidget();
  auto* ds = new QWidget();
  auto* dl = new QVBoxLayout(ds);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->setSpacing(0);
  auto* hdr = new NenVien([] { return PosMau::panel(); }, NenVien::duoi);
  auto* hl = new QHBoxLayout(hdr);
  // The right margin of 14 is the list's viewport margin of 10 plus the row inset of 4, so the
  // headings stand over the columns the delegate paints.
  hl->setContentsMargins(48, 6, 14, 6);
  hl->setSpacing(0);
  // A width of 0 makes the column take the space left over; any other width is fixed and must
  // equal the one the delegate uses.
  auto cot = [&](const char* t, int w, Qt::Alignment a) {
    Text* x = chu(QString::fromLatin1(t), 12, QFont::DemiBold, [] { return PosMau::chu54(); });
    x->setCanh(a | Qt::AlignVCenter);
    if (w > 0) x->setFixedWidth(w);
    hl->addWidget(x, w > 0 ? 0 : 1);
  };
  cot("Item", 0, Qt::AlignLeft);
  hl->addSpacing(8);
  cot("Qty", 40, Qt::AlignHCenter);
  cot("Disc.", 50, Qt::AlignRight);
  hl->addSpacing(10);
  cot("Line total", 66, Qt::AlignRight);
  dl->addWidget(hdr);
  auto* list = new DsMonThanChi();
  list->setObjectName(QStringLiteral("tcDsMon"));
  auto* model = new ModelDongThanChi(list);
  list->setModel(model);
  list->setItemDelegate(new DongMonThanChi(
      model, [this](const QString& uid) { return dongBepLoi(banHienTai, uid); }, [this] { return bepKhongRo(banHienTai); }, list));
  list->setFrameShape(QFrame::NoFrame);
  list->setMouseTracking(true);
  // Valid because sizeHint gives the same size for each row.
  list->setUniformItemSizes(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Nothing is ever selected in this list; a tap acts at once through onTap.
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setViewportMargins(10, 6, 10, 6);
  list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  list->onTap = [this, model](int row, DsMonThanChi::Vung vung) {
    if (row < 0 || row >= model->ds().size()) return;
    // The line is copied out of the model because the action it starts may change the order, and
    // the next redraw then replaces the model's lines through datDs.
    const CartLine line = model->ds()[row];
    if (vung == DsMonThanChi::xoa) app::chayNen(xoaMonCoHoi(line));
    else if (vung == DsMonThanChi::giam) app::chayNen(suaGiamDong(line));
    else app::chayNen(editLine(line));
  };
  new GoiYTre(list, 13);
  t.dsMon = list;
  dl->addWidget(list, 1);
  t.giuaDon->addWidget(ds);
  auto* trong = new QWidget();
  t.trongDon = new QVBoxLayout(trong);
  t.trongDon->setContentsMargins(24, 24, 24, 24);
  t.giuaDon->addWidget(trong);
  col->addWidget(t.giuaDon, 1);
  auto* chan = new NenVien([] { return PosMau::panel(); }, NenVien::tren);
  t.chanDon = new QVBoxLayout(chan);
  t.chanDon->setContentsMargins(0, 0, 0, 0);
  col->addWidget(chan);
  return panel;
}

// Builds the frame of the rooms pane. gocPhong is the head's layout, whose right end receives the
// corner buttons on the Hotel tab, and choPhong is left empty here for the pane's content. It has
// to run before veDonThanChi draws the Hotel tab, which reads gocPhong.
QWidget* PosScreenState::tcKhuPhong() {
  ThanChiView& t = *v_->tc;
  auto* pane = new QWidget();
  pane->setObjectName(QStringLiteral("tcKhuPhong"));
  auto* col = new QVBoxLayout(pane);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* dau = new NenVien([] { return PosMau::panel(); }, NenVien::duoi);
  auto* hl = new QHBoxLayout(dau);
  hl->setContentsMargins(20, 10, 8, 10);
  hl->addWidget(phan_tu::icon(kKhachSan, [] { return PosMau::chu54(); }, 20));
  hl->addSpacing(10);
  hl->addWidget(chu(QStringLiteral("Hotel"), 18, QFont::Bold, [] { return PosMau::chu(); }));
  hl->addStretch(1);
  t.gocPhong = hl;
  col->addWidget(dau);
  auto* cho = new QWidget();
  t.choPhong = new QVBoxLayout(cho);
  t.choPhong->setContentsMargins(0, 0, 0, 0);
  col->addWidget(cho, 1);
  return pane;
}

void PosScreenState::veDonThanChi() {
  // Does nothing until the flat layout has been built and is the one in use.
  if (!v_ || !v_->tc || !PosMau::laPhang()) return;
  ThanChiView& t = *v_->tc;
  const qint64 ban = banHienTai;
  // Stands in for a table with no order, so don can be a reference in both cases; it is static so
  // that the reference stays valid.
  static const DonBan kTrong;
  const DonBan* timThay = cac().tim(ban);
  const DonBan& don = timThay ? *timThay : kTrong;
  // Ids from kBanQuay upward are counter tickets. They count as active even without a line, so
  // they get the full footer instead of "Open table".
  const bool quay = ban >= ban_do::kBanQuay;
  const bool coKhach = tcCoKhach(ban);
  const bool active = quay || coKhach;
  const TtBan tt = tcTrangThai(ban);
  const QColor mau = tcMau(tt);
  const QDateTime now = QDateTime::currentDateTime();
  const TongDon tong = TongDon::tinh(dauVaoTong(ban)).value_or(TongDon());
  // The key joins what the panel shows beyond the order's own data, which is compared separately
  // through donCu. Anything new drawn from outside the order has to be added here, or the panel
  // keeps its old look when it changes. The separator keeps neighbours apart: 1 and 23 would
  // otherwise read the same as 12 and 3. The elapsed time enters as its displayed text, so the
  // passing of time causes a redraw only when that text changes.
  const QString khoa = QStringList{QString::number(ban), QString::number(tabHienTai), QString::number(int(tt)),
                                   QString::number(tt == TtBan::loiBep && bepKhongRo(ban)),
                                   QString::number(int(kitchTt())), QString::number(int(khu_don::billTt(ttBill, banTtBill, ban))),
                                   QString::number(cac().datTruoc.contains(ban)), cac().henLuc.value(ban).toString(Qt::ISODate),
                                   NgonNgu::ma(), PosMau::bo().ten, QString::number(tong.total, 'f', 4),
                                   tong.kmBan ? tong.kmBan->khuyenMai.name : QString(), QString::number(caiDatQuan.coDiem()),
                                   caiDatQuan.tenDiem(), don.openedAt ? ban_do::daMo(*don.openedAt, now) : QString()}
                           .join(QChar(0x1f));
  // The corner buttons stand in the head of the pane shown: the rooms pane's on the Hotel tab.
  const bool phong = man_hinh_ban::laKhuPhong(tabHienTai, laKhachSan());
  // Comparing the parents makes the move happen once: after it, the buttons and gocPhong share the
  // same parent widget. It stands before the early return, so it does not depend on the order
  // having changed. The way back is in veDauDonThanChi.
  if (phong && t.nutMenu->parentWidget() != t.gocPhong->parentWidget()) {
    for (NutBam* b : {t.nutGiaoDien, t.nutThanChi, t.nutMenu}) {
      // The old layout has to let go of the button before the new one takes it; a button not yet
      // placed has no parent, hence the checks.
      if (b->parentWidget() && b->parentWidget()->layout()) b->parentWidget()->layout()->removeWidget(b);
      t.gocPhong->addWidget(b);
      b->show();
    }
  }
  // With the same key and an equal order, the widgets are left alone; otherwise head, middle and
  // footer are all rebuilt.
  if (khoa == t.khoaDon && don == t.donCu) return;
  t.khoaDon = khoa;
  t.donCu = don;

  veDauDonThanChi(t, ban, don, quay, coKhach, tt, mau, phong, now);
  tcDonGiua(t, don, active, cac().datTruoc.contains(ban), tabHienTai == than_chi::kTabThucDon);
  veChanDonThanChi(t, ban, don, tong, active);
}

// ---- head: the table, its status pill, the customer, opened and booked lines, the table actions
void PosScreenState::veDauDonThanChi(ThanChiView& t, qint64 ban, const DonBan& don, bool quay, bool coKhach, TtBan tt,
                                     const QColor& mau, bool phong, const QDateTime& now) {
  // The corner buttons leave the old head before it is cleared.
  if (!phong)
    for (QWidget* w : {static_cast<QWidget*>(t.nutGiaoDien), static_cast<QWidget*>(t.nutThanChi), static_cast<QWidget*>(t.nutMenu)}) {
      if (w->parentWidget() && w->parentWidget()->layout()) w->parentWidget()->layout()->removeWidget(w);
      // Parking them under t.phai keeps them alive while the head is cleared. setParent also hides
      // a widget, which is why show() is called once they are back in the head.
      w->setParent(t.phai);
    }
  xoaHet(t.dauDon);
  auto* h1 = new QHBoxLayout();
  h1->setSpacing(0);
  Text* ten = chu(tenBanHien(ban), 26, QFont::Bold, [] { return PosMau::chu(); });
  ten->setObjectName(QStringLiteral("tcTenBanDon"));
  ten->setTran(Text::Tran::BaCham);
  // The cap leaves room in the row for the status pill and the corner buttons when a table has a
  // long name.
  ten->setMaximumWidth(170);
  h1->addWidget(ten);
  if (!quay) {
    h1->addSpacing(10);
    // The pill is a switch only between ordering and serving, and only with guests at the table.
    // In any other status it gets an empty handler, no arrow and no tooltip.
    const bool nutPv = coKhach && (tt == TtBan::goiMon || tt == TtBan::phucVu);
    auto* box = new QWidget();
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(10, 3, 10, 3);
    bl->setSpacing(2);
    const bool hd = than_chi::hoatDong(tt);
    const bool khongRo = tt == TtBan::loiBep && bepKhongRo(ban);
    bl->addWidget(chu(khongRo ? QStringLiteral("Kitchen print not confirmed") : QString::fromLatin1(ban_do::tenTrangThai(tt)), 12,
                      QFont::DemiBold,
                      [hd, mau] { return hd ? mau : PosMau::chu60(); }));
    if (nutPv) bl->addWidget(phan_tu::icon(kMo, [mau] { return mau; }, 14));
    const QColor nenPill = hd ? mau : PosMau::chu38();
    NutBam* pill = phan_tu::nutBam(box, nutPv ? std::function<void()>([this] { toggleServing(); }) : std::function<void()>(), 20, 1, {},
                                   [nenPill] {
                                     TrangTri d;
                                     QColor c = nenPill;
                                     // The background is the text's colour at 15 percent; an
                                     // inactive status uses a neutral grey instead of its own
                                     // colour.
                                     c.setAlphaF(0.15f);
                                     d.nen = c;
                                     d.bo = 20;
                                     return d;
                                   });
    pill->setObjectName(QStringLiteral("tcNhanTrangThai"));
    if (nutPv)
      pill->setToolTip(don.serving
                           ? ngon_ngu::tr("Table {0} is marked SERVING (blue).\nPress to go back to ordering.", {ban})
                           : ngon_ngu::tr("Mark table {0} as SERVING — the tile turns blue so the\nfloor staff can see food is already on the way.\nSet automatically when the kitchen print succeeds.",
                                          {ban}));
    h1->addWidget(pill, 0, Qt::AlignVCenter);
  }
  h1->addStretch(1);
  if (!phong) {
    h1->addWidget(t.nutGiaoDien);
    h1->addWidget(t.nutThanChi);
    h1->addWidget(t.nutMenu);
    t.nutGiaoDien->show();
    t.nutThanChi->show();
    t.nutMenu->show();
  }
  t.dauDon->addLayout(h1);
  // A customer can be attached before anything is ordered or opened, so either condition shows the
  // line. Guests without a named customer appear as "Walk-in".
  if (coKhach || don.customer) {
    auto* h2 = new QHBoxLayout();
    h2->setSpacing(4);
    h2->addWidget(phan_tu::icon(kNguoi, [] { return PosMau::chu54(); }, 16));
    QString s = ky_tu_dieu_khien::coLap(man_hinh_ban::tenKhachHien(don.customer.value_or(QStringLiteral("Walk-in"))));
    if (don.guests) s += QStringLiteral(" \u00b7 ") + ngon_ngu::soNhieu(double(*don.guests), "1 guest", "{0} guests");
    Text* khach = tcDonDongNho(s);
    khach->setObjectName(QStringLiteral("tcKhachDon"));
    h2->addWidget(khach, 1);
    if (don.customer) {
      auto* box = new QWidget();
      auto* bl = new QHBoxLayout(box);
      bl->setContentsMargins(2, 2, 2, 2);
      bl->addWidget(phan_tu::icon(kBoKhach, [] { return PosMau::chu38(); }, 17));
      // ban is captured, so the button acts on the table this head was drawn for, while the change
      // goes through capNhat like the other state changes.
      NutBam* b = phan_tu::nutBam(box, [this, ban] { capNhat([&] { boKhach(ban); }); }, 6, 1, [] { return QColor(Qt::transparent); });
      b->setToolTip(NgonNgu::dich("Remove the customer from this table"));
      b->setObjectName(QStringLiteral("tcBoKhach"));
      h2->addSpacing(6);
      h2->addWidget(b);
    }
    t.dauDon->addLayout(h2);
  }
  if (don.openedAt) {
    QString s = ngon_ngu::tr("Opened at {0}", {don.openedAt->toLocalTime().toString(QStringLiteral("HH:mm"))}) +
                QStringLiteral(" \u00b7 ") + NgonNgu::dich(ban_do::daMo(*don.openedAt, now));
    if (don.code && !don.code->isEmpty()) s += QStringLiteral(" \u00b7 ") + *don.code;
    t.dauDon->addWidget(tcDonDongNho(s));
  }
  // The booking time is shown only while the table has no guests and a time is recorded; a booking
  // without a time still shows as "Booked" in the middle of the panel.
  if (!coKhach && cac().datTruoc.contains(ban) && cac().henLuc.contains(ban))
    t.dauDon->addWidget(tcDonDongNho(ngon_ngu::tr("Booked{0}", {QStringLiteral(" \u00b7 ") + cac().henLuc.value(ban).toLocalTime().toString(QStringLiteral("dd/MM HH:mm"))})));
  // The test is coKhach, not active: an empty counter ticket has nothing to move, join or split,
  // but one with lines gets these buttons too.
  if (coKhach) {
    auto* h5 = new QHBoxLayout();
    h5->setSpacing(6);
    h5->addWidget(tcDonNutVien(kDoi, QStringLiteral("Change Table"), QStringLiteral("Move this order to a different table"),
                       [this] { app::chayNen(changeTable()); }), 1);
    h5->addWidget(tcDonNutVien(kGop, QStringLiteral("Join Table"), QStringLiteral("Merge another table into this one"),
                       [this] { app::chayNen(joinTable()); }), 1);
    h5->addWidget(tcDonNutVien(kTach, QStringLiteral("Split bill"), ngon_ngu::dien(QStringLiteral("Split the bill of Table {0}"), {ban}),
                       [this] { app::chayNen(splitBill()); }), 1);
    t.dauDon->addSpacing(8);
    t.dauDon->addLayout(h5);
  }
}

// ---- footer: the totals, the action row and the main button
void PosScreenState::veChanDonThanChi(ThanChiView& t, qint64 ban, const DonBan& don, const TongDon& tong, bool active) {
  const bool coMon = !don.lines.isEmpty();
  xoaHet(t.chanDon);
  // The whole footer sits in one widget, so its margins can differ between the two forms and the
  // next redraw has a single item to clear.
  auto* chanW = new QWidget();
  auto* cl = new QVBoxLayout(chanW);
  t.chanDon->addWidget(chanW);
  if (!active) {
    cl->setContentsMargins(20, 12, 20, 18);
    // Takes the same path as a tap on a free table: tcBamBan with coKhach false, including the
    // double-tap wait in quick-table mode.
    NutBam* mo = tcDonNutChinh(QStringLiteral("Open table"), [this, ban] { tcBamBan(ban, false); }, false, {}, true, {});
    mo->setObjectName(QStringLiteral("tcMoBan"));
    cl->addWidget(mo);
    return;
  }
  cl->setContentsMargins(18, 8, 18, 16);
  cl->setSpacing(0);
  const than_chi::VaoChan v = tcDonVaoChan(tong, don, caiDatQuan);
  // Turns a row's kind into its action. The kind khong falls through to an empty function, which
  // tcDonDongChan reads as a row that cannot be tapped. A new kind needs its case here, or its row
  // stays inert.
  auto viec = [this](than_chi::DongChan::Viec k) -> std::function<void()> {
    switch (k) {
      case than_chi::DongChan::giam: return [this] { app::chayNen(editDiscount()); };
      case than_chi::DongChan::km: return [this] { app::chayNen(doiKm()); };
      case than_chi::DongChan::diem: return [this] { app::chayNen(doiDiem()); };
      case than_chi::DongChan::phuThu: return [this] { app::chayNen(editSurcharge()); };
      case than_chi::DongChan::vat: return [this] { app::chayNen(editVat()); };
      case than_chi::DongChan::note: return [this] { app::chayNen(editOrderNote()); };
      case than_chi::DongChan::khong: break;
    }
    return {};
  };
  tcDonDongChan(cl, v, viec);
  tcDonTong(cl, tong.total);
  // The action row.
  auto* hang = new QHBoxLayout();
  hang->setSpacing(8);
  // Shown only when the order has lines, because without them the main button below already says
  // "Order items"; the two never appear together.
  if (tabHienTai != than_chi::kTabThucDon && coMon)
    hang->addWidget(tcDonNutPhu(QStringLiteral("Order items"), [this] { tcDenThucDon(); }, QStringLiteral("goi"), PosMau::tileHover(),
                           PosMau::chuTren(PosMau::tileHover())), 1);
  // The text colour is derived from the background just chosen, so the label stays readable in
  // whichever state colour the button has.
  const QColor mauBep = khu_don::stateColor(kitchTt(), nenKitch(), PosMau::accent());
  hang->addWidget(tcDonNutPhu(khu_don::nhanBep(tong.kitchPending), [this] { app::chayNen(printKitchen()); }, QStringLiteral("bep"),
                         mauBep, PosMau::chuTren(mauBep)), 1);
  const QColor mauIn = khu_don::stateColor(khu_don::billTt(ttBill, banTtBill, ban), nenPrint(), PosMau::accent());
  hang->addWidget(tcDonNutPhu(QStringLiteral("Print"), [this] { app::chayNen(printBill()); }, QStringLiteral("in"), mauIn,
                         PosMau::chuTren(mauIn)), 1);
  hang->addWidget(tcDonNutPhu(QStringLiteral("Delete"), [this] { app::chayNen(deleteOrder()); }, QStringLiteral("xoa"),
                         PosMau::tileHover(), QColor::fromRgba(kDo)), 1);
  cl->addLayout(hang);
  cl->addSpacing(8);
  NutBam* chinh = nullptr;
  // What is left to pay once the deposit is used, as the payment takes it.
  const QString conTra = tienHien(than_chi::tienNutTra(tong.total, v.coc));
  // Three cases: with lines, PAY with the amount and the Enter hint; without lines outside the
  // Menu, "Order items"; without lines on the Menu, a greyed PAY with no key hint. The Enter text
  // is only a label here, and this button does not bind the key.
  if (coMon)
    chinh = tcDonNutChinh(QStringLiteral("PAY"), [this] { app::chayNen(pay()); }, false, conTra, false, QStringLiteral("Enter"));
  else if (tabHienTai != than_chi::kTabThucDon)
    chinh = tcDonNutChinh(QStringLiteral("Order items"), [this] { tcDenThucDon(); }, false, {}, true, {});
  else
    chinh = tcDonNutChinh(QStringLiteral("PAY"), [this] { app::chayNen(pay()); }, true, conTra, false, {});
  chinh->setObjectName(QStringLiteral("tcNutChinh"));
  cl->addWidget(chinh);
}
