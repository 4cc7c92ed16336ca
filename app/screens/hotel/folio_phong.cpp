/*
 * Draws the room bill panel and three dialogs it can open: check-out, company picker and group
 * picker. State objects hold the data and do the server work; the widgets here show them and pass
 * taps back. The panel, the check-out dialog and the company picker redraw on their state's doi
 * signal, while the group picker owns a plain state and refreshes itself after each tap. The panel
 * gives its state a set of hooks, each opening a dialog, awaiting its closing value and turning it
 * into a typed result or none. Closing values travel as QVariant, so the side that closes and the
 * side that awaits must agree on their form.
 */
#include "screens/hotel/folio_phong.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "hotel/folio_tra_phong.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/bieu_tuong_phong.h"
#include "screens/hotel/folio_sua.h"
#include "screens/hotel/folio_the.h"
#include "screens/hotel/hop_them_phi.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;
using bieu_tuong::Ma;
namespace bt = bieu_tuong_phong;

namespace {

Text* chuW(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}


// Refuses a close by a tap outside or the back key while the test says so.
class ChanDong : public QObject {
 public:
  // Parented to the dialog, so the filter is destroyed with it. The callback is asked again at
  // each event, so the answer follows the state as it changes.
  ChanDong(QWidget* hop, mo_nhanh::LopHop* lop, std::function<bool()> choDong)
      : QObject(hop), hop_(hop), lop_(lop), choDong_(std::move(choDong)) {
    // Without a layer nothing is filtered, and the dialog's closing is then not held back from
    // here.
    if (lop) lop->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // The object is compared first, so choDong_ is not called for events that do not belong to the
    // layer.
    if (o != lop_ || choDong_()) return false;
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      // The press position is relative to the layer and geometry() is relative to the dialog's
      // parent, so the test counts on the dialog lying directly in the layer. With a dialog at
      // (100, 50), a press at (90, 60) is swallowed and one at (120, 60) goes on.
      if (!hop_->geometry().contains(m->position().toPoint())) return true;
    }
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      // Qt reports the Android back key as Key_Back and the desktop equivalent is Escape, so both
      // are held. Other keys pass on to the layer.
      if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Back) return true;
    }
    return false;
  }

 private:
  QWidget* hop_;
  // Kept as the object it was at set-up: compared only, never used (the layer may be half
  // destroyed when its last events pass the filter).
  QObject* lop_;
  std::function<bool()> choDong_;
};


// A check box row drawn like the rest of the dialog in every palette: the tick and the text take
// the tap together.
NutBam* oDanh(const QString& label, std::function<bool()> on, std::function<void()> bam, const QString& ten) {
  auto* row = new QWidget();
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(4, 2, 8, 2);
  l->setSpacing(8);
  // The icon is given the on() function and not a value, so repainting the row is enough to show a
  // changed tick.
  l->addWidget(new phan_tu::IconVe([on] { return on() ? bt::hopDanh : bt::hopTrong; }, [] { return PosMau::accent(); }, 22));
  Text* t = chuW(label, 14, QFont::Normal, [] { return PosMau::chu(); });
  t->setXuongDong(true);
  l->addWidget(t, 1);
  // bam() may change a state whose signal redraws the dialog and removes this very row, as with
  // the company account box. The row is therefore touched afterwards only if it still exists.
  QPointer<QWidget> hang(row);
  NutBam* n = phan_tu::nutBam(row, [bam = std::move(bam), hang] {
    bam();
    if (hang) hang->update();
  }, 10);
  n->setObjectName(ten);
  return n;
}

// --- the check-out dialog ----------------------------------------------------------------------

class HopTraPhongW : public QWidget {
 public:
  HopTraPhongW(PosApi& api, QList<Folio> ds, mo_nhanh::LopHop* lop, ViecTraPhong* viec)
      : api_(api), s_(new TraPhong(api, std::move(ds), true, this)) {
    s_->datViec(viec);
    setObjectName(QStringLiteral("hopTraPhong"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // A tap outside or the back key is refused as long as the state's choDong() is false.
    new ChanDong(this, lop, [this] { return s_->choDong(); });
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 18, 18, 18);
    bl->setSpacing(6);
    tren_ = new QVBoxLayout();
    bl->addLayout(tren_);
    // The payment block is built once and only shown or hidden later. Its amount field has to
    // survive the redraws, or the cursor and focus would be lost while the cashier types; just the
    // list of methods inside it is rebuilt.
    thu_ = new QWidget();
    auto* tl = new QVBoxLayout(thu_);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(nhan(QStringLiteral("METHOD")));
    cach_ = new QVBoxLayout();
    tl->addLayout(cach_);
    oKhung_ = oNhap(o_, s_->nhanSoTien(), {[this](const QString& t) {
                                             // Text that ve() writes into the field is not
                                             // reported back as typed input; dangDat_ is true
                                             // during that write.
                                             if (!dangDat_) s_->datDua(t);
                                           },
                                           1, std::nullopt, true, true});
    o_->setObjectName(QStringLiteral("oDua"));
    o_->setText(s_->dua());
    tl->addWidget(oKhung_);
    bl->addWidget(thu_);
    duoi_ = new QVBoxLayout();
    bl->addLayout(duoi_);
    // The print box sits outside the parts ve() rebuilds, so it is made once and reads the state
    // through a guarded pointer.
    QPointer<TraPhong> st(s_);
    bl->addWidget(oDanh(ngon_ngu::tr(QStringLiteral("Print the invoice")), [st] { return st && st->in(); }, [st] {
      if (st) st->datIn(!st->in());
    }, QStringLiteral("inHoaDon")));
    loi_ = new QVBoxLayout();
    bl->addLayout(loi_);
    bl->addStretch(1);  // the rows stay together at the top as they come and go
    QPointer<HopTraPhongW> self(this);
    huy_ = new Nut(QStringLiteral("Cancel"), [self] {
      if (self) mo_nhanh::dong(self);
    });
    ok_ = new Nut(QStringLiteral("Check out"), [self] {
      if (self) app::chayNen(self->gui());
    }, true, false, bt::dangXuat);
    ok_->setObjectName(QStringLiteral("nutTraPhong"));
    QStringList rooms;
    // Rooms 101 and 102 give "Group check-out — rooms 101, 102"; a single room is shown by its
    // number alone.
    for (const Folio& f : s_->ds()) rooms << f.phong;
    const QString title = s_->doan() ? ngon_ngu::tr(QStringLiteral("Group check-out — rooms {0}"), {rooms.join(", ")})
                                     : ngon_ngu::tr(QStringLiteral("Check out — room ")) + rooms.value(0);
    cuon_ = new QScrollArea();
    cuon_->setWidgetResizable(true);
    cuon_->setFrameShape(QFrame::NoFrame);
    cuon_->setWidget(body);
    l->addWidget(khung(title, cuon_, {huy_, ok_}, 560, 760));
    // Connected after every widget exists, since ve() uses the layouts, the field and both buttons
    // without checking them. A change signalled earlier in the constructor draws nothing, and the
    // direct call below makes the first drawing.
    connect(s_, &TraPhong::doi, this, [this] { ve(); });
    ve();
  }
  // The state is a child object, so it is still alive here; the base destructor deletes the
  // children after this call.
  ~HopTraPhongW() override { s_->dong(); }

 private:
  // Brings the dialog in line with the state after any change. The summary, methods, results and
  // error are cleared and rebuilt, while the amount field, the print box and the two buttons stay
  // and are only adjusted.
  void ve() {
    QPointer<HopTraPhongW> self(this);
    bo_cuc::xoaHet(tren_);
    if (s_->doan()) {
      // The per-room lines appear for a group only; a single room goes straight to the total.
      for (const Folio& f : s_->ds()) {
        QString label = ngon_ngu::tr(QStringLiteral("Room {0}"), {f.phong});
        if (!f.dsKhach.isEmpty() && !f.dsKhach.first().value("name").isEmpty())
          label += QStringLiteral(" · ") + f.dsKhach.first().value("name");
        tren_->addWidget(dongSo(label, tien(f.tong)));
      }
      tren_->addSpacing(7);
      auto* ke = new The([] { return PosMau::line(); });
      ke->setFixedHeight(1);
      tren_->addWidget(ke);
      tren_->addSpacing(6);
    }
    tren_->addWidget(dongSo(QStringLiteral("Total"), tien(s_->tong())));
    tren_->addWidget(dongSo(QStringLiteral("Paid before"), tien(s_->daTra())));
    // The sign of con() picks the label and the amount is shown without it: -50000 reads "To give
    // back" 50000, while 0 reads "To collect now" 0.
    tren_->addWidget(dongSo(s_->con() >= 0 ? QStringLiteral("To collect now") : QStringLiteral("To give back"),
                            tien(std::abs(s_->con())), 18, true));
    // first() needs a list that is not empty, so the dialog must be opened with at least one
    // folio. For a group, the time shown is that of the first room.
    const Folio& f0 = s_->ds().first();
    Text* note = chuW(ngon_ngu::tr(QStringLiteral("Counted at ")) + gio(f0.tinhDen) +
                          ngon_ngu::tr(QStringLiteral(". If the bill changed since then, the server asks you to check again.")),
                      11, QFont::Normal, [] { return PosMau::chu54(); });
    note->setXuongDong(true);
    tren_->addWidget(note);
    tren_->addWidget(nhan(QStringLiteral("INVOICE TO")));
    auto* hang = new The([] { return PosMau::panel2(); }, 14, [] { return PosMau::line(); });
    auto* hl = new QHBoxLayout(hang);
    hl->setContentsMargins(14, 10, 10, 10);
    const std::optional<CongTy>& c = s_->congTy();
    auto* ten = new QVBoxLayout();
    ten->addWidget(chuW(c ? c->ten : ngon_ngu::tr(QStringLiteral("Walk-in guest")), 14, c ? QFont::Bold : QFont::Normal,
                        [] { return PosMau::chu(); }));
    if (c && !c->maSoThue.isEmpty())
      ten->addWidget(chuW(ngon_ngu::tr(QStringLiteral("Tax code {0}"), {c->maSoThue}), 12, QFont::Normal,
                          [] { return PosMau::chu54(); }));
    hl->addLayout(ten, 1);
    // While the request is being sent the button gets an empty handler, so the company cannot be
    // swapped under a running check-out. The clear button below follows the same rule.
    auto* chon = new Nut(c ? QStringLiteral("Change") : QStringLiteral("Company…"),
                         s_->dangGui() ? std::function<void()>() : [self] {
                           if (self) app::chayNen(self->chonCongTy());
                         }, false, false, bt::congTy);
    // "Change" here changes the company, not the change given back.
    if (c) chon->findChild<Text*>()->setText(QStringLiteral("Change"), QStringLiteral("to change"));
    chon->setObjectName(QStringLiteral("nutCongTy"));
    hl->addWidget(chon);
    if (c) {
      QWidget* bo = phan_tu::iconBtn(Ma::dong, QStringLiteral("Invoice to the walk-in guest"),
                                     s_->dangGui() ? std::function<void()>() : [self] {
                                       if (self) self->s_->boCongTy();
                                     });
      bo->setObjectName(QStringLiteral("boCongTy"));
      hl->addWidget(bo);
    }
    tren_->addWidget(hang);
    if (s_->moNoCongTy()) {
      QPointer<TraPhong> st(s_);
      tren_->addWidget(oDanh(ngon_ngu::tr(QStringLiteral("Charge the unpaid part to the company account (pay later)")),
                             [st] { return st && st->noCongTy(); }, [st] {
                               if (st) st->batNoCongTy();
                             }, QStringLiteral("noCongTy")));
    }
    // Hides the methods and the amount field together when there is nothing to take in, without
    // destroying the field.
    thu_->setVisible(s_->coThu());
    bo_cuc::xoaHet(cach_);
    QList<Cap> ds;
    // Tracks whether the state's method is in the offered list. With "a" and "b" on offer and "c"
    // in the state, no choice is marked, rather than one that does not exist.
    bool coChon = false;
    for (const PhuongThuc& p : s_->dsPhuongThuc()) {
      ds.append({p.ma, p.ten});
      coChon = coChon || p.ma == s_->phuongThuc();
    }
    cach_->addWidget(chonMot(ds, coChon ? std::optional<QString>(s_->phuongThuc()) : std::nullopt, [self](const QString& k) {
      if (self) self->s_->chonPhuongThuc(k);
    }));
    // Written only when the text differs, because setText moves the cursor to the end, which would
    // disturb someone typing in the middle. The flag keeps the write from going through datDua and
    // signalling another redraw.
    if (o_->text() != s_->dua()) {
      dangDat_ = true;
      o_->setText(s_->dua());
      dangDat_ = false;
    }
    // The field stays while its label depends on the state, so the label alone is replaced.
    if (auto* nhanO = oKhung_->findChild<Text*>()) nhanO->setText(ngon_ngu::tr(s_->nhanSoTien()));
    bo_cuc::xoaHet(duoi_);
    if (s_->coThoi())
      duoi_->addWidget(dongSo(QStringLiteral("Change to give back"), tien(s_->tienThoi()), 16, true, PosMau::accent()));
    if (s_->coPhanCongTy())
      duoi_->addWidget(dongSo(QStringLiteral("On the company account"), tien(s_->phanCongTy()), 16, true,
                              QColor::fromRgba(0xFFFFB74D)));
    bo_cuc::xoaHet(loi_);
    loi_->addWidget(oLoi(s_->loi()));
    // A new message is scrolled into view: it stands at the foot of the list of rooms.
    if (s_->loi() && s_->loi() != loiDaHien_) cuonToi(cuon_, loi_);
    // Remembered even when there is no error. A redraw with the same message leaves the scroll
    // position alone, but a message that was cleared and then comes back is scrolled to again.
    loiDaHien_ = s_->loi();
    // Cancel loses its handler during sending, so the dialog is not closed by it while the answer
    // is awaited.
    huy_->setBam(s_->dangGui() ? std::function<void()>() : [self] {
      if (self) mo_nhanh::dong(self);
    });
    ok_->setDangGui(s_->dangGui());
  }

  QCoro::Task<> chonCongTy() {
    // The dialog can be destroyed while the coroutine waits, so members are read after the await
    // only once self has been checked.
    QPointer<HopTraPhongW> self(this);
    // The builder captures the PosApi object itself, so it does not depend on this dialog.
    PosApi& api = api_;
    auto job = mo_nhanh::hopThoai([&api](mo_nhanh::LopHop* lop) { return hopChonCongTy(api, lop); }, this);
    const std::optional<QVariant> r = co_await job;
    // A dismissed picker leaves the company already chosen as it was.
    if (!self || !r) co_return;
    const QVariantMap m = r->toMap();
    // The keys must match the maps HopCongTyW closes with, in a tapped row and in luu(); a key
    // that is absent would silently give 0 or an empty text.
    CongTy c;
    c.id = m.value("id").toLongLong();
    c.ten = m.value("name").toString();
    c.maSoThue = m.value("tax_number").toString();
    c.diaChi = m.value("address").toString();
    c.diDong = m.value("mobile").toString();
    s_->datCongTy(c);
  }

  QCoro::Task<> gui() {
    QPointer<HopTraPhongW> self(this);
    auto job = s_->gui();
    const std::optional<Json> kq = co_await job;
    // No result keeps the dialog open, and ve() shows whatever error the state holds. A result
    // closes it with the Json as text, which the traPhong hook of HopFolio parses back. On this
    // path the state's dong() runs twice, here and in the destructor.
    if (self && kq) {
      s_->dong();
      mo_nhanh::dong(self, QVariant(QString::fromStdString(kq->dump())));
    }
  }

  PosApi& api_;
  TraPhong* s_;
  QScrollArea* cuon_ = nullptr;
  // The error shown by the last redraw, compared with the new one to decide on scrolling.
  std::optional<QString> loiDaHien_;
  QVBoxLayout *tren_, *cach_, *duoi_, *loi_;
  QWidget *thu_, *oKhung_;
  QLineEdit* o_ = nullptr;
  Nut *huy_, *ok_;
  // True only while ve() writes the state's amount into the field.
  bool dangDat_ = false;
};

// --- the company picker ------------------------------------------------------------------------

class HopCongTyW : public QWidget {
 public:
  HopCongTyW(PosApi& api, mo_nhanh::LopHop* lop) : s_(new ChonCongTy(api, this)) {
    setObjectName(QStringLiteral("hopChonCongTy"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    new ChanDong(this, lop, [this] { return s_->choDong(); });
    connect(s_, &ChonCongTy::doi, this, [this] { ve(); });
    ve();
    // Started after the signal is connected and the first view is drawn, so the loading state and
    // the results both have a place to appear.
    app::chayNen(s_->tai());
  }
  ~HopCongTyW() override { s_->dong(); }

 private:
  void ve() {
    QPointer<HopCongTyW> self(this);
    // As long as the same view is on show, only its changing part is redrawn. Rebuilding
    // everything would replace the input fields and drop the focus at each search result.
    if (khung_ && taoMoi_ == s_->taoMoi()) {
      veTrong();
      return;
    }
    taoMoi_ = s_->taoMoi();
    // The old view's widgets go here, so trong_, quay_ and luu_ are stale until the branch below
    // sets them. The search view does not set the two buttons, and veTrong() uses them in the form
    // view only.
    bo_cuc::xoaHet(layout());
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 18, 18, 18);
    bl->setSpacing(10);
    if (!taoMoi_) {
      QLineEdit* o = nullptr;
      bl->addWidget(oNhap(o, QStringLiteral("Search name, tax code or phone"), {[self](const QString& t) {
                                                                                  if (self) self->s_->doiTim(t);
                                                                                },
                                                                                1, std::nullopt, false, true}));
      // Puts the search text back when the user returns from the form.
      o->setText(s_->tim);
      trong_ = new QVBoxLayout();
      bl->addLayout(trong_, 1);
      khung_ = khung(QStringLiteral("Invoice to a company"), body,
                     {new Nut(QStringLiteral("Cancel"), [self] {
                        if (self) mo_nhanh::dong(self);
                      }),
                      new Nut(QStringLiteral("New company"), [self] {
                        if (self) self->s_->moTaoMoi();
                      })},
                     560, 560);
    } else {
      // Builds one form field bound to a text member of the state: o(&ChonCongTy::ten, ...) shows
      // s_->ten and stores each edit there. The values thus live in the state, not in the widgets.
      // The labels are read as Latin-1.
      auto o = [&](QString ChonCongTy::*f, const char* label, bool focus) {
        QLineEdit* e = nullptr;
        QWidget* w = oNhap(e, QString::fromLatin1(label), {[self, f](const QString& t) {
                                                             if (self) self->s_->*f = t;
                                                           },
                                                           1, std::nullopt, false, focus});
        e->setText(s_->*f);
        return w;
      };
      bl->addWidget(o(&ChonCongTy::ten, "Company name *", true));
      bl->addWidget(o(&ChonCongTy::maSoThue, "Tax code", false));
      bl->addWidget(o(&ChonCongTy::diaChi, "Address", false));
      auto* hang = new QHBoxLayout();
      hang->addWidget(o(&ChonCongTy::email, "Email", false));
      hang->addWidget(o(&ChonCongTy::diDong, "Phone", false));
      bl->addLayout(hang);
      bl->addWidget(chuW(ngon_ngu::tr(QStringLiteral("Printed on the invoice; used for the VAT invoice.")), 12,
                         QFont::Normal, [] { return PosMau::chu54(); }));
      trong_ = new QVBoxLayout();
      bl->addLayout(trong_);
      quay_ = new Nut(QStringLiteral("Back"), [self] {
        if (self) self->s_->quayLai();
      });
      luu_ = new Nut(QStringLiteral("Save"), [self] {
        if (self) app::chayNen(self->luu());
      }, true);
      khung_ = khung(QStringLiteral("New company"), body, {quay_, luu_}, 520);
    }
    layout()->addWidget(khung_);
    veTrong();
    // The search view and the form differ in size: the dialog is placed again for the new one.
    if (mo_nhanh::LopHop* lop = mo_nhanh::LopHop::cua(this)) {
      khung_->show();  // a widget added to a shown layout appears later: its size counts now
      layout()->activate();
      lop->setViTri({});
    }
  }

  // Redraws what changes within a view: the results or the form's button states, and the error
  // line in both.
  void veTrong() {
    QPointer<HopCongTyW> self(this);
    bo_cuc::xoaHet(trong_);
    if (!taoMoi_) {
      if (s_->dangTai()) trong_->addWidget(new ThanhCho(PosMau::accent(), PosMau::line(), 2));
      // Results already present stay listed under the progress bar during a new search. "No
      // customer found." appears only when the list is empty and nothing is loading, so it does
      // not flash up before the first answer.
      if (!s_->dsCongTy().isEmpty() || s_->dangTai()) {
        for (const CongTy& c : s_->dsCongTy()) {
          auto* row = new QWidget();
          auto* hl = new QHBoxLayout(row);
          hl->setContentsMargins(8, 6, 8, 6);
          hl->setSpacing(12);
          // A customer without a tax code gets the person icon, one with a code the company icon.
          hl->addWidget(phan_tu::icon(c.maSoThue.isEmpty() ? Ma::nguoi : bt::congTy, [] { return PosMau::chu54(); }, 22));
          auto* rl = new QVBoxLayout();
          rl->setSpacing(2);
          rl->addWidget(chuW(c.ten, 14, QFont::Bold, [] { return PosMau::chu(); }));
          QStringList sub;
          if (!c.maSoThue.isEmpty()) sub << ngon_ngu::tr(QStringLiteral("Tax code {0}"), {c.maSoThue});
          if (!c.diaChi.isEmpty()) sub << c.diaChi;
          if (!c.diDong.isEmpty()) sub << c.diDong;
          rl->addWidget(chuW(sub.join(QStringLiteral("  ·  ")), 12, QFont::Normal, [] { return PosMau::chu54(); }));
          hl->addLayout(rl, 1);
          // The row keeps its own copy of the values, so a tap does not depend on a list that a
          // later search replaces.
          QVariantMap m{{"id", c.id}, {"name", c.ten}, {"tax_number", c.maSoThue}, {"address", c.diaChi}, {"mobile", c.diDong}};
          trong_->addWidget(phan_tu::nutBam(row, [self, m] {
            if (self) mo_nhanh::dong(self, QVariant(m));
          }, 10));
        }
      } else {
        trong_->addWidget(chuW(ngon_ngu::tr(QStringLiteral("No customer found.")), 13, QFont::Normal,
                               [] { return PosMau::chu54(); }),
                          0, Qt::AlignHCenter);
      }
      trong_->addStretch();
    } else {
      // Back has no handler while the company is being saved, so the form is not left halfway
      // through the request.
      quay_->setBam(s_->dangLuu() ? std::function<void()>() : [self] {
        if (self) self->s_->quayLai();
      });
      luu_->setDangGui(s_->dangLuu());
    }
    trong_->addWidget(oLoi(s_->loi()));
    if (taoMoi_) datLaiHop(this);
  }

  // Saves the form and closes the picker with the new company, in the same map a tapped row gives,
  // so the caller handles both alike. Without a result the form stays open with its values.
  QCoro::Task<> luu() {
    QPointer<HopCongTyW> self(this);
    auto job = s_->luu();
    const std::optional<CongTy> c = co_await job;
    if (self && c) {
      s_->dong();
      mo_nhanh::dong(self, QVariant(QVariantMap{{"id", c->id}, {"name", c->ten}, {"tax_number", c->maSoThue},
                                                {"address", c->diaChi}, {"mobile", c->diDong}}));
    }
  }

  ChonCongTy* s_;
  // Null until the first drawing, which makes the first ve() build a view whatever taoMoi_ holds.
  QWidget* khung_ = nullptr;
  // The view now on screen; the state's own taoMoi() may already be ahead of it, and the
  // difference triggers the rebuild.
  bool taoMoi_ = false;
  QVBoxLayout* trong_ = nullptr;
  Nut *quay_ = nullptr, *luu_ = nullptr;
};

// --- the group picker --------------------------------------------------------------------------

class HopDoanW : public QWidget {
 public:
  // The selection state is a plain member without signals, so the handlers here refresh the
  // widgets themselves.
  HopDoanW(QList<OPhong> ds, qint64 stayId, std::optional<qint64> donId) : d_(std::move(ds), stayId, donId), stay_(stayId) {
    setObjectName(QStringLiteral("hopChonDoan"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget();
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(18, 14, 18, 14);
    Text* note = chuW(ngon_ngu::tr(QStringLiteral(
                          "Tick the rooms of the same group. They are checked out together on ONE invoice — each room is still listed on it.")),
                      12, QFont::Normal, [] { return PosMau::chu54(); });
    note->setXuongDong(true);
    bl->addWidget(note);
    QPointer<HopDoanW> self(this);
    // The room rows are made once in the order the state gives; afterwards just a tick and the
    // foot are refreshed.
    for (const OPhong& p : d_.thuTu()) bl->addWidget(dong(p));
    bl->addStretch();
    duoi_ = new QVBoxLayout();
    bl->addLayout(duoi_);
    auto* cuon = new QScrollArea();
    cuon->setWidgetResizable(true);
    cuon->setFrameShape(QFrame::NoFrame);
    cuon->setWidget(body);
    // Made without a handler; veDuoi() supplies one when the selection allows going on.
    tiep_ = new Nut(QStringLiteral("Next"), nullptr, true);
    tiep_->setObjectName(QStringLiteral("nutTiep"));
    l->addWidget(khung(QStringLiteral("Group check-out"), cuon, {new Nut(QStringLiteral("Cancel"), [self] {
                                                                   if (self) mo_nhanh::dong(self);
                                                                 }),
                                                                 tiep_},
                       580, 600));
    veDuoi();
  }

 private:
  // One room: the tick, "Room n" with the "Same booking" tag and the guest, and its balance.
  QWidget* dong(const OPhong& p) {
    QPointer<HopDoanW> self(this);
    // The stay is read without a check, so the rooms handed to the picker must each have one.
    const qint64 id = p.luot->id;
    // Marks the room the picker was opened from. Its tick is drawn muted and its row has no
    // handler, so it cannot be unticked by a tap.
    const bool minh = id == stay_;
    auto* row = new QWidget();
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(6, 6, 10, 6);
    rl->setSpacing(10);
    auto* tick = new phan_tu::IconVe([self, id] { return self && self->d_.chon(id) ? bt::hopDanh : bt::hopTrong; },
                                     [minh] { return minh ? PosMau::chu38() : PosMau::accent(); }, 22);
    rl->addWidget(tick);
    auto* ten = new QHBoxLayout();
    ten->setSpacing(8);
    Text* so = chuW(ngon_ngu::tr(QStringLiteral("Room {0}"), {p.so}), 14, QFont::Bold, [] { return PosMau::chu(); });
    ten->addWidget(so);
    if (d_.cungDon(p)) {
      Text* tag = chuW(ngon_ngu::tr(QStringLiteral("Same booking")), 11, QFont::Bold, [] { return PosMau::accent(); });
      tag->setContentsMargins(8, 2, 8, 2);
      auto* the = new The([] {
        QColor c = PosMau::accent();
        // An alpha of 38 out of 255 tints the tag's background with about 15% of the accent
        // colour.
        c.setAlpha(38);
        return c;
      }, 16);
      auto* tl = new QHBoxLayout(the);
      tl->setContentsMargins(0, 0, 0, 0);
      tl->addWidget(tag);
      ten->addWidget(the);
    }
    Text* khach = chuW(p.luot->khach, 13, QFont::Normal, [] { return PosMau::chu70(); });
    // A long guest name is cut with an ellipsis on one line, leaving the balance its place at the
    // right.
    khach->setTran(Text::Tran::BaCham);
    khach->setSoDong(1);
    ten->addWidget(khach, 1);
    rl->addLayout(ten, 1);
    // An unknown balance is left blank, so it is not mistaken for a zero one.
    rl->addWidget(chuW(p.luot->conLai ? tien(*p.luot->conLai) : QString(), 14, QFont::Bold, [] { return PosMau::chu(); }));
    NutBam* n = phan_tu::nutBam(row, minh ? std::function<void()>() : [self, id, tick] {
      if (!self) return;
      // The state changes first; the tick and the foot then read the new selection from it.
      self->d_.bam(id);
      tick->update();
      self->veDuoi();
    }, 10);
    n->setObjectName(QStringLiteral("doan-") + QString::number(id));
    return n;
  }

  // Redraws the total of the selected rooms and sets or removes the handler of Next to match the
  // selection.
  void veDuoi() {
    QPointer<HopDoanW> self(this);
    bo_cuc::xoaHet(duoi_);
    duoi_->addWidget(dongSo(ngon_ngu::soNhieu(double(d_.ketQua().size()), QStringLiteral("Balance of 1 room"),
                                              QStringLiteral("Balance of {0} rooms")),
                            tien(d_.tongCon()),
                            15, true));
    tiep_->setBam(d_.duocTiep() ? std::function<void()>([self] {
      if (!self) return;
      QVariantList ids;
      // The ids are read at the moment of the tap and sent as a list of QVariant, which the
      // chonDoan hook turns back into 64-bit ids.
      for (qint64 id : self->d_.ketQua()) ids << id;
      mo_nhanh::dong(self, QVariant(ids));
    })
                                : std::function<void()>());
  }

  ChonDoan d_;
  qint64 stay_;
  QVBoxLayout* duoi_;
  Nut* tiep_;
};

}  // namespace

QWidget* hopTraPhong(PosApi& api, QList<Folio> dsFolio, mo_nhanh::LopHop* lop, ViecTraPhong* viec) {
  return new HopTraPhongW(api, std::move(dsFolio), lop, viec);
}
QWidget* hopChonCongTy(PosApi& api, mo_nhanh::LopHop* lop) { return new HopCongTyW(api, lop); }
QWidget* hopChonDoan(QList<OPhong> dsPhong, qint64 stayId, std::optional<qint64> donId) {
  return new HopDoanW(std::move(dsPhong), stayId, donId);
}

// --- the panel ---------------------------------------------------------------------------------

HopFolio::HopFolio(PosApi& api, qint64 stayId, FolioPhong::GoiLai goiLai, QWidget* parent)
    : QWidget(parent), s_(new FolioPhong(api, stayId, std::move(goiLai), this)), l_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("hopFolio"));
  // Stay 42 gives the key "folio-42", so panels of different stays carry different keys.
  setProperty("vpKhoa", QStringLiteral("folio-") + QString::number(stayId));
  l_->setContentsMargins(12, 10, 12, 10);
  QPointer<HopFolio> self(this);
  // Through these hooks the state asks for a dialog without touching a widget. Each gives none
  // when the panel is gone or the dialog was dismissed. After an await they use only locals and
  // parameters, because the captures belong to the closure stored in the state and not to the
  // coroutine's own frame.
  s_->hop.bao = [self](QString t, QString m) -> QCoro::Task<> {
    if (!self) co_return;
    auto job = self->mo([t, m](mo_nhanh::LopHop*) { return hopBao(t, m); });
    co_await job;
  };
  s_->hop.chonDoan = [self](QList<OPhong> ds, qint64 stay, std::optional<qint64> don)
      -> QCoro::Task<std::optional<QList<qint64>>> {
    if (!self) co_return std::nullopt;
    auto job = self->mo([ds, stay, don](mo_nhanh::LopHop*) { return hopChonDoan(ds, stay, don); });
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    QList<qint64> ids;
    for (const QVariant& v : r->toList()) ids << v.toLongLong();
    co_return ids;
  };
  s_->hop.traPhong = [self](QList<Folio> ds) -> QCoro::Task<std::optional<Json>> {
    if (!self) co_return std::nullopt;
    // Taken from the state before the await, while self is known to exist. The job is held by a
    // guarded pointer and becomes null if its object goes.
    PosApi& a = self->s_->api();
    QPointer<ViecTraPhong> viec = self->s_->viecTra();
    auto job = self->mo([&a, ds, viec](mo_nhanh::LopHop* lop) { return hopTraPhong(a, ds, lop, viec); });
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    // Parsing with exceptions off turns broken text into a discarded value. That value is not an
    // object, so the check below gives none instead of throwing.
    const Json j = Json::parse(r->toString().toStdString(), nullptr, false);
    if (!j.is_object()) co_return std::nullopt;
    co_return j;
  };
  // A dialog that closes with JSON text: its object, or none.
  auto moJson = [self](mo_nhanh::Builder b) -> QCoro::Task<std::optional<Json>> {
    if (!self) co_return std::nullopt;
    auto job = self->mo(std::move(b));
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    const Json j = Json::parse(r->toString().toStdString(), nullptr, false);
    if (!j.is_object()) co_return std::nullopt;
    co_return j;
  };
  // moJson is copied into each hook, since the hooks outlive this constructor. The lists and
  // folios are copied into the builders for the same reason.
  s_->hop.thuTien = [moJson](QList<PhuongThuc> ds, std::optional<double> goiY) {
    return moJson([ds, goiY](mo_nhanh::LopHop*) { return hopThuTien(ds, goiY); });
  };
  s_->hop.giamGia = [moJson](Folio f) { return moJson([f](mo_nhanh::LopHop*) { return hopGiamGia(f); }); };
  s_->hop.nhanSom = [moJson](Folio f) { return moJson([f](mo_nhanh::LopHop*) { return hopNhanSom(f); }); };
  s_->hop.ghiChu = [self](QString cu) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    auto job = self->mo([cu](mo_nhanh::LopHop*) { return hopGhiChu(cu); });
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    // An empty text counts as an answer and is passed on; only a dismissed dialog gives none.
    co_return r->toString();
  };
  s_->hop.chonPhong = [self](QString title, QList<OPhong> ds, bool coKhach) -> QCoro::Task<std::optional<OPhong>> {
    if (!self) co_return std::nullopt;
    auto job = self->mo([title, ds, coKhach](mo_nhanh::LopHop*) { return hopChonPhong(title, ds, coKhach); });
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    // The dialog closes with a position in ds. With three rooms, 2 gives the last one, while 3 or
    // -1 gives none instead of reading outside the list.
    const int i = r->toInt();
    if (i < 0 || i >= ds.size()) co_return std::nullopt;
    co_return ds.at(i);
  };
  s_->hop.nhapChu = [self](QString title, QString label, bool batBuoc,
                           QList<std::pair<QString, QString>> dong) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    auto job = self->mo([title, label, batBuoc, dong](mo_nhanh::LopHop*) { return hopNhapChu(title, label, batBuoc, dong); });
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    co_return r->toString();
  };
  s_->hop.themPhi = [self](QList<MonDichVu> ds) -> QCoro::Task<std::optional<KetQuaThemPhi>> {
    if (!self) co_return std::nullopt;
    // The result comes back through this shared object, which the dialog fills; the closing value
    // only tells that it was not dismissed. Shared ownership keeps it alive for both the dialog
    // and this coroutine.
    auto ra = std::make_shared<KetQuaThemPhi>();
    auto job = self->mo([ds, ra](mo_nhanh::LopHop* lop) {
      QWidget* w = hopThemPhi(ds, ra);
      // The dialog is guarded here, at its opening: a tap outside or the back key is refused while
      // it holds unsaved input.
      new ChanDong(w, lop, [w] { return !hopThemPhiCoNhap(w); });
      return w;
    });
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    co_return *ra;
  };
  s_->hop.chon = [self](QString t, QString m, QList<std::pair<QString, QString>> ds) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    auto job = self->mo([t, m, ds](mo_nhanh::LopHop*) { return hopChon(t, m, ds); });
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    co_return r->toString();
  };
  connect(s_, &FolioPhong::doi, this, [this] { ve(); });
  ve();
  // Loading starts last, once the hooks, the signal and the first drawing are in place.
  app::chayNen(s_->tai());
}

// Told while the state still exists; as a child of the panel it is deleted afterwards by the base
// destructor.
HopFolio::~HopFolio() { s_->dong(); }

// The common way in for the hooks above: it opens a dialog over this panel and hands on the raw
// closing value, none if dismissed.
QCoro::Task<std::optional<QVariant>> HopFolio::mo(mo_nhanh::Builder builder) {
  auto job = mo_nhanh::hopThoai(std::move(builder), this, true);
  co_return co_await job;
}

// Clears the panel and builds it again from the state at each change. No widget is carried over,
// so anything that must last belongs in the state.
void HopFolio::ve() {
  bo_cuc::xoaHet(l_);
  QPointer<HopFolio> self(this);
  const std::optional<Folio>& f = s_->folio();
  // Header.
  auto* dau = new QHBoxLayout();
  Text* title = chuW(f ? ngon_ngu::tr(QStringLiteral("Room ")) + f->phong : ngon_ngu::tr(QStringLiteral("Room bill")), 20,
                     QFont::ExtraBold, [] { return PosMau::chu(); });
  title->setObjectName(QStringLiteral("tieuDeFolio"));
  dau->addWidget(title, 1);
  if (f) {
    dau->addWidget(chuW(f->ma, 12, QFont::Normal, [] { return PosMau::chu54(); }));
    const bool dangO = f->dangO();
    Text* tt = chuW(ngon_ngu::tr(f->tenTrangThai), 12, QFont::Bold, [dangO] { return dangO ? PosMau::chu() : PosMau::chu70(); });
    tt->setContentsMargins(10, 4, 10, 4);
    auto* chip = new The([dangO] { return dangO ? PosMau::nenTot() : PosMau::panel2(); }, 12);
    chip->setObjectName(QStringLiteral("chipTrangThai"));
    auto* cl = new QHBoxLayout(chip);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(tt);
    dau->addWidget(chip);
  }
  // The spinner takes the place of the reload button, so a second load cannot be started from here
  // while one is running.
  if (s_->dangTai()) dau->addWidget(new VongXoay(PosMau::chu70(), 18));
  else {
    auto* r = nutTron(Ma::lamMoi, [self] {
      if (self) app::chayNen(self->s_->tai());
    });
    r->setToolTip(ngon_ngu::tr(QStringLiteral("Reload")));
    dau->addWidget(r);
  }
  auto* dong = nutTron(Ma::dong, [self] {
    // Closing goes through the state rather than removing the panel directly.
    if (self) self->s_->dongBang();
  });
  dong->setToolTip(ngon_ngu::tr(QStringLiteral("Close")));
  dong->setObjectName(QStringLiteral("dongFolio"));
  dau->addWidget(dong);
  l_->addLayout(dau);
  // Before the first bill arrives there is only an error or a spinner. The early return matters,
  // since everything below reads the folio without a check.
  if (!f) {
    l_->addStretch();
    if (s_->loi()) l_->addWidget(oLoi(s_->loi()));
    else l_->addWidget(new VongXoay(PosMau::accent(), 32), 0, Qt::AlignHCenter);
    l_->addStretch();
    return;
  }
  auto* body = new QWidget();
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(10);
  // The actions the cards can trigger. Each runs a state coroutine in the background, and its
  // effect on the bill comes back as a redraw through doi.
  folio_the::HanhDong h;
  h.suaGhiChu = [self] {
    if (self) app::chayNen(self->s_->suaGhiChu());
  };
  h.nhanSom = [self] {
    if (self) app::chayNen(self->s_->nhanSom());
  };
  h.xuLyBepLoi = [self] {
    if (self) app::chayNen(self->s_->xuLyBepLoi());
  };
  h.huyPhi = [self](PhiPhong p) {
    if (self) app::chayNen(self->s_->huyPhi(p));
  };
  h.chuyenPhi = [self](PhiPhong p) {
    if (self) app::chayNen(self->s_->chuyenPhi(p));
  };
  bl->addWidget(folio_the::theKhach(*f));
  // The note and room-move cards can be null, and are then left out without a gap.
  if (QWidget* note = folio_the::theGhiChu(*f, h)) bl->addWidget(note);
  if (QWidget* sw = folio_the::theDoiSang(*f)) bl->addWidget(sw);
  bl->addWidget(folio_the::theChiPhi(*f, BepLoiPhong::cua(s_->stayId()), h));
  bl->addWidget(folio_the::theTongKet(*f));
  bl->addStretch();
  auto* cuon = new QScrollArea();
  cuon->setObjectName(QStringLiteral("cuonFolio"));
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The cards can be taller than the pane: their last lines (the charge still running) are
  // reached by scrolling, never hidden.
  cuon->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  cuon->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  cuon->setWidget(body);
  body->setAutoFillBackground(false);
  l_->addWidget(cuon, 1);
  // The balance and the buttons stand outside the scroll area, so they stay in view however long
  // the bill is.
  l_->addWidget(folio_the::oConLai(*f));
  // Buttons.
  for (const QStringList& hang : FolioPhong::cacNut(*f)) {
    auto* row = new QHBoxLayout();
    for (const QString& nut : hang) {
      std::function<void()> bam;
      bool chinh = false;
      // The printer is the default icon, kept by "Print bill" and "Reprint invoice", which set no
      // other.
      Ma icon = bt::mayIn;
      if (nut == QLatin1String("Check out")) {
        chinh = true;
        icon = bt::dangXuat;
        bam = [self] {
          if (self) app::chayNen(self->s_->traPhong());
        };
      } else if (nut == QLatin1String("Group")) {
        icon = Ma::haiNguoi;
        bam = [self] {
          if (self) app::chayNen(self->s_->traPhongDoan());
        };
      } else if (nut == QLatin1String("Print bill")) {
        bam = [self] {
          if (self) app::chayNen(self->s_->inTamTinh());
        };
      } else if (nut == QLatin1String("Take payment")) {
        icon = bt::tienMat;
        bam = [self] {
          if (self) app::chayNen(self->s_->thuTien());
        };
      } else if (nut == QLatin1String("Discount")) {
        icon = bt::nhanGiam;
        bam = [self] {
          if (self) app::chayNen(self->s_->giamGia());
        };
      } else if (nut == QLatin1String("Move room")) {
        icon = bt::doiCho;
        bam = [self] {
          if (self) app::chayNen(self->s_->doiPhong());
        };
      } else if (nut == QLatin1String("Add service")) {
        icon = bt::phucVu;
        bam = [self] {
          if (self) app::chayNen(self->s_->themPhi());
        };
      } else if (nut == QLatin1String("Reprint invoice")) {
        bam = [self] {
          if (self) app::chayNen(self->s_->inLai());
        };
      } else {
        // A text with no branch above makes no button, so a label renamed or added in cacNut()
        // must be changed here too.
        continue;
      }
      auto* b = new Nut(nut, bam, chinh, false, icon);
      // "Check out" becomes "nut_Checkout". The text is copied first because remove() edits in
      // place and the list is const.
      b->setObjectName(QStringLiteral("nut_") + QString(nut).remove(' '));
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      if (nut == QLatin1String("Check out") || nut == QLatin1String("Group")) b->nut()->setMinimumHeight(52);
      // In a row with both, "Check out" and "Group" have stretch factors 3 and 2, so the main
      // action gets the larger share of the width.
      row->addWidget(b, nut == QLatin1String("Check out") ? 3 : 2);
    }
    // A row whose texts were all skipped is deleted by hand, as no parent layout has taken it
    // over.
    if (row->count()) l_->addLayout(row);
    else delete row;
  }
  // With a bill on show, an error goes under the buttons and the bill stays readable.
  if (s_->loi()) l_->addWidget(oLoi(s_->loi()));
}
