/*
 * Draws the check-in dialog over a NhanPhong state object, which keeps the entered values, loads
 * the options, prices the stay and sends the check-in. Whenever the state signals doi, ve() picks
 * loading, error or form from it, rebuilds the frame if that choice changed, and refreshes the
 * parts that depend on the state. Input travels the other way: text fields write straight into the
 * state and taps call its methods. A successful check-in closes the dialog with the new id, while
 * a failed one leaves the form standing with the message in it. An event filter on the surrounding
 * layer holds back closing while the state forbids it.
 */
#include "screens/hotel/hop_nhan_phong.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "hotel/nhan_phong.h"
#include "hotel/viec_ghi_phong.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;
using bieu_tuong::Ma;
using so_do_phong::chu;
using so_do_phong::g;

namespace {

Text* chuW(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}

// A box with corners of radius 12. The fill colour is a function called on each paint, so a
// changed palette needs a repaint and no rebuilt widget.
class Hop : public QWidget {
 public:
  std::function<QColor()> nen;
  explicit Hop(std::function<QColor()> n) : nen(std::move(n)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, nen());
  }
};

class HopNhanPhongW : public QWidget {
 public:
  // The order matters: the signal is connected and the first frame drawn before loading starts, so
  // a change signalled at once by taiTuyChon() still reaches ve(). The layer may be null, in which
  // case there is no close guard and no placing.
  HopNhanPhongW(PosApi& api, const OPhong& phong, std::optional<qint64> lineId, bool ep, mo_nhanh::LopHop* lop)
      : s_(new NhanPhong(api, phong, lineId, ep, {}, this)), lop_(lop) {
    s_->viecGhi = ViecGhiPhong::cuaQuan();
    setObjectName(QStringLiteral("hopNhanPhong"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (lop_) lop_->installEventFilter(this);
    connect(s_, &NhanPhong::doi, this, [this] { ve(); });
    ve();
    app::chayNen(s_->taiTuyChon());
  }
  // Covers the ways out that do not pass through dong(), such as the layer being destroyed. After
  // a normal close this is the second call of s_->dong(), so that method has to bear being called
  // twice.
  ~HopNhanPhongW() override { s_->dong(); }

  // Public because trangThaiNhanPhong() hands it out. It is created with this dialog as its last
  // argument and must not be used after the dialog is gone.
  NhanPhong* s_;

 protected:
  // Returning true swallows the event before the layer sees it, which is how closing is prevented.
  // Everything else, including presses inside the dialog, goes through untouched.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != lop_) return false;
    // The close guard: a tap outside the dialog or the back key closes only what holds nothing.
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      // geometry() is in the parent's coordinates and the press in the layer's, so the test counts
      // on the dialog lying directly in the layer.
      if (!geometry().contains(m->position().toPoint()) && !s_->choDong()) return true;
    }
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      if ((k->key() == Qt::Key_Escape || k->key() == Qt::Key_Back) && !s_->choDong()) return true;
    }
    return false;
  }

 private:
  // The three frames the dialog can show. The phase is worked out anew from the state in ve();
  // pha_ just remembers which frame is standing.
  enum class Pha { dangTai, loi, san };

  // Computed when a frame is built and not refreshed afterwards, so a booking that becomes known
  // between two phases reaches the title with the next frame.
  QString tieuDe() const {
    const QString so = s_->phong().so;
    if (const std::optional<Json> b = s_->dat())
      return NgonNgu::dich(QStringLiteral("Check in booking ")) + chu(g(*b, "code")) +
             NgonNgu::dich(QStringLiteral(" — room ")) + so;
    return NgonNgu::dich(QStringLiteral("Check in — room ")) + so;
  }

  // The one way out for Cancel and for success: the state is closed first, then the layer's
  // content. Without a value the caller gets no stay id.
  void dong(std::optional<QVariant> v = std::nullopt) {
    s_->dong();
    mo_nhanh::dong(this, std::move(v));
  }

  // Swaps the whole frame. Pointers into the old frame must be set again by whoever built the new
  // one, before anything is drawn through them.
  void datKhung(QWidget* f) {
    QLayout* l = layout();
    bo_cuc::xoaHet(l);
    l->addWidget(f);
    // Shown now, not on the layout's deferred show: a frame still hidden counts as empty, and the
    // dialog would take the size of nothing once it is on screen.
    f->show();
    adjustSize();
    if (lop_) lop_->setViTri({});
  }

  void ve() {
    // Loaded options win over an error. A check-in that fails therefore keeps the form and its
    // typed text and shows the message inside it; the error frame is for options that could not be
    // loaded.
    const Pha pha = s_->tuyChon() ? Pha::san : s_->loi() ? Pha::loi : Pha::dangTai;
    // pha_ starts as dangTai, the same value as the first phase, so the test for a null khung_ is
    // what gets the first frame built.
    if (pha != pha_ || !khung_) {
      pha_ = pha;
      QPointer<HopNhanPhongW> self(this);
      if (pha == Pha::dangTai) {
        auto* body = new QWidget();
        auto* bl = new QVBoxLayout(body);
        bl->addWidget(new VongXoay(PosMau::accent(), 32), 0, Qt::AlignCenter);
        khung_ = khung(tieuDe(), body, {new Nut(QStringLiteral("Cancel"), [self] {
                                         if (self) self->dong();
                                       })},
                       900, 640);
      } else if (pha == Pha::loi) {
        auto* body = new QWidget();
        // loiCho_ always belongs to the frame on show: here it is the body of the error frame, in
        // dungForm() the last slot of the form. It has to be set before the message is filled in
        // below.
        loiCho_ = new QVBoxLayout(body);
        loiCho_->setContentsMargins(18, 8, 18, 18);
        khung_ = khung(tieuDe(), body,
                       {new Nut(QStringLiteral("Cancel"), [self] {
                          if (self) self->dong();
                        }),
                        new Nut(QStringLiteral("Try again"), [self] {
                          // The dialog changes nothing itself here. It redraws when the state
                          // signals doi, for instance going back to the spinner once both error
                          // and options are empty.
                          if (self) app::chayNen(self->s_->taiTuyChon());
                        }, true)},
                       480);
      } else {
        khung_ = dungForm();
      }
      datKhung(khung_);
    }
    // Outside the rebuild on purpose: a second failed try may stay in the same phase with a
    // different message, and this replaces the text without a new frame.
    if (pha == Pha::loi) {
      bo_cuc::xoaHet(loiCho_);
      loiCho_->addWidget(oLoi(s_->loi()));
    }
    if (pha == Pha::san) {
      capNhatForm();
      s_->chupGoDau();
    }
  }

  // Builds the form once: the text fields, which stay, and empty slot layouts, which capNhatForm()
  // clears and refills on each change. A new part that follows the state needs a slot here and its
  // filling there.
  QWidget* dungForm() {
    QPointer<HopNhanPhongW> self(this);
    NhanPhong* s = s_;
    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The form column.
    auto* cuon = new QScrollArea();
    cuon->setFrameShape(QFrame::NoFrame);
    cuon->setWidgetResizable(true);
    cuon->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    cuon_ = cuon;
    auto* form = new QWidget();
    form->setObjectName(QStringLiteral("form"));
    auto* fc = new QVBoxLayout(form);
    fc->setContentsMargins(18, 10, 18, 18);
    fc->setSpacing(4);
    hopTren_ = new QVBoxLayout();
    fc->addLayout(hopTren_);
    goiCho_ = new QVBoxLayout();
    fc->addLayout(goiCho_);
    fc->addWidget(nhan(QStringLiteral("RENTAL")));
    kieuCho_ = new QVBoxLayout();
    fc->addLayout(kieuCho_);
    fc->addWidget(nhan(QStringLiteral("MAIN GUEST")));
    auto* r1 = new QHBoxLayout();
    r1->setSpacing(10);
    TuyChonO tcTen;
    tcTen.doi = [s](const QString& t) { s->ten = t; };
    tcTen.tuDong = !s->dat();
    r1->addWidget(oNhap(oTen_, QStringLiteral("Full name *"), tcTen), 3);
    TuyChonO tcSdt;
    tcSdt.doi = [s](const QString& t) { s->sdt = t; };
    r1->addWidget(oNhap(oSdt_, QStringLiteral("Phone"), tcSdt), 2);
    fc->addLayout(r1);
    auto* r2 = new QHBoxLayout();
    r2->setSpacing(10);
    TuyChonO tcQt;
    tcQt.doi = [s](const QString& t) { s->qt = t; };
    tcQt.goiY = QStringLiteral("VN");
    QWidget* qt = oNhap(oQt_, QStringLiteral("Country"), tcQt);
    qt->setFixedWidth(92);
    r2->addWidget(qt);
    TuyChonO tcGiay;
    tcGiay.doi = [s](const QString& t) { s->soGiay = t; };
    r2->addWidget(oNhap(oGiay_, QStringLiteral("ID / passport no."), tcGiay), 1);
    fc->addLayout(r2);
    fc->addSpacing(6);
    giayCho_ = new QVBoxLayout();
    fc->addLayout(giayCho_);
    fc->addWidget(nhan(QStringLiteral("GUESTS IN THE ROOM")));
    nguoiCho_ = new QHBoxLayout();
    fc->addLayout(nguoiCho_);
    // A widget around the whole deposit block, because a layout cannot be hidden. One setVisible()
    // then takes away the heading, the amount and the methods together; somKhung_ does the same
    // for the early surcharge.
    cocKhung_ = new QWidget();
    auto* cc = new QVBoxLayout(cocKhung_);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->addWidget(nhan(QStringLiteral("DEPOSIT (optional)")));
    auto* r3 = new QHBoxLayout();
    r3->setSpacing(10);
    TuyChonO tcCoc;
    tcCoc.doi = [s](const QString& t) { s->coc = t; };
    tcCoc.goiY = QStringLiteral("0.00");
    tcCoc.so = true;
    QWidget* coc = oNhap(oCoc_, QStringLiteral("Amount"), tcCoc);
    coc->setFixedWidth(120);
    r3->addWidget(coc, 0, Qt::AlignBottom);
    ptCocCho_ = new QVBoxLayout();
    r3->addLayout(ptCocCho_, 1);
    cc->addLayout(r3);
    fc->addWidget(cocKhung_);
    fc->addSpacing(6);
    TuyChonO tcGhi;
    tcGhi.doi = [s](const QString& t) { s->ghiChu = t; };
    fc->addWidget(oNhap(oGhiChu_, QStringLiteral("Note"), tcGhi));
    loiCho_ = new QVBoxLayout();
    fc->addLayout(loiCho_);
    fc->addStretch();
    cuon->setWidget(form);
    row->addWidget(cuon, 1);
    // The estimate panel.
    auto* panel = new Hop([] { return PosMau::panel2(); });
    panel->setObjectName(QStringLiteral("uocTinh"));
    panel->setFixedWidth(300);
    auto* pc = new QVBoxLayout(panel);
    pc->setContentsMargins(16, 14, 16, 14);
    pc->setSpacing(6);
    Text* ten = chuW(NgonNgu::dich(QStringLiteral("ROOM ")) + s->phong().so + QStringLiteral(" · ") + s->phong().hang, 13,
                     QFont::ExtraBold, [] { return PosMau::chu70(); });
    pc->addWidget(ten);
    pc->addWidget(nhan(QStringLiteral("Check-out")));
    raCho_ = new QHBoxLayout();
    pc->addLayout(raCho_);
    gioCho_ = new QVBoxLayout();
    pc->addLayout(gioCho_);
    dongCho_ = new QVBoxLayout();
    pc->addLayout(dongCho_, 1);
    somKhung_ = new QWidget();
    auto* sk = new QVBoxLayout(somKhung_);
    sk->setContentsMargins(0, 6, 0, 0);
    sk->addWidget(chuW(QStringLiteral("Early check-in surcharge"), 13, QFont::Bold, [] { return PosMau::chu(); }));
    kieuSomCho_ = new QVBoxLayout();
    sk->addLayout(kieuSomCho_);
    nhanSom_ = chuW(QString(), 13, QFont::Normal, [] { return PosMau::chu54(); });
    sk->addWidget(nhanSom_);
    {
      TuyChonO tc;
      tc.so = true;
      QWidget* w = oNhap(oSom_, QString(), tc);
      // Relies on oNhap() putting its label first in the layout. That label is hidden because
      // nhanSom_ above the field takes its place and changes between amount and percent.
      w->layout()->itemAt(0)->widget()->hide();
      oSom_->setObjectName(QStringLiteral("oSom"));
      sk->addWidget(w);
    }
    oSom_->setText(s->gtSom);
    // textEdited fires for typing and not for setText(), so capNhatForm() can write the state's
    // value into the field without it coming back here as an edit.
    connect(oSom_, &QLineEdit::textEdited, this, [s](const QString& t) { s->doiGtSom(t); });
    luatCho_ = new QVBoxLayout();
    sk->addLayout(luatCho_);
    pc->addWidget(somKhung_);
    tongCho_ = new QHBoxLayout();
    pc->addLayout(tongCho_);
    row->addWidget(panel);

    nutHuy_ = new Nut(QStringLiteral("Cancel"), [self] {
      if (self) self->dong();
    });
    // Made without a handler: capNhatForm() runs right after the frame is placed and gives the
    // button one only when the state allows a check-in.
    nutNhan_ = new Nut(QStringLiteral("Check in"), nullptr, true, false, Ma::moKhoa);
    nutNhan_->setObjectName(QStringLiteral("Check in"));
    return khung(tieuDe(), body, {nutHuy_, nutNhan_}, 900, 640);
  }

  // The parts that follow the state; the text fields stay (their focus and text are kept).
  void capNhatForm() {
    NhanPhong* s = s_;
    QPointer<HopNhanPhongW> self(this);
    const std::optional<Json> b = s->dat();
    // ve() comes here only with options loaded, so the two sides differ on the first pass alone.
    if (daDien_ != s->tuyChon().has_value()) {
      // The booking's pre-fill reaches the fields once.
      daDien_ = true;
      // Fields that already match are skipped, since setText() would move the cursor to the end.
      for (auto [o, t] : {std::pair{oTen_, s->ten}, {oSdt_, s->sdt}, {oQt_, s->qt}, {oGhiChu_, s->ghiChu}})
        if (o->text() != t) o->setText(t);
    }
    bo_cuc::xoaHet(hopTren_);
    if (s->ep()) {
      auto* box = new Hop([] { return PosMau::nenCanhBao(); });
      box->setObjectName(QStringLiteral("canhBaoBan"));
      auto* l = new QVBoxLayout(box);
      l->setContentsMargins(12, 10, 12, 10);
      Text* t = chuW(NgonNgu::dich(QStringLiteral("Room ")) + s->phong().so + NgonNgu::dich(QStringLiteral(" is ")) +
                         NgonNgu::dich(s->phong().tenBuong).toLower() +
                         NgonNgu::dich(QStringLiteral(" — checking in anyway (manager).")),
                     13, QFont::DemiBold, [] { return PosMau::chu(); });
      t->setXuongDong(true);
      l->addWidget(t);
      hopTren_->addWidget(box);
    }
    if (b) {
      auto* box = new Hop([] { return PosMau::nenTot(); });
      box->setObjectName(QStringLiteral("hopDat"));
      auto* l = new QVBoxLayout(box);
      l->setContentsMargins(12, 10, 12, 10);
      const QString kieu = s->tenKieu(chu(g(*b, "kind")));
      QString t = chu(g(*b, "guest")) + QStringLiteral(" · ") + gio(so_do_phong::chuCo(g(*b, "arrive"))) +
                  QStringLiteral(" → ") + gio(so_do_phong::chuCo(g(*b, "depart"))) + QStringLiteral(" · ") +
                  NgonNgu::dich(kieu) + NgonNgu::dich(QStringLiteral(" · price fixed at booking"));
      const double coc = so_do_phong::so(g(*b, "deposit"));
      // A booking without a deposit gets no deposit text at all instead of a zero amount.
      if (coc > 0)
        t += NgonNgu::dich(QStringLiteral(" · deposit ")) + tien(coc) + NgonNgu::dich(QStringLiteral(" moves to the room bill"));
      Text* tt = chuW(t, 13, QFont::DemiBold, [] { return PosMau::chu(); });
      tt->setXuongDong(true);
      l->addWidget(tt);
      hopTren_->addWidget(box);
    }
    const QList<Json> plans = s->plans();
    if (plans.isEmpty())
      hopTren_->addWidget(oLoi(QStringLiteral("This room type has no rate plan yet. Set one up on the web (Hotel ▸ Settings).")));
    bo_cuc::xoaHet(goiCho_);
    // With one plan there is nothing to choose, and a booking brings its own fixed price, so the
    // picker is left out in both cases.
    if (plans.size() > 1 && !b) {
      goiCho_->addWidget(nhan(QStringLiteral("RATE PLAN")));
      QList<Cap> cs;
      for (const Json& p : plans) cs.append({chu(g(p, "id")), chu(g(p, "name"))});
      // The picker works with text keys, so the plan id goes out as text and comes back through
      // toLongLong(): 12 becomes "12" and then 12 again. Without a chosen plan no entry is marked.
      goiCho_->addWidget(chonMot(cs, s->planId() ? std::optional<QString>(QString::number(*s->planId())) : std::nullopt,
                                 [s](const QString& k) { s->chonGoi(k.toLongLong()); }));
    }
    bo_cuc::xoaHet(kieuCho_);
    QList<Cap> ks;
    for (const QString& k : s->kieuCuaGoi()) ks.append({k, s->tenKieu(k)});
    kieuCho_->addWidget(chonMot(ks, s->loaiThue(), [s](const QString& k) { s->chonKieu(k); }, b.has_value()));
    bo_cuc::xoaHet(giayCho_);
    giayCho_->addWidget(chonMot({{QStringLiteral("cccd"), QStringLiteral("ID card")},
                                 {QStringLiteral("ho_chieu"), QStringLiteral("Passport")},
                                 {QStringLiteral("khac"), QStringLiteral("Other")}},
                                s->loaiGiay(), [s](const QString& k) { s->chonGiay(k); }));
    bo_cuc::xoaHet(nguoiCho_);
    nguoiCho_->setSpacing(12);
    // The count is held between 1 and 20 by the arrows: at 1 the left one gets an empty handler,
    // at 20 the right one. From 19, one tap gives 20 and the redraw then takes the right handler
    // away.
    nguoiCho_->addWidget(nutTron(Ma::muiTenTrai, s->soNguoi() > 1 ? std::function<void()>([s] { s->doiNguoi(-1); })
                                                                   : std::function<void()>()));
    Text* so = chuW(QString::number(s->soNguoi()), 24, QFont::ExtraBold, [] { return PosMau::chu(); });
    so->setObjectName(QStringLiteral("soNguoi"));
    nguoiCho_->addWidget(so);
    nguoiCho_->addWidget(nutTron(Ma::muiTenPhai, s->soNguoi() < 20 ? std::function<void()>([s] { s->doiNguoi(1); })
                                                                    : std::function<void()>()));
    Text* goiY = chuW(QStringLiteral("Add the other guests' papers later on the web (Registration)."), 12, QFont::Normal,
                      [] { return PosMau::chu54(); });
    goiY->setXuongDong(true);
    nguoiCho_->addWidget(goiY, 1);
    // A booking's deposit is already mentioned in the box at the top, so no second one is asked
    // for here.
    cocKhung_->setVisible(!b);
    bo_cuc::xoaHet(ptCocCho_);
    QList<Cap> pts;
    for (const PhuongThuc& p : so_do_phong::dsPhuongThuc(g(*s->tuyChon(), "methods"))) pts.append({p.ma, p.ten});
    ptCocCho_->addWidget(chonMot(pts, s->ptCoc(), [s](const QString& k) { s->chonPtCoc(k); }));
    bo_cuc::xoaHet(loiCho_);
    QWidget* loiW = oLoi(s->loi());
    loiCho_->addWidget(loiW);
    // A new message is scrolled into view: it is the form's last part, next to "Check in".
    if (s->loi() && s->loi() != loiDaHien_) cuonToi(cuon_, loiCho_);
    // Remembers what was shown, so later refreshes with the same message do not pull the form down
    // again while someone is correcting a field. A cleared message is remembered too, so the same
    // text scrolls into view if it returns.
    loiDaHien_ = s->loi();

    // The estimate panel.
    bo_cuc::xoaHet(raCho_);
    // Both departure arrows depend on this one answer; when stepping is not allowed the time is
    // still shown, with a dash if there is none.
    const bool buoc = s->duocBuocRa();
    raCho_->addWidget(nutTron(Ma::muiTenTrai, buoc ? std::function<void()>([s] { s->doiRa(-1); }) : std::function<void()>()));
    const std::optional<QDateTime> ra = s->gioRaHien();
    Text* gioRa = chuW(ra ? fmGio(*ra) : QStringLiteral("—"), 16, QFont::Bold, [] { return PosMau::chu(); });
    gioRa->setObjectName(QStringLiteral("gioRa"));
    gioRa->setCanh(Qt::AlignCenter);
    raCho_->addWidget(gioRa, 1);
    raCho_->addWidget(nutTron(Ma::muiTenPhai, buoc ? std::function<void()>([s] { s->doiRa(1); }) : std::function<void()>()));
    bo_cuc::xoaHet(gioCho_);
    if (s->loaiThue() == QStringLiteral("gio")) {
      Text* t = chuW(QStringLiteral("Hourly: the bill counts the real time at check-out."), 12, QFont::Normal,
                     [] { return PosMau::chu54(); });
      t->setXuongDong(true);
      gioCho_->addWidget(t);
    }
    bo_cuc::xoaHet(dongCho_);
    const std::optional<Json>& q = s->ketQuaGia();
    // A pricing error takes the place of the lines. Otherwise the large spinner appears only while
    // there is no estimate at all; during a recalculation the old lines stay and the small spinner
    // beside the total shows the work.
    if (s->loiGia()) {
      dongCho_->addWidget(oLoi(s->loiGia()));
    } else if (!q) {
      if (s->dangTinh()) dongCho_->addWidget(new VongXoay(PosMau::accent(), 24), 0, Qt::AlignCenter);
    } else {
      // The price may come back under another rental kind than the one chosen. This line names
      // that kind and the reason above the charges.
      if (so_do_phong::co(g(*q, "switched"))) {
        const QString kieu = chu(g(*q, "kind_label"));
        const QString lyDo = chu(g(*q, "reason"));
        Text* t = chuW(QStringLiteral("→ ") + NgonNgu::dich(kieu) + QStringLiteral(": ") + NgonNgu::dich(lyDo),
                       13, QFont::DemiBold, [] { return PosMau::accent(); });
        t->setXuongDong(true);
        dongCho_->addWidget(t);
      }
      // Anything but an array is replaced by an empty Json before the loop.
      for (const Json& l : so_do_phong::ds(g(*q, "lines").is_array() ? g(*q, "lines") : Json()))
        dongCho_->addWidget(dongSo(chu(g(l, "desc")), tien(so_do_phong::so(g(l, "amount")))));
    }
    dongCho_->addStretch();
    const std::optional<Json> e = s->som();
    const bool som = e && so_do_phong::co(g(*e, "applies"));
    // The block needs both early check-in data and its "applies" mark. While hidden, its contents
    // are not refreshed, which does no harm because showing it again goes through the refill
    // below.
    somKhung_->setVisible(som);
    if (som) {
      bo_cuc::xoaHet(kieuSomCho_);
      kieuSomCho_->addWidget(chonMot({{QStringLiteral("tien"), QStringLiteral("Amount")}, {QStringLiteral("pt"), QStringLiteral("%")}},
                                     s->kieuSom(), [s](const QString& k) { s->chonKieuSom(k); }));
      nhanSom_->setText(s->kieuSom() == QLatin1String("pt") ? QStringLiteral("% of the daily rate") : QStringLiteral("Amount"));
      // While someone types, doiGtSom() has already been given this text, so equal values leave
      // the field and its cursor alone. It is rewritten when the state holds something else.
      if (oSom_->text() != s->gtSom) oSom_->setText(s->gtSom);
      bo_cuc::xoaHet(luatCho_);
      const Json& p = g(*e, "policy");
      if (p.is_object()) {
        QString t = ngon_ngu::tr(QStringLiteral("By the hotel rules: {0} — tap to use"), {tien(so_do_phong::so(g(p, "amount")))});
        // A percentage rule shows both figures, the resulting amount and the percentage in
        // brackets; a fixed rule shows the amount alone.
        if (chu(g(p, "kind")) == QLatin1String("pt"))
          t += QStringLiteral(" (") + tien(so_do_phong::so(g(p, "value"))) + QStringLiteral("%)");
        Text* tt = chuW(t, 12, QFont::DemiBold, [] { return PosMau::accent(); });
        tt->setXuongDong(true);
        luatCho_->addWidget(phan_tu::nutBam(tt, [s] { s->apLuatSom(); }, 6, 0.6));
      }
    }
    bo_cuc::xoaHet(tongCho_);
    tongCho_->addWidget(chuW(QStringLiteral("Estimate"), 14, QFont::Bold, [] { return PosMau::chu(); }), 1);
    if (s->dangTinh()) tongCho_->addWidget(new VongXoay(PosMau::chu70(), 16));
    Text* tong = chuW(q ? tien(so_do_phong::so(g(*q, "total"))) : QStringLiteral("—"), 22, QFont::ExtraBold,
                      [] { return PosMau::chuSo(); });
    tong->setObjectName(QStringLiteral("tong"));
    tongCho_->addWidget(tong);

    // Cancel has no handler while a request is being sent, so the dialog stays to receive the
    // outcome.
    nutHuy_->setBam(s->dangGui() ? std::function<void()>() : [self] {
      if (self) self->dong();
    });
    nutNhan_->setDangGui(s->dangGui());
    nutNhan_->setBam(s->duocNhan() ? std::function<void()>([self] {
      if (self) app::chayNen(self->gui());
    })
                                   : std::function<void()>());
  }

  // Sends the check-in and closes with the id. Without an id the dialog stays open, and a message
  // in the state is drawn by the form.
  QCoro::Task<> gui() {
    QPointer<HopNhanPhongW> self(this);
    auto job = s_->guiNhan();
    // The dialog can be destroyed during this wait, which is why self is tested before it is
    // touched again.
    const std::optional<qint64> id = co_await job;
    if (self && id) self->dong(QVariant(*id));
  }

  // May be null; each use tests it first.
  mo_nhanh::LopHop* lop_;
  QPointer<QScrollArea> cuon_;
  std::optional<QString> loiDaHien_;
  Pha pha_ = Pha::dangTai;
  QWidget* khung_ = nullptr;
  // Set once the form fields have received their pre-filled values.
  bool daDien_ = false;
  // Slots inside the current frame, filled by capNhatForm(). They are null until the form is
  // built, except loiCho_, which the error frame uses as well.
  QVBoxLayout *hopTren_ = nullptr, *goiCho_ = nullptr, *kieuCho_ = nullptr, *giayCho_ = nullptr, *ptCocCho_ = nullptr,
              *loiCho_ = nullptr, *gioCho_ = nullptr, *dongCho_ = nullptr, *kieuSomCho_ = nullptr, *luatCho_ = nullptr;
  QHBoxLayout *nguoiCho_ = nullptr, *raCho_ = nullptr, *tongCho_ = nullptr;
  QLineEdit *oTen_ = nullptr, *oSdt_ = nullptr, *oQt_ = nullptr, *oGiay_ = nullptr, *oCoc_ = nullptr, *oGhiChu_ = nullptr,
            *oSom_ = nullptr;
  QWidget *cocKhung_ = nullptr, *somKhung_ = nullptr;
  Text* nhanSom_ = nullptr;
  Nut *nutHuy_ = nullptr, *nutNhan_ = nullptr;
};

}  // namespace

// The widget is created without a parent, so the caller has to place it in a layer or delete it.
QWidget* hopNhanPhong(PosApi& api, const OPhong& phong, std::optional<qint64> lineId, bool ep, mo_nhanh::LopHop* lop) {
  return new HopNhanPhongW(api, phong, lineId, ep, lop);
}

// Gives null for a null pointer or for a widget of another type.
NhanPhong* trangThaiNhanPhong(QWidget* dialog) {
  auto* w = dynamic_cast<HopNhanPhongW*>(dialog);
  return w ? w->s_ : nullptr;
}
