// The quick-add customer form (created on the back end, then written into the local customers
// table so that the pickers find it before the next download) and the one-field category forms.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "order/viec_tao.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/quick_add/mbh_them.h"
#include "services/toan_cuc.h"

using bieu_tuong::Ma;

namespace {

// The customer form's state, shared by its buttons and its save.
struct FormKhach {
  // The state is shared by the button callbacks and by a running save, so it can outlive the
  // dialog. The widgets are held as QPointers, which turn null once the widget is destroyed; test
  // each one before use.
  QPointer<KhungThem> khung;
  QPointer<QLineEdit> ten, sdt, email, diaChi, tinh, ngaySinh, ma;
  std::optional<qint64> nhom;
  // True for the length of a save. A second tap on a save button, or Enter in a field, returns at
  // once meanwhile.
  bool ban = false;
  std::optional<QString> daLuu;  // the last saved name
  QList<QPointer<NutThem>> nutLuu;
  std::function<void()> khiLuu;
};

QString chu(const QPointer<QLineEdit>& o) { return o ? o->text() : QString(); }

// f is taken by value so that the coroutine owns a share of the state: it survives the await even
// when the dialog and its callbacks are gone. roiNhapTiep keeps the form open after a successful
// save, ready for the next customer.
QCoro::Task<> luuKhach(std::shared_ptr<FormKhach> f, bool roiNhapTiep) {
  if (!f->khung || f->ban) co_return;
  const QString ten = chu(f->ten).trimmed();
  if (ten.isEmpty()) {
    // The note about the previous customer goes when the error appears, so no stale "Saved ..."
    // stays stored behind the red box.
    f->khung->datGhiChu(std::nullopt);
    f->khung->datLoi(NgonNgu::dich(QStringLiteral("Enter a name first.")));
    co_return;
  }
  // Switches three things together: the flag that stops a second save, the dialog's refusal of
  // barrier, Escape and back, and the spinners on the save buttons. Each path below on which the
  // dialog still exists has to call datBan(false), or the form stays locked.
  auto datBan = [f](bool ban) {
    f->ban = ban;
    if (f->khung) f->khung->datBan(ban);
    for (const auto& n : f->nutLuu)
      if (n) n->datDangChay(ban);
  };
  datBan(true);
  f->khung->datLoi(std::nullopt);
  f->khung->datGhiChu(std::nullopt);
  KhachMoi k;
  // The name is the one value trimmed and checked here. The others go to ViecTao::khach as typed,
  // and the category is none until one is picked.
  k.name = ten;
  k.mobile = chu(f->sdt);
  k.email = chu(f->email);
  k.address = chu(f->diaChi);
  k.province = chu(f->tinh);
  k.dob = chu(f->ngaySinh);
  k.customerCode = chu(f->ma);
  k.groupId = f->nhom;
  // On disk before it leaves, under the id of an open create of the same values: a customer made
  // by a try whose answer was lost is answered, not made twice, across a restart too. Once made,
  // the local row is written (a failed local write is only logged) and it counts as saved.
  auto create = ViecTao::chung().tao(ViecTao::khach(k));
  const ViecTao::KetQua kq = co_await create;
  if (kq.ket != ViecTao::Ket::xong) {
    // The form is unlocked but not cleared, so the user can correct a value or press Save again
    // with the same ones.
    datBan(false);
    if (f->khung) f->khung->datLoi(mbh_them::cauKhongXong(kq));
    co_return;
  }
  f->daLuu = ten;
  // Runs before the dialog check on purpose: the customer exists even if the dialog was closed
  // during the save, and the caller still has to hear of it.
  if (f->khiLuu) f->khiLuu();
  if (!f->khung) co_return;  // closed meanwhile
  datBan(false);
  if (!roiNhapTiep) {
    mo_nhanh::dong(f->khung, QVariant(ten));
    co_return;
  }
  f->khung->datGhiChu(ngon_ngu::tr("Saved \"{0}\". Enter the next one.", {ten}));
  // The province field and the category are not in this list. They keep their values, so several
  // customers from one province need them entered once.
  for (const auto& o : {f->ten, f->sdt, f->email, f->diaChi, f->ma, f->ngaySinh})
    if (o) o->clear();
  if (f->ten) f->ten->setFocus(Qt::OtherFocusReason);
}

}  // namespace

namespace mbh_them {

QWidget* taoFormKhach(const TuyChon& tc, std::function<void()> khiLuu) {
  auto f = std::make_shared<FormKhach>();
  f->khiLuu = std::move(khiLuu);
  auto* than = new QWidget();
  auto* col = new QVBoxLayout(than);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  // Adds one row and stores its field in the state member passed as o. It captures by reference,
  // so it can be used only while this function runs. The parameter o hides the helper of the same
  // name, hence the mbh_them:: prefix.
  auto them = [&](QPointer<QLineEdit>& o, const QString& nhan, const QString& moTa, bool batBuoc, bool tuDong,
                  const QString& help, const char* ten) {
    QLineEdit* e = mbh_them::o(moTa, false, tuDong);
    e->setObjectName(QLatin1String(ten));
    o = e;
    col->addWidget(mbh_them::hang(nhan, e, batBuoc, help));
  };
  them(f->ten, QStringLiteral("Customer name"), {}, true, true, {}, "tenKhach");
  them(f->sdt, QStringLiteral("Phone"), {}, false, false, {}, "sdtKhach");
  them(f->email, QStringLiteral("Email"), {}, false, false, {}, "emailKhach");
  them(f->diaChi, QStringLiteral("Address"), {}, false, false, {}, "diaChiKhach");
  them(f->tinh, QStringLiteral("City / Province"), {}, false, false, {}, "tinhKhach");
  them(f->ngaySinh, QStringLiteral("Date of birth"), QStringLiteral("YYYY-MM-DD"), false, false, {}, "ngaySinhKhach");
  // The "none" entry comes first and matches the empty f->nhom the form starts with; the callback
  // changes f->nhom only when the user picks.
  QList<LuaChon> nhom{TuyChon::khongChon()};
  nhom += tc.nhomKhach;
  QComboBox* chon = mbh_them::chon(std::nullopt, nhom, [f](std::optional<qint64> id) { f->nhom = id; });
  chon->setObjectName(QStringLiteral("nhomKhach"));
  col->addWidget(mbh_them::hang(QStringLiteral("Customer category"), chon));
  them(f->ma, QStringLiteral("Customer code"), QStringLiteral("leave empty — generated"), false, false,
       QStringLiteral("Left empty, the server issues one like KH000123."), "maKhach");
  auto* k = new KhungThem(QStringLiteral("Add customer"), Ma::themNguoi, than, 640);
  k->setObjectName(QStringLiteral("formKhach"));
  f->khung = k;
  // Both ways out give the last customer saved.
  auto dong = [f] {
    if (f->khung) mo_nhanh::dong(f->khung, f->daLuu ? std::optional<QVariant>(*f->daLuu) : std::nullopt);
  };
  // Replaces the frame's default action, which closes with no result and would lose the name of a
  // customer saved through "Save & add another".
  k->datKhiDong(dong);
  auto* nutDong = new NutThem(QStringLiteral("Close"), dong);
  nutDong->setObjectName(QStringLiteral("dongKhach"));
  auto* nutTiep = new NutThem(QStringLiteral("Save & add another"), [f] { app::chayNen(luuKhach(f, true)); });
  nutTiep->setObjectName(QStringLiteral("luuTiepKhach"));
  auto* nutLuu = new NutThem(QStringLiteral("Save"), [f] { app::chayNen(luuKhach(f, false)); }, true);
  nutLuu->setObjectName(QStringLiteral("luuKhach"));
  // Close is left out, so it still responds while a save runs.
  f->nutLuu = {nutTiep, nutLuu};
  k->datNut({nutDong, nutTiep, nutLuu});
  // Enter in any field is the main save.
  for (QLineEdit* e : than->findChildren<QLineEdit*>())
    QObject::connect(e, &QLineEdit::returnPressed, e, [f] { app::chayNen(luuKhach(f, false)); });
  return k;
}

}  // namespace mbh_them

namespace {

// The one-field form's state.
struct FormMotO {
  QPointer<KhungThem> khung;
  QPointer<QLineEdit> ten;
  QPointer<NutThem> nutLuu;
  bool ban = false;
  std::function<QCoro::Task<ViecTao::KetQua>(QString)> luu;
};

// Works like luuKhach for a single name, but a success always closes the dialog. No note is
// cleared here because this form never shows one.
QCoro::Task<> luuMotO(std::shared_ptr<FormMotO> f) {
  if (!f->khung || f->ban) co_return;
  const QString ten = chu(f->ten).trimmed();
  if (ten.isEmpty()) {
    f->khung->datLoi(NgonNgu::dich(QStringLiteral("Enter a name first.")));
    co_return;
  }
  auto datBan = [f](bool ban) {
    f->ban = ban;
    if (f->khung) f->khung->datBan(ban);
    if (f->nutLuu) f->nutLuu->datDangChay(ban);
  };
  datBan(true);
  f->khung->datLoi(std::nullopt);
  // The caller's save action decides what kind of record is made; this function only reads the
  // outcome.
  auto job = f->luu(ten);
  const ViecTao::KetQua kq = co_await job;
  if (kq.ket != ViecTao::Ket::xong) {
    datBan(false);
    if (f->khung) f->khung->datLoi(mbh_them::cauKhongXong(kq));
    co_return;
  }
  if (!f->khung) co_return;
  datBan(false);
  // Returns the name reported by the create, not the text of the field.
  mo_nhanh::dong(f->khung, QVariant(kq.tenLuu));
}

// No result, an invalid value and a null value all mean that nothing was saved, and all become
// none.
std::optional<QString> chuoiKetQua(const std::optional<QVariant>& r) {
  if (!r || !r->isValid() || r->isNull()) return std::nullopt;
  return r->toString();
}

}  // namespace

namespace mbh_them {

QCoro::Task<std::optional<QString>> themKhachMbh(QWidget* context, std::function<void()> daLuu) {
  auto job = taiRoiDung(QStringLiteral("Add customer"), Ma::themNguoi,
                        [daLuu](const TuyChon& tc) -> QWidget* { return taoFormKhach(tc, daLuu); }, context);
  co_return chuoiKetQua(co_await job);
}

QCoro::Task<std::optional<QString>> formMotO(QWidget* context, QString help, Ma icon,
                                             std::function<QCoro::Task<ViecTao::KetQua>(QString)> luu, QString title) {
  // Shared by the dialog builder, the button callbacks and each running save; the last of them to
  // go frees it.
  auto f = std::make_shared<FormMotO>();
  f->luu = std::move(luu);
  auto job = mo_nhanh::hopThoai(
      [f, help, icon, title](mo_nhanh::LopHop*) -> QWidget* {
        QLineEdit* e = o({}, false, true);
        e->setObjectName(QStringLiteral("tenNhom"));
        f->ten = e;
        QObject::connect(e, &QLineEdit::returnPressed, e, [f] { app::chayNen(luuMotO(f)); });
        auto* k = new KhungThem(title, icon, hang(QStringLiteral("Category name"), e, true, help), 520);
        k->setObjectName(QStringLiteral("formMotO"));
        // luuMotO does nothing while khung is null, so this must be set before the user can press
        // Save.
        f->khung = k;
        auto* dong = new NutThem(QStringLiteral("Close"), [f] {
          if (f->khung) mo_nhanh::dong(f->khung);
        });
        dong->setObjectName(QStringLiteral("dongMotO"));
        auto* luuNut = new NutThem(QStringLiteral("Save"), [f] { app::chayNen(luuMotO(f)); }, true);
        luuNut->setObjectName(QStringLiteral("luuMotO"));
        f->nutLuu = luuNut;
        k->datNut({dong, luuNut});
        return hopForm(k);
      },
      context, true);
  co_return chuoiKetQua(co_await job);
}

QCoro::Task<std::optional<QString>> themNhomKhachMbh(QWidget* context) {
  // The two category forms differ in their wording, their icon and the ViecTao::Loai given to the
  // create; all else is formMotO's.
  auto job = formMotO(context, QStringLiteral("Used to group customers for reports and discounts."), Ma::nhomNguoi,
                      [](QString ten) { return ViecTao::chung().tao(ViecTao::nhom(ViecTao::Loai::nhomKhach, ten)); },
                      QStringLiteral("Add customer category"));
  co_return co_await job;
}

QCoro::Task<std::optional<QString>> themNhomMonMbh(QWidget* context) {
  auto job = formMotO(context, QStringLiteral("Groups the item on the sales screen. Every store in the chain sees it."),
                      Ma::danhMuc, [](QString ten) { return ViecTao::chung().tao(ViecTao::nhom(ViecTao::Loai::nhomMon, ten)); },
                      QStringLiteral("Add product category"));
  co_return co_await job;
}

}  // namespace mbh_them
