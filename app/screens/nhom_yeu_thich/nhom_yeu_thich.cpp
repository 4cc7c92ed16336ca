/*
 * Runs a dialog for editing groups of products: cards for the groups on the left, a tick list of
 * products with search and filter on the right, counts below. Handlers change the editing state s_
 * first and then call ve, which brings the widgets in line with it; ve(true) also reloads the
 * product rows, ve(false) just repaints them. The list model holds positions into the state's
 * products, and the delegate asks it for a row's product and tick. Edits stay in s_ until Save
 * copies them to the result shared with hienSuaNhomYeuThich; closing in another way returns
 * nothing.
 */
#include "screens/nhom_yeu_thich/nhom_yeu_thich.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using bieu_tuong::Ma;

namespace {

constexpr Ma kSaoNyt = Ma(0xe838);      // star
constexpr Ma kTraiNyt = Ma(0xe5cb);     // chevron_left
constexpr Ma kPhaiNyt = Ma(0xe5cc);     // chevron_right
constexpr Ma kSuaNyt = Ma(0xe3c9);      // edit
constexpr Ma kXoaNyt = Ma(0xe872);      // delete
constexpr Ma kThemNyt = Ma(0xe145);     // add
constexpr Ma kTrongNyt = Ma(0xe835);    // check_box_outline_blank
constexpr Ma kDanhDauNyt = Ma(0xe834);  // check_box
constexpr Ma kNhomNyt = Ma(0xe574);     // category

QColor camNyt() { return QColor(0xFFFB8C00); }

// The dialog's own box: the dialog colour, a thin border, round corners.
class HopNyt : public QWidget {
 public:
  QSize sizeHint() const override { return {900, 620}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so that the 1 wide border falls on whole pixels and is not cut at the
    // widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    p.fillPath(path, PosMau::nenHop());
    p.setPen(QPen(PosMau::vienKinh(), 1));
    p.drawPath(path);
  }
};

QFont coNyt(int px, QFont::Weight w) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(w);
  return f;
}

// The small icon button of a card; without an action it is dimmed and does nothing.
NutBam* nutNyt(Ma ma, const QString& goiY, std::function<void()> onTap, std::function<QColor()> mau = {}) {
  const bool co = bool(onTap);
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(5, 5, 5, 5);
  // Passed as a function, so the icon can ask for the colour again instead of keeping one value;
  // mau is captured by copy because it must outlive this call.
  l->addWidget(phan_tu::icon(ma, [co, mau] {
    QColor c = mau ? mau() : PosMau::chu70();
    if (!co) c.setAlphaF(0.3);
    return c;
  }, 18));
  NutBam* b = phan_tu::nutBam(box, std::move(onTap), 6, co ? 0.8 : 0);
  b->setToolTip(NgonNgu::dich(goiY));
  // The untranslated text, so the button is found under the same name whatever the language.
  b->setObjectName(goiY);
  return b;
}

// Draws one product row: tick box, name, category (170 wide) and price.
class DongMonNyt : public QStyledItemDelegate {
 public:
  DongMonNyt(ModelMonNhom* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
  // One height for all rows, which setUniformItemSizes on the list relies on.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 40}; }
  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override {
    const MonChon* m = model_->mon(index.row());
    if (!m) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(opt.rect).adjusted(2, 2, -2, -2);
    if (opt.state & QStyle::State_MouseOver) {
      QPainterPath path;
      path.addRoundedRect(r, 8, 8);
      p->fillPath(path, PosMau::nenTro());
    }
    // Asked at paint time, so a changed tick needs a repaint and no new rows.
    const bool chon = model_->daChon(index.row());
    p->setFont(bieu_tuong::font(22));
    p->setPen(chon ? PosMau::accent() : PosMau::chu54());
    p->drawText(QRectF(r.left() + 6, r.top(), 26, r.height()), Qt::AlignCenter,
                QString(QChar(char16_t(chon ? kDanhDauNyt : kTrongNyt))));
    // A long amount takes at most a quarter of the row, shrunk to fit.
    const QString gia = tienHien(m->gia);
    const QFont fGia = coNyt(14, QFont::DemiBold);
    // Laid out from the right edge: price, category, then the name in what is left. In a row 500
    // wide, r spans 2 to 498; a price 60 wide takes 428 to 488, the category 242 to 412 and the
    // name 42 to 230.
    const qreal rg = std::min(QFontMetricsF(fGia).horizontalAdvance(gia), r.width() / 4);
    p->setPen(PosMau::chu());
    const QRectF oGia(r.right() - 10 - rg, r.top(), rg, r.height());
    phan_tu::veVua(p, oGia, Qt::AlignRight | Qt::AlignVCenter, gia, fGia);
    const QRectF oNhom(oGia.left() - 16 - 170, r.top(), 170, r.height());
    p->setFont(coNyt(12, QFont::Normal));
    p->setPen(PosMau::chu54());
    p->drawText(oNhom, Qt::AlignLeft | Qt::AlignVCenter, ky_tu_dieu_khien::coLap(QFontMetricsF(p->font()).elidedText(m->nhom, Qt::ElideRight, oNhom.width())));
    const QRectF oTen(r.left() + 40, r.top(), std::max<qreal>(10, oNhom.left() - 12 - r.left() - 40), r.height());
    p->setFont(coNyt(14, QFont::Normal));
    p->setPen(PosMau::chu());
    p->drawText(oTen, Qt::AlignLeft | Qt::AlignVCenter, ky_tu_dieu_khien::coLap(QFontMetricsF(p->font()).elidedText(m->ten, Qt::ElideRight, oTen.width())));
    p->restore();
  }

 private:
  ModelMonNhom* model_;
};

}  // namespace

// ---- the product list ----------------------------------------------------------------------

QVariant ModelMonNhom::data(const QModelIndex& index, int role) const {
  // Gives out the name alone; the delegate reads price, category and tick through mon() and
  // daChon().
  const MonChon* m = mon(index.row());
  if (m && role == Qt::DisplayRole) return m->ten;
  return {};
}

// Takes positions in s_.dsMon(), not product ids. The reset makes the view forget its old rows,
// whose number may differ.
void ModelMonNhom::datDs(QVector<int> ds) {
  beginResetModel();
  ds_ = std::move(ds);
  endResetModel();
}

// Turns a row into a product: with ds_ = {4, 9}, row 1 is dsMon()[9] and row 2 is null. Callers
// test for null instead of checking the range themselves.
const MonChon* ModelMonNhom::mon(int row) const { return row >= 0 && row < ds_.size() ? &s_.dsMon()[ds_[row]] : nullptr; }

bool ModelMonNhom::daChon(int row) const {
  const MonChon* m = mon(row);
  const NhomMon* g = s_.nhomDangChon();
  return m && g && g->mon.contains(m->id);
}

void ModelMonNhom::veLai() {
  // Announces the rows as changed without a reset, so the list keeps its place. An empty list has
  // no first index to name and is skipped.
  if (!ds_.isEmpty()) emit dataChanged(index(0), index(int(ds_.size()) - 1));
}

// ---- the editor ----------------------------------------------------------------------------

SuaNhomView::SuaNhomView(QList<MonChon> dsMon, const NhomYeuThich& nhom, QWidget* parent)
    : QWidget(parent), s_(std::move(dsMon), nhom), model_(new ModelMonNhom(s_, this)) {
  setObjectName(QStringLiteral("suaNhom"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(12);
  // Title bar.
  auto* bar = new QHBoxLayout();
  bar->setSpacing(10);
  bar->addWidget(phan_tu::icon(kSaoNyt, [] { return camNyt(); }, 22));
  Text* title = phan_tu::chu(QStringLiteral("EDIT FAVOURITE GROUPS"), 18, QFont::Bold, [] { return PosMau::chu(); });
  title->setObjectName(QStringLiteral("tieuDe"));
  bar->addWidget(title, 1);
  NutBam* x = phan_tu::iconBtn(Ma::dong, QStringLiteral("Close"), [this] { mo_nhanh::dong(this); });
  x->setObjectName(QStringLiteral("dongSuaNhom"));
  bar->addWidget(x);
  col->addLayout(bar);
  // Body: groups (320 wide) and products.
  auto* than = new QHBoxLayout();
  than->setSpacing(16);
  auto* trai = new QWidget();
  trai->setFixedWidth(320);
  auto* tl = new QVBoxLayout(trai);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(8);
  tl->addWidget(phan_tu::chu(QStringLiteral("GROUPS — left to right on the product bar"), 12, QFont::Bold, [] { return PosMau::chu54(); }));
  // Page 0 is the empty state and page 1 the cards; ve() switches by these numbers, so the order
  // of the addWidget calls matters.
  trai_ = new QStackedWidget();
  // The empty state.
  auto* rong = new QWidget();
  rong->setObjectName(QStringLiteral("chuaCoNhom"));
  auto* rl = new QVBoxLayout(rong);
  rl->addStretch();
  rl->addWidget(phan_tu::icon(kNhomNyt, [] { return PosMau::chu38(); }, 40), 0, Qt::AlignHCenter);
  Text* rt = phan_tu::chu(QStringLiteral("No group yet"), 16, QFont::Bold, [] { return PosMau::chu(); });
  rt->setCanh(Qt::AlignCenter);
  rl->addWidget(rt);
  Text* rm = phan_tu::chu(QStringLiteral("Groups are the tabs above the product grid on the sales screen. Give them SHORT names so they fit the bar."),
                          13, QFont::Normal, [] { return PosMau::chu54(); });
  rm->setCanh(Qt::AlignCenter);
  rm->setXuongDong(true);
  rl->addWidget(rm);
  NutBam* tuNhom = phan_tu::nutChu(QStringLiteral("Create from product groups"), true, [this] { dungTuNhomHang(); });
  rl->addWidget(tuNhom, 0, Qt::AlignHCenter);
  rl->addStretch();
  trai_->addWidget(rong);
  auto* cuon = new QScrollArea();
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* dsThe = new QWidget();
  cotThe_ = new QVBoxLayout(dsThe);
  cotThe_->setContentsMargins(0, 0, 4, 0);
  cotThe_->setSpacing(6);
  cuon->setWidget(dsThe);
  trai_->addWidget(cuon);
  tl->addWidget(trai_, 1);
  // No position means a new group. datTen waits for its own dialog, so it is started as a task and
  // the click handler returns.
  NutBam* them = phan_tu::nutChu(QStringLiteral("Add group"), false, [this] { app::chayNen(datTen(std::nullopt)); });
  them->setObjectName(QStringLiteral("themNhom"));
  tl->addWidget(them);
  than->addWidget(trai);
  // The product column.
  phai_ = new QStackedWidget();
  Text* chonDi = phan_tu::chu(QStringLiteral("Pick a group on the left"), 15, QFont::Normal, [] { return PosMau::chu54(); });
  chonDi->setObjectName(QStringLiteral("chonNhomDi"));
  chonDi->setCanh(Qt::AlignCenter);
  // Page 0 asks for a group, page 1 holds the product column; ve() picks by number here too.
  phai_->addWidget(chonDi);
  auto* cot = new QWidget();
  auto* pl = new QVBoxLayout(cot);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(8);
  auto* dau = new QHBoxLayout();
  dau_ = phan_tu::chu(QString(), 14, QFont::Bold, [] { return PosMau::chu(); });
  dau_->setObjectName(QStringLiteral("dauNhom"));
  dau_->setTran(Text::Tran::BaCham);
  // With its own width ignored, a long group name cannot stretch the column; it gets the room left
  // beside the count.
  dau_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  dau->addWidget(dau_, 1);
  soChon_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::accent(); });
  soChon_->setObjectName(QStringLiteral("soChon"));
  dau->addWidget(soChon_);
  pl->addLayout(dau);
  auto* loc = new QHBoxLayout();
  loc->setSpacing(8);
  auto* oTim = new QWidget();
  auto* ol = new QHBoxLayout(oTim);
  ol->setContentsMargins(0, 0, 0, 0);
  ol->setSpacing(4);
  ol->addWidget(phan_tu::icon(Ma::tim, [] { return PosMau::iconTim(); }, 20));
  tim_ = new QLineEdit();
  tim_->setObjectName(QStringLiteral("timMon"));
  tim_->setPlaceholderText(NgonNgu::dich("Search product"));
  connect(tim_, &QLineEdit::textChanged, this, [this](const QString& t) {
    s_.datTim(t);
    ve(true);
  });
  ol->addWidget(tim_, 1);
  loc->addWidget(oTim, 1);
  loc_ = new QComboBox();
  loc_->setObjectName(QStringLiteral("locNhom"));
  loc_->setFixedWidth(230);
  // Carries no data, unlike the names below, and stands for no filter: index 0 gives nullopt,
  // index 2 the second name of cacNhom().
  loc_->addItem(NgonNgu::dich("All product groups"));
  for (const QString& n : s_.cacNhom()) loc_->addItem(n, n);
  connect(loc_, &QComboBox::activated, this, [this](int i) {
    s_.datLoc(i <= 0 ? std::nullopt : std::optional<QString>(loc_->itemData(i).toString()));
    ve(true);
  });
  loc->addWidget(loc_);
  pl->addLayout(loc);
  dsPhai_ = new QStackedWidget();
  list_ = new QListView();
  list_->setObjectName(QStringLiteral("dsMonNhom"));
  list_->setModel(model_);
  list_->setItemDelegate(new DongMonNyt(model_, list_));
  list_->setUniformItemSizes(true);
  // Rows are laid out 300 at a time, so a long product list does not hold up the window.
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(300);
  // The tick shows membership, so a click goes to bamMon and selects nothing in the view.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  list_->viewport()->setAutoFillBackground(false);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& i) { bamMon(i.row()); });
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& i) { bamMon(i.row()); });
  dsPhai_->addWidget(list_);
  Text* khong = phan_tu::chu(QStringLiteral("No product matches"), 14, QFont::Normal, [] { return PosMau::chu54(); });
  khong->setObjectName(QStringLiteral("khongCoMon"));
  khong->setCanh(Qt::AlignCenter);
  dsPhai_->addWidget(khong);
  pl->addWidget(dsPhai_, 1);
  phai_->addWidget(cot);
  than->addWidget(phai_, 1);
  col->addLayout(than, 1);
  // Footer.
  auto* chan = new QHBoxLayout();
  auto* demCot = new QVBoxLayout();
  demCot->setSpacing(2);
  dem_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::chu70(); });
  dem_->setObjectName(QStringLiteral("demNhom"));
  demCot->addWidget(dem_);
  canhBao_ = phan_tu::chu(QString(), 12, QFont::Normal, [] { return camNyt(); });
  canhBao_->setObjectName(QStringLiteral("canhBaoNgoai"));
  canhBao_->setXuongDong(true);
  demCot->addWidget(canhBao_);
  chan->addLayout(demCot, 1);
  chan->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [this] { mo_nhanh::dong(this); }));
  // The result must be written before closing, as the waiting caller reads it once the dialog
  // answers true. hienSuaNhomYeuThich sets ketQua right after it creates the view.
  NutBam* luu = phan_tu::nutChu(QStringLiteral("Save"), true, [this] {
    *ketQua = s_.ds();
    mo_nhanh::dong(this, QVariant(true));
  });
  chan->addWidget(luu);
  col->addLayout(chan);
  ve(true);
}

// Leaves the rows as they are: choosing another group changes the ticks, not the filter.
void SuaNhomView::chon(int i) {
  s_.datChon(i);
  ve(false);
}

// d is -1 for left and +1 for right. The cards carry their index from the last veThe(), so they
// must be rebuilt after the move, which ve() does.
void SuaNhomView::chuyen(int i, int d) {
  s_.chuyen(i, d);
  ve(false);
}

void SuaNhomView::dungTuNhomHang() {
  s_.dungTuNhomHang();
  ve(false);
}

void SuaNhomView::bamMon(int row) {
  const MonChon* m = model_->mon(row);
  // A tap for which bam() returns false leaves the view as it is, so the cards are not rebuilt for
  // nothing.
  if (!m || !s_.bam(m->id)) return;
  ve(false);
}

// Asks for a name, then renames the group at viTri, or adds a group when viTri is empty. It is
// suspended while the dialog is open, so what it needs afterwards is held in locals.
QCoro::Task<> SuaNhomView::datTen(std::optional<int> viTri) {
  QPointer<SuaNhomView> self(this);
  const QString cu = viTri && *viTri >= 0 && *viTri < s_.ds().nhom.size() ? s_.ds().nhom[*viTri].ten : QString();
  // Shared by the field and this coroutine, because the field may be gone by the time the name is
  // read.
  auto text = std::make_shared<QString>(cu);
  auto ask = mo_nhanh::hopThoai(
      [text, viTri](mo_nhanh::LopHop*) {
        auto* content = new QWidget();
        auto* c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(phan_tu::chu(QStringLiteral("Group name"), 13, QFont::DemiBold, [] { return PosMau::chu70(); }));
        auto* o = new QLineEdit(*text);
        o->setObjectName(QStringLiteral("tenNhom"));
        o->setInputMethodHints(Qt::ImhPreferUppercase);
        o->setMinimumWidth(320);
        QObject::connect(o, &QLineEdit::textChanged, o, [text](const QString& t) { *text = t; });
        // Enter answers true, the value tested after the wait.
        QObject::connect(o, &QLineEdit::returnPressed, o, [o] { mo_nhanh::dong(o, QVariant(true)); });
        c->addWidget(o);
        // Queued, since the field is not yet in a visible dialog while the content is being built.
        QMetaObject::invokeMethod(o, [o] { o->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        QWidget* box = phan_tu::hopHoi(viTri ? QStringLiteral("Rename group") : QStringLiteral("New group"), content, QStringLiteral("OK"));
        box->setObjectName(QStringLiteral("hopTenNhom"));
        return box;
      },
      this);
  const std::optional<QVariant> ok = co_await ask;
  // self comes first: the view may be destroyed during the wait. No answer, or false, means the
  // user backed out.
  if (!self || !ok || !ok->toBool()) co_return;
  // Both calls return whether the name was accepted; only then is there something to redraw.
  if (viTri ? self->s_.doiTen(*viTri, *text) : self->s_.them(*text)) self->ve(false);
}

QCoro::Task<> SuaNhomView::xoa(int i) {
  QPointer<SuaNhomView> self(this);
  if (i < 0 || i >= s_.ds().nhom.size()) co_return;
  // A copy, so the dialog's text does not depend on the list staying unchanged during the wait.
  const NhomMon g = s_.ds().nhom[i];
  auto ask = mo_nhanh::hopThoai(
      [g](mo_nhanh::LopHop*) {
        Text* t = phan_tu::chu(ngon_ngu::tr("{0} item(s) will be unpinned. The products themselves are not deleted.", {g.mon.size()}),
                               14, QFont::Normal, [] { return PosMau::chu70(); });
        t->setXuongDong(true);
        t->setMinimumWidth(320);
        QWidget* box = phan_tu::hopHoi(ngon_ngu::tr("Delete group {0}?", {ky_tu_dieu_khien::coLap(g.ten)}), t, QStringLiteral("Delete"));
        box->setObjectName(QStringLiteral("hopXoaNhom"));
        return box;
      },
      this);
  const std::optional<QVariant> ok = co_await ask;
  if (!self || !ok || !ok->toBool()) co_return;
  self->s_.xoa(i);
  self->ve(false);
}

void SuaNhomView::veThe() {
  // takeAt hands over the layout item alone, so item and widget are released separately. The
  // stretch at the end is an item without a widget and goes too.
  while (QLayoutItem* it = cotThe_->takeAt(0)) {
    if (QWidget* w = it->widget()) {
      w->hide();
      // Not deleted at once, because veThe() can run inside the click handler of a button on this
      // very card. Until then hide() keeps the old card out of sight.
      w->deleteLater();
    }
    delete it;
  }
  const QList<NhomMon>& ds = s_.ds().nhom;
  for (int i = 0; i < ds.size(); ++i) {
    const bool daChon = i == s_.chon();
    QWidget* mat = phan_tu::theChon(daChon);
    mat->setObjectName(QStringLiteral("theNhom"));
    auto* r = new QHBoxLayout(mat);
    r->setContentsMargins(10, 6, 6, 6);
    r->setSpacing(2);
    auto* chu = new QVBoxLayout();
    chu->setSpacing(0);
    Text* ten = phan_tu::chu(ky_tu_dieu_khien::coLap(ds[i].ten), 14, QFont::Bold, [] { return PosMau::chu(); });
    ten->setObjectName(QStringLiteral("tenThe"));
    ten->setTran(Text::Tran::BaCham);
    ten->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chu->addWidget(ten);
    Text* so = phan_tu::chu(QString::number(ds[i].mon.size()) + NgonNgu::dich(" item(s)"), 12, QFont::Normal,
                            [] { return PosMau::chu54(); });
    chu->addWidget(so);
    r->addLayout(chu, 1);
    // An empty function gives a dimmed button: with three groups, card 0 cannot go left and card 2
    // cannot go right.
    r->addWidget(nutNyt(kTraiNyt, QStringLiteral("Move left"), i > 0 ? std::function<void()>([this, i] { chuyen(i, -1); }) : nullptr));
    r->addWidget(nutNyt(kPhaiNyt, QStringLiteral("Move right"),
                        i + 1 < ds.size() ? std::function<void()>([this, i] { chuyen(i, +1); }) : nullptr));
    r->addWidget(nutNyt(kSuaNyt, QStringLiteral("Rename"), [this, i] { app::chayNen(datTen(i)); }));
    r->addWidget(nutNyt(kXoaNyt, QStringLiteral("Delete"), [this, i] { app::chayNen(xoa(i)); }, [] { return PosMau::loi(); }));
    NutBam* b = phan_tu::nutBam(mat, [this, i] { this->chon(i); }, 10, 0.6);
    cotThe_->addWidget(b);
  }
  cotThe_->addStretch();
}

void SuaNhomView::ve(bool lai) {
  const NhomYeuThich& ds = s_.ds();
  trai_->setCurrentIndex(ds.nhom.isEmpty() ? 0 : 1);
  if (!ds.nhom.isEmpty()) veThe();
  const NhomMon* g = s_.nhomDangChon();
  phai_->setCurrentIndex(g ? 1 : 0);
  if (g) {
    dau_->setText(NgonNgu::dich("ITEMS IN ") + QLatin1Char('"') + ky_tu_dieu_khien::coLap(g->ten) + QLatin1Char('"'));
    soChon_->setText(QString::number(g->mon.size()) + NgonNgu::dich(" selected"));
    // Must precede the row count below, which decides between the list and the message.
    if (lai) model_->datDs(s_.monHien());
    else model_->veLai();
    dsPhai_->setCurrentIndex(model_->rowCount() ? 0 : 1);
  } else if (lai) {
    // The column is hidden now, but its rows are still loaded: a group chosen later arrives
    // through ve(false), which does not load them.
    model_->datDs(s_.monHien());
  }
  dem_->setText(QString::number(ds.nhom.size()) + NgonNgu::dich(" group(s) · ") + QString::number(ds.tongMon()) +
                NgonNgu::dich(" item(s) pinned"));
  // With no groups the count is skipped and the warning stays hidden, however many products there
  // are.
  const qint64 ngoai = ds.nhom.isEmpty() ? 0 : s_.soMonNgoaiNhom();
  canhBao_->setVisible(ngoai > 0);
  if (ngoai > 0)
    canhBao_->setText(QString::number(ngoai) +
                      NgonNgu::dich(" product(s) are in no group — they leave the sales grid. Still sellable via search and the Products tab."));
}

namespace nhom_yeu_thich {

// nhom and dsMon are taken by value and live in the coroutine's frame, so the lambda may hold
// references to them across the wait. It moves dsMon into the view, so it can build the dialog
// only once.
QCoro::Task<std::optional<NhomYeuThich>> hienSuaNhomYeuThich(QWidget* context, NhomYeuThich nhom, QList<MonChon> dsMon) {
  // Held jointly with the view, so the groups outlive the dialog's widgets.
  auto ketQua = std::make_shared<std::optional<NhomYeuThich>>();
  auto job = mo_nhanh::hopThoai(
      [&nhom, &dsMon, ketQua](mo_nhanh::LopHop*) {
        auto* box = new HopNyt();
        box->setObjectName(QStringLiteral("hopSuaNhom"));
        box->setFixedSize(900, 620);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        auto* view = new SuaNhomView(std::move(dsMon), nhom);
        view->ketQua = ketQua;
        l->addWidget(view);
        return box;
      },
      context);
  const std::optional<QVariant> kq = co_await job;
  // Anything but true counts as cancelled; after true, Save has already filled ketQua.
  if (!kq || !kq->toBool()) co_return std::nullopt;
  co_return *ketQua;
}

}  // namespace nhom_yeu_thich
