// The sales screen's order editing: the order discount, VAT and surcharge dialogs, the automatic
// promotion switch and the removal of the customer; the line editor with its keypad and tags,
// the timed-line dialog, and the line-discount dialog with the "%" / "$" chooser. The numbers
// are computed by order/sua_don; every lowering passes the change rules of pos_screen_xoa.cpp.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/sua_don.h"
#include "order/tong_don.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/ty_gia.h"

namespace {

// The colours are read when the string is built, so a field keeps those it was created with. The
// second rule dims the text of a read-only field; suaDongGiamGia sets readOnly while building the
// dialog, before the field is shown.
QString cssO() {
  return QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px 10px;font-size:16px;}"
                        "QLineEdit[readOnly=\"true\"]{color:%4;}")
      .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line()), PosMau::css(PosMau::chu54()));
}

// A number field with its hint and the "$ " before or "%" after it (shown by datKieu).
struct OSo {
  // The struct owns nothing: once oSo has filled the row, w is the parent of the field and both
  // labels and deletes them with itself. Copies of an OSo kept in a lambda are therefore only good
  // while the dialog lives.
  QWidget* w = nullptr;
  QLineEdit* field = nullptr;
  Text* truoc = nullptr;
  Text* sau = nullptr;
  // It is const because it changes the widgets pointed to, not the struct, so lambdas that hold an
  // OSo by value can call it. One of the two signs shows at a time.
  void datKieu(bool phanTram) const {
    truoc->setVisible(!phanTram);
    sau->setVisible(phanTram);
  }
};

// chars: the characters that may be typed (a regular-expression class).
// Enter answers OK when enterOk.
OSo oSo(const QString& name, const QString& text, const QString& hint, const QString& chars, bool enterOk = true) {
  OSo o;
  o.w = new QWidget();
  auto* row = new QHBoxLayout(o.w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  o.truoc = phan_tu::chu(QStringLiteral("$ "), 16, QFont::DemiBold, [] { return PosMau::chu70(); });
  o.sau = phan_tu::chu(QStringLiteral("%"), 16, QFont::DemiBold, [] { return PosMau::chu70(); });
  o.field = new QLineEdit(text);
  o.field->setObjectName(name);
  o.field->setPlaceholderText(hint);
  // The validator limits which characters can be typed, not the shape of the number: "1.2.3" and
  // an empty field both pass. The callers hand the text to sua_don, which reads it and reports
  // errors. chars is placed inside square brackets, so a literal minus in it must be escaped.
  o.field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[%1]*").arg(chars)), o.field));
  o.field->setStyleSheet(cssO());
  o.field->setMinimumWidth(180);
  row->addWidget(o.truoc);
  row->addWidget(o.field, 1);
  row->addWidget(o.sau);
  // Neither sign shows until the caller picks one with datKieu.
  o.truoc->hide();
  o.sau->hide();
  QLineEdit* f = o.field;
  // The field itself is passed to dong, as the surrounding dialog is not known here. The answer is
  // the boolean true, so dialogs that expect a word such as "save" must pass enterOk false.
  if (enterOk) QObject::connect(f, &QLineEdit::returnPressed, f, [f] { mo_nhanh::dong(f, QVariant(true)); });
  // The field has no window yet at this point, so taking the focus is put off to the event loop.
  // With f as the context object the call is dropped if the field is deleted first.
  QMetaObject::invokeMethod(
      f,
      [f] {
        f->setFocus(Qt::OtherFocusReason);
        f->selectAll();
      },
      Qt::QueuedConnection);
  return o;
}

const QString kSoThapPhan = QStringLiteral("0-9.,");
// The C++ string yields \- in the pattern, a literal minus instead of a range, so a negative
// surcharge can be typed.
const QString kSoAm = QStringLiteral("0-9.,\\-");

// The line as a shown quantity and unit price.
CartLine* dongSong(CacBan& cac, qint64 ban, const QString& uid) {
  // Finds a line by table and uid, or gives null when the order or the line is gone. The pointer
  // leads into the order's own list and may dangle once that list changes, so callers copy what
  // they need and look the line up again after a co_await.
  DonBan* d = cac.tim(ban);
  if (!d) return nullptr;
  for (CartLine& l : d->lines)
    if (l.uid == uid) return &l;
  return nullptr;
}

// The 7 default note tags, used when the store has no "tags_note" setting.
QStringList tagMacDinh() {
  // The tags are translated at each call, so they follow the language in use when the editor
  // opens.
  return {NgonNgu::dich("Less spicy"), NgonNgu::dich("Extra spicy"), NgonNgu::dich("Extra ice"), NgonNgu::dich("Less ice"),
          NgonNgu::dich("No onion"),  NgonNgu::dich("Takeaway"),    NgonNgu::dich("Dine in")};
}

NutBam* chipTag(const QString& tag, std::function<void()> onTap) {
  Text* t = phan_tu::chu(tag, 13, QFont::DemiBold, [] { return PosMau::chu70(); });
  t->setContentsMargins(10, 4, 10, 4);
  NutBam* b = phan_tu::nutBam(t, std::move(onTap), 14, 0.8, [] { return PosMau::tile(); });
  b->setObjectName(QStringLiteral("tag_") + tag);
  return b;
}

// Chips in rows of at most per.
QWidget* hangChip(const QList<NutBam*>& chips, int per) {
  auto* w = new QWidget();
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  QHBoxLayout* row = nullptr;
  // With per = 4 and 7 chips, rows start at i = 0 and i = 4, and the stretch is added after i = 3
  // and i = 6. Each row thus gets exactly one stretch, which keeps its chips at their own width on
  // the left. An empty list gives an empty widget.
  for (qsizetype i = 0; i < chips.size(); ++i) {
    if (i % per == 0) {
      row = new QHBoxLayout();
      row->setSpacing(6);
      col->addLayout(row);
    }
    row->addWidget(chips[i]);
    if (i % per == per - 1 || i + 1 == chips.size()) row->addStretch();
  }
  return w;
}

// The line editor's title and "Close".
void suaDongDau(QVBoxLayout* col, QWidget* content, const QString& ten) {
  auto* dau = new QHBoxLayout();
  Text* tieuDe = phan_tu::chu(ten, 18, QFont::Bold, [] { return PosMau::chu(); });
  tieuDe->setSoDong(2);
  tieuDe->setXuongDong(true);
  dau->addWidget(tieuDe, 1);
  // editLine acts only on "delete" and "save", so the word "cancel" ends the edit with nothing
  // changed.
  NutBam* dong = phan_tu::nutChu(QStringLiteral("Close"), false, [content] { mo_nhanh::dong(content, QVariant(QStringLiteral("cancel"))); });
  dau->addWidget(dong, 0, Qt::AlignTop);
  col->addLayout(dau);
}

// The quantity row with its minus and plus; the field, and what sets its text.
QLineEdit* suaDongSoLuong(QVBoxLayout* col, QWidget* content, const std::shared_ptr<sua_don::VaoSuaDong>& v,
                          std::function<void(const QString&)>& datSlRa) {
  auto* slRow = new QHBoxLayout();
  slRow->addWidget(phan_tu::chu(QStringLiteral("Quantity"), 14, QFont::DemiBold, [] { return PosMau::chu70(); }), 1);
  auto* sl = new QLineEdit(v->sl);
  sl->setObjectName(QStringLiteral("soLuong"));
  sl->setAlignment(Qt::AlignCenter);
  sl->setPlaceholderText(QStringLiteral("0"));
  // At most four digits can be typed, so 9999 is the largest quantity entered by hand.
  sl->setMaxLength(4);
  sl->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), sl));
  sl->setStyleSheet(cssO());
  sl->setFixedWidth(110);
  // datSl is copied into the step buttons and the keypad, so it holds the field through a guarded
  // pointer.
  QPointer<QLineEdit> psl(sl);
  // The one setter for quantities that do not come from typing. It stores the text in v first,
  // then shows it if the field differs. The setText fires textChanged, whose handler only stores
  // the text and does not call back here, so there is no loop.
  auto datSl = [v, psl](const QString& t) {
    v->sl = t;
    if (psl && psl->text() != t) {
      psl->setText(t);
      psl->setCursorPosition(int(t.size()));
    }
  };
  QObject::connect(sl, &QLineEdit::textChanged, sl, [v](const QString& t) { v->sl = t; });
  // Enter in the quantity field gives the same answer as the Save button.
  QObject::connect(sl, &QLineEdit::returnPressed, sl, [content] { mo_nhanh::dong(content, QVariant(QStringLiteral("save"))); });
  // The step starts from v->sl as it is at the moment of the tap, so typed digits, keypad digits
  // and steps can be mixed freely.
  NutBam* tru = phan_tu::iconBtn(bieu_tuong::Ma(0xe15b), QString(), [v, datSl] { datSl(sua_don::buocSo(v->sl, -1)); });
  tru->setObjectName(QStringLiteral("truSl"));
  NutBam* cong = phan_tu::iconBtn(bieu_tuong::Ma(0xe145), QString(), [v, datSl] { datSl(sua_don::buocSo(v->sl, 1)); });
  cong->setObjectName(QStringLiteral("congSl"));
  slRow->addWidget(tru);
  slRow->addWidget(sl);
  slRow->addWidget(cong);
  col->addLayout(slRow);
  // Handed out so that the keypad writes through the same setter. The keypad copies it while being
  // built, so this function has to run before suaDongBanPhim; an empty std::function would throw
  // at the first key.
  datSlRa = datSl;
  return sl;
}

// The note and its tag chips.
void suaDongGhiChu(QVBoxLayout* col, const std::shared_ptr<QString>& note, const QStringList& dsTag) {
  col->addWidget(phan_tu::chu(QStringLiteral("Note"), 14, QFont::DemiBold, [] { return PosMau::chu70(); }));
  auto* ghiChu = new QLineEdit(*note);
  ghiChu->setObjectName(QStringLiteral("ghiChuDong"));
  ghiChu->setPlaceholderText(NgonNgu::dich("e.g. less spicy, extra egg… (printed to kitchen)"));
  ghiChu->setStyleSheet(cssO());
  // The shared string follows each change of the field, so editLine can read the note after the
  // dialog's widgets are gone.
  QObject::connect(ghiChu, &QLineEdit::textChanged, ghiChu, [note](const QString& t) { *note = t; });
  col->addWidget(ghiChu);
  // An empty tag list leaves out the chips but keeps the note field.
  if (!dsTag.isEmpty()) {
    QList<NutBam*> chips;
    QPointer<QLineEdit> pg(ghiChu);
    // A chip works on the text now in the field, so tags and typed words combine. It goes through
    // setText, whose textChanged also updates the shared note.
    for (const QString& tag : dsTag)
      chips << chipTag(tag, [pg, tag] {
        if (pg) pg->setText(sua_don::batTag(pg->text(), tag));
      });
    col->addWidget(hangChip(chips, 4));
  }
}

// The quantity keypad.
void suaDongBanPhim(QVBoxLayout* col, const std::shared_ptr<sua_don::VaoSuaDong>& v, const std::function<void(const QString&)>& datSl) {
  // The labels double as the key codes given to phimSo, so changing one here changes what it
  // receives. The last row holds only "0", which stretches over the full width.
  const QList<QStringList> hang{{"7", "8", "9", QStringLiteral("\u232b")}, {"4", "5", "6", "C"}, {"1", "2", "3", "000"}, {"0"}};
  for (const QStringList& h : hang) {
    auto* r = new QHBoxLayout();
    r->setSpacing(6);
    for (const QString& k : h) {
      const bool cam = k == QLatin1String("C");
      Text* t = phan_tu::chu(k, 17, QFont::Bold, [cam] { return cam ? QColor::fromRgba(0xFFFB8C00) : PosMau::chu(); });
      t->setCanh(Qt::AlignCenter);
      // k is captured by value because the loop's reference does not outlive the building of the
      // dialog.
      NutBam* b = phan_tu::nutBam(t, [v, datSl, k] { datSl(sua_don::phimSo(v->sl, k)); }, 10, 0.8, [] { return PosMau::tile(); });
      b->setObjectName(QStringLiteral("phimSl_") + k);
      b->setFixedHeight(42);
      r->addWidget(b, 1);
    }
    col->addLayout(r);
  }
}

// "Remove item" and "Save".
void suaDongNut(QVBoxLayout* col, QWidget* content) {
  auto* nut = new QHBoxLayout();
  Text* xoaChu = phan_tu::chu(QStringLiteral("Remove item"), 15, QFont::DemiBold, [] { return PosMau::loi(); });
  xoaChu->setContentsMargins(14, 0, 14, 0);
  // editLine answers "delete" by calling removeLine, and whatever was typed in the other fields is
  // dropped.
  NutBam* xoa = phan_tu::nutBam(xoaChu, [content] { mo_nhanh::dong(content, QVariant(QStringLiteral("delete"))); }, 12, 0.8);
  xoa->setObjectName(QStringLiteral("Remove item"));
  xoa->setFixedHeight(44);
  nut->addWidget(xoa);
  nut->addStretch();
  NutBam* luu = phan_tu::nutChu(QStringLiteral("Save"), true, [content] { mo_nhanh::dong(content, QVariant(QStringLiteral("save"))); });
  luu->setFixedHeight(44);
  nut->addWidget(luu);
  col->addLayout(nut);
}

// The content in a scroll area no taller than the screen (man) allows, the quantity field
// focused.
QWidget* suaDongCuon(QWidget* content, QLineEdit* sl, const QPointer<QWidget>& man) {
  // The two number fields of suaDongGiamGia have each queued a request for the focus already.
  // Queued calls run in order, so this one, posted last, leaves the focus on the quantity.
  // Building the content after this call would break that.
  QPointer<QLineEdit> psl(sl);
  // The quantity field has the focus; the content scrolls on a short screen.
  QMetaObject::invokeMethod(
      sl,
      [psl] {
        if (!psl) return;
        psl->setFocus(Qt::OtherFocusReason);
        psl->selectAll();
      },
      Qt::QueuedConnection);
  content->setFixedWidth(380);
  auto* cuon = new QScrollArea();
  // The scroll area becomes the owner of the content.
  cuon->setWidget(content);
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
  // The extra 12 pixels leave room for the vertical scroll bar beside the 380 wide content; the
  // horizontal bar is switched off.
  cuon->setFixedWidth(380 + 12);
  content->adjustSize();
  // With a screen 800 high the limit is 740: content of 600 gets 604, content of 900 gets 740 and
  // scrolls. A screen of 340 would give 280, which is raised to 300. If the screen widget is gone,
  // 700 is the limit.
  const int cao = man ? man->height() - 60 : 700;
  cuon->setFixedHeight(std::min(content->sizeHint().height() + 4, std::max(cao, 300)));
  return phan_tu::hopTron(cuon);
}

// The line discount (with its kind when it may be edited) and the unit price; chonKieu: the
// chooser of the discount's kind.
void suaDongGiamGia(QVBoxLayout* col, const std::shared_ptr<sua_don::VaoSuaDong>& v,
                    QWidget* (*chonKieu)(bool percent, std::function<void(bool)> onChange)) {
  auto* duoi = new QHBoxLayout();
  duoi->setSpacing(12);
  auto* cotGiam = new QVBoxLayout();
  auto* giamDau = new QHBoxLayout();
  giamDau->addWidget(phan_tu::chu(v->suaGiam ? QStringLiteral("Line discount") : QStringLiteral("Line discount — not allowed"), 13,
                                  QFont::DemiBold, [on = v->suaGiam] { return on ? PosMau::chu70() : PosMau::chu38(); }),
                     1);
  // enterOk is false because Enter would answer with the boolean true, and editLine compares the
  // answer with the words "delete" and "save". The same holds for the unit price below.
  const OSo og = oSo(QStringLiteral("giamDong"), v->giam, QStringLiteral("0"), kSoThapPhan, false);
  og.datKieu(v->phanTram);
  // Without the right the field still shows the present discount, but it cannot be typed in and
  // the kind chooser is left out, so v keeps its starting values.
  og.field->setReadOnly(!v->suaGiam);
  og.field->setMinimumWidth(0);
  QObject::connect(og.field, &QLineEdit::textChanged, og.field, [v](const QString& t) { v->giam = t; });
  if (v->suaGiam) {
    QPointer<QLineEdit> pf(og.field);
    // Changing the kind empties the value, so that a 10 meant as percent does not turn into 10
    // dollars. v->giam is cleared on its own as well, so it does not depend on the field still
    // being there.
    giamDau->addWidget(chonKieu(v->phanTram, [v, og, pf](bool pt) {
      v->phanTram = pt;
      v->giam.clear();
      if (pf) pf->clear();
      og.datKieu(pt);
    }));
  }
  cotGiam->addLayout(giamDau);
  cotGiam->addWidget(og.w);
  auto* cotGia = new QVBoxLayout();
  Text* nhanGia = phan_tu::chu(v->suaGia ? QStringLiteral("Unit price (edits are audited)") : QStringLiteral("Unit price — not allowed"), 13,
                               QFont::DemiBold, [on = v->suaGia] { return on ? PosMau::chu70() : PosMau::chu38(); });
  nhanGia->setXuongDong(true);
  // The label's width is ignored by the layout, so the long caption wraps inside its half of the
  // row and does not push the discount column aside.
  nhanGia->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  cotGia->addWidget(nhanGia);
  const OSo op = oSo(QStringLiteral("donGia"), v->gia, QString(), kSoThapPhan, false);
  // A unit price is an amount of money in all cases, so the "$ " stays and there is no chooser.
  op.datKieu(false);
  op.field->setReadOnly(!v->suaGia);
  op.field->setMinimumWidth(0);
  QObject::connect(op.field, &QLineEdit::textChanged, op.field, [v](const QString& t) { v->gia = t; });
  cotGia->addWidget(op.w);
  duoi->addLayout(cotGiam, 1);
  duoi->addLayout(cotGia, 1);
  col->addLayout(duoi);
}

}  // namespace

void PosScreenState::doiDon(qint64 ban, const std::function<void()>& update) {
  // The editors fix their table at the start and wait for dialogs in between, so the order being
  // changed need not be the one on screen any more. Their update lambdas capture locals by
  // reference and the results are read right after this call, so update has to run before it
  // returns.
  if (ban == banHienTai) capNhatDon(update);
  else capNhat(update);
}

// ---- the kind chooser ------------------------------------------------------------------------

QWidget* PosScreenState::chonKieuGiam(bool percent, std::function<void(bool)> onChange) {
  // A static member, so the line editor's free helpers can take it as a plain function pointer.
  auto* w = new QWidget();
  w->setObjectName(QStringLiteral("chonKieuGiam"));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // Shared by both chips: their colour functions read it when painting, so one write followed by
  // update() restyles the pair.
  auto chon = std::make_shared<bool>(percent);
  QList<NutBam*> chips;
  for (const bool pt : {true, false}) {
    Text* t = phan_tu::chu(pt ? QStringLiteral("%") : QStringLiteral("$"), 14, QFont::Bold,
                           [chon, pt] { return *chon == pt ? QColor(Qt::white) : PosMau::chu70(); });
    t->setCanh(Qt::AlignCenter);
    t->setFixedSize(40, 30);
    // The tap handler is left empty here because it needs both chips, and the second does not
    // exist yet. It is set in the loop below.
    NutBam* b = phan_tu::nutBam(t, {}, 8, 1, [chon, pt] { return *chon == pt ? PosMau::accent() : PosMau::tile(); });
    b->setObjectName(pt ? QStringLiteral("kieuPt") : QStringLiteral("kieuTien"));
    b->setToolTip(NgonNgu::dich(pt ? QStringLiteral("Discount by percent") : QStringLiteral("Discount by amount")));
    row->addWidget(b);
    chips << b;
  }
  for (qsizetype i = 0; i < chips.size(); ++i) {
    // The chips were made in the order true, false, so index 0 is the percent chip. The two loops
    // must keep the same order.
    const bool pt = i == 0;
    QList<QPointer<NutBam>> all;
    for (NutBam* c : chips) all << c;
    // onChange runs on each tap, also on the chip already chosen. It comes last, so it sees the
    // new choice in place.
    chips[i]->setOnTap([chon, pt, onChange, all] {
      *chon = pt;
      for (const QPointer<NutBam>& c : all)
        if (c) c->update();
      if (onChange) onChange(pt);
    });
  }
  return w;
}

// ---- order-level values ----------------------------------------------------------------------

QCoro::Task<> PosScreenState::editDiscount() {
  // The screen may be deleted while the coroutine waits. After each co_await self is tested before
  // any member is touched, and hien_ is tested too before anything is shown or changed.
  QPointer<PosScreenState> self(this);
  // The table is fixed now: switching tables while the dialog is open must not send the discount
  // to another order.
  const qint64 T = banHienTai;
  auto allow = choPhep(caiDatQuan.giamGia(), QStringLiteral("discount"));
  if (!co_await allow || !self || !self->hien_) co_return;
  const DonBan* d = cac().tim(T);
  // A missing order counts as one without a discount.
  auto [pt0, text0] = sua_don::batDauGiamCaDon(d ? d->disc : std::nullopt, d ? d->discAmt : std::nullopt);
  struct Hop {
    bool pt;
    QString text;
  };
  // The widgets are gone when the answer is read, so kind and text live in a shared struct that
  // both the dialog and the coroutine hold.
  auto h = std::make_shared<Hop>(Hop{pt0, text0});
  auto ask = dialog(QStringLiteral("Order discount"), [h]() -> QWidget* {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("hopGiamCaDon"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    const OSo o = oSo(QStringLiteral("giamCaDon"), h->text, QStringLiteral("0"), kSoThapPhan);
    o.datKieu(h->pt);
    QLineEdit* f = o.field;
    QObject::connect(f, &QLineEdit::textChanged, f, [h](const QString& t) { h->text = t; });
    QPointer<QLineEdit> pf(f);
    col->addWidget(chonKieuGiam(h->pt, [h, o, pf](bool pt) {
      h->pt = pt;
      h->text.clear();
      if (pf) pf->clear();
      o.datKieu(pt);
    }), 0, Qt::AlignLeft);
    col->addWidget(o.w);
    box->setMinimumWidth(320);
    return box;
  });
  const std::optional<bool> ok = co_await ask;
  // Only an explicit true goes on; no answer and false both leave the order as it was.
  if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
  // The total is worked out after the dialog, from the order as it stands now, because lines may
  // have changed while it was open.
  const std::optional<TongDon> tong = TongDon::tinh(self->dauVaoTong(T));
  if (!tong) {
    self->snack(NgonNgu::dich("The amount of this order is too large."));
    co_return;
  }
  const sua_don::GiamCaDon g = sua_don::tinhGiamCaDon(h->text, h->pt, tong->subtotal, tong->giamDong, tong->giamCaDon);
  if (g.loi) {
    self->snack(NgonNgu::dich(*g.loi));
    co_return;
  }
  // A discount that does not grow is applied without asking the change rules. A larger one takes
  // money off the bill, so it must pass them first.
  if (g.tang) {
    auto rule = self->duocBotTienCaDon(QStringLiteral("give an order discount"), T);
    if (!co_await rule || !self || !self->hien_) co_return;
  }
  self->doiDon(T, [&] {
    DonBan& don = self->cac().cua(T);
    // Percent and amount exclude each other: setting one resets the other, so an order never
    // leaves here with both. An amount of 0 is stored as no discount at all.
    if (g.phanTram) {
      don.disc = g.p;
      don.discAmt.reset();
    } else {
      don.disc.reset();
      if (g.a > 0) don.discAmt = g.a;
      else don.discAmt.reset();
    }
  });
  // The record is written after the change, with the table's current order code.
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  ct.newV = g.phanTram ? soGon(g.p) + QLatin1Char('%') : QStringLiteral("$") + m(g.a);
  auto record = self->log(QStringLiteral("discount_override"), ct);
  co_await record;
}

QCoro::Task<> PosScreenState::editVat() {
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  auto allow = choPhep(caiDatQuan.giamGia(), QStringLiteral("change VAT"));
  if (!co_await allow || !self || !self->hien_) co_return;
  // Checked before the dialog opens, so an order that fails this test never shows the field.
  if (!self->trongHanSua(T)) co_return;
  // The rate comes from the inputs of the total, not from the order's own vat field, so the dialog
  // starts from the rate the total uses.
  const double vatPct = self->dauVaoTong(T).vatPct();
  auto text = std::make_shared<QString>(sua_don::chuVat(vatPct));
  auto ask = self->dialog(QStringLiteral("VAT (%)"), [text]() -> QWidget* {
    const OSo o = oSo(QStringLiteral("vat"), *text, NgonNgu::dich("e.g. 10"), kSoThapPhan);
    o.datKieu(true);
    QObject::connect(o.field, &QLineEdit::textChanged, o.field, [text](const QString& t) { *text = t; });
    o.w->setMinimumWidth(300);
    return o.w;
  });
  const std::optional<bool> ok = co_await ask;
  if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
  const std::optional<double> vat = sua_don::docVat(*text);
  if (!vat) {
    self->snack(NgonNgu::dich(sua_don::kLoiPhanTram));
    co_return;
  }
  const double v = *vat;
  // Compared with the rate in force now, not with vatPct read before the dialog. Going from 10 to
  // 8 asks the rules; from 8 to 10, or staying at 10, does not.
  if (v < self->dauVaoTong(T).vatPct()) {
    auto rule = self->duocBotTienCaDon(QStringLiteral("lower the VAT"), T);
    if (!co_await rule || !self || !self->hien_) co_return;
  }
  self->doiDon(T, [&] { self->cac().cua(T).vat = v; });
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  ct.newV = sua_don::soLog(v) + QLatin1Char('%');
  auto record = self->log(QStringLiteral("vat_override"), ct);
  co_await record;
}

QCoro::Task<> PosScreenState::editSurcharge() {
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  const double cu = dauVaoTong(T).surcharge;
  auto text = std::make_shared<QString>(sua_don::chuPhuThu(cu));
  auto ask = dialog(QStringLiteral("Surcharge"), [text]() -> QWidget* {
    // kSoAm lets a minus be typed, which the other number fields do not accept.
    const OSo o = oSo(QStringLiteral("phuThu"), *text, NgonNgu::dich("e.g. 1.00 (service fee, delivery…)"), kSoAm);
    o.datKieu(false);
    QObject::connect(o.field, &QLineEdit::textChanged, o.field, [text](const QString& t) { *text = t; });
    o.w->setMinimumWidth(320);
    return o.w;
  });
  const std::optional<bool> ok = co_await ask;
  if (!self || !self->hien_ || ok != std::optional<bool>(true)) co_return;
  const std::optional<double> phuThu = sua_don::docPhuThu(*text);
  if (!phuThu) {
    self->snack(NgonNgu::dich(sua_don::kLoiTien));
    co_return;
  }
  const double v = *phuThu;
  // Read afresh, as cu may be out of date by now. From 2 to 1, or from 0 to -1, counts as lowering
  // and asks the rules; from 1 to 2 does not.
  if (v < self->dauVaoTong(T).surcharge) {
    auto rule = self->duocBotTienCaDon(QStringLiteral("lower the surcharge"), T);
    if (!co_await rule || !self || !self->hien_) co_return;
  }
  self->doiDon(T, [&] { self->cac().cua(T).surcharge = v; });
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  ct.amount = v;
  auto record = self->log(QStringLiteral("surcharge"), ct);
  co_await record;
}

QCoro::Task<> PosScreenState::doiKm() {
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  const DonBan* d = cac().tim(T);
  // tat is the new state: true switches the promotion off. A table without an order counts as
  // having it on.
  const bool tat = !(d && d->kmOff);
  // Taken before the switch, because afterwards the total no longer holds the promotion's name and
  // amount that the record needs.
  const TongDon truoc = TongDon::tinh(dauVaoTong(T)).value_or(TongDon());  // none: no promotion applied
  // Only switching on asks for permission, as it is the direction that can take money off the
  // order.
  if (!tat) {
    auto allow = choPhep(caiDatQuan.giamGia(), QStringLiteral("apply a promotion"));
    if (!co_await allow || !self || !self->hien_) co_return;
  }
  self->doiDon(T, [&] { self->cac().cua(T).kmOff = tat; });
  auto save = self->luuBan(T);
  co_await save;
  // Only self is tested here, not hien_: the switch is already made and saved, so the record is
  // written even if the screen is no longer shown.
  if (!self) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  if (tat) {
    const QString ten = truoc.kmBan ? truoc.kmBan->khuyenMai.name : QString();
    ct.newV = ten + QStringLiteral(" \u2212") + m(truoc.kmBan ? truoc.giamKm : 0);
  } else {
    // Worked out again with the promotion allowed, to name the one that applies now. The name
    // stays empty when none applies or the total cannot be computed.
    const TongDon sau = TongDon::tinh(self->dauVaoTong(T)).value_or(TongDon());
    ct.newV = sau.kmBan ? sau.kmBan->khuyenMai.name : QString();
  }
  auto record = self->log(tat ? QStringLiteral("promotion_off") : QStringLiteral("promotion_on"), ct);
  co_await record;
}

void PosScreenState::boKhach(qint64 ban) {
  // Called before the resets, while the order still carries its customer. It is not awaited, so
  // the customer disappears from the order without waiting for it to finish.
  app::chayNen(hoanDiemBan(ban));
  if (DonBan* d = cac().tim(ban)) {
    // The three fields describe one customer and are cleared together.
    d->customer.reset();
    d->khachId.reset();
    d->khachNhom.reset();
  }
}

// ---- the line editor -------------------------------------------------------------------------

QCoro::Task<> PosScreenState::editLine(CartLine line) {
  // A timed line has its own dialog, with a timer to stop or resume in place of a quantity to
  // type.
  if (line.coTinhGio()) {
    auto timed = suaDongGio(std::move(line));
    co_await timed;
    co_return;
  }
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  // There may be no session, in which case only the store's settings count. A manager may edit
  // price and discount whatever the settings say.
  const bool quanLy = phien() && phien()->laQuanLy();
  const bool suaGia = caiDatQuan.suaGia() || quanLy;
  const bool suaGiam = caiDatQuan.giamGia() || quanLy;
  const std::optional<QStringList> tags = caiDatQuan.tagsNote(line.productId);
  // A missing setting gives the default tags, while a setting with an empty list is respected and
  // shows no chips.
  const QStringList dsTag = tags ? *tags : tagMacDinh();
  // Shared with the dialog, whose fields write into it on each change. The coroutine reads it
  // after the dialog has closed.
  auto v = std::make_shared<sua_don::VaoSuaDong>(sua_don::batDauSua(line, suaGia, suaGiam));
  auto note = std::make_shared<QString>(line.note);
  const QString ten = line.name;
  const QPointer<QWidget> man(screen_);
  auto ask = mo_nhanh::hopThoai(
      [v, note, ten, dsTag, man](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("hopSuaDong"));
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        suaDongDau(col, content, ten);
        // Filled by suaDongSoLuong and then copied by the keypad, so the order of these calls
        // matters.
        std::function<void(const QString&)> datSl;
        QLineEdit* sl = suaDongSoLuong(col, content, v, datSl);
        suaDongGhiChu(col, note, dsTag);
        suaDongBanPhim(col, v, datSl);
        suaDongGiamGia(col, v, &PosScreenState::chonKieuGiam);
        suaDongNut(col, content);
        return suaDongCuon(content, sl, man);
      },
      screen_, true);
  const std::optional<QVariant> r = co_await ask;
  if (!self || !self->hien_ || !r) co_return;
  const QString tl = r->toString();
  if (tl == QLatin1String("delete")) {
    auto job = self->removeLine(line);
    co_await job;
    co_return;
  }
  if (tl != QLatin1String("save")) co_return;
  // The line passed in is a copy from when the editor opened. The live one is looked up again, and
  // if it has been removed meanwhile there is nothing to save.
  const CartLine* cur = dongSong(self->cac(), T, line.uid);
  if (!cur) co_return;
  const CartLine truoc = *cur;
  // Old and new values are compared on the line as it is now, so a change made while the dialog
  // was open is taken into account.
  const sua_don::SuaDong s = sua_don::tinhSuaDong(truoc, *v);
  if (s.loi) {
    self->snack(NgonNgu::dich(*s.loi));
    co_return;
  }
  if (s.canLuat()) {
    auto rule = self->duocBotDon(s.daGuiBep, s.trenBill, s.viec, T);
    if (!co_await rule || !self || !self->hien_) co_return;
  }
  // Stock is asked only for the added part: going from 2 to 5 asks for 3 more.
  if (s.slThem && !self->conHang(truoc.variationId, truoc.name, s.qty - truoc.qty)) co_return;
  CartLine sau = truoc;
  bool coDong = false;
  self->doiDon(T, [&] {
    // Looked up once more, since the rule question may have let the order change. coDong tells the
    // code after doiDon whether the line was still there; if not, nothing is recorded.
    CartLine* l = dongSong(self->cac(), T, line.uid);
    if (!l) return;
    l->qty = s.qty;
    l->note = note->trimmed();
    l->giamPt = s.giamPt;
    l->giamTien = s.giamTien;
    l->price = s.price;
    // The copy keeps the saved values for the records below, which wait in between and must not
    // hold a pointer into the order.
    sau = *l;
    coDong = true;
  });
  if (!coDong) co_return;
  const std::optional<QString> maDon = self->cac().cua(T).code;
  // The old price in the record is the one the editor was opened with.
  if (sau.price != line.price) {
    nhat_ky_don::ChiTiet ct;
    ct.ban = T;
    ct.maDon = maDon;
    ct.item = sau.name;
    ct.oldV = m(line.price);
    ct.newV = m(sau.price);
    auto record = self->log(QStringLiteral("price_override"), ct);
    co_await record;
    if (!self) co_return;
  }
  // Recorded whenever the saved line carries a discount, whether or not this edit changed it. The
  // percent is added only for a percent discount; the amount is given in both cases.
  if (sau.reduction() > 0) {
    nhat_ky_don::ChiTiet ct;
    ct.ban = T;
    ct.maDon = maDon;
    ct.item = sau.name;
    ct.amount = sau.reduction();
    if (sau.giamPt > 0) ct.newV = soGon(sau.giamPt) + QLatin1Char('%');
    auto record = self->log(QStringLiteral("line_discount"), ct);
    co_await record;
    if (!self) co_return;
  }
  // Lowering the quantity is recorded as a partial removal: from 5 to 3, the call gets 3 and then
  // 5.
  if (s.slBot) {
    auto record = self->ghiXoaMon(T, sau, QStringLiteral("sua_sl"), s.qty, truoc.qty);
    co_await record;
  }
}

QCoro::Task<> PosScreenState::suaDongGio(CartLine line) {
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  CartLine* live = dongSong(cac(), T, line.uid);
  if (!live) co_return;
  // Brings the line up to the present before it is copied, so the dialog shows current figures.
  // The order is redrawn only when this changed something.
  if (live->capNhatGio(QDateTime::currentDateTime())) veDon();
  const CartLine l = *live;
  // A line without an end time is still running.
  const bool chay = !l.gioKetThuc;
  const QString donVi = l.luatGio && !l.luatGio->t.isEmpty() ? l.luatGio->t : NgonNgu::dich("unit");
  // The text is built once and does not tick while the dialog is open. With quantity 3, price 2
  // and a reduction of 1 it ends in 5.
  QString text = l.moTaGio() + QLatin1Char('\n') + QString::number(l.qty) + QStringLiteral(" \u00d7 ") + donVi +
                 QStringLiteral(" \u00d7 ") + m(l.price) + QStringLiteral(" = ") + m(l.price * double(l.qty) - l.reduction());
  if (!chay) text += QStringLiteral("\n\n") + NgonNgu::dich("Stopped. Resume continues from now (the stopped time is not charged).");
  const QString ten = l.name;
  auto ask = mo_nhanh::hopThoai(
      [ten, text, chay](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("hopDongGio"));
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        col->addWidget(phan_tu::chu(ten, 18, QFont::Bold, [] { return PosMau::chu(); }));
        auto* body = new Text();
        // Escaping comes first: done after the line breaks it would turn the <br> tags into
        // visible text, and without it a unit name with markup characters would be read as HTML.
        body->setSpan(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        body->setObjectName(QStringLiteral("chuDongGio"));
        body->setCo(15);
        body->setXuongDong(true);
        body->setMau([] { return PosMau::chu70(); });
        col->addWidget(body);
        auto* nut = new QHBoxLayout();
        Text* xoaChu = phan_tu::chu(QStringLiteral("Remove"), 15, QFont::DemiBold, [] { return PosMau::loi(); });
        xoaChu->setContentsMargins(14, 0, 14, 0);
        NutBam* xoa = phan_tu::nutBam(xoaChu, [content] { mo_nhanh::dong(content, QVariant(QStringLiteral("delete"))); }, 12, 0.8);
        xoa->setObjectName(QStringLiteral("Remove"));
        xoa->setFixedHeight(44);
        nut->addWidget(xoa);
        nut->addStretch();
        nut->addWidget(phan_tu::nutChu(QStringLiteral("Close"), false, [content] { mo_nhanh::dong(content); }));
        // The action is fixed from the state seen at opening and sent as a word, so the button
        // does what its label says and is not a blind toggle.
        const QString tl = chay ? QStringLiteral("stop") : QStringLiteral("resume");
        NutBam* chinh = phan_tu::nutChu(chay ? QStringLiteral("Stop timer") : QStringLiteral("Resume timer"), true,
                                        [content, tl] { mo_nhanh::dong(content, QVariant(tl)); });
        chinh->setObjectName(tl);
        nut->addWidget(chinh);
        col->addLayout(nut);
        content->setFixedWidth(400);
        return phan_tu::hopTron(content);
      },
      screen_, true);
  const std::optional<QVariant> r = co_await ask;
  if (!self || !self->hien_ || !r) co_return;
  const QString tl = r->toString();
  if (tl == QLatin1String("delete")) {
    auto job = self->removeLine(line);
    co_await job;
    co_return;
  }
  // Close sends no value, so it ends here.
  if (tl != QLatin1String("stop") && tl != QLatin1String("resume")) co_return;
  // One moment is used for the change and for both descriptions, so the old and new texts in the
  // record differ by the stop or resume alone, not by time passing between the calls.
  const QDateTime now = QDateTime::currentDateTime();
  QString truoc, sau;
  bool coDong = false;
  self->doiDon(T, [&] {
    CartLine* x = dongSong(self->cac(), T, line.uid);
    if (!x) return;
    // Must be read before the timer is changed; afterwards the old description can no longer be
    // had.
    truoc = x->moTaGio(now);
    if (tl == QLatin1String("stop")) sua_don::dungGio(*x, now);
    else sua_don::tiepGio(*x, now);
    sau = x->moTaGio(now);
    coDong = true;
  });
  if (!coDong) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  ct.item = line.name;
  ct.oldV = truoc;
  ct.newV = sau;
  auto record = self->log(tl == QLatin1String("stop") ? QStringLiteral("timer_stop") : QStringLiteral("timer_resume"), ct);
  co_await record;
}

// ---- the line discount -----------------------------------------------------------------------

QCoro::Task<> PosScreenState::suaGiamDong(CartLine line) {
  // editLine passes timed lines on to suaDongGio, so they get the timer dialog from here as well.
  if (line.coTinhGio()) {
    auto edit = editLine(std::move(line));
    co_await edit;
    co_return;
  }
  QPointer<PosScreenState> self(this);
  const qint64 T = banHienTai;
  auto allow = choPhep(caiDatQuan.giamGia(), QStringLiteral("discount"));
  if (!co_await allow || !self || !self->hien_) co_return;
  const CartLine* cur = dongSong(self->cac(), T, line.uid);
  if (!cur) co_return;
  // A copy for the dialog, which outlives the pointer's validity. Its price and quantity feed the
  // preview, while the saved discount is worked out again from the live line.
  const CartLine l = *cur;
  const double thanhTien = l.price * double(l.qty);
  struct Hop {
    bool pt;
    QString text;
  };
  // True only for a discount given as an amount. A line at 10 percent opens as "%", one with an
  // amount of 5 opens as "$" with that amount, and one without a discount opens as "%" with an
  // empty field.
  const bool tien = l.giamPt <= 0 && l.reduction() > 0;
  auto h = std::make_shared<Hop>(Hop{!tien, l.giamPt > 0 ? soGon(l.giamPt) : l.reduction() > 0 ? soGon(l.reduction()) : QString()});
  auto ask = mo_nhanh::hopThoai(
      [h, l, thanhTien](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("hopGiamDong"));
        content->setFixedWidth(320);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        Text* tieuDe = phan_tu::chu(NgonNgu::dich("Line discount") + QStringLiteral(" \u00b7 ") + l.name, 17, QFont::Bold, [] { return PosMau::chu(); });
        tieuDe->setSoDong(2);
        tieuDe->setXuongDong(true);
        col->addWidget(tieuDe);
        Text* dong = phan_tu::chu(QString::number(l.qty) + QStringLiteral(" \u00d7 ") + TyGia::coKyHieu(l.price) + QStringLiteral(" = ") +
                                      TyGia::coKyHieu(thanhTien),
                                  14, QFont::Normal, [] { return PosMau::chu70(); });
        col->addWidget(dong);
        const OSo o = oSo(QStringLiteral("giamDong"), h->text, QStringLiteral("0"), kSoThapPhan);
        o.datKieu(h->pt);
        Text* xem = phan_tu::chu(QString(), 14, QFont::DemiBold, [] { return PosMau::chu54(); });
        xem->setObjectName(QStringLiteral("xemGiam"));
        QPointer<Text> px(xem);
        // Redraws the preview from the shared kind and text. For a line worth 20 and a discount of
        // 2 it shows a line total of 18; at 0 or less it says there is no discount.
        auto ve = [h, px, thanhTien] {
          if (!px) return;
          const double g = sua_don::tienGiamDong(thanhTien, sua_don::docGiam(h->text), h->pt);
          if (g > 0) {
            px->setText(ngon_ngu::tr("Discount {0} · Line total {1}", {TyGia::coKyHieu(g), TyGia::coKyHieu(thanhTien - g)}));
            px->setMau([] { return PosMau::accent(); });
          } else {
            px->setText(QStringLiteral("No discount"));
            px->setMau([] { return PosMau::chu38(); });
          }
        };
        // Run once by hand, because textChanged does not fire for the text the field was created
        // with.
        ve();
        QObject::connect(o.field, &QLineEdit::textChanged, o.field, [h, ve](const QString& t) {
          h->text = t;
          ve();
        });
        QPointer<QLineEdit> pf(o.field);
        col->addWidget(chonKieuGiam(h->pt, [h, o, pf, ve](bool pt) {
          // The kind is set before the field is cleared, because clearing fires textChanged and so
          // redraws the preview with the new kind.
          h->pt = pt;
          h->text.clear();
          if (pf) pf->clear();
          o.datKieu(pt);
          ve();
        }), 0, Qt::AlignLeft);
        col->addWidget(o.w);
        col->addWidget(xem);
        auto* nut = new QHBoxLayout();
        nut->addStretch();
        nut->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [content] { mo_nhanh::dong(content, QVariant(false)); }));
        nut->addWidget(phan_tu::nutChu(QStringLiteral("OK"), true, [content] { mo_nhanh::dong(content, QVariant(true)); }));
        col->addLayout(nut);
        return phan_tu::hopTron(content);
      },
      screen_, true);
  const std::optional<QVariant> r = co_await ask;
  // Cancel answers false and a dismissed dialog may answer nothing; both stop here. Enter in the
  // field answers true, the same as OK.
  if (!self || !self->hien_ || !r || !r->toBool()) co_return;
  const CartLine* now = dongSong(self->cac(), T, line.uid);
  if (!now) co_return;
  const sua_don::GiamDong g = sua_don::tinhGiamDong(*now, h->text, h->pt);
  if (g.loi) {
    self->snack(NgonNgu::dich(*g.loi));
    co_return;
  }
  // Only a larger discount has to pass the rules. now is read before the wait and not used after
  // it; the update below finds the line again.
  if (g.tang) {
    auto rule = self->duocBotDon(now->sentQty > 0, now->billQty > 0, QStringLiteral("lower the price of an item"), T);
    if (!co_await rule || !self || !self->hien_) co_return;
  }
  // Stays empty when the line has gone by the time of the update, which the test after doiDon
  // uses.
  std::optional<CartLine> sau;
  self->doiDon(T, [&] {
    CartLine* x = dongSong(self->cac(), T, line.uid);
    if (!x) return;
    x->giamPt = g.giamPt;
    x->giamTien = g.giamTien;
    sau = *x;
  });
  // Taking the discount away is applied to the order but leaves no discount record, since there is
  // no amount to report.
  if (!sau || sau->reduction() <= 0) co_return;
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = self->cac().cua(T).code;
  ct.item = sau->name;
  ct.amount = sau->reduction();
  if (sau->giamPt > 0) ct.newV = soGon(sau->giamPt) + QLatin1Char('%');
  auto record = self->log(QStringLiteral("line_discount"), ct);
  co_await record;
}
