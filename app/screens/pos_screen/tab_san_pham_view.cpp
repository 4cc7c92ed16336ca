/*
 * Fills and paints the product tab. ve() is the one way in for data: it takes a snapshot, sets the
 * bar's texts, builds a key from the search, the open category and the catalog's number, and
 * refills a model when that key differs from the last one. It then picks the page of the stack.
 * Each LuoiTab works out its cell size from its width and passes it to its painter, which reads
 * the row straight from the model. Taps go the other way, from the grid's onTap to the callbacks
 * in g_, and change nothing here until ve() is called again.
 */
#include "screens/pos_screen/tab_san_pham_view.h"

#include <cmath>

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "order/tab_san_pham.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/luoi_o.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using bieu_tuong::Ma;

namespace {

// These values are cast to char16_t and drawn as a single character of the icon font, so they must
// fit in 16 bits.
constexpr Ma kBatTab = Ma(0xea64);      // ramen_dining: the placeholder bowl
constexpr Ma kThemTab = Ma(0xe147);     // add_circle
constexpr Ma kNhomTab = Ma(0xe574);     // category
constexpr Ma kVeTab = Ma(0xe5c4);       // arrow_back
// The gap belongs to the cell, not to the grid: datKich adds it to the card's width and height,
// and both painters take it off again at the right and bottom. The two sides must use the same
// number or the cards overlap or drift apart.
constexpr int kCachTab = 8;

QFont coTab(int px, QFont::Weight w) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(w);
  return f;
}

// The text in at most soDong lines of the width, the last one cut with an ellipsis. The lines
// of a text are kept for its font and width, so that a redraw does not lay them out again.
void veDongTab(QPainter* p, const QRectF& r, const QString& text, int soDong, Qt::Alignment canh = Qt::AlignLeft) {
  // Each entry costs 1, so this holds 4000 texts, shared by both painters.
  static QCache<QString, QStringList> nho(4000);
  // The key covers what differs between callers: coTab varies size and weight alone. The width is
  // cut to whole pixels, so 180.2 and 180.7 share an entry. The text goes last, so that a colon
  // inside it cannot be taken for a separator: "14:600:180:2:name".
  const QString khoa = QString::number(p->font().pixelSize()) + QLatin1Char(':') + QString::number(p->font().weight()) +
                       QLatin1Char(':') + QString::number(int(r.width())) + QLatin1Char(':') + QString::number(soDong) +
                       QLatin1Char(':') + text;
  const QFontMetricsF fm(p->font());
  QStringList* dong = nho.object(khoa);
  if (!dong) {
    dong = new QStringList();
    QTextLayout layout(text, p->font());
    layout.beginLayout();
    // Ends when soDong lines are filled or the text runs out, so a short name gives fewer lines
    // and is centred by the lines it has.
    while (dong->size() < soDong) {
      QTextLine l = layout.createLine();
      if (!l.isValid()) break;
      l.setLineWidth(r.width());
      // The last line allowed takes the whole rest of the text, not just what the layout would fit
      // on it; otherwise elidedText would see a text that fits and add no ellipsis.
      if (dong->size() == soDong - 1) {
        *dong << fm.elidedText(text.mid(l.textStart()), Qt::ElideRight, r.width());
        break;
      }
      *dong << text.mid(l.textStart(), l.textLength()).trimmed();
    }
    layout.endLayout();
    // The cache owns the list from here on. At a cost of 1 against 4000 the new entry is not
    // dropped by its own insertion, so dong can still be read below.
    nho.insert(khoa, dong);
  }
  const qreal cao = fm.height();
  // Centres the block of lines: two lines of 17 in a height of 48 start 7 below the top.
  qreal y = r.top() + (r.height() - cao * dong->size()) / 2;
  for (const QString& d : *dong) {
    // coLap is applied at drawing time, so measuring, cutting and the cache work on the bare text.
    p->drawText(QRectF(r.left(), y, r.width(), cao), int(canh | Qt::AlignVCenter), ky_tu_dieu_khien::coLap(d));
    y += cao;
  }
}

// Draws one product row: picture, name (two lines) with its category under it while searching,
// the price and an add sign.
class ODongSp : public OTab {
 public:
  ODongSp(ModelDongSp* model, QObject* parent) : OTab(parent), model_(model) {}
  // Places things from both ends inwards: the picture at the left, the add sign at the right, the
  // price before the sign. The name gets what is left, which is why it comes last.
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const ProdPtr m = model_->mon(index.row());
    if (!m) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A cell of 438 x 76 gives a card of 430 x 68; the rest is the gap to the next card.
    const QRectF r = QRectF(opt.rect).adjusted(0, 0, -kCachTab, -kCachTab);
    QPainterPath khung;
    khung.addRoundedRect(r, 10, 10);
    p->fillPath(khung, (opt.state & QStyle::State_MouseOver) ? PosMau::tileHover() : PosMau::tile());
    p->setPen(QPen(PosMau::vienKinh(), 1));
    p->drawPath(khung);
    const QRectF anh(r.left() + 8, r.center().y() - 26, 52, 52);
    QPainterPath khungAnh;
    khungAnh.addRoundedRect(anh, 8, 8);
    p->fillPath(khungAnh, PosMau::panel2());
    const QPixmap pm = anhCua(*m);
    if (!pm.isNull()) {
      p->setClipPath(khungAnh);
      // Scales until the square is covered and lets the clip cut the excess: a 104 x 78 picture
      // becomes 69.3 x 52 and loses about 8.7 at each side. The clip has to be lifted afterwards,
      // or the sign and the texts would be cut away too.
      const QSizeF s = QSizeF(pm.size()).scaled(anh.size(), Qt::KeepAspectRatioByExpanding);
      p->drawPixmap(QRectF(anh.center().x() - s.width() / 2, anh.center().y() - s.height() / 2, s.width(), s.height()), pm,
                    pm.rect());
      p->setClipping(false);
    } else {
      p->setFont(bieu_tuong::font(24));
      p->setPen(PosMau::chu30());
      p->drawText(anh, Qt::AlignCenter, QString(QChar(char16_t(kBatTab))));
    }
    // At the right: the add sign, and the price before it.
    const QRectF them(r.right() - 34, r.center().y() - 12, 24, 24);
    p->setFont(bieu_tuong::font(24));
    p->setPen(PosMau::accent());
    p->drawText(them, Qt::AlignCenter, QString(QChar(char16_t(kThemTab))));
    // A long amount takes at most a third of the row, shrunk to fit.
    const QString gia = tienHien(m->price);
    const QFont fGia = coTab(14, QFont::Bold);
    // In a card 430 wide the price gets its own width or 143, whichever is less; veVua fits the
    // text into that box.
    const qreal rg = std::min(QFontMetricsF(fGia).horizontalAdvance(gia), r.width() / 3);
    const QRectF oGia(them.left() - 8 - rg, r.top(), rg, r.height());
    p->setPen(PosMau::chu());
    phan_tu::veVua(p, oGia, Qt::AlignRight | Qt::AlignVCenter, gia, fGia);
    const qreal trai = anh.right() + 10;
    // The floor of 10 keeps the width positive when a narrow card leaves no room between picture
    // and price.
    const QRectF chu(trai, r.top() + 6, std::max<qreal>(10, oGia.left() - 10 - trai), r.height() - 12);
    p->setFont(coTab(14, QFont::DemiBold));
    p->setPen(PosMau::chu());
    if (model_->hienNhom()) {
      // One line of the small font is reserved at the bottom for the category, and the name is
      // centred in the height above it.
      const qreal cn = QFontMetricsF(coTab(12, QFont::Normal)).height();
      veDongTab(p, QRectF(chu.left(), chu.top(), chu.width(), chu.height() - cn), m->name, 2);
      p->setFont(coTab(12, QFont::Normal));
      p->setPen(PosMau::chu54());
      p->drawText(QRectF(chu.left(), chu.bottom() - cn, chu.width(), cn), Qt::AlignLeft | Qt::AlignVCenter,
                  ky_tu_dieu_khien::coLap(QFontMetricsF(p->font()).elidedText(m->category, Qt::ElideRight, chu.width())));
    } else {
      veDongTab(p, chu, m->name, 2);
    }
    p->restore();
  }

 private:
  // Gives the picture of a product, or a null pixmap, for which paint draws the bowl. It runs at
  // each paint of a row, so the cache is asked before the disk is touched.
  QPixmap anhCua(const Prod& m) const {
    if (!model_->tepAnh) return {};
    const std::optional<QString> tep = model_->tepAnh(m);
    if (!tep) return {};
    // A hit may be a null pixmap: a file that failed to decode is remembered as such and not read
    // again at each redraw. A missing file is not remembered, so it shows once it exists.
    if (const QPixmap* nho = anh_.object(*tep)) return *nho;
    if (!QFileInfo::exists(*tep)) return {};
    QImageReader rd(*tep);
    const QSize s = rd.size();
    // Decodes at 104 wide, twice the side it is drawn at, in place of full size: 800 x 600 is read
    // as 104 x 78. The floor of 1 is for very flat pictures, where the whole division gives 0.
    if (s.isValid() && s.width() > 0) rd.setScaledSize(QSize(104, std::max(1, s.height() * 104 / s.width())));
    const QImage img = rd.read();
    const QPixmap pm = img.isNull() ? QPixmap() : QPixmap::fromImage(img);
    // The cost is the pixmap's size in kB at 4 bytes a pixel: 104 x 78 costs 31, so about 528 such
    // pictures fit. A null pixmap costs 1. The cache may delete what it is given, so pm is
    // returned and not the pointer.
    anh_.insert(*tep, new QPixmap(pm), int(std::max<qint64>(1, qint64(pm.width()) * pm.height() * 4 / 1024)));
    return pm;
  }
  ModelDongSp* model_;
  mutable QCache<QString, QPixmap> anh_{16 * 1024};  // decoded pictures by file, in kB
};

// Draws one category card: the coloured badge, the name (two lines) over its item count, and a
// chevron.
class OTheNhom : public OTab {
 public:
  OTheNhom(ModelTheNhom* model, QObject* parent) : OTab(parent), model_(model) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    // Points into the model's own list, so it must not be kept beyond this call.
    const auto* t = model_->the(index.row());
    if (!t) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(opt.rect).adjusted(0, 0, -kCachTab, -kCachTab);
    QPainterPath khung;
    khung.addRoundedRect(r, 12, 12);
    p->fillPath(khung, (opt.state & QStyle::State_MouseOver) ? PosMau::tileHover() : PosMau::tile());
    p->setPen(QPen(PosMau::vienKinh(), 1));
    p->drawPath(khung);
    // The colour is derived from the name alone, so a category keeps it wherever its card stands.
    const QColor mau = QColor::fromRgba(tab_san_pham::mauHuyHieu(t->first));
    const QRectF huy(r.left() + 12, r.center().y() - 23, 46, 46);
    QPainterPath ph;
    ph.addRoundedRect(huy, 12, 12);
    QColor nen = mau;
    // The badge's ground is the letter's colour at a fifth of its strength.
    nen.setAlphaF(0.2);
    p->fillPath(ph, nen);
    p->setFont(coTab(20, QFont::Bold));
    p->setPen(mau);
    p->drawText(huy, Qt::AlignCenter, tab_san_pham::chuHuyHieu(t->first));
    const QRectF mui(r.right() - 30, r.center().y() - 11, 22, 22);
    p->setFont(bieu_tuong::font(22));
    p->setPen(PosMau::chu38());
    p->drawText(mui, Qt::AlignCenter, QString(QChar(char16_t(Ma::muiTenPhai))));
    const qreal trai = huy.right() + 12;
    const qreal cn = QFontMetricsF(coTab(12, QFont::Normal)).height();
    const QRectF chu(trai, r.top() + 8, std::max<qreal>(10, mui.left() - 6 - trai), r.height() - 16);
    p->setFont(coTab(14, QFont::DemiBold));
    p->setPen(PosMau::chu());
    veDongTab(p, QRectF(chu.left(), chu.top(), chu.width(), chu.height() - cn), t->first, 2);
    p->setFont(coTab(12, QFont::Normal));
    p->setPen(PosMau::chu54());
    p->drawText(QRectF(chu.left(), chu.bottom() - cn, chu.width(), cn), Qt::AlignLeft | Qt::AlignVCenter,
                ngon_ngu::soNhieu(double(t->second), "1 item", "{0} items"));
    p->restore();
  }

 private:
  ModelTheNhom* model_;
};

// The count chip's background: the tile colour, fully rounded.
class NenChipTab : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A radius of half the height turns the short sides into half circles, whatever the height.
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(path, PosMau::tile());
  }
};

// A small button of the bar: icon and label.
NutBam* nutNhoTab(Ma ma, const QString& nhan, std::function<void()> onTap) {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(10, 6, 12, 6);
  l->setSpacing(6);
  l->addWidget(phan_tu::icon(ma, [] { return PosMau::accent(); }, 18));
  l->addWidget(phan_tu::chu(nhan, 13, QFont::DemiBold, [] { return PosMau::chu(); }));
  NutBam* b = phan_tu::nutBam(box, std::move(onTap), 8, 1, [] { return PosMau::tile(); }, [] { return phan_tu::nenNutPhu(8); });
  // The label as passed in is also the object name, so rewording a label changes the name the
  // button is found by.
  b->setObjectName(nhan);
  return b;
}

}  // namespace

// Answers the display role alone. The painters do not go through here; they fetch the row with
// mon() or the().
QVariant ModelDongSp::data(const QModelIndex& index, int role) const {
  const ProdPtr p = mon(index.row());
  if (p && role == Qt::DisplayRole) return p->name;
  return {};
}

void ModelDongSp::datDs(QList<ProdPtr> ds, bool hienNhom) {
  // An equal list causes no reset, so the view keeps its layout. The flag is compared too, since a
  // search can find exactly the products of a category and the rows must then gain or lose their
  // category line.
  if (ds == ds_ && hienNhom == hienNhom_) return;
  beginResetModel();
  ds_ = std::move(ds);
  hienNhom_ = hienNhom;
  endResetModel();
}

QVariant ModelTheNhom::data(const QModelIndex& index, int role) const {
  const auto* t = the(index.row());
  if (t && role == Qt::DisplayRole) return t->first;
  return {};
}

void ModelTheNhom::datDs(QList<std::pair<QString, qint64>> ds) {
  if (ds == ds_) return;
  beginResetModel();
  ds_ = std::move(ds);
  endResetModel();
}

LuoiTab::LuoiTab(QAbstractItemModel* model, QAbstractItemDelegate* delegate, int rongToiDa, int cao, QWidget* parent)
    : QListView(parent), rongToiDa_(rongToiDa), cao_(cao) {
  setModel(model);
  setItemDelegate(delegate);
  luoi_o::datLuoi(this, luoi_o::Xep::dongBoc);
  // onTap is looked up at the tap, so it can be set after construction, as TabSanPhamView does.
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (onTap) onTap(i.row());
  });
  // A quick second tap arrives as a double click, without a click: a tap all the same.
  connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
    if (onTap) onTap(i.row());
  });
}

void LuoiTab::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  datKich();
}

// Finds the fewest columns that keep a card within rongToiDa_, then shares the width among them.
// With a width of 900 and a limit of 430: 908 / 438 is 2.07, so 3 columns; 900 / 3 - 8 gives cards
// of 292 in cells of 300.
void LuoiTab::datKich() {
  const int w = viewport()->width();
  if (w <= 0) return;
  const int cot = std::max(1, int(std::ceil(double(w + kCachTab) / (rongToiDa_ + kCachTab))));
  const int rong = std::min(rongToiDa_, w / cot - kCachTab);
  const QSize s(rong + kCachTab, cao_ + kCachTab);
  // Setting the grid size lays the list out again, which can show or hide the scroll bar and bring
  // back a resize; an unchanged size ends that here. The painter gets the size first, because the
  // new layout asks it for sizeHint.
  if (s != o_) {
    o_ = s;
    if (auto* d = dynamic_cast<OTab*>(itemDelegate())) d->kich = s;
    setGridSize(s);
  }
}

TabSanPhamView::TabSanPhamView(GoiLai goiLai, QWidget* trongRong, QWidget* parent)
    : QWidget(parent), g_(std::move(goiLai)), modelDong_(new ModelDongSp(this)), modelThe_(new ModelTheNhom(this)) {
  setObjectName(QStringLiteral("productCatalogView"));
  modelDong_->tepAnh = g_.tepAnh;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 8, 12, 0);
  col->setSpacing(8);
  // The bar, of a fixed height; its texts change at every keystroke without laying out the
  // screen around it again.
  auto* oBar = new QWidget();
  oBar->setObjectName(QStringLiteral("thanhTabSp"));
  oBar->setFixedHeight(44);
  // An explicit minimum replaces the one computed from the contents, so long texts cannot force
  // the tab wider.
  oBar->setMinimumWidth(1);
  auto* bar = new QHBoxLayout(oBar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(8);
  ve_ = phan_tu::iconBtn(kVeTab, QStringLiteral("All groups"), [this] {
    if (g_.veNhom) g_.veNhom();
  });
  ve_->setObjectName(QStringLiteral("veNhom"));
  bar->addWidget(ve_);
  icon_ = new phan_tu::IconVe([this] { return timDangMo_ ? Ma::tim : kNhomTab; }, [] { return PosMau::chu54(); }, 22);
  bar->addWidget(icon_);
  tieuDe_ = phan_tu::chu(QString(), 16, QFont::Bold, [] { return PosMau::chu(); });
  tieuDe_->setObjectName(QStringLiteral("tieuDeTab"));
  bar->addWidget(tieuDe_);
  tenNhom_ = phan_tu::chu(QString(), 16, QFont::Bold, [] { return PosMau::chu(); });
  tenNhom_->setObjectName(QStringLiteral("tenNhomMo"));
  tenNhom_->setTran(Text::Tran::BaCham);
  // The name's own width is ignored by the layout; it takes what is free and ends in an ellipsis,
  // without pushing the chip and buttons out.
  tenNhom_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(tenNhom_, 1);
  chip_ = phan_tu::chu(QString(), 12, QFont::DemiBold, [] { return PosMau::chu70(); });
  chip_->setObjectName(QStringLiteral("chipSo"));
  auto* oChip = new NenChipTab();
  auto* cl = new QHBoxLayout(oChip);
  cl->setContentsMargins(10, 3, 10, 3);
  cl->addWidget(chip_);
  bar->addWidget(oChip);
  // Takes the free width while tenNhom_ is hidden, so that the chip stays by the title and the
  // buttons at the right end.
  bar->addStretch();
  // The button exists only if the callback was given at construction, so the call inside needs no
  // check.
  if (g_.themMon) bar->addWidget(nutNhoTab(kThemTab, QStringLiteral("Add product"), [this] { g_.themMon(); }));
  if (g_.themNhom) bar->addWidget(nutNhoTab(kNhomTab, QStringLiteral("Add group"), [this] { g_.themNhom(); }));
  col->addWidget(oBar);
  // The body.
  than_ = new QStackedWidget();
  // The pages must be added in the order of Trang (empty panel, rows, no hit, cards), since ve()
  // selects them by those numbers.
  than_->addWidget(trongRong);
  // A view does not own its delegate, so the painter is given this widget as its parent.
  luoiDong_ = new LuoiTab(modelDong_, new ODongSp(modelDong_, this), 430, 68);
  luoiDong_->setObjectName(QStringLiteral("dongSp"));
  luoiDong_->onTap = [this](int row) {
    if (const ProdPtr p = modelDong_->mon(row); p && g_.them) g_.them(p);
  };
  than_->addWidget(luoiDong_);
  khongCo_ = phan_tu::chu(QString(), 15, QFont::Normal, [] { return PosMau::chu54(); });
  khongCo_->setObjectName(QStringLiteral("khongCoSp"));
  khongCo_->setCanh(Qt::AlignCenter);
  khongCo_->setXuongDong(true);
  khongCo_->setMinimumSize(1, 1);
  than_->addWidget(khongCo_);
  luoiThe_ = new LuoiTab(modelThe_, new OTheNhom(modelThe_, this), 270, 76);
  luoiThe_->setObjectName(QStringLiteral("theNhomSp"));
  luoiThe_->onTap = [this](int row) {
    if (const auto* t = modelThe_->the(row); t && g_.moNhom) g_.moNhom(t->first);
  };
  than_->addWidget(luoiThe_);
  col->addWidget(than_, 1);
}

void TabSanPhamView::ve(const Hien& h) {
  static const DanhMucSp kRong;
  const DanhMucSp& d = h.danhMuc ? *h.danhMuc : kRong;
  const bool tim = !h.tuKhoa.isEmpty();
  // A category that is no longer in the catalog is ignored (and opens again if it comes back).
  const std::optional<QString> mo = h.nhomMo && d.coNhom(*h.nhomMo) ? h.nhomMo : std::nullopt;
  timDangMo_ = tim;
  // A search wins over an open category, which comes back when the search text is cleared,
  // provided the caller still passes it.
  const bool coMo = mo && !tim;
  ve_->setVisible(coMo);
  icon_->setVisible(!coMo);
  icon_->update();
  tieuDe_->setVisible(!coMo);
  tieuDe_->setText(tim ? QStringLiteral("Search results") : QStringLiteral("Product groups"));
  tenNhom_->setVisible(coMo);
  if (coMo) tenNhom_->setText(*mo);
  // The separators keep the parts apart, and 0x1e stands for no category, which is not the same as
  // one with an empty name. A new catalog number changes the key even if search and category stay
  // the same.
  const QString khoa = h.tuKhoa + QChar(0x1f) + mo.value_or(QString(QChar(0x1e))) + QChar(0x1f) + QString::number(h.lan);
  const bool doi = khoa != khoa_;
  khoa_ = khoa;
  if (!tim && !h.coMonDeBan) {
    than_->setCurrentIndex(kTrong);
    chip_->setText(ngon_ngu::tr("{0} groups", {0}) + QStringLiteral(" · ") + ngon_ngu::tr("{0} items", {0}));
    return;
  }
  if (tim || mo) {
    // Search hits and a category's products share this model; both are in the key, so going from
    // one to the other refills it.
    if (doi) modelDong_->datDs(tim ? d.tim(h.tuKhoa) : d.monCua(*mo), tim);
    const int n = modelDong_->rowCount();
    chip_->setText(ngon_ngu::soNhieu(n, "1 item", "{0} items"));
    if (n == 0) {
      khongCo_->setText(tim ? ngon_ngu::tr("No products match \"{0}\".", {h.tuKhoa}) : NgonNgu::dich("No products in this group yet."));
      than_->setCurrentIndex(kKhongCo);
    } else {
      than_->setCurrentIndex(kDong);
    }
    return;
  }
  if (doi) {
    QList<std::pair<QString, qint64>> the;
    the.reserve(d.nhom().size());
    // The cards keep the order of d.nhom(), and each count is taken once here and not at every
    // paint.
    for (const QString& n : d.nhom()) the.append({n, d.soMonCua(n)});
    modelThe_->datDs(std::move(the));
  }
  chip_->setText(ngon_ngu::soNhieu(double(d.nhom().size()), "1 group", "{0} groups") + QStringLiteral(" · ") +
                 ngon_ngu::soNhieu(double(d.tongMon()), "1 item", "{0} items"));
  than_->setCurrentIndex(kThe);
}
