// The open-table dialog (arrange a table now or book it for later, with guests on a keypad and
// the customer) and the shift gate with its start-shift dialog. The keypad rules are
// order/hop_mo_ban; opening is BanMo::moBanMoi through PosScreenState::moBanMoi.
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "base/money.h"
#include "db/tables.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/hop_mo_ban.h"
#include "screens/quick_add/mbh_them.h"
#include "payment/ket_qua_tra.h"
#include "payment/so_lieu_ca.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"

using bieu_tuong::Ma;

namespace {

// The working values of one showing of the dialog.
struct MoBan {
  // Decides which rows and labels moBanTheoTab shows, and whether confirming returns "arrange" or
  // "book".
  int cheDo = 0;  // 0 arrange, 1 book
  // The guest count stays text while the keypad edits it. It becomes a number through
  // hop_mo_ban::soKhach after the dialog has closed.
  QString khach;
  QString tenKhach;
  std::optional<QString> khachId;
  std::optional<qint64> khachNhom;
  // Set by the customer picker and by adding a customer. While it is false, openTableDialog leaves
  // the order's customer id and group alone.
  bool doiKhach = false;
  QDateTime henLuc;
  QString tienCoc;                 // the deposit amount typed ("" none)
  QString cachCoc = QStringLiteral("cash");
  std::optional<CocBan> cocCo;     // the table's deposit when the dialog opened
};

// The dialog's box: Enter confirms, digits and Backspace work the guests keypad.
class HopMoBan : public QWidget {
 public:
  // Both handlers are empty until moBanXacNhan and moBanBanPhim set them. keyPressEvent tests them
  // first, because calling an empty std::function throws.
  std::function<void()> xacNhan;
  std::function<void(const QString&)> phim;

 protected:
  // Keys handled here return without reaching the base class. Any other key goes to QWidget, which
  // ignores it, so the parent still gets a chance at it.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      if (xacNhan) xacNhan();
      return;
    }
    if (e->key() == Qt::Key_Backspace && phim) {
      // The same symbol as the keypad's own erase button, so hop_mo_ban::phim sees one kind of
      // erase from both sources.
      phim(QStringLiteral("\u232B"));
      return;
    }
    if (e->text().size() == 1 && e->text()[0].isDigit() && phim) {
      phim(e->text());
      return;
    }
    QWidget::keyPressEvent(e);
  }
};

Text* nhan(const QString& t) {
  Text* x = phan_tu::chu(t, 14, QFont::DemiBold, [] { return PosMau::chu70(); });
  // A fixed label width lines up the values of all rows; the deposit buttons in coc are indented
  // by the same 132.
  x->setFixedWidth(132);
  return x;
}

// The header: the table's name and the close button.
void moBanDau(QVBoxLayout* col, HopMoBan* box, qint64 ban) {
  auto* dau = new QHBoxLayout();
  dau->addWidget(phan_tu::icon(Ma(0xea10), [] { return PosMau::accent(); }, 24));
  Text* ten = phan_tu::chu(NgonNgu::dich("TABLE ") + QString::number(ban), 18, QFont::Bold, [] { return PosMau::chu(); });
  ten->setObjectName(QStringLiteral("tenHopMoBan"));
  dau->addWidget(ten, 1);
  // openTableDialog has no branch for "cancel", so this ends like a dismissed dialog: the table
  // preview is cleared and nothing is saved.
  NutBam* dong = phan_tu::iconBtn(Ma(0xe5cd), QStringLiteral("Close without opening the table"),
                                  [box] { mo_nhanh::dong(box, QVariant(QStringLiteral("cancel"))); });
  dong->setObjectName(QStringLiteral("dongHopMoBan"));
  dau->addWidget(dong);
  col->addLayout(dau);
}

// The two tabs, Arrange and Book: their buttons (moBanTheoTab draws which one is chosen).
QList<NutBam*> moBanTabs(QVBoxLayout* col, const std::shared_ptr<MoBan>& w) {
  auto* tabs = new QHBoxLayout();
  QList<NutBam*> nutTab;
  for (int i = 0; i < 2; ++i) {
    // The colour is a function that reads cheDo when asked, so switching tabs needs a repaint and
    // no new widgets.
    Text* t = phan_tu::chu(i == 0 ? QStringLiteral("Arrange Table") : QStringLiteral("Book Table"), 15, QFont::Bold,
                           [w, i] { return w->cheDo == i ? PosMau::accent() : PosMau::chu54(); });
    t->setCanh(Qt::AlignCenter);
    auto* o = new QWidget();
    auto* ol = new QVBoxLayout(o);
    ol->setContentsMargins(0, 6, 0, 0);
    ol->addWidget(t);
    auto* gach = new QWidget();
    gach->setFixedHeight(3);
    // moBanTheoTab finds each underline inside its button by this name, so the two patterns must
    // stay equal.
    gach->setObjectName(QStringLiteral("gach%1").arg(i));
    ol->addWidget(gach);
    // The tap does nothing yet: the rows it must show or hide are built later, and moBanTheoTab
    // then installs the real action with setOnTap.
    NutBam* b = phan_tu::nutBam(o, [] {}, 8, 0.5);
    b->setObjectName(i == 0 ? QStringLiteral("tabXepBan") : QStringLiteral("tabDatBan"));
    nutTab << b;
    tabs->addWidget(b, 1);
  }
  col->addLayout(tabs);
  return nutTab;
}

// The reserve time row of the Book tab.
QWidget* moBanHenLuc(QVBoxLayout* col, HopMoBan* box, const std::shared_ptr<MoBan>& w) {
  auto* henHang = new QWidget();
  henHang->setObjectName(QStringLiteral("hangHenLuc"));
  auto* hl = new QHBoxLayout(henHang);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->addWidget(nhan(QStringLiteral("Reserve time")));
  auto* ngay = new QDateEdit(w->henLuc.date());
  ngay->setObjectName(QStringLiteral("ngayHen"));
  ngay->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  ngay->setCalendarPopup(true);
  const QDate homNay = QDate::currentDate();
  // The range reaches back to the stored date when that is older than yesterday. With today 10 May
  // and a booking for 3 May it starts on 3 May; starting on 9 May would make the editor move the
  // booking by itself.
  ngay->setDateRange(std::min(homNay.addDays(-1), w->henLuc.date()), homNay.addDays(365));
  auto* gio = new QTimeEdit(w->henLuc.time());
  gio->setObjectName(QStringLiteral("gioHen"));
  gio->setDisplayFormat(QStringLiteral("HH:mm"));
  // setDate and setTime each replace one half of henLuc and keep the other. With box as the
  // context object, the connections end when the box is destroyed.
  QObject::connect(ngay, &QDateEdit::dateChanged, box, [w](const QDate& dd) { w->henLuc.setDate(dd); });
  QObject::connect(gio, &QTimeEdit::timeChanged, box, [w](const QTime& t) { w->henLuc.setTime(t); });
  hl->addWidget(ngay, 1);
  hl->addWidget(gio, 1);
  col->addWidget(henHang);
  return henHang;
}

// The guests row with its minus and plus; what shows the guests typed.
std::function<void()> moBanSoKhach(QVBoxLayout* col, const std::shared_ptr<MoBan>& w) {
  auto* kr = new QHBoxLayout();
  kr->addWidget(nhan(QStringLiteral("Num. guests")));
  Text* soKhach = phan_tu::chu(w->khach, 20, QFont::Bold, [] { return PosMau::chu(); });
  soKhach->setObjectName(QStringLiteral("soKhachMoBan"));
  soKhach->setCanh(Qt::AlignCenter);
  soKhach->setMinimumWidth(60);
  QPointer<Text> sk(soKhach);
  auto hienKhach = [w, sk] {
    // An empty count is shown as "0", while w->khach itself stays empty.
    if (sk) sk->setText(w->khach.isEmpty() ? QStringLiteral("0") : w->khach);
  };
  NutBam* tru = phan_tu::iconBtn(Ma(0xe15b), QString(), [w, hienKhach] {
    // The rules of the step are in hop_mo_ban; this stores the text it returns and then refreshes
    // the label, which does not follow w by itself.
    w->khach = hop_mo_ban::tru(w->khach);
    hienKhach();
  });
  tru->setObjectName(QStringLiteral("truKhach"));
  NutBam* cong = phan_tu::iconBtn(Ma(0xe145), QString(), [w, hienKhach] {
    w->khach = hop_mo_ban::cong(w->khach);
    hienKhach();
  });
  cong->setObjectName(QStringLiteral("congKhach"));
  kr->addWidget(tru);
  kr->addWidget(soKhach);
  kr->addWidget(cong);
  kr->addStretch();
  col->addLayout(kr);
  return hienKhach;
}

// The confirm button (Enter too); its label, whose text the tab sets.
Text* moBanXacNhan(QVBoxLayout* col, HopMoBan* box, const std::shared_ptr<MoBan>& w) {
  Text* nhanXn = phan_tu::chu(QString(), 16, QFont::Bold, [] { return QColor(Qt::white); });
  nhanXn->setObjectName(QStringLiteral("nhanXacNhanMoBan"));
  nhanXn->setCanh(Qt::AlignCenter);
  QPointer<HopMoBan> hb(box);
  // One handler serves the button and the Enter key. It reads cheDo when it runs, so the answer
  // follows the tab chosen at that moment.
  auto xacNhan = [w, hb] {
    if (hb) mo_nhanh::dong(hb, QVariant(w->cheDo == 1 ? QStringLiteral("book") : QStringLiteral("arrange")));
  };
  NutBam* xn = phan_tu::nutBam(nhanXn, xacNhan, 12, 1, [] { return QColor::fromRgba(0xFF15803D); });
  xn->setObjectName(QStringLiteral("xacNhanMoBan"));
  xn->setFixedHeight(50);
  col->addWidget(xn);
  // Gives the Enter key of keyPressEvent the same action as the button.
  box->xacNhan = xacNhan;
  return nhanXn;
}

// The guests keypad (the keyboard's digits and Backspace too).
void moBanBanPhim(QVBoxLayout* col, HopMoBan* box, const std::shared_ptr<MoBan>& w, const std::function<void()>& hienKhach) {
  // Changes the text first and then the label. The on-screen buttons and the keyboard, through
  // box->phim, run this same closure, so both obey the same limits.
  auto phim = [w, hienKhach](const QString& k) {
    w->khach = hop_mo_ban::phim(w->khach, k);
    hienKhach();
  };
  const QList<QStringList> hang{{"7", "8", "9", QStringLiteral("\u232B")}, {"4", "5", "6", "C"}, {"1", "2", "3", "000"}, {"0"}};
  for (const QStringList& h : hang) {
    auto* r = new QHBoxLayout();
    r->setSpacing(8);
    for (const QString& k : h) {
      Text* t = phan_tu::chu(k, 18, QFont::Bold, [] { return PosMau::chu(); });
      t->setCanh(Qt::AlignCenter);
      NutBam* b = phan_tu::nutBam(t, [phim, k] { phim(k); }, 10, 0.8, [] { return PosMau::tile(); });
      b->setObjectName(QStringLiteral("phimKhach_") + k);
      b->setFixedHeight(46);
      r->addWidget(b, 1);
    }
    // The last row holds one key. Three empty stretches of equal weight keep it a quarter of the
    // width, like the keys in the rows of four.
    if (h.size() == 1)
      for (int i = 0; i < 3; ++i) r->addStretch(1);
    col->addLayout(r);
  }
  box->phim = phim;
}

// What the tab decides: the reserve time and new deposit rows, the confirm label, the tabs'
// underline.
void moBanTheoTab(HopMoBan* box, const std::shared_ptr<MoBan>& w, QWidget* henHang, QWidget* hangCocMoi, Text* nhanXn,
                  const QList<NutBam*>& nutTab) {
  QPointer<HopMoBan> hb(box);
  QPointer<QWidget> hh(henHang);
  // coc returns null when the table already holds a deposit. This pointer is then null and the
  // redraw skips the row.
  QPointer<QWidget> hcm(hangCocMoi);
  QPointer<Text> nx(nhanXn);
  QList<QPointer<NutBam>> nt;
  for (NutBam* b : nutTab) nt << b;
  // The function is shared by both tab buttons and by the first call below. It holds guarded
  // widget pointers and not itself, so it makes no ownership cycle.
  auto veTab = std::make_shared<std::function<void()>>();
  *veTab = [w, hh, hcm, nx, nt] {
    if (hh) hh->setVisible(w->cheDo == 1);
    if (hcm) hcm->setVisible(w->cheDo == 1);
    if (nx) nx->setText(NgonNgu::dich(w->cheDo == 1 ? QStringLiteral("Book Table") : QStringLiteral("Arrange Table")) +
                        QStringLiteral("  \u23CE"));
    for (int i = 0; i < nt.size(); ++i) {
      if (!nt[i]) continue;
      if (auto* g = nt[i]->findChild<QWidget*>(QStringLiteral("gach%1").arg(i))) {
        // The chosen tab's strip is filled with the accent colour; the other gets an empty style
        // sheet, which removes an earlier fill.
        g->setStyleSheet(w->cheDo == i ? QStringLiteral("background: %1;").arg(PosMau::accent().name()) : QString());
      }
      nt[i]->update();
    }
    if (QWidget* top = nx ? nx->window() : nullptr) top->update();
  };
  for (int i = 0; i < nutTab.size(); ++i)
    nutTab[i]->setOnTap([w, i, veTab, hb] {
      // The mode changes first, since the redraw reads it. adjustSize comes last, because showing
      // or hiding the reserve and deposit rows changes the height the box needs.
      w->cheDo = i;
      (*veTab)();
      if (hb) hb->adjustSize();
    });
  (*veTab)();
}

}  // namespace

// The open-table dialog's builders of the parts that use the state.
struct HopMoBanDung {
  // The dialog's box, in its rounded frame.
  static QWidget* hop(QPointer<PosScreenState> self, std::shared_ptr<MoBan> w, qint64 ban, bool coMangKhach, bool chuyenKhoan);
  // The customer row, with find and add when there is a customer list.
  static void khach(QVBoxLayout* col, QPointer<PosScreenState> self, const std::shared_ptr<MoBan>& w, bool coMangKhach,
                    std::function<void()> layLaiPhim);
  // The deposit: the held one (both tabs) with refund and keep, or a new one (Book tab), whose
  // row it returns.
  static QWidget* coc(QVBoxLayout* col, QPointer<PosScreenState> self, const std::shared_ptr<MoBan>& w, bool chuyenKhoan,
                      std::function<void()> layLaiPhim);
};

// Builds the rows from top to bottom, as each helper appends to the same column. The tab logic is
// wired at the end, because it needs the reserve row, the new deposit row and the confirm label to
// exist. All parts share w, which is how openTableDialog reads the choices after the box is gone.
QWidget* HopMoBanDung::hop(QPointer<PosScreenState> self, std::shared_ptr<MoBan> w, qint64 ban, bool coMangKhach, bool chuyenKhoan) {
  auto* box = new HopMoBan();
  box->setObjectName(QStringLiteral("hopMoBan"));
  box->setFixedWidth(460);
  // The box itself must be able to take the focus, or keyPressEvent would not receive the digits
  // and Enter.
  box->setFocusPolicy(Qt::StrongFocus);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(10);
  moBanDau(col, box, ban);
  const QList<NutBam*> nutTab = moBanTabs(col, w);
  QWidget* henHang = moBanHenLuc(col, box, w);
  // A dialog opened from this one gives the keyboard back when it closes, so that Enter
  // confirms again.
  QPointer<HopMoBan> hop0(box);
  const auto layLaiPhim = [hop0] {
    if (hop0) hop0->setFocus(Qt::OtherFocusReason);
  };
  khach(col, self, w, coMangKhach, layLaiPhim);
  const std::function<void()> hienKhach = moBanSoKhach(col, w);
  QWidget* hangCocMoi = coc(col, self, w, chuyenKhoan, layLaiPhim);
  Text* nhanXn = moBanXacNhan(col, box, w);
  moBanBanPhim(col, box, w, hienKhach);
  moBanTheoTab(box, w, henHang, hangCocMoi, nhanXn, nutTab);
  QPointer<HopMoBan> hb(box);
  QWidget* hop = phan_tu::hopTron(box);
  // Runs on the next turn of the event loop, after the box has been returned and placed. With box
  // as context, the timer does nothing if the box is destroyed first.
  QTimer::singleShot(0, box, [hb] {
    if (hb) hb->setFocus(Qt::OtherFocusReason);
  });
  return hop;
}

void HopMoBanDung::khach(QVBoxLayout* col, QPointer<PosScreenState> self, const std::shared_ptr<MoBan>& w, bool coMangKhach,
                         std::function<void()> layLaiPhim) {
  auto* kh = new QHBoxLayout();
  kh->addWidget(nhan(QStringLiteral("Customer")));
  Text* tenKhach = phan_tu::chu(w->tenKhach, 15, QFont::DemiBold, [] { return PosMau::chu(); });
  tenKhach->setObjectName(QStringLiteral("tenKhachMoBan"));
  kh->addWidget(tenKhach, 1);
  if (coMangKhach) {
    QPointer<Text> tk(tenKhach);
    NutBam* tim = phan_tu::iconBtn(Ma(0xe8b6), QStringLiteral("Find an existing customer"), [self, w, tk, layLaiPhim] {
      if (!self) return;
      // The coroutine lambda captures nothing and takes its values as parameters, which are copied
      // into the coroutine frame. Captures would belong to the temporary closure, which is gone
      // while the picker is still open.
      app::chayNen([](QPointer<PosScreenState> self, std::shared_ptr<MoBan> w, QPointer<Text> tk,
                      std::function<void()> layLaiPhim) -> QCoro::Task<> {
        if (!self) co_return;
        // The picker of the invoice rules: it keeps the customer's group, so group promotions apply.
        auto job = self->pickCustomer();
        const std::optional<Customer> k = co_await job;
        // Called before the result is tested, so the keyboard returns to the box after a cancelled
        // pick too.
        layLaiPhim();
        // tk is null when the open-table dialog closed in the meantime; the choice is then
        // dropped.
        if (!k || !tk) co_return;
        const QString ten = k->name.value_or(QString());
        // A customer without a name still gets a visible label, while the id below identifies the
        // record.
        w->tenKhach = ten.isEmpty() ? QStringLiteral("Customers") : ten;
        // The id and group are kept beside the name, and apKhach later copies them to the order.
        w->khachId = k->customerId;
        w->khachNhom = k->groupId;
        w->doiKhach = true;
        tk->setText(w->tenKhach);
      }(self, w, tk, layLaiPhim));
    });
    tim->setObjectName(QStringLiteral("timKhachMoBan"));
    kh->addWidget(tim);
  }
  if (coMangKhach) {
    QPointer<Text> tk(tenKhach);
    NutBam* moi = phan_tu::iconBtn(Ma::themNguoi, QStringLiteral("Add a new customer"), [self, w, tk, layLaiPhim] {
      if (!self) return;
      app::chayNen([](QPointer<PosScreenState> self, std::shared_ptr<MoBan> w, QPointer<Text> tk,
                      std::function<void()> layLaiPhim) -> QCoro::Task<> {
        if (!self) co_return;
        // This callback reloads the screen's customers in the background, so the dialog need not
        // wait for the list.
        auto job = mbh_them::themKhachMbh(self->screen_, [self] {
          if (self) app::chayNen(self->napKhach());
        });
        const std::optional<QString> ten = co_await job;
        layLaiPhim();
        if (!ten || !tk) co_return;
        w->tenKhach = *ten;
        // Adding a customer returns a name and no id. The id and group of an earlier pick are
        // cleared, or the new name would be tied to the other customer.
        w->khachId.reset();
        w->khachNhom.reset();
        w->doiKhach = true;
        tk->setText(w->tenKhach);
      }(self, w, tk, layLaiPhim));
    });
    moi->setObjectName(QStringLiteral("themKhachMoBan"));
    kh->addWidget(moi);
  }
  col->addLayout(kh);
}

QWidget* HopMoBanDung::coc(QVBoxLayout* col, QPointer<PosScreenState> self, const std::shared_ptr<MoBan>& w, bool chuyenKhoan,
                           std::function<void()> layLaiPhim) {
  // Stays null when a deposit is already held, which tells moBanTheoTab that there is no row to
  // switch with the tab.
  QWidget* hangCocMoi = nullptr;
  if (w->cocCo) {
    auto* hc = new QWidget();
    hc->setObjectName(QStringLiteral("hangCocCo"));
    auto* cc = new QVBoxLayout(hc);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(6);
    auto* cl = new QHBoxLayout();
    cl->addWidget(nhan(QStringLiteral("Deposit")));
    const CocBan& c = *w->cocCo;
    QString moTa = tienHien(c.tien) + QLatin1Char(' ') + TyGia::goc + QStringLiteral(" · ") +
                   NgonNgu::dich(c.cach == QLatin1String("cash") ? QStringLiteral("Cash") : QStringLiteral("Transfer"));
    // The deposit's code is added when there is one, which avoids a trailing separator.
    if (!c.ma.isEmpty()) moTa += QStringLiteral(" · ") + c.ma;
    Text* t = phan_tu::chu(moTa, 14, QFont::DemiBold, [] { return PosMau::chu(); });
    t->setObjectName(QStringLiteral("cocCoMoBan"));
    t->setXuongDong(true);
    cl->addWidget(t, 1);
    cc->addLayout(cl);
    // The two ways to close it, under the amount.
    auto* nl = new QHBoxLayout();
    // The width of nhan's label, so the buttons start under the amount.
    nl->addSpacing(132);
    // Closes the whole dialog with a result of its own; closing the deposit happens afterwards in
    // openTableDialog, through dongCoc. The guests, customer and time typed so far are not applied
    // on this path.
    NutBam* hoan = phan_tu::nutChu(QStringLiteral("Refund deposit"), false, [hc] { mo_nhanh::dong(hc, QVariant(QStringLiteral("refund"))); });
    hoan->setObjectName(QStringLiteral("hoanCoc"));
    NutBam* giu = phan_tu::nutChu(QStringLiteral("Keep deposit"), false, [hc] { mo_nhanh::dong(hc, QVariant(QStringLiteral("forfeit"))); });
    giu->setObjectName(QStringLiteral("giuCoc"));
    nl->addWidget(hoan);
    nl->addWidget(giu);
    nl->addStretch();
    cc->addLayout(nl);
    col->addWidget(hc);
  } else {
    auto* hc = new QWidget();
    hc->setObjectName(QStringLiteral("hangCocMoi"));
    hangCocMoi = hc;
    auto* cl = new QHBoxLayout(hc);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(nhan(QStringLiteral("Deposit")));
    Text* soTien = phan_tu::chu(QString(), 15, QFont::DemiBold, [] { return PosMau::chu(); });
    soTien->setObjectName(QStringLiteral("tienCocMoBan"));
    QPointer<Text> st(soTien);
    auto hienTien = [w, st] {
      if (!st) return;
      bool ok = false;
      const double x = w->tienCoc.toDouble(&ok);
      // The amount is kept as text until the booking is confirmed. Empty text, or text that does
      // not read as a number, is shown as no deposit.
      st->setText(w->tienCoc.isEmpty() || !ok ? NgonNgu::dich(QStringLiteral("No deposit"))
                                               : tienHien(x) + QLatin1Char(' ') + TyGia::goc);
    };
    hienTien();
    NutBam* oTien = phan_tu::nutBam(soTien, [self, w, hienTien, layLaiPhim] {
      if (!self) return;
      app::chayNen([](QPointer<PosScreenState> self, std::shared_ptr<MoBan> w, std::function<void()> hienTien,
                      std::function<void()> layLaiPhim) -> QCoro::Task<> {
        if (!self) co_return;
        auto job = self->nhapTienCoc(w->tienCoc);
        const std::optional<QString> r = co_await job;
        layLaiPhim();
        // No result leaves the earlier amount in place.
        if (!r) co_return;
        w->tienCoc = *r;
        hienTien();
      }(self, w, hienTien, layLaiPhim));
    }, 8, 0.6, [] { return PosMau::tile(); });
    oTien->setObjectName(QStringLiteral("oTienCoc"));
    oTien->setFixedHeight(40);
    cl->addWidget(oTien, 1);
    QList<std::pair<QString, QString>> cach{{QStringLiteral("cash"), QStringLiteral("Cash")}};
    // Cash is offered in all cases, and transfer is added when the store accepts it. cachCoc
    // starts as "cash", so the initial choice has a button.
    if (chuyenKhoan) cach << std::pair{QStringLiteral("bank_transfer"), QStringLiteral("Transfer")};
    // Each button captures this list before it is complete. Sharing it lets the first button also
    // reach those added later; a copy would hold just the ones made before it. The entries are
    // guarded pointers, so the list does not own the buttons.
    auto nutCach = std::make_shared<QList<QPointer<NutBam>>>();
    for (const auto& [ma, ten] : cach) {
      const QString m = ma;
      Text* chuCach = phan_tu::chu(ten, 13, QFont::DemiBold, [w, m] { return w->cachCoc == m ? QColor(Qt::white) : PosMau::chu(); });
      chuCach->setCanh(Qt::AlignCenter);
      chuCach->setContentsMargins(12, 0, 12, 0);  // never narrower than its word
      NutBam* b = phan_tu::nutBam(chuCach,
                                  [w, m, nutCach] {
                                    w->cachCoc = m;
                                    // Both buttons are repainted, because the one losing the
                                    // choice changes colour as well.
                                    for (const auto& n : *nutCach)
                                      if (n) n->update();
                                  },
                                  8, 0.6, [w, m] { return w->cachCoc == m ? PosMau::accent() : PosMau::tile(); });
      b->setObjectName(QStringLiteral("cachCoc_") + m);
      b->setFixedHeight(40);
      *nutCach << b;
      cl->addWidget(b);
    }
    col->addWidget(hc);
  }
  return hangCocMoi;
}

// Copies the table's present values into w, shows the dialog and then acts on the text it closes
// with: "arrange", "book", "refund" or "forfeit". Nothing is written to the order while the dialog
// is open, so closing it without a choice leaves the order as it was.
QCoro::Task<> PosScreenState::openTableDialog(qint64 ban, int theBanDau) {
  QPointer<PosScreenState> self(this);
  auto w = std::make_shared<MoBan>();
  // Used before the wait only. Orders can change while the dialog is open, so the code after it
  // looks the table up again with cua(ban).
  const DonBan* d = cac().tim(ban);
  // Any value other than 1 opens the Arrange tab.
  w->cheDo = theBanDau == 1 ? 1 : 0;
  // An order with 4 guests starts at "4"; a table with no order or no count starts at "1".
  w->khach = d && d->guests ? QString::number(*d->guests) : QStringLiteral("1");
  w->tenKhach = d && d->customer ? *d->customer : QStringLiteral("Walk-in");
  w->khachId = d ? d->khachId : std::nullopt;
  w->khachNhom = d ? d->khachNhom : std::nullopt;
  // An existing booking keeps its time. Otherwise the proposal is 3600 seconds ahead, so a dialog
  // opened at 18:00 suggests 19:00.
  w->henLuc = cac().henLuc.contains(ban) ? cac().henLuc.value(ban) : QDateTime::currentDateTime().addSecs(3600);
  w->cocCo = d ? d->coc : std::nullopt;
  const bool chuyenKhoan = caiDatQuan.nhanChuyenKhoan();
  // Marks the table while the dialog is up. It is cleared after the wait, and each path from there
  // must bring a redraw to remove the mark.
  banXemTruoc = ban;
  veLai();

  const bool coMangKhach = bool(app::db());
  auto ask = mo_nhanh::hopThoai(
      [self, w, ban, coMangKhach, chuyenKhoan](mo_nhanh::LopHop*) { return HopMoBanDung::hop(self, w, ban, coMangKhach, chuyenKhoan); },
      screen_, true);
  const std::optional<QVariant> r = co_await ask;
  if (!self || !self->hien_) co_return;
  self->banXemTruoc.reset();
  // A dialog dismissed without a value gives an empty text, which matches no branch and reaches
  // the redraw at the end.
  const QString kq = r ? r->toString() : QString();
  // The customer choice, applied to the table (the points of another customer go back first).
  auto apKhach = [self, w, ban] {
    // Without a new choice the order's own id and group stay; copying w's values could undo a
    // change made while the dialog was open.
    if (!w->doiKhach) return;
    DonBan& don = self->cac().cua(ban);
    if (w->khachId != don.khachId) app::chayNen(self->hoanDiemBan(ban));
    don.khachId = w->khachId;
    don.khachNhom = w->khachNhom;
  };
  if (kq == QLatin1String("arrange")) {
    // moBanMoi receives just the guests and the name. A newly chosen customer's id and group are
    // applied once it has finished, and luuBan then stores the order with them.
    auto open = self->moBanMoi(ban, hop_mo_ban::soKhach(w->khach), w->tenKhach);
    co_await open;
    if (!self || !self->hien_ || !w->doiKhach) co_return;
    self->capNhat(apKhach);
    auto save = self->luuBan(ban);
    co_await save;
    co_return;
  }
  if (kq == QLatin1String("book")) {
    qint64 khach = 1;
    // A booking does not go through moBanMoi. It marks the table as reserved, keeps its time and
    // fills the order, all in one capNhat, so the screen is not redrawn with half a booking.
    self->capNhat([&] {
      self->cac().datTruoc.insert(ban);
      self->cac().henLuc.insert(ban, w->henLuc);
      khach = hop_mo_ban::soKhach(w->khach);
      DonBan& don = self->cac().cua(ban);
      don.guests = khach;
      don.customer = w->tenKhach;
      apKhach();
    });
    const QString luc = w->henLuc.toString(QStringLiteral("dd/MM HH:mm"));
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = self->cac().cua(ban).code;
    ct.newV = QStringLiteral("Table %1 \u2022 %2 \u2022 %3 guests \u2022 %4").arg(ban).arg(luc).arg(khach).arg(w->tenKhach);
    // Written in the background, so the deposit or the message below does not wait for the record.
    self->logKhongCho(QStringLiteral("book_table"), ct);
    QString tien = w->tienCoc.trimmed();
    tien.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double soTien = tien.toDouble(&ok);
    // An empty amount fails to parse and zero is not positive, so both mean no deposit. A table
    // that already holds one takes no second deposit here.
    if (ok && soTien > 0 && !w->cocCo) {
      const DonBan& don = self->cac().cua(ban);
      auto take = self->nhanCoc(ban, w->cachCoc, w->henLuc, w->tenKhach, don.khachId, soTien, don.guests);
      co_await take;
      co_return;
    }
    self->snack(ngon_ngu::tr("Table {0} booked at {1}", {ban, luc}));
    co_return;
  }
  if ((kq == QLatin1String("refund") || kq == QLatin1String("forfeit")) && w->cocCo) {
    self->veLai();
    // The deposit passed is the one copied into w when the dialog opened, the same one the user
    // saw described there.
    auto close = self->dongCoc(ban, *w->cocCo, kq);
    co_await close;
    co_return;
  }
  self->veLai();
}

// The table is picked first, and without a pick nothing opens. The dialog then starts on its
// default tab.
QCoro::Task<> PosScreenState::arrangeTable() {
  QPointer<PosScreenState> self(this);
  auto pick = pickFreeTable();
  const std::optional<qint64> ban = co_await pick;
  if (!self || !self->hien_ || !ban) co_return;
  auto job = self->openTableDialog(*ban);
  co_await job;
}

QCoro::Task<> PosScreenState::bookTable() {
  QPointer<PosScreenState> self(this);
  auto pick = pickFreeTable();
  const std::optional<qint64> ban = co_await pick;
  if (!self || !self->hien_ || !ban) co_return;
  // The 1 selects the Book tab; the user can still switch to Arrange before confirming.
  auto job = self->openTableDialog(*ban, 1);
  co_await job;
}

// ---- the shift ---------------------------------------------------------------------------------

bool PosScreenState::chuaMoCa() {
  // False lets the caller go on: the store needs no shift, or one has started. True stops the
  // caller and, unless the dialog is already open, starts it in the background. The stopped action
  // is not repeated by itself afterwards.
  if (!caiDatQuan.batMoCa() || daMoCa) return false;
  // While the dialog is open, further taps add nothing and open no second one.
  if (!dangMoCa_) app::chayNen(moCa());
  return true;
}

QCoro::Task<> PosScreenState::moCa() {
  QPointer<PosScreenState> self(this);
  if (daMoCa || dangMoCa_) co_return;
  // Set before the first wait, so a second call made while the dialog is open returns at the guard
  // above.
  dangMoCa_ = true;
  // Starts at "0", the text the field shows, so pressing Enter straight away begins the shift with
  // no float.
  auto typed = std::make_shared<QString>(QStringLiteral("0"));
  // OK (and Enter) take an amount within the bound only: beyond it the message shows under the
  // field and the dialog stays. A text that is no number ("nan", "inf", a word) counts 0.
  auto job = mo_nhanh::hopThoai(
      [typed](mo_nhanh::LopHop*) -> QWidget* {
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("hopMoCa"));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        Text* line = phan_tu::chu(QStringLiteral("This store requires starting a shift before selling."), 15, QFont::Normal,
                                  [] { return PosMau::chu70(); });
        line->setXuongDong(true);
        col->addWidget(line);
        col->addWidget(phan_tu::chu(QStringLiteral("Opening float"), 14, QFont::DemiBold, [] { return PosMau::chu70(); }));
        auto* row = new QHBoxLayout();
        row->addWidget(phan_tu::chu(TyGia::goc + QLatin1Char(' '), 15, QFont::DemiBold, [] { return PosMau::chu(); }));
        auto* field = new QLineEdit(*typed, box);
        field->setObjectName(QStringLiteral("tienDauCa"));
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setMinimumWidth(260);
        row->addWidget(field, 1);
        col->addLayout(row);
        // The message under the field has its room from the start: it comes and goes without
        // moving the field or the buttons.
        Text* loi = phan_tu::chu(so_lieu_ca::loiQuaLon(), 14, QFont::DemiBold, [] { return PosMau::loi(); });
        loi->setObjectName(QStringLiteral("loiTienDauCa"));
        loi->setXuongDong(true);
        {
          QSizePolicy giu = loi->sizePolicy();
          giu.setRetainSizeWhenHidden(true);
          loi->setSizePolicy(giu);
        }
        loi->hide();
        col->addWidget(loi);
        QWidget* hop = phan_tu::hopXacNhan(NgonNgu::dich("Start shift"), box);
        QPointer<Text> pl(loi);
        // Shared by OK and Enter, so both apply the same bound. Too large an amount shows the
        // message and leaves the dialog open; anything else closes it with true.
        auto xong = [hop, typed, pl] {
          if (so_lieu_ca::docTien(*typed).quaLon) {
            if (pl) {
              pl->setText(so_lieu_ca::loiQuaLon());
              pl->show();
            }
            return;
          }
          mo_nhanh::dong(hop, QVariant(true));
        };
        QObject::connect(field, &QLineEdit::textChanged, field, [typed, pl](const QString& t) {
          *typed = t;
          // Typing can hide the message once the amount is back within the bound, but does not
          // bring it up; that waits for OK or Enter.
          if (pl && !so_lieu_ca::docTien(t).quaLon) pl->hide();
        });
        QObject::connect(field, &QLineEdit::returnPressed, field, xong);
        // hopXacNhan builds the OK button, so it is looked up by object name and given xong, which
        // puts the bound check in front of closing.
        if (auto* ok = hop->findChild<NutBam*>(QStringLiteral("OK"))) ok->setOnTap(xong);
        QMetaObject::invokeMethod(field, [field] {
          field->setFocus(Qt::OtherFocusReason);
          // With the text selected, the first digit typed replaces the "0" instead of following
          // it.
          field->selectAll();
        }, Qt::QueuedConnection);
        return hop;
      },
      screen_, true);
  const std::optional<QVariant> r = co_await job;
  if (!self) co_return;
  // Cleared before any of the returns below. Left set after a cancel, it would make chuaMoCa keep
  // stopping sales without opening the dialog again.
  self->dangMoCa_ = false;
  // daMoCa is read again because the shift may have been started during the wait; its float must
  // not be overwritten.
  if (!r || !r->toBool() || self->daMoCa) co_return;
  const so_lieu_ca::TienNhap nhap = so_lieu_ca::docTien(*typed);
  if (nhap.quaLon) co_return;  // OK refuses it; never reached
  // Rounded once at the base currency's decimals, as End Session shows it.
  const double tien = TyGia::tron(TyGia::goc, nhap.tien);
  // The float and the flag change together, so the gate does not open with the old amount still in
  // place.
  self->capNhat([&] {
    self->tienDauCa = tien;
    self->daMoCa = true;
  });
  {
    // The shift is stored before the record and the message, so "Shift started" appears after both
    // writes have finished without an exception.
    auto keep = self->luuPhienCa();
    co_await keep;
  }
  if (!self) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.amount = tien;
  auto record = self->log(QStringLiteral("start_shift"), ct);
  co_await record;
  if (self && self->hien_)
    self->snack(NgonNgu::dich("Shift started — opening float ") + tienHien(tien) + QLatin1Char(' ') + TyGia::goc);
}
