// The quick-access launcher: large labelled buttons in named groups that start the sales
// screen's rarer tasks with one tap. The entries and their rules are order/truy_cap_nhanh's;
// this file draws them and starts the chosen task once the launcher has closed. Also the
// "Shortcut" dialog that lists the keys of the sales screen's key handler.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "order/truy_cap_nhanh.h"
#include "print/man_hinh_khach.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/thiet_bi/mbh_thiet_bi.h"
#include "services/session.h"

using bieu_tuong::Ma;
using truy_cap_nhanh::Viec;

namespace {

constexpr int kRongTc = 760;
constexpr int kLeTc = 24;
constexpr int kNutRongTc = 210;
constexpr int kNutCaoTc = 48;
constexpr int kCachCotTc = 28;
constexpr int kCachHangTc = 18;

// The launcher's box: the dialog colour, a thin border, round corners.
class HopTruyCap : public QWidget {
 public:
  HopTruyCap() { setObjectName(QStringLiteral("truyCapNhanh")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    p.fillPath(path, PosMau::nenHop());
    p.setPen(QPen(PosMau::vienKinh(), 1));
    p.drawPath(path);
  }
};

// One group: its header and its buttons one under another; a tap closes the box with the task.
QWidget* cotNhom(const truy_cap_nhanh::Nhom& nhom, QWidget* box) {
  auto* cot = new QWidget();
  cot->setObjectName(QStringLiteral("nhom_") + nhom.ten);
  auto* col = new QVBoxLayout(cot);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  Text* dau = phan_tu::chu(truy_cap_nhanh::tieuDe(nhom.ten), 13, QFont::Bold, [] { return PosMau::chu54(); });
  dau->setObjectName(QStringLiteral("tieuDeNhom"));
  col->addWidget(dau);
  for (const truy_cap_nhanh::Muc& muc : nhom.muc) {
    Text* t = phan_tu::chu(muc.nhan, 14, QFont::DemiBold, [] { return PosMau::chu(); });
    t->setCanh(Qt::AlignCenter);
    t->setTran(Text::Tran::BaCham);
    const int viec = int(muc.viec);
    NutBam* b = phan_tu::nutBam(t, [box, viec] { mo_nhanh::dong(box, QVariant(viec)); }, 10, 1,
                                [] { return PosMau::tile(); }, [] { return phan_tu::nenNutPhu(10); });
    b->setObjectName(muc.nhan);
    b->setFixedSize(kNutRongTc, kNutCaoTc);
    col->addWidget(b);
  }
  col->addStretch();
  return cot;
}

// The column of a box of this file, of a fixed width, under its title bar: icon, title and the
// control that closes it.
QVBoxLayout* cotHop(QWidget* box, int rong, Ma icon, const QString& tieuDe, QWidget* dong) {
  box->setFixedWidth(rong);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(kLeTc, 18, kLeTc, kLeTc);
  col->setSpacing(16);
  auto* bar = new QHBoxLayout();
  bar->setSpacing(10);
  bar->addWidget(phan_tu::icon(icon, [] { return PosMau::accent(); }, 22));
  Text* title = phan_tu::chu(tieuDe, 18, QFont::Bold, [] { return PosMau::chu(); });
  title->setObjectName(QStringLiteral("tieuDe"));
  bar->addWidget(title, 1);
  bar->addWidget(dong);
  col->addLayout(bar);
  return col;
}

QWidget* hopTruyCap(const QList<truy_cap_nhanh::Nhom>& dsNhom) {
  auto* box = new HopTruyCap();
  NutBam* x = phan_tu::iconBtn(Ma::dong, QStringLiteral("Close"), [box] { mo_nhanh::dong(box); });
  x->setObjectName(QStringLiteral("dongTruyCap"));
  QVBoxLayout* col = cotHop(box, kRongTc, Ma::manhGhep, QStringLiteral("QUICK ACCESS"), x);
  // The groups left to right, wrapped onto further rows as the width requires.
  auto* luoi = new QGridLayout();
  luoi->setHorizontalSpacing(kCachCotTc);
  luoi->setVerticalSpacing(kCachHangTc);
  const int moiHang = std::max(1, (kRongTc - 2 * kLeTc + kCachCotTc) / (kNutRongTc + kCachCotTc));
  for (int i = 0; i < dsNhom.size(); ++i)
    luoi->addWidget(cotNhom(dsNhom[i], box), i / moiHang, i % moiHang, Qt::AlignTop | Qt::AlignLeft);
  luoi->setColumnStretch(moiHang, 1);
  col->addLayout(luoi);
  return box;
}

constexpr int kRongPt = 600;
constexpr int kRongPhim = 82;

struct PhimTat {
  const char* phim;  // the keys, shown as they are printed on the keyboard
  const char* viec;  // what they do, translated
};

// The keys of pos_screen_chon_mon.cpp's key handler, in two columns.
constexpr PhimTat kCotTrai[] = {{"Enter", "Payment"}, {"ESC", "Lock"}, {"F3", "Debit"}, {"F4", "Description"}};
constexpr PhimTat kCotPhai[] = {{"Alt + F", "Lookup invoice"},
                                {"Alt + A", "Add new customer"},
                                {"Alt + C", "Select customer"},
                                {"Alt + P", "Select product"},
                                {"Alt + R", "Reduce invoice amount"}};

template <size_t N>
QVBoxLayout* cotPhimTat(const PhimTat (&hang)[N]) {
  auto* col = new QVBoxLayout();
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  for (const PhimTat& h : hang) {
    auto* r = new QHBoxLayout();
    r->setSpacing(8);
    // A key name is the same in every language: shown untranslated.
    Text* phim = Text::span(QString::fromLatin1(h.phim).toHtmlEscaped());
    phim->setObjectName(QStringLiteral("phim"));
    phim->setCo(14);
    phim->setDam(QFont::Bold);
    phim->setMau([] { return PosMau::accent(); });
    phim->setFixedWidth(kRongPhim);
    r->addWidget(phim);
    Text* viec = phan_tu::chu(QString::fromLatin1(h.viec), 14, QFont::Normal, [] { return PosMau::chu70(); });
    viec->setObjectName(QStringLiteral("viecPhim"));
    viec->setTran(Text::Tran::BaCham);
    r->addWidget(viec, 1);
    col->addLayout(r);
  }
  col->addStretch();
  return col;
}

QWidget* hopPhimTat() {
  auto* box = new HopTruyCap();
  box->setObjectName(QStringLiteral("phimTat"));
  QVBoxLayout* col = cotHop(box, kRongPt, Ma::banPhim, QStringLiteral("Shortcut"),
                            phan_tu::nutChu(QStringLiteral("Close"), false, [box] { mo_nhanh::dong(box); }));
  auto* cot = new QHBoxLayout();
  cot->setSpacing(kCachCotTc);
  cot->addLayout(cotPhimTat(kCotTrai), 1);
  cot->addLayout(cotPhimTat(kCotPhai), 1);
  col->addLayout(cot);
  return box;
}

}  // namespace

QCoro::Task<> PosScreenState::shortcuts() {
  auto shown = mo_nhanh::hopThoai([](mo_nhanh::LopHop*) { return hopPhimTat(); }, screen_);
  co_await shown;
}

std::function<QCoro::Task<>()> PosScreenState::viecTruyCap(int viec) {
  // An entry whose task is not built yet has no action: the launcher leaves it out.
  switch (Viec(viec)) {
    case Viec::datBan: return [this] { return bookTable(); };
    case Viec::xepBan: return [this] { return arrangeTable(); };
    case Viec::traHang: return [this] { return returnGoods(); };
    case Viec::themMon: return [this] { return addProduct(); };
    case Viec::themDichVu: return [this] { return addProduct(std::nullopt, true); };
    case Viec::themNhomMon: return [this] { return addCategory(); };
    case Viec::themKhach: return [this] { return addCustomer(); };
    case Viec::themNhomKhach: return [this] { return addCustomerCategory(); };
    case Viec::caiMayIn: return [this] { return openPrinterSetting(); };
    case Viec::chiaMayIn: return [this] { return mbh_thiet_bi::chiaMayInMbh(screen_); };
    case Viec::thietBiNgoai: return [this] { return mbh_thiet_bi::thietBiNgoaiMbh(screen_); };
    case Viec::dongBo: return [this] { return syncNow(); };
    case Viec::thongKe: return [this] { return statistics(); };
    case Viec::manHinhKhach: return [this] { return batTatManKhach(); };
    case Viec::phimTat: return [this] { return shortcuts(); };
    case Viec::caiDongBo: return [this] { return caiDongBo(); };
    default: return {};
  }
}

QCoro::Task<> PosScreenState::quickAccess() {
  QPointer<PosScreenState> self(this);
  const Session* s = phien();
  const bool choMayIn = !s || s->duocDung(QStringLiteral("printer"));
  const bool manKhachBat = ManHinhKhach::chung().dangBat();
  QList<truy_cap_nhanh::Nhom> dsNhom;
  for (truy_cap_nhanh::Nhom nhom : truy_cap_nhanh::cacNhom(choMayIn, manKhachBat)) {
    nhom.muc.removeIf([this](const truy_cap_nhanh::Muc& m) { return !viecTruyCap(int(m.viec)); });
    if (!nhom.muc.isEmpty()) dsNhom << nhom;
  }
  auto launcher = mo_nhanh::hopThoai([dsNhom](mo_nhanh::LopHop*) { return hopTruyCap(dsNhom); }, screen_);
  const std::optional<QVariant> chon = co_await launcher;
  if (!self || !hien_ || !chon) co_return;
  // The task starts after the launcher has closed, without waiting for it.
  if (auto viec = viecTruyCap(chon->toInt())) app::chayNen(viec());
}

