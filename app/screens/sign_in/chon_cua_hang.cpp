/*
 * Builds the store picker as a dialog with a title, a search field, a list and one closing button.
 * The two public forms only fill a TuyChon and hand it to hienHop, which has taoHop build the box
 * and waits until it closes. Each row carries the place of its store in the caller's list, not its
 * position on screen, so a filtered or sorted list still leads back to the right store. That place
 * comes back as a QVariant through mo_nhanh::dong and is checked against the list before a store
 * is returned.
 */
#include "screens/sign_in/chon_cua_hang.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/theme.h"

namespace chon_cua_hang {

namespace {

// The places in ds of the stores shown, in the order shown.
QList<int> locChiSo(const QList<CuaHangChon>& ds, std::optional<qint64> lanTruoc, const QString& tim, bool sapXep) {
  // Both sides are compared in lower case, so " q001 " finds a store called "Q001 Centre". A text
  // of blanks only becomes empty here and lets every store through.
  const QString q = tim.trimmed().toLower();
  QList<int> out;
  for (int i = 0; i < ds.size(); ++i)
    if (q.isEmpty() || ds[i].ten.toLower().contains(q)) out << i;
  if (!sapXep) return out;
  // The sort moves indices, not stores, and is stable: names that differ only in case keep the
  // order of the caller's list.
  std::stable_sort(out.begin(), out.end(), [&](int ia, int ib) {
    const CuaHangChon &a = ds[ia], &b = ds[ib];
    // With lanTruoc 7 and the stores 3 "An", 7 "Binh" and 9 "Chi", the ids come out as 7, 3, 9.
    // Without lanTruoc both flags are false and the name alone decides.
    const bool la = lanTruoc && a.id == *lanTruoc, lb = lanTruoc && b.id == *lanTruoc;
    if (la != lb) return la;
    return a.ten.toLower() < b.ten.toLower();  // QString compares UTF-16 code units
  });
  return out;
}

}  // namespace

// Gives the same stores in the same order as the dialog's list, because both go through locChiSo;
// here the indices are turned into copies of the stores.
QList<CuaHangChon> loc(const QList<CuaHangChon>& ds, std::optional<qint64> lanTruoc, const QString& tim,
                       bool sapXep) {
  QList<CuaHangChon> out;
  for (int i : locChiSo(ds, lanTruoc, tim, sapXep)) out << ds[i];
  return out;
}

namespace {

// How a form looks: the store choice's fixed dark set, or the palette's dialog look.
struct Kieu {
  QString hop;      // style sheet of the box, its selector "#hopChonCuaHang"
  QString tieuDe;   // the title
  QString dong;     // the line under it
  QString tim;      // the search input's own style; empty: the box's
  QString ten;      // a store name
  QString ghiChu;   // the note of the store used last
  QColor iconTim, iconCuaHang, iconLanTruoc, muiTen;
  QMargins le;      // around a row's content
  int khoangDong;   // between a row's icon, names and chevron
  int khoangTim;    // between the search input and the list; -1: the layout's own
  int bo;           // corner radius of the box
};

Kieu kieuToi() {
  const auto c = [](const QColor& m) { return PosMau::css(m); };
  Kieu k;
  // The selectors start from the object name that taoHop gives the box, so the rules reach the box
  // and its children only. A numbered place may serve twice: %2 colours the border of the box and
  // the line between the rows.
  k.hop = QStringLiteral("#hopChonCuaHang { background: %1; border: 1px solid %2; border-radius: 14px; }"
                         "#hopChonCuaHang QLabel { color: %3; }"
                         "#hopChonCuaHang QListWidget { background: transparent; border: none; color: %3; font-size: 15pt; }"
                         "#hopChonCuaHang QListWidget::item { border-bottom: 1px solid %2; }"
                         "#hopChonCuaHang QListWidget::item:hover, #hopChonCuaHang QListWidget::item:selected { background: %4; }")
              .arg(c(MauChonCuaHang::nen()), c(MauChonCuaHang::vien()), c(MauChonCuaHang::chu()),
                   c(MauChonCuaHang::nenChon()));
  k.tieuDe = QStringLiteral("font-size: 19pt; font-weight: bold; color: %1;").arg(c(MauChonCuaHang::chu()));
  k.dong = QStringLiteral("font-size: 13pt; color: %1;").arg(c(MauChonCuaHang::chuPhu()));
  k.tim = QStringLiteral("background: %1; color: %2; border-radius: 8px; font-size: 15pt; padding: 6px;")
              .arg(c(MauChonCuaHang::oTim()), c(MauChonCuaHang::chuTim()));
  k.ten = QStringLiteral("color: %1; font-size: 15pt; font-weight: 600;").arg(c(MauChonCuaHang::chu()));
  k.ghiChu = QStringLiteral("color: %1; font-size: 11.5pt;").arg(c(MauChonCuaHang::lanTruoc()));
  k.iconTim = MauChonCuaHang::iconTim();
  k.iconCuaHang = MauChonCuaHang::chuPhu();
  k.iconLanTruoc = MauChonCuaHang::lanTruoc();
  k.muiTen = MauChonCuaHang::chuPhu();
  k.le = QMargins(10, 10, 10, 10);
  k.khoangDong = 12;
  k.khoangTim = 10;
  k.bo = 14;
  return k;
}

Kieu kieuBangMau() {
  const auto c = [](const QColor& m) { return PosMau::css(m); };
  Kieu k;
  // The search input gets its look from the QLineEdit rule in here. That is why k.tim stays empty
  // in this look, and taoHop then sets no style sheet on the input itself.
  k.hop = QStringLiteral("#hopChonCuaHang { background: %1; border: 1px solid %2; border-radius: 22px; }"
                         "#hopChonCuaHang QListWidget { background: transparent; border: none; color: %3; font-size: 15pt; }"
                         "#hopChonCuaHang QListWidget::item { border-bottom: 1px solid %2; }"
                         "#hopChonCuaHang QLineEdit { background: %4; color: %3; border: 1px solid %5; border-radius: 12px; padding: 6px; font-size: 15pt; }")
              .arg(c(PosMau::nenHop()), c(PosMau::vienKinh()), c(PosMau::chu()), c(PosMau::oNhap()), c(PosMau::vienO()));
  k.tieuDe = QStringLiteral("color: %1; font-size: 19pt; font-weight: bold;").arg(c(PosMau::chu()));
  k.dong = QStringLiteral("color: %1; font-size: 13pt;").arg(c(PosMau::chu70()));
  k.ten = QStringLiteral("color: %1; font-size: 15pt;").arg(c(PosMau::chu()));
  k.ghiChu = QStringLiteral("color: %1; font-size: 11.5pt;").arg(c(PosMau::accent()));
  k.iconTim = PosMau::iconTim();
  k.iconCuaHang = PosMau::chu70();
  k.iconLanTruoc = PosMau::accent();
  k.muiTen = PosMau::chu70();
  k.le = QMargins(7, 9, 4, 10);
  k.khoangDong = 6;
  k.khoangTim = -1;
  k.bo = 22;
  return k;
}

// One row: the shop icon, the name (and under it the note of the store used last), a chevron.
QWidget* dongCuaHang(const CuaHangChon& c, bool last, const TuyChon& tc, const Kieu& k, QWidget* parent) {
  auto* row = new QWidget(parent);
  // The row lies over its list item and would otherwise take the click; transparent to the mouse,
  // it lets the list see it and emit itemClicked.
  row->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* rl = new QHBoxLayout(row);
  rl->setContentsMargins(k.le);
  rl->setSpacing(k.khoangDong);
  rl->addWidget(bieu_tuong::nhan(bieu_tuong::Ma::cuaHang, last ? k.iconLanTruoc : k.iconCuaHang, 22, row));
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  auto* ten = new QLabel(c.ten, row);
  ten->setStyleSheet(k.ten);
  names->addWidget(ten);
  if (last) {
    auto* note = new QLabel(NgonNgu::dich("Used last time on this computer"), row);
    note->setObjectName("lanTruoc");
    note->setStyleSheet(k.ghiChu);
    names->addWidget(note);
  }
  // The names take all the spare width, which pushes the chevron to the right edge of the row.
  rl->addLayout(names, 1);
  if (tc.muiTen) rl->addWidget(bieu_tuong::nhan(bieu_tuong::Ma::muiTenPhai, k.muiTen, 22, row));
  return row;
}

// Builds the box and connects it. The box closes itself through mo_nhanh::dong, with an index when
// a row is clicked and without a value for the button.
QWidget* taoHop(mo_nhanh::LopHop* hop, const QList<CuaHangChon>& ds, const TuyChon& tc) {
  const Kieu k = tc.nenToi ? kieuToi() : kieuBangMau();
  auto* box = new QFrame(hop);
  box->setObjectName("hopChonCuaHang");
  box->setStyleSheet(k.hop);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(24, 22, 24, 18);
  auto* title = new QLabel(tc.tieuDe, box);
  title->setObjectName("title");
  title->setStyleSheet(k.tieuDe);
  col->addWidget(title);
  if (tc.dong) {
    auto* line = new QLabel(*tc.dong, box);
    line->setObjectName("dongMoTa");
    line->setWordWrap(true);
    line->setStyleSheet(k.dong);
    col->addWidget(line);
  }
  auto* body = new QWidget(box);
  // A fixed size keeps the dialog from growing and shrinking while the search changes the number
  // of rows.
  body->setFixedSize(tc.noiDung);
  auto* bcol = new QVBoxLayout(body);
  bcol->setContentsMargins(0, 0, 0, 0);
  if (k.khoangTim >= 0) bcol->setSpacing(k.khoangTim);
  auto* tim = new QLineEdit(body);
  tim->setObjectName("timCuaHang");
  tim->setPlaceholderText(tc.goiYTim);
  if (!k.tim.isEmpty()) tim->setStyleSheet(k.tim);
  tim->addAction(bieu_tuong::icon(bieu_tuong::Ma::tim, k.iconTim, 20), QLineEdit::LeadingPosition);
  bcol->addWidget(tim);
  auto* list = new QListWidget(body);
  list->setObjectName("dsCuaHang");
  bcol->addWidget(list, 1);
  // Stays null when the form has no text for an empty result; ve then leaves the empty list on
  // screen.
  QLabel* trong = nullptr;
  if (tc.khongCo) {
    trong = new QLabel(*tc.khongCo, body);
    trong->setObjectName("khongCo");
    trong->setAlignment(Qt::AlignCenter);
    bcol->addWidget(trong, 1);
  }
  col->addWidget(body);
  auto* nut = new QPushButton(tc.nut, box);
  nut->setObjectName("nutHuy");
  col->addWidget(nut, 0, Qt::AlignRight);

  // Everything is captured by copy, the list behind the reference ds included, because this runs
  // again on each change of the search text, long after taoHop has returned.
  auto ve = [=] {
    list->clear();
    const QList<int> shown = locChiSo(ds, tc.lanTruoc, tim->text(), tc.sapXep);
    for (int i : shown) {
      const CuaHangChon& c = ds[i];
      // The item keeps the name as its text and its place in ds; the row drawn over it shows the rest.
      auto* item = new QListWidgetItem(c.ten, list);
      item->setData(Qt::UserRole, i);
      // The row is drawn on top of the item, so the item's own text must not show through behind
      // it.
      item->setForeground(Qt::transparent);
      QWidget* row = dongCuaHang(c, tc.lanTruoc && c.id == *tc.lanTruoc, tc, k, list);
      // A list does not size an item by the widget set on it; without this hint the row would be
      // squeezed into the height of a plain text line.
      item->setSizeHint(row->sizeHint());
      list->setItemWidget(item, row);
    }
    if (trong) {
      // The list and the text have the same stretch and swap places, so the text fills the area
      // the list had.
      list->setVisible(!shown.isEmpty());
      trong->setVisible(shown.isEmpty());
    }
  };
  // The first fill is done by hand, since textChanged comes only once the text changes.
  ve();
  QObject::connect(tim, &QLineEdit::textChanged, box, ve);
  QObject::connect(list, &QListWidget::itemClicked, box,
                   [box](QListWidgetItem* it) { mo_nhanh::dong(box, it->data(Qt::UserRole)); });
  QObject::connect(nut, &QPushButton::clicked, box, [box] { mo_nhanh::dong(box); });
  // The box is still being built here, so the focus waits for the next turn of the event loop.
  // With the input as context nothing runs if it has gone by then.
  QTimer::singleShot(0, tim, [tim] { tim->setFocus(); });
  return box;
}

// Takes a QPointer, which turns null when the screen is destroyed, and looks at it when the
// question is due and not when the function was handed out. A hidden screen counts as gone.
QCoro::Task<std::optional<CuaHangChon>> neuConHien(QPointer<QWidget> context, QList<CuaHangChon> ds) {
  if (!context || !context->isVisible()) co_return std::nullopt;
  auto job = hienChonThietBi(context.data(), std::move(ds));
  co_return co_await job;
}

}  // namespace

// The list comes by value because it is read again after the wait; the builder has copies of its
// own.
QCoro::Task<std::optional<CuaHangChon>> hienHop(QWidget* context, QList<CuaHangChon> ds, TuyChon tuyChon) {
  auto job = mo_nhanh::hopThoai([ds, tuyChon](mo_nhanh::LopHop* hop) { return taoHop(hop, ds, tuyChon); }, context,
                                true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  const int i = r->toInt();
  // QList does not check an index in release builds, so a value outside the list ends as no
  // choice.
  if (i < 0 || i >= ds.size()) co_return std::nullopt;
  co_return ds[i];
}

// The line under the title reads ds.size(), so it must be filled before ds is moved into hienHop;
// afterwards the count could be 0.
QCoro::Task<std::optional<CuaHangChon>> hienChonCuaHang(QWidget* context, QList<CuaHangChon> ds,
                                                        std::optional<qint64> lanTruoc, QString tenDangNhap) {
  TuyChon tc;
  tc.tieuDe = NgonNgu::dich("Choose the store to sell in");
  tc.dong = ngon_ngu::tr("\"{0}\" manages {1} stores. Sales on this computer go to the store you pick now.",
                         {tenDangNhap, int(ds.size())});
  tc.noiDung = QSize(480, 460);
  tc.goiYTim = NgonNgu::dich("Search store (e.g. Q001)");
  tc.nut = NgonNgu::dich("Cancel");
  tc.khongCo = NgonNgu::dich("No store matches");
  tc.lanTruoc = lanTruoc;
  tc.sapXep = true;
  tc.muiTen = true;
  tc.nenToi = true;
  return hienHop(context, std::move(ds), std::move(tc));
}

// The options not set here keep their defaults: no line under the title, no store marked as used
// last, the given order, no chevrons and the palette's look.
QCoro::Task<std::optional<CuaHangChon>> hienChonThietBi(QWidget* context, QList<CuaHangChon> ds) {
  TuyChon tc;
  tc.tieuDe = NgonNgu::dich("Which store is this device in?");
  tc.noiDung = QSize(420, 420);
  tc.goiYTim = NgonNgu::dich("Search by store name (e.g. Q001)");
  tc.nut = NgonNgu::dich("Later");
  return hienHop(context, std::move(ds), std::move(tc));
}

// The returned function may be called much later, hence the QPointer in it instead of the bare
// pointer.
dang_nhap::ChonFn choThietBi(QWidget* context) {
  return [ctx = QPointer<QWidget>(context)](QList<CuaHangChon> ds) { return neuConHien(ctx, std::move(ds)); };
}

}  // namespace chon_cua_hang
