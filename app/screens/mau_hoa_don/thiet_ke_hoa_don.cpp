/*
 * Runs the template design screen, from the opening call to the result handed back.
 * hienThietKeHoaDon() puts a ThietKeHoaDon into a frame and waits for it to close. Inside, the
 * buttons change the state st_ and then call veLai(), which brings the bar and the editor into
 * line with it. Actions that ask or print are coroutines, so they check after each wait that the
 * widget still exists. Only luu() fills the shared result and closes the frame with true; closing
 * in another way gives the caller nothing.
 */
#include "screens/mau_hoa_don/thiet_ke_hoa_don.h"

#include <memory>

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "platform/chon_tep.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/mau_hoa_don/phan_tu_mau.h"
#include "screens/mau_hoa_don/trinh_sua_mau_hoa_don.h"
#include "screens/pos_screen/phan_tu.h"

namespace mau_hoa_don {

namespace {

// Numbered from UserRole + 1 because UserRole itself holds the template id, stored by addItem()
// and read back when an entry is chosen.
constexpr int kVaiTroGiay = Qt::UserRole + 1;
constexpr int kVaiTroDung = Qt::UserRole + 2;

// An entry of the template list: a green printer symbol on the template used for printing,
// the name in bold, "  ·  " and the paper in smaller grey text.
class MucMauVe : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    p->save();
    if (o.state & QStyle::State_Selected) p->fillRect(o.rect, PosMau::nenTro());
    QRect r = o.rect.adjusted(8, 0, -8, 0);
    if (index.data(kVaiTroDung).toBool()) {
      p->setFont(bieu_tuong::font(16));
      p->setPen(xanhLa());
      p->drawText(QRect(r.left(), r.top(), 20, r.height()), Qt::AlignCenter, QString(QChar(char16_t(ma::in))));
    }
    // The 24 px are left free whether or not the symbol is drawn, so all names start at the same
    // place.
    r.setLeft(r.left() + 24);
    QFont bold = o.font;
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(PosMau::chu());
    const QString name = index.data(Qt::DisplayRole).toString();
    p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, name);
    // Measured in the bold font the name was drawn with, so the paper text begins right where the
    // name ends.
    const int w = QFontMetrics(bold).horizontalAdvance(name);
    QFont small = o.font;
    small.setPointSizeF(o.font.pointSizeF() * 0.85);
    p->setFont(small);
    p->setPen(PosMau::chu54());
    p->drawText(r.adjusted(w, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                QStringLiteral("  ·  ") + index.data(kVaiTroGiay).toString());
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), 30));
    // The base hint knows only the display text; the extra 90 px make room for the symbol column
    // and the paper text that paint() adds.
    s.setWidth(s.width() + 90);
    return s;
  }
};

// The badge of the template used for printing.
QWidget* huyHieuIn() {
  auto* w = new QWidget();
  w->setObjectName(QStringLiteral("vpDungIn"));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(10, 4, 12, 4);
  row->setSpacing(6);
  auto* icon = new NutIcon(ma::in, 16, {});
  icon->setFixedSize(20, 20);
  icon->datMau([] { return QColor(Qt::white); });
  auto* t = new Text(QStringLiteral("Used by the bill printer"));
  t->setCo(13);
  t->setDam(QFont::Bold);
  t->setMau(QColor(Qt::white));
  row->addWidget(icon);
  row->addWidget(t);
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor(0xFF16A34A));
  w->setPalette(pal);
  return w;
}

// The file dialog of the logo choice: a Qt file dialog over the active window, awaited.
QCoro::Task<std::optional<QString>> chonTepQt(QString title, QString filter) {
  // The parameters are taken by value because the coroutine outlives the call that started it;
  // references could dangle after the first wait.
  auto* d = new QFileDialog(mo_nhanh::cuaSoCua(nullptr), NgonNgu::dich(title), QString(), filter);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setFileMode(QFileDialog::ExistingFile);
  d->setAcceptMode(QFileDialog::AcceptOpen);
  // The choice is kept as the dialog makes it: the dialog deletes itself as it closes, before
  // the wait below resumes.
  auto chon = std::make_shared<std::optional<QString>>();
  // The lambda shares ownership of the result, so the path can still be read once the dialog is
  // gone.
  QObject::connect(d, &QFileDialog::fileSelected, d, [chon](const QString& path) {
    if (!path.isEmpty()) *chon = path;
  });
  d->open();
  auto wait = mo_nhanh::choHop(d);
  const int code = co_await wait;
  if (code != QDialog::Accepted) co_return std::nullopt;
  co_return *chon;
}

}  // namespace

ThietKeHoaDon::ThietKeHoaDon(const ThuVienMau& thuVien, const MauHoaDon& phieuBep, HoaDonThu values, InThuFn inThuFn,
                             bool batDauBep, QWidget* parent)
    : QWidget(parent), st_(thuVien, phieuBep, batDauBep), values_(std::move(values)), inThuFn_(std::move(inThuFn)) {
  setObjectName(QStringLiteral("vpThietKeHoaDon"));
  col_ = new QVBoxLayout(this);
  col_->setContentsMargins(10, 8, 10, 6);
  col_->setSpacing(6);
  thanh_ = new QGridLayout();
  thanh_->setHorizontalSpacing(10);
  thanh_->setVerticalSpacing(6);
  // The segment values "hd" and "bep" are the same strings that veLai() uses to set the highlight;
  // a change here must be made there too.
  loai_ = phanDoan({{"hd", "Invoice"}, {"bep", "Kitchen ticket"}}, st_.laBep ? "bep" : "hd",
                   [this](const QString& v) { chonLoai(v == QLatin1String("bep")); });
  loai_->setObjectName(QStringLiteral("vpLoaiMau"));
  thanh_->addWidget(loai_, 0, 0, Qt::AlignLeft);
  thanhHd_ = new QWidget();
  auto* hd = new QHBoxLayout(thanhHd_);
  hd->setContentsMargins(0, 0, 0, 0);
  hd->setSpacing(8);
  auto* label = new Text(QStringLiteral("Template"));
  label->setCo(13);
  label->setMau([] { return PosMau::chu70(); });
  hd->addWidget(label);
  ds_ = new QComboBox();
  ds_->setObjectName(QStringLiteral("vpDsMau"));
  // A view does not take ownership of its delegate, so the combo box is made its parent to have it
  // deleted.
  ds_->setItemDelegate(new MucMauVe(ds_));
  ds_->setMinimumWidth(220);
  ds_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated comes from the user's choice only, unlike currentIndexChanged, so refilling the list
  // in veLai() does not count as choosing a template.
  connect(ds_, &QComboBox::activated, this, [this](int i) { chonMau(ds_->itemData(i).toString()); });
  hd->addWidget(ds_);
  huyHieu_ = huyHieuIn();
  hd->addWidget(huyHieu_);
  auto* dung = khung_man_hinh::nutKhung(QStringLiteral("Use this template for printing"), [this] { dungDeIn(); },
                                         [] { return PosMau::panel2(); });
  dung->setObjectName(QStringLiteral("vpDungDeIn"));
  nutDung_ = dung;
  hd->addWidget(nutDung_);
  const QList<std::tuple<bieu_tuong::Ma, const char*, const char*, std::function<void()>>> actions{
      {ma::moi, "New template", "vpMauMoi", [this] { app::chayNen(moi(false)); }},
      {ma::saoChep, "Duplicate this template", "vpNhanBan", [this] { app::chayNen(moi(true)); }},
      {ma::sua, "Rename", "vpDoiTen", [this] { app::chayNen(doiTen()); }},
      {ma::xoa, "Delete this template", "vpXoaMau", [this] { app::chayNen(xoa()); }}};
  for (const auto& [icon, tip, name, action] : actions) {
    auto* b = nutO(icon, action);
    b->setToolTip(NgonNgu::dich(QString::fromLatin1(tip)));
    b->setObjectName(QString::fromLatin1(name));
    if (icon == ma::xoa) b->datMau([] { return doXoa(); });
    hd->addWidget(b);
  }
  thanh_->addWidget(thanhHd_, 0, 1, Qt::AlignLeft);
  // The empty third column takes the spare width, which keeps the first two together on the left.
  thanh_->setColumnStretch(2, 1);
  col_->addLayout(thanh_);
  auto* line = new QWidget();
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, PosMau::line());
  line->setPalette(pal);
  col_->addWidget(line);
  tinNhan_ = new Text();
  tinNhan_->setObjectName(QStringLiteral("vpTinNhan"));
  tinNhan_->setCo(14);
  tinNhan_->setDam(QFont::DemiBold);
  tinNhan_->setCanh(Qt::AlignCenter);
  tinNhan_->setMau([] { return PosMau::chuThongDiep(); });
  tinNhan_->setAutoFillBackground(true);
  QPalette tp = tinNhan_->palette();
  tp.setColor(QPalette::Window, PosMau::nenThongDiep());
  tinNhan_->setPalette(tp);
  tinNhan_->setContentsMargins(0, 8, 0, 8);
  tinNhan_->hide();
  // This button and luu_ are not placed in the widget's own layout; hienThietKeHoaDon() passes
  // them to the frame. They are made before veLai() runs, since it already uses inThu_.
  inThu_ = khung_man_hinh::nutKhung(QStringLiteral("Print test"), [this] { app::chayNen(this->inThu()); },
                                     [] { return QColor::fromRgba(0xFF1877F2); });
  inThu_->setObjectName(QStringLiteral("vpInThu"));
  luu_ = khung_man_hinh::nutLuu([this] { luu(); });
  // Runs while col_ holds just the bar at 0 and the line at 1, so the editor goes in at 2. The
  // message label is added afterwards and therefore ends up below the editor.
  veLai();
  col_->addWidget(tinNhan_);
}

void ThietKeHoaDon::datKhung(KhungManHinh* khung) { khung_ = khung; }

void ThietKeHoaDon::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The bar wraps: the template's part goes under the kind choice when the row is too narrow.
  const bool hep = width() < loai_->sizeHint().width() + thanhHd_->sizeHint().width() + 40;
  // Resizing sends many events; the grid is touched only when the limit is crossed. With hints of
  // 160 and 700 the limit is 900, so a width of 880 wraps and 920 does not.
  if (hep == xuongDong_) return;
  xuongDong_ = hep;
  // Taken out of its old cell first, so the grid does not hold the widget twice. Wrapped, it spans
  // all three columns of the second row.
  thanh_->removeWidget(thanhHd_);
  if (hep) thanh_->addWidget(thanhHd_, 1, 0, 1, 3, Qt::AlignLeft);
  else thanh_->addWidget(thanhHd_, 0, 1, Qt::AlignLeft);
}

// Redraws everything from st_, so it has to follow each change of st_. The editor calls it as well
// after its own changes; as long as the identity of the shown template stays the same the editor
// is kept, and with it the cursor and focus.
void ThietKeHoaDon::veLai() {
  loai_->datGiaTri(st_.laBep ? QStringLiteral("bep") : QStringLiteral("hd"));
  thanhHd_->setVisible(!st_.laBep);
  inThu_->setVisible(!st_.laBep);
  if (auto* t = qobject_cast<Text*>(inThu_->noiDung()))
    t->setText(st_.dangIn ? QStringLiteral("Printing…") : QStringLiteral("Print test"));
  if (!st_.laBep) {
    // The list is refilled from the start, and the blocker keeps clear() and setCurrentIndex()
    // from sending signals about the passing states.
    const QSignalBlocker block(ds_);
    ds_->clear();
    for (const MauHoaDon& m : st_.tv.ds) {
      ds_->addItem(m.ten, m.id);
      ds_->setItemData(ds_->count() - 1, m.khoGiay, kVaiTroGiay);
      ds_->setItemData(ds_->count() - 1, m.id == st_.tv.dung, kVaiTroDung);
    }
    ds_->setCurrentIndex(ds_->findData(st_.mau().id));
    huyHieu_->setVisible(st_.laDangDung());
    nutDung_->setVisible(!st_.laDangDung());
  }
  const QString id = st_.danhTinh();
  // The second test covers the first call, when no editor exists yet.
  if (id != danhTinh_ || !sua_) {
    danhTinh_ = id;
    if (sua_) {
      col_->removeWidget(sua_);
      delete sua_;  // it holds a reference into the library: it goes before the library changes again
    }
    sua_ = new TrinhSuaMauHoaDon(st_.dangXem(), values_, [this] { veLai(); });
    sua_->datBao([this](const QString& t) { bao(t); });
    col_->insertWidget(2, sua_, 1);
  }
}

void ThietKeHoaDon::bao(const QString& text) {
  tinGoc_ = text;
  tinNhan_->setText(text);
  tinNhan_->show();
  // Each message takes a new number, and its timer hides the label only if that number is still
  // the latest. A message at 0 s gets 1 and another at 3 s gets 2; the first timer fires at 4 s,
  // sees 2 and does nothing, so the second message stays until 7 s.
  const int the = ++tinThe_;
  QPointer<ThietKeHoaDon> self(this);
  QTimer::singleShot(4000, this, [self, the] {
    if (self && self->tinThe_ == the) self->tinNhan_->hide();
  });
}

// Returns the text as it was given to bao(), not as the label shows it. isVisibleTo() asks whether
// the label itself is hidden, so the answer holds even before the window is on screen.
QString ThietKeHoaDon::tinNhan() const { return tinNhan_->isVisibleTo(this) ? tinGoc_ : QString(); }

void ThietKeHoaDon::chonLoai(bool bep) {
  st_.laBep = bep;
  veLai();
}

void ThietKeHoaDon::chonMau(const QString& id) {
  st_.dangSua = id;
  veLai();
}

void ThietKeHoaDon::dungDeIn() {
  st_.dungDeIn();
  veLai();
}

QCoro::Task<std::optional<QString>> ThietKeHoaDon::hoiTen(QString title, QString proposed) {
  // title and proposed are copied into the builder, so it does not depend on the coroutine's own
  // variables.
  auto builder = [title, proposed](mo_nhanh::LopHop*) -> QWidget* {
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* t = phan_tu::chu(title, 18, QFont::Bold, [] { return PosMau::chu(); });
    col->addWidget(t);
    auto* label = phan_tu::chu(QStringLiteral("Template name"), 13, QFont::Normal, [] { return PosMau::chu70(); });
    col->addWidget(label);
    auto* field = new QLineEdit(proposed);
    field->setObjectName(QStringLiteral("vpTenMau"));
    field->setMaxLength(40);
    field->setMinimumWidth(320);
    col->addWidget(field);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [content] { mo_nhanh::dong(content); }));
    auto* save = khung_man_hinh::nutLuu([content, field] { mo_nhanh::dong(content, field->text()); });
    save->setObjectName(QStringLiteral("vpLuuTen"));
    buttons->addWidget(save);
    col->addLayout(buttons);
    QObject::connect(field, &QLineEdit::returnPressed, content, [content, field] { mo_nhanh::dong(content, field->text()); });
    // Delayed to the event loop so that the field is part of the dialog by then. Selecting
    // everything lets the user type over the proposed name at once.
    QTimer::singleShot(0, field, [field] {
      field->setFocus();
      field->selectAll();
    });
    return phan_tu::hopTron(content);
  };
  auto dialog = mo_nhanh::hopThoai(builder, this);
  const std::optional<QVariant> answer = co_await dialog;
  // No answer means cancelled and is kept apart from an empty name, which still goes through
  // tenHopLe().
  if (!answer) co_return std::nullopt;
  co_return ThietKeMau::tenHopLe(answer->toString());
}

QCoro::Task<> ThietKeHoaDon::moi(bool nhanBan) {
  if (!st_.themDuoc()) {
    bao(ngon_ngu::dien(QStringLiteral("At most {0} templates."), {ThietKeMau::kSoMauToiDa}));
    co_return;
  }
  QPointer<ThietKeHoaDon> self(this);
  auto ask = hoiTen(nhanBan ? NgonNgu::dich("Duplicate template") : NgonNgu::dich("New template"), st_.tenDeXuat(nhanBan));
  const std::optional<QString> name = co_await ask;
  // Room for another template is tested again, because the library may have filled up while the
  // dialog was open.
  if (!self || !name || !self->st_.themDuoc()) co_return;
  self->st_.them(*name, nhanBan);
  self->veLai();
}

QCoro::Task<> ThietKeHoaDon::doiTen() {
  QPointer<ThietKeHoaDon> self(this);
  // The id is noted before the wait and used to find the template afterwards, so the name goes to
  // the one asked about even if another is selected by then. If that id is gone, no name changes.
  const QString id = st_.mau().id;
  auto ask = hoiTen(NgonNgu::dich("Rename template"), st_.mau().ten);
  const std::optional<QString> name = co_await ask;
  if (!self || !name) co_return;
  for (MauHoaDon& m : self->st_.tv.ds)
    if (m.id == id) m.ten = *name;
  self->veLai();
}

QCoro::Task<> ThietKeHoaDon::xoa() {
  if (st_.laDangDung()) {
    bao(QStringLiteral("This template is used for printing — choose another one for printing first."));
    co_return;
  }
  QPointer<ThietKeHoaDon> self(this);
  const QString id = st_.mau().id;
  const QString title = ngon_ngu::tr("Delete template \"{0}\"?", {st_.mau().ten});
  auto builder = [title](mo_nhanh::LopHop*) -> QWidget* {
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);
    col->addWidget(phan_tu::chu(title, 18, QFont::Bold, [] { return PosMau::chu(); }));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Cancel answers false and Delete true; a dialog closed without any answer is treated like
    // Cancel below.
    buttons->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [content] { mo_nhanh::dong(content, false); }));
    auto* del = khung_man_hinh::nutKhung(QStringLiteral("Delete"), [content] { mo_nhanh::dong(content, true); },
                                         [] { return doXoa(); });
    del->setObjectName(QStringLiteral("vpXacNhanXoa"));
    buttons->addWidget(del);
    col->addLayout(buttons);
    return phan_tu::hopTron(content);
  };
  auto dialog = mo_nhanh::hopThoai(builder, this);
  const std::optional<QVariant> answer = co_await dialog;
  if (!self || !answer || !answer->toBool()) co_return;
  // The template asked about, even if the one shown changed meanwhile.
  self->st_.dangSua = id;
  if (!self->st_.xoa()) co_return;
  self->veLai();
}

QCoro::Task<> ThietKeHoaDon::inThu() {
  // batDauIn() comes after the kind test, so a kitchen ticket never marks a print as started. A
  // false result means that no print may start now, and the click is dropped.
  if (st_.laBep || !st_.batDauIn()) co_return;
  // Redrawn before the wait, so the button reads "Printing…" for as long as the job runs.
  veLai();
  QPointer<ThietKeHoaDon> self(this);
  // Empty means success. It is filled either by the job's own answer or from an exception, so both
  // kinds of failure end in the same message.
  std::optional<QString> loi;
  try {
    if (inThuFn_) {
      auto job = inThuFn_(st_.mau());
      loi = co_await job;
    }
  } catch (const app::DaHuy&) {
    // A cancellation is passed on to whoever awaits this task, so it is not shown as a printer
    // error.
    throw;
  } catch (const std::exception& e) {
    loi = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // The printing state is ended before veLai(), which then puts "Print test" back on the button.
  self->st_.xongIn();
  self->veLai();
  if (loi) self->bao(ngon_ngu::dien(QStringLiteral("Printer error: {0}"), {*loi}));
}

// The result is written before the frame is closed, because closing lets hienThietKeHoaDon() go on
// and read it. If the library cannot be saved, the screen stays open with a message and the result
// is untouched.
void ThietKeHoaDon::luu() {
  if (!st_.luuDuoc()) {
    bao(QStringLiteral("Too many templates to sync — delete one first."));
    return;
  }
  *ketQua_ = st_.ketQua();
  if (khung_) khung_->dong(QVariant(true));
}

QCoro::Task<std::optional<KetQuaThietKe>> hienThietKeHoaDon(QWidget* context, MauHoaDon phieuBep, HoaDonThu values,
                                                            InThuFn inThu, bool batDauBep, ThuVienMau thuVien) {
  // Set only when no file chooser is installed yet, so one supplied earlier stays in use.
  if (!chon_tep::hop()) chon_tep::hop() = chonTepQt;
  if (thuVien.ds.isEmpty()) {
    // A library always holds its template in use.
    MauHoaDon m = MauHoaDon::macDinh();
    thuVien.khopDangDung(m);
  }
  auto* body = new ThietKeHoaDon(thuVien, phieuBep, std::move(values), std::move(inThu), batDauBep);
  // Taken before the page opens, so the result can be read after the close without going through
  // body, which may be gone with its page.
  const auto result = body->ketQuaChung();
  auto* page = new KhungManHinh(QStringLiteral("Design invoice template"), body, {body->nutInThu(), body->nutLuu()});
  page->setObjectName(QStringLiteral("vpKhungThietKe"));
  // Without the frame, luu() would store the result but have nothing to close, and the wait below
  // would go on.
  body->datKhung(page);
  auto shown = khung_man_hinh::moManHinh(page, context);
  const std::optional<QVariant> closed = co_await shown;
  // True comes from luu() alone; any other close returns nothing, and the changes made on the
  // screen are dropped.
  if (!closed || !closed->toBool()) co_return std::nullopt;
  co_return *result;
}

}  // namespace mau_hoa_don
