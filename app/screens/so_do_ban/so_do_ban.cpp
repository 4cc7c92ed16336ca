/*
 * Edits a store's table layout: the number of tables, the areas, and the tables each area holds.
 * The view keeps the working state in s_; taps and dialogs change s_ first and then call ve, which
 * carries the new state to the labels, the model and the area rows. The model supplies table
 * numbers and change signals, while the tile delegate reads areas and highlight straight from the
 * state. hienSuaSoDoBan shows the editor as a page and returns the edited layout if it was saved,
 * otherwise nothing.
 */
#include "screens/so_do_ban/so_do_ban.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/luoi_o.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using bieu_tuong::Ma;

namespace {

constexpr Ma kTruSdb = Ma(0xe15b);   // remove
constexpr Ma kCongSdb = Ma(0xe145);  // add
constexpr Ma kSuaSdb = Ma(0xe3c9);   // edit
constexpr Ma kXoaSdb = Ma(0xe872);   // delete
constexpr Ma kXongSdb = Ma(0xe86c);  // check_circle
// The gap is part of each grid cell: LuoiSdb adds it to the tile size and OBanSdb::paint cuts it
// off again at the right and bottom, so both must use this one value.
constexpr int kCachSdb = 6;

QColor camSdb() { return QColor(0xFFFB8C00); }
QColor xanhSdb() { return QColor(0xFF43A047); }

QFont coSdb(int px, QFont::Weight w) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(w);
  return f;
}

// The small circular icon button: the tile colour, a thin circle in the line colour.
NutBam* nutTron(Ma ma, std::function<void()> onTap, const QString& ten) {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(8, 8, 8, 8);
  l->addWidget(phan_tu::icon(ma, [] { return PosMau::chu(); }, 18), 0, Qt::AlignCenter);
  NutBam* b = phan_tu::nutBam(box, std::move(onTap), 17, 1, {}, [] {
    TrangTri d;
    d.nen = PosMau::tile();
    d.bo = 17;
    d.vien = PosMau::line();
    return d;
  });
  b->setObjectName(ten);
  // 34 is the 18 px icon plus a margin of 8 on each side, and the corner radius of 17 is half of
  // it, which makes the button round.
  b->setFixedSize(34, 34);
  return b;
}

// The small icon button of an area row, with its translated tooltip.
NutBam* nutNhoSdb(Ma ma, const QString& goiY, std::function<void()> onTap) {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(5, 5, 5, 5);
  l->addWidget(phan_tu::icon(ma, [] { return PosMau::chu70(); }, 18));
  NutBam* b = phan_tu::nutBam(box, std::move(onTap), 6, 0.8);
  b->setToolTip(NgonNgu::dich(goiY));
  // The object name is the untranslated text, so it stays the same in every language while the
  // tooltip follows the language in force.
  b->setObjectName(goiY);
  return b;
}

// The area's name under a tile's number, whole where it can be: 10 px, else smaller down to
// 8 px, else on two lines of 8 px (the second cut with an ellipsis).
void veTenKhu(QPainter* p, const QRectF& o, const QString& ten) {
  for (int px = 10; px >= 8; --px) {
    p->setFont(coSdb(px, QFont::Normal));
    if (QFontMetricsF(p->font()).horizontalAdvance(ten) <= o.width()) {
      p->drawText(o, Qt::AlignHCenter | Qt::AlignTop, ten);
      return;
    }
  }
  // When the loop falls through, the painter still has the 8 px font of its last pass, so the
  // measuring here matches what is drawn.
  const QFontMetricsF fm(p->font());
  QTextLayout layout(ten, p->font());
  QTextOption opt;
  // Breaking anywhere as a fallback lets a long name without spaces fill the first line too,
  // instead of running past the tile.
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  // Just the first line is laid out; its length splits the name, and all the remaining text goes
  // to the second line, where it is elided.
  QTextLine first = layout.createLine();
  first.setLineWidth(o.width());
  layout.endLayout();
  const QString dau = ten.left(first.textLength()).trimmed();
  const QString sau = fm.elidedText(ten.mid(first.textLength()).trimmed(), Qt::ElideRight, o.width());
  const qreal lh = fm.lineSpacing();
  p->drawText(QRectF(o.left(), o.top(), o.width(), lh), Qt::AlignHCenter | Qt::AlignTop, dau);
  p->drawText(QRectF(o.left(), o.top() + lh, o.width(), lh), Qt::AlignHCenter | Qt::AlignTop, sau);
}

// Draws one table tile: the number and the first area holding it ("no area" in orange).
class OBanSdb : public QStyledItemDelegate {
 public:
  OBanSdb(ModelBanSua* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return kich; }
  // The cell size with the gap, replaced by LuoiSdb when its width calls for another. The start
  // value is the widest tile: 74 + 6 = 80 wide, and 74 / 1.25 = 59.2, rounded to 59, + 6 = 65
  // high.
  QSize kich{80, 65};
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const SuaSoDoBan& s = model_->trangThai();
    const qint64 ban = index.row() + 1;
    // khuTheoBan is indexed by table number, not by row. A table past its end counts as having no
    // area (-1).
    const int khu = ban < s.khuTheoBan().size() ? s.khuTheoBan()[ban] : -1;
    const KhuVuc* chon = s.khuDangChon();
    // The highlight asks the selected area itself rather than khu, so it does not depend on which
    // area's name the tile shows.
    const bool cuaChon = chon && chon->ban.contains(ban);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(opt.rect).adjusted(0.75, 0.75, -kCachSdb - 0.75, -kCachSdb - 0.75);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    // Membership of the selected area wins over the other two colours; a table outside every area
    // gets the error background to match its orange text.
    p->fillPath(path, cuaChon ? PosMau::tileSel() : khu >= 0 ? PosMau::tile() : PosMau::nenLoi());
    if (cuaChon) {
      p->setPen(QPen(PosMau::accent(), 2));
      p->drawPath(path);
    }
    p->setPen(PosMau::chu());
    p->setFont(coSdb(17, QFont::Bold));
    p->drawText(QRectF(r.left(), r.top() + 2, r.width(), r.height() * 0.6), Qt::AlignCenter, QString::number(ban));
    const QString ten = NgonNgu::dich(khu >= 0 ? s.soDo().khu[khu].ten : QStringLiteral("no area"));
    p->setPen(khu >= 0 ? PosMau::chu54() : camSdb());
    const QRectF duoi(r.left() + 3, r.top() + r.height() * 0.58, r.width() - 6, r.height() * 0.38);
    veTenKhu(p, duoi, ten);
    p->restore();
  }

 private:
  ModelBanSua* model_;
};

// The grid of tables: tiles at most 74 wide, 1.25 times as wide as high, 6 apart.
class LuoiSdb : public QListView {
 public:
  LuoiSdb() { luoi_o::datLuoi(this); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QListView::resizeEvent(e);
    const int w = viewport()->width();
    if (w <= 0) return;
    // Takes the fewest columns that keep a tile at 74 or less, then shares the width among them.
    // For a viewport 500 wide: 506 / 80 = 6.3 gives 7 columns, 500 / 7 = 71 less the gap gives
    // tiles 65 wide and 52 high, so cells of 71 by 58.
    const int cot = std::max(1, int(std::ceil(double(w + kCachSdb) / (74 + kCachSdb))));
    const int rong = std::min(74, w / cot - kCachSdb);
    const QSize s(rong + kCachSdb, int(std::round(rong / 1.25)) + kCachSdb);
    // Setting the grid size makes the list lay out its items again, so an unchanged size stops
    // here.
    if (s == gridSize()) return;
    // The delegate's size hint and the grid must agree, so the delegate gets the new size before
    // the grid asks for a new layout.
    if (auto* d = dynamic_cast<OBanSdb*>(itemDelegate())) d->kich = s;
    setGridSize(s);
  }
};

}  // namespace

QVariant ModelBanSua::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole && index.row() >= 0 && index.row() < n_) return index.row() + 1;
  return {};
}

// Announces a change of the state in the narrowest way that is still right. A new table count
// resets the model; a known table repaints its own tile (table 7 is row 6); with no table, or one
// outside 1 to n_, all tiles are repainted.
void ModelBanSua::capNhat(std::optional<qint64> ban) {
  // The clamp runs on the 64-bit count before the cast, so a huge or negative count cannot wrap
  // when it becomes an int.
  const int n = int(std::clamp<qint64>(s_.soDo().soBan, 0, SoDoBan::kBanToiDa));
  if (n != n_) {
    beginResetModel();
    n_ = n;
    endResetModel();
  } else if (ban && *ban >= 1 && *ban <= n_) {
    emit dataChanged(index(int(*ban) - 1), index(int(*ban) - 1));
  } else if (n_ > 0) {
    emit dataChanged(index(0), index(n_ - 1));
  }
}

SuaSoDoBanView::SuaSoDoBanView(const SoDoBan& soDo, QWidget* parent)
    : QWidget(parent), s_(soDo), model_(new ModelBanSua(s_, this)) {
  setObjectName(QStringLiteral("suaSoDoBan"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(12);
  // The count.
  auto* dem = new QHBoxLayout();
  dem->setSpacing(12);
  dem->addWidget(phan_tu::chu(QStringLiteral("Total tables in the store"), 15, QFont::DemiBold, [] { return PosMau::chu70(); }));
  // The count is read at the moment of the tap, and the step is passed on without a range check
  // here: s_.doiSoBan decides whether it is accepted.
  dem->addWidget(nutTron(kTruSdb, [this] { doiSoBan(s_.soDo().soBan - 1); }, QStringLiteral("botBan")));
  so_ = phan_tu::chu(QString(), 26, QFont::Bold, [] { return PosMau::chu(); });
  so_->setObjectName(QStringLiteral("soBan"));
  so_->setCanh(Qt::AlignCenter);
  so_->setMinimumWidth(64);
  dem->addWidget(so_);
  dem->addWidget(nutTron(kCongSdb, [this] { doiSoBan(s_.soDo().soBan + 1); }, QStringLiteral("themBan")));
  ngoai_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return camSdb(); });
  ngoai_->setObjectName(QStringLiteral("banNgoaiKhu"));
  dem->addSpacing(8);
  dem->addWidget(ngoai_);
  dem->addStretch(1);
  col->addLayout(dem);
  auto* than = new QHBoxLayout();
  than->setSpacing(16);
  // The areas.
  auto* trai = new QWidget();
  trai->setFixedWidth(236);
  auto* tl = new QVBoxLayout(trai);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(6);
  tl->addWidget(phan_tu::chu(NgonNgu::dich("Areas of the store").toUpper(), 12, QFont::Bold, [] { return PosMau::chu54(); }));
  auto* cuon = new QScrollArea();
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* ds = new QWidget();
  cotKhu_ = new QVBoxLayout(ds);
  cotKhu_->setContentsMargins(0, 0, 4, 0);
  cotKhu_->setSpacing(6);
  cuon->setWidget(ds);
  tl->addWidget(cuon, 1);
  NutBam* them = phan_tu::nutChu(QStringLiteral("Add area"), false, [this] { app::chayNen(themKhu()); });
  them->setObjectName(QStringLiteral("themKhu"));
  tl->addWidget(them);
  than->addWidget(trai);
  // The tables.
  auto* phai = new QVBoxLayout();
  goiY_ = phan_tu::chu(QString(), 14, QFont::Normal, [] { return PosMau::chu70(); });
  goiY_->setObjectName(QStringLiteral("goiYKhu"));
  phai->addWidget(goiY_);
  auto* luoi = new LuoiSdb();
  luoi->setObjectName(QStringLiteral("luoiBanSua"));
  luoi->setModel(model_);
  luoi->setItemDelegate(new OBanSdb(model_, luoi));
  connect(luoi, &QListView::clicked, this, [this](const QModelIndex& i) { bamBan(i.row() + 1); });
  // Qt reports the second of two quick taps as doubleClicked in place of clicked. Without this
  // connection that tap would be lost, and a fast add and remove would end as an add.
  connect(luoi, &QListView::doubleClicked, this, [this](const QModelIndex& i) { bamBan(i.row() + 1); });
  luoi_ = luoi;
  phai->addWidget(luoi, 1);
  than->addLayout(phai, 1);
  col->addLayout(than, 1);
  // The labels above were created without text; this first full draw fills them and builds the
  // area rows.
  ve(true);
}

void SuaSoDoBanView::doiSoBan(qint64 n) {
  // A refused count returns false and nothing is redrawn. An accepted one leaves the areas in
  // place, so their rows are kept and just their counts are refreshed.
  if (s_.doiSoBan(n)) ve(false);
}

void SuaSoDoBanView::bamBan(qint64 ban) {
  // With no area selected there is nothing to add the table to or remove it from, so the tap is
  // ignored.
  if (!s_.khuDangChon()) return;
  s_.bamBan(ban);
  ve(false, ban);
}

void SuaSoDoBanView::chonKhu(int i) {
  s_.chonKhu(i);
  // The rows must be rebuilt because the selected look and the check mark are fixed when a row is
  // made; the tiles are all repainted since the highlight now follows another area.
  ve(true);
}

QCoro::Task<> SuaSoDoBanView::themKhu() {
  QPointer<SuaSoDoBanView> self(this);
  auto text = std::make_shared<QString>();
  auto ask = so_do_ban::hoiChu(this, QStringLiteral("New area name"), text, QStringLiteral("e.g. FLOOR 2, GARDEN"));
  const bool ok = co_await ask;
  // The view may have been destroyed while the dialog was open, so self is tested before s_ is
  // touched. A name that s_ refuses leaves the screen as it is.
  if (self && ok && self->s_.themKhu(*text)) self->ve(true);
}

QCoro::Task<> SuaSoDoBanView::doiTenKhu(int i) {
  QPointer<SuaSoDoBanView> self(this);
  // Checked before the current name is read to prefill the field; an index outside the list ends
  // the call without a dialog.
  if (i < 0 || i >= s_.soDo().khu.size()) co_return;
  auto text = std::make_shared<QString>(s_.soDo().khu[i].ten);
  auto ask = so_do_ban::hoiChu(this, QStringLiteral("Rename area"), text, QString());
  const bool ok = co_await ask;
  if (self && ok && self->s_.doiTenKhu(i, *text)) self->ve(true);
}

QCoro::Task<> SuaSoDoBanView::xoaKhu(int i) {
  QPointer<SuaSoDoBanView> self(this);
  if (i < 0 || i >= s_.soDo().khu.size()) co_return;
  // A copy, so the dialog's text does not depend on the area list staying unchanged while the
  // question is open.
  const KhuVuc k = s_.soDo().khu[i];
  auto ask = mo_nhanh::hopThoai(
      [k](mo_nhanh::LopHop*) {
        Text* t = phan_tu::chu(ngon_ngu::soNhieu(double(k.ban.size()), "The 1 table in this area moves back to ALL, NO table is lost.",
                                                 "The {0} tables in this area move back to ALL, NO table is lost."), 14,
                               QFont::Normal, [] { return PosMau::chu70(); });
        t->setXuongDong(true);
        t->setMinimumWidth(320);
        QWidget* box = phan_tu::hopHoi(ngon_ngu::tr("Delete area {0}?", {k.ten}), t, QStringLiteral("Delete area"));
        box->setObjectName(QStringLiteral("hopXoaKhu"));
        return box;
      },
      this);
  const std::optional<QVariant> ok = co_await ask;
  // Closing the dialog without an answer and answering no both leave the area in place.
  if (!self || !ok || !ok->toBool()) co_return;
  self->s_.xoaKhu(i);
  self->ve(true);
}

// Brings the whole screen in line with s_, so it has to run after the state has changed. khu asks
// for the area rows to be rebuilt; ban names the one table whose tile changed, if that is known.
void SuaSoDoBanView::ve(bool khu, std::optional<qint64> ban) {
  const SoDoBan& sd = s_.soDo();
  so_->setText(QString::number(sd.soBan));
  const qsizetype ngoai = sd.banChuaCoKhu().size();
  ngoai_->setVisible(ngoai > 0);
  if (ngoai > 0) ngoai_->setText(ngon_ngu::soNhieu(double(ngoai), "1 table has no area — still sellable, shown only under ALL",
                                                                  "{0} tables have no area — still sellable, shown only under ALL"));
  const KhuVuc* chon = s_.khuDangChon();
  goiY_->setText(chon ? ngon_ngu::tr("Tap a table to add/remove it from {0}", {NgonNgu::dich(chon->ten)})
                      : NgonNgu::dich("No area yet — add one, then tap tables to assign them"));
  model_->capNhat(ban);
  // The cheap path needs existing labels, one per area in the same order. On the first draw, or
  // when the number of areas differs, it falls through to the rebuild even if khu is false.
  if (!khu && soTatCa_ && soKhu_.size() == sd.khu.size()) {
    soTatCa_->setText(ngon_ngu::soNhieu(double(sd.soBan), "1 table", "{0} tables"));
    for (int i = 0; i < sd.khu.size(); ++i) soKhu_[i]->setText(ngon_ngu::soNhieu(double(sd.khu[i].ban.size()), "1 table", "{0} tables"));
    return;
  }
  // Emptied first because the labels it points to go away with the old rows.
  soKhu_.clear();
  while (QLayoutItem* it = cotKhu_->takeAt(0)) {
    if (QWidget* w = it->widget()) {
      // A rebuild can be started by a tap on one of these very rows (chonKhu), so the widget is
      // deleted later, once its handler has returned. Until then it is hidden, so it does not show
      // among the new rows.
      w->hide();
      w->deleteLater();
    }
    // takeAt gives the layout item to the caller, so it is freed here; the closing stretch has no
    // widget and needs nothing more.
    delete it;
  }
  // "ALL": locked, with the count.
  const auto dong = [](const QString& ten, const QString& phu, bool chon, std::function<void()> onTap, QList<QWidget*> duoi,
                       Ma* dau, Text*& so) -> QWidget* {
    // Builds one row. The count label goes back through so, which lets ve later update the number
    // without rebuilding the row.
    QWidget* mat = phan_tu::theChon(chon);
    auto* r = new QHBoxLayout(mat);
    r->setContentsMargins(10, 6, 6, 6);
    r->setSpacing(4);
    if (dau) r->addWidget(phan_tu::icon(*dau, [] { return PosMau::chu54(); }, 16));
    auto* c = new QVBoxLayout();
    c->setSpacing(0);
    Text* t = phan_tu::chu(ten, 14, QFont::Bold, [] { return PosMau::chu(); });
    t->setObjectName(QStringLiteral("tenKhu"));
    t->setTran(Text::Tran::BaCham);
    // The name's own width is ignored, so a long name is cut with an ellipsis instead of pushing
    // the buttons out of the narrow column.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    c->addWidget(t);
    so = phan_tu::chu(phu, 12, QFont::Normal, [] { return PosMau::chu54(); });
    so->setObjectName(QStringLiteral("soBanKhu"));
    c->addWidget(so);
    r->addLayout(c, 1);
    for (QWidget* w : duoi) r->addWidget(w);
    if (chon) r->addWidget(phan_tu::icon(kXongSdb, [] { return xanhSdb(); }, 18));
    // Without a tap handler the bare card is returned, which is how "ALL" stays unselectable.
    if (!onTap) return mat;
    return phan_tu::nutBam(mat, std::move(onTap), 10, 0.6);
  };
  Ma khoa = Ma::khoa;
  // Shows the store's total, not the sum of the areas, so tables without an area are counted too.
  QWidget* tatCa = dong(QStringLiteral("ALL"), ngon_ngu::soNhieu(double(sd.soBan), "1 table", "{0} tables"), false, {}, {}, &khoa, soTatCa_);
  tatCa->setObjectName(QStringLiteral("khuTatCa"));
  cotKhu_->addWidget(tatCa);
  for (int i = 0; i < sd.khu.size(); ++i) {
    // The index is fixed in the handlers. Adding or deleting an area ends in ve(true), which makes
    // new rows with fresh indices.
    NutBam* sua = nutNhoSdb(kSuaSdb, QStringLiteral("Rename"), [this, i] { app::chayNen(doiTenKhu(i)); });
    NutBam* xoa = nutNhoSdb(kXoaSdb, QStringLiteral("Delete area"), [this, i] { app::chayNen(xoaKhu(i)); });
    Text* so = nullptr;
    QWidget* w = dong(sd.khu[i].ten, ngon_ngu::soNhieu(double(sd.khu[i].ban.size()), "1 table", "{0} tables"), i == s_.khuChon(), [this, i] { chonKhu(i); },
                      {sua, xoa}, nullptr, so);
    soKhu_ << so;
    w->setObjectName(QStringLiteral("khu%1").arg(i));
    cotKhu_->addWidget(w);
  }
  cotKhu_->addStretch();
}

namespace so_do_ban {

// Asks for one line of text. text is both the start value and the result, and it follows every
// keystroke, so after a cancelled dialog it may hold a changed value: callers use it only when the
// answer is true.
QCoro::Task<bool> hoiChu(QWidget* context, QString title, std::shared_ptr<QString> text, QString hint) {
  auto ask = mo_nhanh::hopThoai(
      [title, text, hint](mo_nhanh::LopHop*) {
        auto* o = new QLineEdit(*text);
        o->setObjectName(QStringLiteral("oChu"));
        o->setInputMethodHints(Qt::ImhPreferUppercase);
        o->setMinimumWidth(320);
        if (!hint.isEmpty()) o->setPlaceholderText(NgonNgu::dich(hint));
        QObject::connect(o, &QLineEdit::textChanged, o, [text](const QString& t) { *text = t; });
        QObject::connect(o, &QLineEdit::returnPressed, o, [o] { mo_nhanh::dong(o, QVariant(true)); });
        // Queued, because the field is not inside the dialog yet at this point; the focus is set
        // once the event loop runs again.
        QMetaObject::invokeMethod(o, [o] { o->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        QWidget* box = phan_tu::hopHoi(title, o, QStringLiteral("Done"));
        box->setObjectName(QStringLiteral("hopHoiChu"));
        return box;
      },
      context);
  const std::optional<QVariant> ok = co_await ask;
  co_return ok && ok->toBool();
}

QCoro::Task<std::optional<SoDoBan>> hienSuaSoDoBan(QWidget* context, SoDoBan soDo) {
  auto* view = new SuaSoDoBanView(soDo);
  auto ketQua = std::make_shared<std::optional<SoDoBan>>();
  QPointer<KhungManHinh> page;
  // Page and button need each other: the button is made first and captures the page variable,
  // which is filled just below. The layout is copied out before the page closes, so the result
  // does not depend on the view outliving the page.
  NutBam* luu = khung_man_hinh::nutLuu([view, ketQua, &page] {
    *ketQua = view->trangThai().soDo();
    if (page) page->dong(QVariant(true));
  });
  page = new KhungManHinh(QStringLiteral("Edit table layout"), view, {luu});
  page->setObjectName(QStringLiteral("trangSuaSoDoBan"));
  auto job = khung_man_hinh::moManHinh(page, context);
  const std::optional<QVariant> kq = co_await job;
  // Leaving the page in any way other than saving drops the edits; the caller's own layout was
  // passed by value and is untouched.
  if (!kq || !kq->toBool()) co_return std::nullopt;
  co_return *ketQua;
}

}  // namespace so_do_ban
