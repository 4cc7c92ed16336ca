// The quick-add frame and its shared fields, and the loader of the catalog options.
#include "screens/quick_add/mbh_them.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "api/loi_api.h"
#include "base/chay_nen.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"
#include "services/toan_cuc.h"

using bieu_tuong::Ma;

namespace {

// The dialog's box: its layer places it at its size as its content changes (the message box
// coming and going keeps its top once touched); a new form in place of the loader is centred.
class HopGiua : public QWidget {
 public:
  explicit HopGiua(QWidget* content) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(content);
  }
  void doiNoiDung(QWidget* content) {
    // The cast relies on the constructor having installed a QVBoxLayout; this class sets no other
    // layout.
    auto* col = static_cast<QVBoxLayout*>(layout());
    // takeAt hands over the layout item, so it is deleted here. The widget itself goes through
    // deleteLater, because the swap can be started by the "Try again" button inside the old
    // content, whose click handler is still running.
    while (QLayoutItem* it = col->takeAt(0)) {
      if (QWidget* w = it->widget()) w->deleteLater();
      delete it;
    }
    col->addWidget(content);
    content->show();
    // Waits for the next turn of the event loop, so the new content is in place before the layer
    // positions the box. With this as the timer's context, the call is dropped if the box is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (auto* lop = mo_nhanh::LopHop::cua(this)) lop->setViTri({});
    });
  }
};

// A drop-down takes the mouse wheel only once it has the focus: a wheel turned over the form
// scrolls the form and leaves the choice as it is.
class LanKhiCoFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Wheel) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w && !w->hasFocus()) {
        // Returning true alone would end the event here; ignoring it as well lets Qt offer the
        // wheel to the parent widgets, up to the scroll area.
        e->ignore();
        return true;  // not handled by the drop-down: it goes on to the form under it
      }
    }
    return false;
  }
};

}  // namespace

// ---- KhungThem -------------------------------------------------------------------------------

KhungThem::KhungThem(const QString& title, Ma icon, QWidget* body, int width, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("khungThem"));
  setFixedWidth(width);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(12);
  // The heading bar.
  auto* dau = new QHBoxLayout();
  dau->setSpacing(10);
  dau->addWidget(phan_tu::icon(icon, [] { return PosMau::accent(); }, 22));
  Text* ten = phan_tu::chu(NgonNgu::dich(title).toUpper(), 17, QFont::Bold, [] { return PosMau::chu(); });
  ten->setObjectName(QStringLiteral("tieuDeThem"));
  dau->addWidget(ten, 1);
  NutBam* dong = phan_tu::iconBtn(Ma::dong, QStringLiteral("Close"), [this] {
    // A handler in khiDong_ replaces the default closing, so it must close the dialog itself if
    // the dialog is to go away.
    if (khiDong_) khiDong_();
    else mo_nhanh::dong(this);
  });
  dong->setObjectName(QStringLiteral("dongThem"));
  dau->addWidget(dong);
  col->addLayout(dau);
  // The body.
  auto* cuon = new QScrollArea();
  cuon->setObjectName(QStringLiteral("cuonThem"));
  // The inner widget follows the viewport's width. With the horizontal bar off, long texts must
  // wrap, and only the height is left for coThan to work out.
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
  auto* trong = new QWidget();
  than_ = new QVBoxLayout(trong);
  than_->setContentsMargins(0, 0, 0, 0);
  cuon->setWidget(trong);
  cuon_ = cuon;
  trong_ = trong;
  // Changes in the body's size reach coThan through this filter; without it the scroll area would
  // keep the height measured when the frame was shown.
  trong->installEventFilter(this);
  col->addWidget(cuon, 1);
  datThan(body);
  // The message box.
  hop_ = new QWidget();
  hop_->setObjectName(QStringLiteral("hopThongDiep"));
  hop_->setAttribute(Qt::WA_StyledBackground, true);
  auto* hl = new QHBoxLayout(hop_);
  hl->setContentsMargins(12, 8, 12, 8);
  hl->setSpacing(8);
  // Icon and colours are functions of loi_, not fixed values, so the same two widgets serve for an
  // error and for a note.
  iconHop_ = new phan_tu::IconVe([this] { return loi_ ? Ma::loi : Ma::tich; },
                                 [this] { return loi_ ? PosMau::loi() : PosMau::chuXacNhan(); }, 18);
  hl->addWidget(iconHop_);
  chuHop_ = phan_tu::chu(QString(), 13, QFont::Normal, [this] { return loi_ ? PosMau::loi() : PosMau::chuXacNhan(); });
  chuHop_->setObjectName(QStringLiteral("chuThongDiep"));
  chuHop_->setXuongDong(true);
  hl->addWidget(chuHop_, 1);
  col->addWidget(hop_);
  // The buttons.
  hangNut_ = new QWidget();
  auto* nl = new QHBoxLayout(hangNut_);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->setSpacing(10);
  // The leading stretch pushes the buttons that datNut appends to the right edge.
  nl->addStretch();
  col->addWidget(hangNut_);
  // Must come after the box, its icon and its text exist. With neither an error nor a note set, it
  // hides the box.
  veHop();
}

// Replaces the body inside the same scroll area. The old one is deleted later, so a handler within
// it may call this. A null body leaves the area empty, and coThan then does nothing.
void KhungThem::datThan(QWidget* body) {
  if (body_) body_->deleteLater();
  body_ = body;
  if (body_) than_->addWidget(body_);
}

// Before this point the frame may not yet sit in its window or layer. The height is therefore
// measured now, and a busy state set earlier by datBan is applied again, since it may have found
// no layer then.
void KhungThem::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  coThan();
  if (ban_) datBan(true);
}

bool KhungThem::eventFilter(QObject* o, QEvent* e) {
  // LayoutRequest arrives when something in the body changes its wanted size; Resize matters
  // because another width wraps texts differently and so changes the height. The event is passed
  // on in both cases.
  if (o == trong_ && (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize)) coThan();
  return QWidget::eventFilter(o, e);
}

void KhungThem::coThan() {
  if (!cuon_ || !trong_ || !body_) return;
  // The body scrolls once it is taller than the window leaves room for.
  const QWidget* top = window();
  // In a window 900 high the limit is 900 - 260 = 640: a body of 300 gets 300, one of 1000 gets
  // 640 and scrolls. In a window 400 high the difference is 140, so the floor of 160 applies.
  const int toiDa = std::max(160, (top ? top->height() : 800) - 260);
  // The viewport may have no width before the first layout; the content's own size hint stands in
  // for it.
  const int rong = cuon_->viewport()->width() > 0 ? cuon_->viewport()->width() : trong_->sizeHint().width();
  int can = trong_->sizeHint().height();
  // For wrapped texts the plain size hint can be too low, so the height needed at the actual width
  // counts as well.
  if (trong_->hasHeightForWidth()) can = std::max(can, trong_->heightForWidth(rong));
  const int h = std::min(can, toiDa);
  // Set only on a real change: a new minimum height triggers another layout, which comes back here
  // through the filter.
  if (cuon_->minimumHeight() != h) cuon_->setMinimumHeight(h);
}

// Appends to the row in list order and removes nothing, so a second call adds to the buttons
// already there. The row becomes the parent of the buttons.
void KhungThem::datNut(const QList<QWidget*>& nut) {
  auto* nl = static_cast<QHBoxLayout*>(hangNut_->layout());
  for (QWidget* w : nut) nl->addWidget(w);
}

// The state is kept in ban_ even when no layer is found, so that showEvent can apply it once the
// frame is in one.
void KhungThem::datBan(bool ban) {
  ban_ = ban;
  if (mo_nhanh::LopHop* l = mo_nhanh::LopHop::cua(this)) l->datDongBangNen(!ban);
}

void KhungThem::datLoi(std::optional<QString> loi) {
  loi_ = std::move(loi);
  veHop();
}

void KhungThem::datGhiChu(std::optional<QString> ghiChu) {
  ghiChu_ = std::move(ghiChu);
  veHop();
}

void KhungThem::veHop() {
  // An error takes precedence over a note. The note is kept meanwhile, so clearing the error with
  // datLoi brings it back.
  const std::optional<QString>& t = loi_ ? loi_ : ghiChu_;
  hop_->setVisible(bool(t));
  if (!t) return;
  // The texts come translated (cauLoi, the form's own notes).
  chuHop_->setText(*t);
  QColor xanh = PosMau::dauXacNhan();
  xanh.setAlphaF(0.14);
  const QColor nen = loi_ ? PosMau::nenLoi() : xanh;
  const QColor vien = loi_ ? PosMau::loi() : PosMau::dauXacNhan();
  // The rule is tied to the box's object name; without that selector the border would also be
  // drawn around the children.
  hop_->setStyleSheet(QStringLiteral("#hopThongDiep{background:%1;border:1px solid %2;border-radius:8px;}")
                          .arg(PosMau::css(nen), PosMau::css(vien)));
  iconHop_->update();
}

// ---- NutThem ---------------------------------------------------------------------------------

NutThem::NutThem(const QString& label, std::function<void()> onTap, bool chinh, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // Page 0 is the label and page 1 the spinner. A stacked widget takes the size of its largest
  // page, so the button does not change width when the spinner appears.
  noiDung_ = new QStackedWidget();
  Text* t = phan_tu::chu(label, 14, chinh ? QFont::Bold : QFont::Normal,
                         [chinh] { return chinh ? QColor(Qt::white) : PosMau::chu(); });
  t->setCanh(Qt::AlignCenter);
  noiDung_->addWidget(t);
  auto* quay = new QWidget();
  auto* ql = new QHBoxLayout(quay);
  ql->setContentsMargins(0, 0, 0, 0);
  ql->addStretch();
  ql->addWidget(new VongXoay(chinh ? QColor(Qt::white) : PosMau::accent(), 18));
  ql->addStretch();
  noiDung_->addWidget(quay);
  nut_ = phan_tu::nutBam(noiDung_, [this] {
    // The button is not disabled while its work runs; it ignores taps through chay_, which stops a
    // double tap from starting the action twice once datDangChay(true) was called.
    if (!chay_ && onTap_) onTap_();
  }, 10, 1, [chinh] { return chinh ? QColor::fromRgba(0xFF2F6BFF) : PosMau::tile(); });
  nut_->setFixedHeight(42);
  nut_->setMinimumWidth(108);
  col->addWidget(nut_);
}

void NutThem::datDangChay(bool chay) {
  chay_ = chay;
  noiDung_->setCurrentIndex(chay ? 1 : 0);
}

// ---- shared fields -----------------------------------------------------------------------------

namespace mbh_them {

// Message and hint are translated separately and joined by a space; a missing or empty hint adds
// nothing.
QString cauLoi(std::exception_ptr loi) {
  const LoiApi e = loi_api::loiDeHieu(loi);
  QString t = NgonNgu::dich(e.thongBao());
  if (e.goiY() && !e.goiY()->isEmpty()) t += QLatin1Char(' ') + NgonNgu::dich(*e.goiY());
  return t;
}

// Keeps an unknown outcome apart from a failure: for chuaRo the text names the item and says that
// saving again makes no duplicate. trimmed() removes the space left at the end when the error text
// is empty.
QString cauKhongXong(const ViecTao::KetQua& kq) {
  if (kq.ket == ViecTao::Ket::chuaRo)
    return ngon_ngu::tr(
               "The server did not answer, so it is not known yet whether \"{0}\" was saved. It is checked again at the next start; saving the same again does not make it twice. {1}",
               {kq.viec.ten, cauLoi(kq.loi)})
        .trimmed();
  return cauLoi(kq.loi);
}

Text* nhan(const QString& label) {
  Text* t = phan_tu::chu(label, 13, QFont::Normal, [] { return PosMau::chu70(); });
  return t;
}

QWidget* hang(const QString& label, QWidget* field, bool required, const QString& help) {
  auto* row = new QWidget();
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 2, 0, 2);
  h->setSpacing(8);
  auto* trai = new QWidget();
  // The fixed label width lines up the fields of all rows; a longer label wraps inside it.
  trai->setFixedWidth(132);
  auto* tl = new QHBoxLayout(trai);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(0);
  Text* t = nhan(label);
  t->setXuongDong(true);
  tl->addWidget(t);
  if (required) tl->addWidget(phan_tu::chu(QStringLiteral(" *"), 13, QFont::Bold, [] { return PosMau::loi(); }));
  tl->addStretch();
  h->addWidget(trai, 0, Qt::AlignTop | Qt::AlignLeft);
  auto* phai = new QVBoxLayout();
  phai->setSpacing(3);
  phai->addWidget(field);
  if (!help.isEmpty()) {
    Text* g = phan_tu::chu(help, 11, QFont::Normal, [] { return PosMau::chu54(); });
    g->setObjectName(QStringLiteral("goiY"));
    g->setXuongDong(true);
    phai->addWidget(g);
  }
  h->addLayout(phai, 1);
  return row;
}

NutBam* nutThem(std::function<void()> onTap, const QString& tooltip) {
  NutBam* b = phan_tu::nutBam(phan_tu::icon(Ma::cong, [] { return PosMau::chu(); }, 22), std::move(onTap), 10, 1,
                              [] { return PosMau::tile(); });
  b->setFixedSize(42, 42);
  b->setToolTip(NgonNgu::dich(tooltip));
  return b;
}

QLineEdit* o(const QString& moTa, bool soThoi, bool tuDong) {
  auto* f = new QLineEdit();
  f->setPlaceholderText(NgonNgu::dich(moTa));
  f->setMinimumHeight(38);
  f->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:4px 8px;font-size:14px;}"
                                  "QLineEdit:focus{border:1px solid %4;}")
                       .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line()),
                            PosMau::css(PosMau::accent())));
  if (soThoi) {
    // This is only a hint for on-screen keyboards; the filter below is what keeps other characters
    // out.
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for the user's edits only, so the setText below does not call this again.
    // Typing "a" into "123" after the 2 gives "12a3" with the cursor at 3; one character is
    // removed before it, so the text becomes "123" with the cursor at 2. A comma is removed too:
    // "1,5" becomes "15".
    QObject::connect(f, &QLineEdit::textEdited, f, [f](const QString& t) {
      static const QRegularExpression khac(QStringLiteral("[^0-9.]"));
      QString loc = t;
      loc.remove(khac);
      if (loc == t) return;
      const int con = f->cursorPosition() - int(t.left(f->cursorPosition()).count(khac));
      f->setText(loc);
      f->setCursorPosition(std::max(0, con));
    });
  }
  // The field is not yet in a shown form while it is being built, so the focus is requested on the
  // next turn of the event loop.
  if (tuDong) QTimer::singleShot(0, f, [f] { f->setFocus(Qt::OtherFocusReason); });
  return f;
}

QComboBox* chon(std::optional<qint64> dangChon, const QList<LuaChon>& options,
                std::function<void(std::optional<qint64>)> onChanged) {
  auto* c = new QComboBox();
  c->setMinimumHeight(38);
  // StrongFocus leaves out focus by wheel; otherwise turning the wheel could give the drop-down
  // the focus and defeat the filter installed next.
  c->setFocusPolicy(Qt::StrongFocus);
  c->installEventFilter(new LanKhiCoFocus(c));
  // Stays -1, showing no choice, when dangChon matches no option, or when it is empty and no
  // option lacks an id. With duplicate ids the first one is selected.
  int sel = -1;
  for (int i = 0; i < options.size(); ++i) {
    // "— none —" is the form's own text; the back end's names are shown as they are.
    const bool khong = !options[i].id && options[i].ten == TuyChon::khongChon().ten;
    c->addItem(khong ? NgonNgu::dich(options[i].ten) : options[i].ten);
    if (dangChon && options[i].id == dangChon && sel < 0) sel = i;
    if (!dangChon && !options[i].id && sel < 0) sel = i;
  }
  c->setCurrentIndex(sel);
  // activated reports only choices made by the user, so selecting the initial entry does not call
  // onChanged. The index fits the captured list because each option added exactly one item.
  QObject::connect(c, &QComboBox::activated, c, [options, onChanged](int i) {
    if (i >= 0 && i < options.size() && onChanged) onChanged(options[i].id);
  });
  return c;
}

QWidget* danhDau(const QString& label, bool value, std::function<void(bool)> onChanged) {
  auto* noi = new QWidget();
  auto* h = new QHBoxLayout(noi);
  h->setContentsMargins(6, 4, 6, 4);
  auto* box = new QCheckBox();
  box->setChecked(value);
  h->addWidget(box);
  h->addWidget(nhan(label), 1);
  // Connected after the initial setChecked, so the starting value is not reported. A tap on the
  // box and a tap on the row both end in toggled, so onChanged is called once for either.
  QObject::connect(box, &QCheckBox::toggled, box, [onChanged](bool v) {
    if (onChanged) onChanged(v);
  });
  QPointer<QCheckBox> b(box);
  NutBam* row = phan_tu::nutBam(noi, [b] {
    if (b) b->setChecked(!b->isChecked());
  }, 8, 0.5);
  return row;
}

QWidget* hopForm(QWidget* form) { return new HopGiua(phan_tu::hopTron(form)); }

// ---- the loader --------------------------------------------------------------------------------

QCoro::Task<std::optional<QVariant>> taiRoiDung(QString title, Ma icon, TaoForm taoForm, QWidget* context, LayTuyChon lay) {
  if (!lay)
    lay = []() -> QCoro::Task<TuyChon> {
      // Looked up on each load, so "Try again" uses the back end set at that moment. The exception
      // for a missing one is caught by the load below and shown in the error frame.
      PosApi* api = app::api();
      if (!api) throw std::runtime_error("no back end");
      auto job = TuyChon::tai(*api);
      co_return co_await job;
    };
  // Filled when the dialog is built and null again once the box is destroyed; every copy of this
  // shared pointer sees that, which is how a running load learns that the dialog was closed.
  auto hop = std::make_shared<QPointer<HopGiua>>();
  // One load, shown in the loader's frame while the dialog is open.
  auto tai = std::make_shared<std::function<void()>>();
  // The frames hold the load weakly (it holds them): the coroutine keeps it while the dialog is up.
  const std::weak_ptr<std::function<void()>> taiYeu = tai;
  // Builds the loader's frame for both states: without an error a spinner and "Close", with one
  // the explanation, the message box and an additional "Try again".
  auto khungTai = [title, icon, taiYeu](std::optional<QString> loi) -> QWidget* {
    QWidget* than = nullptr;
    if (loi) {
      Text* t = phan_tu::chu(
          QStringLiteral("This form needs the server: item and customer codes are issued there, never made up on this machine.\n\n"
                         "Check the network and try again."),
          14, QFont::Normal, [] { return PosMau::chu70(); });
      t->setObjectName(QStringLiteral("canMayChu"));
      t->setXuongDong(true);
      t->setCanh(Qt::AlignCenter);
      than = t;
    } else {
      auto* w = new QWidget();
      auto* l = new QHBoxLayout(w);
      l->setContentsMargins(0, 24, 0, 24);
      l->addStretch();
      l->addWidget(new VongXoay(PosMau::accent(), 32));
      l->addStretch();
      than = w;
    }
    auto* k = new KhungThem(title, icon, than, 520);
    k->setObjectName(loi ? QStringLiteral("khungTaiLoi") : QStringLiteral("khungTai"));
    k->datLoi(loi);
    QList<QWidget*> nut;
    if (loi) {
      auto* lai = new NutThem(QStringLiteral("Try again"), [taiYeu] {
        if (const auto t = taiYeu.lock()) (*t)();
      });
      lai->setObjectName(QStringLiteral("thuLai"));
      nut << lai;
    }
    QPointer<KhungThem> kp(k);
    auto* dong = new NutThem(QStringLiteral("Close"), [kp] {
      if (kp) mo_nhanh::dong(kp);
    });
    dong->setObjectName(QStringLiteral("dongTai"));
    nut << dong;
    k->datNut(nut);
    return k;
  };
  *tai = [hop, lay, taoForm, khungTai]() {
    if (!*hop) return;
    (*hop)->doiNoiDung(phan_tu::hopTron(khungTai(std::nullopt)));
    // The values are passed as parameters, not captured: the coroutine's frame keeps its own
    // copies of parameters, while the lambda object and its captures would be gone after the first
    // suspension.
    app::chayNen([](std::shared_ptr<QPointer<HopGiua>> hop, LayTuyChon lay, TaoForm taoForm,
       decltype(khungTai) khungTai) -> QCoro::Task<> {
      std::optional<TuyChon> t;
      std::exception_ptr loi;
      try {
        auto job = lay();
        t = co_await job;
      } catch (...) {
        // Kept for after the try block, so success and failure both pass the check for a closed
        // dialog.
        loi = std::current_exception();
      }
      if (!*hop) co_return;  // closed meanwhile: the late reply changes nothing
      if (t) (*hop)->doiNoiDung(phan_tu::hopTron(taoForm(*t)));  // the form's own frame
      else (*hop)->doiNoiDung(phan_tu::hopTron(khungTai(cauLoi(loi))));
    }(hop, lay, taoForm, khungTai));
  };
  auto job = mo_nhanh::hopThoai(
      [hop, tai, khungTai](mo_nhanh::LopHop*) -> QWidget* {
        auto* h = new HopGiua(phan_tu::hopTron(khungTai(std::nullopt)));
        h->setObjectName(QStringLiteral("hopThem"));
        *hop = h;
        // Started from the event loop, after the builder has returned the box and hop points to
        // it; the load returns at once when hop is null.
        QTimer::singleShot(0, h, [tai] { (*tai)(); });
        return h;
      },
      context, true);
  // Waiting here keeps tai alive in this coroutine's frame. Once the dialog has finished, the weak
  // pointers in the buttons no longer lock and a late tap does nothing.
  co_return co_await job;
}

}  // namespace mbh_them
