// The quick-add product form. The checks, the request body and the local rows are
// order/mon_moi's; this file holds the fields and runs the save.
#include "screens/quick_add/them_mon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "order/mon_moi.h"
#include "order/viec_tao.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/quick_add/mbh_them.h"
#include "services/toan_cuc.h"

using bieu_tuong::Ma;

namespace {

constexpr Ma kMonAn = Ma(0xe57a);  // fastfood
constexpr Ma kDichVu = Ma(0xeb49);  // room_service

// The form's state, shared by its fields, its buttons and its save.
struct FormMonMoi {
  QPointer<KhungThem> khung;
  // nhomMoi is the typed name of a new category; the category picked from the list is kept in
  // v.nhom.
  QPointer<QLineEdit> ten, gia, nhomMoi;
  // Page 0 is the category list and page 1 the text field for a new one. v.nhapNhomMoi must agree
  // with the page in view.
  QPointer<QStackedWidget> oNhom;
  QPointer<NutBam> nutDoiNhom;
  // The tab labels and, in trang, the tab pages: the same index in both lists belongs to the same
  // tab.
  QList<QPointer<Text>> the;
  QList<QPointer<QWidget>> trang;
  QList<LuaChon> nhom;  // the categories offered
  // The lists and check boxes write here as they change, while the three text fields are copied in
  // when a save starts.
  mon_moi::GiaTri v;
  bool ban = false;
  std::optional<QString> daLuu;  // the last saved name
  QList<QPointer<NutThem>> nutLuu;
};

QString chuMon(const QPointer<QLineEdit>& o) { return o ? o->text() : QString(); }

// Locks or unlocks the form as a whole: the save flag, the dialog and both save buttons. Every
// lock in luuMon needs its unlock on each path where the dialog is still open.
void datBanMon(const std::shared_ptr<FormMonMoi>& f, bool ban) {
  f->ban = ban;
  if (f->khung) f->khung->datBan(ban);
  for (const auto& n : f->nutLuu)
    if (n) n->datDangChay(ban);
}

// The tab strip: the tab in view bold and underlined in the accent colour.
void veTheMon(const std::shared_ptr<FormMonMoi>& f, int chon) {
  for (int i = 0; i < f->the.size(); ++i) {
    if (f->the[i]) {
      f->the[i]->setDam(i == chon ? QFont::Bold : QFont::Normal);
      f->the[i]->setMau(i == chon ? PosMau::accent() : PosMau::chu70());
      // Both underlines carry the same object name. Searching from the label's own parent finds
      // the one in this tab and not its neighbour's.
      if (QWidget* gach = f->the[i]->parentWidget()->findChild<QWidget*>(QStringLiteral("gachThe"))) gach->setVisible(i == chon);
    }
    // The size check lets the labels be drawn even when fewer pages than labels are registered.
    if (i < f->trang.size() && f->trang[i]) f->trang[i]->setVisible(i == chon);
  }
}

QCoro::Task<> luuMon(std::shared_ptr<FormMonMoi> f, bool roiNhapTiep) {
  // Both save buttons are inert while a save runs: no item is created twice.
  if (!f->khung || f->ban) co_return;
  // The text fields have no change callbacks, so their text must be read before mon_moi::loi
  // checks the values.
  f->v.ten = chuMon(f->ten);
  f->v.gia = chuMon(f->gia);
  f->v.nhomMoi = chuMon(f->nhomMoi);
  if (const std::optional<QString> sai = mon_moi::loi(f->v)) {
    f->khung->datGhiChu(std::nullopt);
    f->khung->datLoi(NgonNgu::dich(*sai));
    co_return;
  }
  // These copies fix what was checked. A unit or category picked while the save runs changes f->v
  // only, and so counts for the next save, not this one.
  const mon_moi::GiaTri v = f->v;
  const QList<LuaChon> nhom = f->nhom;
  datBanMon(f, true);
  f->khung->datLoi(std::nullopt);
  f->khung->datGhiChu(std::nullopt);
  const QString ten = v.ten.trimmed();
  // On disk before it leaves, under the id of an open create of the same values: an item made by
  // a try whose answer was lost is answered, not made twice, across a restart too. Once made, it
  // is written into the local catalog (a failed local write is only logged; the next download
  // brings it) and counts as saved.
  auto create = ViecTao::chung().tao(ViecTao::mon(v, nhom));
  const ViecTao::KetQua kq = co_await create;
  if (kq.ket != ViecTao::Ket::xong) {
    datBanMon(f, false);
    if (f->khung) f->khung->datLoi(mbh_them::cauKhongXong(kq));
    co_return;
  }
  // Recorded before the dialog check, and also when the form stays open, so that a later Close can
  // still return this name.
  f->daLuu = ten;
  if (!f->khung) co_return;  // closed meanwhile
  datBanMon(f, false);
  if (!roiNhapTiep) {
    mo_nhanh::dong(f->khung, QVariant(ten));
    co_return;
  }
  f->khung->datGhiChu(ngon_ngu::tr("Saved \"{0}\". Enter the next one.", {ten}));
  // Only the text fields are emptied. Unit, category, printer and the two check boxes stay as they
  // are, on screen and in f->v, and apply to the next item too.
  for (const auto& o : {f->ten, f->gia, f->nhomMoi})
    if (o) o->clear();
  // Flag, page and tooltip go back to picking from the list together; changing one alone would
  // make the form show one mode and save in the other.
  if (f->v.nhapNhomMoi) {
    f->v.nhapNhomMoi = false;
    if (f->oNhom) f->oNhom->setCurrentIndex(0);
    if (f->nutDoiNhom) f->nutDoiNhom->setToolTip(NgonNgu::dich("Type a new category"));
  }
  if (f->ten) f->ten->setFocus(Qt::OtherFocusReason);
}

}  // namespace

namespace mbh_them {

QWidget* taoFormMon(const TuyChon& tc, bool dichVu, const QStringList& mayIn, const std::optional<QString>& nhomSan) {
  auto f = std::make_shared<FormMonMoi>();
  f->v.dichVu = dichVu;
  f->nhom = tc.nhomMon;
  // Set before the drop-down is built, because the list shows the value it is given and reports
  // only later picks. A start value set afterwards would be saved but not seen.
  f->v.nhom = mon_moi::nhomBanDau(tc.nhomMon, nhomSan);
  // The first unit is preselected. The empty check comes first because first() must not be called
  // on an empty list.
  f->v.donVi = tc.donVi.isEmpty() ? std::nullopt : tc.donVi.first().id;
  auto* than = new QWidget();
  auto* col = new QVBoxLayout(than);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  QLineEdit* ten = mbh_them::o({}, false, true);
  ten->setObjectName(QStringLiteral("tenMon"));
  f->ten = ten;
  col->addWidget(mbh_them::hang(dichVu ? QStringLiteral("Service name") : QStringLiteral("Product name"), ten, true));
  if (!dichVu) {
    QList<LuaChon> donVi{TuyChon::khongChon()};
    donVi += tc.donVi;
    QComboBox* dv = mbh_them::chon(f->v.donVi, donVi, [f](std::optional<qint64> id) { f->v.donVi = id; });
    dv->setObjectName(QStringLiteral("donViMon"));
    col->addWidget(mbh_them::hang(QStringLiteral("Unit"), dv));
  }
  // The second argument limits the field to digits and ".": a pasted "1,250.50" becomes "1250.50".
  QLineEdit* gia = mbh_them::o(QStringLiteral("0.00"), true);
  gia->setObjectName(QStringLiteral("giaMon"));
  f->gia = gia;
  col->addWidget(mbh_them::hang(QStringLiteral("Price"), gia, true));
  // The tab strip.
  auto* dai = new QHBoxLayout();
  dai->setSpacing(18);
  const QStringList tenThe{QStringLiteral("Information"), QStringLiteral("Config")};
  // The loop index is the tab's number: 0 for "Information", 1 for "Config". The tap callback
  // captures it by value, and f->trang must list the pages in the same order.
  for (int i = 0; i < tenThe.size(); ++i) {
    auto* o = new QWidget();
    auto* ol = new QVBoxLayout(o);
    ol->setContentsMargins(4, 4, 4, 0);
    ol->setSpacing(3);
    auto* t = new Text(tenThe[i]);
    t->setCo(14);
    ol->addWidget(t);
    auto* gach = new QWidget();
    gach->setObjectName(QStringLiteral("gachThe"));
    gach->setFixedHeight(2);
    // A plain QWidget does not paint its palette background by itself; without this the underline
    // would be invisible.
    gach->setAutoFillBackground(true);
    QPalette p = gach->palette();
    p.setColor(QPalette::Window, PosMau::accent());
    gach->setPalette(p);
    ol->addWidget(gach);
    NutBam* b = new NutBam(o, NutBam::MoTa{[f, i] { veTheMon(f, i); }, {}, {}, {}, {}, 6, false, 0.5});
    b->setObjectName(QStringLiteral("the%1").arg(i));
    f->the << t;
    dai->addWidget(b);
  }
  dai->addStretch();
  col->addLayout(dai);
  // "Information": the category (pick or new) and the kitchen printer.
  auto* thongTin = new QWidget();
  auto* tl = new QVBoxLayout(thongTin);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(6);
  // The order of the two addWidget calls gives the page numbers used elsewhere: the list must be
  // added first, the text field second.
  auto* oNhom = new QStackedWidget();
  f->oNhom = oNhom;
  QList<LuaChon> nhom{TuyChon::khongChon()};
  nhom += tc.nhomMon;
  QComboBox* chonNhom = mbh_them::chon(f->v.nhom, nhom, [f](std::optional<qint64> id) { f->v.nhom = id; });
  chonNhom->setObjectName(QStringLiteral("nhomMon"));
  oNhom->addWidget(chonNhom);
  QLineEdit* nhomMoi = mbh_them::o(QStringLiteral("e.g. Beverage"));
  nhomMoi->setObjectName(QStringLiteral("nhomMoi"));
  f->nhomMoi = nhomMoi;
  oNhom->addWidget(nhomMoi);
  auto* hangNhom = new QWidget();
  auto* hl = new QHBoxLayout(hangNhom);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(6);
  hl->addWidget(oNhom, 1);
  NutBam* doi = mbh_them::nutThem({}, QStringLiteral("Type a new category"));
  doi->setObjectName(QStringLiteral("doiNhom"));
  doi->setOnTap([f] {
    // Switching keeps the typed text and the chosen category.
    f->v.nhapNhomMoi = !f->v.nhapNhomMoi;
    // The page change also emits currentChanged, which shows or hides the hint below the row.
    if (f->oNhom) f->oNhom->setCurrentIndex(f->v.nhapNhomMoi ? 1 : 0);
    if (f->nutDoiNhom)
      f->nutDoiNhom->setToolTip(NgonNgu::dich(f->v.nhapNhomMoi ? QStringLiteral("Pick an existing category")
                                                                : QStringLiteral("Type a new category")));
  });
  f->nutDoiNhom = doi;
  hl->addWidget(doi);
  tl->addWidget(mbh_them::hang(QStringLiteral("Category Name"), hangNhom, false));
  Text* goiYNhom = new Text(QStringLiteral("A new category is created together with the item."));
  goiYNhom->setCo(12);
  goiYNhom->setMau([] { return PosMau::chu54(); });
  goiYNhom->setObjectName(QStringLiteral("goiYNhomMoi"));
  tl->addWidget(goiYNhom);
  // Hidden by hand at the start: the stack is already on page 0 when the signal is connected, so
  // no signal would come to hide it.
  goiYNhom->setVisible(false);
  QObject::connect(oNhom, &QStackedWidget::currentChanged, goiYNhom, [goiYNhom](int i) { goiYNhom->setVisible(i == 1); });
  if (!dichVu) {
    QList<LuaChon> may{TuyChon::khongChon()};
    // Printers are bare names, so the position in mayIn serves as the option id. With {"Bar",
    // "Kitchen"}, picking "Kitchen" reports 1, and the callback turns 1 back into the name. The
    // callback keeps its own copy of mayIn because it outlives this call.
    for (int i = 0; i < mayIn.size(); ++i) may << LuaChon{i, mayIn[i]};
    QComboBox* chonMay = mbh_them::chon(std::nullopt, may, [f, mayIn](std::optional<qint64> i) {
      // "None" or a position outside the list leaves the item without a printer.
      f->v.mayIn = i && *i >= 0 && *i < mayIn.size() ? std::optional<QString>(mayIn[int(*i)]) : std::nullopt;
    });
    chonMay->setObjectName(QStringLiteral("mayInMon"));
    tl->addWidget(mbh_them::hang(QStringLiteral("Select printer"), chonMay, false,
                                 mayIn.isEmpty() ? QStringLiteral("This store has no kitchen printer yet — add one under Printer setup.")
                                                 : QString()));
  }
  col->addWidget(thongTin);
  // "Config": stopped, not for selling.
  auto* cauHinh = new QWidget();
  auto* cl = new QVBoxLayout(cauHinh);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->setSpacing(6);
  QWidget* dung = mbh_them::danhDau(QStringLiteral("Stopped — hide from the sales screen"), false, [f](bool b) { f->v.dung = b; });
  dung->setObjectName(QStringLiteral("dungMon"));
  cl->addWidget(mbh_them::hang(QStringLiteral("Status"), dung));
  QWidget* khongBan = mbh_them::danhDau(QStringLiteral("Not for selling — ingredient only, never billed"), false,
                                        [f](bool b) { f->v.khongBan = b; });
  khongBan->setObjectName(QStringLiteral("khongBanMon"));
  cl->addWidget(mbh_them::hang(QStringLiteral("Selling"), khongBan, false,
                               QStringLiteral("Stopped keeps the item in old invoices but takes it off the POS.")));
  col->addWidget(cauHinh);
  // Must be filled before veTheMon runs. That call then hides the "Config" page, which would
  // otherwise show below the first.
  f->trang = {thongTin, cauHinh};
  veTheMon(f, 0);
  auto* k = new KhungThem(dichVu ? QStringLiteral("Add service") : QStringLiteral("Add product"), dichVu ? kDichVu : kMonAn, than, 640);
  k->setObjectName(QStringLiteral("formMon"));
  // Until this is set, luuMon and the close action do nothing.
  f->khung = k;
  // Both ways out give the last item saved.
  auto dong = [f] {
    if (f->khung) mo_nhanh::dong(f->khung, f->daLuu ? std::optional<QVariant>(*f->daLuu) : std::nullopt);
  };
  // The close icon gets the same action as the Close button, in place of the default that returns
  // no result.
  k->datKhiDong(dong);
  auto* nutDong = new NutThem(QStringLiteral("Close"), dong);
  nutDong->setObjectName(QStringLiteral("dongMon"));
  auto* nutTiep = new NutThem(QStringLiteral("Save & add another"), [f] { app::chayNen(luuMon(f, true)); });
  nutTiep->setObjectName(QStringLiteral("luuTiepMon"));
  auto* nutLuu = new NutThem(QStringLiteral("Save"), [f] { app::chayNen(luuMon(f, false)); }, true);
  nutLuu->setObjectName(QStringLiteral("luuMon"));
  // These are the buttons that show a spinner and ignore taps during a save; Close keeps working.
  f->nutLuu = {nutTiep, nutLuu};
  k->datNut({nutDong, nutTiep, nutLuu});
  return k;
}

// mayIn and nhom are taken by value because the coroutine, and the form builder that copies them,
// go on after the caller's arguments may be gone. The loader gets the same title and icon as the
// form, so the heading stays the same when the form replaces the spinner.
QCoro::Task<std::optional<QString>> themMonMbh(QWidget* context, bool dichVu, QStringList mayIn, std::optional<QString> nhom) {
  auto job = taiRoiDung(dichVu ? QStringLiteral("Add service") : QStringLiteral("Add product"), dichVu ? kDichVu : kMonAn,
                        [dichVu, mayIn, nhom](const TuyChon& tc) -> QWidget* { return taoFormMon(tc, dichVu, mayIn, nhom); },
                        context);
  const std::optional<QVariant> r = co_await job;
  // A dialog closed without a saved item gives none, not an empty name.
  if (!r || !r->isValid() || r->isNull()) co_return std::nullopt;
  co_return r->toString();
}

}  // namespace mbh_them
