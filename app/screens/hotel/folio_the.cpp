/*
 * Draws the room bill as separate cards: guest, note, changed charging, charges, totals and the
 * balance tile. Each builder reads a Folio once and returns a new widget without a parent, so a
 * changed bill needs newly built cards. The note card and the changed-charging card can be null,
 * and the caller has to check for that. Buttons change nothing themselves: they call the functions
 * in HanhDong, with a copy of the bill line where one is concerned. In the charges card the rows
 * come first and canCot then lines up their columns.
 */
#include "screens/hotel/folio_the.h"

#include <cmath>

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "base/money.h"
#include "hotel/folio_sua.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/bieu_tuong_phong.h"
#include "screens/kit/dong_goi.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;
using bieu_tuong::Ma;
namespace bt = bieu_tuong_phong;

namespace {

// Orange marks discounts and a written note, green marks money received, and red marks kitchen
// print trouble.
const QColor kCam = QColor::fromRgba(0xFFFFB74D);
const QColor kXanh = QColor::fromRgba(0xFF3FD24A);
const QColor kDo = QColor::fromRgba(0xFFFF6B6B);
// The true minus sign, put in front of amounts that are passed on as positive numbers.
const QString kTru = QStringLiteral("\u2212");

Text* chuThe(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}

// Takes the colour by value, so the caller's one keeps its own alpha. The scale is 0 to 255: 46
// gives about 18% opacity.
QColor mauA(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// The columns of the charges table after the description, with their least widths; a cell of
// one is at least as wide as the widest text of that column in the card (canCot).
enum Cot { kCotSl, kCotGia, kCotTien };
// Indexed by Cot, so the order must follow the enum: kCotTien is 2 and takes 80. A new column
// needs a width here too.
constexpr int kRongCot[] = {40, 70, 80};
// The property that marks a text as a cell and holds its column number; canCot finds cells by it
// alone.
const char* const kCot = "vpCot";

// Fixing the width also sets the minimum width, which canCot later reads as the floor of the
// column. A text that skips this function is not lined up.
Text* oCot(Text* c, Cot cot) {
  c->setFixedWidth(kRongCot[cot]);
  c->setProperty(kCot, int(cot));
  return c;
}

// A cell of a column, right-aligned unless told otherwise.
Text* o(const QString& t, Cot cot, Qt::Alignment canh = Qt::AlignRight, QFont::Weight w = QFont::Normal,
        std::function<QColor()> mau = {}) {
  // An empty colour function falls back to the dimmed text colour, so QTY and PRICE stay quieter
  // than AMOUNT.
  Text* c = chuThe(t, 12, w, mau ? mau : std::function<QColor()>([] { return PosMau::chu70(); }));
  c->setCanh(canh | Qt::AlignVCenter);
  return oCot(c, cot);
}

// Every cell of a column takes the width of the column's widest text, so that the rows stay
// aligned and a long amount ("1,000,000.00") is never cut.
void canCot(QWidget* card) {
  // The search goes through all levels, so cells in nested rows are found. It also returns titles
  // and notes, which carry no property and are passed over in both loops.
  const QList<Text*> cells = card->findChildren<Text*>();
  QMap<int, int> rong;
  for (Text* c : cells) {
    const QVariant k = c->property(kCot);
    // Takes the largest of the width so far, the least width and the width the text wants. In the
    // amount column, texts wanting 60 and 95 give max(80, 60) = 80 and then 95, so every amount
    // cell becomes 95 wide.
    if (k.isValid()) rong[k.toInt()] = std::max({rong.value(k.toInt()), c->minimumWidth(), c->sizeHint().width()});
  }
  for (Text* c : cells) {
    const QVariant k = c->property(kCot);
    if (k.isValid()) c->setFixedWidth(rong.value(k.toInt()));
  }
}

// The headings go through oCot like the cells below, so a wide amount widens its heading as well.
// The description takes the remaining space, which keeps the three fixed columns at the right
// edge.
QWidget* dauBang() {
  auto* w = new QWidget();
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 4);
  l->setSpacing(6);
  auto nhanCot = [](const char* t, Qt::Alignment canh) {
    Text* c = chuThe(QString::fromLatin1(t), 10, QFont::Bold, [] { return PosMau::chu54(); });
    c->setCanh(canh | Qt::AlignVCenter);
    return c;
  };
  l->addWidget(nhanCot("DESCRIPTION", Qt::AlignLeft), 1);
  l->addWidget(oCot(nhanCot("QTY", Qt::AlignHCenter), kCotSl));
  l->addWidget(oCot(nhanCot("PRICE", Qt::AlignRight), kCotGia));
  l->addWidget(oCot(nhanCot("AMOUNT", Qt::AlignRight), kCotTien));
  return w;
}

// Heads a group with its sum. The colour, when given, applies to the icon and the sum but not to
// the title.
QWidget* dauNhom(Ma icon, const QString& title, const QString& amount, std::optional<QColor> mau = std::nullopt) {
  auto* w = new QWidget();
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 8, 0, 2);
  l->setSpacing(6);
  l->addWidget(phan_tu::icon(icon, [mau] { return mau ? *mau : PosMau::accent(); }, 16));
  l->addWidget(chuThe(title, 13, QFont::Bold, [] { return PosMau::chu(); }), 1);
  Text* a = chuThe(amount, 13, QFont::Bold, [mau] { return mau ? *mau : PosMau::chu(); });
  a->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  // The sum counts as a cell of the AMOUNT column, so it stands above the amounts of its lines and
  // its bold text has a say in the column's width.
  l->addWidget(oCot(a, kCotTien));
  return w;
}

// The parts of a row that may be missing. Empty texts leave their cell blank. The widgets in duoi
// and cuoi pass to the row that dongNhom builds, so one TuyDong serves one row only.
struct TuyDong {
  QString sl, gia, phu;
  QWidget* duoi = nullptr;
  std::optional<QColor> mauTien;
  QList<QWidget*> cuoi;
};

// A line row: a thin line above, the description with its sub-line and piece under it, the
// line buttons, then QTY, PRICE and AMOUNT.
QWidget* dongNhom(const QString& moTa, const QString& tienText, const TuyDong& t) {
  auto* w = new QWidget();
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(8, 0, 0, 0);
  col->setSpacing(0);
  auto* ke = new The([] { return PosMau::line(); });
  ke->setFixedHeight(1);
  col->addWidget(ke);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 5, 0, 5);
  row->setSpacing(6);
  auto* mo = new QVBoxLayout();
  mo->setSpacing(1);
  Text* d = chuThe(moTa, 13, QFont::Normal, [] { return PosMau::chu(); });
  d->setXuongDong(true);
  mo->addWidget(d);
  if (!t.phu.isEmpty()) mo->addWidget(chuThe(t.phu, 11, QFont::Normal, [] { return PosMau::chu54(); }));
  if (t.duoi) mo->addWidget(t.duoi, 0, Qt::AlignLeft);
  row->addLayout(mo, 1);
  for (QWidget* b : t.cuoi) row->addWidget(b, 0, Qt::AlignVCenter);
  // The cells are added even when their text is empty; leaving one out would shift the others out
  // of their columns.
  row->addWidget(o(t.sl, kCotSl, Qt::AlignHCenter));
  row->addWidget(o(t.gia, kCotGia));
  // Copied because the colour function lives on in the widget, while t belongs to the caller and
  // is gone after the row is built.
  const std::optional<QColor> m = t.mauTien;
  row->addWidget(o(tienText, kCotTien, Qt::AlignRight, QFont::DemiBold, [m] { return m ? *m : PosMau::chu(); }));
  col->addLayout(row);
  return w;
}

// The tip comes in untranslated and is translated here. The icon of 16 with margins of 5 on both
// sides needs 26, which fits the fixed 28 by 28.
QWidget* nutNho(Ma icon, const QString& tip, std::function<void()> bam, const QString& ten) {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(5, 5, 5, 5);
  l->addWidget(phan_tu::icon(icon, [] { return PosMau::chu54(); }, 16));
  NutBam* n = phan_tu::nutBam(box, std::move(bam), 14, 1, [] { return PosMau::tile(); });
  n->setFixedSize(28, 28);
  n->setToolTip(ngon_ngu::tr(tip));
  n->setObjectName(ten);
  return n;
}

QWidget* oGio(const QString& label, const QString& value, std::optional<QColor> mau = std::nullopt) {
  auto* w = new QWidget();
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(2);
  l->addWidget(chuThe(label, 11, QFont::Normal, [mau] { return mau ? *mau : PosMau::chu54(); }));
  // A missing value shows as a dash, so that the cell keeps its height beside its neighbours.
  l->addWidget(chuThe(value.isEmpty() ? QStringLiteral("—") : value, 14, QFont::Bold,
                      [mau] { return mau ? *mau : PosMau::chu(); }));
  return w;
}

QWidget* chip(const QString& text, std::function<QColor()> nen, std::function<QColor()> mau) {
  Text* t = chuThe(text, 12, QFont::Bold, std::move(mau));
  t->setContentsMargins(10, 4, 10, 4);
  auto* c = new The(std::move(nen), 12);
  auto* l = new QHBoxLayout(c);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(t);
  return c;
}

// The round avatar: the first letter of the name, or a person icon.
class Avatar : public QWidget {
 public:
  // Width and height are fixed and equal, so the ellipse drawn over rect() is a circle.
  explicit Avatar(QString chu) : chu_(std::move(chu)) { setFixedSize(44, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PosMau::tile());
    p.drawEllipse(rect());
    if (chu_.isEmpty()) {
      // The icon of 24 is centred in 44: (44 - 24) / 2 = 10. It is fetched for the pixel ratio of
      // the screen so that it stays sharp on dense displays.
      p.drawPixmap(QRect(10, 10, 24, 24), bieu_tuong::anh(Ma::nguoi, PosMau::chu70(), 24, devicePixelRatioF()));
      return;
    }
    QFont f = font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(PosMau::chu());
    p.drawText(rect(), Qt::AlignCenter, chu_);
  }

 private:
  QString chu_;
};

// The balance tile: the strong button decoration, flat palette colour in the flat palette.
class OConLaiW : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    nen_sang::TuyChonODai dam;
    dam.dam = true;
    TrangTri t = nen_sang::oDaiMau(PosMau::accent(), 6, dam);
    if (PosMau::laPhang()) {
      // Starts again from an empty decoration, so nothing that oDaiMau set is left over in the
      // flat palette; only the fill and the corner radius remain.
      t = TrangTri();
      t.nen = PosMau::panel2();
      t.bo = 6;
    }
    t.ve(p, QRectF(rect()));
  }
};

}  // namespace

namespace folio_the {

// The common frame of the cards. An empty colour function means the usual panel or line colour,
// and the content becomes a child of the card through the layout.
QWidget* the(QWidget* noiDung, std::function<QColor()> nen, std::function<QColor()> vien) {
  auto* w = new The(nen ? nen : std::function<QColor()>([] { return PosMau::panel2(); }), 16,
                    vien ? vien : std::function<QColor()>([] { return PosMau::line(); }));
  w->setObjectName(QStringLiteral("the"));
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(14, 12, 14, 12);
  l->addWidget(noiDung);
  return w;
}

QWidget* theKhach(const Folio& f) {
  auto* w = new QWidget();
  w->setObjectName(QStringLiteral("theKhach"));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  // value(0) gives an empty map when the stay has no guests. The name is then empty too, and the
  // card falls back to the walk-in title and the person icon.
  const QMap<QString, QString> chinh = f.dsKhach.value(0);
  // Trimmed so that a name of spaces alone counts as no name.
  const QString ten = chinh.value("name").trimmed();
  QStringList chiTiet;
  // Keeps this order and leaves out what is empty, so the joined line has no stray dots between
  // its parts.
  for (const char* k : {"phone", "nationality", "doc"})
    if (!chinh.value(k).isEmpty()) chiTiet << chinh.value(k);
  auto* tren = new QHBoxLayout();
  tren->setSpacing(12);
  tren->addWidget(new Avatar(ten.isEmpty() ? QString() : ten.left(1).toUpper()), 0, Qt::AlignTop);
  auto* giua = new QVBoxLayout();
  giua->setSpacing(2);
  Text* tt = chuThe(ten.isEmpty() ? ngon_ngu::tr(QStringLiteral("Walk-in guest")) : ten, 16, QFont::Bold,
                    [] { return PosMau::chu(); });
  tt->setObjectName(QStringLiteral("tenKhach"));
  tt->setTran(Text::Tran::BaCham);
  giua->addWidget(tt);
  if (!chiTiet.isEmpty()) giua->addWidget(chuThe(chiTiet.join(QStringLiteral("  ·  ")), 12, QFont::Normal, [] { return PosMau::chu54(); }));
  // Starts at 1 because the first guest already has the title line. Further guests without a name
  // get no line.
  for (qsizetype i = 1; i < f.dsKhach.size(); ++i)
    if (!f.dsKhach[i].value("name").isEmpty())
      giua->addWidget(chuThe(QStringLiteral("+ ") + f.dsKhach[i].value("name"), 12, QFont::Normal, [] { return PosMau::chu70(); }));
  tren->addLayout(giua, 1);
  auto* chips = new QWidget();
  auto* flow = new DongGoi(chips, 6, 6);
  if (!f.tenKieu.isEmpty())
    flow->addWidget(chip(ngon_ngu::tr(f.tenKieu), [] { return mauA(PosMau::accent(), 46); }, [] { return PosMau::accent(); }));
  flow->addWidget(chip(ngon_ngu::soNhieu(double(f.soNguoi), QStringLiteral("1 guest"), QStringLiteral("{0} guests")),
                       [] { return PosMau::tile(); }, [] { return PosMau::chu70(); }));
  // The limit makes the chips wrap onto a second row instead of squeezing the guest's name.
  chips->setMaximumWidth(200);
  tren->addWidget(chips, 0, Qt::AlignTop);
  col->addLayout(tren);
  auto* ke = new The([] { return PosMau::line(); });
  ke->setFixedHeight(1);
  col->addWidget(ke);
  auto* cot = new QHBoxLayout();
  cot->addWidget(oGio(ngon_ngu::tr(QStringLiteral("Check-in")), gio(f.tuLuc)), 1);
  // Measured against the clock at the moment of drawing, so the text stands still until the card
  // is built again.
  cot->addWidget(oGio(ngon_ngu::tr(QStringLiteral("Length of stay")), FolioPhong::daO(f, QDateTime::currentDateTime())), 1);
  // Checked out is tested first, so a stay that has ended shows its leaving time even if quaHan is
  // set. An overdue stay still shows the time it was due, but in the border colour of an overtime
  // room.
  if (f.traLuc)
    cot->addWidget(oGio(ngon_ngu::tr(QStringLiteral("Checked out")), gio(f.traLuc)), 1);
  else if (f.quaHan)
    cot->addWidget(oGio(ngon_ngu::tr(QStringLiteral("Overdue")), gio(f.hanTra), vienPhong(TrangThaiPhong::quaGio)), 1);
  else
    cot->addWidget(oGio(ngon_ngu::tr(QStringLiteral("Due out")), gio(f.hanTra)), 1);
  col->addLayout(cot);
  // The arrow in the text shows that the stay moved between rooms. A text like "101 → 203" gets
  // the extra row, while "101" alone does not.
  if (f.cacPhong.contains(QStringLiteral("→"))) {
    auto* r = new QHBoxLayout();
    r->setSpacing(6);
    r->addWidget(phan_tu::icon(bt::doiCho, [] { return PosMau::chu54(); }, 16));
    r->addWidget(chuThe(ngon_ngu::tr(QStringLiteral("Rooms {0}"), {f.cacPhong}), 12, QFont::Normal, [] { return PosMau::chu70(); }), 1);
    col->addLayout(r);
  }
  return the(w);
}

// An open stay gets the card even without a note, as an invitation to write one. A stay that is
// over gets it only to show an existing note, and otherwise the result is null.
QWidget* theGhiChu(const Folio& f, const HanhDong& h) {
  const bool co = !f.ghiChu.isEmpty();
  if (!f.dangO() && !co) return nullptr;
  auto* w = new QWidget();
  auto* wl = new QHBoxLayout(w);
  wl->setContentsMargins(0, 0, 0, 0);
  wl->setSpacing(10);
  wl->addWidget(phan_tu::icon(bt::ghiChu, [co] { return co ? kCam : PosMau::chu54(); }, 18), 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  col->addWidget(chuThe(QStringLiteral("NOTE"), 10, QFont::Bold, [] { return PosMau::chu54(); }));
  Text* t = chuThe(co ? f.ghiChu : ngon_ngu::tr(QStringLiteral("No note yet — tap to add one.")), 13, QFont::Normal,
                   [co] { return co ? PosMau::chu() : PosMau::chu54(); });
  t->setObjectName(QStringLiteral("chuGhiChu"));
  t->setXuongDong(true);
  col->addWidget(t);
  wl->addLayout(col, 1);
  if (f.dangO()) wl->addWidget(phan_tu::icon(co ? bt::sua : bt::cong, [] { return PosMau::chu54(); }, 18), 0, Qt::AlignTop);
  QWidget* card = the(w, [co] { return co ? mauA(kCam, 20) : PosMau::panel2(); },
                      [co] { return co ? mauA(kCam, 115) : PosMau::line(); });
  card->setObjectName(QStringLiteral("theGhiChu"));
  // The bare card comes back when the stay is over or no edit function was given. Otherwise a
  // button is wrapped around it, so the widget returned is the button and the name theGhiChu sits
  // on the card inside.
  if (!f.dangO() || !h.suaGhiChu) return card;
  return phan_tu::nutBam(card, h.suaGhiChu, 16);
}

// Null unless the stay is now charged in another way than it began.
QWidget* theDoiSang(const Folio& f) {
  if (!f.doiSang) return nullptr;
  auto* w = new QWidget();
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  l->addWidget(phan_tu::icon(bt::thongTin, [] { return PosMau::accent(); }, 18), 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  // The inner tr translates the name of the new charging before the outer one puts it into the
  // sentence.
  col->addWidget(chuThe(ngon_ngu::tr(QStringLiteral("Now charged as: {0}"), {ngon_ngu::tr(*f.doiSang)}), 13, QFont::Bold,
                        [] { return PosMau::accent(); }));
  if (f.lyDoDoi && !f.lyDoDoi->isEmpty()) {
    Text* t = chuThe(*f.lyDoDoi, 12, QFont::Normal, [] { return PosMau::chu70(); });
    t->setXuongDong(true);
    col->addWidget(t);
  }
  l->addLayout(col, 1);
  QWidget* c = the(w, [] { return mauA(PosMau::accent(), 20); }, [] { return mauA(PosMau::accent(), 89); });
  c->setObjectName(QStringLiteral("theDoiSang"));
  return c;
}

// khongRo separates a print whose outcome is not known from one that failed. Both labels call the
// same handler.
QWidget* nhanBepLoi(std::function<void()> bam, bool khongRo) {
  Text* t = chuThe(ngon_ngu::tr(khongRo ? QStringLiteral("Kitchen print not confirmed") : QStringLiteral("Kitchen print failed")), 11,
                   QFont::Bold, [] { return kDo; });
  t->setContentsMargins(8, 2, 8, 2);
  NutBam* n = phan_tu::nutBam(t, std::move(bam), 8, 1, [] { return mauA(kDo, 40); });
  n->setCursor(Qt::PointingHandCursor);
  n->setObjectName(QStringLiteral("nhanBepLoi"));
  return n;
}

// Builds the groups from top to bottom: room, services, discounts, payments. Each heading carries
// the group's sum from the folio, which is not added up again from the rows.
QWidget* theChiPhi(const Folio& f, const QList<MonBepPhong>& bepLoi, const HanhDong& h) {
  auto* w = new QWidget();
  w->setObjectName(QStringLiteral("theChiPhi"));
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  l->addWidget(dauBang());
  l->addWidget(dauNhom(Ma::giuong, ngon_ngu::tr(QStringLiteral("Room charge")), tien(f.tienPhong)));
  for (const DongTien& d : f.dongPhong) {
    TuyDong t;
    // Quantity and unit price are optional for a room line; the cell stays blank when one is
    // missing, which is not the same as a zero.
    if (d.sl) t.sl = folio_sua::soGon(*d.sl);
    if (d.gia) t.gia = tien(*d.gia);
    l->addWidget(dongNhom(so_do_phong::dichNhan(d.moTa), tien(d.tien), t));
  }
  // A price set by a manager gets its own line in the accent colour, with the system price below
  // it for comparison.
  if (f.giaSua) {
    TuyDong t;
    t.phu = ngon_ngu::tr(QStringLiteral("System price {0}"), {tien(f.giaHeThong.value_or(0))});
    t.mauTien = PosMau::accent();
    l->addWidget(dongNhom(ngon_ngu::tr(QStringLiteral("Overridden by a manager")), tien(*f.giaSua), t));
  }
  // Offered only while the guest is staying, since the surcharge can no longer be edited
  // afterwards.
  if (f.coNhanSom && f.dangO()) {
    // Without a set value the hotel rules apply. A set value shows by its kind: with "pt" a 50
    // reads "50%", otherwise it is formatted as money.
    QString v = ngon_ngu::tr(QStringLiteral("by the hotel rules"));
    if (f.nhanSomDat)
      v = f.nhanSomDat->kieu == QLatin1String("pt") ? folio_sua::soGon(f.nhanSomDat->gt) + QStringLiteral("%") : tien(f.nhanSomDat->gt);
    auto* r = new QWidget();
    auto* rl = new QHBoxLayout(r);
    rl->setContentsMargins(8, 4, 8, 4);
    rl->setSpacing(6);
    rl->addWidget(phan_tu::icon(bt::sua, [] { return PosMau::accent(); }, 16));
    rl->addWidget(chuThe(ngon_ngu::tr(QStringLiteral("Early check-in surcharge: {0}"), {v}), 13, QFont::Bold,
                         [] { return PosMau::accent(); }));
    QWidget* som = phan_tu::nutBam(r, h.nhanSom, 8);
    som->setObjectName(QStringLiteral("nutNhanSom"));
    l->addWidget(som, 0, Qt::AlignLeft);
  }
  l->addWidget(dauNhom(bt::phucVu, ngon_ngu::tr(QStringLiteral("Services & charges")), tien(f.tongDichVu())));
  bool coPhi = false, coGiam = false;
  // The conditional picks which of the two flags is set to true, so one pass finds out whether
  // there are charges and whether there are discounts.
  for (const PhiPhong& p : f.dsPhi) (p.laGiam() ? coGiam : coPhi) = true;
  if (!coPhi) {
    Text* t = chuThe(ngon_ngu::tr(QStringLiteral("None yet.")), 12, QFont::Normal, [] { return PosMau::chu54(); });
    t->setContentsMargins(8, 4, 0, 4);
    l->addWidget(t);
  }
  // Dishes without a cid have no line on the bill to hang a label on, so they get a row of their
  // own with no amount. Those with a cid are matched to their line in the next loop.
  for (const MonBepPhong& m : bepLoi) {
    if (m.cid) continue;
    TuyDong t;
    t.sl = QString::number(m.sl);
    t.duoi = nhanBepLoi(h.xuLyBepLoi, m.khongRo);
    l->addWidget(dongNhom(m.ten, QString(), t));
  }
  for (const PhiPhong& p : f.dsPhi) {
    // Discounts are kept back for their own group further down.
    if (p.laGiam()) continue;
    TuyDong t;
    t.sl = folio_sua::soGon(p.sl);
    t.gia = tien(p.gia);
    if (p.loai != QLatin1String("dich_vu")) t.phu = ngon_ngu::tr(p.tenLoai);
    // Stops at the first match because a row has room for one label; a second would replace the
    // pointer in t.duoi and never be placed.
    for (const MonBepPhong& m : bepLoi)
      if (m.cid && *m.cid == p.id) {
        t.duoi = nhanBepLoi(h.xuLyBepLoi, m.khongRo);
        break;
      }
    for (const QString& nut : FolioPhong::nutDong(f, p)) {
      // The English text doubles as the key, so it must stay the same as the one nutDong returns.
      // Any other text is treated as a move to another bill, and the translation happens only in
      // nutNho.
      const bool huy = nut == QLatin1String("Void this line");
      std::function<void(PhiPhong)> act = huy ? h.huyPhi : h.chuyenPhi;
      t.cuoi << nutNho(huy ? bt::thungRac : bt::doiCho, nut, [act, p] { if (act) act(p); },
                       (huy ? QStringLiteral("huyPhi-") : QStringLiteral("chuyenPhi-")) + QString::number(p.id));
    }
    l->addWidget(dongNhom(ngon_ngu::tr(p.moTa), tien(p.tien), t));
  }
  // A group discount is not among the lines of dsPhi, so it is tested by itself. giamDoan is
  // negative when there is one, and the group appears even if it is the only discount.
  if (coGiam || f.giamDoan < 0) {
    l->addWidget(dauNhom(bt::nhanGiam, ngon_ngu::tr(QStringLiteral("Discounts")), tien(f.tongGiam()), kCam));
    if (f.giamDoan < 0) {
      TuyDong t;
      t.phu = ngon_ngu::tr(QStringLiteral("Group discount"));
      t.mauTien = kCam;
      l->addWidget(dongNhom(ngon_ngu::tr(QStringLiteral("Group rate: {0}% off the room charge"), {folio_sua::soGon(f.tyLeGiamDoan)}),
                            tien(f.giamDoan), t));
    }
    for (const PhiPhong& p : f.dsPhi) {
      if (!p.laGiam()) continue;
      TuyDong t;
      t.phu = ngon_ngu::tr(p.tenLoai);
      t.mauTien = kCam;
      // A discount can be voided only while the stay is open; later the row shows without its
      // button.
      if (f.dangO())
        t.cuoi << nutNho(bt::thungRac, QStringLiteral("Void this line"), [a = h.huyPhi, p] { if (a) a(p); },
                         QStringLiteral("huyPhi-") + QString::number(p.id));
      l->addWidget(dongNhom(ngon_ngu::tr(p.moTa), tien(p.tien), t));
    }
  }
  // Payments reduce the balance, so they get the minus sign and the green. With nothing paid the
  // heading shows a plain zero, without a sign.
  if (f.daThu > 0) l->addWidget(dauNhom(bt::tienMat, ngon_ngu::tr(QStringLiteral("Paid")), kTru + tien(f.daThu), kXanh));
  else l->addWidget(dauNhom(bt::tienMat, ngon_ngu::tr(QStringLiteral("Paid")), tien(0)));
  if (f.dsThu.isEmpty()) {
    Text* t = chuThe(ngon_ngu::tr(QStringLiteral("Nothing yet.")), 12, QFont::Normal, [] { return PosMau::chu54(); });
    t->setContentsMargins(8, 4, 0, 4);
    l->addWidget(t);
  }
  for (const TienDaThu& p : f.dsThu) {
    QStringList phu;
    // The time is left out when the server's text cannot be read as one, and the note then stands
    // alone.
    if (const std::optional<QDateTime> luc = so_do_phong::gioMayChu(p.luc)) phu << luc->toString(QStringLiteral("dd/MM HH:mm"));
    if (!p.ghiChu.isEmpty()) phu << p.ghiChu;
    TuyDong t;
    t.phu = phu.join(QStringLiteral("  ·  "));
    t.mauTien = kXanh;
    l->addWidget(dongNhom(ngon_ngu::tr(p.cach), kTru + tien(p.tien), t));
  }
  // Must come after the last row, because canCot measures only the cells that exist by then. A row
  // added later would keep the least widths.
  canCot(w);
  return the(w);
}

// The short sum of the bill, in the order in which it adds up: charges, discounts, VAT, total, and
// then what was paid.
QWidget* theTongKet(const Folio& f) {
  auto* w = new QWidget();
  w->setObjectName(QStringLiteral("theTongKet"));
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  l->addWidget(dongSo(QStringLiteral("Room charge"), tien(f.tienPhong)));
  l->addWidget(dongSo(QStringLiteral("Services & charges"), tien(f.tongDichVu())));
  // tongGiam() is negative, so it is turned round before the sign goes in front: -50 becomes 50
  // and shows with one minus, not two.
  if (f.tongGiam() < 0) l->addWidget(dongSo(QStringLiteral("Discounts"), kTru + tien(-f.tongGiam()), 13.5, false, kCam));
  if (f.coVat) l->addWidget(dongSo(ngon_ngu::tr(QStringLiteral("VAT {0}% (room)"), {folio_sua::soGon(f.tyLeVat)}), tien(f.tienVat)));
  auto* ke = new The([] { return PosMau::line(); });
  ke->setFixedHeight(1);
  l->addSpacing(4);
  l->addWidget(ke);
  l->addSpacing(4);
  l->addWidget(dongSo(QStringLiteral("Total"), tien(f.tong), 16, true));
  if (f.daThu > 0) l->addWidget(dongSo(QStringLiteral("Paid"), kTru + tien(f.daThu), 13.5, false, kXanh));
  else l->addWidget(dongSo(QStringLiteral("Paid"), tien(0)));
  // While the stay is open the total is only a snapshot, so the line names the moment tinhDen up
  // to which it was worked out.
  if (f.dangO()) {
    auto* r = new QHBoxLayout();
    r->setContentsMargins(0, 6, 0, 0);
    r->setSpacing(6);
    r->addWidget(phan_tu::icon(bt::dongHo, [] { return PosMau::chu54(); }, 14), 0, Qt::AlignTop);
    Text* t = chuThe(ngon_ngu::tr(QStringLiteral("As of {0} — the room charge keeps running until check-out."), {gio(f.tinhDen)}), 11,
                     QFont::Normal, [] { return PosMau::chu54(); });
    t->setXuongDong(true);
    r->addWidget(t, 1);
    l->addLayout(r);
  }
  return the(w);
}

QWidget* oConLai(const Folio& f) {
  // The label and the amount are chosen together from the balance. The amount arrives as finished
  // text, so only the label is translated.
  const auto [nhanCon, soCon] = FolioPhong::oConLai(f.conLai);
  auto* tile = new OConLaiW();
  tile->setObjectName(QStringLiteral("oConLai"));
  auto* tl = new QHBoxLayout(tile);
  tl->setContentsMargins(14, 10, 14, 10);
  // White is fixed here and not taken from the palette, because the tile paints its own
  // background.
  Text* tn = chuThe(ngon_ngu::tr(nhanCon), 12, QFont::ExtraBold, [] { return QColor(255, 255, 255, 204); });
  tn->setObjectName(QStringLiteral("nhanConLai"));
  tl->addWidget(tn, 1);
  Text* ts = chuThe(soCon, 22, QFont::ExtraBold, [] { return QColor(Qt::white); });
  ts->setObjectName(QStringLiteral("soConLai"));
  tl->addWidget(ts);
  return tile;
}

}  // namespace folio_the
