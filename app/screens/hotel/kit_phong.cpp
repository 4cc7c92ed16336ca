/*
 * Builds the widgets and dialogs shared by the room screens: buttons, input fields, choice chips,
 * price rows, error boxes and framed message, choice and text dialogs. Each dialog builder fills a
 * body, passes it with its bottom buttons to one frame builder that fits the size to the window,
 * and returns the frame without showing it. A button that closes its dialog needs the finished
 * frame, so bottom buttons are created without an action and receive it afterwards. Dialogs answer
 * by closing with a value, while Cancel closes without one. Resizing and scrolling helpers wait
 * for the event loop, so call them after changing the content.
 */
#include "screens/hotel/kit_phong.h"

#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/money.h"
#include "base/notifier.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/dong_goi.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"

namespace man_hinh_phong {

// Colours come in as functions, not values: each paint asks again, so a repaint after a theme
// change picks up the new palette. The border function may be empty and then no outline is drawn,
// but the background function must be set because it is called unconditionally.
The::The(std::function<QColor()> nen, qreal bo, std::function<QColor()> vien)
    : nen_(std::move(nen)), vien_(std::move(vien)), bo_(bo) {}

void The::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset centres the 1-wide outline on pixel centres. A widget 100 wide gets a
  // path from 0.5 to 99.5, so the stroke covers whole pixels and is not cut off at the widget's
  // edge.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), bo_, bo_);
  p.fillPath(path, nen_());
  if (vien_) {
    p.setPen(QPen(vien_(), 1));
    p.drawPath(path);
  }
}

namespace {

using Mau = std::function<QColor()>;

Text* chu(const QString& t, int px, QFont::Weight w, Mau mau) { return phan_tu::chu(t, px, w, std::move(mau)); }

QWidget* ke() {
  auto* l = new The([] { return PosMau::line(); }, 0);
  l->setFixedHeight(1);
  return l;
}

// With no window found, 1280 by 800 stands in, so that frame sizes can still be computed.
QSize manHinh() {
  if (QWidget* w = mo_nhanh::cuaSoCua(nullptr)) return w->size();
  return {1280, 800};
}

// One colour in two variants: the first is used when the palette's light flag is set, the second
// otherwise.
struct MauCap {
  QRgb sang, toi;
};
// Indexed by the integer value of TrangThaiPhong, as are the border table and the status names.
// The three must keep the enum's order and cover all its values, since the lookups have no bounds
// check.
constexpr MauCap kNen[5] = {{0xFFD1FAE5, 0xFF14532D}, {0xFFDBEAFE, 0xFF1E3A8A}, {0xFFF3E8FF, 0xFF581C87},
                            {0xFFFEE2E2, 0xFF7F1D1D}, {0xFFE5E7EB, 0xFF3F3F46}};
constexpr MauCap kVien[5] = {{0xFF34D399, 0xFF22C55E}, {0xFF60A5FA, 0xFF3B82F6}, {0xFFC084FC, 0xFFA855F7},
                             {0xFFF87171, 0xFFEF4444}, {0xFF9CA3AF, 0xFF71717A}};

}  // namespace

QString tien(double amount) { return tienHien(amount); }

QString fmNgayGio(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")); }
QString fmGio(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")); }
QString fmGioPhut(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

// A missing or unreadable time becomes an empty string, so callers can put the result straight
// into a label.
QString gio(const std::optional<QString>& text) {
  const std::optional<QDateTime> t = so_do_phong::gioMayChu(text);
  return t ? fmGio(*t) : QString();
}

QColor mauPhong(TrangThaiPhong s) {
  const MauCap& c = kNen[int(s)];
  return QColor::fromRgba(PosMau::bo().sang ? c.sang : c.toi);
}

QColor vienPhong(TrangThaiPhong s) {
  const MauCap& c = kVien[int(s)];
  return QColor::fromRgba(PosMau::bo().sang ? c.sang : c.toi);
}

QString tenTrangThai(TrangThaiPhong s) {
  static const char* const kTen[5] = {"Vacant & clean", "Occupied", "Past due-out", "Not clean", "Locked"};
  return QString::fromLatin1(kTen[int(s)]);
}

// Keeps a frame at least 280 wide and, where the window allows, 16 clear on each side. For a
// window 1280 wide, a request of 1500 gives 1248; for one 300 wide the limit would be 268, so the
// inner max lifts it to 280. Without that max the clamp's upper bound could fall below its lower
// one, which is undefined. A height of 0 means none was asked for and the content decides.
QSize coKhung(double rong, std::optional<double> cao, const QSize& man) {
  const int w = int(std::clamp(rong, 280.0, std::max(280.0, double(man.width() - 32))));
  const int h = cao ? int(std::clamp(*cao, 240.0, std::max(240.0, double(man.height() - 32)))) : 0;
  return {w, h};
}

// ---- Nut ----------------------------------------------------------------------------------

Nut::Nut(const QString& label, std::function<void()> bam, bool chinh, bool dangGui, std::optional<bieu_tuong::Ma> icon,
         QWidget* parent)
    : QWidget(parent), bam_(std::move(bam)), chinh_(chinh), dangGui_(dangGui), icon_(nullptr) {
  setObjectName(label);
  auto mauChu = [chinh] { return chinh ? QColor(Qt::white) : PosMau::chu(); };
  auto* box = new QWidget();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(8);
  row->setAlignment(Qt::AlignCenter);
  // The spinner is always created, and capNhat only shows or hides it, so switching to the sending
  // state never rebuilds the row.
  xoay_ = new VongXoay(chinh ? QColor(Qt::white) : PosMau::chu(), 16);
  row->addWidget(xoay_);
  if (icon) {
    icon_ = phan_tu::icon(*icon, mauChu, 18);
    row->addWidget(icon_);
  }
  Text* t = chu(label, 14, QFont::Bold, mauChu);
  row->addWidget(t);
  NutBam::MoTa mt;
  QPointer<Nut> self(this);
  // Whether a tap counts is decided at the moment of the tap, not when the button is built. Later
  // setBam and setDangGui calls therefore take effect without replacing the inner button, and the
  // guarded pointer makes a tap do nothing once this widget is gone.
  mt.onTap = [self] {
    if (self && self->bamDuoc()) self->bam_();
  };
  mt.nen = [chinh] { return chinh ? PosMau::accent() : PosMau::tile(); };
  mt.bo = 8;
  mt.vienHover = true;
  nut_ = new NutBam(box, mt);
  nut_->setMinimumSize(96, 44);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(nut_);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // Must stay last: it uses the spinner, the icon and the inner button, which all have to exist by
  // now.
  capNhat();
}

// An empty function is allowed and leaves the button faded; giving it an action later restores
// full opacity.
void Nut::setBam(std::function<void()> bam) {
  bam_ = std::move(bam);
  capNhat();
}

// Leaves the action untouched, so switching sending off brings the button back as it was.
void Nut::setDangGui(bool on) {
  dangGui_ = on;
  capNhat();
}

// Brings the visible state in line with bam_ and dangGui_, so it has to run after either changes.
// While sending, the spinner takes the icon's place.
void Nut::capNhat() {
  xoay_->setVisible(dangGui_);
  if (icon_) icon_->setVisible(!dangGui_);
  // The effect is created on the first call and reused afterwards, as the widget owns it and
  // installing another would delete this one.
  auto* eff = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
  if (!eff) {
    eff = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(eff);
  }
  // Only a button that has no action and is not sending fades. A sending one stays at full opacity
  // so its spinner reads clearly.
  eff->setOpacity(!bam_ && !dangGui_ ? 0.45 : 1.0);
  nut_->setCursor(bamDuoc() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// ---- Frame and dialogs ----------------------------------------------------------------------

QWidget* khung(const QString& tieuDe, QWidget* than, const QList<QWidget*>& cacNut, double rong, std::optional<double> cao,
               QWidget* canhTieuDe) {
  // Layouts installed on the frame make it the parent of the title, body and buttons, so deleting
  // the frame deletes them all. Callers should not delete those parts themselves.
  auto* f = new The([] { return PosMau::panel(); }, 18, [] { return PosMau::line(); });
  f->setObjectName(QStringLiteral("khungPhong"));
  const QSize s = coKhung(rong, cao, manHinh());
  f->setFixedWidth(s.width());
  // Without a requested height the frame follows its content, which lets datLaiHop grow or shrink
  // it later.
  if (cao) f->setFixedHeight(s.height());
  auto* col = new QVBoxLayout(f);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* head = new QHBoxLayout();
  head->setContentsMargins(20, 16, 16, 14);
  Text* t = chu(tieuDe, 18, QFont::ExtraBold, [] { return PosMau::chu(); });
  t->setObjectName(QStringLiteral("tieuDe"));
  t->setTran(Text::Tran::BaCham);
  t->setSoDong(1);
  head->addWidget(t, 1);
  if (canhTieuDe) head->addWidget(canhTieuDe);
  col->addLayout(head);
  col->addWidget(ke());
  // The body never reports more width than the frame has: a message that wraps is then measured
  // at the width it gets, and the dialog is placed tall enough for its second line.
  if (than) {
    than->setMaximumWidth(s.width());
    // Only a frame of fixed height gives the body the spare space; otherwise the body keeps its
    // natural height.
    col->addWidget(than, cao ? 1 : 0);
  }
  if (!cacNut.isEmpty()) {
    col->addWidget(ke());
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addStretch();
    for (QWidget* n : cacNut) row->addWidget(n);
    col->addLayout(row);
  }
  return f;
}

void datLaiHop(QWidget* hop, bool giuDay) {
  QPointer<QWidget> self(hop);
  // Waits one turn of the event loop so that the caller's changes to the content are complete.
  // Using the dialog as context drops the call if it is deleted first.
  QTimer::singleShot(0, hop, [self, giuDay] {
    if (!self) return;
    mo_nhanh::LopHop* lop = mo_nhanh::LopHop::cua(self);
    // The bottom edge as placed before this change.
    const int day = lop && lop->noiDung() ? lop->noiDung()->geometry().bottom() + 1 : 0;
    // The old bottom edge has been read by now; from here the size changes. The layout is
    // activated first so adjustSize works from the new content and not from a cached hint.
    if (QLayout* l = self->layout()) l->activate();
    self->adjustSize();
    if (!lop || !lop->noiDung()) return;
    // An empty function removes a placement set by an earlier call that held the bottom edge.
    if (!giuDay) {
      lop->setViTri({});
      return;
    }
    // Holds the bottom edge still while the height changes. With the bottom at 600 in a layer 800
    // high, a new height of 250 gives y = 350; a height of 700 would give -100, so y becomes 0 and
    // the bottom moves to 700. The inner max keeps the clamp's range valid, and the width is
    // centred.
    lop->setViTri([day](const QSize& lopCo, QWidget* c) {
      const QSize s = c->sizeHint().expandedTo(c->minimumSizeHint()).boundedTo(lopCo);
      const int y = std::clamp(day - s.height(), 0, std::max(0, lopCo.height() - s.height()));
      return QRect(QPoint((lopCo.width() - s.width()) / 2, y), s);
    });
  });
}

void cuonToi(QScrollArea* cuon, QLayout* cho) {
  QPointer<QScrollArea> c(cuon);
  QPointer<QLayout> l(cho);
  // The part is looked up when the scroll runs: a redraw meanwhile replaces the widget it holds.
  auto cuon1 = [c, l] {
    // An empty layout, or a first item that is a spacer or nested layout, means there is nothing
    // to scroll to.
    if (!c || !l || l->count() == 0) return;
    QWidget* w = l->itemAt(0)->widget();
    if (!w) return;
    // Order matters here: the content's layout is refreshed, then the scroll area resizes the
    // content and its bar ranges, and only then does it scroll. With an old range, a part newly
    // added at the end could not be reached.
    if (QWidget* in = c->widget(); in && in->layout()) in->layout()->activate();
    c->setWidgetResizable(c->widgetResizable());  // the content takes its new height now
    c->ensureWidgetVisible(w, 0, 12);
  };
  // Once the new parts are laid out, and once more after what that laying out posted.
  QTimer::singleShot(0, cuon, [c, cuon1] {
    cuon1();
    if (c) QTimer::singleShot(0, c, cuon1);
  });
}

QWidget* hopBao(const QString& tieuDe, const QString& noiDung) {
  auto* body = new QWidget();
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(18, 18, 18, 18);
  Text* m = chu(noiDung, 14, QFont::Normal, [] { return PosMau::chu70(); });
  m->setObjectName(QStringLiteral("noiDung"));
  m->setXuongDong(true);
  l->addWidget(m);
  // No action yet, because the frame it will close is built in the next step from this very
  // button.
  auto* ok = new Nut(QStringLiteral("OK"), nullptr, true);
  QWidget* f = khung(tieuDe, body, {ok}, 460);
  QPointer<QWidget> pf(f);
  ok->setBam([pf] {
    if (pf) mo_nhanh::dong(pf);
  });
  return f;
}

QWidget* hopChon(const QString& tieuDe, const QString& noiDung, const QList<Cap>& luaChon) {
  auto* body = new QWidget();
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(18, 16, 18, 16);
  l->setSpacing(8);
  Text* m = chu(noiDung, 14, QFont::Normal, [] { return PosMau::chu70(); });
  m->setObjectName(QStringLiteral("noiDung"));
  m->setXuongDong(true);
  l->addWidget(m);
  l->addSpacing(6);
  auto* huy = new Nut(QStringLiteral("Cancel"), nullptr);
  // A question's title is read whole: the frame widens for a long one, up to 600.
  const std::unique_ptr<Text> doTieuDe(chu(tieuDe, 18, QFont::ExtraBold, [] { return PosMau::chu(); }));
  // The 40 covers the 36 of side margins in the title row, with a little to spare. A title 380
  // wide gives 420 and is raised to 460, one of 500 gives 540, and one of 700 is held at 600. The
  // frame builder may narrow this further for a small window.
  const double rong = std::clamp(double(doTieuDe->sizeHint().width() + 40), 460.0, 600.0);
  QWidget* f = khung(tieuDe, body, {huy}, rong);
  QPointer<QWidget> pf(f);
  // These buttons join the body after the frame exists, so they can take their closing action at
  // once. Each closes the dialog with its own key. An empty list leaves only Cancel.
  for (const Cap& c : luaChon) {
    const QString key = c.first;
    auto* n = new Nut(c.second, [pf, key] {
      if (pf) mo_nhanh::dong(pf, QVariant(key));
    }, c == luaChon.first());
    n->setProperty("khoa", key);
    // Replaces the button's usual maximum-width policy so that all choices fill the width of the
    // body.
    n->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    l->addWidget(n);
  }
  huy->setBam([pf] {
    if (pf) mo_nhanh::dong(pf);
  });
  return f;
}

// The dialog closes with the index of the tapped room, not the room itself, so the caller must
// look it up in the same list, in the same order.
QWidget* hopChonPhong(const QString& tieuDe, const QList<OPhong>& dsPhong, bool coKhach) {
  auto* inner = new QWidget();
  auto* flow = new DongGoi(inner, 8, 8);
  flow->setContentsMargins(16, 16, 16, 16);
  auto* cuon = new QScrollArea();
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setWidget(inner);
  cuon->setStyleSheet(QStringLiteral("background: transparent;"));
  // Counts rows of four, rounded up: 9 rooms make (9 + 3) / 4 = 3 rows and 60 + 240 = 300. With 17
  // rooms, 5 rows would need 460, so the minimum stops at 420 and the rest scrolls.
  cuon->setMinimumHeight(std::min(420, 60 + int((dsPhong.size() + 3) / 4) * 80));
  auto* huy = new Nut(QStringLiteral("Cancel"), nullptr);
  QWidget* f = khung(tieuDe, cuon, {huy}, 560);
  QPointer<QWidget> pf(f);
  // One status colours every tile, chosen by the kind of list requested and not read from each
  // room.
  const TrangThaiPhong st = coKhach ? TrangThaiPhong::coKhach : TrangThaiPhong::trongSach;
  for (int i = 0; i < dsPhong.size(); ++i) {
    const OPhong& p = dsPhong[i];
    auto nenFn = [st] { return mauPhong(st); };
    auto chuFn = [st] { return PosMau::chuTren(mauPhong(st)); };
    auto* box = new QWidget();
    auto* c = new QVBoxLayout(box);
    c->setContentsMargins(10, 8, 10, 8);
    c->setSpacing(2);
    c->addWidget(chu(p.so, 19, QFont::Black, chuFn));
    // An occupied list shows the guest under the room number, or nothing if the room has no stay
    // attached; a vacant list shows the room class.
    Text* sub = chu(coKhach ? (p.luot ? p.luot->khach : QString()) : p.hang, 11, QFont::Normal, chuFn);
    sub->setTran(Text::Tran::BaCham);
    sub->setSoDong(1);
    c->addWidget(sub);
    NutBam* n = phan_tu::nutBam(box, [pf, i] {
      if (pf) mo_nhanh::dong(pf, QVariant(i));
    }, 8, 1, nenFn);
    n->setObjectName(QStringLiteral("phong-") + p.so);
    // Four tiles fit a row of the 560 frame: 4 x 118 plus three gaps of 8 is 496, within the 528
    // left by the margins. The row estimate for the minimum height relies on this.
    n->setFixedWidth(118);
    flow->addWidget(n);
  }
  huy->setBam([pf] {
    if (pf) mo_nhanh::dong(pf);
  });
  return f;
}

QWidget* hopNhapChu(const QString& tieuDe, const QString& nhanO, bool batBuoc, const QList<std::pair<QString, QString>>& dong) {
  auto* body = new QWidget();
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(18, 16, 18, 16);
  for (qsizetype i = 0; i < dong.size(); ++i) {
    // The last row is treated as the total: bold and one pixel larger than the rows above it.
    QWidget* r = dongSo(dong[i].first, dong[i].second, i + 1 == dong.size() ? 15 : 14, i + 1 == dong.size());
    r->setObjectName(QStringLiteral("dongGia-%1").arg(i));
    l->addWidget(r);
  }
  if (!dong.isEmpty()) l->addSpacing(8);
  QLineEdit* o = nullptr;
  TuyChonO tc;
  tc.tuDong = true;
  l->addWidget(oNhap(o, nhanO, tc));
  // Stays empty until the first refused OK, keeping a place for the message between the field and
  // the buttons.
  auto* loiCho = new QVBoxLayout();
  l->addLayout(loiCho);
  auto* huy = new Nut(QStringLiteral("Cancel"), nullptr);
  auto* ok = new Nut(QStringLiteral("OK"), nullptr, true);
  QWidget* f = khung(tieuDe, body, {huy, ok}, 460);
  QPointer<QWidget> pf(f);
  QPointer<QLineEdit> po(o);
  huy->setBam([pf] {
    if (pf) mo_nhanh::dong(pf);
  });
  // The text is trimmed first, so a required reason made of spaces counts as empty and keeps the
  // dialog open. If the reason is optional, OK closes with an empty string, whereas Cancel passes
  // no value. The error layout belongs to the frame, so the check on the frame covers it too. The
  // message is added once, however often OK is tapped.
  ok->setBam([pf, po, batBuoc, loiCho] {
    if (!pf || !po) return;
    const QString t = po->text().trimmed();
    if (batBuoc && t.isEmpty()) {
      // The dialog grows for the message, so the field keeps its size, and the field its focus.
      if (loiCho->count() == 0) {
        QWidget* loi = oLoi(QStringLiteral("Enter a reason."));
        loiCho->addWidget(loi);
        loi->show();  // a widget added to a shown layout appears later: its size counts now
        datLaiHop(pf);
      }
      po->setFocus(Qt::OtherFocusReason);
      return;
    }
    mo_nhanh::dong(pf, QVariant(t));
  });
  return f;
}

// ---- Helpers --------------------------------------------------------------------------------

QWidget* oNhap(QLineEdit*& o, const QString& label, const TuyChonO& tc) {
  // Returns the label and field as one widget and hands the field itself back through the
  // reference. The returned widget owns the field, so the caller's pointer is valid only as long
  // as that widget lives.
  auto* w = new QWidget();
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(3);
  col->addWidget(chu(label, 13, QFont::Normal, [] { return PosMau::chu54(); }));
  o = new QLineEdit();
  o->setObjectName(QStringLiteral("o"));
  o->setAccessibleName(label);
  if (tc.goiY) o->setPlaceholderText(*ngon_ngu::trN(tc.goiY));
  if (tc.so) {
    // Limits which characters can be typed, not whether they form a number: an empty text or 1.2.3
    // still passes, so the reader of the field must parse it with care.
    o->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), o));
    o->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  }
  o->setMinimumHeight(tc.dong > 1 ? 20 * tc.dong + 18 : 40);
  // The style sheet holds fixed colour values, so it is rebuilt on each palette change. The
  // capture copies the pointer, not the caller's reference, so this keeps working after the
  // caller's variable is gone.
  auto ve = [o] {
    o->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:14px;"
                                    "padding:0 12px;font-size:14px;}")
                         .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
  };
  ve();
  QObject::connect(&PosMau::doiBo(), &Notifier::changed, o, ve);
  if (tc.doi) QObject::connect(o, &QLineEdit::textChanged, o, tc.doi);
  // Queued because the field is not yet inside a dialog at this point; focus is requested once the
  // event loop runs.
  if (tc.tuDong) QMetaObject::invokeMethod(o, [o] { o->setFocus(); }, Qt::QueuedConnection);
  col->addWidget(o);
  return w;
}

QWidget* chonMot(const QList<Cap>& luaChon, const std::optional<QString>& chon, std::function<void(const QString&)> pick,
                 bool khoa) {
  auto* w = new QWidget();
  auto* flow = new DongGoi(w, 6, 6);
  for (const Cap& c : luaChon) {
    // The selection is fixed when the chips are built, and a tap only reports its key. The caller
    // has to build the row again to show the new choice. With no current value, no chip is
    // highlighted.
    const bool on = chon && *chon == c.first;
    Text* t = chu(c.second, 13, QFont::Bold, [on] { return on ? QColor(Qt::white) : PosMau::chu70(); });
    t->setContentsMargins(12, 8, 12, 8);
    const QString key = c.first;
    // A locked row gets an empty action. Otherwise pick must be set, since a tap calls it without
    // a check.
    NutBam* n = phan_tu::nutBam(t, khoa ? std::function<void()>() : [pick, key] { pick(key); }, 7, 1,
                                [on] { return on ? PosMau::accent() : PosMau::tile(); });
    n->setObjectName(QStringLiteral("chip-") + key);
    n->setProperty("chon", on);
    flow->addWidget(n);
  }
  return w;
}

QWidget* dongSo(const QString& label, const QString& value, double co, bool dam, std::optional<QColor> mau) {
  auto* w = new QWidget();
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 3, 0, 3);
  row->setSpacing(10);
  const int px = int(std::lround(co));
  // A given colour overrides both label and value; without one, the value is always in the full
  // text colour and the label is softer unless bold.
  Text* l = chu(label, px, dam ? QFont::ExtraBold : QFont::Normal,
                [mau, dam] { return mau ? *mau : dam ? PosMau::chu() : PosMau::chu70(); });
  l->setXuongDong(true);
  Text* v = chu(value, px, dam ? QFont::ExtraBold : QFont::DemiBold, [mau] { return mau ? *mau : PosMau::chu(); });
  v->setObjectName(QStringLiteral("giaTri"));
  // The label takes the spare width and wraps, and top alignment keeps the value beside its first
  // line.
  row->addWidget(l, 1, Qt::AlignTop);
  row->addWidget(v, 0, Qt::AlignTop);
  return w;
}

QWidget* nhan(const QString& text) {
  Text* t = chu(text, 12, QFont::Bold, [] { return PosMau::chu54(); });
  t->setContentsMargins(0, 12, 0, 6);
  return t;
}

QWidget* oLoi(const std::optional<QString>& message) {
  if (!message) {
    // With no message the result is still a real widget, of zero size, so callers can add it to a
    // layout without a check.
    auto* w = new QWidget();
    w->setFixedSize(0, 0);
    return w;
  }
  auto* box = new The([] { return PosMau::nenLoi(); }, 14);
  box->setObjectName(QStringLiteral("oLoi"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(10, 10, 10, 10);
  Text* t = chu(*message, 13, QFont::DemiBold, [] { return PosMau::chuLoi(); });
  t->setObjectName(QStringLiteral("loi"));
  t->setXuongDong(true);
  l->addWidget(t);
  // The outer widget carries the 10 of space above, so the gap is not painted in the error colour.
  auto* outer = new QWidget();
  auto* ol = new QVBoxLayout(outer);
  ol->setContentsMargins(0, 10, 0, 0);
  ol->addWidget(box);
  return outer;
}

QWidget* nutTron(bieu_tuong::Ma icon, std::function<void()> action) {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(10, 10, 10, 10);
  l->addWidget(phan_tu::icon(icon, [] { return PosMau::chu(); }, 20));
  // Read before the action is moved into the button, because a moved-from function no longer tells
  // whether one was given.
  const bool on = bool(action);
  NutBam* n = phan_tu::nutBam(box, std::move(action), 20, 1, [] { return PosMau::tile(); });
  // A size of 40 with a radius of 20 makes a circle, and the margins of 10 leave exactly 20 for
  // the icon.
  n->setFixedSize(40, 40);
  if (!on) {
    auto* eff = new QGraphicsOpacityEffect(n);
    eff->setOpacity(0.35);
    n->setGraphicsEffect(eff);
  }
  return n;
}

namespace {
// A drop-down that leaves the wheel to the list it sits in, so scrolling never changes a choice.
class XoKhongCuon : public QComboBox {
 protected:
  void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};
}  // namespace

QWidget* xo(const QVariant& value, const QList<std::pair<QVariant, QString>>& items,
            std::function<void(const QVariant&)> onChange) {
  auto* cb = new XoKhongCuon();
  cb->setFixedHeight(38);
  for (const auto& [v, label] : items) cb->addItem(NgonNgu::dich(label), v);
  // A combo box selects its first item by itself when filled. Clearing that leaves the box blank
  // if the value matches no item, instead of showing a choice nobody made. Should several items
  // match, the last one wins.
  cb->setCurrentIndex(-1);
  for (int i = 0; i < items.size(); ++i)
    if (items[i].first == value) cb->setCurrentIndex(i);
  // Without a handler the box is disabled and only displays the value.
  cb->setEnabled(bool(onChange));
  cb->setStyleSheet(QStringLiteral("QComboBox{background:%1;color:%2;border:1px solid %3;border-radius:14px;padding:0 10px;"
                                   "font-size:13px;}")
                        .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
  // This signal comes only from a user's choice, so the setCurrentIndex calls above never reach
  // the handler. It also fires when the current item is picked again.
  if (onChange)
    QObject::connect(cb, qOverload<int>(&QComboBox::activated), cb,
                     [cb, onChange](int i) { onChange(cb->itemData(i)); });
  return cb;
}

QWidget* chipDon(const QString& label, const QString& status) {
  // One function colours both the text and, at 18 percent opacity, the background, so the two
  // always match. An unknown status falls back to the muted text colour.
  auto mau = [status] {
    if (status == QLatin1String("tam_giu")) return QColor::fromRgba(0xFFFFB74D);
    if (status == QLatin1String("xac_nhan")) return PosMau::accent();
    if (status == QLatin1String("da_nhan")) return QColor::fromRgba(0xFF3FD24A);
    return PosMau::chu38();
  };
  auto* box = new The([mau] {
    QColor c = mau();
    c.setAlphaF(0.18);
    return c;
  }, 16);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(10, 3, 10, 3);
  l->addWidget(chu(label, 12, QFont::ExtraBold, mau));
  return box;
}

}  // namespace man_hinh_phong
