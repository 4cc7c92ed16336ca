/*
 * Builds the printer settings screen: a bill tab and a kitchen tab, each with a column of settings
 * on the left and a live template preview on the right. The settings, network calls and test
 * prints belong to the state object st_; buttons and choices call it, and its doi signal brings
 * the screen back through veLai, which throws away both left columns and builds them again.
 * Widgets therefore hold snapshots of the state and need no updating one by one. The IP and port
 * fields and the previews are the exception: they outlive a redraw, so veLai must take the fields
 * out before it clears the columns. Dialogs and the designer run as coroutines that check the
 * screen still exists before they touch it again.
 */
#include "screens/printer_setting/printer_setting_screen.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QValidator>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/phieu_bep.h"
#include "main.h"
#include "print/may_in_windows.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/mau_hoa_don/phan_tu_mau.h"
#include "screens/mau_hoa_don/thiet_ke_hoa_don.h"
#include "screens/mau_hoa_don/xem_truoc.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/thanh_tin.h"
#include "services/toan_cuc.h"

namespace pss {

using bieu_tuong::Ma;

// A network port as typed: digits only, no leading 0, at most 65535; empty stands for the
// default 9100. Anything else is refused as it is typed or pasted.
class OCong : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    // Empty is Intermediate and not Invalid, because a line edit refuses a change that is Invalid
    // and the user could then never clear the field to type a new port.
    if (input.isEmpty()) return Intermediate;
    // The length test comes before toInt, so the number below has at most five digits and cannot
    // overflow. Refusing a first 0 also rules out port 0 itself.
    if (input.size() > 5 || input[0] == QLatin1Char('0')) return Invalid;
    for (QChar c : input)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    // The upper limit bites on the fifth digit: after 6553, a 5 gives 65535 and is taken, while a
    // 6 gives 65536 and the key press is refused.
    return input.toInt() <= 65535 ? Acceptable : Invalid;
  }
};

constexpr Ma kMayIn = Ma(0xe8ad);     // print
constexpr Ma kHoaDon = Ma(0xe8b0);    // receipt
constexpr Ma kBep = Ma(0xe56c);       // restaurant
constexpr Ma kMang = Ma(0xe80d);      // public: a network printer
constexpr Ma kUsb = Ma(0xe1e0);       // usb
constexpr Ma kTaiLieu = Ma(0xe873);   // description
constexpr Ma kLoa = Ma(0xe050);       // volume_up
constexpr Ma kNhan = Ma(0xe892);      // label
constexpr Ma kMat = Ma(0xe8f4);       // visibility
constexpr Ma kMay = Ma(0xe2c3);       // cloud_download
constexpr Ma kSua = Ma(0xe3c9);       // edit
constexpr Ma kXacMinh = Ma(0xef76);   // verified
constexpr Ma kCanhBao = Ma(0xe002);   // warning
constexpr Ma kHoi = Ma(0xe887);       // help
constexpr Ma kTich = Ma(0xe86c);      // check_circle
constexpr Ma kLamMoi = Ma(0xe5d5);    // refresh

// Green marks what is selected or in order, amber what needs attention. The values are 0xAARRGGBB,
// so FF in front is fully opaque; the tints further down reuse the same green and amber with a
// smaller first byte.
QColor xanh() { return QColor::fromRgba(0xFF22C55E); }
QColor vang() { return QColor::fromRgba(0xFFF59E0B); }

// A note that wraps inside the narrow column. The colour is passed as a function, as in the other
// helpers here, so callers can give a plain PosMau colour or one that depends on a captured flag.
Text* chuNho(const QString& text, int px = 12, std::function<QColor()> mau = [] { return PosMau::chu54(); }) {
  Text* t = phan_tu::chu(text, px, QFont::Normal, std::move(mau));
  t->setXuongDong(true);
  return t;
}

Text* nhanO(const QString& text) { return phan_tu::chu(text, 12, QFont::DemiBold, [] { return PosMau::chu70(); }); }

// A small spinner or an icon, by the flag.
QWidget* iconHoacXoay(Ma ma, bool xoay, std::function<QColor()> mau, int px = 18) {
  // The spinner uses the accent colour and ignores mau; a caller's icon colour counts only while
  // nothing is running.
  if (xoay) return new VongXoay(PosMau::accent(), px);
  return phan_tu::icon(ma, std::move(mau), px);
}

// A button: icon (or spinner) and label; inert without an action.
NutBam* nutIcon(Ma ma, const QString& label, bool xoay, std::function<void()> viec, int cao = 40,
                std::function<QColor()> nen = [] { return PosMau::tile(); }, std::function<QColor()> mauIcon = {},
                int le = 12, int co = 14) {
  // Callers show a running job by passing xoay together with an empty viec: the icon turns into a
  // spinner, the label goes dim and a second tap has nothing to start. The redraw after the job
  // builds a fresh button with its action back.
  auto* box = new QWidget();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(le, 0, le, 0);
  // The gap follows the side padding: the usual 12 gives 8 pixels between icon and label, while
  // the tight Check button passes 4 and gets 4.
  row->setSpacing(le >= 12 ? 8 : 4);
  // Read this before viec is moved into the button below; a moved-from function no longer tells
  // whether there was an action. The colour lambdas copy the flag, so they do not depend on viec
  // either.
  const bool treo = !viec;
  row->addStretch(1);
  // Without a colour of its own the icon follows the label, dim when inert. A colour that is
  // passed in stays as it is, which lets the Check button keep its badge colour.
  if (!mauIcon) mauIcon = [treo] { return treo ? PosMau::chu38() : PosMau::chu(); };
  row->addWidget(iconHoacXoay(ma, xoay, mauIcon));
  row->addWidget(phan_tu::chu(label, co, QFont::DemiBold, [treo] { return treo ? PosMau::chu38() : PosMau::chu(); }));
  row->addStretch(1);
  NutBam* b = phan_tu::nutBam(box, std::move(viec), 10, 1, std::move(nen));
  b->setFixedHeight(cao);
  return b;
}

// A titled card.
QWidget* the(const QString& title, Ma ma, QWidget* noiDung) {
  auto* w = new QWidget();
  // The style sheet selects by this name, so the border and round corners stay on the card and do
  // not spread to the widgets inside it. All cards share the name, so it cannot be used to find
  // one particular card.
  w->setObjectName(QStringLiteral("vpThe"));
  w->setAttribute(Qt::WA_StyledBackground, true);
  w->setStyleSheet(QStringLiteral("#vpThe{background:%1;border:1px solid %2;border-radius:12px;}")
                       .arg(PosMau::css(PosMau::panel()), PosMau::css(PosMau::line())));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(12, 10, 12, 12);
  col->setSpacing(8);
  auto* head = new QHBoxLayout();
  head->setSpacing(8);
  head->addWidget(phan_tu::icon(ma, [] { return PosMau::accent(); }, 18));
  head->addWidget(phan_tu::chu(title, 14, QFont::Bold, [] { return PosMau::chu(); }), 1);
  col->addLayout(head);
  col->addWidget(noiDung);
  return w;
}

// One radio row; the selected one is tinted green.
NutBam* radio(const QString& label, bool chon, Ma ma, std::function<void()> viec) {
  // The chosen look is fixed when the row is built: a tap calls viec and changes nothing here. The
  // mark moves when the state announces a change and the column is built again. Ma(0) stands for a
  // row without a second icon.
  auto* box = new QWidget();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 6, 10, 6);
  row->setSpacing(8);
  row->addWidget(phan_tu::icon(chon ? Ma::radioChon : Ma::radioTrong, [chon] { return chon ? xanh() : PosMau::chu54(); }, 20));
  if (ma != Ma(0)) row->addWidget(phan_tu::icon(ma, [] { return PosMau::chu70(); }, 18));
  row->addWidget(phan_tu::chu(label, 13, chon ? QFont::Bold : QFont::Normal, [] { return PosMau::chu(); }), 1);
  NutBam* b = phan_tu::nutBam(box, std::move(viec), 10, 1, {}, [chon] {
    TrangTri d;
    d.bo = 10;
    // The selected fill is the same green with alpha 0x26, that is 38 of 255 or about 15 percent,
    // so the label stays readable on it.
    d.nen = chon ? QColor::fromRgba(0x2622C55E) : PosMau::tile();
    d.vien = chon ? xanh() : PosMau::line();
    return d;
  });
  b->setProperty("vpChon", chon);
  return b;
}

// A row of choice chips.
QWidget* chonMot(const QStringList& values, const QString& chon, std::function<void(QString)> viec, const QString& ten) {
  // Marks the chip whose text equals chon; if none matches, no chip is marked. A tap passes the
  // chip's text to viec, also for the chip already chosen, so the text serves as both label and
  // value.
  auto* w = new QWidget();
  w->setObjectName(ten);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const QString& v : values) {
    const bool on = v == chon;
    Text* t = phan_tu::chu(v, 13, on ? QFont::Bold : QFont::Normal, [on] { return on ? QColor(Qt::white) : PosMau::chu(); });
    t->setCanh(Qt::AlignCenter);
    NutBam* b = phan_tu::nutBam(t, [viec, v] { viec(v); }, 16, 1, [on] { return on ? xanh() : PosMau::tile(); });
    // The name joins the row and the value: row khoGiay with value K80 gives khoGiay_K80. A value
    // that is translated makes the name differ by language.
    b->setObjectName(ten + QStringLiteral("_") + v);
    b->setProperty("vpChon", on);
    b->setFixedHeight(32);
    // Short values share a width of 54 and longer ones get 10 pixels on each side: a text 30 wide
    // gives max(54, 50) = 54, one 60 wide gives 80.
    b->setMinimumWidth(std::max(54, t->sizeHint().width() + 20));
    row->addWidget(b);
  }
  row->addStretch(1);
  return w;
}

// Hides every widget of a layout, nested ones too (they are deleted later).
void anHet(QLayout* l) {
  // Rows added as layouts, such as a heading with a button, have no widget of their own, so the
  // walk goes down into them. Children of a hidden widget vanish with it and need no visit;
  // stretches have neither widget nor layout and are passed over.
  for (int i = 0; i < l->count(); ++i) {
    QLayoutItem* it = l->itemAt(i);
    if (QWidget* w = it->widget()) w->hide();
    if (QLayout* sub = it->layout()) anHet(sub);
  }
}

QString dongMau(const MauHoaDon& m) { return m.ten + QStringLiteral(" · ") + m.khoGiay; }

// The colours are written into the style sheet as the box is made, so a box keeps them until the
// next redraw replaces it.
QComboBox* hopChon() {
  auto* c = new QComboBox();
  c->setMinimumHeight(36);
  c->setStyleSheet(QStringLiteral("QComboBox{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:4px 8px;}")
                       .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
  return c;
}

}  // namespace pss

using namespace pss;

// Order matters here: the dependencies are completed first, then the state takes them, then the
// widgets are made, and last come the signals, the first drawing and the load. veLai uses the
// columns, both fields and the Save button without testing for null, so it may run only once they
// all exist.
PrinterSettingScreen::PrinterSettingScreen(luu_mau::VaoCaiDatMayIn vao, PrinterSettingScreenState::PhuThuoc phu, QWidget* parent)
    : QWidget(parent) {
  if (!phu.db) phu.db = [] { return app::db(); };
  if (!phu.inAn) phu.inAn = []() -> PrintService& { return PrintService::chung(); };
  if (!phu.keo)
    phu.keo = []() -> QCoro::Task<int> {
      PosApi* api = app::api();
      // Thrown inside a coroutine, this does not leave the call itself; it reaches whoever awaits
      // the task, so being signed out shows up there as a failed pull.
      if (!api) throw std::runtime_error("not signed in");
      auto job = PrinterConfig::pullFromServer(*api, app::db());
      co_return co_await job;
    };
  QPointer<PrinterSettingScreen> self(this);
  if (!phu.chonQuan)
    phu.chonQuan = [self]() -> QCoro::Task<std::optional<QString>> {
      // The screen may be gone by the time this is called, and the answer is then the same as no
      // choice. self is read only before the wait: a lambda's captures live in the lambda object,
      // not in the coroutine's frame.
      if (!self) co_return std::nullopt;
      auto job = app::pickFranchiseForDevice(self.data());
      co_return co_await job;
    };
  if (!phu.docWin) phu.docWin = [] { return MayInWindows::danhSach(); };
  if (!phu.bytesBep)
    phu.bytesBep = [](MauHoaDon m, PhieuBepIn t, bool beep) { return mau_hoa_don::bytesPhieuBep(std::move(m), std::move(t), beep); };
  // Both arguments are moved away here, so the defaults above must already be filled in, and later
  // code has to read the input through st_->vao().
  st_ = new PrinterSettingScreenState(std::move(vao), std::move(phu), this);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The tab bar.
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(12, 6, 12, 0);
  bar->setSpacing(4);
  // The position in this list is the tab number used everywhere: 0 for the bill, 1 for the
  // kitchen. It also picks the page, the button in nutTab_ and the underline's name, so the order
  // cannot change in one place alone.
  const QList<std::pair<QString, Ma>> tabs{{QStringLiteral("Print bill"), kHoaDon}, {QStringLiteral("Bar/kitchen Printer"), kBep}};
  for (int i = 0; i < tabs.size(); ++i) {
    auto* box = new QWidget();
    auto* r = new QHBoxLayout(box);
    r->setContentsMargins(16, 8, 16, 8);
    r->setSpacing(8);
    // The colour lambdas read tab_ when they are called instead of copying it now, which is why
    // chonTab can restyle the buttons by asking them to repaint.
    r->addWidget(phan_tu::icon(tabs[i].second, [this, i] { return tab_ == i ? xanh() : PosMau::chu60(); }, 18));
    Text* nhan = phan_tu::chu(tabs[i].first, 14, QFont::DemiBold, [this, i] { return tab_ == i ? PosMau::chu() : PosMau::chu60(); });
    // Here "Print bill" names the bill printer's settings, not a folio's provisional bill.
    if (i == 0) nhan->setText(QStringLiteral("Print bill"), QStringLiteral("printer settings"));
    r->addWidget(nhan);
    NutBam* b = phan_tu::nutBam(box, [this, i] { chonTab(i); }, 0, 1, {}, [this, i] {
      TrangTri d;
      d.nen = QColor(Qt::transparent);
      if (tab_ == i) {
        d.nen = QColor::fromRgba(0x1422C55E);
      }
      return d;
    });
    b->setObjectName(QStringLiteral("tab%1").arg(i));
    auto* holder = new QWidget();
    auto* hc = new QVBoxLayout(holder);
    hc->setContentsMargins(0, 0, 0, 0);
    hc->setSpacing(0);
    hc->addWidget(b);
    auto* under = new QWidget();
    under->setFixedHeight(3);
    // chonTab finds the underline by this name to colour it, so the two must stay in step.
    under->setObjectName(QStringLiteral("gach%1").arg(i));
    hc->addWidget(under);
    bar->addWidget(holder);
    nutTab_ << b;
  }
  bar->addStretch(1);
  col->addLayout(bar);
  auto* line = new QWidget();
  line->setFixedHeight(1);
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(PosMau::css(PosMau::line())));
  col->addWidget(line);

  than_ = new QStackedWidget();
  // The waiting page goes in first and takes index 0 of the stack, which puts the page of tab i at
  // index 1 + i.
  cho_ = new QWidget();
  auto* cl = new QVBoxLayout(cho_);
  cl->addStretch(1);
  cl->addWidget(new VongXoay(PosMau::accent(), 36), 0, Qt::AlignCenter);
  cl->addStretch(1);
  than_->addWidget(cho_);
  // False must come first: the bill page then gets index 1 and the kitchen page index 2, as
  // chonTab expects.
  for (bool bep : {false, true}) {
    auto* page = new QWidget();
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The 24 makes up for the left and right margins of 12 set on the inner column below: 310 + 24
    // = 334 outside leaves 310 for the bill cards, and 354 leaves 330 for the kitchen, less the
    // scroll bar when it shows.
    scroll->setFixedWidth(bep ? 330 + 24 : 310 + 24);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget();
    inner->setObjectName(bep ? QStringLiteral("cotBep") : QStringLiteral("cotBill"));
    auto* c = new QVBoxLayout(inner);
    c->setContentsMargins(12, 12, 12, 12);
    c->setSpacing(12);
    scroll->setWidget(inner);
    // This has to follow setWidget, which turns background filling on for the widget it receives;
    // done earlier, the column would be painted over the screen's background again.
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    row->addWidget(scroll);
    auto* divider = new QWidget();
    divider->setFixedWidth(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(PosMau::css(PosMau::line())));
    row->addWidget(divider);
    row->addWidget(benPhai(bep), 1);
    (bep ? colBep_ : colBill_) = c;
    than_->addWidget(page);
  }
  col->addWidget(than_, 1);

  auto fieldStyle = QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:6px 8px;font-size:14px;}")
                        .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line()));
  // The two fields are made once and kept for the life of the screen, with the screen as parent
  // while they are not in use. veBill places them in the card when the network printer is chosen;
  // until then they stay hidden.
  ip_ = new QLineEdit(this);
  ip_->setObjectName(QStringLiteral("billIp"));
  ip_->setPlaceholderText(NgonNgu::dich("e.g. 192.168.2.100"));
  ip_->setStyleSheet(fieldStyle);
  port_ = new QLineEdit(this);
  port_->setObjectName(QStringLiteral("billPort"));
  port_->setPlaceholderText(NgonNgu::dich("9100"));
  port_->setStyleSheet(fieldStyle);
  port_->setValidator(new pss::OCong(port_));
  // The hint merely asks an on-screen keyboard for digits; it is the validator above that refuses
  // other input.
  port_->setInputMethodHints(Qt::ImhDigitsOnly);
  ip_->hide();
  port_->hide();
  // textEdited fires for the user's typing but not for setText, so filling the fields from the
  // state in veLai does not come back here. The text is stored directly in the state, without a
  // redraw on each key.
  connect(ip_, &QLineEdit::textEdited, this, [this](const QString& t) { st_->ipText = t; });
  connect(port_, &QLineEdit::textEdited, this, [this](const QString& t) { st_->portText = t; });

  // The button is put in no layout of this screen; the frame receives it from moCaiDatMayIn. veLai
  // replaces this action on every redraw and takes it away while loading or saving.
  luu_ = khung_man_hinh::nutLuu([this] { app::chayNen(st_->save()); });
  luu_->setObjectName(QStringLiteral("luuMayIn"));
  tin_ = new ThanhTin(this);

  // Connect before load starts: a QCoro task runs at once up to its first wait, so the state may
  // already emit during the call below. The three signals ask for a redraw, a short message and a
  // dialog to confirm.
  connect(st_, &PrinterSettingScreenState::doi, this, [this] { veLai(); });
  connect(st_, &PrinterSettingScreenState::bao, this, [this](const QString& t) { snack(t); });
  connect(st_, &PrinterSettingScreenState::hop, this, [this](const QString& t) { app::chayNen(hienHop(t)); });
  veLai();
  app::chayNen(st_->load());
}

PrinterSettingScreen::~PrinterSettingScreen() = default;

void PrinterSettingScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  tin_->datLai();
}

// Changes the marks and the visible page without rebuilding anything. While the state is loading,
// the choice is remembered but the waiting page stays: a tap on the kitchen tab sets tab_ to 1,
// and when loading ends veLai calls chonTab(1), which then shows index 2.
void PrinterSettingScreen::chonTab(int tab) {
  tab_ = tab;
  for (NutBam* b : nutTab_) b->update();
  for (int i = 0; i < 2; ++i)
    if (auto* g = findChild<QWidget*>(QStringLiteral("gach%1").arg(i))) {
      g->setAttribute(Qt::WA_StyledBackground, true);
      g->setStyleSheet(QStringLiteral("background:%1;").arg(i == tab_ ? PosMau::css(xanh()) : QStringLiteral("transparent")));
    }
  if (!st_->dangTai) than_->setCurrentIndex(1 + tab_);
}

int PrinterSettingScreen::tab() const { return tab_; }

void PrinterSettingScreen::snack(const QString& text) {
  tinCuoi_ = text;
  tin_->hien(text, 3000);
}

// The text comes by value because a coroutine keeps its own copy of such a parameter across the
// wait, whereas the string the signal refers to may be gone once the emit returns.
QCoro::Task<> PrinterSettingScreen::hienHop(QString text) {
  auto shown = mo_nhanh::hopThoai(
      [text](mo_nhanh::LopHop*) {
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("hopKiemTra"));
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(20, 18, 20, 14);
        c->setSpacing(14);
        Text* t = phan_tu::chu(text, 14, QFont::Normal, [] { return PosMau::chu(); });
        t->setXuongDong(true);
        t->setFixedWidth(420);
        c->addWidget(t);
        // The dialog is closed through a widget inside it, which also lets the awaiting coroutine
        // finish.
        NutBam* ok = phan_tu::nutChu(QStringLiteral("OK"), true, [box] { mo_nhanh::dong(box); });
        c->addWidget(ok, 0, Qt::AlignRight);
        return phan_tu::hopTron(box);
      },
      this);
  co_await shown;
}

// Makes the frame of the right side only: an empty title and an empty holder. capNhatXem fills
// both, and finds the holder by the name given here. This side is built once and is not cleared by
// veLai, so the preview keeps its place through redraws.
QWidget* PrinterSettingScreen::benPhai(bool bep) {
  auto* w = new QWidget();
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(16, 12, 16, 12);
  col->setSpacing(8);
  auto* head = new QHBoxLayout();
  head->setSpacing(8);
  head->addWidget(phan_tu::icon(kMat, [] { return PosMau::chu60(); }, 18));
  Text* title = phan_tu::chu(QString(), 14, QFont::Bold, [] { return PosMau::chu(); });
  title->setObjectName(bep ? QStringLiteral("tieuDeBep") : QStringLiteral("tieuDeBill"));
  head->addWidget(title, 1);
  NutBam* design = nutIcon(kSua, bep ? QStringLiteral("Design kitchen ticket…") : QStringLiteral("Design templates…"), false,
                           [this, bep] { app::chayNen(moThietKe(bep)); }, 36);
  design->setObjectName(bep ? QStringLiteral("thietKeBep") : QStringLiteral("thietKeBill"));
  head->addWidget(design);
  col->addLayout(head);
  // The previews are made when the state's working copies exist (after load).
  auto* holder = new QWidget();
  holder->setObjectName(bep ? QStringLiteral("xemBepO") : QStringLiteral("xemBillO"));
  auto* hl = new QVBoxLayout(holder);
  hl->setContentsMargins(0, 0, 0, 0);
  col->addWidget(holder, 1);
  (bep ? tieuDeBep_ : tieuDeBill_) = title;
  return w;
}

// Called from veLai after loading. The first call makes both previews, so testing xemBill_ alone
// covers the pair; the bill's sample values are handed over at that moment and not again, and the
// kitchen preview starts from a default GiaTriHoaDon. The holders must already exist, since the
// lookup is not tested for null.
void PrinterSettingScreen::capNhatXem() {
  const MauHoaDon& mau = st_->mau();
  if (!xemBill_) {
    xemBill_ = new XemTruocMau(mau, st_->vao().giaTri);
    findChild<QWidget*>(QStringLiteral("xemBillO"))->layout()->addWidget(xemBill_);
    xemBep_ = new XemTruocMau(st_->mauBep(), GiaTriHoaDon{});
    findChild<QWidget*>(QStringLiteral("xemBepO"))->layout()->addWidget(xemBep_);
  }
  // daXemMau_ remembers the template last given to the preview. A redraw for another reason, such
  // as a printer list that has arrived, finds it equal and spares the preview a new layout.
  if (daXemMau_ != mau) {
    daXemMau_ = mau;
    xemBill_->datMau(mau);
  }
  if (daXemBep_ != st_->mauBep()) {
    daXemBep_ = st_->mauBep();
    xemBep_->datMau(st_->mauBep());
  }
  tieuDeBill_->setText(dongMau(mau));
  // The phrase is translated whole with its placeholder, so a language can put the size where it
  // belongs; in English, paper K80 gives "Kitchen ticket · K80".
  tieuDeBep_->setText(ngon_ngu::tr("Kitchen ticket · {0}", {st_->mauBep().khoGiay}));
}

// Runs on each change the state announces and rebuilds both columns, not just the visible one. The
// steps depend on each other: save the fields from deletion, hide and clear the old widgets, build
// new ones, then refresh the previews and return to the current tab.
void PrinterSettingScreen::veLai() {
  // An empty action makes Save inert while a load or a save runs, so a second save cannot be
  // started from here before the first has ended.
  luu_->setOnTap(st_->dangTai || st_->dangLuu ? NutBam::Action{} : NutBam::Action{[this] { app::chayNen(st_->save()); }});
  luu_->update();
  // Leaves before the columns are touched: until loading ends, the working copies that veBill and
  // capNhatXem read may not exist.
  if (st_->dangTai) {
    than_->setCurrentWidget(cho_);
    return;
  }
  // setText moves the cursor to the end, so it is called only when the state holds something
  // different from what the field shows, for example after a load.
  if (ip_->text() != st_->ipText) ip_->setText(st_->ipText);
  if (port_->text() != st_->portText) port_->setText(st_->portText);
  // After the last redraw the fields may be children of the bill card, and clearing the column
  // deletes that card with everything in it. Moving them back to the screen first keeps ip_ and
  // port_ valid.
  ip_->setParent(this);
  port_->setParent(this);
  ip_->hide();
  port_->hide();
  // The old widgets are deleted later, not now, so without hiding they would still be seen among
  // the new ones until then.
  anHet(colBill_);
  anHet(colBep_);
  bo_cuc::xoaHet(colBill_);
  bo_cuc::xoaHet(colBep_);
  veBill(colBill_);
  veBep(colBep_);
  capNhatXem();
  chonTab(tab_);
}

// Builds the bill column from the state as it is now. The handlers capture this and go through
// st_, and none of them changes a widget itself; what they alter becomes visible with the next
// veLai. Values captured by copy, such as the beep flag, are good until that redraw.
void PrinterSettingScreen::veBill(QVBoxLayout* col) {
  PrinterSettingScreenState& st = *st_;
  const bool win = PrinterConfig::laWin(st.bill);
  // Bill printer.
  {
    auto* w = new QWidget();
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    NutBam* net = radio(QStringLiteral("Network printer (IP)"), !win, kMang, [this] { st_->chonKieu(QStringLiteral("net")); });
    net->setObjectName(QStringLiteral("kieuNet"));
    NutBam* usb = radio(QStringLiteral("Windows printer (USB)"), win, kUsb, [this] { st_->chonKieu(QStringLiteral("win")); });
    usb->setObjectName(QStringLiteral("kieuWin"));
    c->addWidget(net);
    c->addWidget(usb);
    if (!win) {
      c->addWidget(nhanO(QStringLiteral("Bill printer IP")));
      c->addWidget(ip_);
      c->addWidget(nhanO(QStringLiteral("Port")));
      c->addWidget(port_);
      // Needed because veLai hid the fields explicitly, and such a widget does not appear along
      // with its parent. In Windows printer mode they are simply left hidden, with their text
      // intact.
      ip_->show();
      port_->show();
    } else {
      auto* head = new QHBoxLayout();
      head->addWidget(nhanO(QStringLiteral("Windows printer")), 1);
      NutBam* refresh = phan_tu::nutBam(iconHoacXoay(kLamMoi, st.dangDocWin, [] { return PosMau::chu70(); }),
                                        st.dangDocWin ? std::function<void()>{} : [this] { app::chayNen(st_->taiDsWin()); }, 8);
      refresh->setToolTip(NgonNgu::dich("Refresh"));
      refresh->setFixedSize(32, 32);
      refresh->setObjectName(QStringLiteral("lamMoiWin"));
      head->addWidget(refresh);
      c->addLayout(head);
      QComboBox* box = hopChon();
      box->setObjectName(QStringLiteral("dsWin"));
      const QStringList names = st.dsTenWin();
      box->addItems(names);
      box->setPlaceholderText(st.dangDocWin ? NgonNgu::dich("Reading printers…") : NgonNgu::dich("Choose a printer"));
      // addItems selects the first entry on its own, which would present a printer nobody chose.
      // This sets the configured one instead; if it is not in the list, indexOf gives -1, nothing
      // is selected and the placeholder text shows.
      box->setCurrentIndex(names.indexOf(PrinterConfig::tenWin(st.bill)));
      // activated comes from a choice made by the user, not from setCurrentIndex, so filling the
      // box never writes to the settings.
      connect(box, &QComboBox::activated, this, [this, box](int i) { st_->chonWin(i >= 0 ? box->itemText(i) : QString()); });
      c->addWidget(box);
      const auto info = st.thongTinWin();
      if (!info.chu.isEmpty()) {
        const bool warn = info.canhBao;
        Text* t = chuNho(info.chu, 12, [warn] { return warn ? vang() : PosMau::chu54(); });
        t->setObjectName(QStringLiteral("thongTinWin"));
        t->setProperty("vpCanhBao", warn);
        c->addWidget(t);
      }
      c->addWidget(chuNho(QStringLiteral("Use the printer maker's ESC/POS driver or \"Generic / Text Only\".")));
    }
    col->addWidget(the(QStringLiteral("Bill printer"), kMayIn, w));
  }
  // Paper and template.
  {
    auto* w = new QWidget();
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    c->addWidget(nhanO(QStringLiteral("Template used for printing")));
    QComboBox* box = hopChon();
    box->setObjectName(QStringLiteral("dsMau"));
    const ThuVienMau& tv = st.tv();
    const QString dung = st.mau().id;
    // The id travels with each entry as its data, and both the selection and the handler go by it;
    // two templates with the same name and paper size are still told apart.
    for (const MauHoaDon& m : tv.ds) box->addItem(dongMau(m), m.id);
    box->setCurrentIndex(box->findData(dung));
    // This is the room inside the card: the 310-pixel column less the card's own margins of 12 on
    // each side, 310 - 24 = 286. A long template name would otherwise ask for more than the column
    // has.
    box->setMaximumWidth(286);
    connect(box, &QComboBox::activated, this, [this, box](int i) {
      if (i >= 0) st_->chonMau(box->itemData(i).toString());
    });
    c->addWidget(box);
    c->addWidget(nhanO(QStringLiteral("Paper size")));
    c->addWidget(chonMot({"K80", "K58", "A4", "A5"}, st.mau().khoGiay, [this](QString v) { st_->chonKhoGiay(v); },
                         QStringLiteral("khoGiay")));
    // Three cases follow. A receipt template offers a paper size for this machine's printer; a
    // page template with a Windows printer gets a plain note; a page template with a network
    // printer gets an amber note that another kind of printer is needed.
    if (!st.mau().laTrang()) {
      c->addWidget(nhanO(QStringLiteral("Paper of this printer")));
      const QString kho = st.kho();
      const QString tmpl = NgonNgu::dich("Template");
      // "Template" is a choice without a size of its own: the state keeps it as an empty string,
      // shown here as the translated word and turned back on a tap. Comparing with the captured
      // tmpl makes this work in whichever language the chip was drawn.
      c->addWidget(chonMot({tmpl, "K80", "K58"}, kho.isEmpty() ? tmpl : kho,
                           [this, tmpl](QString v) { st_->chonKho(v == tmpl ? QString() : v); }, QStringLiteral("khoMay")));
      c->addWidget(chuNho(QStringLiteral("Only for this machine's receipt printer. \"Template\" = the paper size of the template above.")));
    } else if (win) {
      c->addWidget(chuNho(QStringLiteral("A4 / A5 print through the Windows printer above (laser / inkjet).")));
    } else {
      Text* t = chuNho(QStringLiteral("A4 / A5 need an office printer: choose \"Windows printer (USB)\" above and pick it."), 12,
                       [] { return vang(); });
      t->setObjectName(QStringLiteral("canTrang"));
      c->addWidget(t);
    }
    col->addWidget(the(QStringLiteral("Paper & template"), kTaiLieu, w));
  }
  // Sound.
  {
    auto* w = new QWidget();
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    const bool on = PrinterConfig::coBip(st.bill);
    // The handler sends the opposite of the value drawn: a switch shown as on calls datBip(false).
    // The captured value is correct for one change, after which the redraw brings a new switch.
    auto* sw = new mau_hoa_don::CongTac(QStringLiteral("Beep when printing (bill and kitchen)"), [this, on] { st_->datBip(!on); });
    sw->setObjectName(QStringLiteral("bip"));
    sw->datBat(on);
    c->addWidget(sw);
    c->addWidget(chuNho(QStringLiteral("The printer must have a buzzer. If it prints stray characters, turn this off.")));
    col->addWidget(the(QStringLiteral("Sound"), kLoa, w));
  }
  // Discount style.
  {
    auto* w = new QWidget();
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    // Each row compares the style by itself, so a value other than these two leaves both
    // unselected.
    const QString d = st.giam();
    c->addWidget(radio(QStringLiteral("Display %"), d == QLatin1String("percent"), Ma(0), [this] { st_->chonGiam(QStringLiteral("percent")); }));
    c->addWidget(radio(QStringLiteral("Display amount"), d == QLatin1String("amount"), Ma(0), [this] { st_->chonGiam(QStringLiteral("amount")); }));
    col->addWidget(the(QStringLiteral("Discount display style"), kNhan, w));
  }
  // While the test print runs, the spinner and the empty action go together, so one bill test at a
  // time can be started from this button.
  NutBam* test = nutIcon(kMayIn, QStringLiteral("Print test"), st.dangInBill,
                         st.dangInBill ? std::function<void()>{} : [this] { app::chayNen(st_->testBill()); }, 44,
                         [] { return PosMau::tileSel(); });
  test->setObjectName(QStringLiteral("inThuBill"));
  col->addWidget(test);
  col->addWidget(chuNho(QStringLiteral("Print test uses the template shown on the right, even before you save.")));
  col->addStretch(1);
}

// Builds the kitchen column: the pull button, a box telling how products are routed, and one card
// per printer. Names and addresses are shown but not editable; the product groups are what the
// user can change, through suaNhom.
void PrinterSettingScreen::veBep(QVBoxLayout* col) {
  PrinterSettingScreenState& st = *st_;
  auto* head = new QHBoxLayout();
  head->addWidget(phan_tu::chu(QStringLiteral("Kitchen / bar printers"), 15, QFont::Bold, [] { return PosMau::chu(); }), 1);
  NutBam* pull = nutIcon(kMay, QStringLiteral("Pull from web"), st.dangKeo,
                         st.dangKeo ? std::function<void()>{} : [this] { app::chayNen(st_->pullFromWeb()); }, 36);
  pull->setObjectName(QStringLiteral("keoWeb"));
  head->addWidget(pull);
  col->addLayout(head);
  col->addWidget(chuNho(QStringLiteral("Kitchen printers come from the web (Kitchen print). Here you can only choose the product groups of each printer.")));
  {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("oBanDo"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The box has two forms. With no product mapped it is amber and says that groups decide;
    // otherwise it is green and gives the number mapped, for which the groups no longer count. Its
    // fill has alpha 0x22, 34 of 255 or about 13 percent.
    const bool empty = st.productMap.isEmpty();
    box->setStyleSheet(QStringLiteral("#oBanDo{background:%1;border-radius:10px;}")
                           .arg(PosMau::css(empty ? QColor::fromRgba(0x22F59E0B) : QColor::fromRgba(0x2222C55E))));
    auto* r = new QHBoxLayout(box);
    r->setContentsMargins(10, 8, 10, 8);
    r->setSpacing(8);
    r->addWidget(phan_tu::icon(empty ? kCanhBao : kTich, [empty] { return empty ? vang() : xanh(); }, 20), 0, Qt::AlignTop);
    // The number is put in front of the translated sentence, whose key therefore begins with a
    // space: 12 products give "12 products are mapped...". Dropping that space would also break
    // the lookup of the translation.
    Text* t = empty ? chuNho(QStringLiteral("No product is mapped to a printer. Use web ▸ KITCHEN PRINT to map them, then press \"Pull from web\". For now products are routed by the groups below."),
                             12, [] { return PosMau::chu(); })
                    : chuNho(QString::number(st.productMap.size()) +
                                 NgonNgu::dich(" products are mapped to a printer individually (this wins over Group). Groups only apply to unmapped products."),
                             12, [] { return PosMau::chu(); });
    t->setObjectName(QStringLiteral("banDoChu"));
    r->addWidget(t, 1);
    col->addWidget(box);
  }
  if (st.mayBep.isEmpty()) {
    Text* t = chuNho(QStringLiteral("No kitchen printer yet — set them up on the web, then press \"Pull from web\"."), 13);
    t->setCanh(Qt::AlignCenter);
    t->setObjectName(QStringLiteral("chuaCoMayBep"));
    col->addWidget(t);
  }
  for (int i = 0; i < st.mayBep.size(); ++i) {
    // A copy on purpose of lifetime: the actions below copy it again, so a tap still has a
    // complete printer even if the state's list has been replaced meanwhile, for example by a
    // pull.
    const KitchenPrinter p = st.mayBep[i];
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("mayBep%1").arg(i));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The index fills %1 first, then the two colours fill %2 and %3. For the first card the
    // selector becomes #mayBep0, which keeps the border on this card and off its children.
    card->setStyleSheet(QStringLiteral("#mayBep%1{background:%2;border:1px solid %3;border-radius:12px;}")
                            .arg(i)
                            .arg(PosMau::css(PosMau::panel()), PosMau::css(PosMau::line())));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(12, 8, 8, 8);
    c->setSpacing(4);
    auto* top = new QHBoxLayout();
    top->addWidget(phan_tu::icon(kMayIn, [] { return PosMau::accent(); }, 18));
    Text* name = phan_tu::chu(p.name, 14, QFont::Bold, [] { return PosMau::chu(); });
    name->setTran(Text::Tran::BaCham);
    top->addWidget(name, 1);
    NutBam* edit = phan_tu::iconBtn(kSua, QStringLiteral("Product group"), [this, p] { app::chayNen(suaNhom(p)); });
    edit->setObjectName(QStringLiteral("suaNhom%1").arg(i));
    top->addWidget(edit);
    c->addLayout(top);
    c->addWidget(chuNho(p.ip + QStringLiteral(":") + QString::number(p.port)));
    if (!p.cats.isEmpty()) {
      Text* g = chuNho(p.cats.join(QStringLiteral(", ")), 12, [] { return PosMau::chu70(); });
      g->setSoDong(2);
      g->setObjectName(QStringLiteral("nhom%1").arg(i));
      c->addWidget(g);
    }
    auto* bottom = new QHBoxLayout();
    // The result of the last check selects icon, colour and tooltip together: verified in green,
    // warning in amber, or a grey question mark when the printer has not been checked. Handle a
    // new value in all three choices, because anything unknown falls through to "not checked".
    const auto badge = st.huyHieu(p);
    const Ma ma = badge == PrinterSettingScreenState::HuyHieu::baoDuoc ? kXacMinh
                  : badge == PrinterSettingScreenState::HuyHieu::khongBao ? kCanhBao
                                                                          : kHoi;
    const auto mau = badge == PrinterSettingScreenState::HuyHieu::baoDuoc ? std::function<QColor()>([] { return xanh(); })
                     : badge == PrinterSettingScreenState::HuyHieu::khongBao ? std::function<QColor()>([] { return vang(); })
                                                                             : std::function<QColor()>([] { return PosMau::chu54(); });
    NutBam* check = nutIcon(ma, QStringLiteral("Check"), false, [this, p] { app::chayNen(st_->kiemTra(p)); }, 32,
                            [] { return PosMau::tile(); }, mau, 4, 12);
    check->setFixedWidth(90);
    check->setObjectName(QStringLiteral("kiem%1").arg(i));
    const QString tip = badge == PrinterSettingScreenState::HuyHieu::baoDuoc ? NgonNgu::dich("Reports paper/cover status")
                        : badge == PrinterSettingScreenState::HuyHieu::khongBao ? NgonNgu::dich("Does not report paper/cover status")
                                                                                : NgonNgu::dich("Not checked yet");
    check->setToolTip(tip);
    check->setProperty("vpHuyHieu", int(badge));
    bottom->addWidget(check);
    bottom->addStretch(1);
    // Running tests are looked up by printer name, so one printer's test leaves the buttons of
    // differently named printers usable.
    const bool busy = st.dangInBep.contains(p.name);
    NutBam* test = nutIcon(kMayIn, QStringLiteral("Print test"), busy,
                           busy ? std::function<void()>{} : [this, p] { app::chayNen(st_->inThuBep(p)); }, 32);
    test->setObjectName(QStringLiteral("inThuBep%1").arg(i));
    bottom->addWidget(test);
    c->addLayout(bottom);
    col->addWidget(card);
  }
  col->addWidget(chuNho(QStringLiteral("Separate kitchen/bar printing applies to LAN printing only (ESC/POS port 9100).")));
  col->addStretch(1);
}

// Opens the designer for the bill or the kitchen ticket and hands what it returns to the state.
// The reference v points into st_, so it is used before the wait and not after it.
QCoro::Task<> PrinterSettingScreen::moThietKe(bool bep) {
  QPointer<PrinterSettingScreen> self(this);
  const luu_mau::VaoCaiDatMayIn& v = st_->vao();
  auto designer = mau_hoa_don::hienThietKeHoaDon(this, st_->mauBep(), v.giaTri, v.inThuMau, bep, st_->tv());
  const std::optional<KetQuaThietKe> kq = co_await designer;
  // The screen may be closed while the designer is open, so self is tested before st_ is touched.
  // An empty result means there is nothing to apply. No member is used after the second wait, so
  // that one needs no test.
  if (!self || !kq) co_return;
  auto store = st_->apKetQua(*kq);
  co_await store;
}

// Edits a copy of the printer's groups. The chips and this coroutine share it through set, so the
// state sees nothing until Save; after Cancel the copy is just dropped. The printer is taken by
// value because it must last through the wait.
QCoro::Task<> PrinterSettingScreen::suaNhom(KitchenPrinter p) {
  QPointer<PrinterSettingScreen> self(this);
  auto set = std::make_shared<QStringList>(p.cats);
  const QStringList nhom = st_->vao().nhom;
  auto shown = mo_nhanh::hopThoai(
      [p, set, nhom](mo_nhanh::LopHop*) {
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("hopNhom"));
        box->setFixedWidth(460);
        auto* c = new QVBoxLayout(box);
        c->setContentsMargins(20, 16, 20, 14);
        c->setSpacing(10);
        c->addWidget(phan_tu::chu(p.name, 16, QFont::Bold, [] { return PosMau::chu(); }));
        c->addWidget(chuNho(p.ip + QStringLiteral(":") + QString::number(p.port)));
        c->addWidget(nhanO(QStringLiteral("Product groups sent to this printer:")));
        auto* grid = new QGridLayout();
        grid->setSpacing(6);
        int k = 0;
        for (const QString& n : nhom) {
          // The chip's callback needs the chip, which does not exist until its constructor
          // returns, so the callback gets a shared slot that is filled just afterwards. The slot
          // holds a QPointer, which neither owns the chip nor dangles once the dialog has deleted
          // it.
          auto ref = std::make_shared<QPointer<mau_hoa_don::OChon>>();
          auto* chip = new mau_hoa_don::OChon(n, [set, n, ref] {
            *set = PrinterSettingScreenState::batNhom(*set, n);
            // The mark is taken from the new list and not flipped, so the chip shows what would be
            // saved.
            if (*ref) (*ref)->datChon(set->contains(n));
          });
          *ref = chip;
          chip->setObjectName(QStringLiteral("nhom_") + n);
          chip->datChon(set->contains(n));
          // Three chips to a row, filled from left to right: the fifth has k = 4 and lands in row
          // 4 / 3 = 1, column 4 % 3 = 1.
          grid->addWidget(chip, k / 3, k % 3);
          ++k;
        }
        c->addLayout(grid);
        auto* bar = new QHBoxLayout();
        bar->addStretch(1);
        bar->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [box] { mo_nhanh::dong(box, false); }));
        NutBam* save = khung_man_hinh::nutLuu([box] { mo_nhanh::dong(box, true); });
        save->setObjectName(QStringLiteral("luuNhom"));
        bar->addWidget(save);
        c->addLayout(bar);
        return phan_tu::hopTron(box);
      },
      this);
  const std::optional<QVariant> r = co_await shown;
  // Three ways lead out without saving: the screen is gone, the dialog closed without a value, or
  // Cancel returned false. The order matters, as r may be read only once it is known to hold
  // something.
  if (!self || !r || !r->toBool()) co_return;
  st_->datNhom(p, *set);
}

namespace printer_setting {

// Wraps the screen in the common frame and gives the frame the screen's Save button, so it stays
// in reach whichever tab is shown. The body must be made first, since the button comes from it.
// The task ends when the one from moManHinh does.
QCoro::Task<> moCaiDatMayIn(QWidget* context, luu_mau::VaoCaiDatMayIn vao) {
  auto* body = new PrinterSettingScreen(std::move(vao));
  auto* page = new KhungManHinh(QStringLiteral("Printer Setting"), body, {body->nutLuu()});
  page->setObjectName(QStringLiteral("vpKhungMayIn"));
  auto shown = khung_man_hinh::moManHinh(page, context);
  co_await shown;
}

}  // namespace printer_setting
