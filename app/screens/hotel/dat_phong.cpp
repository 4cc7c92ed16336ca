/*
 * Builds three hotel booking dialogs: the list, the detail of one booking and the form for a new
 * one. Each dialog owns a state object that holds the data and does the work; user actions call
 * the state, and its doi signal brings the dialog back to ve() to redraw. The list opens the other
 * two, waits for their result in a coroutine and then reloads. Closing runs in a fixed order: read
 * the result from the state, tell the state with dong(), then close the layer with that result. A
 * shared base class catches clicks outside the dialog and the Escape and Back keys, so that they
 * pass through the same path.
 */
#include "screens/hotel/dat_phong.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "hotel/dat_phong.h"
#include "hotel/viec_ghi_phong.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/dat_phong_sua.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;
using bieu_tuong::Ma;

namespace {

using Muc = QList<std::pair<QVariant, QString>>;

const QColor kHoPhach = QColor::fromRgba(0xFFFFB74D);
const QColor kXanh = QColor::fromRgba(0xFF3FD24A);
// The columns of a room row of the new booking: its guests stepper and its remove button.
constexpr int kRongKhach = 150;
// Used by the header and by the room rows alike. Changing a width in just one of the two places
// would shift the titles away from their columns.
constexpr int kRongBo = 40;

// Icons of the booking dialogs, by their code points in the icon font.
constexpr auto kIconThem = static_cast<Ma>(0xe145);    // add
constexpr auto kIconWeb = static_cast<Ma>(0xe89e);     // open_in_new
constexpr auto kIconLuu = static_cast<Ma>(0xe161);     // save
constexpr auto kIconTien = static_cast<Ma>(0xef63);    // payments
constexpr auto kIconXong = static_cast<Ma>(0xe5ca);    // check
constexpr auto kIconSua = static_cast<Ma>(0xe3c9);     // edit
constexpr auto kIconLichBan = static_cast<Ma>(0xe615); // event_busy
constexpr auto kIconVao = static_cast<Ma>(0xea77);     // login

Text* chuW(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) { return phan_tu::chu(t, px, w, std::move(mau)); }
// Wraps a fixed colour as the callback that texts take. The three helpers below ask PosMau each
// time the callback runs instead, so their colour is not frozen when the widget is built.
std::function<QColor()> mau(QColor c) {
  return [c] { return c; };
}
std::function<QColor()> mo54() {
  return [] { return PosMau::chu54(); };
}
std::function<QColor()> mo38() {
  return [] { return PosMau::chu38(); };
}
std::function<QColor()> thuong() {
  return [] { return PosMau::chu(); };
}

// No id becomes an invalid QVariant, which is how the choosers carry "nothing chosen". docBien()
// turns it back, so an id makes the round trip unchanged and a missing one does not become 0.
QVariant bien(const std::optional<qint64>& v) { return v ? QVariant(*v) : QVariant(); }
std::optional<qint64> docBien(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toLongLong();
}
// An entry without an id stays in the list with an invalid value, so choosing it reaches the state
// as nullopt through docBien().
Muc muc(const QList<std::pair<std::optional<qint64>, QString>>& ds) {
  Muc out;
  for (const auto& [id, t] : ds) out.append({bien(id), t});
  return out;
}

// The scroll area takes ownership of noiDung. Give the widget its layout before passing it in, as
// the callers here do; QScrollArea does not show content whose layout is added later.
QScrollArea* cuon(QWidget* noiDung) {
  auto* c = new QScrollArea();
  c->setFrameShape(QFrame::NoFrame);
  c->setWidgetResizable(true);
  c->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  c->setWidget(noiDung);
  return c;
}

// A row that runs its action on a tap.
class DongBam : public QWidget {
 public:
  explicit DongBam(std::function<void()> bam) : bam_(std::move(bam)) { setCursor(Qt::PointingHandCursor); }

 protected:
  // The action runs on release and only if the pointer is still inside the row, so dragging off
  // before letting go cancels the tap.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (rect().contains(e->position().toPoint()) && bam_) bam_();
  }

 private:
  std::function<void()> bam_;
};

// The titled card of the booking detail.
QWidget* theDat(QWidget* con, const QString& tieuDe = {}, QWidget* cuoiDau = nullptr) {
  auto* the = new QWidget();
  the->setObjectName(QStringLiteral("theDat"));
  the->setAttribute(Qt::WA_StyledBackground);
  // The #theDat selector limits the border and background to the card itself; a rule without it
  // would also reach the widgets inside.
  the->setStyleSheet(QStringLiteral("#theDat{background:%1;border:1px solid %2;border-radius:16px;}")
                         .arg(PosMau::css(PosMau::panel2()), PosMau::css(PosMau::line())));
  auto* l = new QVBoxLayout(the);
  l->setContentsMargins(14, 14, 14, 14);
  l->setSpacing(10);
  // cuoiDau is placed in the title row, so it is shown only together with a title. Pass it with a
  // non-empty tieuDe.
  if (!tieuDe.isEmpty()) {
    auto* r = new QHBoxLayout();
    r->addWidget(chuW(tieuDe, 15, QFont::ExtraBold, thuong()), 1);
    if (cuoiDau) r->addWidget(cuoiDau);
    l->addLayout(r);
  }
  l->addWidget(con);
  return the;
}

// The base of the booking dialogs: the guard of closes that do not come from their buttons.
class HopDat : public QWidget {
 public:
  explicit HopDat(mo_nhanh::LopHop* lop) : lop_(lop) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (lop_) lop_->installEventFilter(this);
  }

 protected:
  // A close from outside: true when it was handled here (refused or done by the dialog).
  virtual bool dongNgoai() = 0;

  // Watches the layer, not the dialog. Returning true stops the event before the layer handles it,
  // so a close that dongNgoai() refuses has no effect. geometry() is in the parent's coordinates,
  // so the comparison with the press position relies on the dialog being a direct child of the
  // layer.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != lop_) return false;
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      if (!geometry().contains(m->position().toPoint())) return dongNgoai();
    }
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Back) return dongNgoai();
    }
    return false;
  }

  // Swaps the whole content for the frame f. The layout is activated and the size adjusted before
  // the layer places the dialog, since the position depends on the size. Widgets of the former
  // frame must not be used after this call.
  void datKhung(QWidget* f) {
    bo_cuc::xoaHet(layout());
    layout()->addWidget(f);
    layout()->activate();
    adjustSize();
    if (!lop_) return;
    lop_->setViTri({});
    // Placed again once the new frame's size is known.
    QPointer<mo_nhanh::LopHop> lop(lop_);
    // The layer is both the timer's context and held in a QPointer, so nothing is called on it if
    // it goes away before the event loop runs again.
    QTimer::singleShot(0, lop, [lop] {
      if (lop) lop->setViTri({});
    });
  }

  // Not owned here, and may be null: then no outside close is caught and datKhung() skips the
  // placing.
  mo_nhanh::LopHop* lop_;
};

// ---- new booking ----

class HopTaoDonW : public HopDat {
 public:
  HopTaoDonW(PosApi& api, mo_nhanh::LopHop* lop) : HopDat(lop), s_(new HopTaoDonState(api, {}, this)) {
    // Set before napForm() starts, so that the state has it from its first job on.
    s_->viecGhi = ViecGhiPhong::cuaQuan();
    setObjectName(QStringLiteral("hopTaoDon"));
    // Connected before the load starts, so a change reported during napForm() is not missed. The
    // direct ve() below gives the dialog a first frame without waiting for a signal.
    connect(s_, &HopTaoDonState::doi, this, [this] { ve(); });
    ve();
    app::chayNen(s_->napForm());
  }
  // Covers a dialog destroyed without passing through its own dong(). After a normal close the
  // state's dong() runs a second time here, so it has to bear repeated calls. The state is a child
  // object and is still alive at this point, because QObject deletes children after this body.
  ~HopTaoDonW() override { s_->dong(); }
  HopTaoDonState* s_;

 protected:
  // Returns true even when choDong() refuses, so the layer never closes this dialog by itself.
  bool dongNgoai() override {
    if (s_->choDong()) dong();
    return true;
  }

 private:
  // Closes with a value only after a successful save: the new booking's id, which the list uses to
  // open its detail. Cancel and outside closes pass no value.
  void dong(std::optional<QVariant> v = std::nullopt) {
    s_->dong();
    mo_nhanh::dong(this, std::move(v));
  }

  // Has two stages. Until form() exists the dialog shows a small frame with a spinner or the
  // error. After that the form is built once and later calls only go to capNhat(), so that typed
  // text, cursor and focus survive each change of the state.
  void ve() {
    QPointer<HopTaoDonW> self(this);
    if (!s_->form()) {
      auto* body = new QWidget();
      auto* bl = new QVBoxLayout(body);
      bl->setContentsMargins(18, 8, 18, 18);
      // An error takes the place of the spinner, so a failed load does not look like one still
      // running.
      if (s_->loi()) bl->addWidget(oLoi(s_->loi()));
      else bl->addWidget(new VongXoay(PosMau::accent(), 32), 0, Qt::AlignCenter);
      datKhung(khung(QStringLiteral("New booking"), body, {new Nut(QStringLiteral("Close"), [self] {
                                                       if (self) self->dong();
                                                     })},
                     560));
      return;
    }
    if (dangDung_) return;  // the fields' first texts, set while the form is built
    if (!form_) {
      // form_ is still null during the build, so a nested ve() without this flag would start
      // building a second form inside the first.
      dangDung_ = true;
      form_ = dungForm();
      dangDung_ = false;
      datKhung(form_);
    }
    // Also needed right after the build: dungForm() leaves the type, dates, rooms, error and
    // estimate empty for capNhat() to fill.
    capNhat();
  }

  // Builds the parts that stay for the dialog's life and creates empty layouts for the parts that
  // follow the state. f refers into the state and is read only during the build; the callbacks
  // capture s instead.
  QWidget* dungForm() {
    QPointer<HopTaoDonW> self(this);
    HopTaoDonState* s = s_;
    const FormDat& f = *s_->form();
    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto* form = new QWidget();
    auto* fc = new QVBoxLayout(form);
    fc->setContentsMargins(18, 10, 18, 18);
    fc->setSpacing(6);
    fc->addWidget(nhan(QStringLiteral("RENTAL TYPE & DATES")));
    kieuCho_ = new QVBoxLayout();
    fc->addLayout(kieuCho_);
    ngayCho_ = new QHBoxLayout();
    fc->addLayout(ngayCho_);
    fc->addWidget(nhan(QStringLiteral("GUEST / GROUP")));
    QLineEdit* o = nullptr;
    // Makes a field bound straight to a string of the state: each edit is written through dich,
    // with no separate save step. quote marks the inputs that also ask for a new estimate, here
    // Adults and the group discount; Children and Deposit do not.
    auto truong = [&](const QString& label, QString* dich, bool so = false, bool quote = false) {
      TuyChonO tc;
      tc.so = so;
      // Captured by value, because the callback outlives both truong and dungForm(). dich points
      // into the state object, so it stays valid while the dialog is open.
      tc.doi = [s, dich, quote](const QString& t) {
        *dich = t;
        // Runs after the value has been stored, so the estimate is worked out from the new text.
        if (quote) s->doiThu();
      };
      QWidget* w = oNhap(o, label, tc);
      o->setText(*dich);
      return w;
    };
    fc->addWidget(truong(QStringLiteral("Guest or group name *"), &s->ten));
    auto* r1 = new QHBoxLayout();
    r1->addWidget(truong(QStringLiteral("Phone"), &s->sdt));
    r1->addWidget(truong(QStringLiteral("Email"), &s->email));
    fc->addLayout(r1);
    auto* r2 = new QHBoxLayout();
    r2->addWidget(truong(QStringLiteral("Nationality"), &s->qt), 2);
    r2->addWidget(truong(QStringLiteral("Adults"), &s->lon, true, true), 1);
    r2->addWidget(truong(QStringLiteral("Children"), &s->tre, true), 1);
    fc->addLayout(r2);
    auto* r3 = new QHBoxLayout();
    Muc nguon;
    for (const auto& [k, t] : f.dsNguon) nguon.append({k, t});
    // A choice without a value is passed on as nullopt rather than as an empty string, so the
    // state can tell "no source" from a source. The deposit method below does the same.
    r3->addWidget(xo(s->nguon(), nguon, [s](const QVariant& v) {
      s->chonNguon(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    }), 1);
    r3->addWidget(truong(QStringLiteral("Channel booking code"), &s->maKenh), 1);
    fc->addLayout(r3);
    fc->addWidget(nhan(QStringLiteral("ROOMS")));
    {
      // The header over the room rows, in their columns.
      auto* dau = new QHBoxLayout();
      // Equals the fixed width of the row number that capNhat() puts before each room.
      dau->addSpacing(26);
      // The stretches given here, 3, 2 and 3, have to match those of the choosers in capNhat(), or
      // the titles drift from their columns as the dialog widens.
      auto cot = [&](const char* t, int gian) {
        Text* c = chuW(QString::fromLatin1(t), 11, QFont::Bold, [] { return PosMau::chu54(); });
        dau->addWidget(c, gian);
        return c;
      };
      cot("ROOM TYPE", 3);
      cot("ROOM", 2);
      cot("RATE PLAN", 3);
      Text* khach = cot("GUESTS", 0);
      khach->setFixedWidth(kRongKhach);
      khach->setCanh(Qt::AlignCenter);
      dau->addSpacing(kRongBo);
      fc->addLayout(dau);
    }
    dongCho_ = new QVBoxLayout();
    fc->addLayout(dongCho_);
    auto* them = new Nut(QStringLiteral("Add room"), [s] { s->themDong(); }, false, false, kIconThem);
    fc->addWidget(them, 0, Qt::AlignLeft);
    fc->addWidget(nhan(QStringLiteral("GROUP DISCOUNT & DEPOSIT")));
    auto* r4 = new QHBoxLayout();
    QWidget* giam = truong(f.quanLy ? QStringLiteral("Group discount (%)") : QStringLiteral("Group discount (%) — manager only"),
                           &s->giam, true, true);
    // Without the manager flag the field still shows the stored discount but cannot be typed in;
    // the label above says why.
    if (!f.quanLy) giam->setEnabled(false);
    r4->addWidget(giam, 1);
    r4->addWidget(truong(QStringLiteral("Deposit"), &s->coc, true), 1);
    Muc pt;
    for (const PhuongThuc& m : f.dsPhuongThuc) pt.append({m.ma, m.ten});
    r4->addWidget(xo(s->cachCoc(), pt, [s](const QVariant& v) {
      s->chonCachCoc(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    }), 1);
    fc->addLayout(r4);
    fc->addWidget(chuW(QStringLiteral("Group discount: off the room charge of every room in this booking (VAT on the room is calculated after it)."),
                       12, QFont::Normal, mo54()));
    auto* giu = new QCheckBox(NgonNgu::dich(QStringLiteral("Hold only (not confirmed yet)")));
    // capNhat() does not write this box back from the state, so the tick drives datGiuCho() and
    // not the other way round.
    connect(giu, &QCheckBox::toggled, this, [s](bool v) { s->datGiuCho(v); });
    fc->addWidget(giu);
    fc->addWidget(truong(QStringLiteral("Note"), &s->ghiChu));
    loiCho_ = new QVBoxLayout();
    fc->addLayout(loiCho_);
    fc->addStretch(1);
    // Kept so that capNhat() can scroll a new error message into view.
    formCuon_ = cuon(form);
    row->addWidget(formCuon_, 1);
    auto* the = new QWidget();
    the->setFixedWidth(300);
    auto* tl = new QVBoxLayout(the);
    tl->setContentsMargins(0, 10, 16, 16);
    tl->addWidget(nhan(QStringLiteral("ESTIMATE")));
    auto* giaW = new QWidget();
    giaCho_ = new QVBoxLayout(giaW);
    giaCho_->setContentsMargins(0, 0, 0, 0);
    // The estimate scrolls on its own, so a long list of rooms does not move the form beside it.
    tl->addWidget(cuon(giaW), 1);
    row->addWidget(the);
    // This handler holds only until the first capNhat(), which sets it again according to whether
    // a save is running.
    huy_ = new Nut(QStringLiteral("Cancel"), [self] {
      if (self) self->dong();
    });
    // The task is started from a button that belongs to the dialog, so self is checked first and
    // luu() guards itself again after its wait.
    luu_ = new Nut(QStringLiteral("Save booking"), [self] {
      if (self) app::chayNen(self->luu());
    }, true, false, kIconLuu);
    return khung(QStringLiteral("New booking"), body, {huy_, luu_}, 1080, 720);
  }

  // The dialog may be gone when the save returns, so a QPointer is taken before the wait and
  // tested after it. No id means that nothing was saved: the dialog stays open with its input, and
  // the error is drawn by capNhat() from the state.
  QCoro::Task<> luu() {
    QPointer<HopTaoDonW> self(this);
    const std::optional<qint64> id = co_await s_->luu();
    if (self && id) self->dong(QVariant(*id));
  }

  // Refreshes the parts that depend on the state by emptying each slot and filling it again. It
  // needs form() to be set and the slots made by dungForm(), which ve() ensures. Text fields are
  // left alone here, since rebuilding them would interrupt typing.
  void capNhat() {
    HopTaoDonState* s = s_;
    const FormDat& f = *s->form();
    bo_cuc::xoaHet(kieuCho_);
    QList<Cap> kieu;
    for (const auto& [k, t] : f.dsKieu) kieu.append({k, t});
    kieuCho_->addWidget(chonMot(kieu, s->kieu(), [s](const QString& k) { s->chonKieu(k); }));
    bo_cuc::xoaHet(ngayCho_);
    ngayCho_->addWidget(oNgayGio(QStringLiteral("Arrival"), s->den(), [s](const QDateTime& t) { s->datDen(t); }), 1);
    ngayCho_->addWidget(oNgayGio(QStringLiteral("Departure"), s->di(), [s](const QDateTime& t) { s->datDi(t); }), 1);
    bo_cuc::xoaHet(dongCho_);
    Muc hang;
    for (const HangPhongDat& h : f.dsHang) hang.append({h.id, h.ten});
    // The handlers below capture the index i and not the reference d, which a change to the list
    // could leave dangling. The index fits because the rows are rebuilt from the list at each doi.
    for (int i = 0; i < s->dsDong().size(); ++i) {
      const auto& d = s->dsDong()[i];
      auto* r = new QHBoxLayout();
      auto* so = chuW(QString::number(i + 1) + QStringLiteral("."), 13, QFont::Bold, thuong());
      // Same width as the spacing at the start of the header row.
      so->setFixedWidth(26);
      r->addWidget(so);
      r->addWidget(xo(bien(d.hangId), hang, [s, i](const QVariant& v) { s->chonHang(i, docBien(v)); }), 3);
      r->addWidget(xo(bien(d.phongId), muc(s->dsPhong(i)), [s, i](const QVariant& v) { s->chonPhong(i, docBien(v)); }), 2);
      r->addWidget(xo(bien(d.goiGiaId), muc(s->dsGoi(i)), [s, i](const QVariant& v) { s->chonGoi(i, docBien(v)); }), 3);
      auto* khach = new QWidget();
      khach->setFixedWidth(kRongKhach);
      auto* kl = new QHBoxLayout(khach);
      kl->setContentsMargins(0, 0, 0, 0);
      // At a limit the button gets no handler, which keeps the guests of a room between 1 and 20.
      // At 2 the minus still works and leads to 1; at 1 it has no action. At 19 the plus leads to
      // 20 and then stops.
      auto* tru = new Nut(QStringLiteral("−"), d.soNguoi > 1 ? std::function<void()>([s, i] { s->doiNguoi(i, -1); }) : nullptr);
      auto* cong = new Nut(QStringLiteral("+"), d.soNguoi < 20 ? std::function<void()>([s, i] { s->doiNguoi(i, 1); }) : nullptr);
      for (Nut* b : {tru, cong}) b->nut()->setMinimumWidth(44);
      kl->addWidget(tru);
      Text* n = chuW(QString::number(d.soNguoi), 14, QFont::Bold, thuong());
      n->setCanh(Qt::AlignCenter);
      kl->addWidget(n, 1);
      kl->addWidget(cong);
      r->addWidget(khach);
      // The last row has no remove action, so the form keeps at least one room.
      QWidget* bo = nutTron(Ma::dong, s->dsDong().size() > 1 ? std::function<void()>([s, i] { s->boDong(i); }) : nullptr);
      bo->setToolTip(NgonNgu::dich(QStringLiteral("Remove room")));
      bo->setFixedWidth(kRongBo);
      r->addWidget(bo);
      dongCho_->addLayout(r);
    }
    bo_cuc::xoaHet(loiCho_);
    QWidget* loiW = oLoi(s->loi());
    loiCho_->addWidget(loiW);
    // A new message is scrolled into view: it is the form's last part, next to "Save booking".
    if (s->loi() && s->loi() != loiDaHien_) cuonToi(formCuon_, loiCho_);
    // Stored on every refresh, also when there is no error. The same message shown again by a
    // later refresh does not scroll the form while the user corrects it, but if it was cleared in
    // between it counts as new.
    loiDaHien_ = s->loi();
    // While a save runs, Cancel has no handler, so the dialog cannot be closed by it under the
    // running request. The next refresh after the save gives the handler back.
    huy_->setBam(s->dangLuu() ? std::function<void()>() : [this] { dong(); });
    luu_->setDangGui(s->dangLuu());
    bo_cuc::xoaHet(giaCho_);
    const std::optional<BaoGiaDat>& q = s->uocTinh();
    // Three cases: no estimate yet shows a small spinner, a refused one shows only its reason, and
    // a valid one shows amounts, availability and any remaining errors.
    if (!q) {
      giaCho_->addWidget(new VongXoay(PosMau::accent(), 20), 0, Qt::AlignCenter);
    } else if (!q->hopLe) {
      giaCho_->addWidget(chuW(q->loi, 13, QFont::Normal, [] { return PosMau::chuLoi(); }));
    } else {
      if (q->soDem) giaCho_->addWidget(chuW(dat_phong::soDem(*q->soDem), 13, QFont::Normal, thuong()));
      for (const auto& d : q->dsDong)
        giaCho_->addWidget(dongSo(d.hang + QStringLiteral(" · ") + ngon_ngu::tr(d.kieu), tien(d.tien)));
      giaCho_->addWidget(dongSo(QStringLiteral("Total"), tien(q->tong), 13.5, true));
      // The discount comes as a negative amount: -50000 shows both the discount and the total
      // after it, while 0 leaves out both lines and the plain total stands alone.
      if (q->giam < 0) {
        giaCho_->addWidget(dongSo(QStringLiteral("Group discount"), tien(q->giam), 13.5, false, kHoPhach));
        giaCho_->addWidget(dongSo(QStringLiteral("After discount"), tien(q->sauGiam), 16, true));
      }
      // One line per room type. If thieu lists dates, those are joined and shown as an error;
      // otherwise the line gives the rooms needed and the lowest number free, with a dash when
      // that number is not known.
      for (const auto& c : q->dsCon) {
        if (!c.thieu.isEmpty())
          giaCho_->addWidget(chuW(ngon_ngu::tr(QStringLiteral("{0}: NOT enough on {1}"), {c.hang, c.thieu.join(QStringLiteral(", "))}), 12,
                                  QFont::Normal, [] { return PosMau::chuLoi(); }));
        else
          giaCho_->addWidget(chuW(ngon_ngu::tr(QStringLiteral("{0}: {1} needed, at least {2} free"),
                                               {c.hang, c.can, c.itNhat ? QVariant(*c.itNhat) : QVariant(QStringLiteral("—"))}),
                                  12, QFont::Normal, mau(kXanh)));
      }
      for (const QString& e : q->dsLoi) giaCho_->addWidget(chuW(e, 12, QFont::Normal, [] { return PosMau::chuLoi(); }));
    }
    // Keeps the lines at the top of the panel when they do not fill it.
    giaCho_->addStretch(1);
  }

  // Null until the form data has arrived. Once set it is not replaced, and that is what makes ve()
  // refresh instead of rebuild.
  QWidget* form_ = nullptr;
  QPointer<QScrollArea> formCuon_;
  // The message drawn by the last capNhat(), compared with the current one to decide on scrolling.
  std::optional<QString> loiDaHien_;
  bool dangDung_ = false;
  // This and the next four layouts are the slots that dungForm() creates and capNhat() refills.
  // They belong to the form's widgets and are null before the form is built.
  QVBoxLayout* kieuCho_ = nullptr;
  QHBoxLayout* ngayCho_ = nullptr;
  QVBoxLayout* dongCho_ = nullptr;
  QVBoxLayout* loiCho_ = nullptr;
  QVBoxLayout* giaCho_ = nullptr;
  Nut* huy_ = nullptr;
  Nut* luu_ = nullptr;
};

// ---- booking detail ----

class HopChiTietDonW : public HopDat {
 public:
  // hop() runs here before s_ has its value. That works because it only stores a pointer to the
  // dialog, and its callbacks read s_ later, when they are called.
  HopChiTietDonW(PosApi& api, qint64 donId, mo_nhanh::LopHop* lop) : HopDat(lop), s_(new HopChiTietDonState(api, donId, hop(), this)) {
    s_->viecGhi = ViecGhiPhong::cuaQuan();
    setObjectName(QStringLiteral("hopChiTietDon"));
    connect(s_, &HopChiTietDonState::doi, this, [this] { ve(); });
    ve();
    app::chayNen(s_->tai());
  }
  ~HopChiTietDonW() override { s_->dong(); }
  HopChiTietDonState* s_;

 private:
  // Each redraw replaces the scroll area. The QPointer turns null if the old one is deleted, so
  // ve() can test it before reading the scroll position.
  QPointer<QScrollArea> traiCuon_;

 public:

 protected:
  bool dongNgoai() override {
    if (s_->choDong()) dong();
    return true;
  }

 private:
  // ketQuaDong() is read before the state is told to close. The value reaches mo() in the list,
  // which marks the list as changed when it is true.
  void dong() {
    const bool v = s_->ketQuaDong();
    s_->dong();
    mo_nhanh::dong(this, QVariant(v));
  }

  // Gives the state a way to ask the user things without knowing any widgets. Each callback checks
  // that the dialog still exists and otherwise returns the neutral answer: no, no text or no
  // result.
  HopChiTietDonState::Hop hop() {
    HopChiTietDonState::Hop h;
    QPointer<HopChiTietDonW> self(this);
    // These lambdas are coroutines. Their parameters are taken by value, so they are copied into
    // the coroutine and survive the wait. The captures live in the lambda object instead, which
    // may be gone by then, so they are read only before co_await. Keep to this when adding a
    // callback.
    h.bao = [self](QString t, QString m) -> QCoro::Task<> {
      if (!self) co_return;
      auto job = mo_nhanh::hopThoai([t, m](mo_nhanh::LopHop*) { return hopBao(t, m); }, self, true);
      co_await job;
    };
    h.hoi = [self](QString t, QString m, QString nut) -> QCoro::Task<bool> {
      if (!self) co_return false;
      const QList<Cap> chon{{QStringLiteral("ok"), nut}};
      auto job = mo_nhanh::hopThoai([t, m, chon](mo_nhanh::LopHop*) { return hopChon(t, m, chon); }, self, true);
      const std::optional<QVariant> r = co_await job;
      // A dialog dismissed without its button has no value and counts as "no".
      co_return r && r->toString() == QLatin1String("ok");
    };
    h.nhapChu = [self](QString t, QString nhan) -> QCoro::Task<std::optional<QString>> {
      if (!self) co_return std::nullopt;
      auto job = mo_nhanh::hopThoai([t, nhan](mo_nhanh::LopHop*) { return hopNhapChu(t, nhan, true); }, self, true);
      const std::optional<QVariant> r = co_await job;
      // A dismissed input gives nullopt, so the state can tell it from a text that was confirmed.
      if (!r) co_return std::nullopt;
      co_return r->toString();
    };
    // Opens the dialog named by loai and returns its input as JSON. An unknown name, or "rooms"
    // before the form data is there, leaves the builder empty and ends without a result.
    h.con = [self](QString loai) -> QCoro::Task<std::optional<Json>> {
      if (!self) co_return std::nullopt;
      HopChiTietDonState* s = self->s_;
      if (!s->don()) co_return std::nullopt;
      // Copied, as is the form data below: a reload can replace the state's booking while the
      // dialog is open, and the builders must not refer to the old one.
      const ChiTietDon don = *s->don();
      const std::optional<FormDat> form = s->form();
      mo_nhanh::Builder lam;
      if (loai == QLatin1String("update")) lam = [don](mo_nhanh::LopHop*) { return hopSuaDon(don); };
      else if (loai == QLatin1String("close")) lam = [don](mo_nhanh::LopHop*) { return hopHuyDon(don); };
      else if (loai == QLatin1String("deposit")) lam = [don](mo_nhanh::LopHop*) { return hopCocDat(don.dsPhuongThuc); };
      else if (loai == QLatin1String("rooms") && form) lam = [form](mo_nhanh::LopHop*) { return hopThemPhongDat(*form); };
      if (!lam) co_return std::nullopt;
      // They hold typed input: only their own buttons close them.
      auto job = mo_nhanh::hopThoai(lam, self, false);
      const std::optional<QVariant> r = co_await job;
      co_return thanCuaHop(r);
    };
    return h;
  }

  // Unlike the new booking form, this dialog is rebuilt whole at each doi. Anything that should
  // survive, such as ticks, typed guest names or the chosen room, therefore lives in the state,
  // and the scroll position is carried over by hand.
  void ve() {
    QPointer<HopChiTietDonW> self(this);
    HopChiTietDonState* s = s_;
    auto* dau = new QWidget();
    auto* dl = new QHBoxLayout(dau);
    dl->setContentsMargins(0, 0, 0, 0);
    // The state chip and the source need a loaded booking. The reload and close buttons are added
    // in any case, so a failed first load can be tried again or left.
    if (const auto& d = s->don()) {
      dl->addWidget(chipDon(d->tenTrangThai, d->trangThai));
      // The source is the back end's word ("Phone", "Walk-in"), translated; the channel code is not.
      const QString nguon = NgonNgu::dich(d->tenNguon);
      Text* tNguon = chuW(d->maKenh.isEmpty() ? nguon : nguon + QStringLiteral(" · ") + d->maKenh, 12, QFont::Normal, mo54());
      tNguon->setObjectName(QStringLiteral("nguonDon"));
      dl->addWidget(tNguon);
    }
    // No handler while a load is running, so a second tap does not start another one.
    QWidget* tai = nutTron(Ma::dongBo, s->dangTai() ? std::function<void()>() : [s] { app::chayNen(s->tai()); });
    tai->setToolTip(NgonNgu::dich(QStringLiteral("Reload")));
    dl->addWidget(tai);
    QWidget* dongW = nutTron(Ma::dong, [self] {
      if (self) self->dong();
    });
    dongW->setToolTip(NgonNgu::dich(QStringLiteral("Close")));
    dl->addWidget(dongW);
    if (!s->don()) {
      auto* body = new QWidget();
      auto* bl = new QVBoxLayout(body);
      bl->setContentsMargins(18, 8, 18, 18);
      if (s->loi()) bl->addWidget(oLoi(s->loi()));
      else bl->addWidget(new VongXoay(PosMau::accent(), 32), 0, Qt::AlignCenter);
      datKhung(khung(QStringLiteral("Booking"), body, {}, 560, std::nullopt, dau));
      return;
    }
    // Refers into the state and is meant for this redraw only. Handlers that run later copy the
    // line or its id instead of keeping a reference.
    const ChiTietDon& d = *s->don();
    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto* trai = new QWidget();
    auto* tc = new QVBoxLayout(trai);
    tc->setSpacing(12);
    if (d.hetGiu)
      tc->addWidget(theDat(chuW(QStringLiteral("The hold has expired — confirm the booking to take the rooms again (if still free)."), 13,
                                QFont::Bold, [] { return PosMau::chuLoi(); })));
    // The guest.
    auto* khach = new QWidget();
    auto* kl = new QVBoxLayout(khach);
    kl->setContentsMargins(0, 0, 0, 0);
    kl->addWidget(chuW(d.khach, 18, QFont::ExtraBold, thuong()));
    QStringList lienHe;
    // Empty parts are skipped before joining, so a guest with a phone and a nationality but no
    // email gets one separator and not two.
    for (const QString& t : {d.dienThoai, d.email, d.quocTich})
      if (!t.isEmpty()) lienHe << t;
    if (!lienHe.isEmpty()) kl->addWidget(chuW(lienHe.join(QStringLiteral("  ·  ")), 12, QFont::Normal, mo54()));
    auto* o3 = new QHBoxLayout();
    auto oGio = [](const QString& nhanO, const QString& v) {
      auto* w = new QWidget();
      auto* l = new QVBoxLayout(w);
      l->setContentsMargins(0, 0, 0, 0);
      l->addWidget(chuW(nhanO, 11, QFont::Bold, mo54()));
      l->addWidget(chuW(v.isEmpty() ? QStringLiteral("—") : v, 14, QFont::Bold, thuong()));
      return w;
    };
    QString di = gio(d.diLuc);
    // The nights follow the departure only when their number is known.
    if (d.soDem) di += QStringLiteral("  (") + dat_phong::soDem(*d.soDem) + QStringLiteral(")");
    o3->addWidget(oGio(QStringLiteral("Arrival"), gio(d.denLuc)), 1);
    o3->addWidget(oGio(QStringLiteral("Departure"), di), 1);
    o3->addWidget(oGio(QStringLiteral("Guests"), dat_phong::soNguoi(d.nguoiLon, d.treEm)), 1);
    kl->addLayout(o3);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    if (!d.tenKieu.isEmpty()) chips->addWidget(chipDon(d.tenKieu, QStringLiteral("xac_nhan")));
    if (d.giamDoan)
      chips->addWidget(chipDon(ngon_ngu::tr(QStringLiteral("Group discount {0}%"), {dat_phong::soLuong(*d.giamDoan)}), QStringLiteral("tam_giu")));
    chips->addStretch(1);
    kl->addLayout(chips);
    if (!d.ghiChu.isEmpty()) kl->addWidget(chuW(d.ghiChu, 13, QFont::Normal, [] { return PosMau::chu70(); }));
    if (!d.lyDoDong.isEmpty())
      kl->addWidget(chuW(ngon_ngu::tr(QStringLiteral("Closed: {0}"), {d.lyDoDong}), 13, QFont::Normal, [] { return PosMau::chuLoi(); }));
    tc->addWidget(theDat(khach));
    // The rooms.
    auto* phong = new QWidget();
    auto* pl = new QVBoxLayout(phong);
    pl->setContentsMargins(0, 0, 0, 0);
    // Cancelled lines stay in the list but are not counted in the title: three lines of which one
    // has the state "huy" read as "Rooms (2)". coCho turns true as soon as one line is still
    // waiting, and decides below whether check-in is offered.
    int soDong = 0;
    bool coCho = false;
    // The estimate and state columns take the width of their widest cell, so that a seven-digit
    // estimate and the stay code of a room checked in show whole and the rows stay aligned.
    QList<Text*> cotTien;
    QList<QWidget*> cotChip;
    // Starting values are the smallest widths. Estimates 60 and 95 wide make the column 95 for
    // every row; if all were narrower than 80 it would stay at 80.
    int wTien = 80, wChip = 130;
    // The cells are made in a first pass because the widest is known only after the last one. The
    // second pass places them, with index i pairing each line with its two cells.
    for (const DongDat& l : d.dsDong) {
      cotTien << chuW(l.tamTinh ? tien(*l.tamTinh) : QString(), 13, QFont::Normal, thuong());
      cotChip << chipDong(l);
      wTien = std::max(wTien, cotTien.last()->sizeHint().width());
      wChip = std::max(wChip, cotChip.last()->sizeHint().width());
    }
    for (qsizetype i = 0; i < d.dsDong.size(); ++i) {
      const DongDat& l = d.dsDong[i];
      if (l.trangThai != QLatin1String("huy")) ++soDong;
      coCho = coCho || l.cho();
      pl->addWidget(dongPhong(l, cotTien[i], wTien, cotChip[i], wChip));
    }
    pl->addSpacing(8);
    pl->addWidget(dongSo(s->nhanTamTinh(), tien(s->tienTamTinh()), 13.5, true));
    Nut* themPhong = nullptr;
    // Stays null when rooms may not be changed, and theDat() then shows the title alone. During a
    // write the button is drawn but has no handler.
    if (s->duocDoiPhong())
      themPhong = new Nut(QStringLiteral("Add room"), s->dangGhi() ? std::function<void()>() : [s] { app::chayNen(s->themPhong()); }, false,
                          false, kIconThem);
    tc->addWidget(theDat(phong, ngon_ngu::tr(QStringLiteral("Rooms ({0})"), {soDong}), themPhong));
    // The check-in card needs both permission and a waiting line. A booking still in force with
    // waiting lines gets the hint instead; with no waiting line neither is shown.
    if (d.duocNhan && coCho) tc->addWidget(theNhanDoan());
    else if (d.conHieuLuc && coCho)
      tc->addWidget(chuW(QStringLiteral("Group check-in opens from 6 hours before arrival."), 12, QFont::Normal, mo38()));
    tc->addStretch(1);
    // A rebuild (a tick, a chosen room, a reload) keeps the column where the user scrolled it.
    const int doCuon = traiCuon_ ? traiCuon_->verticalScrollBar()->value() : 0;
    traiCuon_ = cuon(trai);
    row->addWidget(traiCuon_, 1);
    // A separate pointer for the timer, so that it acts on this very area even if another redraw
    // has put a new one in traiCuon_ by then.
    QPointer<QScrollArea> moi(traiCuon_);
    // Delayed by one turn of the event loop: before its layout has run the new scroll bar has no
    // range, and setValue() would cut the position down to 0.
    QTimer::singleShot(0, moi, [moi, doCuon] {
      if (moi) moi->verticalScrollBar()->setValue(doCuon);
    });
    // The deposit panel.
    auto* phai = new QWidget();
    phai->setFixedWidth(280);
    auto* rl = new QVBoxLayout(phai);
    rl->setContentsMargins(16, 16, 16, 16);
    rl->addWidget(chuW(QStringLiteral("DEPOSIT"), 12, QFont::ExtraBold, mo54()));
    if (d.dsCoc.isEmpty()) rl->addWidget(chuW(QStringLiteral("No deposit yet."), 13, QFont::Normal, mo38()));
    for (const CocDat& c : d.dsCoc) {
      QString t = gio(c.luc) + QStringLiteral(" · ") + ngon_ngu::tr(c.cach);
      // The first match gives the note, so a deposit moved to the room bill is not also called a
      // fee, and one kept as a fee is not called refunded. The dimmed amount depends on huy alone,
      // whichever note was chosen.
      if (c.daChuyen) t += QStringLiteral(" · ") + ngon_ngu::tr(QStringLiteral("in the room bill"));
      else if (c.phi && !c.hoaDon.isEmpty()) t += QStringLiteral(" · ") + ngon_ngu::tr(QStringLiteral("kept as fee, invoice {0}"), {c.hoaDon});
      else if (c.phi) t += QStringLiteral(" · ") + ngon_ngu::tr(QStringLiteral("kept as fee"));
      else if (c.huy) t += QStringLiteral(" · ") + ngon_ngu::tr(QStringLiteral("refunded"));
      rl->addWidget(dongSo(t, tien(c.tien), 13.5, false, c.huy ? std::optional<QColor>(PosMau::chu38()) : std::nullopt));
    }
    if (d.cocGiu > 0) rl->addWidget(dongSo(QStringLiteral("Held deposit"), tien(d.cocGiu), 13.5, true));
    // viec is a function that makes the task, so the work starts at the tap and not while the
    // button is built. The jobs passed in are plain lambdas that return the state's task; nothing
    // they capture is needed once it runs. During a write the buttons have no handler.
    auto nutPhai = [s](const QString& chu, std::function<QCoro::Task<>()> viec, bool chinh, Ma icon) {
      auto* n = new Nut(chu, s->dangGhi() ? std::function<void()>() : [viec] { app::chayNen(viec()); }, chinh, false, icon);
      n->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      return n;
    };
    // duocSua() governs the deposit, edit and cancel buttons, while confirming has its own test,
    // so the two can appear independently.
    if (s->duocSua()) {
      rl->addSpacing(8);
      rl->addWidget(nutPhai(QStringLiteral("Add deposit"), [s] { return s->conHop(QStringLiteral("deposit")); }, false, kIconTien));
    }
    rl->addStretch(1);
    if (s->duocXacNhan())
      rl->addWidget(nutPhai(QStringLiteral("Confirm booking"), [s] { return s->xacNhan(); }, true, kIconXong));
    if (s->duocSua()) {
      rl->addWidget(nutPhai(QStringLiteral("Edit booking"), [s] { return s->conHop(QStringLiteral("update")); }, false, kIconSua));
      rl->addWidget(nutPhai(QStringLiteral("Cancel / no-show"), [s] { return s->conHop(QStringLiteral("close")); }, false, kIconLichBan));
    }
    if (s->loi()) rl->addWidget(oLoi(s->loi()));
    row->addWidget(phai);
    datKhung(khung(ngon_ngu::tr(QStringLiteral("Booking {0}"), {d.ma}), body, {}, 1060, 700, dau));
  }

  // The state of a room line: checked in with its stay's code, cancelled, or waiting.
  static QWidget* chipDong(const DongDat& l) {
    if (l.trangThai == QLatin1String("da_nhan")) return chipDon(ngon_ngu::tr(QStringLiteral("Checked in {0}"), {l.maLuot}), l.trangThai);
    if (l.trangThai == QLatin1String("huy")) return chipDon(QStringLiteral("Cancelled"), QStringLiteral("huy"));
    // Any state other than the two tested above is shown as waiting.
    return chipDon(QStringLiteral("Waiting"), QStringLiteral("xac_nhan"));
  }

  // Lays out one room line from the cells that ve() has already made and measured. The line can be
  // edited only while it is waiting and the booking allows room changes: then it has a room
  // chooser and a remove button, otherwise the room number as text and an empty space.
  QWidget* dongPhong(const DongDat& l, Text* t, int wTien, QWidget* chip, int wChip) {
    HopChiTietDonState* s = s_;
    const bool doi = l.cho() && s->duocDoiPhong();
    auto* w = new QWidget();
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 6, 0, 6);
    auto* ten = new QWidget();
    auto* tl = new QVBoxLayout(ten);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(chuW(l.hang, 14, QFont::Bold, thuong()));
    if (!l.goi.isEmpty()) tl->addWidget(chuW(l.goi, 12, QFont::Normal, mo38()));
    r->addWidget(ten, 1);
    QWidget* p = nullptr;
    if (doi) {
      // Copied, because the handler runs after ve() has returned and the list that l refers to may
      // have been replaced by a reload.
      const DongDat dong = l;
      // During a write the chooser still shows the current room but its handler is empty. Choosing
      // the entry without an id calls gan() with nullopt.
      p = xo(bien(l.phongId), muc(HopChiTietDonState::dsPhong(l)),
             s->dangGhi() ? std::function<void(const QVariant&)>() : [s, dong](const QVariant& v) { app::chayNen(s->gan(dong, docBien(v))); });
    } else {
      p = chuW(l.phong.isEmpty() ? QStringLiteral("—") : l.phong, 15, QFont::ExtraBold, thuong());
    }
    p->setFixedWidth(150);
    r->addWidget(p);
    auto* so = chuW(QString::number(l.soNguoi), 13, QFont::Normal, thuong());
    so->setFixedWidth(56);
    r->addWidget(so);
    t->setFixedWidth(wTien);
    t->setCanh(Qt::AlignRight | Qt::AlignVCenter);
    t->setObjectName(QStringLiteral("tamTinh"));
    r->addWidget(t);
    r->addSpacing(10);
    auto* oChip = new QWidget();
    oChip->setFixedWidth(wChip);
    auto* lChip = new QHBoxLayout(oChip);
    lChip->setContentsMargins(0, 0, 0, 0);
    lChip->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignVCenter);
    r->addWidget(oChip);
    if (doi) {
      const DongDat dong = l;
      QWidget* bo = nutTron(Ma::dong, s->dangGhi() ? std::function<void()>() : [s, dong] { app::chayNen(s->bo(dong)); });
      bo->setToolTip(NgonNgu::dich(QStringLiteral("Remove room")));
      r->addWidget(bo);
    } else {
      // The width of the remove button, so that the columns of every row line up.
      auto* cho = new QWidget();
      cho->setFixedSize(40, 40);
      r->addWidget(cho);
    }
    return w;
  }

  // Lists the waiting lines with their tick, room, guest name and deposit mark. ve() calls it only
  // with a loaded booking, so don() is not tested again. The choices are kept in the state by line
  // id, since this card is thrown away at each redraw.
  QWidget* theNhanDoan() {
    HopChiTietDonState* s = s_;
    const ChiTietDon& d = *s->don();
    auto* w = new QWidget();
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* dau = new QHBoxLayout();
    // The widths in this header, 40, 170, 10, 200 and 70, are repeated in the rows below and must
    // be changed together with them.
    dau->addSpacing(40);
    dau->addWidget(chuW(QStringLiteral("ROOM TYPE"), 11, QFont::ExtraBold, mo38()), 1);
    auto* h1 = chuW(QStringLiteral("ROOM"), 11, QFont::ExtraBold, mo38());
    h1->setFixedWidth(170);
    dau->addWidget(h1);
    dau->addSpacing(10);
    auto* h2 = chuW(QStringLiteral("GUEST NAME"), 11, QFont::ExtraBold, mo38());
    h2->setFixedWidth(200);
    dau->addWidget(h2);
    auto* h3 = chuW(QStringLiteral("DEPOSIT"), 11, QFont::ExtraBold, mo38());
    h3->setFixedWidth(70);
    h3->setCanh(Qt::AlignCenter);
    dau->addWidget(h3);
    l->addLayout(dau);
    for (const DongDat& x : d.dsDong) {
      if (!x.cho()) continue;
      // Handlers use the line's id and not its position, because lines that are not waiting are
      // skipped and a reload may change the order.
      const qint64 id = x.id;
      auto* r = new QHBoxLayout();
      auto* tick = new QCheckBox();
      tick->setChecked(s->daChon(id));
      tick->setFixedWidth(40);
      connect(tick, &QCheckBox::toggled, this, [s, id](bool v) { s->chon(id, v); });
      r->addWidget(tick);
      r->addWidget(chuW(x.hang, 14, QFont::Normal, thuong()), 1);
      QWidget* p = xo(bien(s->phongNhan(id)), muc(HopChiTietDonState::dsPhongNhan(x)),
                      [s, id](const QVariant& v) { s->chonPhong(id, docBien(v)); });
      p->setFixedWidth(170);
      r->addWidget(p);
      r->addSpacing(10);
      QLineEdit* o = nullptr;
      TuyChonO tc;
      // Typing goes straight to the state. If datTen() led to doi, ve() would replace this very
      // field at each key press, so keep that in mind before making it report changes.
      tc.doi = [s, id](const QString& t) { s->datTen(id, t); };
      QWidget* ten = oNhap(o, d.khach, tc);
      // Puts back the name typed before the redraw; the field's label is the booking's own guest
      // name.
      o->setText(s->tenKhach(id));
      ten->setFixedWidth(200);
      r->addWidget(ten);
      // The mark works as a radio button without a button group: it is set where the line's id
      // equals dongCoc(), so with distinct ids at most one row has it.
      const bool laCoc = s->dongCoc() == id;
      QWidget* coc = phan_tu::nutBam(phan_tu::icon(laCoc ? Ma::radioChon : Ma::radioTrong, [] { return PosMau::accent(); }, 22),
                                     [s, id] { s->datDongCoc(id); }, 8, 1, [] { return QColor(Qt::transparent); });
      coc->setObjectName(QStringLiteral("coc-%1").arg(id));
      coc->setProperty("chon", laCoc);
      coc->setToolTip(NgonNgu::dich(QStringLiteral("The booking deposit goes to this room")));
      auto* oCoc = new QWidget();
      oCoc->setFixedWidth(70);
      auto* lc = new QHBoxLayout(oCoc);
      lc->setContentsMargins(0, 0, 0, 0);
      lc->addWidget(coc, 0, Qt::AlignCenter);
      r->addWidget(oCoc);
      l->addLayout(r);
    }
    auto* cuoi = new QHBoxLayout();
    // The count is fixed when the button is built. It stays right because a tick leads to a
    // redraw. nhanDoan() takes its rooms from the state, not from the widgets here.
    auto* nut = new Nut(ngon_ngu::soNhieu(double(s->dongDaChon().size()), QStringLiteral("Check in 1 room"),
                                          QStringLiteral("Check in {0} rooms")),
                        [s] { app::chayNen(s->nhanDoan()); }, true, s->dangGhi(), kIconVao);
    cuoi->addWidget(nut);
    cuoi->addSpacing(12);
    cuoi->addWidget(chuW(QStringLiteral("★ = suggested clean room. Blank guest name = the booking name."), 12, QFont::Normal, mo38()), 1);
    l->addLayout(cuoi);
    return theDat(w, QStringLiteral("Check in the group"));
  }
};

// ---- booking list ----

class HopDanhSachDonW : public HopDat {
 public:
  // Builds the frame once; ve() refills only the filter chips and the rows, so the search text and
  // its cursor survive a reload. api_ is kept as a reference for the dialogs opened from here and
  // has to outlive this one.
  HopDanhSachDonW(PosApi& api, const QString& loc, std::function<void(QString)> moWeb, mo_nhanh::LopHop* lop)
      : HopDat(lop), api_(api), s_(new HopDanhSachDonState(api, loc, this)), moWeb_(std::move(moWeb)) {
    setObjectName(QStringLiteral("hopDanhSachDon"));
    QPointer<HopDanhSachDonW> self(this);
    HopDanhSachDonState* s = s_;
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 8, 18, 8);
    auto* bar = new QHBoxLayout();
    locCho_ = new QHBoxLayout();
    bar->addLayout(locCho_);
    bar->addSpacing(12);
    QLineEdit* o = nullptr;
    TuyChonO tc;
    tc.doi = [s](const QString& t) { s->doiTim(t); };
    bar->addWidget(oNhap(o, QStringLiteral("Search code, name or phone"), tc), 1);
    bar->addSpacing(12);
    bar->addWidget(new Nut(QStringLiteral("New booking"), [self] {
      if (self) app::chayNen(self->moi());
    }, true, false, kIconThem), 0, Qt::AlignBottom);
    bl->addLayout(bar);
    tien_ = new QProgressBar();
    // A range from 0 to 0 makes QProgressBar show an endless busy bar, as the length of a load is
    // not known.
    tien_->setRange(0, 0);
    tien_->setFixedHeight(2);
    tien_->setTextVisible(false);
    bl->addWidget(tien_);
    auto* rows = new QWidget();
    dsCho_ = new QVBoxLayout(rows);
    dsCho_->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(cuon(rows), 1);
    datKhung(khung(QStringLiteral("Bookings"), body,
                   {new Nut(QStringLiteral("Calendar on the web"), [self] {
                      // moWeb_ may be empty, and then the button does nothing.
                      if (self && self->moWeb_) self->moWeb_(QStringLiteral("bookings"));
                    }, false, false, kIconWeb),
                    new Nut(QStringLiteral("Close"), [self] {
                      if (self) self->dong();
                    })},
                   1000, 680));
    // Connected once locCho_, tien_ and dsCho_ exist, because ve() uses all three without testing
    // them.
    connect(s_, &HopDanhSachDonState::doi, this, [this] { ve(); });
    ve();
    app::chayNen(s_->tai());
  }
  ~HopDanhSachDonW() override { s_->dong(); }
  PosApi& api_;
  HopDanhSachDonState* s_;

 protected:
  // Nothing typed here can be lost, so an outside close goes through without asking the state.
  bool dongNgoai() override {
    dong();
    return true;
  }

 private:
  // Closes the list, returning whether a booking was changed or added while it was open. The flag
  // is read before the state is told to close. The other dong(), with a booking, builds a row.
  void dong() {
    const bool v = s_->daDoi();
    s_->dong();
    mo_nhanh::dong(this, QVariant(v));
  }

  // Opens a booking and waits until it is closed. The list is reloaded whether or not the detail
  // reports a change; a true result only sets the flag that the list later returns. self is tested
  // after the wait because the list may have been closed meanwhile.
  QCoro::Task<> mo(qint64 id) {
    QPointer<HopDanhSachDonW> self(this);
    PosApi& api = api_;
    auto job = mo_nhanh::hopThoai([&api, id](mo_nhanh::LopHop* l) { return hopChiTietDon(api, id, l); }, this, false);
    const std::optional<QVariant> r = co_await job;
    if (!self) co_return;
    if (r && r->toBool()) self->s_->danhDauDoi();
    co_await self->s_->tai();
  }

  // Without an id the form was left unsaved and nothing happens. Otherwise the list is marked as
  // changed and reloaded, and then the new booking is opened through mo(), which reloads again
  // when its detail closes.
  QCoro::Task<> moi() {
    QPointer<HopDanhSachDonW> self(this);
    PosApi& api = api_;
    auto job = mo_nhanh::hopThoai([&api](mo_nhanh::LopHop* l) { return hopTaoDon(api, l); }, this, false);
    const std::optional<QVariant> r = co_await job;
    if (!self || !r) co_return;
    self->s_->danhDauDoi();
    co_await self->s_->tai();
    // Tested again, since the reload was a second wait during which the list could go away.
    if (self) co_await self->mo(r->toLongLong());
  }

  void ve() {
    HopDanhSachDonState* s = s_;
    QPointer<HopDanhSachDonW> self(this);
    bo_cuc::xoaHet(locCho_);
    QWidget* chips = chonMot({{QStringLiteral("today"), QStringLiteral("Arriving today")},
                              {QStringLiteral("upcoming"), QStringLiteral("Upcoming")},
                              {QStringLiteral("all"), QStringLiteral("All")}},
                             s->loc(), [s](const QString& k) { s->chonLoc(k); });
    // The chips stay on one row beside the search field.
    int rong = 0;
    // Adds up the chips' preferred widths, plus 6 for the gap before each one but the first: chips
    // of 100, 80 and 40 give 220 + 12 = 232.
    for (int i = 0; i < chips->layout()->count(); ++i) rong += chips->layout()->itemAt(i)->sizeHint().width() + (i ? 6 : 0);
    chips->setMinimumWidth(rong);
    locCho_->addWidget(chips, 0, Qt::AlignVCenter);
    tien_->setVisible(s->dangTai());
    bo_cuc::xoaHet(dsCho_);
    // An error replaces the rows. "No bookings." appears only after loading has ended with an
    // empty list; during a load an empty list stays blank under the busy bar.
    if (s->loi()) {
      dsCho_->addWidget(oLoi(s->loi()));
    } else if (!s->ds().isEmpty() || s->dangTai()) {
      for (const DonDat& d : s->ds()) dsCho_->addWidget(dong(d));
    } else {
      dsCho_->addWidget(chuW(QStringLiteral("No bookings."), 14, QFont::Normal, mo38()), 0, Qt::AlignCenter);
    }
    dsCho_->addStretch(1);
  }

  QWidget* dong(const DonDat& d) {
    QPointer<HopDanhSachDonW> self(this);
    // The tap handler keeps only the id, as d belongs to the state's list and may be replaced
    // before the tap.
    const qint64 id = d.id;
    auto* w = new DongBam([self, id] {
      if (self) app::chayNen(self->mo(id));
    });
    w->setObjectName(QStringLiteral("dongDon"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#dongDon{border-bottom:1px solid %1;}").arg(PosMau::css(PosMau::line())));
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(4, 8, 4, 8);
    // Stacks a over an optional b as one column. A rong of 0 leaves the width free, which the
    // guest column uses together with its stretch of 1; the other columns are fixed so that the
    // rows line up.
    auto cot = [](QWidget* a, QWidget* b, int rong, Qt::Alignment canh = {}) {
      auto* c = new QWidget();
      auto* l = new QVBoxLayout(c);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(2);
      l->addWidget(a, 0, canh);
      if (b) l->addWidget(b, 0, canh);
      if (rong > 0) c->setFixedWidth(rong);
      return c;
    };
    r->addWidget(cot(chuW(d.ma, 14, QFont::ExtraBold, thuong()), chuW(d.tenNguon, 12, QFont::Normal, mo38()), 150));
    // A missing phone passes nullptr, so no empty second line is added under the name.
    r->addWidget(cot(chuW(d.khach, 15, QFont::Bold, thuong()), d.dienThoai.isEmpty() ? nullptr : chuW(d.dienThoai, 12, QFont::Normal, mo54()), 0), 1);
    r->addWidget(cot(chuW(gio(d.denLuc) + QStringLiteral(" → ") + gio(d.diLuc), 13, QFont::Normal, thuong()), nullptr, 230));
    // One or more rooms without an assignment turn the text amber; otherwise it has the normal
    // dimmed colour.
    Text* phong = chuW(dat_phong::chuPhong(d), 13, QFont::Normal, d.chuaXep >= 1 ? mau(kHoPhach) : std::function<QColor()>([] { return PosMau::chu70(); }));
    phong->setXuongDong(true);  // "3 rooms · 2 unassigned" wraps in its column
    r->addWidget(cot(phong, nullptr, 130));
    r->addWidget(cot(chuW(dat_phong::chuGiam(d.giamDoan), 13, QFont::Bold, mau(kHoPhach)), nullptr, 70));
    const QString canh = dat_phong::chuCanhBao(d);
    auto* trangThai = cot(chipDon(d.tenTrangThai, d.trangThai),
                          canh.isEmpty() ? nullptr : chuW(canh, 11, QFont::Normal, [] { return PosMau::chuLoi(); }), 120, Qt::AlignRight);
    r->addWidget(trangThai);
    return w;
  }

  QHBoxLayout* locCho_ = nullptr;
  QProgressBar* tien_ = nullptr;
  QVBoxLayout* dsCho_ = nullptr;
  std::function<void(QString)> moWeb_;
};

}  // namespace

// The dialog classes are private to this source, so callers create them through these functions
// and see plain widgets. lop is the layer that shows the dialog and is what lets it control
// outside closes.
QWidget* hopDanhSachDon(PosApi& api, const QString& loc, std::function<void(QString)> moWebQuanLy, mo_nhanh::LopHop* lop) {
  return new HopDanhSachDonW(api, loc, std::move(moWebQuanLy), lop);
}
QWidget* hopChiTietDon(PosApi& api, qint64 donId, mo_nhanh::LopHop* lop) { return new HopChiTietDonW(api, donId, lop); }
QWidget* hopTaoDon(PosApi& api, mo_nhanh::LopHop* lop) { return new HopTaoDonW(api, lop); }

// Gives access to the state behind a dialog. Null or a widget of another kind gives nullptr
// through the dynamic_cast. The state still belongs to the dialog, so the pointer must not be kept
// beyond the dialog's life; the two functions below follow the same rule.
HopDanhSachDonState* trangThaiDanhSachDon(QWidget* w) {
  auto* x = dynamic_cast<HopDanhSachDonW*>(w);
  return x ? x->s_ : nullptr;
}
HopChiTietDonState* trangThaiChiTietDon(QWidget* w) {
  auto* x = dynamic_cast<HopChiTietDonW*>(w);
  return x ? x->s_ : nullptr;
}
HopTaoDonState* trangThaiTaoDon(QWidget* w) {
  auto* x = dynamic_cast<HopTaoDonW*>(w);
  return x ? x->s_ : nullptr;
}
