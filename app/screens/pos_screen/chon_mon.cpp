/*
 * Draws the parts of the sales screen and turns taps on them into callbacks: product grid, group
 * tabs, table map, counter-ticket strip and order panel. Data comes in through datDs, datMot,
 * datChip and hien, while the group tabs pull theirs through functions when capNhat runs. Each
 * setter compares the new data with what it holds, so that a small change repaints a row or a chip
 * instead of rebuilding the view. The delegates paint straight from their model's list, and the
 * sizes they use are set by the resize handlers of the grids. Taps leave through std::function
 * members, tested for being set before they are called.
 */
#include "screens/pos_screen/chon_mon.h"

#include <cmath>

#include <QDataStream>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "order/dang_tab.h"
#include "order/khu_don.h"
#include "order/man_hinh_ban.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/luoi_o.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/dai_tab.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_than_chi_o.h"
#include "screens/pos_screen/pos_than_chi_phan.h"

using bieu_tuong::Ma;

namespace {

constexpr Ma kBat = Ma(0xea64);       // ramen_dining: the placeholder bowl
constexpr Ma kSet = Ma(0xea0b);       // bolt
constexpr Ma kXoaKhach = Ma(0xef66);  // person_remove
constexpr Ma kGhiChu = Ma(0xe26c);    // notes

// The size is in pixels, not points, because the boxes the text is fitted into are laid out in
// fixed pixels.
QFont co(int px, QFont::Weight w) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(w);
  return f;
}

}  // namespace

// ---- product grid -------------------------------------------------------------------------

QVariant ModelMon::data(const QModelIndex& index, int role) const {
  const ProdPtr p = mon(index.row());
  if (!p) return {};
  if (role == Qt::DisplayRole) return p->name;
  if (role == Qt::ToolTipRole) {
    // The hint depends on the badge: without a badge function, or for a product that gets no
    // badge, there is no tooltip. The text itself does not depend on the badge's value.
    if (!huyHieu) return {};
    if (const auto h = huyHieu(*p)) return NgonNgu::dich("In stock (after open tables)");
  }
  return {};
}

// An equal list returns early, since a model reset makes the view drop its current item and
// selection and lay every tile out again.
void ModelMon::datDs(QList<ProdPtr> ds) {
  if (ds == ds_) return;
  beginResetModel();
  ds_ = std::move(ds);
  endResetModel();
}

// Badges are not held by the model: the delegate asks huyHieu while it paints, so this signal only
// has to bring a repaint of all rows. The test for an empty list is needed because the last row
// would otherwise be -1, an invalid index.
void ModelMon::veLaiHuyHieu() {
  if (!ds_.isEmpty()) emit dataChanged(index(0), index(int(ds_.size()) - 1), {Qt::DecorationRole});
}

// Paints from back to front: cached frame, picture or placeholder, price, badge, name. The picture
// is read from disk here, at the first paint that needs it, and kept in anh_ for later paints and
// for coAnh.
void TileMon::paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const {
  const ProdPtr m = model_->mon(index.row());
  if (!m) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The cell is 6 px wider and higher than the tile; this strip is the gap between neighbours and
  // matches the + 6 in LuoiMon::datKich.
  const QRectF r = QRectF(opt.rect).adjusted(0, 0, -6, -6);
  const bool tro = opt.state & QStyle::State_MouseOver;
  // The picture: the upper part, square to the width.
  auto oAnh = [](const QRectF& r) {
    // For a tile of 94 by 117 the height is min(94, 77.22) = 77.22, and with 4 px off each side
    // the picture is 86 by 69.22. The same function places the ground inside the cached frame, so
    // that ground and picture cover each other exactly.
    const qreal anhCao = std::min(r.width(), r.height() * 0.66);
    return QRectF(r.left() + 4, r.top() + 4, r.width() - 8, anhCao - 8);
  };
  const QRectF anh = oAnh(r);
  // The tile's frame and the picture's ground, kept as a picture per size and colours (one
  // pixel around for the border's outer half).
  {
    const QColor nen = tro ? PosMau::tileHover() : PosMau::tile(), vien = PosMau::vienKinh(), nenAnh = PosMau::panel2();
    // Each colour used in the drawing below has to be in the key; one left out would go on showing
    // the old frame after that colour changed, for instance on hover.
    QByteArray key;
    QDataStream(&key, QIODevice::WriteOnly) << quint8(2) << quint32(nen.rgba()) << quint32(vien.rgba())
                                            << quint32(nenAnh.rgba());
    nen_sang::veQuaAnh(*p, r.adjusted(-1, -1, 1, 1), key, [&](QPainter& q, const QRectF& o) {
      q.setRenderHint(QPainter::Antialiasing);
      const QRectF k = o.adjusted(1, 1, -1, -1);
      QPainterPath khung;
      khung.addRoundedRect(k, 10, 10);
      q.fillPath(khung, nen);
      q.setPen(QPen(vien, 1));
      q.drawPath(khung);
      QPainterPath nenKhungAnh;
      nenKhungAnh.addRoundedRect(oAnh(k), 8, 8);
      q.fillPath(nenKhungAnh, nenAnh);
    });
  }
  QPixmap pm;
  if (model_->tepAnh) {
    if (const std::optional<QString> tep = model_->tepAnh(*m)) {
      // A hit may be a null pixmap, stored for a file that could not be read. It leads to the
      // placeholder without reading the file again at each paint; quenAnhHong clears such entries.
      if (const QPixmap* nho = anh_.object(*tep)) {
        pm = *nho;
      } else if (QFileInfo::exists(*tep)) {
        QImageReader rd(*tep);
        const QSize s = rd.size();
        // Decoding straight to 180 px width saves memory and time: 600 by 400 becomes 180 by 120.
        // The floor of 1 is for very flat pictures, where 5 * 180 / 2000 would give a height of 0.
        // When the reader can't tell the size beforehand, the picture is read at its full size.
        if (s.isValid() && s.width() > 0) rd.setScaledSize(QSize(180, std::max(1, s.height() * 180 / s.width())));
        const QImage img = rd.read();
        if (!img.isNull()) pm = QPixmap::fromImage(img);
        // The cost of a cache entry is its size in KB at 4 bytes a pixel: 180 by 120 gives 84. A
        // null pixmap would cost 0 and is counted as 1.
        const qint64 kb = qint64(pm.width()) * pm.height() * 4 / 1024;
        // The cache owns the new object and may drop it at once if it is too large, so painting
        // goes on with pm, a copy of its own.
        anh_.insert(*tep, new QPixmap(pm), int(std::max<qint64>(1, kb)));
      }
    }
  }
  if (!pm.isNull()) {
    QPainterPath khungAnh;
    khungAnh.addRoundedRect(anh, 8, 8);
    p->setClipPath(khungAnh);
    // Expanding covers the whole box and lets the clip cut the rest: 180 by 120 in a box of 86 by
    // 69.22 is drawn about 104 wide, and some 9 px are lost on the left and on the right.
    const QSizeF s = QSizeF(pm.size()).scaled(anh.size(), Qt::KeepAspectRatioByExpanding);
    p->drawPixmap(QRectF(anh.center().x() - s.width() / 2, anh.center().y() - s.height() / 2, s.width(), s.height()),
                  pm, pm.rect());
    // The clip has to go before the name is drawn, as the name lies below the picture and would be
    // cut away entirely.
    p->setClipping(false);
  } else {
    p->setFont(bieu_tuong::font(30));
    p->setPen(PosMau::chu30());
    p->drawText(anh, Qt::AlignCenter, QString(QChar(char16_t(kBat))));
  }
  // The price label at the foot of the picture.
  // A long amount keeps within the picture: the label is at most as wide, its text shrunk.
  const QString gia = tienHien(m->price);
  const QFont fGia = co(11, QFont::Bold);
  // The 10 px are the 5 px kept free on each side of the text. In a picture 86 px wide the label
  // stops at 82.
  const qreal rg = std::min(QFontMetricsF(fGia).horizontalAdvance(gia) + 10, anh.width() - 4);
  const QRectF nhanGia(anh.center().x() - rg / 2, anh.bottom() - 18, rg, 16);
  QPainterPath pg;
  pg.addRoundedRect(nhanGia, 8, 8);
  p->fillPath(pg, QColor(0, 0, 0, 170));
  p->setPen(Qt::white);
  phan_tu::veVua(p, nhanGia.adjusted(5, 0, -5, 0), Qt::AlignCenter, gia, fGia);
  // The stock badge in the top-left corner.
  if (model_->huyHieu) {
    if (const std::optional<chon_mon::HuyHieu> h = model_->huyHieu(*m)) {
      p->setFont(co(10, QFont::Bold));
      // A one-digit badge still gets 18 px, so that it stays wider than its 16 px height and keeps
      // its pill shape.
      const qreal rh = std::max<qreal>(18, QFontMetricsF(p->font()).horizontalAdvance(h->chu) + 8);
      const QRectF b(anh.left() + 2, anh.top() + 2, rh, 16);
      const QColor mau = h->muc == chon_mon::HuyHieu::het    ? QColor(0xC6, 0x28, 0x28)
                         : h->muc == chon_mon::HuyHieu::thap ? QColor(0xEA, 0x8C, 0x00)
                                                               : QColor(0x26, 0x2A, 0x33);
      QPainterPath pb;
      pb.addRoundedRect(b, 8, 8);
      p->fillPath(pb, mau);
      p->setPen(Qt::white);
      p->drawText(b, Qt::AlignCenter, h->chu);
    }
  }
  // The name, centred, at most two lines.
  const QRectF ten(r.left() + 4, anh.bottom() + 2, r.width() - 8, r.bottom() - anh.bottom() - 4);
  p->setFont(co(11, QFont::DemiBold));
  p->setPen(PosMau::chu());
  const QFontMetricsF fm(p->font());
  QStringList dong;
  QString con = m->name;
  // The first pass either takes the whole name, when it fits, or cuts off one line; the second
  // pass takes all that is left and elides it. A name is thus never drawn on more than two lines.
  for (int i = 0; i < 2 && !con.isEmpty(); ++i) {
    // Each line of the name an isolated run: what the name holds does not reorder the tile.
    if (i == 1 || fm.horizontalAdvance(con) <= ten.width()) {
      // Elided first and isolated after: the other way round, the ellipsis could cut off the
      // closing mark of the isolate.
      dong << ky_tu_dieu_khien::coLap(fm.elidedText(con, Qt::ElideRight, ten.width()));
      break;
    }
    // Shortens by one character at a time until the line fits, but keeps at least one, so that the
    // rest gets shorter even in a very narrow tile.
    int cat = int(con.size());
    while (cat > 1 && fm.horizontalAdvance(con.left(cat)) > ten.width()) --cat;
    // Goes back to the last space within the cut. If 12 characters of "Fried rice with egg" fit,
    // the cut "Fried rice w" goes back to 10: "Fried rice", then "with egg". Without a space after
    // the first character the word itself is broken.
    const int cach = con.left(cat).lastIndexOf(QLatin1Char(' '));
    if (cach > 0) cat = cach;
    dong << ky_tu_dieu_khien::coLap(con.left(cat));
    con = con.mid(cat).trimmed();
  }
  p->drawText(ten, Qt::AlignHCenter | Qt::AlignTop, dong.join(QLatin1Char('\n')));
  p->restore();
}

// True only for a picture that was decoded and is still in the cache. A failed read, a dropped
// entry and a product without a path all answer false.
bool TileMon::coAnh(const Prod& m) const {
  if (!model_->tepAnh) return false;
  const std::optional<QString> tep = model_->tepAnh(m);
  const QPixmap* p = tep ? anh_.object(*tep) : nullptr;
  return p && !p->isNull();
}

// Drops the entries of files that failed to read, so that the next paint tries them again. Good
// pictures stay.
void TileMon::quenAnhHong() {
  // keys() returns a list of its own, so removing entries inside the loop does not disturb it.
  for (const QString& tep : anh_.keys())
    if (const QPixmap* p = anh_.object(tep); p && p->isNull()) anh_.remove(tep);
}

// The delegate receives model_ in the initialiser list, so model_ has to be initialised before
// tile_. Both are children of the view and go with it.
LuoiMon::LuoiMon(QWidget* parent) : QListView(parent), model_(new ModelMon(this)), tile_(new TileMon(model_, this)) {
  setObjectName(QStringLiteral("productGrid"));
  setModel(model_);
  // Large results are laid out in batches so that the grid stays responsive.
  setLayoutMode(QListView::Batched);
  setBatchSize(300);
  setItemDelegate(tile_);
  luoi_o::datLuoi(this);
  setContentsMargins(6, 6, 0, 0);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (const ProdPtr p = model_->mon(i.row()); p && onTap) onTap(p);
  });
  // A tap that comes soon after another one arrives as a double click, and the view then sends
  // no click: it is a tap all the same.
  connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
    if (const ProdPtr p = model_->mon(i.row()); p && onTap) onTap(p);
  });
}

// Asks for a repaint of the visible tiles whose picture is not in the cache but whose file now
// exists, and returns how many there are. It loads nothing itself: TileMon::paint reads the files
// when the repaint comes. A hidden grid returns 0, as its tiles are painted when it is shown.
int LuoiMon::veAnhMoi() {
  tile_->quenAnhHong();
  if (!isVisible() || !model_->tepAnh) return 0;
  const QRect khung = viewport()->rect();
  int n = 0;
  // The shown tiles are a run of rows from the one at the top left.
  const QModelIndex dau = indexAt(khung.topLeft() + QPoint(8, 8));
  // When no tile lies at that point the scan begins at row 0, which takes longer but misses
  // nothing.
  for (int row = dau.isValid() ? dau.row() : 0; row < model_->rowCount(); ++row) {
    const QRect r = visualRect(model_->index(row));
    // Rows run downwards, so the first tile below the viewport ends the scan; tiles that merely
    // lie outside it are skipped by the next test.
    if (r.top() > khung.bottom()) break;
    if (!r.intersects(khung)) continue;
    const ProdPtr m = model_->mon(row);
    if (!m || tile_->coAnh(*m)) continue;
    const std::optional<QString> tep = model_->tepAnh(*m);
    // Without a file the repaint would only draw the placeholder again, so the tile is neither
    // updated nor counted.
    if (!tep || !QFileInfo::exists(*tep)) continue;
    viewport()->update(r);
    ++n;
  }
  return n;
}

// Fits whole columns into the width, with tiles at most 94 px wide. A viewport of 506 leaves w =
// 500: 5 columns, tiles of 94, cells of 100 by 123. A viewport of 456 leaves 450: ceil(4.5) = 5
// columns, tiles of 450 / 5 - 6 = 84, cells of 90 by 111.
void LuoiMon::datKich() {
  const int w = viewport()->width() - 6;
  if (w <= 0) return;
  const int cot = std::max(1, int(std::ceil(double(w) / (94 + 6))));
  const int rong = std::min(94, w / cot - 6);
  const QSize s(rong + 6, rong * 5 / 4 + 6);
  // Setting the grid size lays out all tiles again, so it is done only when the cell really
  // changes.
  if (s != tile_->kich) {
    tile_->kich = s;
    setGridSize(s);
  }
}

void LuoiMon::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  datKich();
}

// ---- group tabs ---------------------------------------------------------------------------

TabNhom::TabNhom(std::function<QStringList()> nhan, std::function<int()> chon, std::function<void(int)> onTap,
                 QWidget* parent)
    : QWidget(parent), nhanFn_(std::move(nhan)), chonFn_(std::move(chon)), onTap_(std::move(onTap)) {
  // No chips are made here: their arrangement depends on the width, so capNhat builds them, at the
  // latest when the first resize event brings a width.
  setObjectName(QStringLiteral("daiNhom"));
  khung_ = new QHBoxLayout(this);
  khung_->setContentsMargins(6, 4, 6, 4);
  khung_->setSpacing(0);
  cuon_ = new QScrollArea();
  cuon_->setFrameShape(QFrame::NoFrame);
  cuon_->setWidgetResizable(true);
  // Hidden scroll bars still hold the position; the arrow buttons move the strip by setting the
  // value of the horizontal one.
  cuon_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Transparent through its own flags, not a style sheet (a sheet would restyle every chip).
  cuon_->setAutoFillBackground(false);
  cuon_->viewport()->setAutoFillBackground(false);
  auto nutCuon = [this](Ma m, int huong) {
    auto* l = bieu_tuong::nhan(m, PosMau::chu70(), 26);
    NutBam::MoTa mt;
    mt.onTap = [this, huong] {
      QScrollBar* b = cuon_->horizontalScrollBar();
      // The scroll bar keeps the value within its range, so a tap on an arrow at either end does
      // no harm.
      b->setValue(b->value() + huong * DaiTab::kTruot);
    };
    mt.nen = [] { return PosMau::tileHover(); };
    mt.bo = 8;
    auto* b = new NutBam(l, mt);
    b->setFixedWidth(36);
    return b;
  };
  trai_ = nutCuon(Ma::muiTenTrai, -1);
  phai_ = nutCuon(Ma::muiTenPhai, 1);
  trai_->setObjectName(QStringLiteral("nutCuonTrai"));
  phai_->setObjectName(QStringLiteral("nutCuonPhai"));
  khung_->addWidget(trai_);
  khung_->addWidget(cuon_, 1);
  khung_->addWidget(phai_);
}

// Only a new width calls for a rebuild. dung() fixes the height, which can itself bring a resize
// event, and reacting to that would build the strip again from within its own build.
void TabNhom::resizeEvent(QResizeEvent*) {
  if (width() != rongDung_) capNhat();
}

// Reads labels and selection anew from the two functions, so it has to be called after either of
// them changes. Labels, width or language changed: the chips are rebuilt. Only the selection
// changed: they are repainted. Nothing changed: nothing is done.
void TabNhom::capNhat() {
  const QStringList nhan = nhanFn_ ? nhanFn_() : QStringList();
  setVisible(!nhan.isEmpty());
  const int chon = chonFn_ ? chonFn_() : -1;
  // The language counts because the chips carry translated text: the same labels get other widths,
  // and perhaps another arrangement.
  if (nhan != nhan_ || width() != rongDung_ || NgonNgu::chung().ma() != ngonNgu_) {
    nhan_ = nhan;
    ngonNgu_ = NgonNgu::chung().ma();
    // Stored before dung() runs, because resizeEvent compares with it while the height is being
    // set.
    rongDung_ = width();
    dung();
  } else if (chon != chonVe_) {
    // The chips read the selection when drawn.
    for (NutBam* c : chips_) c->update();
  }
  chonVe_ = chon;
}

void TabNhom::dung() {
  // Deleted later rather than at once, since the rebuild may have been set off by a tap on one of
  // these very chips, whose handler is then still running.
  if (QWidget* cu = cuon_->takeWidget()) cu->deleteLater();
  chips_.clear();
  // The widths: each label translated, 15 px at weight 600, + 46.
  const QFontMetricsF fm(co(15, QFont::DemiBold));
  QList<double> rong;
  for (const QString& n : nhan_) rong << fm.horizontalAdvance(NgonNgu::dich(n)) + dang_tab::kDemTab;
  // The widths decide between one row, two wrapped rows and two rows that scroll sideways;
  // kq.hangDau is used only for the last.
  const dang_tab::KetQua kq = dang_tab::chon(rong, width());
  dang_ = int(kq.dang);
  const bool nhieuHang = kq.dang != dang_tab::Dang::motHang;
  const std::optional<int> cao = nhieuHang ? std::optional<int>(38) : std::nullopt;
  auto* noi = new QWidget();
  noi->setAutoFillBackground(false);
  auto* cot = new QVBoxLayout(noi);
  cot->setContentsMargins(0, 0, 0, 0);
  cot->setSpacing(6);
  QList<QHBoxLayout*> hang{new QHBoxLayout()};
  hang[0]->setSpacing(6);
  double dung = 0;
  const double A = width() - dang_tab::kLe;
  for (int i = 0; i < nhan_.size(); ++i) {
    bool xuong = false;
    // Wraps once, before the first chip that would pass the usable width, and never leaves the
    // first row empty. With A = 300 and widths 120, 100 and 110, the first two take 220 and the
    // third, reaching 330, opens the second row. Whatever follows stays there.
    if (kq.dang == dang_tab::Dang::boc) xuong = hang.size() == 1 && dung + rong[i] > A && dung > 0;
    // Here the break comes at a given index instead of a width: with hangDau = 4, chips 0 to 3
    // form the first row and all others the second.
    if (kq.dang == dang_tab::Dang::haiHangCuon) xuong = hang.size() == 1 && i == kq.hangDau;
    if (xuong) {
      hang << new QHBoxLayout();
      hang.back()->setSpacing(6);
    }
    dung = (xuong ? 0 : dung) + rong[i];
    // The strip is reached through a guard: the chips of an earlier build wait for their
    // deferred deletion and may outlive the strip.
    const QPointer<TabNhom> dai(this);
    // The chip asks for the selection each time it is drawn instead of keeping a flag, which is
    // why capNhat can show a new selection with a mere update().
    NutBam* chip = oTab(NgonNgu::dich(nhan_[i]), [dai, i] { return dai && dai->chonFn_ && dai->chonFn_() == i; },
                        [dai, i] {
                          if (dai && dai->onTap_) dai->onTap_(i);
                        },
                        cao.value_or(40));
    chip->setObjectName(QStringLiteral("tabNhom%1").arg(i));
    hang.back()->addWidget(chip);
    chips_ << chip;
  }
  for (QHBoxLayout* h : hang) {
    h->addStretch();
    cot->addLayout(h);
  }
  cuon_->setWidget(noi);
  const bool cuonNgang = kq.dang == dang_tab::Dang::haiHangCuon;
  // When it scrolls, the content must keep its own width, which adjustSize works out; a resizable
  // widget would be fitted to the viewport. In the other two forms it fills the strip and the
  // arrows are hidden.
  cuon_->setWidgetResizable(!cuonNgang);
  if (cuonNgang) noi->adjustSize();
  trai_->setVisible(cuonNgang);
  phai_->setVisible(cuonNgang);
  // Wrapped rows need 2 * 38 + 6 + 8 = 90: two chips, the gap between them, and the 4 px margins
  // of the strip above and below.
  const int h = kq.dang == dang_tab::Dang::haiHangCuon ? 94 : nhieuHang ? 2 * 38 + 6 + 8 : DaiTab::kCao;
  setFixedHeight(h);
}

// ---- table map ----------------------------------------------------------------------------

QVariant ModelBan::data(const QModelIndex& index, int role) const {
  if (index.row() < 0 || index.row() >= ds_.size()) return {};
  const OBanHien& b = ds_[index.row()];
  if (role == Qt::DisplayRole) return b.ten;
  if (role == Qt::ToolTipRole) return goiY ? NgonNgu::dich(goiY(b.so)) : QString();
  // The table's number travels under UserRole; LuoiBan's tap handlers take it from there, so they
  // do not depend on the row.
  if (role == Qt::UserRole) return b.so;
  return {};
}

// With the same tables in the same order only the rows that differ are signalled, which leaves the
// view's scroll position alone. Tables 1, 2, 3 with a change in table 2 signal row 1 only; going
// from 1, 2, 3 to 1, 3 resets the model.
void ModelBan::datDs(QList<OBanHien> ds) {
  bool cungBan = ds.size() == ds_.size();
  for (qsizetype i = 0; cungBan && i < ds.size(); ++i) cungBan = ds[i].so == ds_[i].so;
  if (!cungBan) {
    beginResetModel();
    ds_ = std::move(ds);
    endResetModel();
    return;
  }
  for (qsizetype i = 0; i < ds.size(); ++i) {
    if (ds[i] == ds_[i]) continue;
    ds_[i] = ds[i];
    emit dataChanged(index(int(i)), index(int(i)));
  }
}

// Replaces the one table with the same number. A number not in the list is ignored, so a new table
// has to come through datDs.
void ModelBan::datMot(const OBanHien& o) {
  for (qsizetype i = 0; i < ds_.size(); ++i) {
    if (ds_[i].so != o.so) continue;
    if (ds_[i] == o) return;
    ds_[i] = o;
    emit dataChanged(index(int(i)), index(int(i)));
    return;
  }
}

namespace {
// Paints one table and holds the cell size; kich is changed by LuoiBan::resizeEvent together with
// the grid size, and the two must stay equal.
class TileBan : public QStyledItemDelegate {
 public:
  TileBan(ModelBan* m, QObject* parent) : QStyledItemDelegate(parent), m_(m) {}
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    if (index.row() >= m_->ds().size()) return;
    const OBanHien& b = m_->ds()[index.row()];
    // The 8 px left free at the right and the bottom are the gap between tables, the same 8 that
    // resizeEvent adds to the tile's width.
    pos_screen::veOBan(*p, QRectF(opt.rect).adjusted(0, 0, -8, -8), b.ten, b.nd, b.chon,
                       bool(opt.state & QStyle::State_MouseOver));
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return kich; }
  QSize kich{144, 96};

 private:
  ModelBan* m_;
};
}  // namespace

LuoiBan::LuoiBan(QWidget* parent) : QListView(parent), model_(new ModelBan(this)) {
  setObjectName(QStringLiteral("tableGrid"));
  setModel(model_);
  setItemDelegate(new TileBan(model_, this));
  new GoiYTre(this, 12);
  luoi_o::datLuoi(this);
  // A bar that is always there takes the same width for few tables as for many, so the column
  // count in resizeEvent does not depend on how many there are.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setViewportMargins(2, 2, 6, 16);
  setStyleSheet(QStringLiteral("QListView { background: transparent; } QScrollBar:vertical { width: 16px; }"));
  setGridSize(QSize(144, 96));
  connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (onTap) onTap(i.data(Qt::UserRole).toLongLong());
  });
  // Unlike in the product grid, a double tap has an action of its own here. The first tap of the
  // pair has already run onTap by then.
  connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
    if (onDoubleTap) onDoubleTap(i.data(Qt::UserRole).toLongLong());
  });
}

void LuoiBan::resizeEvent(QResizeEvent* e) {
  QListView::resizeEvent(e);
  const double w = width();
  // Told of the full width at each resize, even when the cell size stays as it is.
  if (onRong) onRong(w);
  // Columns: the smallest whole number not below (width - 24) / 144; rows 96 px apart.
  const int cot = std::max(1, int(std::ceil((w - 24) / 144)));
  // The 24 equals the side margins of 2 and 6 plus the 16 px scroll bar, all set in the
  // constructor. Width 744 leaves 720: 5 columns, tiles of 136, cells of 144. Width 800 leaves
  // 776: 6 columns of 129 px, tiles of 121.
  const int rong = std::min(136, int((w - 24) / cot) - 8);
  // The cast is unchecked and relies on the delegate set in the constructor; a delegate of another
  // type must not be put on this view.
  auto* tile = static_cast<TileBan*>(itemDelegate());
  const QSize s(std::max(40, rong) + 8, 96);
  if (tile->kich != s) {
    tile->kich = s;
    setGridSize(s);
  }
}

// ---- counter-ticket strip -----------------------------------------------------------------

ThanhDonQuay::ThanhDonQuay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("thanhDonQuay"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(10, 6, 10, 6);
  auto* cuon = new QScrollArea();
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setWidgetResizable(true);
  cuon->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cuon->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* noi = new QWidget();
  noi->setStyleSheet(QStringLiteral("background: transparent;"));
  hang_ = new QHBoxLayout(noi);
  hang_->setContentsMargins(0, 0, 0, 0);
  hang_->setSpacing(8);
  hang_->addWidget(phan_tu::icon(kSet, [] { return PosMau::accent(); }, 20));
  hang_->addWidget(phan_tu::chu(QStringLiteral("QUICK SALE"), 13, QFont::Bold, [] { return PosMau::chu70(); }));
  hang_->addSpacing(6);
  // The stretch has to stay the last item: datChip inserts each chip just before it, which keeps
  // the chips packed to the left.
  hang_->addStretch();
  cuon->setWidget(noi);
  l->addWidget(cuon);
  setFixedHeight(58);
}

// Rebuilds the chips only when numbers or labels differ. A change of selection alone just stores
// chon and repaints, as the colour functions compare chon_ with their own number when drawn.
void ThanhDonQuay::datChip(const QList<std::pair<qint64, QString>>& chip, qint64 chon) {
  if (chip != chip_) {
    // Deferred because the new list may be the result of a tap on one of these chips.
    for (NutBam* c : chips_) c->deleteLater();
    chips_.clear();
    chip_ = chip;
    for (const auto& [so, nhan] : chip) {
      Text* t = phan_tu::chu(nhan, 14, QFont::DemiBold, [this, so = so] {
        return chon_ == so ? QColor(0x11, 0x11, 0x11) : PosMau::chu();
      });
      t->setCanh(Qt::AlignCenter);
      t->setContentsMargins(16, 0, 16, 0);
      NutBam* b = phan_tu::nutBam(
          t,
          [this, so = so] {
            if (onTap) onTap(so);
          },
          18, 1, [this, so = so] { return chon_ == so ? PosMau::accent() : PosMau::tile(); });
      b->setObjectName(QStringLiteral("chipQuay%1").arg(so));
      b->setFixedHeight(38);
      // The layout starts with icon, heading, gap and stretch, so the first chip goes to index 3,
      // before the stretch, and the second to 4.
      hang_->insertWidget(hang_->count() - 1, b);
      chips_ << b;
    }
  }
  chon_ = chon;
  for (NutBam* c : chips_) c->update();
}

// ---- order panel --------------------------------------------------------------------------

QVariant ModelDong::data(const QModelIndex& index, int role) const {
  if (index.row() < 0 || index.row() >= ds_.size()) return {};
  const CartLine& l = ds_[index.row()];
  if (role == Qt::DisplayRole) return l.name;
  return {};
}

// Lines are matched by uid and position. If all of them agree, only the changed lines are
// signalled, as when a quantity goes up; a line added, removed or moved resets the model.
void ModelDong::datDs(const QList<CartLine>& ds) {
  if (ds.size() == ds_.size()) {
    bool cung = true;
    for (qsizetype i = 0; cung && i < ds.size(); ++i) cung = ds[i].uid == ds_[i].uid;
    if (cung) {
      for (qsizetype i = 0; i < ds.size(); ++i)
        if (!(ds[i] == ds_[i])) {
          ds_[i] = ds[i];
          emit dataChanged(index(int(i)), index(int(i)));
        }
      return;
    }
  }
  beginResetModel();
  ds_ = ds;
  endResetModel();
}

namespace {

// One line row: remove cross, name (timed line, note), quantity, discount box, unit price.
class DongDon : public QStyledItemDelegate {
 public:
  DongDon(ModelDong* m, QObject* parent) : QStyledItemDelegate(parent), m_(m) {}
  // These widths are shared by the painting, the tap zones in DsDong and the headings in
  // KhuDonHang, so a column is resized here and nowhere else.
  static constexpr int kXoa = 30, kSl = 44, kGiam = 58, kGia = 74;
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    if (index.row() >= m_->ds().size()) return;
    const CartLine& l = m_->ds()[index.row()];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = opt.rect.adjusted(6, 1, -6, -1);
    if (opt.state & QStyle::State_MouseOver) p->fillRect(r, PosMau::nenTro());
    p->setPen(PosMau::line());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    // Remove cross.
    p->setFont(bieu_tuong::font(18));
    p->setPen(QColor(0xEF, 0x53, 0x50));
    p->drawText(QRect(r.left(), r.top(), kXoa, r.height()), Qt::AlignCenter, QString(QChar(char16_t(Ma::dong))));
    // Columns are set from the right edge and the name gets what is left. In a row 400 px wide r
    // runs from 6 to 393: price from 319, discount from 261, quantity from 217, and the name from
    // 40 to 213.
    const int giaX = r.right() - kGia, giamX = giaX - kGiam, slX = giamX - kSl;
    const QRect ten(r.left() + kXoa + 4, r.top() + 4, slX - r.left() - kXoa - 8, r.height() - 8);
    p->setFont(co(13, QFont::DemiBold));
    p->setPen(PosMau::chu());
    QFontMetrics fm(p->font());
    int y = ten.top();
    p->drawText(QRect(ten.left(), y, ten.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                ky_tu_dieu_khien::coLap(fm.elidedText(l.name, Qt::ElideRight, ten.width())));
    y += 18;
    if (l.coTinhGio()) {
      p->setFont(co(11, QFont::Normal));
      // Orange once gioKetThuc is set on the line, green until then.
      p->setPen(l.gioKetThuc ? QColor(0xFB, 0x8C, 0x00) : QColor::fromRgba(0xFF3FD24A));
      const QString t = khu_don::dongGio(l);
      p->drawText(QRect(ten.left(), y, ten.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                  QFontMetrics(p->font()).elidedText(t, Qt::ElideRight, ten.width()));
      y += 15;
    }
    // A note of blanks only counts as none. sizeHint makes the same test, and the two must agree
    // or the note would be drawn into a row too low for it.
    if (!l.note.trimmed().isEmpty()) {
      QFont f = co(11, QFont::Normal);
      f.setItalic(true);
      p->setFont(f);
      p->setPen(PosMau::chu54());
      p->drawText(QRect(ten.left(), y, ten.width(), 15), Qt::AlignLeft | Qt::AlignVCenter,
                  ky_tu_dieu_khien::coLap(QFontMetrics(f).elidedText(l.note.trimmed(), Qt::ElideRight, ten.width())));
    }
    p->setFont(co(14, QFont::Bold));
    p->setPen(PosMau::chu());
    p->drawText(QRect(slX, r.top(), kSl, r.height()), Qt::AlignCenter, QString::number(l.qty));
    // The discount box.
    // The discount box: accent and semibold with an accent border while the line has a
    // discount, dimmed otherwise.
    const bool coGiam = l.reduction() > 0;
    const QRectF hop(giamX + 4, r.center().y() - 12, kGiam - 8, 24);
    QPainterPath hp;
    hp.addRoundedRect(hop, 6, 6);
    p->setPen(QPen(coGiam ? PosMau::accent() : PosMau::vienO(), 1));
    p->fillPath(hp, PosMau::oNhap());
    p->drawPath(hp);
    p->setFont(co(11, coGiam ? QFont::DemiBold : QFont::Normal));
    p->setPen(coGiam ? PosMau::accent() : PosMau::chu38());
    // A percentage discount shows as a percentage, any other as its amount; a line without a
    // discount shows a zero amount, dimmed.
    const QString giam = l.giamPt > 0 ? man_hinh_ban::soGon(l.giamPt) + QLatin1Char('%') : tienHien(l.reduction());
    p->drawText(hop.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(giam, Qt::ElideRight, int(hop.width()) - 8));
    p->setPen(PosMau::chu());
    // The price is shrunk to fit instead of elided, since an amount with its end cut off could be
    // misread.
    phan_tu::veVua(p, QRectF(giaX, r.top(), kGia, r.height()), Qt::AlignRight | Qt::AlignVCenter, tienHien(l.price), co(13, QFont::Normal));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    if (index.row() >= m_->ds().size()) return {100, 44};
    const CartLine& l = m_->ds()[index.row()];
    // The parts paint() stacks under the name: 30 for a plain line, 45 with either the timing or
    // the note, 60 with both. The width of 100 is nominal, as paint() works from the rectangle it
    // is given.
    return {100, 30 + (l.coTinhGio() ? 15 : 0) + (l.note.trimmed().isEmpty() ? 0 : 15)};
  }

 private:
  ModelDong* m_;
};

// The list of lines. The row is painted as a whole and has no child buttons, so this class tells
// from the x position of a tap which action is meant.
class DsDong : public QListView {
 public:
  std::function<void(int)> xoa, sua, giam;
  explicit DsDong(ModelDong* m) : m_(m) { setMouseTracking(true); }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The row is looked up before the base class handles the release, because that sends the
    // view's signals, and a handler could change the list.
    const QModelIndex i = indexAt(e->position().toPoint());
    QListView::mouseReleaseEvent(e);
    if (!i.isValid() || e->button() != Qt::LeftButton) return;
    const int x = int(e->position().x());
    // The same 6 px inset as in DongDon::paint, so the zones lie on what is drawn. In a row 400 px
    // wide, x below 36 removes, 261 to 318 opens the discount, and everything else, quantity and
    // price included, edits the line.
    const QRect r = visualRect(i).adjusted(6, 0, -6, 0);
    if (x < r.left() + DongDon::kXoa) {
      if (xoa) xoa(i.row());
    } else if (x >= r.right() - DongDon::kGia - DongDon::kGiam && x < r.right() - DongDon::kGia) {
      if (giam) giam(i.row());
    } else {
      if (sua) sua(i.row());
    }
  }
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      auto* h = static_cast<QHelpEvent*>(e);
      const QModelIndex i = indexAt(h->pos());
      const QRect r = i.isValid() ? visualRect(i) : QRect();
      // Over the name the hint is made from the line itself, which helps where the name or note is
      // elided; over the discount box it is a fixed text, and elsewhere an open hint is closed.
      if (i.isValid() && i.row() < m_->ds().size() && h->pos().x() > r.left() + DongDon::kXoa + 6 &&
          h->pos().x() < r.right() - DongDon::kGia - DongDon::kGiam - DongDon::kSl) {
        QToolTip::showText(h->globalPos(), khu_don_goiY(m_->ds()[i.row()]), this);
      } else if (i.isValid() && h->pos().x() >= r.right() - 6 - DongDon::kGia - DongDon::kGiam &&
                 h->pos().x() < r.right() - 6 - DongDon::kGia) {
        QToolTip::showText(h->globalPos(), NgonNgu::dich("Line discount"), this);
      } else {
        QToolTip::hideText();
      }
      // The event counts as handled, so the base class does not show a tooltip of its own over
      // this one.
      return true;
    }
    return QListView::viewportEvent(e);
  }
  static QString khu_don_goiY(const CartLine& l);

 private:
  ModelDong* m_;
};

}  // namespace

#include "order/khu_don.h"

QString DsDong::khu_don_goiY(const CartLine& l) { return khu_don::goiYDong(l); }

namespace {

// A 1 px rule. Its colour goes into the style sheet when the line is made, whereas Hop asks for
// its colour at each paint.
QWidget* ke() {
  auto* w = new QWidget();
  w->setFixedHeight(1);
  w->setAutoFillBackground(false);
  w->setStyleSheet(QStringLiteral("background: %1;").arg(PosMau::css(PosMau::line())));
  return w;
}

// One row of the totals block; a tap runs its action when it has one.
class HangTong : public QWidget {
 public:
  std::function<void()> onTap;

 protected:
  // Qt sends the release to the widget that was pressed, even when the pointer has left it. The
  // test of the position lets a press be called off by sliding away from the row.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
  }
};

// A box drawn in a colour read at paint time.
class Hop : public QWidget {
 public:
  explicit Hop(std::function<QColor()> mau, qreal bo) : mau_(std::move(mau)), bo_(bo) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inwards puts the 1 px border in the middle of the pixels, which keeps it sharp
    // and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bo_, bo_);
    p.fillPath(path, mau_());
    p.setPen(QPen(PosMau::vienO(), 1));
    p.drawPath(path);
  }

 private:
  std::function<QColor()> mau_;
  qreal bo_;
};

}  // namespace

// Builds the panel once, with empty texts; hien fills it. The buttons below keep pointers into
// hanh_, which is therefore moved into the member first and must stay where it is as long as the
// panel lives.
KhuDonHang::KhuDonHang(Hanh hanh, QWidget* parent) : QWidget(parent), hanh_(std::move(hanh)) {
  setObjectName(QStringLiteral("khuDonHang"));
  auto* cot = new QVBoxLayout(this);
  cot->setContentsMargins(12, 10, 12, 10);
  cot->setSpacing(8);
  // Table row.
  auto* banRow = new QHBoxLayout();
  banRow->addWidget(phan_tu::icon(Ma::nguoi, [] { return PosMau::chu70(); }, 30));
  auto* tenCot = new QVBoxLayout();
  tenCot->setSpacing(0);
  tenBan_ = phan_tu::chu(QString(), 17, QFont::Bold, [] { return PosMau::chu(); });
  tenBan_->setObjectName(QStringLiteral("tenBan"));
  khach_ = phan_tu::chu(QString(), 12, QFont::Normal, [] { return PosMau::chu54(); });
  khach_->setObjectName(QStringLiteral("tenKhach"));
  tenCot->addWidget(tenBan_);
  tenCot->addWidget(khach_);
  banRow->addLayout(tenCot, 1);
  boKhach_ = phan_tu::iconBtn(kXoaKhach, QStringLiteral("Remove the customer from this table"), [this] {
    if (hanh_.boKhach) hanh_.boKhach();
  });
  banRow->addWidget(boKhach_);
  cot->addLayout(banRow);
  // Total box.
  auto* tongHop = new Hop([] { return PosMau::nenSo(); }, 10);
  auto* th = new QHBoxLayout(tongHop);
  th->setContentsMargins(14, 8, 14, 8);
  tong_ = phan_tu::chu(QString(), 30, QFont::Bold, [] { return PosMau::chuSo(); });
  tong_->setObjectName(QStringLiteral("tongTien"));
  tong_->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  th->addWidget(tong_);
  cot->addWidget(tongHop);
  // Order row: the code, "Discount " and the chip.
  auto* maRow = new QHBoxLayout();
  ma_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::chu70(); });
  ma_->setObjectName(QStringLiteral("maDon"));
  maRow->addWidget(ma_, 1);
  maRow->addWidget(phan_tu::chu(QStringLiteral("Discount "), 13, QFont::Normal, [] { return PosMau::chu54(); }));
  chip_ = phan_tu::chu(QString(), 13, QFont::Bold, [] { return PosMau::accent(); });
  chip_->setObjectName(QStringLiteral("chipGiam"));
  chip_->setContentsMargins(10, 3, 10, 3);
  maRow->addWidget(phan_tu::nutBam(chip_, [this] { if (hanh_.giam) hanh_.giam(); }, 12, 1, [] { return PosMau::tile(); }));
  cot->addLayout(maRow);
  // Staff row.
  auto* nvRow = new QHBoxLayout();
  nvRow->addWidget(phan_tu::icon(Ma::theTen, [] { return PosMau::chu54(); }, 18));
  nvRow->addWidget(phan_tu::chu(QStringLiteral("Staff"), 13, QFont::Normal, [] { return PosMau::chu54(); }));
  auto* nvHop = new Hop([] { return PosMau::oNhap(); }, 6);
  auto* nh = new QHBoxLayout(nvHop);
  nh->setContentsMargins(8, 3, 8, 3);
  nhanVien_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::chu(); });
  nhanVien_->setTran(Text::Tran::BaCham);
  // An ignored width lets the label be narrower than its text: a long name ends in an ellipsis
  // instead of widening the panel.
  nhanVien_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  nh->addWidget(nhanVien_);
  nvRow->addWidget(nvHop, 1);
  cot->addLayout(nvRow);
  cot->addWidget(ke());
  // Headings and lines.
  dauCot_ = new QWidget();
  auto* dc = new QHBoxLayout(dauCot_);
  // The left margin of 6 + 30 + 4 = 40 is where DongDon starts the name: row inset, remove cross
  // and gap. The heading "Item" stands right above the names because of it.
  dc->setContentsMargins(6 + DongDon::kXoa + 4, 0, 6, 0);
  dc->setSpacing(0);
  auto dau = [](const char* t, int w, Qt::Alignment a) {
    Text* x = phan_tu::chu(QString::fromLatin1(t), 11, QFont::DemiBold, [] { return PosMau::chu54(); });
    x->setCanh(a | Qt::AlignVCenter);
    // A width of 0 means not fixed; that heading takes the remaining room through its stretch
    // factor.
    if (w > 0) x->setFixedWidth(w);
    return x;
  };
  dc->addWidget(dau("Item", 0, Qt::AlignLeft), 1);
  dc->addWidget(dau("Qty", DongDon::kSl, Qt::AlignHCenter));
  dc->addWidget(dau("Disc.", DongDon::kGiam, Qt::AlignHCenter));
  dc->addWidget(dau("Unit price", DongDon::kGia, Qt::AlignRight));
  cot->addWidget(dauCot_);
  model_ = new ModelDong(this);
  auto* ds = new DsDong(model_);
  // The handlers get a row number, not a uid. It counts in the lines last given to hien and should
  // be used before the list changes.
  ds->xoa = [this](int i) { if (hanh_.xoaDong) hanh_.xoaDong(i); };
  ds->sua = [this](int i) { if (hanh_.suaDong) hanh_.suaDong(i); };
  ds->giam = [this](int i) { if (hanh_.giamDong) hanh_.giamDong(i); };
  ds_ = ds;
  ds_->setObjectName(QStringLiteral("dsDong"));
  ds_->setModel(model_);
  ds_->setItemDelegate(new DongDon(model_, ds_));
  ds_->setFrameShape(QFrame::NoFrame);
  ds_->setSelectionMode(QAbstractItemView::NoSelection);
  ds_->setMouseTracking(true);
  ds_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  ds_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ds_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  trong_ = phan_tu::chu(QStringLiteral("No items"), 15, QFont::DemiBold, [] { return PosMau::chu38(); });
  trong_->setObjectName(QStringLiteral("khongCoMon"));
  trong_->setCanh(Qt::AlignCenter);
  // The list and the "No items" text have the same stretch, and hien shows exactly one of them, so
  // the rows below keep their place when the order becomes empty.
  cot->addWidget(ds_, 1);
  cot->addWidget(trong_, 1);
  cot->addWidget(ke());
  // Tool row.
  auto* cong = new QHBoxLayout();
  cong->setSpacing(6);
  const char* const tenCong[4] = {"Note", "Surcharge", "VAT", "Points"};
  const Ma iconCong[4] = {kGhiChu, Ma(0xe145), Ma(0xe8b0), Ma(0xe838)};
  // Names, icons, actions and active_ go by the same index: 0 note, 1 surcharge, 2 VAT, 3 points.
  // A new order has to be made in all of them, and in hien and nutDiem_ as well.
  std::function<void()>* tapCong[4] = {&hanh_.note, &hanh_.phuThu, &hanh_.vat, &hanh_.diem};
  for (int i = 0; i < 4; ++i) {
    auto* box = new QWidget();
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(0, 3, 0, 3);
    bl->setSpacing(0);
    bl->addWidget(phan_tu::icon(iconCong[i], [this, i] { return active_[i] ? PosMau::chuTren(PosMau::tileSel()) : PosMau::chu54(); }, 16),
                  0, Qt::AlignHCenter);
    Text* t = phan_tu::chu(QString::fromLatin1(tenCong[i]), 11, QFont::DemiBold,
                           [this, i] { return active_[i] ? PosMau::chuTren(PosMau::tileSel()) : PosMau::chu54(); });
    t->setCanh(Qt::AlignCenter);
    bl->addWidget(t);
    // The pointer is followed at the tap, not now, so an action that is empty does nothing and one
    // replaced in hanh_ later takes effect.
    NutBam* b = phan_tu::nutBam(box, [f = tapCong[i]] { if (*f) (*f)(); }, 8, 1,
                                [this, i] { return active_[i] ? PosMau::tileSel() : PosMau::tile(); });
    b->setFixedHeight(40);
    b->setObjectName(QStringLiteral("cong%1").arg(i));
    cong->addWidget(b, 1);
    cong_ << b;
  }
  nutDiem_ = cong_[3];
  cot->addLayout(cong);
  // The order note line.
  dongGhiChu_ = new QWidget();
  auto* gc = new QHBoxLayout(dongGhiChu_);
  gc->setContentsMargins(0, 0, 0, 0);
  gc->addWidget(phan_tu::icon(kGhiChu, [] { return PosMau::chu54(); }, 14));
  ghiChu_ = phan_tu::chu(QString(), 12, QFont::Normal, [] { return PosMau::chu54(); });
  ghiChu_->setTran(Text::Tran::BaCham);
  ghiChu_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  gc->addWidget(ghiChu_, 1);
  cot->addWidget(dongGhiChu_);
  // Totals block.
  tongCot_ = new QVBoxLayout();
  tongCot_->setSpacing(2);
  cot->addLayout(tongCot_);
  // Action row.
  auto* hanhRow = new QHBoxLayout();
  hanhRow->setSpacing(6);
  // Makes one action button and returns its label, which only the kitchen button needs, as hien
  // changes that text. Buttons are added to nut_ in the order of the calls, and the object names
  // below rely on it.
  auto nut = [&](const QString& nhan, std::function<QColor()> nen, std::function<QColor()> chu, std::function<void()>* tap,
                 bool vangKim) {
    Text* t = phan_tu::chu(nhan, vangKim ? 17 : 14, QFont::Bold, std::move(chu));
    t->setCanh(Qt::AlignCenter);
    t->setContentsMargins(8, 0, 8, 0);  // a long label ("THANH TOÁN") keeps clear of the edges
    NutBam* b = phan_tu::nutBam(t, [tap] { if (*tap) (*tap)(); }, 10, 1, std::move(nen));
    b->setFixedHeight(54);
    hanhRow->addWidget(b, 1);
    nut_ << b;
    return t;
  };
  nut(QStringLiteral("PAY"), [] { return PosMau::accent(); }, [] { return PosMau::chuTren(PosMau::accent()); }, &hanh_.pay, true);
  // Ground and text both read mau_[0] when drawn: hien can change the colour by storing it and
  // calling update(), and the text follows its ground.
  nhanBep_ = nut(QStringLiteral("Kitch."), [this] { return mau_[0]; }, [this] { return PosMau::chuTren(mau_[0]); }, &hanh_.bep, false);
  nut(QStringLiteral("Print"), [this] { return mau_[1]; }, [this] { return PosMau::chuTren(mau_[1]); }, &hanh_.in, false);
  nut(QStringLiteral("Delete"), [this] { return mau_[2]; },
      [this] { return PosMau::laPhang() ? QColor::fromRgba(0xFFFF6B6B) : PosMau::chuTren(mau_[2]); }, &hanh_.xoa, false);
  nut_[0]->setObjectName(QStringLiteral("nutPay"));
  nut_[1]->setObjectName(QStringLiteral("nutBep"));
  nut_[2]->setObjectName(QStringLiteral("nutIn"));
  nut_[3]->setObjectName(QStringLiteral("nutXoa"));
  cot->addLayout(hanhRow);
}

// Shows the whole state of an order and can be called as often as needed. Every field is set each
// time, so nothing of the order shown before remains.
void KhuDonHang::hien(const DonHien& d) {
  tenBan_->setText(d.tenBan);
  khach_->setText(d.khach);
  boKhach_->setVisible(d.coKhach);
  tong_->setText(d.tongTien);
  ma_->setText(d.ma);
  chip_->setText(d.chipGiam);
  nhanVien_->setText(d.nhanVien);
  model_->datDs(d.lines);
  const bool co = !d.lines.isEmpty();
  dauCot_->setVisible(co);
  ds_->setVisible(co);
  trong_->setVisible(!co);
  active_[0] = d.coGhiChu;
  active_[1] = d.coPhuThu;
  active_[2] = d.coVat;
  active_[3] = d.coDiem;
  nutDiem_->setVisible(d.hienDiem);
  for (NutBam* b : cong_) b->update();
  dongGhiChu_->setVisible(d.coGhiChu);
  ghiChu_->setText(d.ghiChu);
  // The totals rows: made anew only when their number changes.
  if (dongTong_.size() != d.tong.size()) {
    // Deferred, since a tap on one of these rows may be what led to the new state.
    for (QWidget* w : dongTong_) w->deleteLater();
    dongTong_.clear();
    for (qsizetype i = 0; i < d.tong.size(); ++i) {
      auto* w = new HangTong();
      auto* l = new QHBoxLayout(w);
      l->setContentsMargins(0, 1, 0, 1);
      // A long label (a promotion's name) ends in an ellipsis; the amount always shows whole.
      auto* nhan = new Text();
      nhan->setTran(Text::Tran::BaCham);
      nhan->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      l->addWidget(nhan, 1);
      auto* v = new Text();
      v->setCanh(Qt::AlignRight | Qt::AlignVCenter);
      l->addWidget(v);
      tongCot_->addWidget(w);
      dongTong_ << w;
    }
  }
  for (qsizetype i = 0; i < d.tong.size(); ++i) {
    const DonHien::Dong& r = d.tong[i];
    // Direct children come in the order they were added, so the first is the label and the second
    // the amount. The test that follows skips a row built otherwise.
    const QList<Text*> t = dongTong_[i]->findChildren<Text*>(Qt::FindDirectChildrenOnly);
    if (t.size() != 2) continue;
    t[0]->setText(r.nhan);
    t[1]->setText(r.giaTri);
    // Size, weight and colour are set in both cases, because rows are reused: one that was large
    // for the previous order may be an ordinary one now.
    t[0]->setCo(r.lon ? 16 : 13);
    t[1]->setCo(r.lon ? 18 : 13);
    t[0]->setDam(r.lon ? QFont::Bold : QFont::Normal);
    t[1]->setDam(r.lon ? QFont::Bold : QFont::DemiBold);
    if (r.lon) {
      t[0]->setMau([] { return PosMau::accent(); });
      t[1]->setMau([] { return PosMau::accent(); });
    } else {
      t[0]->setMau([] { return PosMau::chu54(); });
      t[1]->setMau([] { return PosMau::chu(); });
    }
    dongTong_[i]->setObjectName(QStringLiteral("dongTong%1").arg(i));
    dongTong_[i]->setProperty("vpNhan", r.nhan);
    // A row marked km as well as diem opens km, as that is tested first. A row with neither has no
    // action.
    std::function<void()>* tap = r.km ? &hanh_.km : r.diem ? &hanh_.diem : nullptr;
    // Rows without an action get an empty function, which removes the one a reused row may still
    // have; the cursor is put back for the same reason.
    static_cast<HangTong*>(dongTong_[i])->onTap = tap ? std::function<void()>([tap] { if (*tap) (*tap)(); }) : std::function<void()>();
    dongTong_[i]->setCursor(tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  nhanBep_->setText(d.nhanBep);
  // Read by the colour functions of the kitchen, print and delete buttons, so they have to be
  // stored before the update() calls below.
  mau_[0] = d.mauBep;
  mau_[1] = d.mauIn;
  mau_[2] = d.mauXoa;
  for (NutBam* b : nut_) b->update();
}
