// The Customers tab (a list model over the customer search index, filtered by the search box
// at every keystroke without a read of the database) and the sales screen's quick-add actions:
// customer, customer category, product category.
#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "base/bo_nen.h"
#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/luong_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/viec_tao.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/quick_add/mbh_them.h"
#include "services/session.h"
#include "services/toan_cuc.h"

using bieu_tuong::Ma;

namespace {

// Shows the store's customers as positions into a shared read-only index, so a new search swaps a
// list of numbers and copies no customer. napKhach reads the rows, has the index built on a pool
// thread and puts it in chiMucKhach_; veKhach then feeds the matches for the search text to the
// model behind the tab. A tap on "Select" goes from the delegate back through the model to the
// customer and assigns it to the current table. pickCustomer reads the database itself and does
// not use the tab's index. The coroutines hold the screen through a QPointer and test it after
// waiting, because it can go meanwhile.
constexpr int kCaoHang = 56;
constexpr int kVaiMa = Qt::UserRole + 1;  // the customer id of a row

// The customers shown: positions in the index that match the search.
class MoHinhKhach : public QAbstractListModel {
 public:
  // Index and positions must come in together, inside one reset: a position has meaning only for
  // the index that produced it. A null index goes with an empty list, which gives no rows.
  void dat(std::shared_ptr<const ChiMucKhach> chiMuc, QVector<int> hien) {
    beginResetModel();
    chiMuc_ = std::move(chiMuc);
    hien_ = std::move(hien);
    endResetModel();
  }
  // The list is flat, so a valid parent has no children.
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(hien_.size()); }
  QVariant data(const QModelIndex& i, int role) const override {
    if (!chiMuc_ || !i.isValid() || i.row() >= hien_.size()) return {};
    const Customer& c = chiMuc_->khach(hien_[i.row()]);
    if (role == Qt::DisplayRole) return c.name.value_or(QString()).isEmpty() ? NgonNgu::dich(ChiMucKhach::tenHien(c)) : *c.name;
    if (role == Qt::UserRole) return c.mobile.value_or(QString());
    if (role == kVaiMa) return c.customerId;
    return {};
  }
  // The pointer leads into the index the model holds, so it is good only until the next dat. Copy
  // the customer before doing anything that may change the list. A row out of range, or no index,
  // gives null.
  const Customer* khach(int row) const {
    return chiMuc_ && row >= 0 && row < hien_.size() ? &chiMuc_->khach(hien_[row]) : nullptr;
  }

 private:
  std::shared_ptr<const ChiMucKhach> chiMuc_;
  QVector<int> hien_;
};

// One row: a person icon, the name, the mobile number and, in the Customers tab, a "Select"
// button at the right (the picker's rows are chosen by a tap anywhere).
class VeKhach : public QStyledItemDelegate {
 public:
  explicit VeKhach(bool coNut) : coNut_(coNut) {}
  std::function<void(int)> chon;
  // Painting and hit testing both take the button from here, given the full row rectangle and not
  // the inset tile. For a row 400 wide and 56 high at 0,0, right() is 399, so the button starts at
  // x 291, y 10 and is 96 by 36.
  static QRect nutChon(const QRect& r) { return QRect(r.right() - 108, r.top() + 10, 96, r.height() - 20); }

  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override { return QSize(o.rect.width(), kCaoHang); }
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The tile is inset by 3 pixels above and below, which leaves a 6 pixel gap between neighbours
    // and a tile 50 high in a 56 pixel row.
    const QRect r = o.rect.adjusted(4, 3, -4, -3);
    QPainterPath nen;
    nen.addRoundedRect(r, 10, 10);
    p->fillPath(nen, PosMau::tile());
    // The icon is drawn once per colour and scale.
    const QColor mau = PosMau::chu60();
    const qreal dpr = p->device()->devicePixelRatioF();
    if (mauIcon_ != mau || dprIcon_ != dpr) {
      icon_ = bieu_tuong::anh(Ma::nguoi, mau, 22, dpr);
      mauIcon_ = mau;
      dprIcon_ = dpr;
    }
    p->drawPixmap(r.left() + 12, r.center().y() - 11, icon_);
    QFont f;
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    p->setFont(f);
    p->setPen(PosMau::chu());
    // The name takes the upper half and the mobile number the same box moved down. In a row 400
    // wide the tile is 392 wide, so with a button the text is 392 - 46 - 124 = 222 wide and ends
    // at x 271, short of the button at 291. Without a button only 12 pixels are kept free at the
    // right.
    const QRect chu(r.left() + 46, r.top() + 6, r.width() - 46 - (coNut_ ? 124 : 12), r.height() / 2 - 4);
    p->drawText(chu, Qt::AlignLeft | Qt::AlignBottom,
                ky_tu_dieu_khien::coLap(o.fontMetrics.elidedText(i.data().toString(), Qt::ElideRight, chu.width())));
    f.setPixelSize(13);
    f.setWeight(QFont::Normal);
    p->setFont(f);
    p->setPen(PosMau::chu60());
    p->drawText(chu.translated(0, chu.height() + 2), Qt::AlignLeft | Qt::AlignTop, i.data(Qt::UserRole).toString());
    if (!coNut_) {
      p->restore();
      return;
    }
    const QRect b = nutChon(o.rect);
    QPainterPath nut;
    nut.addRoundedRect(b, 8, 8);
    p->fillPath(nut, PosMau::accent());
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    p->setFont(f);
    p->setPen(Qt::white);
    p->drawText(b, Qt::AlignCenter, NgonNgu::dich(QStringLiteral("Select")));
    p->restore();
  }
  bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem& o, const QModelIndex& i) override {
    // Returning false leaves the event to the view, which is how the picker's rows, drawn without
    // a button, still give their clicked signal. In the tab only a release inside the button is
    // taken.
    if (!coNut_ || e->type() != QEvent::MouseButtonRelease) return false;
    auto* m = static_cast<QMouseEvent*>(e);
    if (!nutChon(o.rect).contains(m->position().toPoint())) return false;
    if (chon) chon(i.row());
    return true;
  }

 private:
  bool coNut_;
  mutable QPixmap icon_;
  mutable QColor mauIcon_;
  // No device has a scale of 0, so the first paint is sure to draw the icon. The cache is mutable
  // because paint is const.
  mutable qreal dprIcon_ = 0;
};

// A list of customer rows over the screen's colours (model and delegate belong to it).
QListView* dsKhach(const QString& ten, bool coNut) {
  auto* list = new QListView();
  list->setObjectName(ten);
  // The view may measure one row and use its height for the whole list; this holds because
  // sizeHint gives kCaoHang for every row.
  list->setUniformItemSizes(true);
  list->setFrameShape(QFrame::NoFrame);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Opaque in the card's own colour: a keystroke repaints the rows only, not the card and its
  // shadow beneath them (a theme switch rebuilds the screen).
  QPalette pal = list->viewport()->palette();
  pal.setColor(QPalette::Base, PosMau::bg());
  pal.setColor(QPalette::Window, PosMau::bg());
  list->setPalette(pal);
  list->viewport()->setPalette(pal);
  list->viewport()->setAutoFillBackground(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // setModel and setItemDelegate take no ownership, so the list is made the parent of both.
  // Callers cast list->model() and list->itemDelegate() back to these classes without a check, so
  // the types set here must stay the same.
  auto* model = new MoHinhKhach();
  model->setParent(list);
  list->setModel(model);
  auto* ve = new VeKhach(coNut);
  ve->setParent(list);
  list->setItemDelegate(ve);
  return list;
}

}  // namespace

QWidget* PosScreenState::customerView() {
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("customerView"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(10);
  // The header: the title and "Add customer".
  auto* dau = new QHBoxLayout();
  dau->addWidget(phan_tu::chu(QStringLiteral("Customer"), 18, QFont::Bold, [] { return PosMau::chu(); }));
  dau->addStretch();
  auto* chip = new QWidget();
  auto* cl = new QHBoxLayout(chip);
  cl->setContentsMargins(10, 4, 12, 4);
  cl->setSpacing(6);
  cl->addWidget(phan_tu::icon(Ma::themNguoi, [] { return PosMau::accent(); }, 18));
  cl->addWidget(phan_tu::chu(QStringLiteral("Add customer"), 14, QFont::DemiBold, [] { return PosMau::chu(); }));
  QPointer<PosScreenState> self(this);
  NutBam* them = phan_tu::nutBam(chip, [self] {
    if (self) app::chayNen(self->addCustomer());
  }, 10, 1, {}, [] { return phan_tu::nenNutPhu(10); });
  them->setObjectName(QStringLiteral("themKhach"));
  dau->addWidget(them);
  col->addLayout(dau);
  // The body: "No customers yet", or the list.
  auto* than = new QStackedWidget();
  than->setObjectName(QStringLiteral("thanKhach"));
  Text* trong = phan_tu::chu(QStringLiteral("No customers yet"), 15, QFont::Normal, [] { return PosMau::chu54(); });
  trong->setObjectName(QStringLiteral("chuaCoKhach"));
  trong->setCanh(Qt::AlignCenter);
  // Added first, so it is page 0 and the list is page 1; veKhach switches between them by those
  // numbers.
  than->addWidget(trong);
  QListView* list = dsKhach(QStringLiteral("dsKhachTab"), true);
  auto* model = static_cast<MoHinhKhach*>(list->model());
  auto* ve = static_cast<VeKhach*>(list->itemDelegate());
  QPointer<MoHinhKhach> mp(model);
  ve->chon = [self, mp](int row) {
    if (!self || !mp) return;
    const Customer* c = mp->khach(row);
    if (!c) return;
    // Copied, because the pointer leads into the index and the customer is still needed after the
    // state has changed.
    const Customer khach = *c;
    // Read once, so the assignment, the save and the message all name the same table.
    const qint64 ban = self->banHienTai;
    self->capNhat([&] { self->ganKhach(ban, khach); });
    app::chayNen(self->luuBan(ban));
    self->snack(NgonNgu::dich(QStringLiteral("Assigned ")) + ChiMucKhach::tenHien(khach) + NgonNgu::dich(QStringLiteral(" to Table ")) +
                QString::number(ban));
  };
  than->addWidget(list);
  thanKhach_ = than;
  dsKhach_ = list;
  col->addWidget(than, 1);
  return page;
}

void PosScreenState::veKhach() {
  QStackedWidget* than = thanKhach_;
  QListView* list = dsKhach_;
  if (!than || !list) return;
  auto* model = static_cast<MoHinhKhach*>(list->model());
  // The list changes only with the search text or a new index.
  const QString khoa = QString::number(quintptr(chiMucKhach_.get())) + QChar(0x1f) + tuKhoa;
  // The key joins the index's address and the search text, so a redraw for another reason does not
  // reset the model. The address cannot be reused by a newer index while the key stands, because
  // the model still holds the index it names.
  if (list->property("khoa").toString() != khoa) {
    list->setProperty("khoa", khoa);
    model->dat(chiMucKhach_, chiMucKhach_ ? chiMucKhach_->tim(tuKhoa) : QVector<int>{});
  }
  // The empty text also shows before the first load and when the search matches nobody.
  than->setCurrentIndex(model->rowCount() > 0 ? 1 : 0);
}

// Gives no customer when there is no database, the read fails, the screen has gone or is hidden,
// or the box closes without a row being chosen.
QCoro::Task<std::optional<Customer>> PosScreenState::pickCustomer() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return std::nullopt;
  // Every row as stored: no sort, no filter (customers marked deleted included).
  QList<Customer> rows;
  try {
    auto read = db->tatCaKhach();
    rows = co_await read;
  } catch (...) {
    co_return std::nullopt;  // the picker stays unopened
  }
  if (!self || !self->hien_) co_return std::nullopt;
  const std::shared_ptr<const ChiMucKhach> ds = ChiMucKhach::tao(std::move(rows));
  // Shared by this coroutine and the box's handlers, so the choice outlives the box's widgets.
  auto chon = std::make_shared<std::optional<Customer>>();
  auto job = mo_nhanh::hopThoai(
      [ds, chon](mo_nhanh::LopHop*) -> QWidget* {
        auto* than = new QStackedWidget();
        than->setObjectName(QStringLiteral("thanChonKhach"));
        than->setFixedSize(360, 360);
        Text* trong = phan_tu::chu(QStringLiteral("No customers yet"), 15, QFont::Normal, [] { return PosMau::chu54(); });
        trong->setObjectName(QStringLiteral("chuaCoKhach"));
        trong->setCanh(Qt::AlignCenter);
        than->addWidget(trong);
        QListView* list = dsKhach(QStringLiteral("dsChonKhach"), false);
        auto* model = static_cast<MoHinhKhach*>(list->model());
        model->dat(ds, ds->tim(QString()));
        than->addWidget(list);
        than->setCurrentIndex(model->rowCount() > 0 ? 1 : 0);
        const auto lay = [list, model, chon](const QModelIndex& i) {
          const Customer* c = model->khach(i.row());
          if (!c) return;
          *chon = *c;
          mo_nhanh::dong(list, QVariant(true));
        };
        // A tap arrives as clicked, the Enter key as activated; both choose the row.
        QObject::connect(list, &QListView::clicked, list, lay);
        QObject::connect(list, &QListView::activated, list, lay);
        // The information box: its title, the rows in place of its message, and "Close".
        QWidget* box = phan_tu::hopThongTin(QStringLiteral("Select customer"), QString());
        box->setObjectName(QStringLiteral("hopChonKhach"));
        if (auto* msg = box->findChild<QWidget*>(QStringLiteral("noiDung"))) msg->hide();
        if (auto* lay = qobject_cast<QVBoxLayout*>(box->layout())) lay->insertWidget(1, than);
        return box;
      },
      screen_, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  // Still empty if the box closed with a value but no row was chosen.
  co_return *chon;
}

QCoro::Task<> PosScreenState::napKhach() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  // Loads can overlap. If load 1 is still running when load 2 starts, the counter stands at 2, so
  // load 1 is dropped even when it ends last and cannot put older rows back.
  const quint64 lan = ++lanNapKhach_;
  QList<Customer> rows;
  try {
    auto read = db->tatCaKhach();
    rows = co_await read;
  } catch (...) {
    co_return;  // the tab stays as it was
  }
  // The index of a large customer list is made on a pool thread; the one it replaces is freed
  // there too.
  auto make = QtConcurrent::run(app::luongNen(), [rows = std::move(rows)]() mutable { return ChiMucKhach::tao(std::move(rows)); });
  std::shared_ptr<const ChiMucKhach> index = co_await make;
  // Only the latest load is put in force.
  if (!self || lan != self->lanNapKhach_) co_return;
  // The exchange puts the new index in place before the old one is handed over. A first load has
  // nothing to hand over.
  if (self->chiMucKhach_) app::boNen(std::exchange(self->chiMucKhach_, std::move(index)));
  else self->chiMucKhach_ = std::move(index);
  // With another tab open nothing is drawn now; the new address changes the key, so the next
  // veKhach fills the list.
  if (self->hien_ && self->tabHienTai == man_hinh_ban::kKhachHang) self->veKhach();
}

QCoro::Task<> PosScreenState::addCustomer() {
  QPointer<PosScreenState> self(this);
  // The callback reloads the index; the returned name serves only the message, and without one
  // nothing is said.
  auto job = mbh_them::themKhachMbh(screen_, [self] {
    if (self) app::chayNen(self->napKhach());
  });
  const std::optional<QString> ten = co_await job;
  if (!self || !self->hien_ || !ten) co_return;
  self->snack(ngon_ngu::tr("Saved customer \"{0}\"", {*ten}));
}

QCoro::Task<> PosScreenState::giaiQuyetTao() {
  QPointer<PosScreenState> self(this);
  if (!app::db()) co_return;
  auto job = ViecTao::chung().giaiQuyet();
  const QList<ViecTao::KetQua> ds = co_await job;
  if (!self) co_return;
  // Set only by saved customers and items, so that each kind is reloaded once after the loop:
  // three saved items cause one loadReal.
  bool khach = false, mon = false;
  for (const ViecTao::KetQua& kq : ds) {
    if (!self->hien_) co_return;
    // The name that was saved comes before the one asked for, which is used only when the result
    // carries none.
    const QString ten = kq.tenLuu.isEmpty() ? kq.viec.ten : kq.tenLuu;
    // Nothing was made, so the requested name is told with the reason, and skipping the switch
    // leaves the reload flags alone.
    if (kq.ket == ViecTao::Ket::tuChoi) {
      self->baoLau(ngon_ngu::tr("\"{0}\" was not saved: {1}", {kq.viec.ten, mbh_them::cauLoi(kq.loi)}));
      continue;
    }
    switch (kq.viec.loai) {
      case ViecTao::Loai::khach:
        khach = true;
        self->baoLau(ngon_ngu::tr("Saved customer \"{0}\"", {ten}));
        break;
      case ViecTao::Loai::mon:
        mon = true;
        self->baoLau(NgonNgu::dich(kq.viec.mon.isService ? QStringLiteral("Saved service") : QStringLiteral("Saved item")) +
                    QStringLiteral(" \"") + ten + QLatin1Char('"'));
        break;
      case ViecTao::Loai::nhomKhach: self->baoLau(ngon_ngu::tr("Saved customer category \"{0}\"", {ten})); break;
      case ViecTao::Loai::nhomMon: self->baoLau(ngon_ngu::tr("Saved category \"{0}\"", {ten})); break;
    }
  }
  // What was made is found by the pickers and on the products tab at once.
  if (khach) app::chayNen(self->napKhach());
  if (mon) app::chayNen(self->loadReal());
}

QCoro::Task<> PosScreenState::addCustomerCategory() {
  QPointer<PosScreenState> self(this);
  auto job = mbh_them::themNhomKhachMbh(screen_);
  const std::optional<QString> ten = co_await job;
  if (!self || !self->hien_ || !ten) co_return;
  self->snack(ngon_ngu::tr("Saved customer category \"{0}\"", {*ten}));
}

QCoro::Task<> PosScreenState::addCategory() {
  QPointer<PosScreenState> self(this);
  auto allowed = choPhep(caiDatQuan.suaHangHoa(), QStringLiteral("add or edit products"));
  // The permission is awaited first and the screen tested after it, since the screen can go while
  // the answer is pending. A refusal ends here, before the dialog opens.
  if (!co_await allowed || !self || !self->hien_) co_return;
  auto job = mbh_them::themNhomMonMbh(self->screen_);
  const std::optional<QString> ten = co_await job;
  if (!self || !self->hien_ || !ten) co_return;
  self->snack(ngon_ngu::tr("Saved category \"{0}\"", {*ten}));
}
