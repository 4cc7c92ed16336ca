// The classic layout of the sales screen: the two banners, the top bar with the tab chips, the
// body of the current tab, the table action bar, the bottom bars and the till-panel header. The
// widgets are made once; veBoCuc brings them in line with the state (a change of state updates
// what changed, it does not rebuild the tree). The rules (which tab a user sees, the widths)
// are order/man_hinh_ban's.
#include <functional>

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/notifier.h"
#include "i18n/ngon_ngu.h"
#include "order/don_tu_xa.h"
#include "order/man_hinh_ban.h"
#include "order/than_chi.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/dai_tab.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/pos_screen/pos_than_chi_view.h"
#include "screens/pos_screen/so_nhay.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/tien_do.h"

using bieu_tuong::Ma;
using man_hinh_ban::Tab;


namespace {

constexpr Ma kTachHd = Ma(0xe0b6);  // call_split

enum TrangThan { kTrangSanPham, kTrangNhaHang, kTrangKhachHang, kTrangDonCho, kTrangKhongDonCho, kTrangTimHd,
                 kTrangKhongTimHd, kTrangKhachSan };

// A widget that fills itself with a colour read when drawn.
class Nen : public QWidget {
 public:
  explicit Nen(std::function<QColor()> mau, qreal bo = 0) : mau_(std::move(mau)), bo_(bo) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), bo_, bo_);
    p.fillPath(path, mau_());
  }

 private:
  std::function<QColor()> mau_;
  qreal bo_;
};

// The search field's frame: the input colour, a 1 px border, 8 px corners.
class KhungTim : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(PosMau::vienO(), 1));
    p.setBrush(PosMau::oNhap());
    p.drawRoundedRect(r, 8, 8);
  }
};

// The store label's pill: the name-label gradient, fully rounded, a glass border.
class ONhan : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal bo = r.height() / 2;
    QPainterPath path;
    path.addRoundedRect(r, bo, bo);
    p.fillPath(path, QBrush(PosMau::nenTen().tren(r)));
    p.setPen(QPen(PosMau::vienKinh(), 1));
    p.drawPath(path);
  }
};

// The menu download chip: nothing while no download runs; otherwise a check mark once finished
// (else a download icon), "Menu" and the percentage, a thin bar of the percentage drawn green
// once finished, and the stage text as its tooltip. It follows the progress by itself, so each
// layout's top bar holds one.
class ChipTaiMon : public QWidget {
 public:
  explicit ChipTaiMon(QWidget* vo) : vo_(vo) {
    setObjectName(QStringLiteral("oTaiMon"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(10, 5, 12, 8);
    l->setSpacing(6);
    icon_ = new phan_tu::IconVe([this] { return xong_ ? Ma::tich : Ma::taiVe; },
                                [this] { return xong_ ? xanh() : PosMau::chu70(); }, 16);
    icon_->setObjectName(QStringLiteral("oTaiMonIcon"));
    l->addWidget(icon_, 0, Qt::AlignVCenter);
    chu_ = phan_tu::chu(QString(), 12, QFont::DemiBold, [] { return PosMau::chu70(); });
    chu_->setObjectName(QStringLiteral("oTaiMonChu"));
    l->addWidget(chu_, 0, Qt::AlignVCenter);
    connect(&tien_do::tienDoThucDon(), &TienDoNotifier::changed, this, [this] { capNhat(); });
    capNhat();
  }
  int phanTram() const { return phanTram_; }
  bool xong() const { return xong_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, PosMau::tile());
    // The bar under the text: the part done, all of it and green once finished.
    const QRectF bar(r.left() + 12, r.bottom() - 6, r.width() - 24, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(PosMau::line());
    p.drawRoundedRect(bar, 1.5, 1.5);
    p.setBrush(xong_ ? xanh() : PosMau::accent());
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * phanTram_ / 100.0, bar.height()), 1.5, 1.5);
  }

 private:
  static QColor xanh() { return QColor(0xFF43A047); }
  void capNhat() {
    const std::optional<TienDoThucDon>& v = tien_do::tienDoThucDon().value();
    if (vo_) vo_->setVisible(bool(v));
    if (!v) return;
    setToolTip(v->moTa());
    // Drawn again only when what it shows changed (a picture a second moves the count, not
    // always the percentage).
    const bool xong = v->chang == ChangTai::xong;
    const int phanTram = v->phanTram();
    const QString chu = NgonNgu::dich("Menu") + QLatin1Char(' ') + QString::number(phanTram) + QLatin1Char('%');
    if (xong == xong_ && phanTram == phanTram_ && chu == chu_->text() && daVe_) return;
    daVe_ = true;
    xong_ = xong;
    phanTram_ = phanTram;
    chu_->setText(chu);
    icon_->update();
    update();
  }
  QPointer<QWidget> vo_;
  phan_tu::IconVe* icon_ = nullptr;
  Text* chu_ = nullptr;
  bool xong_ = false;
  int phanTram_ = 0;
  bool daVe_ = false;  // its first values are set
};

// Runs fn once, on the turn of the event loop after the first paint of w (fn is dropped with w).
class SauKhungDau : public QObject {
 public:
  static constexpr const char* kTen = "sauKhungDau";
  SauKhungDau(QWidget* w, std::function<void()> fn) : QObject(w), fn_(std::move(fn)) {
    setObjectName(QLatin1String(kTen));
    w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      o->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        const std::function<void()> fn = std::move(fn_);
        deleteLater();
        fn();
      });
    }
    return false;
  }

 private:
  std::function<void()> fn_;
};

// A thin line in the line colour.
QWidget* duongKe() {
  auto* l = new Nen([] { return PosMau::line(); });
  l->setFixedHeight(1);
  return l;
}

}  // namespace

bool PosScreenState::laKhachSan() const {
  return dsPhongDangO && dsPhongDangO->hotel;
}

bool PosScreenState::laQuay() const { return caiDatQuan.banNhanhTaiQuay(); }

bool PosScreenState::xemDuocTab(int tab) const {
  const Session* s = phien();
  return man_hinh_ban::xemDuocTab(tab, s && s->laQuanLy(), caiDatQuan);
}

bool PosScreenState::hienTab(int tab) const {
  const Session* s = phien();
  return man_hinh_ban::hienTab(tab, laKhachSan(), s && s->laQuanLy(), caiDatQuan);
}

double PosScreenState::rongPhai() const {
  return man_hinh_ban::rongPhai(tabHienTai, laKhachSan(), screen_ ? screen_->width() : 1280);
}

QStringList PosScreenState::tenKhu() const { return soDoBan.tenTab(); }

void PosScreenState::dungManHinh() {
  v_ = new View();
  // The containers are put in place before what they hold: with the application's style sheet
  // every move of a widget into a parent walks the whole moved tree again.
  auto* outer = new QVBoxLayout(screen_);
  outer->setContentsMargins(0, 0, 0, 0);
  v_->nen = new NenSang();
  outer->addWidget(v_->nen);
  auto* column = new QWidget();
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  v_->nen->setNoiDung(column);
  col->addWidget(daiChuaVaoSo());
  // The classic layout, and the flat one for the Graphite palette.
  v_->haiBoCuc = new QStackedWidget();
  col->addWidget(v_->haiBoCuc, 1);
  bocCucKinh();
  col->addWidget(daiMatMang());
  connect(&PosMau::doiBo(), &Notifier::changed, this, [this] { veLai(); });
  connect(&tien_do::tienDoThucDon(), &TienDoNotifier::changed, this, &PosScreenState::doiTienDo);
  if (PosApi* api = app::api()) {
    connect(&api->chuaVaoSo(), &JsonNotifier::changed, this, [this] { veBoCuc(); });
    // Any call answered by something other than the back end: the poll settles the band soon.
    connect(api, &PosApi::traLoiLa, this, [this] {
      if (hien_ && donTuXa) donTuXa->xacNhanMang(false);
    });
  }
  veBoCuc();
}

QWidget* PosScreenState::bocCucKinh() {
  // Made in its place (see dungManHinh): the first page of the two layouts.
  auto* root = new QWidget();
  root->setObjectName(QStringLiteral("bocCucKinh"));
  v_->boCuc = root;
  auto* row = new QHBoxLayout(root);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  v_->haiBoCuc->addWidget(root);

  auto* left = new QVBoxLayout();
  left->setSpacing(8);
  row->addLayout(left, 1);
  left->addWidget(nen_sang::theKinh(topBar(), [] { return PosMau::thanh(); }));
  v_->than = new QStackedWidget();
  v_->than->setObjectName(QStringLiteral("viewBody"));
  left->addWidget(nen_sang::theKinh(v_->than, [] { return PosMau::bg(); }), 1);
  viewBody();
  QWidget* thaoTac = thanhThaoTacBan();
  v_->theThaoTacBan = nen_sang::theKinh(thaoTac, [] { return PosMau::thanh(); });
  left->addWidget(v_->theThaoTacBan);
  left->addWidget(nen_sang::theKinh(thanhDuoiTrai(), [] { return PosMau::thanh(); }));

  v_->cotPhai = new QWidget();
  row->addWidget(v_->cotPhai);
  auto* right = new QVBoxLayout(v_->cotPhai);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(8);
  v_->phai = new QStackedWidget();
  // The order panel of the current table, headed by the till-panel header.
  auto* panel = new QWidget();
  auto* pc = new QVBoxLayout(panel);
  pc->setContentsMargins(0, 0, 0, 0);
  pc->setSpacing(0);
  pc->addWidget(dauKhuTinhTien());
  pc->addWidget(duongKe());
  pc->addWidget(this->right(), 1);
  v_->phai->addWidget(panel);
  v_->phai->addWidget(khuPhong());
  right->addWidget(nen_sang::theKinh(v_->phai, [] { return PosMau::panel(); }), 1);
  v_->theDuoiPhai = nen_sang::theKinh(thanhDuoiPhai(), [] { return PosMau::thanh(); });
  right->addWidget(v_->theDuoiPhai);
  return root;
}

QWidget* PosScreenState::topBar() {
  auto* bar = new QWidget();
  bar->setObjectName(QStringLiteral("topBar"));
  bar->setFixedHeight(62);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  for (int tab : {int(man_hinh_ban::kSanPham), int(man_hinh_ban::kNhaHang), int(man_hinh_ban::kKhachSan),
                  int(man_hinh_ban::kKhachHang), int(man_hinh_ban::kDonCho), int(man_hinh_ban::kTimHoaDon)}) {
    v_->chip[tab] = viewTab(tab);
    auto* wrap = new QWidget();
    auto* wl = new QHBoxLayout(wrap);
    wl->setContentsMargins(3, 0, 3, 0);
    wl->addWidget(v_->chip[tab]);
    v_->oChip[tab] = wrap;
    row->addWidget(wrap);
  }
  row->addSpacing(8);
  auto* khung = new KhungTim();
  v_->khungTim = khung;
  khung->setFixedHeight(36);
  auto* kl = new QHBoxLayout(khung);
  kl->setContentsMargins(10, 0, 8, 0);
  kl->addWidget(ruotOTim());
  row->addWidget(khung, 1);
  v_->oTaiMon = oTaiMon();
  row->addWidget(v_->oTaiMon);
  row->addWidget(denLan());
  return bar;
}

NutBam* PosScreenState::viewTab(int tab) {
  static const char* const kNhan[6] = {"Products", "Restaurant", "Customers", "Pending orders", "Find invoice", "Hotel"};
  static const Ma kIcon[6] = {Ma::kienHang, Ma::nhaHang, Ma::haiNguoi, Ma::hoaDonDai, Ma::timTrang, Ma::giuong};
  auto chon = [this, tab] { return tabHienTai == tab; };
  auto mau = [chon] { return chon() ? PosMau::chuTren(PosMau::tileSel()) : PosMau::chu60(); };
  auto* box = new QWidget();
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(13, 6, 13, 6);
  col->setSpacing(1);
  auto* ic = phan_tu::icon(kIcon[tab], mau, 23);
  col->addWidget(ic, 0, Qt::AlignHCenter);
  Text* label = phan_tu::chu(QString::fromLatin1(kNhan[tab]), 11, QFont::DemiBold, mau);
  label->setCanh(Qt::AlignCenter);
  col->addWidget(label, 0, Qt::AlignHCenter);
  v_->nenChip[tab] = [chon] {
    if (chon()) return nen_sang::oDaiMau(PosMau::tileSel(), 6);
    TrangTri d;
    d.nen = Qt::transparent;
    d.bo = 10;
    return d;
  };
  NutBam* b = phan_tu::nutBam(
      box,
      [this, tab] {
        capNhat([&] {
          tabHienTai = tab;
          tuKhoa.clear();
          if (timCtrl) timCtrl->clear();
        });
      },
      10, 1, {}, v_->nenChip[tab]);
  b->setObjectName(QStringLiteral("chip%1").arg(tab));
  // The waiting QR orders' count beats on the "Pending orders" chip.
  if (tab == man_hinh_ban::kDonCho) {
    soNhayDonCho_ = new SoNhay(b);
    soNhayDonCho_->setObjectName(QStringLiteral("soNhayDonCho"));
    soNhayDonCho_->ghimGoc(b);
  }
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

QWidget* PosScreenState::ruotOTim() {
  auto* box = new QWidget();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(phan_tu::icon(Ma::tim, [] { return PosMau::iconTim(); }, 20));
  auto* field = new QLineEdit();
  field->setObjectName(QStringLiteral("oTim"));
  field->setStyleSheet(QStringLiteral("QLineEdit#oTim, QLineEdit#oTim:focus { background: transparent; border: none; padding: 0; }"));
  field->setFrame(false);
  QFont f = field->font();
  f.setPixelSize(15);
  field->setFont(f);
  connect(field, &QLineEdit::textChanged, this, [this](const QString& t) {
    const QString key = t.trimmed().toLower();
    if (key == tuKhoa) return;
    // On the Customers tab only its list follows the search: it is filtered without a redraw of
    // the whole screen (what else the search drives is redrawn when the tab changes).
    if (tabHienTai == man_hinh_ban::kKhachHang) {
      tuKhoa = key;
      v_->xoaTim->setVisible(!tuKhoa.isEmpty());
      veKhach();
      return;
    }
    capNhat([&] {
      tuKhoa = key;
      if (than_chi::timSangThucDon(PosMau::laPhang(), tabHienTai, laQuay(), tuKhoa)) tabHienTai = man_hinh_ban::kSanPham;
    });
  });
  timCtrl = field;
  v_->oTim = field;
  row->addWidget(field, 1);
  // "Clear the search": empties the search text and the field.
  auto* x = new QWidget();
  auto* xl = new QHBoxLayout(x);
  xl->setContentsMargins(5, 5, 5, 5);
  xl->addWidget(phan_tu::icon(Ma::dong, [] { return PosMau::chu54(); }, 18));
  v_->xoaTim = phan_tu::nutBam(x, [this] {
    capNhat([&] {
      tuKhoa.clear();
      if (timCtrl) {
        const QSignalBlocker chan(timCtrl.data());
        timCtrl->clear();
      }
    });
  }, 14, 1, [] { return QColor(Qt::transparent); });
  v_->xoaTim->setObjectName(QStringLiteral("xoaTim"));
  v_->xoaTim->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  v_->xoaTim->hide();
  row->addWidget(v_->xoaTim);
  return box;
}

QWidget* PosScreenState::oTaiMon() {
  auto* wrap = new QWidget();
  auto* wl = new QHBoxLayout(wrap);
  wl->setContentsMargins(8, 0, 0, 0);
  wl->addWidget(new ChipTaiMon(wrap), 0, Qt::AlignVCenter);
  return wrap;
}

QWidget* PosScreenState::viewBody() {
  // The pages of v_->than, which bocCucKinh has put in its place.
  v_->trang[kTrangSanPham] = productCatalogView();

  // The Restaurant tab.
  auto* nhaHang = new QWidget();
  auto* col = new QVBoxLayout(nhaHang);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  v_->thanhDonQuay = thanhQuay_ = new ThanhDonQuay();
  col->addWidget(v_->thanhDonQuay);
  v_->khu = tabs([this] { return tenKhu(); }, [this] { return khuHien(); },
                 [this](int i) { capNhat([&] { khuDangChon = i; }); });
  v_->khu->setObjectName(QStringLiteral("daiKhu"));
  cuonKhu = v_->khu->cuon();
  col->addWidget(v_->khu);
  // The framed table map: a spinner while the catalog loads, else the table grid.
  v_->khungKhu = new QWidget();
  v_->khungKhu->setObjectName(QStringLiteral("khungKhu"));
  auto* kc = new QVBoxLayout(v_->khungKhu);
  kc->setContentsMargins(12, 8, 12, 8);
  auto* head = new QHBoxLayout();
  head->addWidget(phan_tu::icon(Ma::luoi, [] { return PosMau::chu54(); }, 18));
  v_->tenKhu = phan_tu::chu(QString(), 14, QFont::Bold, [] { return PosMau::chu70(); });
  head->addWidget(v_->tenKhu, 1);
  head->addWidget(khungKhuBan());
  kc->addLayout(head);
  auto* xoay = new QWidget();
  auto* xl = new QVBoxLayout(xoay);
  xl->addWidget(new VongXoay(PosMau::accent(), 36), 0, Qt::AlignCenter);
  v_->xoay = xoay;
  kc->addWidget(xoay, 1);
  v_->luoiBan = luoiBan_ = new LuoiBan();
  kc->addWidget(v_->luoiBan, 1);
  col->addWidget(v_->khungKhu, 3);
  v_->nhom = new TabNhom([this] { return than_chi::nhanNhom(catalogBan.dsNhom, PosMau::laPhang()); },
                         [this] { return than_chi::nhomDanh(nhomDangChon, xemTatCa, PosMau::laPhang(), catalogBan.dsNhom.size()); },
                         [this](int i) {
                           const than_chi::BamNhom b =
                               than_chi::bamNhom(i, nhomDangChon, PosMau::laPhang(), catalogBan.dsNhom.size());
                           capNhat([&] {
                             xemTatCa = b.xemTatCa;
                             nhomDangChon = b.nhom;
                           });
                         });
  cuonNhom = v_->nhom->cuon();
  col->addWidget(v_->nhom);
  v_->luoiMon = productGrid();
  col->addWidget(v_->luoiMon, 2);
  v_->trang[kTrangNhaHang] = nhaHang;

  v_->trang[kTrangKhachHang] = customerView();
  v_->trang[kTrangDonCho] = orderView();
  v_->trang[kTrangKhongDonCho] = khongDuocXem(QStringLiteral("view orders"));
  v_->trang[kTrangTimHd] = timHoaDonView();
  v_->trang[kTrangKhongTimHd] = khongDuocXem(QStringLiteral("view invoices"));
  v_->trang[kTrangKhachSan] = trangKhachSan();
  for (QWidget* w : v_->trang) v_->than->addWidget(w);
  return v_->than;
}

QWidget* PosScreenState::khongDuocXem(const QString& viec) {
  auto* panel = new QWidget();
  panel->setObjectName(QStringLiteral("khongDuocXem"));
  panel->setProperty("vpViec", viec);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(30, 30, 30, 30);
  col->addStretch();
  col->addWidget(phan_tu::icon(Ma::khoa, [] { return PosMau::chu24(); }, 42), 0, Qt::AlignHCenter);
  col->addSpacing(14);
  Text* title = phan_tu::chu(ngon_ngu::tr("Not allowed to {0}", {NgonNgu::dich(viec)}), 16, QFont::Bold,
                             [] { return PosMau::chu(); });
  title->setObjectName(QStringLiteral("tieuDe"));
  title->setCanh(Qt::AlignCenter);
  // The action is translated again when the language changes.
  connect(&NgonNgu::chung(), &NgonNgu::maDoi, title,
          [title, viec] { title->setText(ngon_ngu::tr("Not allowed to {0}", {NgonNgu::dich(viec)})); });
  col->addWidget(title);
  col->addSpacing(8);
  Text* why = new Text(QStringLiteral("The store configuration blocks this for sales staff.\nChange it on the management web, CONFIGURATION page."));
  why->setCo(13);
  why->setMau([] { return PosMau::chu54(); });
  why->setCanh(Qt::AlignCenter);
  why->setXuongDong(true);
  col->addWidget(why);
  col->addStretch();
  return panel;
}

DaiTab* PosScreenState::tabs(std::function<QStringList()> nhan, std::function<int()> chon,
                             std::function<void(int)> onTap) {
  return new DaiTab(std::move(nhan), std::move(chon), std::move(onTap));
}

QWidget* PosScreenState::thanhDuoiTrai() {
  auto* bar = new QWidget();
  bar->setObjectName(QStringLiteral("thanhDuoiTrai"));
  bar->setFixedHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(0);
  row->addWidget(phan_tu::iconBtn(Ma::khoa, QStringLiteral("Lock the till"), [this] { app::chayNen(khoaMay()); }));
  row->addSpacing(10);
  row->addWidget(phan_tu::iconBtn(Ma::dongBo, QStringLiteral("Synchronize data"), [this] { app::chayNen(syncNow()); }));
  // Sales the back end refused, until they are resolved; a tap shows the statistics.
  v_->tuChoiChu = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::loi(); });
  v_->tuChoi = phan_tu::nutBam(v_->tuChoiChu, [this] { app::chayNen(statistics()); }, 8);
  v_->tuChoi->setObjectName(QStringLiteral("hoaDonTuChoi"));
  v_->tuChoi->setVisible(false);
  row->addSpacing(8);
  row->addWidget(v_->tuChoi);
  row->addSpacing(14);
  auto* pill = new ONhan();
  pill->setObjectName(QStringLiteral("maQuan"));
  auto* pl = new QHBoxLayout(pill);
  pl->setContentsMargins(12, 6, 12, 6);
  v_->nhanQuan = phan_tu::chu(maQuan(), 14, QFont::Bold, [] { return PosMau::chuTen(); });
  v_->nhanQuan->setTran(Text::Tran::BaCham);
  pl->addWidget(v_->nhanQuan);
  row->addWidget(pill, 0, Qt::AlignVCenter);
  row->addSpacing(14);
  row->addWidget(phan_tu::iconBtn(Ma::banPhim, QStringLiteral("On-screen keyboard"), [this] { app::chayNen(openKeyboard()); }));
  row->addSpacing(10);
  row->addWidget(phan_tu::iconBtn(Ma::muiTenXuong, QStringLiteral("Minimize"), [this] { app::chayNen(minimize()); }));
  row->addStretch();
  return bar;
}

QWidget* PosScreenState::thanhDuoiPhai() {
  auto* bar = new QWidget();
  bar->setObjectName(QStringLiteral("thanhDuoiPhai"));
  bar->setFixedHeight(56);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(0);
  row->addStretch();
  // The "Split bill" button of the current table (_nutTachHd): a split icon and the bold text;
  // its tooltip names the current table (set by the redraw).
  auto* noiDung = new QWidget();
  auto* nl = new QHBoxLayout(noiDung);
  nl->setContentsMargins(14, 0, 16, 0);
  nl->setSpacing(6);
  nl->addWidget(phan_tu::icon(kTachHd, [] { return PosMau::chu70(); }, 18));
  Text* t = phan_tu::chu(QStringLiteral("Split bill"), 15, QFont::Bold, [] { return PosMau::chu70(); });
  t->setObjectName(QStringLiteral("chuTachHd"));
  nl->addWidget(t);
  auto* split = phan_tu::nutBam(noiDung, [this] { app::chayNen(splitBill()); }, 5, 1, [] { return PosMau::tile(); },
                                [] { return phan_tu::nenNutPhu(5); });
  split->setObjectName(QStringLiteral("nutTachHd"));
  v_->nutTach = split;
  auto* wrap = new QWidget();
  auto* wl = new QHBoxLayout(wrap);
  wl->setContentsMargins(0, 0, 10, 0);
  wl->addWidget(split);
  v_->nutTachHd = wrap;
  row->addWidget(wrap);
  // "PAY": checkout of the current table. Its padding is 22 px a side where the bar has room and
  // gives way down to none, so a longer "Split bill" label keeps its whole width in the bar.
  Text* tra = phan_tu::chu(QStringLiteral("PAY"), 15, QFont::Bold, [] { return QColor(Qt::white); });
  tra->setCanh(Qt::AlignCenter);
  auto* traNoiDung = new QWidget();
  auto* tl = new QHBoxLayout(traNoiDung);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(0);
  tl->addSpacerItem(new QSpacerItem(22, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
  tl->addWidget(tra);
  tl->addSpacerItem(new QSpacerItem(22, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
  auto* nutTra = phan_tu::nutBam(traNoiDung, [this] { app::chayNen(pay()); }, 5, 1, [] { return PosMau::nutLuu(); });
  nutTra->setObjectName(QStringLiteral("nutThanhToan"));
  row->addWidget(nutTra);
  // "Quick access": the launcher of the rarer tasks, 10 px after "PAY".
  row->addSpacing(10);
  NutBam* truyCap = phan_tu::iconBtn(Ma::manhGhep, QStringLiteral("Quick access"), [this] { app::chayNen(quickAccess()); });
  truyCap->setObjectName(QStringLiteral("nutTruyCap"));
  row->addWidget(truyCap);
  return bar;
}

QWidget* PosScreenState::dauKhuTinhTien() {
  auto* head = new QWidget();
  head->setObjectName(QStringLiteral("dauKhuTinhTien"));
  head->setFixedHeight(44);
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(0);
  row->addWidget(phan_tu::icon(Ma::mayTinhTien, [] { return PosMau::accent(); }, 20));
  row->addSpacing(6);
  Text* title = phan_tu::chu(QStringLiteral("Vantiro POS"), 15, QFont::Bold, [] { return PosMau::chu(); });
  row->addWidget(title);
  row->addSpacing(8);
  auto* who = new QWidget();
  who->setToolTip(NgonNgu::dich("Signed in"));
  auto* wl = new QHBoxLayout(who);
  wl->setContentsMargins(0, 0, 0, 0);
  wl->setSpacing(4);
  wl->addWidget(phan_tu::icon(Ma::theTen, [] { return PosMau::chu54(); }, 18));
  v_->tenNhanVien = phan_tu::chu(phien() ? phien()->nhanVien() : QString(), 15, QFont::Bold, [] { return PosMau::chu(); });
  v_->tenNhanVien->setObjectName(QStringLiteral("tenNhanVien"));
  v_->tenNhanVien->setTran(Text::Tran::BaCham);
  v_->tenNhanVien->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  wl->addWidget(v_->tenNhanVien, 1);
  row->addWidget(who, 1);
  row->addWidget(nutDoiGiaoDien());
  row->addWidget(nutThanChi());
  row->addWidget(settingsMenu());
  return head;
}

NutBam* PosScreenState::iconBtn(int icon, const QString& tooltip, std::function<void()> onTap) {
  return phan_tu::iconBtn(Ma(icon), tooltip, std::move(onTap));
}

QWidget* PosScreenState::row(const QString& label, const QString& value, bool big) {
  auto* w = new QWidget();
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 2, 0, 2);
  l->addWidget(phan_tu::chu(label, big ? 14 : 12, QFont::Normal, [] { return PosMau::chu54(); }), 1);
  Text* v = big ? phan_tu::chu(value, 16, QFont::Bold, [] { return PosMau::accent(); })
                : phan_tu::chu(value, 13, QFont::Normal, [] { return PosMau::chu(); });
  v->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  l->addWidget(v);
  return w;
}

namespace {
// A full-width red strip: icon, text, "Check again".
QWidget* daiDo(Ma ma, Text*& chuOut, const QString& chu, std::function<void()> kiemLai) {
  auto* strip = new Nen([] { return PosMau::nenDaiLoi(); });
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(14, 9, 14, 9);
  row->setSpacing(10);
  row->addWidget(phan_tu::icon(ma, [] { return QColor(Qt::white); }, 21));
  chuOut = phan_tu::chu(chu, 14, QFont::DemiBold, [] { return QColor(Qt::white); });
  chuOut->setXuongDong(true);
  row->addWidget(chuOut, 1);
  Text* t = phan_tu::chu(QStringLiteral("Check again"), 13, QFont::DemiBold, [] { return QColor(Qt::white); });
  t->setCanh(Qt::AlignCenter);
  t->setContentsMargins(12, 5, 12, 5);
  NutBam* b = phan_tu::nutBam(t, std::move(kiemLai), 8, 1, {}, [] {
    TrangTri d;
    d.nen = Qt::transparent;
    d.bo = 8;
    d.vien = PosMau::vienNutDai();
    return d;
  });
  b->setMinimumHeight(30);
  b->setObjectName(QStringLiteral("kiemLai"));
  row->addWidget(b);
  return strip;
}
}  // namespace

namespace {
// The band's words: no answer, or something other than the back end answering in its place.
QString chuMatMang(bool traLoiLa) {
  return traLoiLa ? QStringLiteral("NO CONNECTION TO THE SERVER — something else answers in its place (a Wi-Fi sign-in page or a proxy). Selling still works, invoices are queued and will upload automatically. Sign in to the network or check the cable / wifi.")
                  : QStringLiteral("NO CONNECTION TO THE SERVER — selling still works, invoices are queued and will upload automatically. Check the cable / wifi.");
}
}  // namespace

QWidget* PosScreenState::daiMatMang() {
  v_->matMang = daiDo(Ma::matMang, v_->matMangChu, chuMatMang(traLoiLa), [this] { app::chayNen(pollWebOrders()); });
  v_->matMang->setObjectName(QStringLiteral("daiMatMang"));
  // Its strip stays in the layout while it is hidden: the band coming and going moves nothing
  // above it (the bottom bars, the pay button).
  QSizePolicy giu = v_->matMang->sizePolicy();
  giu.setRetainSizeWhenHidden(true);
  v_->matMang->setSizePolicy(giu);
  return v_->matMang;
}

QWidget* PosScreenState::daiChuaVaoSo() {
  v_->chuaVaoSo = daiDo(Ma::canhBao, v_->chuaVaoSoChu, QString(), [this] { app::chayNen(pollWebOrders()); });
  v_->chuaVaoSo->setObjectName(QStringLiteral("daiChuaVaoSo"));
  return v_->chuaVaoSo;
}

void PosScreenState::noiDungTab() {
  // The body of the current tab (the classic layout).
  int trang = kTrangSanPham;
  switch (tabHienTai) {
    case man_hinh_ban::kSanPham: trang = kTrangSanPham; break;
    case man_hinh_ban::kKhachHang: trang = kTrangKhachHang; break;
    case man_hinh_ban::kDonCho: trang = xemDuocTab(man_hinh_ban::kDonCho) ? kTrangDonCho : kTrangKhongDonCho; break;
    case man_hinh_ban::kTimHoaDon: trang = xemDuocTab(man_hinh_ban::kTimHoaDon) ? kTrangTimHd : kTrangKhongTimHd; break;
    case man_hinh_ban::kKhachSan: trang = laKhachSan() ? kTrangKhachSan : kTrangSanPham; break;
    default: trang = kTrangNhaHang; break;
  }
  v_->than->setCurrentIndex(trang);
  if (trang == kTrangSanPham) veSanPham();
  if (trang == kTrangDonCho) veDonCho();
  if (trang != kTrangNhaHang) return;
  const bool quay = laQuay();
  v_->thanhDonQuay->setVisible(quay);
  v_->khu->setVisible(!quay);
  v_->khungKhu->setVisible(!quay);
  if (quay) return;
  v_->khu->capNhat();
  const QStringList khu = tenKhu();
  const QString title = khu.isEmpty() ? QStringLiteral("TABLES") : khu[khuHien()];
  v_->tenKhu->setText(ky_tu_dieu_khien::coLap(title));
  v_->xoay->setVisible(dangTaiMon);
  v_->luoiBan->setVisible(!dangTaiMon);
}

void PosScreenState::doiTienDo() {
  const std::optional<TienDoThucDon>& tienDo = tien_do::tienDoThucDon().value();
  const std::optional<int> chang = tienDo ? std::optional<int>(int(tienDo->chang)) : std::nullopt;
  if (chang != changTienDo_) {
    // The panels and the chip that show the stage draw themselves.
    const bool truoc = std::exchange(veRieng_, true);
    veBoCuc();
    veRieng_ = truoc;
    return;
  }
  if (choSoTienDo_) return;
  choSoTienDo_ = true;
  QTimer::singleShot(0, this, [this] {
    choSoTienDo_ = false;
    veSoTienDo();
  });
}

void PosScreenState::veSoTienDo() {
  const std::optional<TienDoThucDon>& tienDo = tien_do::tienDoThucDon().value();
  if (!v_ || !v_->than || !tienDo) return;
  if (khungMon_ && khungMon_->currentIndex() == 2) veTienDo(oTienDo_);
  if (trongSp_ && trongSp_->currentIndex() == 1) veTienDo(trongSp_->widget(1));
}

void PosScreenState::veBoCuc() {
  if (!v_ || !v_->than) return;
  {
    const std::optional<TienDoThucDon>& tienDo = tien_do::tienDoThucDon().value();
    changTienDo_ = tienDo ? std::optional<int>(int(tienDo->chang)) : std::nullopt;
  }
  const int cheDo = cheDoBoCuc();
  // The flat layout is made by the redraw that shows it (the Graphite palette); else after the
  // first frame with the catalog, which the classic layout draws without waiting for it.
  if (cheDo != 0 && !v_->tc) {
    v_->haiBoCuc->addWidget(bocCucThanChi());
  } else if (!v_->tc && !dangTaiMon && !v_->nen->findChild<QObject*>(SauKhungDau::kTen, Qt::FindDirectChildrenOnly)) {
    new SauKhungDau(v_->nen, [this] {
      if (!daKetThuc_ && !v_->tc) v_->haiBoCuc->addWidget(bocCucThanChi());
    });
  }
  if (v_->tc && cheDo != v_->tc->cheDo) doiBoCuc(cheDo);
  // Banners.
  const man_hinh_ban::ChuaVaoSo bao =
      man_hinh_ban::docChuaVaoSo(app::api() ? app::api()->chuaVaoSo().value() : Json());
  v_->chuaVaoSo->setVisible(bao.hien());
  if (bao.hien()) {
    v_->chuaVaoSoChu->setText(ngon_ngu::tr("{0} invoice(s) of this store reached the server but are NOT in the books — sales on the web are missing. Tell the manager (web: Invoices not posted).",
                                           {bao.n}));
    v_->chuaVaoSoChu->setToolTip(bao.goiY);
  }
  v_->matMang->setVisible(!coMang);
  if (!coMang) v_->matMangChu->setText(chuMatMang(traLoiLa));
  if (soNhayDonCho_) soNhayDonCho_->datSo(int(donTuXa->donWeb.size()));
  // Top bar: the chips offered, the current one filled.
  for (int tab = 0; tab < 6; ++tab) v_->oChip[tab]->setVisible(hienTab(tab));
  if (v_->chipChon != tabHienTai) {
    // The filled chip's shadow follows the selection.
    for (int tab = 0; tab < 6; ++tab) v_->chip[tab]->setNenVe(v_->nenChip[tab]);
    v_->chipChon = tabHienTai;
  }
  v_->xoaTim->setVisible(!tuKhoa.isEmpty());
  v_->xoaTim->setToolTip(NgonNgu::dich("Clear the search"));
  v_->oTim->setPlaceholderText(NgonNgu::dich(tabHienTai == man_hinh_ban::kKhachSan && laKhachSan()
                                                 ? QStringLiteral("SEARCH ROOMS, GUESTS")
                                                 : QStringLiteral("SEARCH PRODUCTS, CUSTOMERS")));
  // Body: entering "Find invoice" from another tab sets the days and runs one search.
  if (tabHienTai == man_hinh_ban::kTimHoaDon && tabTruoc != man_hinh_ban::kTimHoaDon) {
    if (!timHd_.daChonNgayHd) timHd_.tuNgayHd = timHd_.denNgayHd = QDateTime::currentDateTime();
    veTimHd();
    QTimer::singleShot(0, this, [this] {
      if (hien_ && tabHienTai == man_hinh_ban::kTimHoaDon) app::chayNen(taiHoaDon());
    });
  }
  tabTruoc = tabHienTai;
  noiDungTab();
  v_->nhom->capNhat();
  // The hotel pane replaces the order panel, the table action bar and "Split bill".
  const bool khuPhong = man_hinh_ban::laKhuPhong(tabHienTai, laKhachSan());
  v_->theThaoTacBan->setVisible(!khuPhong);
  v_->nutTachHd->setVisible(!khuPhong);
  v_->nutTach->setToolTip(NgonNgu::dich(ngon_ngu::dien(QStringLiteral("Split the bill of Table {0}"), {banHienTai})));
  v_->phai->setCurrentIndex(khuPhong ? 1 : 0);
  veKhachSan();
  veThaoTacBan();
  if (tabHienTai == man_hinh_ban::kKhachHang) veKhach();
  v_->cotPhai->setFixedWidth(int(rongPhai()));
  v_->theDuoiPhai->setFixedWidth(int(rongPhai()));
  if (phien()) v_->tenNhanVien->setText(phien()->nhanVien());
  v_->nutGiaoDien->setToolTip(NgonNgu::dich("Switch theme — now: ") + NgonNgu::dich(PosMau::bo().ten));
  v_->nutThanChi->setToolTip(PosMau::laPhang() ? NgonNgu::dich("Graphite theme — tap again to return to Dark")
                                                : NgonNgu::dich("Graphite theme"));
  v_->nhanQuan->setText(maQuan());
  v_->tuChoi->setVisible(hoaDonTuChoi > 0);
  if (hoaDonTuChoi > 0) {
    v_->tuChoiChu->setText(ngon_ngu::dien(QStringLiteral("⚠ {0} sale(s) refused by the server"), {hoaDonTuChoi}));
    v_->tuChoi->setToolTip(NgonNgu::dich(lyDoTuChoi));
  }
  // The flat layout first: it decides which of its pages (and so which grids) are shown.
  if (PosMau::laPhang()) veThanChi();
  veChonMon();
  // The flat layout brings its own widgets in line and repaints only what changed; the whole
  // screen is repainted at a switch of palette or language, and by the classic one unless the
  // redraw's changes draw themselves (veRieng_: a new catalog, the download's stage).
  const QString khoaVe = PosMau::bo().ten + NgonNgu::ma();
  if ((!PosMau::laPhang() && !veRieng_) || khoaVe != v_->khoaVe) screen_->update();
  v_->khoaVe = khoaVe;
}

void PosScreenState::veLai() {
  veBoCuc();
  emit daVe();
}
