// The sales screen's Products tab: the catalog by category, independent of the favourite groups,
// with its search results and a tap that adds one of a product. The lists and their order are
// order/tab_san_pham's; the widgets are tab_san_pham_view's.
#include <QPointer>
#include <QStackedWidget>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "order/tab_san_pham.h"
#include "print/printer_config.h"
#include "screens/quick_add/them_mon.h"
#include "services/toan_cuc.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/tab_san_pham_view.h"
#include "sync/tien_do.h"

QWidget* PosScreenState::productCatalogView() {
  TabSanPhamView::GoiLai g;
  g.veNhom = [this] { capNhat([&] { nhomSpDangXem.reset(); }); };
  g.moNhom = [this](const QString& nhom) { capNhat([&] { nhomSpDangXem = nhom; }); };
  g.them = [this](ProdPtr p) { bamDongSp(std::move(p)); };
  // "Add product" presets the open category (also while searching).
  g.themMon = [this] {
    const std::optional<QString> mo = nhomSpDangXem && danhMucSp_ && danhMucSp_->coNhom(*nhomSpDangXem) ? nhomSpDangXem : std::nullopt;
    app::chayNen(addProduct(mo));
  };
  g.themNhom = [this] { app::chayNen(addCategory()); };
  g.tepAnh = [this](const Prod& p) { return tepAnhMon(p); };
  auto* trong = new QStackedWidget();
  trong->setObjectName(QStringLiteral("trongSp"));
  trong->addWidget(oChuaCoMon());
  trong->addWidget(oTienDo());
  trongSp_ = trong;
  tabSp_ = new TabSanPhamView(std::move(g), trong);
  return tabSp_;
}

void PosScreenState::veSanPham() {
  if (!tabSp_) return;
  if (!danhMucSp_ || lanDanhMuc_ != lanChiMuc_) {
    danhMucSp_ = DanhMucSp::tao(catalogBan);
    lanDanhMuc_ = lanChiMuc_;
  }
  TabSanPhamView::Hien h;
  h.danhMuc = danhMucSp_;
  h.lan = lanDanhMuc_;
  h.tuKhoa = tuKhoa;
  h.nhomMo = nhomSpDangXem;
  h.coMonDeBan = catalogBan.coMonDeBan();
  tabSp_->ve(h);
  if (trongSp_ && tabSp_->than()->currentIndex() == TabSanPhamView::kTrong) {
    // The panel of a missing catalog, or the download's progress while one runs.
    const bool tai = bool(tien_do::tienDoThucDon().value());
    trongSp_->setCurrentIndex(tai ? 1 : 0);
    if (tai) veTienDo(trongSp_->widget(1));
  }
}

void PosScreenState::bamDongSp(ProdPtr item) {
  if (!item) return;
  const QString ten = item->name;
  // The message only when a line was added (not when a dialog came first or stock refused).
  if (add(std::move(item))) snack(ngon_ngu::tr("{0} added to Table {1}", {ten, banHienTai}));
}

QCoro::Task<> PosScreenState::addProduct(std::optional<QString> nhom, bool service) {
  QPointer<PosScreenState> self(this);
  auto allowed = choPhep(caiDatQuan.suaHangHoa(), QStringLiteral("add or edit products"));
  if (!co_await allowed || !self || !self->hien_) co_return;
  QStringList mayIn;
  try {
    auto read = PrinterConfig::loadKitchen(app::db());
    for (const KitchenPrinter& k : co_await read) mayIn << k.name;
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("read the kitchen printers (none offered)"));
  }
  if (!self || !self->hien_) co_return;
  // The preset: the given category, else the product-group tab in view.
  if (!nhom && !self->catalogBan.dsNhom.isEmpty())
    nhom = self->catalogBan.dsNhom[std::clamp(self->nhomDangChon, 0, int(self->catalogBan.dsNhom.size()) - 1)];
  auto form = mbh_them::themMonMbh(self->screen_, service, mayIn, nhom);
  const std::optional<QString> ten = co_await form;
  if (!self || !ten) co_return;
  auto reload = self->loadReal();
  co_await reload;
  if (!self || !self->hien_) co_return;
  self->snack(NgonNgu::dich(service ? QStringLiteral("Saved service") : QStringLiteral("Saved item")) + QStringLiteral(" \"") + *ten +
              QLatin1Char('"'));
}
