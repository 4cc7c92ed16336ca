// The sales screen's Products tab: the catalog by category, independent of the favourite groups,
// with its search results and a tap that adds one of a product. The lists and their order are
// order/tab_san_pham's; the widgets are tab_san_pham_view's.
#include <QPointer>
#include <QStackedWidget>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "order/tab_san_pham.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/tab_san_pham_view.h"
#include "sync/tien_do.h"

QWidget* PosScreenState::productCatalogView() {
  TabSanPhamView::GoiLai g;
  g.veNhom = [this] { capNhat([&] { nhomSpDangXem.reset(); }); };
  g.moNhom = [this](const QString& nhom) { capNhat([&] { nhomSpDangXem = nhom; }); };
  g.them = [this](ProdPtr p) { bamDongSp(std::move(p)); };
  // seam: "Add product" (addProduct with the open category) joins with the quick-add product
  // form, and "Add group" (_addCategory) with the add-category form; until then not shown.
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
