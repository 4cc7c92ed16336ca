// The quick-add customer form (created on the back end, then written into the local customers
// table so that the pickers find it before the next download) and the one-field category forms.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/quick_add/mbh_them.h"
#include "services/toan_cuc.h"

using bieu_tuong::Ma;

namespace {

// The customer form's state, shared by its buttons and its save.
struct FormKhach {
  QPointer<KhungThem> khung;
  QPointer<QLineEdit> ten, sdt, email, diaChi, tinh, ngaySinh, ma;
  std::optional<qint64> nhom;
  bool ban = false;
  std::optional<QString> daLuu;  // the last saved name
  QList<QPointer<NutThem>> nutLuu;
  std::function<void()> khiLuu;
  mbh_them::MaTao maTao;
};

QString chu(const QPointer<QLineEdit>& o) { return o ? o->text() : QString(); }

QCoro::Task<> luuKhach(std::shared_ptr<FormKhach> f, bool roiNhapTiep) {
  if (!f->khung || f->ban) co_return;
  const QString ten = chu(f->ten).trimmed();
  if (ten.isEmpty()) {
    f->khung->datGhiChu(std::nullopt);
    f->khung->datLoi(NgonNgu::dich(QStringLiteral("Enter a name first.")));
    co_return;
  }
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
  k.name = ten;
  k.mobile = chu(f->sdt);
  k.email = chu(f->email);
  k.address = chu(f->diaChi);
  k.province = chu(f->tinh);
  k.dob = chu(f->ngaySinh);
  k.customerCode = chu(f->ma);
  k.groupId = f->nhom;
  // The same values saved again keep their request id: a customer made by a try whose answer
  // was lost is answered, not made twice.
  const QStringList khoa{k.name, k.mobile.trimmed(), k.email.trimmed(), k.address.trimmed(), k.province.trimmed(), k.dob.trimmed(),
                         k.customerCode.trimmed(), k.groupId ? QString::number(*k.groupId) : QString()};
  k.reqId = f->maTao.cho(khoa.join(QChar(0x1f)));
  QString id;
  try {
    PosApi* api = app::api();
    if (!api) throw std::runtime_error("no back end");
    auto create = mbh_them::guiTao([api, k]() { return api->taoKhach(k); });
    const Json r = co_await create;
    id = doc_json::vanBan(r, "customer_id").value_or(QString());
    if (id.isEmpty()) throw LoiDinhDang("the reply has no customer_id");
  } catch (...) {
    const QString loi = mbh_them::cauLoi(std::current_exception());
    datBan(false);
    if (f->khung) f->khung->datLoi(loi);
    co_return;
  }
  f->maTao.xong();
  // Created: it counts as saved from here on. A local write that fails is only logged; the next
  // download brings the customer, and saving again would post it twice.
  try {
    const std::shared_ptr<AppDb> db = app::db();
    if (!db) throw std::runtime_error("no local database");
    // The local row carries the chosen category, so group promotions apply before the next
    // download.
    auto write = db->ghiKhach({CustomersCompanion::insert(id, OptText(ten), OptText(k.mobile.trimmed()),
                                                          k.groupId ? Cot<OptInt>(OptInt(*k.groupId)) : Cot<OptInt>())});
    co_await write;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("them"), QStringLiteral("quick-add customer: local write failed: ") + QString::fromUtf8(e.what()));
  }
  f->daLuu = ten;
  if (f->khiLuu) f->khiLuu();
  if (!f->khung) co_return;  // closed meanwhile
  datBan(false);
  if (!roiNhapTiep) {
    mo_nhanh::dong(f->khung, QVariant(ten));
    co_return;
  }
  f->khung->datGhiChu(ngon_ngu::tr("Saved \"{0}\". Enter the next one.", {ten}));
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
  k->datKhiDong(dong);
  auto* nutDong = new NutThem(QStringLiteral("Close"), dong);
  nutDong->setObjectName(QStringLiteral("dongKhach"));
  auto* nutTiep = new NutThem(QStringLiteral("Save & add another"), [f] { app::chayNen(luuKhach(f, true)); });
  nutTiep->setObjectName(QStringLiteral("luuTiepKhach"));
  auto* nutLuu = new NutThem(QStringLiteral("Save"), [f] { app::chayNen(luuKhach(f, false)); }, true);
  nutLuu->setObjectName(QStringLiteral("luuKhach"));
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
  std::function<QCoro::Task<QString>(QString, QString)> luu;
  mbh_them::MaTao maTao;
};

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
  QString daLuu;
  try {
    auto job = f->luu(ten, f->maTao.cho(ten));
    daLuu = co_await job;
  } catch (...) {
    const QString loi = mbh_them::cauLoi(std::current_exception());
    datBan(false);
    if (f->khung) f->khung->datLoi(loi);
    co_return;
  }
  f->maTao.xong();
  if (!f->khung) co_return;
  datBan(false);
  mo_nhanh::dong(f->khung, QVariant(daLuu));
}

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
                                             std::function<QCoro::Task<QString>(QString, QString)> luu, QString title) {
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
  auto job = formMotO(context, QStringLiteral("Used to group customers for reports and discounts."), Ma::nhomNguoi,
                      [](QString ten, QString ma) -> QCoro::Task<QString> {
                        PosApi* api = app::api();
                        if (!api) throw std::runtime_error("no back end");
                        auto create = guiTao([api, ten, ma]() { return api->taoNhomKhach(ten, ma); });
                        const Json r = co_await create;
                        co_return doc_json::vanBan(r, "name").value_or(QString());
                      },
                      QStringLiteral("Add customer category"));
  co_return co_await job;
}

QCoro::Task<std::optional<QString>> themNhomMonMbh(QWidget* context) {
  auto job = formMotO(context, QStringLiteral("Groups the item on the sales screen. Every store in the chain sees it."),
                      Ma::danhMuc,
                      [](QString ten, QString ma) -> QCoro::Task<QString> {
                        PosApi* api = app::api();
                        if (!api) throw std::runtime_error("no back end");
                        auto create = guiTao([api, ten, ma]() { return api->taoNhomMon(ten, ma); });
                        const Json r = co_await create;
                        co_return doc_json::vanBan(r, "name").value_or(QString());
                      },
                      QStringLiteral("Add product category"));
  co_return co_await job;
}

}  // namespace mbh_them
