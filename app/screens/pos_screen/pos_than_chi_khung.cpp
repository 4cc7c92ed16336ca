// The frame of the flat layout: the division of the screen, the left bar, the top bar, the Menu
// view and the table map, and the moving of the shared widgets between the two layouts.
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "order/don_tu_xa.h"
#include "order/man_hinh_ban.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/dong_goi.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/pos_than_chi_o.h"
#include "screens/pos_screen/pos_than_chi_phan.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "screens/pos_screen/so_nhay.h"
#include "services/session.h"
#include "services/toan_cuc.h"

using bieu_tuong::Ma;
using than_chi::TtBan;

namespace {

constexpr Ma kThucDon = Ma(0xe561);   // restaurant_menu
constexpr Ma kBanAn = Ma(0xea10);     // table_restaurant
constexpr Ma kHoaDon = Ma(0xef6e);    // receipt_long
constexpr Ma kTimTrang = Ma(0xe880);  // find_in_page
constexpr Ma kNguoi = Ma(0xe7fb);     // people
constexpr Ma kKhachSan = Ma(0xe53a);  // hotel
constexpr Ma kManhGhep = Ma(0xe87b);  // extension
constexpr Ma kBanPhim = Ma(0xe312);   // keyboard
constexpr Ma kXuong = Ma(0xe5db);     // arrow_downward
constexpr Ma kKhoa = Ma(0xe897);      // lock
constexpr Ma kLui = Ma(0xe5c4);       // arrow_back
constexpr Ma kTinhTien = Ma(0xf17e);  // point_of_sale
constexpr Ma kNhanh = Ma(0xe913);     // ads_click

// The area chooser's scroller: as wide as its segments; the row keeps it to its own width,
// and then it scrolls sideways.
class CuonKhu : public QScrollArea {
 public:
  // The width is the segments' own hint plus the frame on both sides, or the frame alone while no
  // widget is set. The height of 50 is the same as the fixed height that tcSoDoBan gives this
  // scroller.
  QSize sizeHint() const override {
    const QWidget* w = widget();
    return QSize((w ? w->sizeHint().width() : 0) + 2 * frameWidth(), 50);
  }
  // A minimum width of 0 lets the wrapping row make the chooser narrower than its segments. The
  // scroll bar then covers the difference.
  QSize minimumSizeHint() const override { return QSize(0, 50); }

 protected:
  // The segments are shown after they are added, and only then count in the chooser's size:
  // every new layout of the chooser asks the row again.
  bool eventFilter(QObject* o, QEvent* e) override {
    // The request is only noted here and still goes on to the base class, whose return value
    // stands, so the inner widget gets its layout event as usual.
    if (o == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(o, e);
  }
};

void rut(QWidget* w) {
  // Takes the widget out of its parent's layout but leaves its parent as it is. With no parent, or
  // a parent without a layout, nothing happens, so a widget that is already loose may be passed.
  if (QWidget* cha = w->parentWidget())
    if (QLayout* l = cha->layout()) l->removeWidget(w);
}

using phan_tu::chu;
using than_chi_phan::xoaHet;

// Icon above label, for the left bar.
QString nhanTab(int tab, bool quay) {
  // The numbers are those of man_hinh_ban. Whatever has no case of its own ends as "Customers", so
  // a new tab needs a case here and in iconTab, or it shows up with the customers' label and icon.
  switch (tab) {
    case man_hinh_ban::kNhaHang: return quay ? QStringLiteral("Counter") : QStringLiteral("Tables");
    case man_hinh_ban::kSanPham: return QStringLiteral("Menu");
    case man_hinh_ban::kKhachSan: return QStringLiteral("Hotel");
    case man_hinh_ban::kDonCho: return QStringLiteral("Pending orders");
    case man_hinh_ban::kTimHoaDon: return QStringLiteral("Find invoice");
    default: return QStringLiteral("Customers");
  }
}

QString tieuDeTab(int tab, bool quay) {
  // The page title differs from the left-bar label in one case: the tables tab outside counter
  // mode reads "Table map" here and "Tables" in the bar. In counter mode both read "Counter".
  if (tab == man_hinh_ban::kNhaHang) return quay ? QStringLiteral("Counter") : QStringLiteral("Table map");
  return nhanTab(tab, quay);
}

Ma iconTab(int tab, bool quay) {
  switch (tab) {
    case man_hinh_ban::kNhaHang: return quay ? kTinhTien : kBanAn;
    case man_hinh_ban::kSanPham: return kThucDon;
    case man_hinh_ban::kKhachSan: return kKhachSan;
    case man_hinh_ban::kDonCho: return kHoaDon;
    case man_hinh_ban::kTimHoaDon: return kTimTrang;
    default: return kNguoi;
  }
}

// The label's font shrunk (from px down) until its text fits its width.
void coVua(Text* t, int px, int rong) {
  // The search starts from px and not from the label's present size, so a label shrunk for a long
  // text grows back when a shorter one comes. With px 11 the sizes 11, 10, 9 and 8 are measured in
  // turn. If none fits, the loop ends at 7, which is used without measuring.
  QFont f = t->font();
  int co = px;
  for (; co > 7; --co) {
    f.setPixelSize(co);
    if (QFontMetrics(f).horizontalAdvance(t->hienThi()) <= rong) break;
  }
  // The size is set only when it differs, as this runs for each label at every redraw.
  if (t->font().pixelSize() != co) t->setCo(co);
}

TrangTri trangTriChon(bool chon, qreal bo) {
  TrangTri d;
  d.nen = chon ? PosMau::tileHover() : QColor(Qt::transparent);
  d.bo = bo;
  return d;
}

}  // namespace

// ---- the division of the screen ---------------------------------------------------------------

QWidget* PosScreenState::bocCucThanChi() {
  // The view must exist before any of the tc... builders below is called, since each of them takes
  // v_->tc and stores its widgets there. The slots for the shared widgets (choTim, choMenu,
  // choLuoi, choKhac, choPhong) are filled later, by doiBoCuc.
  v_->tc = new ThanChiView();
  ThanChiView& t = *v_->tc;
  t.goc = new QWidget();
  t.goc->setObjectName(QStringLiteral("boCucThanChi"));
  auto* row = new QHBoxLayout(t.goc);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(tcThanhDoc());
  auto* giua = new QWidget();
  auto* gc = new QVBoxLayout(giua);
  gc->setContentsMargins(18, 14, 16, 0);
  gc->setSpacing(0);
  gc->addWidget(tcDauTrang());
  gc->addSpacing(12);
  t.than = new QStackedWidget();
  t.than->setObjectName(QStringLiteral("thanThanChi"));
  // The order of adding is the page number that veThanChi picks by: 0 is the Menu, 1 the table
  // map, 2 the page that takes the classic body.
  t.than->addWidget(tcThucDon());
  t.than->addWidget(tcSoDoBan());
  auto* khac = new QWidget();
  t.choKhac = new QVBoxLayout(khac);
  t.choKhac->setContentsMargins(0, 0, 0, 0);
  t.than->addWidget(khac);
  // The card around the body (not around the table map).
  t.the = new NenVien([] { return PosMau::bg(); }, NenVien::ca, 12);
  t.choThe = new QVBoxLayout(t.the);
  // One pixel on each side keeps the body off the card's border. veThanChi sets these margins to 0
  // when the table map is shown without the card.
  t.choThe->setContentsMargins(1, 1, 1, 1);
  t.choThe->addWidget(t.than);
  gc->addWidget(t.the, 1);
  gc->addSpacing(14);
  row->addWidget(giua, 1);
  t.phai = new NenVien([] { return PosMau::panel(); }, NenVien::trai);
  t.phai->setObjectName(QStringLiteral("phaiThanChi"));
  auto* pc = new QVBoxLayout(t.phai);
  pc->setContentsMargins(1, 0, 0, 0);
  t.phaiTrang = new QStackedWidget();
  // Page 0 is the order and page 1 the rooms. veThanChi switches between them by these numbers.
  t.phaiTrang->addWidget(tcKhungDon());
  t.phaiTrang->addWidget(tcKhuPhong());
  pc->addWidget(t.phaiTrang);
  row->addWidget(t.phai);
  return t.goc;
}

int PosScreenState::cheDoBoCuc() const {
  // 0 is the classic layout. 1 is the flat layout with the item and table grids in its own pages.
  // 2 is the flat layout in counter mode on a tab other than the Menu, where the grids go back
  // into the classic body. A counter that goes from the Menu to another tab thus goes from 1 to 2,
  // and the widgets have to be moved.
  if (!PosMau::laPhang()) return 0;
  return laQuay() && tabHienTai != man_hinh_ban::kSanPham ? 2 : 1;
}

void PosScreenState::doiBoCuc(int cheDo) {
  ThanChiView& t = *v_->tc;
  // First: where each shared widget stands in the classic layout.
  if (t.choCu.isEmpty()) {
    // The places are read once, at the first call, while all five widgets still stand in the
    // classic layout. All of them are read before any is removed, because a removal shifts the
    // index of those behind it in the same box. Each widget must sit directly in its parent's box
    // layout, as the index and stretch are asked from that layout.
    for (QWidget* w : std::initializer_list<QWidget*>{v_->khungTim, v_->than, v_->nhom, v_->luoiMon, v_->luoiBan}) {
      auto* l = qobject_cast<QBoxLayout*>(w->parentWidget()->layout());
      const int i = l->indexOf(w);
      t.choCu << ThanChiView::Cho{w, l, i, l->stretch(i)};
    }
  }
  // Every change starts by taking the shared widgets out of wherever they stand now, also between
  // modes 1 and 2. The branches below then only have to insert.
  for (const ThanChiView::Cho& c : t.choCu) rut(c.w);
  // The rooms pane is the classic right stack's second page.
  if (khuPhong_->parentWidget() == v_->phai) v_->phai->removeWidget(khuPhong_);
  else rut(khuPhong_);
  if (cheDo == 0) {
    // The widgets go back in the order they were recorded, each at its old index and stretch.
    // Among widgets of one box, the one with the lower index has to come first in the list, or the
    // later index would count from an incomplete row.
    for (const ThanChiView::Cho& c : t.choCu) c.l->insertWidget(c.i, c.w, c.gian);
    v_->phai->insertWidget(1, khuPhong_);
  } else {
    // The search field goes in front of whatever else the slot holds and takes the spare width.
    t.choTim->insertWidget(0, v_->khungTim, 1);
    t.choKhac->addWidget(v_->than);
    t.choPhong->addWidget(khuPhong_, 1);
    khuPhong_->show();  // the stack hid it as it let it go
    // In mode 1 the group bar stands above the item grid on the Menu page, and the table grid goes
    // into the map page.
    if (cheDo == 1) {
      t.choMenu->addWidget(v_->nhom);
      t.choMenu->addWidget(v_->luoiMon, 1);
      t.choLuoi->addWidget(v_->luoiBan, 1);
    } else {
      // In mode 2 these three return to their recorded places, while the search field and the
      // classic body stay in the flat layout.
      for (const ThanChiView::Cho& c : t.choCu)
        if (c.w == v_->nhom || c.w == v_->luoiMon || c.w == v_->luoiBan) c.l->insertWidget(c.i, c.w, c.gian);
    }
  }
  // The classic head of the rooms pane gives way to the flat one.
  if (QLayoutItem* it = khuPhong_->layout()->itemAt(0))
    if (it->widget()) it->widget()->setVisible(cheDo == 0);
  // Qt hides a widget when it gets a new parent, so both are shown again explicitly after the
  // move.
  v_->khungTim->show();
  v_->than->show();
  t.cheDo = cheDo;
  v_->haiBoCuc->setCurrentIndex(cheDo == 0 ? 0 : 1);
  // The settings menu opens under the settings button of the layout shown.
  if (!t.menuCu) t.menuCu = khoaMenu;
  // The classic button was saved in menuCu at the first call, just before khoaMenu is overwritten
  // here for the first time. Setting khoaMenu elsewhere before that first call would make the
  // classic layout come back with the wrong button.
  khoaMenu = cheDo == 0 ? t.menuCu : QPointer<QWidget>(t.nutMenu);
}

// ---- left bar ----------------------------------------------------------------------------------

QWidget* PosScreenState::tcThanhDoc() {
  ThanChiView& t = *v_->tc;
  auto* nen = new NenVien([] { return PosMau::panel(); }, NenVien::phai);
  nen->setObjectName(QStringLiteral("thanhDoc"));
  // The width is the sum of its parts: items of 80, the column's margins of 4 and 3, and 1 for the
  // border on the right make 88. Change them together.
  nen->setFixedWidth(88);
  auto* nl = new QVBoxLayout(nen);
  nl->setContentsMargins(0, 0, 1, 0);
  auto* cuon = new QScrollArea();
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setWidgetResizable(true);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cuon->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollBar:vertical { width: 4px; }"));
  auto* ruot = new QWidget();
  ruot->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(ruot);
  col->setContentsMargins(4, 14, 3, 10);
  col->setSpacing(4);
  // The monogram.
  auto* mono = new NenVien([] { return PosMau::accent(); }, 0, 12);
  mono->setFixedSize(40, 40);
  mono->setToolTip(QStringLiteral("Vantiro POS"));
  auto* ml = new QVBoxLayout(mono);
  ml->setContentsMargins(0, 0, 0, 0);
  Text* v = chu(QStringLiteral("V"), 20, QFont::Bold, [] { return QColor(Qt::white); });
  v->setCanh(Qt::AlignCenter);
  ml->addWidget(v);
  col->addWidget(mono, 0, Qt::AlignHCenter);
  col->addSpacing(14);
  // A left-bar item: icon above label, the accent bar of a selected one, its badge.
  auto muc = [this](std::function<Ma()> ma, std::function<bool()> chon, std::function<void()> onTap, Text** nhanOut,
                    QWidget** vachOut, const QString& nhan) {
    auto* box = new QWidget();
    auto* hl = new QHBoxLayout(box);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    auto* vach = new NenVien([] { return PosMau::accent(); }, 0, 1.5);
    vach->setFixedWidth(3);
    hl->addWidget(vach);
    auto* cot = new QWidget();
    auto* cl = new QVBoxLayout(cot);
    cl->setContentsMargins(2, 8, 5, 7);
    cl->setSpacing(3);
    // A selected item has the full text colour for both icon and label. An unselected one has a
    // fainter icon than label. The colour is passed on as a function that asks chon() again, so an
    // item needs only a repaint, not a rebuild, when the tab changes.
    auto mau = [chon](bool icon) { return chon() ? PosMau::chu() : icon ? PosMau::chu38() : PosMau::chu54(); };
    cl->addWidget(new phan_tu::IconVe(std::move(ma), [mau] { return mau(true); }, 22), 0, Qt::AlignHCenter);
    Text* l = chu(nhan, 11, QFont::DemiBold, [mau] { return mau(false); });
    l->setCanh(Qt::AlignCenter);
    l->setTran(Text::Tran::BaCham);
    coVua(l, 11, 71);
    // With the Ignored policy the label's text has no say in the column's width. A text that is
    // still too long at the smallest size is cut with an ellipsis.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cl->addWidget(l);
    hl->addWidget(cot, 1);
    NutBam* b = phan_tu::nutBam(box, std::move(onTap), 12, 1, {}, [chon] { return trangTriChon(chon(), 12); });
    b->setFixedWidth(80);
    // Both out pointers may be null. The tabs ask for their label and bar because veThanChi
    // changes them later. Quick access and the lock, which are never selected, keep only the
    // label.
    if (nhanOut) *nhanOut = l;
    if (vachOut) *vachOut = vach;
    vach->setVisible(chon());
    return b;
  };
  // The list is the order from top to bottom, while the arrays are indexed by tab number: tab 1
  // stands first but is t.muc[1]. All six items are made here once, and veThanChi shows or hides
  // them afterwards.
  for (int tab : {1, 0, 5, 3, 4, 2}) {
    t.muc[tab] = muc([this, tab] { return iconTab(tab, laQuay()); }, [this, tab] { return tabHienTai == tab; },
                     [this, tab] { doiTab(tab); }, &t.nhan[tab], &t.vach[tab], nhanTab(tab, false));
    t.muc[tab]->setObjectName(QStringLiteral("tcTab%1").arg(tab));
    col->addWidget(t.muc[tab], 0, Qt::AlignHCenter);
  }
  t.soDonCho = new SoNhay();
  // The badge is pinned to the pending orders item, so it has to come after the loop that fills
  // t.muc.
  t.soDonCho->ghimGoc(t.muc[man_hinh_ban::kDonCho], 4, 4);
  // The stretch pushes the lamp, quick access, keyboard, minimize and lock to the bottom on a tall
  // screen. On a low one it shrinks to nothing and the bar scrolls.
  col->addStretch(1);
  col->addSpacing(10);
  t.den = new DenMay();
  t.den->onTap = [this] { app::chayNen(syncNow()); };
  col->addWidget(t.den, 0, Qt::AlignHCenter);
  col->addSpacing(4);
  NutBam* truyCap = muc([] { return kManhGhep; }, [] { return false; }, [this] { app::chayNen(quickAccess()); }, &t.nhanPhu[0],
                        nullptr, QStringLiteral("Quick access"));
  truyCap->setObjectName(QStringLiteral("tcTruyCap"));
  col->addWidget(truyCap, 0, Qt::AlignHCenter);
  auto* hai = new QHBoxLayout();
  hai->setSpacing(4);
  auto nutNho = [](Ma ma, const QString& goiY, std::function<void()> onTap) {
    auto* box = new QWidget();
    auto* bl = new QHBoxLayout(box);
    bl->setContentsMargins(8, 8, 8, 8);
    bl->addWidget(phan_tu::icon(ma, [] { return PosMau::chu54(); }, 20));
    NutBam* b = phan_tu::nutBam(box, std::move(onTap), 10, 1, [] { return QColor(Qt::transparent); });
    b->setFixedSize(36, 36);
    b->setToolTip(NgonNgu::dich(goiY));
    return b;
  };
  hai->addWidget(nutNho(kBanPhim, QStringLiteral("On-screen keyboard"), [this] { app::chayNen(openKeyboard()); }));
  hai->addWidget(nutNho(kXuong, QStringLiteral("Minimize"), [this] { app::chayNen(minimize()); }));
  col->addLayout(hai);
  NutBam* khoa = muc([] { return kKhoa; }, [] { return false; }, [this] { app::chayNen(khoaMay()); }, &t.nhanPhu[1], nullptr,
                     QStringLiteral("Lock the till"));
  khoa->setObjectName(QStringLiteral("tcKhoa"));
  col->addWidget(khoa, 0, Qt::AlignHCenter);
  cuon->setWidget(ruot);
  cuon->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget turns the widget's automatic background filling on, whatever was set
  // before. The transparent style therefore comes after it, so that the panel colour shows
  // through.
  ruot->setStyleSheet(QStringLiteral("background: transparent;"));
  nl->addWidget(cuon);
  return nen;
}

// The lamp is made in tcThanhDoc, so this has a value only once the left bar is built.
QWidget* PosScreenState::tcTrangThaiMay() { return v_->tc->den; }

// ---- top bar ---------------------------------------------------------------------------------

QWidget* PosScreenState::tcDauTrang() {
  ThanChiView& t = *v_->tc;
  auto* bar = new QWidget();
  bar->setObjectName(QStringLiteral("dauTrang"));
  bar->setFixedHeight(46);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  t.tieuDe = chu(QString(), 21, QFont::Bold, [] { return PosMau::chu(); });
  t.tieuDe->setObjectName(QStringLiteral("tieuDeTab"));
  row->addWidget(t.tieuDe);
  row->addSpacing(12);
  auto* pill = new NenVien([] { return PosMau::panel2(); }, NenVien::ca, 15);
  pill->setMaximumWidth(260);
  auto* pl = new QHBoxLayout(pill);
  pl->setContentsMargins(12, 6, 12, 6);
  t.chipQuan = chu(QString(), 13, QFont::DemiBold, [] { return PosMau::chu60(); });
  t.chipQuan->setObjectName(QStringLiteral("chipQuan"));
  t.chipQuan->setTran(Text::Tran::BaCham);
  pl->addWidget(t.chipQuan);
  row->addWidget(pill, 0, Qt::AlignVCenter);
  row->addSpacing(14);
  row->addStretch(1);
  auto* tim = new NenVien([] { return PosMau::oNhap(); }, NenVien::ca, 12);
  tim->setFixedHeight(42);
  // The search box shares the spare width with the stretch before it, but stays between 200 and
  // 440 pixels.
  tim->setMaximumWidth(440);
  tim->setMinimumWidth(200);
  t.choTim = new QHBoxLayout(tim);
  t.choTim->setContentsMargins(4, 3, 4, 3);
  row->addWidget(tim, 1);
  t.oTaiMon = oTaiMon();
  row->addWidget(t.oTaiMon);
  t.denLan = denLan();
  row->addWidget(t.denLan);
  row->addSpacing(14);
  // Without a session the clock starts with an empty name. veThanChi sets the name at each redraw
  // once there is one.
  t.dongHo = new DongHoThanChi(phien() ? phien()->nhanVien() : QString());
  row->addWidget(t.dongHo);
  return bar;
}

// ---- Menu view -------------------------------------------------------------------------------

QWidget* PosScreenState::tcThucDon() {
  ThanChiView& t = *v_->tc;
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("tcThucDon"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* head = new NenVien([] { return PosMau::panel(); }, 0, 12);
  auto* hl = new QHBoxLayout(head);
  hl->setContentsMargins(12, 8, 12, 8);
  hl->setSpacing(0);
  auto* lb = new QWidget();
  auto* lbl = new QHBoxLayout(lb);
  lbl->setContentsMargins(8, 8, 8, 8);
  lbl->addWidget(phan_tu::icon(kLui, [] { return PosMau::chu70(); }, 18));
  t.nutLui = phan_tu::nutBam(lb, [this] { doiTab(man_hinh_ban::kNhaHang); }, 10, 1, [] { return PosMau::tile(); });
  t.nutLui->setObjectName(QStringLiteral("tcLui"));
  t.nutLui->setToolTip(NgonNgu::dich("Table map"));
  hl->addWidget(t.nutLui);
  hl->addSpacing(10);
  t.tenBanMenu = chu(QString(), 16, QFont::ExtraBold, [] { return PosMau::chu(); });
  t.tenBanMenu->setObjectName(QStringLiteral("tcTenBan"));
  hl->addWidget(t.tenBanMenu);
  hl->addSpacing(10);
  auto* chip = new NenVien([] { return PosMau::tile(); }, 0, 14);
  auto* cl = new QHBoxLayout(chip);
  cl->setContentsMargins(10, 4, 10, 4);
  cl->addWidget(chu(QStringLiteral("Search results"), 12, QFont::DemiBold, [] { return PosMau::chu70(); }));
  // The chip is kept so that veThanChi can show it only while there is a search text.
  t.chipTim = chip;
  hl->addWidget(chip);
  hl->addStretch(1);
  col->addWidget(head);
  auto* cho = new QWidget();
  // This box stays empty until doiBoCuc puts the group bar and the item grid in it, in mode 1.
  t.choMenu = new QVBoxLayout(cho);
  t.choMenu->setContentsMargins(8, 6, 8, 6);
  t.choMenu->setSpacing(6);
  col->addWidget(cho, 1);
  return page;
}

// ---- table map -------------------------------------------------------------------------------

QWidget* PosScreenState::tcSoDoBan() {
  ThanChiView& t = *v_->tc;
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("tcSoDoBan"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // One wrapping row: the chooser, the status chips (made by the redraw) and the switch.
  t.hang = new DongGoi(nullptr, 8, 8);
  t.hang->setGiuaDoc(true);
  t.khu = new NenVien([] { return PosMau::bg(); }, NenVien::ca, 12);
  t.khu->setObjectName(QStringLiteral("tcChonKhu"));
  t.hangKhu = new QHBoxLayout(t.khu);
  t.hangKhu->setContentsMargins(4, 4, 4, 4);
  t.hangKhu->setSpacing(2);
  t.cuonKhu = new CuonKhu();
  QScrollArea* cuonKhu = t.cuonKhu;
  cuonKhu->setFrameShape(QFrame::NoFrame);
  cuonKhu->setWidgetResizable(true);
  cuonKhu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuonKhu->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cuonKhu->setFixedHeight(50);
  cuonKhu->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollBar:horizontal { height: 4px; }"));
  cuonKhu->setWidget(t.khu);
  t.khu->installEventFilter(cuonKhu);
  cuonKhu->viewport()->setAutoFillBackground(false);
  t.hang->addWidget(cuonKhu);
  // The quick-table switch.
  auto* box = new QWidget();
  auto* bl = new QHBoxLayout(box);
  bl->setContentsMargins(10, 6, 10, 6);
  bl->setSpacing(4);
  bl->addWidget(phan_tu::icon(kNhanh, [] { return PosMau::chu70(); }, 16));
  bl->addWidget(chu(QStringLiteral("2-click"), 12, QFont::Bold, [] { return PosMau::chu70(); }));
  t.nutNhanh = phan_tu::nutBam(box, [this] { app::chayNen(doiBanNhanh()); }, 10, 1, {}, [this] {
    TrangTri d;
    d.nen = PosMau::tile();
    d.bo = 10;
    // The border is decided from banNhanh inside the function, so the switch shows a new state
    // after the update() call in veSoDoThanChi, without being rebuilt.
    if (banNhanh) {
      d.vien = pos_screen::mauChon();
      d.doVien = 2;
    }
    return d;
  });
  t.nutNhanh->setObjectName(QStringLiteral("tcBanNhanh"));
  t.hang->addWidget(t.nutNhanh);
  col->addLayout(t.hang);
  col->addSpacing(12);
  // The pages are picked by number in veSoDoThanChi: 0 the spinner, 1 the grid, 2 the text for no
  // tables. Keep the order of the addWidget calls below.
  t.luoi = new QStackedWidget();
  auto* xoay = new QWidget();
  auto* xl = new QVBoxLayout(xoay);
  xl->addWidget(new VongXoay(PosMau::accent(), 36), 0, Qt::AlignCenter);
  t.luoi->addWidget(xoay);
  auto* cho = new QWidget();
  t.choLuoi = new QVBoxLayout(cho);
  t.choLuoi->setContentsMargins(0, 0, 0, 0);
  t.luoi->addWidget(cho);
  t.khongBan = chu(QString(), 14, QFont::Normal, [] { return PosMau::chu54(); });
  t.khongBan->setObjectName(QStringLiteral("tcKhongBan"));
  t.khongBan->setCanh(Qt::AlignCenter);
  t.luoi->addWidget(t.khongBan);
  col->addWidget(t.luoi, 1);
  return page;
}

void PosScreenState::veSoDoThanChi() {
  ThanChiView& t = *v_->tc;
  const QStringList ten = soDoBan.tenTab();
  const int chon = khuHien();
  // The area chooser: made anew only when its names, counts or selection changed.
  QStringList khoa;
  // The control characters keep name and count apart: area "A1" with 2 tables and area "A" with 12
  // would otherwise both read "A12".
  for (int i = 0; i < ten.size(); ++i) khoa << ten[i] + QChar(0x1f) + QString::number(soDoBan.banCuaTab(i).size());
  // The language code belongs to the key too, so the segments are also made anew after a change of
  // language.
  const QString khoaKhu = khoa.join(QChar(0x1e)) + QString::number(chon) + NgonNgu::chung().ma();
  if (khoaKhu != t.khoaKhu) {
    t.khoaKhu = khoaKhu;
    xoaHet(t.hangKhu);
    for (int i = 0; i < ten.size(); ++i) {
      // The selection is captured by value in the segment's colours. That holds because the
      // selection is part of the key: another area chosen means new segments.
      const bool la = i == chon;
      auto* box = new QWidget();
      auto* l = new QHBoxLayout(box);
      l->setContentsMargins(12, 0, 12, 0);
      l->setSpacing(6);
      l->addWidget(chu(ten[i], 14, QFont::DemiBold, [la] { return la ? PosMau::chu() : PosMau::chu60(); }));
      l->addWidget(chu(QString::number(soDoBan.banCuaTab(i).size()), 13, QFont::Normal, [] { return PosMau::chu38(); }));
      NutBam* b = phan_tu::nutBam(box, [this, i] { capNhat([&] { khuDangChon = i; }); }, 9, 1, {}, [la] {
        TrangTri d;
        d.nen = la ? PosMau::tileHover() : QColor(Qt::transparent);
        d.bo = 9;
        if (la) {
          d.vien = pos_screen::mauChon();
          d.doVien = 2;
        }
        return d;
      });
      b->setFixedHeight(36);
      b->setObjectName(QStringLiteral("tcKhu%1").arg(i));
      t.hangKhu->addWidget(b);
    }
  }
  // The status chips with their counts over the whole area.
  const QList<qint64> banKhu = soDoBan.banCuaTab(chon);
  // The counts are taken over all tables of the area and not over the filtered ones, so choosing a
  // status leaves the numbers on the other chips as they are.
  const auto dem = than_chi::demTrangThai(banKhu, [this](qint64 b) { return tcTrangThai(b); });
  const QList<TtBan> the = than_chi::theHien(dem, locTrangThai);
  // The chips are made anew only when which of them show, the filter, the language or the
  // palette changed; a change of counts only sets their numbers.
  QStringList kt;
  for (TtBan s : the) kt << QString::number(int(s));
  // With the statuses 0 and 2 showing and no filter, the key starts "0,2|-1". The -1 stands for no
  // filter, and the language code and the palette's flag follow. The counts are left out on
  // purpose, since they are handled without a rebuild.
  const QString khoaThe = kt.join(QLatin1Char(',')) + QLatin1Char('|') + QString::number(locTrangThai ? int(*locTrangThai) : -1) +
                          NgonNgu::chung().ma() + QString::number(PosMau::bo().sang);
  // The sizes are compared as well because the loop pairs chip i with status i.
  if (khoaThe == t.khoaThe && t.chipThe.size() == the.size()) {
    for (qsizetype i = 0; i < the.size(); ++i)
      if (Text* so = t.chipThe[i]->findChild<Text*>(QStringLiteral("soThe"))) so->setText(QString::number(dem[size_t(the[i])]));
  } else {
    t.khoaThe = khoaThe;
    // The chips stand between the chooser and the switch: the switch leaves the row and comes
    // back after them.
    for (QWidget* c : std::as_const(t.chipThe)) {
      t.hang->removeWidget(c);
      c->hide();
      // hide() takes the chip off the screen at once, while deleteLater() destroys it only when
      // control is back in the event loop. A chip whose own click is still being handled is thus
      // not deleted under its handler.
      c->deleteLater();
    }
    t.chipThe.clear();
    t.hang->removeWidget(t.nutNhanh);
    for (TtBan s : the) {
      // With no filter set the optional equals no status, so no chip is marked.
      const bool la = locTrangThai == s;
      auto* box = new QWidget();
      auto* l = new QHBoxLayout(box);
      l->setContentsMargins(10, 0, 10, 0);
      l->setSpacing(0);
      auto* cham = new NenVien(
          [this, s] {
            // A free table has a hollow dot: no fill and a border all round. The others are filled
            // and have no border. At 9 by 9 pixels the radius of 4.5 makes it a circle.
            if (s == TtBan::trong) return QColor(Qt::transparent);
            if (s == TtBan::datTruoc) return PosMau::chu54();
            return tcMau(s);
          },
          s == TtBan::trong ? NenVien::ca : 0, 4.5);
      cham->setFixedSize(9, 9);
      l->addWidget(cham);
      l->addSpacing(7);
      l->addWidget(chu(QString::fromLatin1(ban_do::tenTrangThai(s)), 14, QFont::Normal,
                       [la] { return la ? PosMau::chu() : PosMau::chu60(); }));
      l->addSpacing(6);
      Text* so = chu(QString::number(dem[size_t(s)]), 14, QFont::Bold, [] { return PosMau::chu(); });
      // The branch above finds the number by this name when only the counts changed. Rename both
      // together, or the numbers stand still.
      so->setObjectName(QStringLiteral("soThe"));
      l->addWidget(so);
      NutBam* b = phan_tu::nutBam(box, [this, s] { capNhat([&] { locTrangThai = than_chi::bamThe(locTrangThai, s); }); },
                                  10, 1, {}, [la] {
                                    TrangTri d;
                                    d.nen = la ? PosMau::panel2() : QColor(Qt::transparent);
                                    d.bo = 10;
                                    if (la) {
                                      d.vien = pos_screen::mauChon();
                                      d.doVien = 2;
                                    }
                                    return d;
                                  });
      b->setFixedHeight(36);
      b->setObjectName(QStringLiteral("tcThe%1").arg(int(s)));
      t.hang->addWidget(b);
      t.chipThe << b;
    }
    t.hang->addWidget(t.nutNhanh);
  }
  t.nutNhanh->update();
  // The grid, its spinner, or the text for no tables.
  const int trang = dangTaiMon ? 0 : tcBanHien().isEmpty() ? 2 : 1;
  // Loading goes before emptiness, so the text for no tables does not appear while the tables are
  // still on their way. The text follows the filter and is set even when another page is showing.
  t.khongBan->setText(than_chi::chuKhongBan(locTrangThai));
  if (t.luoi->currentIndex() != trang) t.luoi->setCurrentIndex(trang);
}

// ---- the redraw ------------------------------------------------------------------------------

void PosScreenState::veThanChi() {
  ThanChiView& t = *v_->tc;
  const bool quay = laQuay();
  for (int tab = 0; tab < 6; ++tab) {
    bool hien = true;
    // In counter mode the Menu has no item, the hotel tab needs laKhachSan(), and the two invoice
    // tabs ask xemDuocTab. The remaining two tabs are always shown.
    if (tab == man_hinh_ban::kSanPham) hien = !quay;
    else if (tab == man_hinh_ban::kKhachSan) hien = laKhachSan();
    else if (tab == man_hinh_ban::kDonCho || tab == man_hinh_ban::kTimHoaDon) hien = xemDuocTab(tab);
    t.muc[tab]->setVisible(hien);
    t.vach[tab]->setVisible(tabHienTai == tab);
    // The text has to be set before coVua, which measures what the label shows. In counter mode
    // the label of the tables tab changes from "Tables" to "Counter", so the fit is worked out
    // again.
    t.nhan[tab]->setText(nhanTab(tab, quay));
    coVua(t.nhan[tab], 11, 71);  // the item's 80 px less its bar and insets
    t.muc[tab]->update();
  }
  for (Text* l : t.nhanPhu) coVua(l, 11, 71);
  t.soDonCho->datSo(int(donTuXa->donWeb.size()));
  // Without a session the lamp gets no day count at all, which is not the same as 0 days left.
  t.den->dat(than_chi::den(coMang, soChuaLen, phien() ? phien()->ngayConOffline() : std::nullopt, traLoiLa));
  t.tieuDe->setText(tieuDeTab(tabHienTai, quay));
  t.chipQuan->setText(maQuan());
  if (phien()) t.dongHo->setNhanVien(phien()->nhanVien());
  // The body: the Menu, the table map (without the card), or the classic page of the tab.
  int trang = 2;
  if (tabHienTai == man_hinh_ban::kSanPham) trang = 0;
  else if (tabHienTai == man_hinh_ban::kNhaHang && !quay) trang = 1;
  // The page must agree with the mode last given to doiBoCuc. Pages 0 and 1 come up only where
  // cheDoBoCuc gives 1, with the grids in the flat pages. A counter on the tables tab gets page 2
  // and mode 2, so its grids are inside the classic body shown there.
  t.than->setCurrentIndex(trang);
  const bool coThe = trang != 1;
  t.choThe->setContentsMargins(coThe ? 1 : 0, coThe ? 1 : 0, coThe ? 1 : 0, coThe ? 1 : 0);
  t.the->setAn(!coThe);
  if (trang == 0) {
    // In counter mode there is no table map to go back to, so the back button is hidden.
    t.nutLui->setVisible(!quay);
    t.tenBanMenu->setText(tenBanHien(banHienTai));
    t.chipTim->setVisible(!tuKhoa.isEmpty());
  }
  // The map is redrawn only while it is the page shown. Its keys and chips may be out of date in
  // the meantime and are compared again when it next comes up.
  if (trang == 1) veSoDoThanChi();
  const bool phong = man_hinh_ban::laKhuPhong(tabHienTai, laKhachSan());
  t.phaiTrang->setCurrentIndex(phong ? 1 : 0);
  // The width is set at every redraw, after the page, because rongPhai() is asked anew each time.
  t.phai->setFixedWidth(int(rongPhai()));
  // The two parts are translated separately and then joined, as the theme's name varies. Setting
  // the tooltip at each redraw keeps it in step with the theme and the language.
  t.nutGiaoDien->setToolTip(NgonNgu::dich("Switch theme — now: ") + NgonNgu::dich(PosMau::bo().ten));
  t.nutThanChi->setToolTip(NgonNgu::dich("Graphite theme — tap again to return to Dark"));
  // The order panel follows with the order (veDon).
}
