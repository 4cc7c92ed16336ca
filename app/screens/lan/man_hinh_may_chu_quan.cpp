/*
 * Shows and changes how this computer takes part in the store's local network: as server, as
 * client or not at all. The constructor builds every section once and keeps the changing widgets
 * in the_; ve() then sets their texts, visibility and enabled state from QuanLyLan and a few
 * members. It runs on a timer, on trangThaiDoi and around each action. Actions that change
 * something go through lam(), which marks the view busy and turns exceptions into the error line.
 * Coroutines can outlast the view, so they test a QPointer before using members again after a
 * wait.
 */
#include "screens/lan/man_hinh_may_chu_quan.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>

#include "base/chay_nen.h"
#include "base/notifier.h"
#include "base/pref_store.h"
#include "api/pos_api.h"
#include "base/doc_json.h"
#include "i18n/ngon_ngu.h"
#include "lan/khach_quan.h"
#include "lan/may_chu_quan.h"
#include "lan/quan_ly_lan.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "services/session.h"
#include "services/thiet_bi_moi.h"
#include "services/toan_cuc.h"

namespace {

// Glyphs of the icon font.
constexpr auto kMayChu = bieu_tuong::Ma(0xe875);    // dns
constexpr auto kMangLan = bieu_tuong::Ma(0xeb2f);   // lan
constexpr auto kMayTat = bieu_tuong::Ma(0xe2c1);    // cloud_off
constexpr auto kChon = bieu_tuong::Ma(0xe837);      // radio_button_checked
constexpr auto kKhongChon = bieu_tuong::Ma(0xe836); // radio_button_unchecked
constexpr auto kDong = bieu_tuong::Ma(0xe5cd);      // close

// The same green under every palette, while mauDo follows the active one.
QColor xanh() { return QColor(0xFF22C55E); }
QColor mauDo() { return PosMau::loi(); }

// A rounded card whose border colour is read when drawn.
class KhungThe : public QWidget {
 public:
  // Either function may be empty: the border then falls back to PosMau::line() and the fill to
  // PosMau::nenTro(), which is what KhungThe({}) relies on.
  explicit KhungThe(std::function<QColor()> vien, std::function<QColor()> nen = {}) : vien_(std::move(vien)), nen_(std::move(nen)) {
    setAttribute(Qt::WA_StyledBackground, false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the border stroke from being cut along the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, nen_ ? nen_() : PosMau::nenTro());
    p.setPen(QPen(vien_ ? vien_() : PosMau::line(), 1.2));
    p.drawPath(path);
  }

 private:
  std::function<QColor()> vien_;
  std::function<QColor()> nen_;
};

Text* dongChu(const QString& text, int px = 13, QFont::Weight dam = QFont::Normal,
              std::function<QColor()> mau = [] { return PosMau::chu70(); }) {
  Text* t = phan_tu::chu(text, px, dam, std::move(mau));
  t->setXuongDong(true);
  return t;
}

// Takes the untranslated hint and translates it here. With a null parent, the layout that receives
// the field takes it over.
QLineEdit* oNhap(const QString& goiY, QWidget* parent) {
  auto* o = new QLineEdit(parent);
  o->setPlaceholderText(NgonNgu::dich(goiY));
  o->setMinimumHeight(40);
  return o;
}

// clang-format off
const QString kThayMayChu = ngon_ngu::goc("POS {0} is the store server now. If you continue, this computer takes over and POS {0} switches to connect to it.\n\nDo this only when POS {0} is being replaced.");
// clang-format on

QString soMay(const std::optional<qint64>& n) { return n ? QString::number(*n) : QStringLiteral("?"); }

}  // namespace

// The widgets that ve() updates.
struct ManHinhMayChuQuan::The {
  // These pointers do not own anything: the widgets belong to their Qt parents, and deleting the
  // struct leaves them alone.
  phan_tu::IconVe* icon = nullptr;
  Text* tieuDe = nullptr;
  Text* chiTiet = nullptr;
  Text* mayNay = nullptr;
  // Role id ("khach", "chu" or "tat") and its button. The id is the value compared with
  // QuanLyLan::vai and given to datVai.
  QList<QPair<QString, NutBam*>> vai;
  Text* chiQuanLy = nullptr;
  QWidget* phanChu = nullptr;
  QWidget* phanKhach = nullptr;
  NutBam* moMa = nullptr;
  Text* chiQuanLyMa = nullptr;
  // The open pairing code with its address; it takes the place of moMa while a code is open.
  QWidget* hienMa = nullptr;
  Text* ma = nullptr;
  Text* maDiaChi = nullptr;
  Text* tabletTrangThai = nullptr;
  // The ordering address for tablets, shown only while a PIN is set.
  QWidget* tabletBat = nullptr;
  QLineEdit* diaChiTablet = nullptr;
  QWidget* pinHang = nullptr;
  Text* pinChiQuanLy = nullptr;
  NutBam* batPin = nullptr;
  Text* batPinChu = nullptr;
  NutBam* tatPin = nullptr;
  NutBam* luuDiaChi = nullptr;
  NutBam* ghep = nullptr;
  QWidget* loi = nullptr;
  Text* loiChu = nullptr;
  // The card about another terminal with the same number or key. It can show without mayMoi, which
  // also needs dungSo() and a manager.
  QWidget* trung = nullptr;
  Text* trungChu = nullptr;
  NutBam* mayMoi = nullptr;
  Text* mayMoiChiQuanLy = nullptr;
};

namespace man_hinh_may_chu_quan {

// Opens the view in a dialog and finishes when that dialog is closed. The view is created inside
// the builder, so each opening starts from fresh state.
QCoro::Task<> moManHinhMayChuQuan(QWidget* context, TuyChon tuyChon) {
  auto job = mo_nhanh::hopThoai(
      [tuyChon](mo_nhanh::LopHop* lop) -> QWidget* {
        auto* view = new ManHinhMayChuQuan(tuyChon);
        auto* scroll = new QScrollArea();
        scroll->setObjectName(QStringLiteral("cuonMayChuQuan"));
        scroll->setWidget(view);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The view is fixed at 560; the extra 18 leaves room beside it for the vertical scroll
        // bar.
        scroll->setFixedWidth(560 + 18);
        const int h = lop && lop->parentWidget() ? lop->parentWidget()->height() - 80 : 720;
        // The height follows the content, but is at most the parent's height less 80 and at least
        // 240. With a 600-pixel parent and a content hint of 900, min(908, 520) gives 520 and the
        // view scrolls.
        scroll->setFixedHeight(std::max(240, std::min(view->sizeHint().height() + 8, h)));
        // Neither the viewport nor the view fills its background, so the box made by hopTron shows
        // behind them.
        scroll->viewport()->setAutoFillBackground(false);
        view->setAutoFillBackground(false);
        return phan_tu::hopTron(scroll);
      },
      context, true);
  co_await job;
}

}  // namespace man_hinh_may_chu_quan

// The order matters: the_ is allocated first because the section builders store their widgets in
// it, and ve() may run only after all sections exist, since it uses their pointers without testing
// most of them.
ManHinhMayChuQuan::ManHinhMayChuQuan(man_hinh_may_chu_quan::TuyChon tuyChon, QWidget* parent)
    : QWidget(parent), tc_(std::move(tuyChon)), the_(new The) {
  setObjectName(QStringLiteral("manHinhMayChuQuan"));
  setFixedWidth(560);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  // Title row.
  auto* dau = new QHBoxLayout();
  dau->addWidget(phan_tu::icon(kMangLan, [] { return PosMau::accent(); }, 24));
  dau->addWidget(phan_tu::chu(QStringLiteral("Store server (LAN)"), 18, QFont::Bold, [] { return PosMau::chu(); }), 1);
  NutBam* dong = phan_tu::iconBtn(kDong, QStringLiteral("Close"), [this] { mo_nhanh::dong(this); });
  dong->setObjectName(QStringLiteral("dongMayChuQuan"));
  dau->addWidget(dong);
  col->addLayout(dau);

  // Status card, another terminal with this one's number; the roles.
  col->addWidget(theTrangThai());
  col->addWidget(theTrung());
  col->addWidget(tieuDe(NgonNgu::dich("This computer")));
  col->addWidget(chonVai(QStringLiteral("khach"), "Connect to the store server",
                         "Recommended for every computer except one. Finds the store server automatically."));
  col->addWidget(chonVai(QStringLiteral("chu"), "Be the store server",
                         "Only ONE computer per store — the one that stays on all day."));
  col->addWidget(chonVai(QStringLiteral("tat"), "Off", "Sell on this computer only; tables are not shared."));
  the_->chiQuanLy = dongChu(QStringLiteral("Only a store manager can change this."), 12, QFont::Normal,
                            [] { return PosMau::chu60(); });
  col->addWidget(the_->chiQuanLy);

  // Store server: pairing and tablets.
  the_->phanChu = new QWidget();
  the_->phanChu->setObjectName(QStringLiteral("phanChu"));
  auto* chu = new QVBoxLayout(the_->phanChu);
  chu->setContentsMargins(0, 0, 0, 0);
  chu->setSpacing(10);
  chu->addWidget(tieuDe(NgonNgu::dich("Add a device")));
  chu->addWidget(ghepPhiaChu());
  chu->addWidget(tieuDe(NgonNgu::dich("Tablet / phone ordering")));
  chu->addWidget(tablet());
  col->addWidget(the_->phanChu);

  // Client: finding the server.
  the_->phanKhach = new QWidget();
  the_->phanKhach->setObjectName(QStringLiteral("phanKhach"));
  auto* khach = new QVBoxLayout(the_->phanKhach);
  khach->setContentsMargins(0, 0, 0, 0);
  khach->setSpacing(10);
  khach->addWidget(tieuDe(NgonNgu::dich("Find the store server")));
  khach->addWidget(ghepPhiaKhach());
  col->addWidget(the_->phanKhach);

  // The error line; the note.
  the_->loi = new KhungThe([] { return PosMau::chuLoi(); }, [] { return PosMau::nenLoi(); });
  the_->loi->setObjectName(QStringLiteral("loiMayChuQuan"));
  auto* loiCol = new QVBoxLayout(the_->loi);
  loiCol->setContentsMargins(14, 10, 14, 10);
  the_->loiChu = dongChu(QString(), 13, QFont::DemiBold, [] { return PosMau::chuLoi(); });
  loiCol->addWidget(the_->loiChu);
  col->addWidget(the_->loi);
  col->addWidget(dongChu(QStringLiteral("All POS computers must be on the same network. Invoices are always saved on "
                                        "the computer that takes the payment, so nothing is lost if the store server is "
                                        "switched off — each computer then keeps selling on its own and catches up "
                                        "when it is back."),
                         12, QFont::Normal, [] { return PosMau::chu60(); }));
  col->addStretch(1);

  // Opening: the open code, whether a PIN is stored, the 1-second refresh.
  maGhep_ = lan().maGhepDangMo();
  const QPointer<ManHinhMayChuQuan> self(this);
  // The lambda captures nothing and gets its pointers as arguments, because arguments are kept in
  // the coroutine's frame and captures are not. The PIN answer can come after the view has closed;
  // if it is still there, the tablet section is redrawn.
  app::chayNen([](QPointer<ManHinhMayChuQuan> w, QuanLyLan* ql) -> QCoro::Task<> {
    auto job = ql->coPinTablet();
    const bool co = co_await job;
    if (!w) co_return;
    w->coPin_ = co;
    w->ve();
  }(self, &lan()));
  nhip_ = new QTimer(this);
  nhip_->setInterval(tc_.nhipMs);
  connect(nhip_, &QTimer::timeout, this, [this] {
    // Reading the code again at each tick makes it disappear once the manager no longer reports
    // one, and the refresh lets the remaining minutes count down.
    maGhep_ = lan().maGhepDangMo();
    ve();
  });
  nhip_->start();
  // State changes are shown at once instead of at the next tick. With this as context, the
  // connection ends when the view is destroyed.
  connect(&lan(), &QuanLyLan::trangThaiDoi, this, [this] { ve(); });
  ve();
}

// Frees only the struct of pointers; Qt deletes the widgets as children of the view.
ManHinhMayChuQuan::~ManHinhMayChuQuan() { delete the_; }

// A manager given in the options takes precedence over the shared one. All access in this class
// goes through here, so both cases behave alike.
QuanLyLan& ManHinhMayChuQuan::lan() const { return tc_.lan ? *tc_.lan : QuanLyLan::chung(); }

// Asked anew on each call, so a change of rights shows at the next ve(). With neither a function
// in the options nor a session the answer is no.
bool ManHinhMayChuQuan::quanLy() const {
  if (tc_.laQuanLy) return tc_.laQuanLy();
  const Session* s = app::session();
  return s && s->laQuanLy();
}

// Expects text that is already translated, because it is put in capitals before it is handed on.
QWidget* ManHinhMayChuQuan::tieuDe(const QString& text) {
  Text* t = phan_tu::chu(text.toUpper(), 11, QFont::Bold, [] { return PosMau::chu54(); });
  QFont f = t->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  t->setFont(f);
  t->setContentsMargins(2, 8, 0, 0);
  return t;
}

QWidget* ManHinhMayChuQuan::theTrangThai() {
  const QPointer<ManHinhMayChuQuan> self(this);
  // The state colour: green working, red failing, faint when off.
  const auto mau = [self]() -> QColor {
    // The widgets that draw with this function could ask for a colour while the view is going
    // away, so a lost view gives the faint "off" colour.
    if (!self) return PosMau::chu38();
    const TrangThaiLan& t = self->lan().trangThai();
    if (t.vai != QLatin1String("chu") && t.vai != QLatin1String("khach")) return PosMau::chu38();
    return t.daNoi ? xanh() : mauDo();
  };
  auto* card = new KhungThe([mau] {
    QColor c = mau();
    // Only the border is softened to 60 percent; the icon uses the same state colour at full
    // strength.
    c.setAlphaF(0.6);
    return c;
  });
  card->setObjectName(QStringLiteral("theTrangThai"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  // Glyph and colour are functions of the current state, so ve() only has to ask the icon for a
  // repaint.
  the_->icon = new phan_tu::IconVe(
      [self]() -> bieu_tuong::Ma {
        if (!self) return kMayTat;
        const QString& v = self->lan().trangThai().vai;
        return v == QLatin1String("chu") ? kMayChu : v == QLatin1String("khach") ? kMangLan : kMayTat;
      },
      mau, 34);
  row->addWidget(the_->icon, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  col->setSpacing(4);
  the_->tieuDe = dongChu(QString(), 15, QFont::Bold, [] { return PosMau::chu(); });
  the_->tieuDe->setObjectName(QStringLiteral("trangThaiTieuDe"));
  the_->chiTiet = dongChu(QString(), 13);
  the_->chiTiet->setObjectName(QStringLiteral("trangThaiChiTiet"));
  the_->mayNay = dongChu(QString(), 11, QFont::Normal, [] { return PosMau::chu54(); });
  col->addWidget(the_->tieuDe);
  col->addWidget(the_->chiTiet);
  col->addWidget(the_->mayNay);
  row->addLayout(col, 1);
  return card;
}

// Built once and left in the layout; ve() shows it while loiTrung() has a text.
QWidget* ManHinhMayChuQuan::theTrung() {
  the_->trung = new KhungThe([] { return PosMau::chuLoi(); }, [] { return PosMau::nenLoi(); });
  the_->trung->setObjectName(QStringLiteral("theTrung"));
  auto* col = new QVBoxLayout(the_->trung);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(10);
  the_->trungChu = dongChu(QString(), 13, QFont::DemiBold, [] { return PosMau::chuLoi(); });
  the_->trungChu->setObjectName(QStringLiteral("trungChu"));
  col->addWidget(the_->trungChu);
  auto* row = new QHBoxLayout();
  the_->mayMoi = phan_tu::nutChu(QStringLiteral("Make this a new terminal"), true, [this] { app::chayNen(lamMayMoi()); });
  the_->mayMoi->setObjectName(QStringLiteral("lamMayMoi"));
  row->addWidget(the_->mayMoi);
  row->addStretch(1);
  col->addLayout(row);
  the_->mayMoiChiQuanLy = dongChu(QStringLiteral("Only a store manager can make this computer a new terminal."), 12,
                                  QFont::Normal, [] { return PosMau::chu60(); });
  col->addWidget(the_->mayMoiChiQuanLy);
  return the_->trung;
}

// Title and description come in untranslated. The marker and the row's fill compare vai with the
// manager's current role, so the selection moves when the role has really changed, not when the
// row is tapped. A cancelled question therefore leaves the old row marked.
QWidget* ManHinhMayChuQuan::chonVai(const QString& vai, const char* title, const char* moTa) {
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  const QPointer<ManHinhMayChuQuan> self(this);
  row->addWidget(new phan_tu::IconVe([self, vai] { return self && self->lan().vai == vai ? kChon : kKhongChon; },
                                     [self, vai] {
                                       return self && self->lan().vai == vai ? PosMau::accent() : PosMau::chu60();
                                     },
                                     22),
                 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  col->setSpacing(2);
  col->addWidget(dongChu(QString::fromUtf8(title), 14, QFont::Bold, [] { return PosMau::chu(); }));
  col->addWidget(dongChu(QString::fromUtf8(moTa), 12, QFont::Normal, [] { return PosMau::chu60(); }));
  row->addLayout(col, 1);
  NutBam* nut = phan_tu::nutBam(
      content,
      [self, vai] {
        // dangLam_ is true while lam() runs, so a tap cannot start a second change on top of the
        // first.
        if (self && !self->dangLam_) app::chayNen(self->doiVai(vai));
      },
      12, 0.8, [self, vai] { return self && self->lan().vai == vai ? PosMau::nenNhan() : PosMau::nenTro(); });
  nut->setObjectName(QStringLiteral("vai_") + vai);
  the_->vai.append({vai, nut});
  return nut;
}

// Holds three alternatives for the code: the button, the note for staff who are not managers, and
// the code itself. ve() shows exactly one of them.
QWidget* ManHinhMayChuQuan::ghepPhiaChu() {
  auto* card = new KhungThe({});
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  col->addWidget(dongChu(QStringLiteral("Devices of this store find the store server by themselves once they have been "
                                        "online once. A new device that has never been online can be paired with a code.")));
  const QPointer<ManHinhMayChuQuan> self(this);
  the_->moMa = phan_tu::nutChu(QStringLiteral("Show pairing code"), true, [self] {
    // The button's visibility dates from the last refresh, so the right to open a code is checked
    // again at the tap.
    if (!self || !self->quanLy()) return;
    // The new code is kept in maGhep_, which makes ve() swap the button for the code and its
    // address.
    self->maGhep_ = self->lan().moMaGhep();
    self->ve();
  });
  the_->moMa->setObjectName(QStringLiteral("moMaGhep"));
  the_->moMa->setFixedHeight(42);
  col->addWidget(the_->moMa, 0, Qt::AlignLeft);
  the_->chiQuanLyMa = dongChu(QStringLiteral("Only a store manager can show the pairing code."), 12, QFont::Normal,
                              [] { return PosMau::chu60(); });
  col->addWidget(the_->chiQuanLyMa);
  the_->hienMa = new QWidget();
  auto* row = new QHBoxLayout(the_->hienMa);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(18);
  the_->ma = phan_tu::chu(QString(), 34, QFont::Bold, [] { return PosMau::chu(); });
  the_->ma->setObjectName(QStringLiteral("maGhep"));
  QFont f = the_->ma->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  the_->ma->setFont(f);
  row->addWidget(the_->ma);
  the_->maDiaChi = dongChu(QString(), 13);
  the_->maDiaChi->setObjectName(QStringLiteral("maGhepDiaChi"));
  row->addWidget(the_->maDiaChi, 1);
  col->addWidget(the_->hienMa);
  return card;
}

// Builds both the "on" and "off" contents. ve() shows the address and the "Turn off" button only
// with a PIN set, and the PIN row only to a manager.
QWidget* ManHinhMayChuQuan::tablet() {
  auto* card = new KhungThe({});
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  the_->tabletTrangThai = dongChu(QString(), 13, QFont::DemiBold);
  the_->tabletTrangThai->setObjectName(QStringLiteral("tabletTrangThai"));
  col->addWidget(the_->tabletTrangThai);
  the_->tabletBat = new QWidget();
  auto* bat = new QVBoxLayout(the_->tabletBat);
  bat->setContentsMargins(0, 0, 0, 0);
  bat->setSpacing(6);
  the_->diaChiTablet = new QLineEdit();
  the_->diaChiTablet->setObjectName(QStringLiteral("diaChiTablet"));
  // Read-only but still a line edit, so the address can be selected and copied.
  the_->diaChiTablet->setReadOnly(true);
  the_->diaChiTablet->setFrame(false);
  QFont bold = the_->diaChiTablet->font();
  bold.setBold(true);
  bold.setPixelSize(15);
  the_->diaChiTablet->setFont(bold);
  bat->addWidget(the_->diaChiTablet);
  bat->addWidget(dongChu(QStringLiteral("Tablets can only ADD items. Removing items, discounts and payment stay on the POS."),
                         12, QFont::Normal, [] { return PosMau::chu60(); }));
  col->addWidget(the_->tabletBat);

  the_->pinHang = new QWidget();
  auto* row = new QHBoxLayout(the_->pinHang);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Kept as a member because batPin() reads and clears it, and ve() changes its hint.
  oPin_ = oNhap(QStringLiteral("Tablet PIN (4+ digits)"), nullptr);
  oPin_->setObjectName(QStringLiteral("oPin"));
  oPin_->setEchoMode(QLineEdit::Password);
  // These are hints to on-screen keyboards; the minimum length is checked in batPin().
  oPin_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData);
  row->addWidget(oPin_, 1);
  const QPointer<ManHinhMayChuQuan> self(this);
  // The label is kept apart from its button because ve() switches it between "Turn on" and
  // "Change".
  the_->batPinChu = phan_tu::chu(QStringLiteral("Turn on"), 15, QFont::DemiBold, [] { return QColor(Qt::white); });
  the_->batPinChu->setCanh(Qt::AlignCenter);
  the_->batPinChu->setContentsMargins(18, 0, 18, 0);
  the_->batPin = phan_tu::nutBam(
      the_->batPinChu, [self] { if (self && !self->dangLam_) app::chayNen(self->batPin()); }, 12, 1, {},
      [] { return nen_sang::oDaiMau(PosMau::accent(), 12); });
  the_->batPin->setObjectName(QStringLiteral("batPin"));
  the_->batPin->setFixedHeight(42);
  row->addWidget(the_->batPin);
  the_->tatPin = phan_tu::nutChu(QStringLiteral("Turn off"), false, [self] {
    if (self && !self->dangLam_) app::chayNen(self->tatPin());
  });
  the_->tatPin->setObjectName(QStringLiteral("tatPin"));
  the_->tatPin->setFixedHeight(42);
  row->addWidget(the_->tatPin);
  col->addWidget(the_->pinHang);
  the_->pinChiQuanLy = dongChu(QStringLiteral("Only a store manager can change the PIN."), 12, QFont::Normal,
                               [] { return PosMau::chu60(); });
  col->addWidget(the_->pinChiQuanLy);
  return card;
}

// Offers two independent ways to reach a server: saving an address by hand, or pairing a new
// device with an address and a code. Both run through lam(), so a failure appears in the error
// line.
QWidget* ManHinhMayChuQuan::ghepPhiaKhach() {
  auto* card = new KhungThe({});
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(8);
  const QPointer<ManHinhMayChuQuan> self(this);
  col->addWidget(dongChu(QStringLiteral("Only needed when the store server is not found automatically (some Wi-Fi "
                                        "routers block it).")));
  auto* r1 = new QHBoxLayout();
  oDiaChiTay_ = oNhap(QStringLiteral("Store server address, e.g. 192.168.1.20"), nullptr);
  oDiaChiTay_->setObjectName(QStringLiteral("oDiaChiTay"));
  r1->addWidget(oDiaChiTay_, 1);
  the_->luuDiaChi = phan_tu::nutChu(QStringLiteral("Save"), true, [self] {
    if (!self || self->dangLam_) return;
    // The text is copied at the tap, so later typing does not affect the running action, and the
    // action needs nothing from the view once it has begun.
    const QString a = self->oDiaChiTay_->text();
    QuanLyLan* ql = &self->lan();
    app::chayNen(self->lam([ql, a]() { return ql->datIpTay(a); }));
  });
  the_->luuDiaChi->setObjectName(QStringLiteral("luuDiaChi"));
  the_->luuDiaChi->setFixedHeight(42);
  r1->addWidget(the_->luuDiaChi);
  col->addLayout(r1);
  col->addSpacing(6);
  col->addWidget(dongChu(QStringLiteral("New device, never online? Pair it with the code shown on the store server.")));
  auto* r2 = new QHBoxLayout();
  oDiaChiGhep_ = oNhap(QStringLiteral("Store server address"), nullptr);
  oDiaChiGhep_->setObjectName(QStringLiteral("oDiaChiGhep"));
  r2->addWidget(oDiaChiGhep_, 1);
  oMaGhep_ = oNhap(QStringLiteral("6-digit code"), nullptr);
  oMaGhep_->setObjectName(QStringLiteral("oMaGhep"));
  oMaGhep_->setMaxLength(6);
  oMaGhep_->setInputMethodHints(Qt::ImhDigitsOnly);
  oMaGhep_->setFixedWidth(160);
  r2->addWidget(oMaGhep_);
  the_->ghep = phan_tu::nutChu(QStringLiteral("Pair"), true, [self] {
    if (!self || self->dangLam_) return;
    const QString a = self->oDiaChiGhep_->text();
    // Like the address, the code is captured by value, so the pairing task does not read the
    // fields later.
    const QString m = self->oMaGhep_->text();
    QuanLyLan* ql = &self->lan();
    app::chayNen(self->lam([ql, a, m]() { return ql->ghep(a, m); }));
  });
  the_->ghep->setObjectName(QStringLiteral("ghep"));
  the_->ghep->setFixedHeight(42);
  r2->addWidget(the_->ghep);
  col->addLayout(r2);
  return card;
}

// Only displays state and starts no action, so it can be called at any time once the widgets
// exist. The status branches depend on their order: being stopped for a duplicate number outranks
// any role, then each role is tested as working before not working, and any role other than "chu"
// and "khach" reads as off.
void ManHinhMayChuQuan::ve() {
  const TrangThaiLan& t = lan().trangThai();
  const bool ql = quanLy();
  // The number can be missing, for example without a session; soMay() then shows "?".
  const std::optional<qint64> minh = tc_.posNo ? tc_.posNo() : (app::session() ? app::session()->posNo() : std::nullopt);
  // The endpoint's port as it listens (11386 unless a terminal was started with its own).
  const quint16 cong = lan().mayChu() ? lan().mayChu()->congDangNghe() : quint16(11386);
  // The "?" for an unknown address also ends up in the pairing text and the tablet address below.
  const QString diaChi = t.diaChi.value_or(QStringLiteral("?"));

  // Status card.
  if (lan().dungSo()) {
    the_->tieuDe->setText(QStringLiteral("Stopped — this number runs on another terminal too"));
    the_->chiTiet->setText(t.thongBao.value_or(QString()));
  } else if (t.vai == QLatin1String("chu") && t.daNoi) {
    the_->tieuDe->setText(QStringLiteral("This computer is the store server"));
    the_->chiTiet->setText(ngon_ngu::dien(QStringLiteral("Address {0}:{1} · {2} other device(s) connected"),
                                          {diaChi, cong, t.soMay}));
  } else if (t.vai == QLatin1String("chu")) {
    the_->tieuDe->setText(QStringLiteral("Store server is NOT running"));
    the_->chiTiet->setText(t.thongBao.value_or(QStringLiteral("Starting…")));
  } else if (t.vai == QLatin1String("khach") && t.daNoi) {
    the_->tieuDe->setText(QStringLiteral("Connected to the store server"));
    the_->chiTiet->setText(ngon_ngu::dien(QStringLiteral("POS {0} at {1}"), {soMay(t.mayChuQuan), diaChi}));
  } else if (t.vai == QLatin1String("khach")) {
    the_->tieuDe->setText(QStringLiteral("Not connected — this computer sells on its own"));
    the_->chiTiet->setText(t.thongBao.value_or(QStringLiteral("Looking for the store server…")));
  } else {
    the_->tieuDe->setText(QStringLiteral("Off — this computer sells on its own"));
    the_->chiTiet->setText(QStringLiteral("Tables are not shared with other devices in the store."));
  }
  the_->mayNay->setText(ngon_ngu::dien(QStringLiteral("This computer: POS {0}"), {soMay(minh)}));
  the_->icon->update();

  // Roles.
  for (const auto& [vai, nut] : the_->vai) {
    if (!nut) continue;
    // Rows stay visible to everyone, so staff can see the role, but only a manager can tap them,
    // and not while an action runs.
    nut->setEnabled(ql && !dangLam_);
    // The marker and fill are computed when drawn, so a repaint is enough to move the selection.
    nut->update();
  }
  the_->chiQuanLy->setVisible(!ql);

  // Store server sections (none while this terminal is stopped for another with its number).
  const bool dung = lan().dungSo();
  the_->phanChu->setVisible(t.vai == QLatin1String("chu") && !dung);
  // With an open code hienMa shows; without one a manager sees the button and others see the note.
  the_->moMa->setVisible(!maGhep_ && ql);
  the_->chiQuanLyMa->setVisible(!maGhep_ && !ql);
  the_->hienMa->setVisible(maGhep_.has_value());
  if (maGhep_) {
    const qint64 giay = std::max<qint64>(0, lan().maGhepConGiay());
    // Rounds up to whole minutes: 61 seconds show as 2, 60 and 1 both as 1. A negative rest was
    // raised to 0 above and shows as 0.
    const qint64 phut = (giay + 59) / 60;
    the_->ma->setText(*maGhep_);
    the_->maDiaChi->setText(ngon_ngu::dien(QStringLiteral("Address: {0}\nValid for {1} min"), {diaChi, phut}));
  }
  the_->tabletTrangThai->setText(coPin_ ? QStringLiteral("ON — staff open this address on a phone or tablet in the store Wi-Fi:")
                                        : QStringLiteral("OFF — set a PIN to let staff take orders on a phone or tablet."));
  the_->tabletBat->setVisible(coPin_);
  const QString url = QStringLiteral("http://") + diaChi + ':' + QString::number(cong) + QStringLiteral("/order");
  // Setting the text clears the selection, so doing it on every tick would disturb someone copying
  // the address.
  if (the_->diaChiTablet->text() != url) the_->diaChiTablet->setText(url);
  const QString kieu = QStringLiteral("QLineEdit{background:transparent;border:none;color:%1;}").arg(PosMau::chu().name());
  // The colour comes from the active palette; comparing first avoids restyling the field at each
  // tick.
  if (the_->diaChiTablet->styleSheet() != kieu) the_->diaChiTablet->setStyleSheet(kieu);
  the_->pinHang->setVisible(ql);
  the_->pinChiQuanLy->setVisible(!ql);
  oPin_->setPlaceholderText(NgonNgu::dich(coPin_ ? "New tablet PIN" : "Tablet PIN (4+ digits)"));
  if (coPin_) the_->batPinChu->setText(QStringLiteral("Change"), QStringLiteral("to change"));
  else the_->batPinChu->setText(QStringLiteral("Turn on"));
  the_->batPin->setEnabled(!dangLam_);
  the_->tatPin->setVisible(coPin_);
  the_->tatPin->setEnabled(!dangLam_);

  // Client section.
  the_->phanKhach->setVisible(t.vai == QLatin1String("khach") && !dung);
  the_->luuDiaChi->setEnabled(!dangLam_);
  the_->ghep->setEnabled(!dangLam_);

  // Another terminal with this one's number or device key; the stopped one can be made new.
  const std::optional<QString> trung = lan().loiTrung();
  the_->trung->setVisible(trung.has_value());
  the_->trungChu->setText(trung.value_or(QString()));
  // The text above can be a mere warning while this terminal keeps working. The way out is offered
  // only when it is stopped, and only to a manager.
  the_->mayMoi->setVisible(lan().dungSo() && ql);
  the_->mayMoi->setEnabled(!dangLam_);
  the_->mayMoiChiQuanLy->setVisible(lan().dungSo() && !ql);

  // Error line.
  the_->loi->setVisible(thongBaoLoi_.has_value());
  the_->loiChu->setText(thongBaoLoi_.value_or(QString()));
  // Showing and hiding sections changes the needed height, which the surrounding scroll area has
  // to learn about.
  updateGeometry();
}

// Choosing the current role does nothing. Becoming the server asks first if another terminal holds
// that place, and giving it up always asks; switching between "khach" and "tat" goes ahead without
// a question. The role text is a value parameter because the coroutine outlasts the caller.
QCoro::Task<> ManHinhMayChuQuan::doiVai(QString vai) {
  const QPointer<ManHinhMayChuQuan> self(this);
  QuanLyLan* ql = &lan();
  if (vai == ql->vai) co_return;
  // Checked here as well as in ve(), since the rights may have changed since the buttons were last
  // enabled.
  if (!quanLy()) {
    thongBaoLoi_ = QStringLiteral("Only a store manager can change this.");
    ve();
    co_return;
  }
  if (vai == QLatin1String("chu")) {
    auto doc = ql->cauHinhLan();
    const std::optional<Json> cfg = co_await doc;
    // Closed meanwhile: the question cannot be asked, so nothing changes.
    if (!self || self->daDong()) co_return;
    // Without a configuration, or with no number in it, no other server is known and no question
    // is asked.
    const std::optional<qint64> m = cfg ? doc_json::soNguyenCat(*cfg, "may") : std::nullopt;
    const std::optional<qint64> minh =
        tc_.posNo ? tc_.posNo() : (app::session() ? app::session()->posNo() : std::nullopt);
    // If POS 2 is the server, terminal 2 goes ahead at once, while terminal 3 is asked. A terminal
    // whose own number is unknown is asked too, as an empty value differs from any number.
    if (m && m != minh) {
      auto ask = hoi(QStringLiteral("Make this computer the store server?"),
                     ngon_ngu::dien(kThayMayChu, {*m}));
      const bool ok = co_await ask;
      if (!ok || !self) co_return;
    }
  } else if (ql->vai == QLatin1String("chu")) {
    // Reached when the server changes to "khach" or "tat". Nothing has changed yet, so a "no"
    // simply ends here.
    auto ask = hoi(QStringLiteral("Stop being the store server?"),
                   QStringLiteral("Other devices will lose the shared tables until another computer becomes the store "
                                  "server."));
    const bool ok = co_await ask;
    if (!ok || !self) co_return;
  }
  // Copied out of tc_, so the follow-up step can still run if the view closes during the change.
  const auto sau = tc_.sauDoiVai;
  auto job = lam([ql, vai, sau]() -> QCoro::Task<> {
    // The inner lambda takes everything as parameters, so the values live in the coroutine's
    // frame. The follow-up runs only after datVai has finished without an exception; one thrown by
    // either step reaches lam().
    return [](QuanLyLan* ql, QString vai, std::function<QCoro::Task<>(QString)> sau) -> QCoro::Task<> {
      auto dat = ql->datVai(vai);
      co_await dat;
      if (sau) {
        auto sauJob = sau(vai);
        co_await sauJob;
      }
    }(ql, vai, sau);
  });
  co_await job;
}

// Asks for confirmation, then runs either the function from the options or the built-in
// registration. The question comes before lam(), so the view is not marked busy while it is open.
QCoro::Task<> ManHinhMayChuQuan::lamMayMoi() {
  const QPointer<ManHinhMayChuQuan> self(this);
  if (!quanLy()) {
    thongBaoLoi_ = QStringLiteral("Only a store manager can make this computer a new terminal.");
    ve();
    co_return;
  }
  auto ask = hoi(QStringLiteral("Make this computer a new terminal?"),
                 QStringLiteral("This computer gets a new device key, and the head office gives it a terminal number of its "
                                "own. Its open tables stay here, and the sales it took keep their numbers. Do this on the "
                                "computer whose data folder is the copy."));
  const bool ok = co_await ask;
  if (!ok || !self) co_return;
  const auto viec = tc_.lamMayMoi;
  auto job = lam([viec]() -> QCoro::Task<> {
    return [](std::function<QCoro::Task<qint64>()> viec) -> QCoro::Task<> {
      // A function from the options replaces the whole built-in path, including the rebuild at its
      // end.
      if (viec) {
        auto moi = viec();
        co_await moi;
        co_return;
      }
      PosApi* api = app::api();
      Session* session = app::session();
      // Thrown as an exception so that lam() catches it and shows the text in the error line.
      if (!api || !session) throw std::runtime_error(ngon_ngu::goc("Not signed in.").toStdString());
      // The rebuild below is reached only if this succeeds. It can remove the view, so nothing
      // after it here touches members, and lam() tests its QPointer.
      auto moi = thiet_bi_moi::lam(*api, *session, PrefStore::chung());
      co_await moi;
      // Everything starts again under the new number: the store LAN, the numbering, the tables.
      app::rootRebuild().raise();
    }(viec);
  });
  co_await job;
}

// A view that sits in no layer counts as open. The cast is needed because this method is const
// while LopHop::cua is given a non-const pointer.
bool ManHinhMayChuQuan::daDong() const {
  const mo_nhanh::LopHop* lop = mo_nhanh::LopHop::cua(const_cast<ManHinhMayChuQuan*>(this));
  return lop && lop->daDong();
}

// Asked only while the dialog is open; closing the question otherwise counts as no.
QCoro::Task<bool> ManHinhMayChuQuan::hoi(QString title, QString text) {
  if (daDong()) co_return false;
  auto job = mo_nhanh::hopThoai(
      [title, text](mo_nhanh::LopHop*) -> QWidget* {
        auto* body = new QWidget();
        body->setObjectName(QStringLiteral("hoiMayChuQuan"));
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(14);
        col->addWidget(phan_tu::chu(title, 18, QFont::Bold, [] { return PosMau::chu(); }));
        Text* t = dongChu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
        // A fixed width makes long questions grow in height instead of widening the dialog.
        t->setFixedWidth(420);
        col->addWidget(t);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        // Both buttons close the question through its own body widget, with the answer as the
        // layer's result.
        row->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [body] { mo_nhanh::dong(body, QVariant(false)); }));
        NutBam* tiep = phan_tu::nutChu(QStringLiteral("Continue"), true, [body] { mo_nhanh::dong(body, QVariant(true)); });
        row->addWidget(tiep);
        col->addLayout(row);
        return phan_tu::hopTron(body);
      },
      this, true);
  const std::optional<QVariant> r = co_await job;
  co_return r && r->toBool();
}

// The common frame for actions: clears the old error, marks the view busy, runs viec, then shows
// the outcome. viec is a value parameter, so the lambda and its captures stay alive in this frame
// until the task has finished. Exceptions derived from std::exception do not leave it, so callers
// that need to know of success must use a flag of their own.
QCoro::Task<> ManHinhMayChuQuan::lam(std::function<QCoro::Task<>()> viec) {
  const QPointer<ManHinhMayChuQuan> self(this);
  dangLam_ = true;
  thongBaoLoi_.reset();
  ve();
  // The error is collected in a local, because the view may be gone when it arrives.
  std::optional<QString> loi;
  try {
    // Calling viec inside the try also covers an exception thrown before any task is returned.
    auto job = viec();
    co_await job;
  } catch (const MatMayChuQuan& e) {
    // Caught ahead of std::exception so that its own lyDo is shown instead of what().
    loi = e.lyDo;
  } catch (const std::exception& e) {
    loi = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  // After success this is empty, so the error line stays hidden.
  thongBaoLoi_ = loi;
  dangLam_ = false;
  ve();
}

// lam() swallows errors, so daDat is what tells success from failure. The pointer to this local
// stays valid because this coroutine waits for the job before it ends.
QCoro::Task<> ManHinhMayChuQuan::batPin() {
  const QPointer<ManHinhMayChuQuan> self(this);
  const QString pin = oPin_->text();
  QuanLyLan* ql = &lan();
  bool daDat = false;
  auto job = lam([ql, pin, &daDat]() -> QCoro::Task<> {
    return [](QuanLyLan* ql, QString pin, bool* daDat) -> QCoro::Task<> {
      // Spaces at the ends do not count: " 123 " has length 3 and is refused. The check sits
      // inside the action so that its message takes the same way to the error line.
      if (pin.trimmed().size() < 4) throw std::runtime_error(ngon_ngu::goc("The PIN must have at least 4 digits.").toStdString());
      auto dat = ql->datPinTablet(pin);
      co_await dat;
      *daDat = true;
    }(ql, pin, &daDat);
  });
  co_await job;
  // After a failure the typed PIN stays in the field and coPin_ keeps its value, so the user can
  // correct the entry.
  if (!self || !daDat) co_return;
  oPin_->clear();
  coPin_ = true;
  // lam() has already redrawn, but before coPin_ was set, so the address and the "Change" label
  // need this second pass.
  ve();
}

// Works like batPin(), with an empty optional in place of a PIN. coPin_ is cleared only when the
// call succeeded; otherwise the section stays "ON" and the error line gives the reason.
QCoro::Task<> ManHinhMayChuQuan::tatPin() {
  const QPointer<ManHinhMayChuQuan> self(this);
  QuanLyLan* ql = &lan();
  bool daTat = false;
  auto job = lam([ql, &daTat]() -> QCoro::Task<> {
    return [](QuanLyLan* ql, bool* daTat) -> QCoro::Task<> {
      auto dat = ql->datPinTablet(std::nullopt);
      co_await dat;
      *daTat = true;
    }(ql, &daTat);
  });
  co_await job;
  if (!self || !daTat) co_return;
  coPin_ = false;
  ve();
}
