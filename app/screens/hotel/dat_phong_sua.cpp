/*
 * Builds the popups in which a booking is edited: a date-time field with its date and time
 * pickers, and dialogs for editing, cancelling, adding a deposit and adding a room. Each of those
 * four dialogs owns a state object by value; its fields and choices write into that state. The
 * confirm button asks the state for a JSON body: with one the dialog closes and hands it back,
 * without one it stays open. The caller unpacks the result with thanCuaHop, since no dialog here
 * sends anything itself. Parts that depend on the state sit in slot layouts that are emptied and
 * refilled after a change.
 */
#include "screens/hotel/dat_phong_sua.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "base/notifier.h"
#include "hotel/dat_phong_sua.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;

namespace {

constexpr auto kIconLich = static_cast<bieu_tuong::Ma>(0xe878);  // event: a calendar page

Text* chuSuaDon(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}

// A small muted note under a field.
Text* ghiChuNho(const QString& t) {
  Text* x = chuSuaDon(t, 12, QFont::Normal, [] { return PosMau::chu54(); });
  x->setXuongDong(true);
  return x;
}

// A text field bound to a text of a dialog's state.
QWidget* oTheo(const QString& label, QString* dich, bool so = false, bool tuDong = false) {
  QLineEdit* o = nullptr;
  TuyChonO tc;
  tc.so = so;
  tc.tuDong = tuDong;
  // The raw pointer is kept for as long as the field can be edited, so it must point into
  // something that lives as long as the dialog, such as a member of its s_, never a local.
  tc.doi = [dich](const QString& t) { *dich = t; };
  QWidget* w = oNhap(o, label, tc);
  // The field starts from the state's value. Should this already report a change, the same text is
  // written back, which alters nothing.
  o->setText(*dich);
  return w;
}

// The slot layout itself stays in the form, so the new widget appears where the old one was.
// Callers pass a freshly built widget each time.
void thayVao(QLayout* cho, QWidget* w) {
  bo_cuc::xoaHet(cho);
  cho->addWidget(w);
}

// The JSON travels as a QVariant because that is what the dialog layer hands to the waiting
// caller; thanCuaHop is the reverse step.
void dongVoi(QWidget* hop, const Json& than) { mo_nhanh::dong(hop, QVariant::fromValue(than)); }

// The frame of a sub-dialog inside the widget the dialog layer holds.
class HopCon : public QWidget {
 public:
  // The layout has to exist before a subclass calls datKhung, which adds the frame through
  // layout(). A subclass therefore builds its body first and calls datKhung once, at the end of
  // its constructor.
  HopCon() {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void datKhung(const QString& tieuDe, QWidget* than, const QList<QWidget*>& nut, double rong) {
    layout()->addWidget(khung(tieuDe, than, nut, rong));
  }
  // The content grew or shrank (an error box, chips): the layer places the dialog at its new size.
  void datLai() {
    QPointer<HopCon> self(this);
    // Runs on the next turn of the event loop, after the handler that changed the content has
    // finished. The timer is tied to this widget, so a dialog closed in the meantime is not
    // touched.
    QTimer::singleShot(0, this, [self] {
      if (!self) return;
      // The order matters: activate() makes the layout take in the new content, adjustSize()
      // resizes to the resulting hint, and only then can the layer place the dialog by its real
      // size. Outside a layer the dialog is just resized.
      self->layout()->activate();
      self->adjustSize();
      if (auto* lop = mo_nhanh::LopHop::cua(self)) lop->setViTri({});
    });
  }
  // Closes without passing a value, which is how a dialog reports that nothing was chosen. The
  // guard covers a press that arrives after the dialog is gone.
  Nut* nutDong(const QString& chu) {
    QPointer<HopCon> self(this);
    return new Nut(chu, [self] {
      if (self) mo_nhanh::dong(self);
    });
  }
};

// ---- date-time field and pickers ----

class ONgayGioW : public QWidget {
 public:
  // The text shown is fixed at construction. A new choice is only reported through doi; the owner
  // is expected to store it and build a new field, as veNgay does.
  ONgayGioW(const QString& nhanO, const QDateTime& luc, std::function<void(const QDateTime&)> doi) : luc_(luc), doi_(std::move(doi)) {
    setObjectName(QStringLiteral("oNgayGio"));
    setAccessibleName(nhanO);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    col->addWidget(chuSuaDon(nhanO, 13, QFont::Normal, [] { return PosMau::chu54(); }));
    auto* o = new The([] { return PosMau::oNhap(); }, 14, [] { return PosMau::line(); });
    o->setMinimumHeight(40);
    o->setCursor(Qt::PointingHandCursor);
    auto* r = new QHBoxLayout(o);
    r->setContentsMargins(12, 0, 12, 0);
    r->setSpacing(8);
    r->addWidget(phan_tu::icon(kIconLich, [] { return PosMau::chu54(); }, 18));
    Text* v = chuSuaDon(fmNgayGio(luc), 14, QFont::Normal, [] { return PosMau::chu(); });
    v->setObjectName(QStringLiteral("giaTri"));
    r->addWidget(v, 1);
    col->addWidget(o);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Only a release inside the field opens the pickers, so sliding off before letting go cancels
    // the press. The coroutine is started here and not waited for.
    if (rect().contains(e->position().toPoint())) app::chayNen(chon());
  }

 private:
  // Asks for the date, then for the time, and reports both as one value. The field can be
  // destroyed while either picker is open, so self is checked after each wait before any member is
  // read.
  QCoro::Task<> chon() {
    QPointer<ONgayGioW> self(this);
    // Copied before the first wait: the value is needed after both pickers, when luc_ may no
    // longer exist.
    const QDateTime luc = luc_;
    const auto [dau, cuoi] = dat_phong::khoangNgay(luc, QDateTime::currentDateTime());
    // Plain variables for the lambda to capture, as not every compiler accepts structured bindings
    // in a capture list.
    const QDate ngayDau = dau, ngayCuoi = cuoi;
    auto chonNgay = mo_nhanh::hopThoai([luc, ngayDau, ngayCuoi](mo_nhanh::LopHop*) { return hopChonNgay(luc.date(), ngayDau, ngayCuoi); }, this);
    const std::optional<QVariant> ngay = co_await chonNgay;
    // Cancelling the date ends the whole choice: the time is not asked for and doi is not called.
    if (!ngay || !self) co_return;
    auto chonGio = mo_nhanh::hopThoai([luc](mo_nhanh::LopHop*) { return hopChonGio(luc.time()); }, self);
    const std::optional<QVariant> gio = co_await chonGio;
    if (!self) co_return;
    // The callback may rebuild the dialog and with it this field: nothing of it is used after.
    const std::function<void(const QDateTime&)> doi = self->doi_;
    // Cancelling the time does not drop the date already picked. doi still runs, and ghepNgayGio
    // gets an empty time together with the previous value to settle the hour.
    const std::optional<QTime> t = gio ? std::optional<QTime>(gio->toTime()) : std::nullopt;
    if (doi) doi(dat_phong::ghepNgayGio(ngay->toDate(), t, luc));
  }

  QDateTime luc_;
  std::function<void(const QDateTime&)> doi_;
};

// Reads the palette at the moment of the call, so the text has to be built again after a palette
// change. The placeholders are: %1 ground, %2 text, %3 selected day, %4 disabled days, %5 buttons
// and year box.
QString cssLich() {
  return QStringLiteral(
             "QCalendarWidget QWidget{background:%1;color:%2;}"
             "QCalendarWidget QAbstractItemView{background:%1;color:%2;selection-background-color:%3;selection-color:white;"
             "font-size:15px;outline:0;}"
             "QCalendarWidget QAbstractItemView:disabled{color:%4;}"
             "QCalendarWidget QToolButton{background:%5;color:%2;border:0;border-radius:8px;padding:6px 10px;font-size:15px;"
             "font-weight:700;}"
             "QCalendarWidget QSpinBox{background:%5;color:%2;}"
             "QCalendarWidget QMenu{background:%1;color:%2;}")
      .arg(PosMau::css(PosMau::panel()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::accent()),
           PosMau::css(PosMau::chu24()), PosMau::css(PosMau::tile()));
}

// Closes with a QDate. A single tap only selects a day; OK, a double click or Enter confirms it.
class HopChonNgayW : public HopCon {
 public:
  HopChonNgayW(const QDate& luc, const QDate& dau, const QDate& cuoi) {
    setObjectName(QStringLiteral("hopChonNgay"));
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(16, 12, 16, 12);
    lich_ = new QCalendarWidget();
    lich_->setObjectName(QStringLiteral("lich"));
    // Its own locale, Monday first: made outside the window, a calendar whose locale changes when
    // it is put in (a window made before the program's default locale) marks the day after the
    // selected one. The month and weekday names are those of the interface language.
    lich_->setLocale(NgonNgu::laViet() ? QLocale(QLocale::Vietnamese, QLocale::Vietnam) : QLocale());
    lich_->setFirstDayOfWeek(Qt::Monday);
    lich_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    lich_->setGridVisible(false);
    lich_->setMinimumDate(dau);
    lich_->setMaximumDate(cuoi);
    // The calendar keeps its selection inside the range set above, so a booking date outside it
    // shows as the nearest end of the range.
    lich_->setSelectedDate(luc);
    // The days around the range that a page shows but that cannot be picked look disabled (the
    // style sheet gives every day one colour).
    QTextCharFormat tat;
    tat.setForeground(PosMau::chu24());
    // Six weeks of seven days make 42 cells, so 42 days on each side cover every page that shows a
    // part of the range. With dau on 10 May, the days from 9 May back to 29 March are greyed.
    for (int i = 1; i <= 42; ++i) {  // a page shows six weeks
      lich_->setDateTextFormat(dau.addDays(-i), tat);
      lich_->setDateTextFormat(cuoi.addDays(i), tat);
    }
    lich_->setMinimumSize(380, 300);
    // The style sheet and the header format hold finished colours, not links to the palette, so
    // this runs once now and again at each palette change. The connection uses the calendar as its
    // context and ends with it, which keeps the raw pointer valid.
    auto ve = [c = lich_] {
      c->setStyleSheet(cssLich());
      // The weekday names on the dialog's ground in every palette (the view's own header row
      // keeps the system's light ground, white on white in the dark palettes).
      QTextCharFormat dau;
      dau.setBackground(PosMau::panel());
      dau.setForeground(PosMau::chu54());
      dau.setFontWeight(QFont::Bold);
      c->setHeaderTextFormat(dau);
    };
    ve();
    QObject::connect(&PosMau::doiBo(), &Notifier::changed, lich_, ve);
    bl->addWidget(lich_);
    QPointer<HopChonNgayW> self(this);
    QObject::connect(lich_, &QCalendarWidget::activated, this, [self](const QDate& d) {
      if (self) mo_nhanh::dong(self, QVariant(d));
    });
    auto* ok = new Nut(QStringLiteral("OK"), [self] {
      if (self) mo_nhanh::dong(self, QVariant(self->lich_->selectedDate()));
    }, true);
    datKhung(QStringLiteral("Date"), body, {nutDong(QStringLiteral("Cancel")), ok}, 440);
  }

 private:
  QCalendarWidget* lich_;
};

// Closes with a QTime in hours and minutes. It knows nothing of the date, which the caller joins
// to it afterwards.
class HopChonGioW : public HopCon {
 public:
  explicit HopChonGioW(const QTime& luc) {
    setObjectName(QStringLiteral("hopChonGio"));
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 16, 18, 16);
    // Seconds are dropped, so 14:35:20 opens as 14:35 and comes back as 14:35:00 if nothing is
    // changed.
    gio_ = new QTimeEdit(QTime(luc.hour(), luc.minute()));
    gio_->setObjectName(QStringLiteral("gio"));
    gio_->setDisplayFormat(QStringLiteral("HH:mm"));
    gio_->setAlignment(Qt::AlignCenter);
    gio_->setMinimumHeight(56);
    auto ve = [g = gio_] {
      g->setStyleSheet(QStringLiteral("QTimeEdit{background:%1;color:%2;border:1px solid %3;border-radius:14px;font-size:28px;"
                                      "font-weight:700;padding:0 12px;}")
                           .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
    };
    ve();
    QObject::connect(&PosMau::doiBo(), &Notifier::changed, gio_, ve);
    // Steps for the finger in place of the field's own arrows, which a touch screen cannot hit:
    // the hour, and the minutes by five.
    gio_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    bl->addWidget(gio_);
    QPointer<QTimeEdit> g(gio_);
    auto buoc = [g](int giay) {
      return [g, giay] {
        // QTime wraps at midnight without carrying into a date: 23:30 plus an hour gives 00:30,
        // and 00:02 minus five minutes gives 23:57. Steps count from the current value and do not
        // round, so 14:32 becomes 14:37.
        if (g) g->setTime(g->time().addSecs(giay));
      };
    };
    auto* nuts = new QHBoxLayout();
    nuts->setSpacing(8);
    // Captures by reference, which holds only because it is called solely within this constructor.
    // The handler made by buoc has its own copies and can outlive it.
    auto them = [&](const QString& nhan, const char* ten, int giay) {
      auto* n = new Nut(nhan, buoc(giay));
      n->setObjectName(QString::fromLatin1(ten));
      n->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      nuts->addWidget(n, 1);
    };
    them(QStringLiteral("− 1 h"), "gioTru", -3600);
    them(QStringLiteral("+ 1 h"), "gioCong", 3600);
    nuts->addSpacing(10);
    them(QStringLiteral("− 5 min"), "phutTru", -300);
    them(QStringLiteral("+ 5 min"), "phutCong", 300);
    bl->addSpacing(6);
    bl->addLayout(nuts);
    // While the constructor runs the dialog is not in a window yet, so the focus is requested from
    // the event loop. The call is dropped if the field is destroyed first.
    QMetaObject::invokeMethod(gio_, [g = gio_] { g->setFocus(); }, Qt::QueuedConnection);
    QPointer<HopChonGioW> self(this);
    auto* ok = new Nut(QStringLiteral("OK"), [self] {
      if (self) mo_nhanh::dong(self, QVariant(self->gio_->time()));
    }, true);
    datKhung(QStringLiteral("Time"), body, {nutDong(QStringLiteral("Cancel")), ok}, 500);
  }

 private:
  QTimeEdit* gio_;
};

// ---- edit ----

class HopSuaDonW : public HopCon {
 public:
  // The text fields write straight into s_ as they change, while the two dates go through datDen
  // and datDi. Nothing is checked until Save calls ok().
  explicit HopSuaDonW(const ChiTietDon& don) : s_(don, QDateTime::currentDateTime()) {
    setObjectName(QStringLiteral("hopSuaDon"));
    auto* form = new QWidget();
    auto* fc = new QVBoxLayout(form);
    fc->setContentsMargins(18, 12, 18, 18);
    fc->setSpacing(8);
    fc->addWidget(oTheo(QStringLiteral("Guest or group name *"), &s_.ten));
    auto* r1 = new QHBoxLayout();
    r1->addWidget(oTheo(QStringLiteral("Phone"), &s_.sdt), 1);
    r1->addWidget(oTheo(QStringLiteral("Email"), &s_.email), 1);
    fc->addLayout(r1);
    auto* r2 = new QHBoxLayout();
    r2->addWidget(oTheo(QStringLiteral("Nationality"), &s_.qt), 2);
    r2->addWidget(oTheo(QStringLiteral("Adults"), &s_.lon, true), 1);
    r2->addWidget(oTheo(QStringLiteral("Children"), &s_.tre, true), 1);
    fc->addLayout(r2);
    // An empty slot that fixes the place of the date row in the form; veNgay fills it once the
    // rest is built and refills it later.
    ngayCho_ = new QHBoxLayout();
    fc->addLayout(ngayCho_);
    fc->addWidget(ghiChuNho(QStringLiteral("Changing the dates re-checks free rooms and re-prices every room. Not possible once a room is checked in.")));
    QWidget* giam = oTheo(s_.quanLy() ? QStringLiteral("Group discount (%)") : QStringLiteral("Group discount (%) — manager only"), &s_.giam, true);
    // Without manager rights the discount remains visible but cannot be edited. The effect only
    // fades it; setEnabled is what blocks the input.
    if (!s_.quanLy()) {
      giam->setEnabled(false);
      auto* eff = new QGraphicsOpacityEffect(giam);
      eff->setOpacity(0.45);
      giam->setGraphicsEffect(eff);
    }
    fc->addWidget(giam);
    fc->addWidget(oTheo(QStringLiteral("Note"), &s_.ghiChu));
    loiCho_ = new QVBoxLayout();
    fc->addLayout(loiCho_);
    auto* cuon = new QScrollArea();
    cuon->setFrameShape(QFrame::NoFrame);
    cuon->setWidgetResizable(true);
    cuon->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    cuon->setWidget(form);
    // The date row must be in place before the height is measured, or the hint would miss it. The
    // form gets 60 pixels of slack up to a limit of 620: a hint of 500 gives 560, while 700 gives
    // 620 and scrolls.
    veNgay();
    cuon->setMinimumHeight(std::min(form->sizeHint().height() + 60, 620));
    QPointer<HopSuaDonW> self(this);
    auto* luu = new Nut(QStringLiteral("Save"), [self] {
      if (self) self->ok();
    }, true);
    datKhung(ngon_ngu::tr(QStringLiteral("Edit booking {0}"), {don.ma}), cuon, {nutDong(QStringLiteral("Cancel")), luu}, 620);
  }

 private:
  // Rebuilds both fields after either one changes, because a field does not refresh its own text
  // and the state decides what den() and di() now are. This destroys the field whose coroutine is
  // making the call, which is why chon() works from a copy of its callback.
  void veNgay() {
    bo_cuc::xoaHet(ngayCho_);
    QPointer<HopSuaDonW> self(this);
    ngayCho_->addWidget(oNgayGio(QStringLiteral("Arrival"), s_.den(), [self](const QDateTime& t) {
      if (!self) return;
      self->s_.datDen(t);
      self->veNgay();
    }), 1);
    ngayCho_->addWidget(oNgayGio(QStringLiteral("Departure"), s_.di(), [self](const QDateTime& t) {
      if (!self) return;
      self->s_.datDi(t);
      self->veNgay();
    }), 1);
  }

  // The state either returns the body to save or leaves its reason in loi(). On failure the dialog
  // stays open with what was typed, and a repeated failure replaces the previous error box.
  void ok() {
    const std::optional<Json> b = s_.ok();
    if (b) return dongVoi(this, *b);
    thayVao(loiCho_, oLoi(s_.loi()));
    datLai();
  }

  HopSuaDonState s_;
  QHBoxLayout* ngayCho_ = nullptr;
  QVBoxLayout* loiCho_ = nullptr;
};

// ---- cancel / no-show ----

class HopHuyDonW : public HopCon {
 public:
  explicit HopHuyDonW(const ChiTietDon& don) : s_(don) {
    setObjectName(QStringLiteral("hopHuyDon"));
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 12, 18, 18);
    bl->setSpacing(8);
    trangThaiCho_ = new QVBoxLayout();
    bl->addLayout(trangThaiCho_);
    bl->addWidget(ghiChuNho(QStringLiteral("Only the rooms not checked in yet are closed.")));
    // The deposit question is built only when there is a deposit to decide on. Otherwise cocCho_
    // stays null, and ve() relies on that to skip it.
    if (s_.coCoc()) {
      bl->addWidget(nhan(ngon_ngu::tr(QStringLiteral("DEPOSIT {0} — WHAT HAPPENS TO IT?"), {tien(s_.cocGiu())})));
      cocCho_ = new QVBoxLayout();
      bl->addLayout(cocCho_);
      if (!s_.quanLy()) bl->addWidget(ghiChuNho(QStringLiteral("Only a manager can refund a deposit.")));
    }
    bl->addWidget(oTheo(QStringLiteral("Reason *"), &s_.lyDo, false, true));
    loiCho_ = new QVBoxLayout();
    bl->addLayout(loiCho_);
    ve();
    QPointer<HopHuyDonW> self(this);
    auto* apDung = new Nut(QStringLiteral("Apply"), [self] {
      if (self) self->ok();
    }, true);
    datKhung(ngon_ngu::tr(QStringLiteral("Cancel / no-show — {0}"), {don.ma}), body, {nutDong(QStringLiteral("Back")), apDung}, 520);
  }

 private:
  // Draws both choices again after either is tapped, since chonMot is given the selected key when
  // it is built. The options are read from the state each time too, so they follow whatever the
  // state offers at that point.
  void ve() {
    QPointer<HopHuyDonW> self(this);
    thayVao(trangThaiCho_, chonMot(s_.dsTrangThai(), s_.trangThai(), [self](const QString& k) {
      if (!self) return;
      self->s_.chonTrangThai(k);
      self->ve();
    }));
    if (cocCho_)
      thayVao(cocCho_, chonMot(s_.dsCoc(), s_.coc(), [self](const QString& k) {
        if (!self) return;
        self->s_.chonCoc(k);
        self->ve();
      }));
  }

  // The outcome, the deposit choice and the reason are all judged by the state here; an error goes
  // into the slot below the reason.
  void ok() {
    const std::optional<Json> b = s_.ok();
    if (b) return dongVoi(this, *b);
    thayVao(loiCho_, oLoi(s_.loi()));
    datLaiHop(this, true);  // grows upwards: "Apply" stays under the finger
  }

  HopHuyDonState s_;
  QVBoxLayout* trangThaiCho_ = nullptr;
  QVBoxLayout* cocCho_ = nullptr;
  QVBoxLayout* loiCho_ = nullptr;
};

// ---- deposit ----

class HopCocDatW : public HopCon {
 public:
  // The payment methods come from the caller, and the state holds both the list and the chosen
  // one. The amount is bound as text, so turning it into a number is left to the state.
  explicit HopCocDatW(const QList<PhuongThuc>& dsCach) : s_(dsCach) {
    setObjectName(QStringLiteral("hopCocDat"));
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 12, 18, 18);
    bl->setSpacing(10);
    bl->addWidget(oTheo(QStringLiteral("Amount"), &s_.soTien, true, true));
    cachCho_ = new QVBoxLayout();
    bl->addLayout(cachCho_);
    loiCho_ = new QVBoxLayout();
    bl->addLayout(loiCho_);
    ve();
    QPointer<HopCocDatW> self(this);
    auto* them = new Nut(QStringLiteral("Add deposit"), [self] {
      if (self) self->ok();
    }, true);
    datKhung(QStringLiteral("Add deposit"), body, {nutDong(QStringLiteral("Cancel")), them}, 460);
  }

 private:
  // Each method is offered with ma as its key and ten as its label. The key comes back through
  // chonCach, and the redraw then marks the new choice.
  void ve() {
    QList<Cap> ds;
    for (const PhuongThuc& m : s_.dsCach()) ds.append({m.ma, m.ten});
    QPointer<HopCocDatW> self(this);
    thayVao(cachCho_, chonMot(ds, s_.cach(), [self](const QString& k) {
      if (!self) return;
      self->s_.chonCach(k);
      self->ve();
    }));
  }

  void ok() {
    const std::optional<Json> b = s_.ok();
    if (b) return dongVoi(this, *b);
    thayVao(loiCho_, oLoi(s_.loi()));
    datLai();
  }

  HopCocDatState s_;
  QVBoxLayout* cachCho_ = nullptr;
  QVBoxLayout* loiCho_ = nullptr;
};

// ---- added room ----

class HopThemPhongDatW : public HopCon {
 public:
  // Unlike the other dialogs this one has no error slot: the Add button gets a handler only while
  // the state allows adding.
  explicit HopThemPhongDatW(const FormDat& form) : s_(form) {
    setObjectName(QStringLiteral("hopThemPhongDat"));
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 12, 18, 18);
    bl->setSpacing(10);
    hangCho_ = new QVBoxLayout();
    bl->addLayout(hangCho_);
    nguoiCho_ = new QHBoxLayout();
    bl->addLayout(nguoiCho_);
    bl->addWidget(ghiChuNho(QStringLiteral("Same dates as the booking. The server checks a room of this type is free.")));
    QPointer<HopThemPhongDatW> self(this);
    // Has to exist before the first ve(), which sets its handler. It starts without one and is
    // placed in the frame only by datKhung.
    them_ = new Nut(QStringLiteral("Add"), nullptr, true);
    ve();
    datKhung(QStringLiteral("Add room"), body, {nutDong(QStringLiteral("Cancel")), them_}, 460);
  }

 private:
  // Rebuilds the room type list and the guest row from the state, then decides again whether Add
  // may act. Every change ends here, so the button cannot lag behind the choices.
  void ve() {
    QPointer<HopThemPhongDatW> self(this);
    QList<std::pair<QVariant, QString>> hang;
    for (const HangPhongDat& h : s_.dsHang()) hang.append({QVariant(h.id), h.ten});
    // No room type chosen is passed as an invalid QVariant, and the callback turns an invalid or
    // null one back into an empty optional, so an id of 0 is never mistaken for no choice.
    thayVao(hangCho_, xo(s_.hang() ? QVariant(*s_.hang()) : QVariant(), hang, [self](const QVariant& v) {
      if (!self) return;
      self->s_.chonHang(v.isValid() && !v.isNull() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
      self->ve();
    }));
    bo_cuc::xoaHet(nguoiCho_);
    nguoiCho_->addWidget(chuSuaDon(QStringLiteral("Guests"), 14, QFont::Normal, [] { return PosMau::chu70(); }), 1);
    auto buoc = [self](int n) {
      return [self, n] {
        if (!self) return;
        self->s_.doiNguoi(n);
        self->ve();
      };
    };
    // At a limit the button gets no handler, which keeps the count between 1 and 20 when stepping.
    // From 19, one tap on + gives 20, and the row is rebuilt with a + that does nothing.
    nguoiCho_->addWidget(new Nut(QStringLiteral("−"), s_.soNguoi() > 1 ? std::function<void()>(buoc(-1)) : nullptr));
    Text* so = chuSuaDon(QString::number(s_.soNguoi()), 16, QFont::ExtraBold, [] { return PosMau::chu(); });
    so->setObjectName(QStringLiteral("soNguoi"));
    so->setMinimumWidth(32);
    so->setCanh(Qt::AlignCenter);
    nguoiCho_->addWidget(so);
    nguoiCho_->addWidget(new Nut(QStringLiteral("+"), s_.soNguoi() < 20 ? std::function<void()>(buoc(1)) : nullptr));
    // The handler is replaced on each redraw to match duocThem(). If ok() still returns no body,
    // the dialog simply stays open.
    them_->setBam(s_.duocThem() ? std::function<void()>([self] {
      if (!self) return;
      if (const std::optional<Json> b = self->s_.ok()) dongVoi(self, *b);
    })
                                : nullptr);
  }

  HopThemPhongDatState s_;
  QVBoxLayout* hangCho_ = nullptr;
  QHBoxLayout* nguoiCho_ = nullptr;
  Nut* them_ = nullptr;
};

}  // namespace

// The widget is made without a parent; the layout or dialog layer that receives it takes it over.
// The same holds for the dialogs below.
QWidget* oNgayGio(const QString& nhanO, const QDateTime& luc, std::function<void(const QDateTime&)> doi) {
  return new ONgayGioW(nhanO, luc, std::move(doi));
}
QWidget* hopChonNgay(const QDate& luc, const QDate& dau, const QDate& cuoi) { return new HopChonNgayW(luc, dau, cuoi); }
QWidget* hopChonGio(const QTime& luc) { return new HopChonGioW(luc); }
QWidget* hopSuaDon(const ChiTietDon& don) { return new HopSuaDonW(don); }
QWidget* hopHuyDon(const ChiTietDon& don) { return new HopHuyDonW(don); }
QWidget* hopCocDat(const QList<PhuongThuc>& dsCach) { return new HopCocDatW(dsCach); }
QWidget* hopThemPhongDat(const FormDat& form) { return new HopThemPhongDatW(form); }

// Gives the body only for a dialog that was confirmed. A missing result, a value of another type
// and JSON that is not an object all come back as an empty optional, so callers need a single
// check before using it.
std::optional<Json> thanCuaHop(const std::optional<QVariant>& r) {
  if (!r || !r->canConvert<Json>()) return std::nullopt;
  const Json b = r->value<Json>();
  if (!b.is_object()) return std::nullopt;
  return b;
}
