/*
 * Runs the payment dialog and hands back how the bill was paid, and offers the customer picker
 * used for debts. HopThanhToan only draws and passes on taps: its HopThanhToanState s_ holds the
 * method, currency, amounts, card, room and debtor, and ve() copies that state into the widgets
 * after a change. xong() puts the result into an optional shared with hienHopThanhToan before
 * closing, for a prepaid card only after the awaited charge succeeded. Since such waits can
 * outlast the dialog, coroutines hold it by QPointer and test it on resuming.
 */
#include "screens/payment/hop_thanh_toan.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "base/chay_nen.h"
#include "base/notifier.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/dong_goi.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "services/ty_gia.h"

namespace {

// Keys, chips and tiles inside a dialog: the tile colour, which in the light palette is as pale
// as the dialog itself, there the second panel colour.
QColor nenPhimHop() { return PosMau::bo().sang ? PosMau::panel2() : PosMau::tile(); }

constexpr int kRong = 480;       // the dialog's width (at most 493)
constexpr int kLe = 20;          // its left and right margins
constexpr int kCachChip = 6;     // the gap between chips
constexpr int kCaoDuoi = 264;    // the bottom panel's height
constexpr int kCaoDuoiToiThieu = 160;  // ... on a screen too short for the whole dialog
constexpr int kLeDoc = 12;       // the least room above and below the dialog

// A chip: its label, marked when chosen.
NutBam* chip(const QString& label, bool chon, std::function<void()> onTap) {
  // chon is copied into the colour functions, so a chip never changes its mark by itself; veChip
  // makes new chips when the method or currency changes.
  auto* t = phan_tu::chu(label, 13, QFont::DemiBold, [chon] { return chon ? QColor(Qt::white) : PosMau::chu70(); });
  t->setCanh(Qt::AlignCenter);
  t->setContentsMargins(12, 0, 12, 0);
  NutBam* b = phan_tu::nutBam(t, std::move(onTap), 10, 0.8, [chon] { return chon ? PosMau::accent() : nenPhimHop(); });
  b->setFixedHeight(34);
  return b;
}

// A row "label .... value".
QWidget* dongGiaTri(Text*& nhan, Text*& giaTri, const QString& label, int px) {
  // Hands back two things besides the row: nhan and giaTri are set to the new texts through the
  // reference parameters, so the caller can keep them. The value stays empty until ve() fills it.
  auto* w = new QWidget();
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  nhan = phan_tu::chu(label, 15, QFont::Normal, [] { return PosMau::chu70(); });
  giaTri = phan_tu::chu(QString(), px, QFont::Bold, [] { return PosMau::chu(); });
  giaTri->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(nhan);
  h->addStretch();
  h->addWidget(giaTri);
  return w;
}

}  // namespace

// Creates the widgets for all payment methods once; ve() then shows and hides them. They have to
// exist before khiDoi is set and ve() runs, as ve() touches nearly all of them. ketQua is shared
// with hienHopThanhToan and stays as it was unless xong() writes to it.
HopThanhToan::HopThanhToan(VaoHopThanhToan vao, std::shared_ptr<std::optional<KetQuaTra>> ketQua, QWidget* parent)
    : QWidget(parent), s_(std::move(vao)), ketQua_(std::move(ketQua)) {
  setObjectName(QStringLiteral("hopThanhToan"));
  setProperty("vpTuDat", true);  // datGiua places it in its layer
  setFixedWidth(kRong);
  // Lets a click on the dialog's bare surface take the focus out of a card field and give it to
  // the dialog.
  setFocusPolicy(Qt::StrongFocus);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(kLe, 16, kLe, 16);
  col->setSpacing(10);

  // Title and "Close"; a long title (a room charge) wraps.
  auto* dau = new QHBoxLayout();
  tieuDe_ = phan_tu::chu(QString(), 19, QFont::Bold, [] { return PosMau::chu(); });
  tieuDe_->setObjectName(QStringLiteral("tieuDe"));
  tieuDe_->setXuongDong(true);
  dau->addWidget(tieuDe_, 1);
  // Goes through dongHop() and not straight to mo_nhanh::dong, because closing is refused while a
  // request runs.
  dau->addWidget(phan_tu::nutChu(QStringLiteral("Close"), false, [this] { dongHop(); }), 0, Qt::AlignTop);
  col->addLayout(dau);

  // Chips.
  chips_ = new QVBoxLayout();
  chips_->setSpacing(kCachChip);
  col->addLayout(chips_);

  // Amounts.
  nhanChia_ = phan_tu::chu(QString(), 14, QFont::DemiBold, [] { return PosMau::accent(); });
  nhanChia_->setObjectName(QStringLiteral("nhanChia"));
  col->addWidget(nhanChia_);
  Text* nhanPhaiTra = nullptr;
  col->addWidget(dongGiaTri(nhanPhaiTra, phaiTra_, QStringLiteral("Amount"), 26));
  phaiTra_->setObjectName(QStringLiteral("phaiTra"));
  quyDoi_ = phan_tu::chu(QString(), 13, QFont::Normal, [] { return PosMau::chu60(); });
  quyDoi_->setObjectName(QStringLiteral("quyDoi"));
  quyDoi_->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  col->addWidget(quyDoi_);
  hopThe_ = hopThe();
  col->addWidget(hopThe_);
  dongNhan_ = dongGiaTri(nhanNhan_, giaTriNhan_, QStringLiteral("Cash"), 20);
  giaTriNhan_->setObjectName(QStringLiteral("giaTriNhan"));
  col->addWidget(dongNhan_);
  Text* nhanThoi = nullptr;
  dongThoi_ = dongGiaTri(nhanThoi, giaTriThoi_, QStringLiteral("Change"), 20);
  giaTriThoi_->setObjectName(QStringLiteral("giaTriThoi"));
  col->addWidget(dongThoi_);
  thieu_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::vienChon(); });
  thieu_->setObjectName(QStringLiteral("thieu"));
  {
    // Its line is kept while it is hidden: "Not enough" coming and going moves nothing.
    QSizePolicy giu = thieu_->sizePolicy();
    giu.setRetainSizeWhenHidden(true);
    thieu_->setSizePolicy(giu);
  }
  col->addWidget(thieu_);
  // The colour function asks s_.phong again when painting, so the line loses its warning colour
  // once a room is chosen, without being rebuilt.
  dongPhong_ = phan_tu::chu(QString(), 14, QFont::Normal, [this] { return s_.phong ? PosMau::chu() : PosMau::vienChon(); });
  dongPhong_->setObjectName(QStringLiteral("dongPhong"));
  dongPhong_->setXuongDong(true);
  col->addWidget(dongPhong_);
  chuKhach_ = phan_tu::chu(QString(), 14, QFont::Normal, [this] { return s_.khachNo ? PosMau::chu() : PosMau::vienChon(); });
  chuKhach_->setXuongDong(true);
  dongKhach_ = phan_tu::nutBam(chuKhach_, [this] { chonKhach(); }, 8, 0.6);
  dongKhach_->setObjectName(QStringLiteral("dongKhach"));
  col->addWidget(dongKhach_);

  // "Pay" and "Pay + Print".
  auto* nut = new QHBoxLayout();
  nut->setSpacing(10);
  // The dimmed look comes from duTien(), but the tap is not blocked here: xong() asks the state
  // for a result and leaves the dialog open when there is none. in tells apart paying with and
  // without a printed bill.
  auto nutLon = [this](const QString& label, bool in) {
    auto* t = phan_tu::chu(label, 17, QFont::Bold, [this] { return s_.duTien() ? QColor(Qt::white) : PosMau::chu38(); });
    t->setCanh(Qt::AlignCenter);
    NutBam* b = phan_tu::nutBam(t, [this, in] { xong(in); }, 14, 1, [this, in] {
      if (!s_.duTien()) return nenPhimHop();
      return in ? PosMau::nutLuu() : PosMau::accent();
    });
    b->setFixedHeight(56);
    return b;
  };
  nutTra_ = nutLon(QStringLiteral("Pay"), false);
  nutTra_->setObjectName(QStringLiteral("nutTra"));
  // Fetches the text that nutLon put inside the button, so ve() can swap "Pay" for "…" while a
  // request runs. "Pay + Print" keeps its label.
  chuTra_ = qobject_cast<Text*>(nutTra_->noiDung());
  nutTraIn_ = nutLon(QStringLiteral("Pay + Print"), true);
  nutTraIn_->setObjectName(QStringLiteral("nutTraIn"));
  nut->addWidget(nutTra_);
  nut->addWidget(nutTraIn_);
  col->addLayout(nut);

  // Keypad, room grid or empty space.
  duoi_ = new QStackedWidget();
  duoi_->setFixedHeight(kCaoDuoi);
  banPhim_ = new QWidget();
  auto* g = new QGridLayout(banPhim_);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(6);
  // Listed in reading order, three to a row: "5" has i = 4 and lands in row 1, column 1. The
  // strings go to the state's bam() as they are, "000" as a single key, so the list and bam() have
  // to agree.
  const QStringList phim = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "000", "0", "."};
  for (int i = 0; i < phim.size(); ++i) {
    const QString k = phim[i];
    auto* t = phan_tu::chu(k, 22, QFont::DemiBold, [] { return PosMau::chu(); });
    t->setCanh(Qt::AlignCenter);
    NutBam* b = phan_tu::nutBam(t, [this, k] { bam(k); }, 10, 1, [] { return nenPhimHop(); });
    b->setObjectName(QStringLiteral("phim_") + k);
    g->addWidget(b, i / 3, i % 3);
  }
  Text* xoa = phan_tu::chu(QStringLiteral("⌫"), 24, QFont::Normal, [] { return PosMau::chu(); });
  xoa->setCanh(Qt::AlignCenter);
  NutBam* nutXoa = phan_tu::nutBam(xoa, [this] { bam(QStringLiteral("del")); }, 10, 1, [] { return nenPhimHop(); });
  nutXoa->setObjectName(QStringLiteral("phim_del"));
  nutXoa->setToolTip(NgonNgu::dich(QStringLiteral("Delete the last digit")));
  // The fourth column is shared by two double-height keys: delete spans rows 0 and 1, Enter rows 2
  // and 3.
  g->addWidget(nutXoa, 0, 3, 2, 1);
  chuEnter_ = phan_tu::chu(QStringLiteral("Enter"), 18, QFont::Bold, [this] { return s_.duTien() ? PosMau::chu() : PosMau::chu38(); });
  chuEnter_->setCanh(Qt::AlignCenter);
  // Takes the same way as the physical Enter key, so a pending card lookup comes before payment
  // here too.
  NutBam* nutEnter = phan_tu::nutBam(chuEnter_, [this] { traBangEnter(); }, 10, 1, [] { return nenPhimHop(); });
  nutEnter->setObjectName(QStringLiteral("phim_enter"));
  g->addWidget(nutEnter, 2, 3, 2, 1);
  // Equal stretches divide whatever height the panel has, which matters because datGiua() can make
  // the panel lower on a short screen.
  for (int r = 0; r < 4; ++r) g->setRowStretch(r, 1);
  for (int c = 0; c < 4; ++c) g->setColumnStretch(c, 1);
  duoi_->addWidget(banPhim_);
  luoiPhong_ = new QWidget();
  luoiPhong_->setObjectName(QStringLiteral("luoiPhong"));
  // The constructor gives the room page its layout through the parent argument. veLuoiPhong()
  // casts this layout to QVBoxLayout without checking, so its type must stay the same.
  new QVBoxLayout(luoiPhong_);
  duoi_->addWidget(luoiPhong_);
  trong_ = new QWidget();
  duoi_->addWidget(trong_);
  col->addWidget(duoi_);

  // Enter and the keypad's Enter, wherever the focus is inside the dialog (a focused button
  // would take them as its own tap).
  for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* sc = new QShortcut(QKeySequence(k), this);
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sc, &QShortcut::activated, this, [this] { traBangEnter(); });
  }

  // Lets the state ask for a redraw when it changes outside a tap handler, for example during a
  // request. The QPointer turns the call into nothing once the dialog is gone.
  s_.khiDoi = [self = QPointer<HopThanhToan>(this)] {
    if (self) self->ve();
  };
  // Opening on credit opens the picker once the dialog is first shown.
  moKhachLanDau_ = s_.cach == QLatin1String("credit");
  // The room page is filled only here, since the room list comes with vao. A later choice of room
  // shows through the tiles' colour functions and needs no rebuild.
  veLuoiPhong();
  veChip();
  ve();
}

bool HopThanhToan::event(QEvent* e) {
  // The base class handles the event first. datGiua() sets the geometry only when it differs,
  // which keeps this handler from setting itself off again and again.
  const bool r = QWidget::event(e);
  // A text inside a row or the card box reaches this layout one event later than the change
  // itself: the dialog is placed again once its layout has taken every change in.
  if (e->type() == QEvent::LayoutRequest) datGiua();
  return r;
}

// The hook is cleared before dong(), so that nothing done there can call ve() on a dialog being
// destroyed. The QPointer inside the hook would not help at this point: it is cleared later, by
// the base class destructor.
HopThanhToan::~HopThanhToan() {
  s_.khiDoi = nullptr;
  s_.dong();
}

// Gives the state's long-running functions a way to ask for the state each time they need it, and
// not a pointer they could hold too long. After the dialog is destroyed the answer is null, so
// they have to test it after every wait.
HopThanhToanState::Lay HopThanhToan::lay() {
  return [self = QPointer<HopThanhToan>(this)]() -> HopThanhToanState* { return self ? &self->s_ : nullptr; };
}

QWidget* HopThanhToan::hopThe() {
  auto* w = new QWidget();
  w->setObjectName(QStringLiteral("hopThe"));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  // Styles a field and keeps it in step with the palette: the colours are fixed text in the style
  // sheet, so it is built again on each palette change, for as long as the field lives. The
  // disabled colour shows while ve() has the fields locked during a request.
  auto kieuO = [](QLineEdit* o, bool mono) {
    auto ve = [o, mono] {
      o->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;"
                                      "padding:0 10px;font-size:15px;%4}QLineEdit:disabled{color:%5;}")
                           .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line()),
                                mono ? QStringLiteral("font-family:monospace;") : QString(), PosMau::css(PosMau::chu38())));
    };
    ve();
    QObject::connect(&PosMau::doiBo(), &Notifier::changed, o, ve);
    o->setMinimumHeight(38);
  };
  col->addWidget(phan_tu::chu(QStringLiteral("Card code (scan or type)"), 13, QFont::Normal, [] { return PosMau::chu60(); }));
  auto* dong = new QHBoxLayout();
  dong->setSpacing(8);
  oMaThe_ = new QLineEdit();
  oMaThe_->setObjectName(QStringLiteral("maThe"));
  oMaThe_->setAccessibleName(NgonNgu::dich(QStringLiteral("Card code (scan or type)")));
  kieuO(oMaThe_, true);
  connect(oMaThe_, &QLineEdit::textChanged, this, [this](const QString& t) {
    // The code is kept in capitals, however it is typed or scanned. setText would move the cursor
    // to the end, so its position is put back, which lets the cashier correct a letter in the
    // middle.
    const QString up = t.toUpper();
    if (up != t) {
      const int pos = oMaThe_->cursorPosition();
      // Without the blocker setText would send textChanged again and enter this handler a second
      // time.
      const QSignalBlocker chan(oMaThe_);
      oMaThe_->setText(up);
      oMaThe_->setCursorPosition(pos);
    }
    // The state receives the capital form, the same text the field now shows, so the comparison in
    // ve() finds no difference and does not write the field back.
    s_.maTheNhap = up;
    ve();
  });
  dong->addWidget(oMaThe_, 1);
  chuKiem_ = phan_tu::chu(QStringLiteral("Check"), 14, QFont::DemiBold, [] { return QColor(Qt::white); });
  chuKiem_->setCanh(Qt::AlignCenter);
  chuKiem_->setContentsMargins(14, 0, 14, 0);
  nutKiem_ = phan_tu::nutBam(chuKiem_, [this] { traCuuThe(); }, 10, 0.8, [] { return PosMau::accent(); });
  nutKiem_->setObjectName(QStringLiteral("nutKiem"));
  nutKiem_->setFixedHeight(38);
  dong->addWidget(nutKiem_);
  col->addLayout(dong);
  chuChuThe_ = phan_tu::chu(QString(), 14, QFont::DemiBold, [] { return PosMau::chu(); });
  chuChuThe_->setObjectName(QStringLiteral("chuThe"));
  col->addWidget(chuChuThe_);
  chuSoDu_ = phan_tu::chu(QString(), 13, QFont::Normal, [] { return PosMau::chu70(); });
  chuSoDu_->setObjectName(QStringLiteral("soDuThe"));
  chuSoDu_->setXuongDong(true);
  col->addWidget(chuSoDu_);
  dongPin_ = new QWidget();
  auto* hp = new QHBoxLayout(dongPin_);
  hp->setContentsMargins(0, 0, 0, 0);
  hp->addWidget(phan_tu::chu(QStringLiteral("Customer PIN"), 13, QFont::Normal, [] { return PosMau::chu60(); }));
  oPin_ = new QLineEdit();
  oPin_->setObjectName(QStringLiteral("pinThe"));
  oPin_->setAccessibleName(NgonNgu::dich(QStringLiteral("Customer PIN")));
  oPin_->setEchoMode(QLineEdit::Password);
  oPin_->setMaxLength(6);
  // The pattern also matches the empty text, so the field can be cleared. The validator belongs to
  // the field and is deleted with it.
  oPin_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), oPin_));
  oPin_->setInputMethodHints(Qt::ImhDigitsOnly);
  oPin_->setFixedWidth(160);
  kieuO(oPin_, false);
  connect(oPin_, &QLineEdit::textChanged, this, [this](const QString& t) {
    s_.pinNhap = t;
    ve();
  });
  hp->addWidget(oPin_);
  hp->addStretch();
  col->addWidget(dongPin_);
  tinThe_ = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::vienChon(); });
  tinThe_->setObjectName(QStringLiteral("tinThe"));
  tinThe_->setXuongDong(true);
  col->addWidget(tinThe_);
  goiYThe_ = phan_tu::chu(QStringLiteral("Needs internet: the server checks the balance and charges the card before the bill closes."), 12,
                          QFont::Normal, [] { return PosMau::chu60(); });
  goiYThe_->setXuongDong(true);
  col->addWidget(goiYThe_);
  return w;
}

void HopThanhToan::traCuuThe() {
  // The lookup gets lay() and not the state itself, so it may still be waiting when the dialog is
  // destroyed. chayNen runs it without holding up the caller.
  auto job = HopThanhToanState::traCuu(lay());
  app::chayNen(std::move(job));
}

void HopThanhToan::traBangEnter() {
  // The lookup is asked first: otherwise Enter after a card code would go straight on to payment.
  // When no lookup is due, Enter does the same as "Pay", without printing.
  if (s_.enterTraCuu()) {
    traCuuThe();
    return;
  }
  xong(false);
}

void HopThanhToan::dongHop() {
  // While a request runs the dialog has to stay: if it were gone when a charge is confirmed, the
  // coroutine in xong() would find self empty and the result would reach nobody.
  if (s_.dangGoi) return;
  mo_nhanh::dong(this);
}

void HopThanhToan::veChip() {
  // Rebuilds both groups of chips from the state, because each chip's mark is fixed when it is
  // made. It therefore has to run after every change of method or currency; ve() does not call it.
  bo_cuc::xoaHet(chips_);
  QList<NutBam*> cach;
  QList<NutBam*> tien;
  for (const auto& [key, label] : s_.chips()) {
    NutBam* b = chip(label, s_.cach == key, [this, key = key] { chonCach(key); });
    b->setObjectName(QStringLiteral("chip_") + key);
    cach << b;
  }
  for (const QString& c : s_.dsTien()) {
    NutBam* b = chip(c, s_.cur() == c, [this, c] { chonTien(c); });
    b->setObjectName(QStringLiteral("tien_") + c);
    tien << b;
  }
  // Every chip keeps its whole label: the method and currency chips share one row while they
  // fit (the currencies on the right); otherwise the currencies take a row of their own and the
  // methods wrap.
  auto rong = [](const QList<NutBam*>& ds) {
    // The width of a group is its chips' preferred widths plus the gaps between them: 80, 90 and
    // 100 give 270 + 2 * 6 = 282. The max keeps an empty group at 0, where size - 1 would take a
    // gap off.
    int w = 0;
    for (NutBam* b : ds) w += b->sizeHint().width();
    return w + kCachChip * int(std::max<qsizetype>(0, ds.size() - 1));
  };
  // The room between the dialog's margins: 480 - 2 * 20 = 440.
  const int coChua = kRong - 2 * kLe;
  auto* hangTien = new QHBoxLayout();
  hangTien->setSpacing(kCachChip);
  // Two gaps are reserved between the groups, one on each side of the stretch. Methods of 300 with
  // currencies of 120 need 432 and share the row; methods of 310 need 442, so they go into the
  // wrapping frame above.
  if (rong(cach) + 2 * kCachChip + rong(tien) <= coChua) {
    for (NutBam* b : cach) hangTien->addWidget(b);
  } else {
    auto* khung = new QWidget();
    khung->setObjectName(QStringLiteral("chipCach"));
    auto* luong = new DongGoi(khung, kCachChip, kCachChip);
    for (NutBam* b : cach) luong->addWidget(b);
    chips_->addWidget(khung);
  }
  hangTien->addStretch();
  for (NutBam* b : tien) hangTien->addWidget(b);
  chips_->addLayout(hangTien);
}

void HopThanhToan::veLuoiPhong() {
  // The cast relies on the constructor having given this page a QVBoxLayout.
  auto* col = static_cast<QVBoxLayout*>(luoiPhong_->layout());
  bo_cuc::xoaHet(col);
  col->setContentsMargins(0, 0, 0, 0);
  const std::optional<DsPhongDangO>& ds = s_.vao().dsPhong;
  const qint64 tuoi = s_.tuoiPhong(QDateTime::currentDateTime());
  // A list with no valid time gets no notice, nor does one from the last minute: an age of 1 shows
  // nothing, an age of 2 shows "2 min ago".
  if (ds && ds->at.isValid() && tuoi >= 2) {
    Text* c = phan_tu::chu(ngon_ngu::tr("Room list as of {0} min ago (offline?) — the server re-checks the room when the invoice arrives.", {tuoi}),
                           12, QFont::Normal, [] { return PosMau::vienChon(); });
    c->setObjectName(QStringLiteral("tuoiPhong"));
    c->setXuongDong(true);
    col->addWidget(c);
  }
  // No list at all and an empty list read the same to the cashier. An old empty list shows both
  // texts, as the age notice has already been added above.
  if (!ds || ds->rooms.isEmpty()) {
    Text* t = phan_tu::chu(QStringLiteral("No rooms have guests right now."), 14, QFont::Normal, [] { return PosMau::chu60(); });
    t->setObjectName(QStringLiteral("khongPhong"));
    t->setCanh(Qt::AlignCenter);
    col->addWidget(t, 1);
    return;
  }
  auto* area = new QScrollArea();
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* inner = new QWidget();
  auto* g = new QGridLayout(inner);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(6);
  int i = 0;
  for (const PhongDangO& p : ds->rooms) {
    auto* o = new QWidget();
    auto* v = new QVBoxLayout(o);
    v->setContentsMargins(8, 6, 8, 6);
    v->setSpacing(2);
    Text* so = phan_tu::chu(p.room, 16, QFont::Bold, [] { return PosMau::chu(); });
    so->setCanh(Qt::AlignCenter);
    so->setTran(Text::Tran::BaCham);
    Text* khach = phan_tu::chu(p.guest, 12, QFont::Normal, [] { return PosMau::chu60(); });
    khach->setCanh(Qt::AlignCenter);
    khach->setTran(Text::Tran::BaCham);
    khach->setSoDong(1);
    v->addWidget(so);
    v->addWidget(khach);
    // The chosen tile is recognised by the stay's id, not by the room's name. The colour function
    // compares it with s_.phong when painting, so choosing another room only needs a repaint.
    const qint64 stay = p.stayId;
    NutBam* b = phan_tu::nutBam(o, [this, p] { chonPhong(p); }, 10, 1,
                                [this, stay] { return s_.phong && s_.phong->stayId == stay ? PosMau::tileSel() : nenPhimHop(); });
    b->setObjectName(QStringLiteral("phong_") + p.room);
    b->setFixedHeight(58);
    g->addWidget(b, i / 3, i % 3);
    ++i;
  }
  // After the loop i is the number of rooms, so this row lies below the last tile and takes the
  // spare height, which keeps the tiles at the top. Seven rooms fill rows 0 to 2 and row 3
  // stretches.
  g->setRowStretch(i / 3 + 1, 1);
  area->setWidget(inner);
  col->addWidget(area, 1);
}

// Copies the state into the widgets and may be called as often as wanted. Chips and room tiles are
// not rebuilt here. Texts and visibility come first and datGiua() after them, because the dialog's
// height depends on what is shown.
void HopThanhToan::ve() {
  const QString& c = s_.cach;
  const bool tien = c == QLatin1String("cash") || c == QLatin1String("bank_transfer") || c == QLatin1String("prepaid");
  QString tieuDe = s_.tieuDe();
  {
    // The method word is translated on its own; the room number is not.
    const QString dau = QStringLiteral("Pay by ");
    // Cuts the first 7 characters without looking at them, so s_.tieuDe() has to start with "Pay
    // by ". For "Pay by X — Room 12" this leaves "X — Room 12"; the separator is found at 1, its 8
    // characters are skipped, "12" is kept as it is and "X" alone is translated.
    QString tu = tieuDe.mid(dau.size());
    QString phong;
    if (const qsizetype k = tu.indexOf(QStringLiteral(" — Room ")); k >= 0) {
      phong = NgonNgu::dich(QStringLiteral(" — Room ")) + tu.mid(k + 8);
      tu = tu.left(k);
    }
    tieuDe_->setText(ngon_ngu::tr(QStringLiteral("Pay by {0}"), {NgonNgu::dich(tu)}) + phong);
  }
  nhanChia_->setVisible(s_.vao().nhanChia.has_value());
  if (s_.vao().nhanChia) nhanChia_->setText(QStringLiteral("⇄ ") + *s_.vao().nhanChia);
  phaiTra_->setText(s_.dangHien(s_.phaiTra()) + QLatin1Char(' ') + s_.cur());
  quyDoi_->setVisible(!s_.quyDoi().isEmpty());
  quyDoi_->setText(s_.quyDoi());
  const bool traTruoc = c == QLatin1String("prepaid");
  // With a prepaid card the cash and change rows appear only once the card is known and leaves
  // something to pay; the other methods in tien always show them.
  const bool conTien = !traTruoc || (s_.the && s_.conLaiCur() > 0);
  dongNhan_->setVisible(tien && conTien);
  dongThoi_->setVisible(tien && conTien);
  nhanNhan_->setText(c == QLatin1String("bank_transfer") ? QStringLiteral("Received")
                     : traTruoc                          ? QStringLiteral("Cash (rest)")
                                                         : QStringLiteral("Cash"));
  hopThe_->setVisible(traTruoc);
  if (traTruoc) {
    oMaThe_->setEnabled(!s_.dangGoi);
    oPin_->setEnabled(!s_.dangGoi);
    // The field is written only when the state holds something else, so the cursor is not
    // disturbed during typing. The blocker keeps the write from coming back through textChanged
    // into ve().
    if (oMaThe_->text() != s_.maTheNhap) {
      const QSignalBlocker chan(oMaThe_);
      oMaThe_->setText(s_.maTheNhap);
    }
    if (oPin_->text() != s_.pinNhap) {
      const QSignalBlocker chan(oPin_);
      oPin_->setText(s_.pinNhap);
    }
    chuKiem_->setText(s_.dangGoi ? QStringLiteral("…") : QStringLiteral("Check"));
    chuChuThe_->setVisible(s_.the.has_value());
    chuSoDu_->setVisible(s_.the.has_value());
    if (s_.the) {
      chuChuThe_->setText(s_.the->chuThe + (s_.the->soDienThoai.isEmpty() ? QString() : QStringLiteral(" · ") + s_.the->soDienThoai));
      chuSoDu_->setText(s_.dongSoDu());
    }
    dongPin_->setVisible(s_.the && s_.the->coPin);
    tinThe_->setVisible(s_.tinThe.has_value());
    if (s_.tinThe) tinThe_->setText(*s_.tinThe);
    goiYThe_->setVisible(!s_.the && !s_.tinThe);
    // The fields are disabled while a request runs, which hands their focus on: once it is
    // over the keys go to the PIN (when the card has one) or the card code again.
    if (dangGoiCu_ && !s_.dangGoi) {
      QWidget* f = QApplication::focusWidget();
      // The focus is moved only when nobody has it, the dialog itself has it, or a child that is
      // not a text field has it. isAncestorOf does not count the dialog as its own ancestor, hence
      // the separate test. A focus outside the dialog is left alone.
      if (!f || f == this || (isAncestorOf(f) && !qobject_cast<QLineEdit*>(f)))
        (dongPin_->isVisibleTo(this) ? oPin_ : oMaThe_)->setFocus(Qt::OtherFocusReason);
    }
  }
  // Remembered after the test above and for every method, so the end of a request is noticed in
  // one ve() only and later redraws do not pull the focus back.
  dangGoiCu_ = s_.dangGoi;
  if (chuTra_) chuTra_->setText(s_.dangGoi ? QStringLiteral("…") : QStringLiteral("Pay"));
  giaTriNhan_->setText(s_.cashHien());
  giaTriNhan_->setMau(s_.thay ? [] { return PosMau::accent(); } : Text::MauFn([] { return PosMau::chu(); }));
  giaTriThoi_->setText(s_.dangHien(s_.tienThoi()));
  const double thieu = s_.thieu();
  // Shown only for a real shortfall; with 0 or less the text is still set, but the line stays
  // hidden.
  thieu_->setVisible(thieu > 0);
  thieu_->setText(ngon_ngu::tr(QStringLiteral("Not enough: {0} more"), {s_.dangHien(thieu)}));
  dongPhong_->setVisible(c == QLatin1String("room_charge"));
  dongPhong_->setText(s_.phong ? ngon_ngu::tr(QStringLiteral("Charge to {0} ({1})"), {NgonNgu::dich(s_.phong->nhan()), s_.phong->code})
                               : QStringLiteral("Choose the guest room. The bill is charged to the room and paid at check-out."));
  dongKhach_->setVisible(c == QLatin1String("credit"));
  chuKhach_->setText(s_.khachNo ? ngon_ngu::tr(QStringLiteral("The whole bill becomes the debt of {0} — tap to change."), {s_.khachNo->ten})
                                : QStringLiteral("Choose the customer who owes this bill (tap here)."));
  // The keypad serves everything but room charge and credit, prepaid included, since the rest
  // beside the card can be paid in cash.
  duoi_->setCurrentWidget(c == QLatin1String("room_charge") ? luoiPhong_ : c == QLatin1String("credit") ? trong_ : banPhim_);
  // On credit there is nothing to type or pick: no empty panel under the buttons.
  duoi_->setVisible(duoi_->currentWidget() != trong_);
  datGiua();
  update();
  // Many colours are functions of the state, and a widget whose text did not change would
  // otherwise keep its old colour.
  for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void HopThanhToan::datGiua() {
  // The card box changes the dialog's height: placed again in the middle of its layer.
  QWidget* p = parentWidget();
  // Without a layer, or while hidden, there is nothing to place; showEvent() calls this again once
  // the dialog is shown.
  if (!p || !isVisible()) return;
  const auto canCao = [this] {
    // Applies pending layout changes before measuring, so texts just shown or hidden are counted.
    layout()->activate();
    // Wrapped texts and chips: the height for this width, not the one for the preferred width.
    const int h = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    return std::max(h, minimumSizeHint().height());
  };
  int h = canCao();
  // On a short screen the bottom panel gives up height, down to keys still easy to hit, before
  // anything is cut off; it takes its height back once there is room.
  const int duoi = std::clamp(duoi_->minimumHeight() + p->height() - 2 * kLeDoc - h, kCaoDuoiToiThieu, kCaoDuoi);
  // The panel's minimum height is its current height, as setFixedHeight sets both. In a layer of
  // 600 with h = 640 and the panel at 264: 264 + 600 - 24 - 640 = 200, so the panel shrinks to
  // 200. Back in a layer of 800 with h = 576: 200 + 800 - 24 - 576 = 400, held at 264.
  if (duoi != duoi_->minimumHeight()) {
    duoi_->setFixedHeight(duoi);
    // Measured again, because the first height still counted the old panel.
    h = canCao();
  }
  // Besides fitting the layer, this keeps p->height() - h from going below 0, which the clamp
  // below needs as its upper bound.
  h = std::min(h, p->height());
  // Centred until the cashier touches it; then a change of its height keeps its top where it
  // is (moved up only as far as the window needs), so the chips and amounts stay under the finger.
  int y = (p->height() - h) / 2;
  // Example: the top is at 100 and the height grows to 560 in a layer of 640. The lowest allowed
  // top is 80, so the dialog moves up by 20 and no further.
  if (const mo_nhanh::LopHop* lop = mo_nhanh::LopHop::cua(this); lop && lop->daCham())
    y = std::clamp(this->y(), 0, p->height() - h);
  const QRect r((p->width() - width()) / 2, y, width(), h);
  // Setting the geometry only on a difference avoids needless layout work and further calls
  // through event().
  if (r != geometry()) setGeometry(r);
}

void HopThanhToan::bam(const QString& key) {
  s_.bam(key);
  ve();
}

void HopThanhToan::chonCach(const QString& key) {
  // The answer says whether the customer picker should open, and is kept until the end so that the
  // picker comes up over a dialog already redrawn. ve() has to run before the focus is set, as it
  // shows and enables the card field.
  const bool moKhach = s_.chonCach(key);
  veChip();
  ve();
  // The card code field takes the scanner's keys once "Prepaid" is chosen.
  if (s_.cach == QLatin1String("prepaid") && oMaThe_->isEnabled()) oMaThe_->setFocus(Qt::OtherFocusReason);
  if (moKhach) chonKhach();
}

void HopThanhToan::chonTien(const QString& code) {
  // The chips are rebuilt because the mark moves, and ve() rewrites the amounts in the new
  // currency.
  s_.chonTien(code);
  veChip();
  ve();
}

void HopThanhToan::chonPhong(const PhongDangO& p) {
  s_.chonPhong(p);
  ve();
}

void HopThanhToan::xong(bool inHoaDon) {
  // Prepaid has to wait for the server, so it runs as a coroutine; the other methods get their
  // result from the state at once. In the coroutine everything is passed as a parameter, because
  // parameters are copied into its frame, while captures would vanish with the temporary lambda at
  // the first wait.
  if (s_.cach == QLatin1String("prepaid")) {
    // The card is charged first; the dialog closes with a confirmed charge only.
    app::chayNen([](QPointer<HopThanhToan> self, HopThanhToanState::Lay lay, bool in) -> QCoro::Task<> {
      auto job = HopThanhToanState::traBangThe(lay, in);
      const std::optional<KetQuaTra> r = co_await job;
      // Without a confirmed charge the dialog stays open, so the cashier can try again or choose
      // another method.
      if (!self || !r) co_return;
      *self->ketQua_ = r;
      // The result is written before closing, since hienHopThanhToan reads it as soon as the
      // dialog has ended. The value true only marks that it was not cancelled.
      mo_nhanh::dong(self, QVariant(true));
    }(QPointer<HopThanhToan>(this), lay(), inHoaDon));
    return;
  }
  const std::optional<KetQuaTra> r = s_.ketQua(inHoaDon);
  // No result means the state does not accept the payment as it stands, and the dialog stays open
  // unchanged.
  if (!r) return;
  *ketQua_ = r;
  mo_nhanh::dong(this, QVariant(true));
}

void HopThanhToan::chonKhach() {
  // The picker is supplied by whoever opened the dialog; without one a tap on the customer line
  // does nothing.
  if (!s_.vao().chonKhachNo) return;
  QPointer<HopThanhToan> self(this);
  // A copy of the callback, so it does not depend on the dialog's state while the picker is open.
  // The coroutine takes it as a parameter for the same reason.
  auto pick = s_.vao().chonKhachNo;
  [](QPointer<HopThanhToan> self, decltype(pick) pick) -> QCoro::Task<> {
    auto job = pick();
    const std::optional<KhachNo> k = co_await job;
    if (!self) co_return;
    // k is passed on even when the picker was cancelled; the state decides what an empty choice
    // means.
    self->s_.nhanKhachNo(k);
    self->ve();
  }(self, std::move(pick));
}

void HopThanhToan::keyPressEvent(QKeyEvent* e) {
  // Catches an Enter that reaches the dialog as an ordinary key press. Accepting it keeps it from
  // travelling on to the parent widget.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    traBangEnter();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

void HopThanhToan::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Moved in by half a pixel, so the one-pixel border lies wholly inside the widget; on the bare
  // edge its outer half would be cut off.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
  p.fillPath(path, PosMau::nenHop());
  p.setPen(QPen(PosMau::vienKinh(), 1));
  p.drawPath(path);
}

void HopThanhToan::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Queued, so that placing and focusing happen after the show has been dealt with.
  QMetaObject::invokeMethod(this, [this] {
    datGiua();
    setFocus(Qt::OtherFocusReason);
  }, Qt::QueuedConnection);
  if (moKhachLanDau_) {
    // Cleared before the call is queued, so showing the dialog again does not reopen the picker.
    // Queued calls run in order, so the dialog takes its focus first and the picker opens
    // afterwards.
    moKhachLanDau_ = false;
    QMetaObject::invokeMethod(this, [this] { chonKhach(); }, Qt::QueuedConnection);
  }
}

namespace hop_thanh_toan {

QCoro::Task<std::optional<KetQuaTra>> hienHopThanhToan(VaoHopThanhToan vao, QWidget* context) {
  // Lives outside the dialog, which is gone or going when the result is read. Closing without a
  // value skips it and answers none.
  auto ketQua = std::make_shared<std::optional<KetQuaTra>>();
  auto job = mo_nhanh::hopThoai([vao = std::move(vao), ketQua](mo_nhanh::LopHop*) { return new HopThanhToan(vao, ketQua); },
                                context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return *ketQua;
}

QList<std::pair<QString, QString>> locKhach(const QList<std::pair<QString, QString>>& tenVaSdt, const QString& tim) {
  // The search ignores outer spaces and, for names, upper and lower case: "  AB" becomes "ab" and
  // finds "Cabin". Phone numbers are compared as stored, and an empty search keeps everybody in
  // the given order.
  const QString q = tim.trimmed().toLower();
  QList<std::pair<QString, QString>> out;
  for (const auto& [ten, sdt] : tenVaSdt) {
    if (!q.isEmpty() && !ten.toLower().contains(q) && !sdt.contains(q)) continue;
    out.append({ten, sdt});
  }
  return out;
}

QCoro::Task<std::optional<KhachNo>> chonKhachNo(std::shared_ptr<AppDb> db, QPointer<QWidget> context) {
  auto job = chonKhach(std::move(db), context, QStringLiteral("Customer for this debt"));
  const std::optional<Customer> c = co_await job;
  if (!c) co_return std::nullopt;
  // A customer with no name, or an empty one, is shown by the customer id, so the debt line always
  // names somebody.
  const QString ten = c->name.value_or(QString());
  co_return KhachNo{c->customerId, ten.isEmpty() ? c->customerId : ten};
}

QCoro::Task<std::optional<Customer>> chonKhach(std::shared_ptr<AppDb> db, QPointer<QWidget> context, QString title) {
  QList<Customer> all;
  if (db) {
    // A failed read leaves the list empty, just as a null db does: the picker still opens, says
    // that no customer was found and can be cancelled.
    try {
      auto read = db->tatCaKhach();
      all = co_await read;
    } catch (...) {
      all.clear();
    }
  }
  // The read may take a while, and the widget that asked could have been destroyed meanwhile, so
  // it is tested only now.
  if (!context) co_return std::nullopt;
  QList<Customer> rows;
  for (const Customer& c : all)
    if (!c.deletedAt) rows << c;
  // Carries the whole chosen Customer out of the dialog, whose own closing value is only true.
  auto chon = std::make_shared<std::optional<Customer>>();
  auto job = mo_nhanh::hopThoai(
      [rows, chon, title](mo_nhanh::LopHop*) -> QWidget* {
        auto* field = new QLineEdit();
        field->setObjectName(QStringLiteral("timKhach"));
        field->setPlaceholderText(NgonNgu::dich(QStringLiteral("Name or phone")));
        field->addAction(bieu_tuong::icon(bieu_tuong::Ma::tim, PosMau::iconTim(), 18), QLineEdit::LeadingPosition);
        auto* list = new QWidget();
        list->setObjectName(QStringLiteral("dsKhach"));
        auto* lc = new QVBoxLayout(list);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(2);
        auto* area = new QScrollArea();
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(list);
        auto* content = new QWidget();
        // A fixed 332 by 270, so the dialog keeps its size while the search shortens the list.
        content->setFixedSize(380 - 48, 420 - 150);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(field);
        col->addWidget(area, 1);
        // Clears and refills the list for each new search text, with the same matching rule as
        // locKhach. rows is a copy that stays complete, so deleting letters brings customers back.
        auto loc = [rows, lc, list, chon](const QString& tim) {
          bo_cuc::xoaHet(lc);
          const QString q = tim.trimmed().toLower();
          int n = 0;
          for (const Customer& c : rows) {
            const QString ten = c.name.value_or(QString());
            const QString sdt = c.mobile.value_or(QString());
            if (!q.isEmpty() && !ten.toLower().contains(q) && !sdt.contains(q)) continue;
            // Only matches are counted, so at most 200 rows are built at a time; a customer
            // further down appears once the search is narrow enough.
            if (++n > 200) break;
            auto* row = new QWidget();
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(8, 4, 8, 4);
            h->addWidget(phan_tu::icon(bieu_tuong::Ma::nguoi, [] { return PosMau::chu60(); }, 18));
            auto* v = new QVBoxLayout();
            v->setSpacing(0);
            v->addWidget(phan_tu::chu(ten, 14, QFont::DemiBold, [] { return PosMau::chu(); }));
            v->addWidget(phan_tu::chu(sdt, 12, QFont::Normal, [] { return PosMau::chu60(); }));
            h->addLayout(v, 1);
            // The choice is stored before closing. list is passed to dong because box does not
            // exist yet when this function is written.
            NutBam* b = phan_tu::nutBam(row, [list, chon, c] {
              *chon = c;
              mo_nhanh::dong(list, QVariant(true));
            }, 8, 0.6);
            b->setObjectName(QStringLiteral("khach_") + c.customerId);
            lc->addWidget(b);
          }
          if (n == 0) {
            Text* t = phan_tu::chu(QStringLiteral("No customer found — add the customer first"), 14, QFont::Normal, [] { return PosMau::chu60(); });
            t->setObjectName(QStringLiteral("khongKhach"));
            lc->addWidget(t);
          }
          lc->addStretch();
        };
        // Fills the list once by hand, since textChanged is not sent for a field that starts
        // empty.
        loc(QString());
        QObject::connect(field, &QLineEdit::textChanged, field, loc);
        QMetaObject::invokeMethod(field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        QWidget* box = phan_tu::hopThongTin(title, QString());
        // The information box's message gives way to the search and the list; its button is
        // the one action, "Cancel".
        if (auto* msg = box->findChild<QWidget*>(QStringLiteral("noiDung"))) msg->hide();
        // Index 1 puts the search and the list right after the first item of the information box.
        if (auto* lay = qobject_cast<QVBoxLayout*>(box->layout())) lay->insertWidget(1, content);
        // The button is found by its object name and only its text changes, so it still closes
        // without a choice, which is answered as none.
        if (auto* close = box->findChild<NutBam*>(QStringLiteral("Close"))) {
          if (auto* t = qobject_cast<Text*>(close->noiDung())) t->setText(QStringLiteral("Cancel"));
        }
        box->setFixedWidth(380);
        return box;
      },
      context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return *chon;
}

}  // namespace hop_thanh_toan
