/*
 * Runs the customer return dialog: an invoice is looked up, the quantities to take back are chosen
 * line by line, and the return is sent with a reason and an approval password. The choices live in
 * s_, and the drawing methods only read it: veHoaDon() rebuilds the invoice part, veDong()
 * refreshes one row, and veLai() refreshes the error, the buttons and the refund text. tim() and
 * ghi() are the two requests; s_.ban keeps them apart, and dangGhi_ tells which one is running.
 * With a TraHangCho the return goes through that store, otherwise straight to the API. A recorded
 * return closes the dialog with the server's answer, which moTraHang() hands to its caller.
 */
#include "screens/payment/tra_hang.h"

#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "order/tim_hoa_don.h"
#include "payment/tra_hang_cho.h"
#include "screens/hotel/bieu_tuong_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using man_hinh_phong::Nut;

namespace {
// Shown in two cases: ghi() ended without a known outcome, or tim() found an earlier return of
// this invoice still waiting in the store. The English text is also what is passed to the
// translation.
const QString kChuaRo = QStringLiteral("The server did not answer, so this return may already be recorded. Press “Record the return” again: it is never recorded twice.");
}  // namespace

namespace {

Text* chuTra(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}

// Empties a layout, its widgets going later (one of them may be the sender of this change).
void xoaHet(QVBoxLayout* l) {
  // takeAt() hands the item over to the caller, so it is deleted here; deleting an item does not
  // delete its widget, which is handled apart. Only widgets placed directly in the layout are
  // removed, not those inside a nested layout.
  while (QLayoutItem* it = l->takeAt(0)) {
    if (QWidget* w = it->widget()) {
      // Deletion waits for the event loop, so without hiding, the old widget would stay visible
      // beside its replacement until then.
      w->hide();
      w->deleteLater();
    }
    delete it;
  }
}

// A small square stepper button; inert and faded while it may not be used.
NutBam* nutBuoc(bieu_tuong::Ma icon, const QString& name) {
  // Made without a tap; batNut() later sets the tap and finds the opacity effect installed here to
  // fade the button.
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(6, 6, 6, 6);
  l->addWidget(phan_tu::icon(icon, [] { return PosMau::chu(); }, 18));
  NutBam* n = phan_tu::nutBam(box, {}, 8, 1, [] { return PosMau::tile(); });
  n->setObjectName(name);
  n->setFixedSize(34, 34);
  n->setGraphicsEffect(new QGraphicsOpacityEffect(n));
  return n;
}

// An empty function means "off": faded to 0.35, plain arrow, no tap. The function is tested for
// the opacity and the cursor before it is moved away in the last line; moving it earlier would
// make both tests unreliable.
void batNut(NutBam* n, std::function<void()> tap) {
  if (auto* eff = qobject_cast<QGraphicsOpacityEffect*>(n->graphicsEffect())) eff->setOpacity(tap ? 1.0 : 0.35);
  n->setCursor(tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  n->setOnTap(std::move(tap));
}

}  // namespace

// api is kept by reference and cho as a plain pointer, so both must outlive the dialog. cho may be
// null; then ghi() sends without storing and tim() does not ask for a waiting return.
TraHang::TraHang(PosApi& api, std::optional<qint64> userId, TraHangCho* cho, QWidget* parent)
    : QWidget(parent), api_(api), userId_(userId), cho_(cho) {
  setObjectName(QStringLiteral("hopTraHang"));
  auto* body = new QWidget();
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(18, 14, 18, 16);
  col->setSpacing(8);

  // The search row.
  auto* tim = new QHBoxLayout();
  tim->setSpacing(10);
  man_hinh_phong::TuyChonO tc;
  tc.tuDong = true;
  tim->addWidget(man_hinh_phong::oNhap(oTim_, QStringLiteral("Invoice number — type it or scan the barcode on the bill"), tc), 1);
  oTim_->setObjectName(QStringLiteral("oTimHd"));
  QPointer<TraHang> self(this);
  nutTim_ = new Nut(QStringLiteral("Find"), [self] {
    if (self) app::chayNen(self->tim());
  }, true, false, bieu_tuong::Ma::tim);
  tim->addWidget(nutTim_, 0, Qt::AlignBottom);
  col->addLayout(tim);
  // Enter looks up at once, but never while a request runs: a look-up would swap the invoice and
  // the request id of a return being recorded.
  connect(oTim_, &QLineEdit::returnPressed, this, [self] {
    if (self && !self->s_.ban) app::chayNen(self->tim());
  });

  // The error text.
  loiCho_ = new QVBoxLayout();
  loiCho_->setContentsMargins(0, 0, 0, 0);
  col->addLayout(loiCho_);

  // The invoice found: its lines and choices (rebuilt at each look-up), then the reason, the
  //    password and the estimate.
  hoaDonCho_ = new QVBoxLayout();
  hoaDonCho_->setContentsMargins(0, 0, 0, 0);
  hoaDonCho_->setSpacing(8);
  col->addLayout(hoaDonCho_);
  form_ = new QWidget();
  auto* fc = new QVBoxLayout(form_);
  fc->setContentsMargins(0, 0, 0, 0);
  fc->setSpacing(8);
  fc->addWidget(man_hinh_phong::oNhap(oLyDo_, QStringLiteral("Reason")));
  oLyDo_->setObjectName(QStringLiteral("oLyDo"));
  fc->addWidget(man_hinh_phong::oNhap(oMatKhau_, QStringLiteral("Approval password (Paid orders)")));
  oMatKhau_->setObjectName(QStringLiteral("oMatKhau"));
  oMatKhau_->setEchoMode(QLineEdit::Password);
  // Set after setEchoMode(), because QLineEdit sets this same attribute again whenever its echo
  // mode changes.
  oMatKhau_->setAttribute(Qt::WA_InputMethodEnabled, false);
  uocTinh_ = chuTra(QString(), 13, QFont::Normal, [] { return PosMau::chu54(); });
  uocTinh_->setObjectName(QStringLiteral("uocTinh"));
  uocTinh_->setXuongDong(true);
  fc->addWidget(uocTinh_);
  form_->hide();
  col->addWidget(form_);

  // The buttons.
  auto* huy = new Nut(QStringLiteral("Cancel"), [self] {
    if (self) mo_nhanh::dong(self);
  });
  nutGhi_ = new Nut(QStringLiteral("Record the return"), [self] {
    if (self) app::chayNen(self->ghi());
  }, true);
  nutGhi_->hide();
  QWidget* f = man_hinh_phong::khung(QStringLiteral("Customer return"), body, {huy, nutGhi_}, 660);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(f);
  // Needed once before any look-up: it puts the buttons and the refund text into the state of a
  // dialog without an invoice.
  veLai();
}


// Looks up the typed invoice and then asks the store whether a return of it is still waiting. The
// screen is redrawn before the request, to show the running state, and again at the end, whether
// it succeeded or failed.
QCoro::Task<> TraHang::tim() {
  QPointer<TraHang> self(this);
  const QString text = oTim_->text().trimmed();
  if (!s_.batDauTim(text)) co_return;
  veHoaDon();
  veLai();
  PosApi& api = api_;
  std::optional<Json> data;
  std::exception_ptr loi;
  try {
    auto job = api.timHoaDonTra(text);
    data = co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  // The dialog can be closed during any wait, which destroys it; from here on members are reached
  // only through self, and only after this test.
  if (!self) co_return;
  // Moving the content out leaves the optional itself filled, so the test of data below still
  // means "the look-up succeeded"; the invoice is then read from s_.hoaDon.
  if (data) self->s_.nhanHoaDon(std::move(*data));
  else self->s_.baoLoi(loi);
  // A return of this invoice sent before whose answer was never seen: recording again goes
  // under its request id, so that it is never recorded twice.
  if (data && self->cho_) {
    try {
      auto job = self->cho_->choCuaHoaDon(doc_json::giaTri(*self->s_.hoaDon, "id"));
      const std::optional<TraHangCho::Muc> m = co_await job;
      if (!self) co_return;
      if (m) {
        self->s_.maYeuCau = m->req;
        self->s_.loi = NgonNgu::dich(kChuaRo);
      }
    } catch (const std::exception&) {
    }
  }
  // Released only after the store has answered: ghi() refuses to start while ban is set, so it
  // cannot go out before the waiting request id has been taken over.
  self->s_.ban = false;
  self->veHoaDon();
  self->veLai();
}

// Checks the form, freezes the request body, marks the dialog busy, sends, and then either closes
// with the answer or shows why not. On failure the invoice rows and typed fields stay as they are,
// so the user can press again without starting over.
QCoro::Task<> TraHang::ghi() {
  QPointer<TraHang> self(this);
  if (s_.ban || !s_.coGhi()) co_return;
  // The password stays in the request; it is never logged or kept.
  const QString lyDo = oLyDo_->text();
  if (const std::optional<QString> thieu = s_.kiem(lyDo, oMatKhau_->text())) {
    s_.loi = thieu;
    veLai();
    co_return;
  }
  // Built before the first wait, so later typing in the form cannot change a return already on its
  // way.
  const Json body = s_.than(lyDo, oMatKhau_->text(), userId_);
  s_.ban = true;
  s_.loi.reset();
  // ban alone would also describe a look-up; this flag makes veLai() show the progress on "Record
  // the return" rather than on "Find".
  dangGhi_ = true;
  veLai();
  PosApi& api = api_;
  std::optional<Json> kq;
  std::exception_ptr loi;
  bool chuaRo = false;
  std::optional<QString> khongLuu;
  if (TraHangCho* cho = cho_) {
    // Kept on disk before it leaves; an unknown outcome is asked again with the same id.
    auto job = cho->ghi(QPointer<PosApi>(&api), body);
    const TraHangCho::KetQua r = co_await job;
    // Only daGhi carries an answer; every other outcome brings an exception. chuaRo and khongLuu
    // are also remembered, because their messages replace the general error text below.
    if (r.kieu == TraHangCho::KetQua::daGhi) kq = r.ketQua;
    else loi = r.loi;
    chuaRo = r.kieu == TraHangCho::KetQua::chuaRo;
    if (r.kieu == TraHangCho::KetQua::khongLuu) {
      // An exception_ptr can only be read by throwing it again, and it must not be null here. An
      // exception of an unknown type gives an empty text, yet khongLuu is still filled, so the
      // "could not keep" message is chosen all the same.
      try {
        std::rethrow_exception(r.loi);
      } catch (const std::exception& e) {
        khongLuu = QString::fromUtf8(e.what());
      } catch (...) {
        khongLuu = QString();
      }
    }
  } else {
    try {
      auto job = api.traHang(body);
      kq = co_await job;
    } catch (...) {
      loi = std::current_exception();
    }
  }
  if (!self) co_return;
  self->s_.ban = false;
  self->dangGhi_ = false;
  if (kq) {
    mo_nhanh::dong(self, QVariant::fromValue(*kq));
    co_return;
  }
  // The general text is set first and the specific ones overwrite it, so this order matters. The
  // two specific cases exclude each other, since both come from the single value r.kieu.
  self->s_.baoLoi(loi);
  // Not "not done": the request id stays, and pressing again finds out.
  if (chuaRo) self->s_.loi = NgonNgu::dich(kChuaRo);
  if (khongLuu) self->s_.loi = ngon_ngu::tr("Not recorded: this terminal could not keep the return ({0}).", {khongLuu->trimmed()});
  self->veLai();
}

// Rebuilds the invoice part from nothing and stops early in three cases: no invoice, a blocking
// reason from s_.chan(), or no refund method allowed. Row widgets and dong_ are emptied together,
// because dong_ holds pointers to those widgets.
void TraHang::veHoaDon() {
  xoaHet(hoaDonCho_);
  dong_.clear();
  const bool co = bool(s_.hoaDon);
  const std::optional<QString> chan = s_.chan();
  form_->setVisible(co && s_.coGhi());
  if (!co) return;
  const Json& hd = *s_.hoaDon;
  const QString khach = tim_hoa_don::chu(doc_json::giaTri(hd, "khach"));
  Text* dau = chuTra(tim_hoa_don::chu(doc_json::giaTri(hd, "so")) + QStringLiteral(" · ") +
                         tim_hoa_don::chu(doc_json::giaTri(hd, "ngay")) + QStringLiteral(" · ") +
                         man_hinh_ban::tenKhachHien(khach.isEmpty() ? QStringLiteral("Walk-in") : khach),
                     15, QFont::Bold, [] { return PosMau::chu(); });
  dau->setObjectName(QStringLiteral("dauHoaDon"));
  dau->setXuongDong(true);
  hoaDonCho_->addWidget(dau);
  if (chan) {
    Text* t = chuTra(*chan, 14, QFont::DemiBold, [] { return PosMau::loi(); });
    t->setObjectName(QStringLiteral("chan"));
    t->setXuongDong(true);
    hoaDonCho_->addWidget(t);
    return;
  }
  auto* ds = new QWidget();
  ds->setObjectName(QStringLiteral("dsDong"));
  auto* dl = new QVBoxLayout(ds);
  dl->setContentsMargins(0, 0, 0, 0);
  dl->setSpacing(4);
  // dongMon() also appends to dong_, so the index of an entry there equals the position of its row
  // on screen.
  for (const Json& line : s_.dong()) dl->addWidget(dongMon(line));
  // A long invoice scrolls its lines; the form stays in view.
  auto* cuon = new QScrollArea();
  cuon->setObjectName(QStringLiteral("cuonDong"));
  cuon->setWidgetResizable(true);
  cuon->setFrameShape(QFrame::NoFrame);
  cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  cuon->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  cuon->viewport()->setAutoFillBackground(false);
  cuon->setWidget(ds);
  ds->setAutoFillBackground(false);  // setWidget turned it on: the dialog's ground shows between the rows
  // Measured after all rows are in. Rows needing 120 pixels get 120 and no empty space; rows
  // needing 500 get 264 and scroll.
  cuon->setFixedHeight(std::min(ds->sizeHint().height(), 264));
  hoaDonCho_->addWidget(cuon);
  const std::optional<QString> cach = s_.cachHien();
  if (!cach) {
    // None of the four methods is allowed: nothing can be recorded here.
    Text* t = chuTra(QStringLiteral("This invoice allows none of the refund methods of this till (cash, bank transfer, card, customer debt) — it cannot be returned here."),
                     14, QFont::DemiBold, [] { return PosMau::loi(); });
    t->setObjectName(QStringLiteral("khongCach"));
    t->setXuongDong(true);
    hoaDonCho_->addWidget(t);
    return;
  }
  auto* chon = new QHBoxLayout();
  chon->setSpacing(12);
  auto cot = [](const QString& nhan, QWidget* o) {
    auto* w = new QWidget();
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(3);
    c->addWidget(chuTra(nhan, 13, QFont::Normal, [] { return PosMau::chu54(); }));
    c->addWidget(o);
    return w;
  };
  QList<std::pair<QVariant, QString>> cach4;
  for (const QString& k : s_.cachDuocPhep()) cach4.append({k, TraHangState::nhan(k)});
  QPointer<TraHang> self(this);
  // The pick goes straight into the state without a redraw; the same holds for the returned goods
  // below.
  QWidget* xoCach = man_hinh_phong::xo(*cach, cach4, [self](const QVariant& v) {
    if (self) self->s_.cach = v.toString();
  });
  xoCach->setObjectName(QStringLiteral("xoCach"));
  QList<std::pair<QVariant, QString>> ve;
  for (const auto& [k, label] : TraHangState::cacHangVe()) ve.append({k, label});
  QWidget* xoVe = man_hinh_phong::xo(s_.hangVe, ve, [self](const QVariant& v) {
    if (self) self->s_.hangVe = v.toString();
  });
  xoVe->setObjectName(QStringLiteral("xoHangVe"));
  chon->addWidget(cot(QStringLiteral("Refund method"), xoCach), 1);
  chon->addWidget(cot(QStringLiteral("Returned goods"), xoVe), 1);
  // The two columns are wrapped in a widget because xoaHet() removes widgets only; a bare layout
  // would leave its boxes behind at the next look-up.
  auto* chonW = new QWidget();
  chonW->setLayout(chon);
  chon->setContentsMargins(0, 4, 0, 0);
  hoaDonCho_->addWidget(chonW);
}

// Builds one row and registers it in dong_, where the taps find it again. The quantity and the
// stepper taps are not set here but by veDong() at the end.
QWidget* TraHang::dongMon(const Json& line) {
  auto* row = new man_hinh_phong::The([] { return PosMau::tile(); }, 10);
  row->setObjectName(QStringLiteral("dong-") + QString::number(TraHangState::maDong(line).value_or(0)));
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(12, 6, 8, 6);
  l->setSpacing(8);
  auto* info = new QVBoxLayout();
  info->setSpacing(1);
  Text* ten = chuTra(tim_hoa_don::chu(doc_json::giaTri(line, "ten")), 14, QFont::DemiBold, [] { return PosMau::chu(); });
  ten->setTran(Text::Tran::BaCham);
  ten->setSoDong(1);
  // The width of the name is ignored by the layout, so a long name is cut short instead of pushing
  // the stepper buttons out of the row.
  ten->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  info->addWidget(ten);
  // What the guest paid for what can come back, when that is not its list price.
  const double con = TraHangState::con(line);
  QString chiTiet = tim_hoa_don::chuSl(con) + QStringLiteral(" × ") + tienHien(TraHangState::gia(line));
  if (TraHangState::thucTra(line)) {
    const double daTra = s_.hoan(line, con);
    // The tolerance hides rounding noise. For 3 items at 10.00 the list total is 30.00: a paid
    // amount of 27.00 differs by 3.00 and is shown, one of 29.998 differs by 0.002 and is not.
    if (std::abs(daTra - con * TraHangState::gia(line)) >= 0.005)
      chiTiet = ngon_ngu::tr("{0} · paid {1}", {chiTiet, tienHien(daTra)});
  }
  Text* giaDong = chuTra(chiTiet, 12, QFont::Normal, [] { return PosMau::chu54(); });
  giaDong->setObjectName(QStringLiteral("giaDong"));
  info->addWidget(giaDong);
  l->addLayout(info, 1);
  DongVe d;
  d.line = line;
  d.tru = nutBuoc(bieu_tuong_phong::tru, QStringLiteral("tru"));
  d.n = chuTra(QString(), 16, QFont::Bold, [] { return PosMau::chu(); });
  d.n->setObjectName(QStringLiteral("n"));
  d.n->setCanh(Qt::AlignCenter);
  d.n->setMinimumWidth(40);
  d.cong = nutBuoc(bieu_tuong_phong::cong, QStringLiteral("cong"));
  l->addWidget(d.tru);
  l->addWidget(d.n);
  l->addWidget(d.cong);
  Text* tatCa = chuTra(QStringLiteral("All"), 13, QFont::Bold, [] { return PosMau::chu(); });
  tatCa->setContentsMargins(12, 0, 12, 0);
  QPointer<TraHang> self(this);
  // Taken before the append below, so it is the index this row is about to get: with two rows
  // present, size() is 2 and the new row becomes entry 2. An index is kept rather than a pointer,
  // since appending can move the entries in memory.
  const qsizetype i = dong_.size();
  NutBam* nutTatCa = phan_tu::nutBam(tatCa, [self, i] {
    if (!self || i >= self->dong_.size()) return;
    self->s_.tatCa(self->dong_[i].line);
    self->veDong(self->dong_[i]);
    self->veLai();
  }, 8, 1, [] { return PosMau::tile(); }, [] { return phan_tu::nenNutPhu(8); });
  nutTatCa->setObjectName(QStringLiteral("tatCa"));
  nutTatCa->setFixedHeight(34);
  l->addWidget(nutTatCa);
  dong_.append(d);
  // The stored entry is passed, not the local d: veDong() works out the index from the address
  // inside dong_.
  veDong(dong_.last());
  return row;
}

// Shows the chosen quantity and sets both stepper taps anew. Since the limits depend on the
// quantity, it must run after each change of it. d must be an element of dong_ itself; a copy
// would give a meaningless index.
void TraHang::veDong(DongVe& d) {
  d.n->setText(tim_hoa_don::chuSl(s_.sl(d.line)));
  QPointer<TraHang> self(this);
  const qsizetype i = &d - dong_.data();
  auto buoc = [self, i](bool len) {
    // The bounds test covers a tap from a row whose list has since been cleared or become shorter.
    if (!self || i >= self->dong_.size()) return;
    if (len) self->s_.cong(self->dong_[i].line);
    else self->s_.tru(self->dong_[i].line);
    self->veDong(self->dong_[i]);
    self->veLai();
  };
  batNut(d.tru, s_.truDuoc(d.line) ? std::function<void()>([buoc] { buoc(false); }) : std::function<void()>());
  batNut(d.cong, s_.congDuoc(d.line) ? std::function<void()>([buoc] { buoc(true); }) : std::function<void()>());
}

// Brings the error, both buttons and the refund text in line with the state. It leaves the rows
// and typed fields alone, so it can run after every quantity step without losing input.
void TraHang::veLai() {
  xoaHet(loiCho_);
  if (s_.loi) {
    Text* t = chuTra(*s_.loi, 13, QFont::DemiBold, [] { return PosMau::loi(); });
    t->setObjectName(QStringLiteral("loi"));
    t->setXuongDong(true);
    loiCho_->addWidget(t);
  }
  QPointer<TraHang> self(this);
  nutTim_->setDangGui(s_.ban && !dangGhi_);
  // While any request runs, both buttons get an empty tap, but only the one whose request it is
  // shows progress.
  nutTim_->setBam(s_.ban ? std::function<void()>() : std::function<void()>([self] {
    if (self) app::chayNen(self->tim());
  }));
  nutGhi_->setVisible(s_.coGhi());
  nutGhi_->setDangGui(dangGhi_);
  nutGhi_->setBam(s_.ban ? std::function<void()>() : std::function<void()>([self] {
    if (self) app::chayNen(self->ghi());
  }));
  // The refund as the back end records it when it says what the guest paid for each line; else
  // the list prices' estimate.
  uocTinh_->setText(s_.chinhXac()
                        ? ngon_ngu::tr("Refund {0} — what the guest paid for these items.",
                                       {tienHien(s_.uocTinh())})
                        : ngon_ngu::tr("About {0} — the server calculates the exact refund (order discount included).",
                                       {tienHien(s_.uocTinh())}));
}

namespace tra_hang {

// Opens the dialog and waits until it closes. Closing by "Cancel" passes no value and gives none,
// as does any result that is not a JSON object. The dialog keeps using api and cho while it is
// open, so both must live until this task ends.
QCoro::Task<std::optional<Json>> moTraHang(QWidget* context, PosApi& api, std::optional<qint64> userId, TraHangCho* cho) {
  PosApi* a = &api;
  auto job = mo_nhanh::hopThoai([a, userId, cho](mo_nhanh::LopHop*) { return new TraHang(*a, userId, cho); }, context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r || !r->canConvert<Json>()) co_return std::nullopt;
  const Json kq = r->value<Json>();
  if (!kq.is_object()) co_return std::nullopt;
  co_return kq;
}

}  // namespace tra_hang
