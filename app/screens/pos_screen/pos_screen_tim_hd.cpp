// The sales screen's "Find invoice" tab, the reprint of a past invoice and the customer return
// with its slip. The rules are payment/tim_hoa_don's, print/in_lai_hoa_don's, print/phieu_tra's
// and payment/tra_hang_state's; this file keeps the search state, runs the requests and shows
// the outcomes.
#include <cmath>

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "order/tim_hoa_don.h"
#include "print/in_lai_hoa_don.h"
#include "print/mau_hoa_don.h"
#include "print/phieu_tra.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "screens/hotel/dat_phong_sua.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/tim_hoa_don_view.h"
#include "screens/payment/tra_hang.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"

// Typing, Enter, a picked date and the search button all end in taiHoaDon(), which numbers its
// requests and lets the newest one change the rows that veTimHd() hands to the view. A row leads
// to xemHoaDon() or straight to inLaiHoaDon(). A return runs from returnGoods() to xongTraHang(),
// which books the refund, logs it and prints the slip; giaiQuyetTraHang() sends returns still kept
// on disk through the same steps. The coroutines hold a QPointer to the screen and test it after a
// wait before they touch members, because the screen can be destroyed meanwhile.
QWidget* PosScreenState::timHoaDonView() {
  TimHoaDonView::GoiLai g;
  g.timNgay = [this] { app::chayNen(taiHoaDon()); };
  g.enter = [this] {
    // Enter searches at once; the pending delay goes.
    if (timHd_.timerTimHd) timHd_.timerTimHd->stop();
    app::chayNen(taiHoaDon());
  };
  g.doiChu = [this](const QString&) { goTimHoaDon(); };
  g.chonNgay = [this](bool tu) { app::chayNen(chonNgayHd(tu)); };
  g.xem = [this](int row) {
    // The index comes from the view, so it is checked against the current list. The task gets its
    // own copy of the row, and a later search may replace the list while it runs.
    if (row >= 0 && row < timHd_.ketQuaTimHd.size()) app::chayNen(xemHoaDon(timHd_.ketQuaTimHd[row]));
  };
  g.in = [this](int row) {
    if (row >= 0 && row < timHd_.ketQuaTimHd.size()) app::chayNen(inLaiHoaDon(timHd_.ketQuaTimHd[row]));
  };
  auto* view = new TimHoaDonView(std::move(g));
  // Must be set before veTimHd(), which returns at once without a view. timHdCtrl is the box whose
  // text taiHoaDon() reads.
  timHd_.timHdView_ = view;
  timHd_.timHdCtrl = view->oTim();
  veTimHd();
  return view;
}

void PosScreenState::veTimHd() {
  if (!timHd_.timHdView_) return;
  TimHoaDonView::TrangThai t;
  // The view gets the address of the list, not a copy. That address stays the same between
  // searches; phienBan is what rises with each accepted result.
  t.dong = &timHd_.ketQuaTimHd;
  t.phienBan = timHd_.phienTimHd_;
  t.dangTim = timHd_.dangTimHd;
  t.loi = timHd_.loiTimHd;
  t.tu = timHd_.tuNgayHd;
  t.den = timHd_.denNgayHd;
  t.dangXem = timHd_.hdDangXem;
  timHd_.timHdView_->capNhat(t);
}

void PosScreenState::goTimHoaDon() {
  // Created on the first key and owned by the screen, so the timer dies with it.
  if (!timHd_.timerTimHd) {
    timHd_.timerTimHd = new QTimer(this);
    timHd_.timerTimHd->setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the wait after the last key is kept whole.
    timHd_.timerTimHd->setTimerType(Qt::PreciseTimer);
    connect(timHd_.timerTimHd, &QTimer::timeout, this, [this] {
      if (hien_) app::chayNen(taiHoaDon());
    });
  }
  // Starting a running timer restarts it: each further key pushes the search back by the full
  // delay.
  timHd_.timerTimHd->start(chuKy_.timHd);
}

QCoro::Task<> PosScreenState::taiHoaDon() {
  QPointer<PosScreenState> self(this);
  // Example: request 1 is still waiting when request 2 raises lanTimHd to 2. The reply to 1 then
  // finds 2 != 1 and is dropped, and dangTimHd stays true until request 2 ends.
  const int lan = ++timHd_.lanTimHd;
  timHd_.dangTimHd = true;
  timHd_.loiTimHd.reset();
  veTimHd();
  const QString tu = timHd_.tuNgayHd.toString(QStringLiteral("yyyy-MM-dd"));
  const QString den = timHd_.denNgayHd.toString(QStringLiteral("yyyy-MM-dd"));
  const QString q = timHd_.timHdCtrl ? timHd_.timHdCtrl->text().trimmed() : QString();
  QList<Json> rows;
  // The error is carried out of the catch block so that a failure passes the same test for a newer
  // request as a success does; an outdated error must not show.
  std::exception_ptr loi;
  try {
    PosApi* api = app::api();
    if (!api) throw SocketException("no back-end client");
    auto job = api->timHoaDon(tu, den, q);
    Json ds = co_await job;
    // A reply that is not an array leaves rows empty and counts as a search without results;
    // entries that are not objects are skipped.
    if (ds.is_array()) {
      rows.reserve(qsizetype(ds.size()));
      for (Json& r : ds)
        if (r.is_object()) rows.append(std::move(r));
    }
  } catch (...) {
    loi = std::current_exception();
  }
  // Only the latest request counts.
  if (!self || !self->hien_ || self->timHd_.lanTimHd != lan) co_return;
  self->timHd_.dangTimHd = false;
  if (loi) {
    // After a failure the previous rows and their phienTimHd_ stay as they were; the message is
    // added beside them.
    self->timHd_.loiTimHd = loi_api::loiDeHieu(loi).thongBao();
  } else {
    self->timHd_.ketQuaTimHd = std::move(rows);
    ++self->timHd_.phienTimHd_;
  }
  self->veTimHd();
}

QCoro::Task<> PosScreenState::chonNgayHd(bool tu) {
  QPointer<PosScreenState> self(this);
  const QDateTime now = QDateTime::currentDateTime();
  const QDate chon = (tu ? timHd_.tuNgayHd : timHd_.denNgayHd).date();
  const QDate dau = tim_hoa_don::ngayDau(now), cuoi = tim_hoa_don::ngayCuoi(now);
  auto pick = mo_nhanh::hopThoai([chon, dau, cuoi](mo_nhanh::LopHop*) { return hopChonNgay(chon, dau, cuoi); }, screen_);
  const std::optional<QVariant> r = co_await pick;
  // A dialog closed without a date ends here, with the range and the rows unchanged.
  if (!self || !self->hien_ || !r || !r->canConvert<QDate>()) co_return;
  // The range is read again after the dialog, not taken from before it, because it may have
  // changed during the wait.
  tim_hoa_don::KhoangNgay k{self->timHd_.tuNgayHd, self->timHd_.denNgayHd};
  if (tu) k.chonTu(r->toDate());
  else k.chonDen(r->toDate());
  self->timHd_.tuNgayHd = k.tu;
  self->timHd_.denNgayHd = k.den;
  self->timHd_.daChonNgayHd = true;
  self->veTimHd();
  co_await self->taiHoaDon();
}

QCoro::Task<> PosScreenState::xemHoaDon(Json row) {
  QPointer<PosScreenState> self(this);
  // One invoice is loaded at a time: while hdDangXem holds an id, further taps are ignored.
  if (timHd_.hdDangXem) co_return;
  const std::optional<qint64> id = in_lai_hoa_don::maHoaDon(row);
  Json chiTiet;
  std::exception_ptr loi;
  if (id) {
    timHd_.hdDangXem = id;
    veTimHd();
  }
  try {
    PosApi* api = app::api();
    // Thrown inside the try block so that a bad id and an absent client reach the user through the
    // same message as a failed request.
    if (!id) throw LoiDinhDang("the invoice id is not a whole number");
    if (!api) throw SocketException("no back-end client");
    auto job = api->chiTietHoaDon(QString::number(*id));
    chiTiet = co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  // Released before the test of hien_: if a hidden screen kept the id, the check at the top would
  // refuse every later tap.
  self->timHd_.hdDangXem.reset();
  self->veTimHd();
  if (loi) {
    if (self->hien_)
      self->snack(ngon_ngu::tr("Could not load the invoice: ") + NgonNgu::dich(loi_api::loiDeHieu(loi).thongBao()));
    co_return;
  }
  if (!self->hien_) co_return;
  auto show = mo_nhanh::hopThoai([row, chiTiet](mo_nhanh::LopHop*) { return tim_hoa_don_view::hopChiTiet(row, chiTiet); },
                                 self->screen_);
  const std::optional<QVariant> r = co_await show;
  // The detail dialog answers "in" when the user wants a print; any other way of closing it ends
  // here.
  if (!self || !self->hien_ || !r || r->toString() != QLatin1String("in")) co_return;
  // The detail just loaded goes along with the row, whereas a print started from the list passes
  // none.
  co_await self->inLaiHoaDon(row, chiTiet);
}

QCoro::Task<> PosScreenState::inLaiHoaDon(Json thamChieu, std::optional<Json> chiTiet) {
  using Ket = in_lai_hoa_don::KetQuaInLai::Ket;
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  if (!api) co_return;
  auto job = in_lai_hoa_don::inLai(std::move(thamChieu), std::move(chiTiet), *api, caiDatQuan,
                                   MauHoaDon::tuJson(mauHoaDon), PrintService::chung(), app::db());
  const in_lai_hoa_don::KetQuaInLai kq = co_await job;
  if (!self || !self->hien_) co_return;
  switch (kq.ket) {
    case Ket::daHuy: {
      auto shown = self->info(NgonNgu::dich("Cancelled invoice"),
                              NgonNgu::dich("This invoice was cancelled — it cannot be reprinted."));
      co_await shown;
      break;
    }
    case Ket::khongMayIn: self->snack(NgonNgu::dich("No receipt printer set — ask the manager (⚙ Printer Setting)")); break;
    case Ket::khongTai:
      self->snack(ngon_ngu::tr("Could not load the invoice: ") + NgonNgu::dich(kq.thongBao));
      break;
    case Ket::loiIn: self->snack(ngon_ngu::tr("Bill printer error: ") + PrintService::loiHien(kq.thongBao)); break;
    // Of the five outcomes this is the one that leaves an audit record, under the invoice number
    // from the result.
    case Ket::daIn: {
      nhat_ky_don::ChiTiet ct;
      ct.item = kq.soHoaDon;
      auto log = self->log(QStringLiteral("reprint_invoice"), ct);
      co_await log;
      break;
    }
  }
}

// Started by the quick-access launcher's "Return" entry.
QCoro::Task<> PosScreenState::returnGoods() {
  QPointer<PosScreenState> self(this);
  // A refund is money out of the drawer: never before the shift is started where the store
  // requires one.
  auto ready = choCa();
  co_await ready;
  // The end of choCa() does not prove that a shift was opened, so chuaMoCa() decides.
  if (!self || chuaMoCa()) co_return;
  auto allowed = choPhep(caiDatQuan.choTraHang(), QStringLiteral("customer return"));
  if (!co_await allowed || !self || !self->hien_) co_return;
  PosApi* api = app::api();
  if (!api) co_return;
  const Session* s = phien();
  // Called for its side effect: it creates the store that the next line copies. Without a database
  // cho can be null, and the dialog then gets a null pointer.
  if (app::db()) traHangCho();
  const std::shared_ptr<TraHangCho> cho = timHd_.traHangCho_;  // the returns kept on disk
  auto dialog = tra_hang::moTraHang(screen_, *api, s ? s->userId() : std::nullopt, cho.get());
  const std::optional<Json> kq = co_await dialog;
  if (!kq || !self || !self->hien_) co_return;
  TraHangCho::Muc muc;
  muc.ketQua = *kq;
  if (cho) {
    // The record as kept on disk, with its request id.
    auto all = cho->tatCa();
    // The kept record is found by comparing the whole result. Without a match muc keeps an empty
    // req, and xongTraHang() treats it as a return that is not on disk.
    for (const TraHangCho::Muc& x : co_await all)
      if (x.ketQua && *x.ketQua == *kq) muc = x;
    if (!self) co_return;
  }
  auto done = self->xongTraHang(muc);
  co_await done;
}

// Creates the store on first use with the database open at that moment. Callers test app::db()
// first. It is shared, so a coroutine's copy outlives the screen.
TraHangCho& PosScreenState::traHangCho() {
  if (!timHd_.traHangCho_) timHd_.traHangCho_ = std::make_shared<TraHangCho>(app::db());
  return *timHd_.traHangCho_;
}

QCoro::Task<> PosScreenState::xongTraHang(TraHangCho::Muc muc, bool khoiDong) {
  QPointer<PosScreenState> self(this);
  const Json kq = muc.ketQua.value_or(Json::object());
  const std::shared_ptr<TraHangCho> cho = timHd_.traHangCho_;
  // In hand until its slip printed: a start meanwhile (a sign-in again) leaves it to this one,
  // and it ends in its own store's file also when this screen is gone by then.
  const bool giu = cho && !muc.req.isEmpty();
  if (giu && !cho->nhan(muc.req)) co_return;
  const double tien = man_hinh_ban::soHd(doc_json::giaTri(kq, "tien"));
  {
    // The refund left the drawer (or went by its method): the shift holds it, once for the
    // return's request, before anything else is done for it.
    TienCa m;
    m.loai = QStringLiteral("tra_hang");
    m.cach = tim_hoa_don::chu(doc_json::giaTri(kq, "hoan_tien"));
    // Negative because the money leaves: a refund of 50000 is booked as -50000.
    m.tien = -tien;
    const QString so = tim_hoa_don::chu(doc_json::giaTri(kq, "so"));
    // The request id is preferred and the return's number is the fallback, so finishing the same
    // return again yields the same id: request "a1" gives "tra_hang.a1".
    m.id = QStringLiteral("tra_hang.") + (muc.req.isEmpty() ? so : muc.req);
    // A zero or non-finite amount, or a return with neither request id nor number, is not booked.
    if (std::isfinite(tien) && tien != 0 && (!muc.req.isEmpty() || !so.isEmpty())) {
      auto keep = self->ghiTienCa(m);
      co_await keep;
      if (!self) {
        if (giu) cho->tha(muc.req);
        co_return;
      }
    }
  }
  nhat_ky_don::ChiTiet ct;
  ct.amount = tien;
  ct.item = tim_hoa_don::chu(doc_json::giaTri(kq, "goc"));
  ct.newV = tim_hoa_don::chu(doc_json::giaTri(kq, "so"));
  // A return whose slip failed comes through here again at a later start; daLog keeps it from
  // being logged twice.
  if (!muc.daLog) {
    auto log = self->log(QStringLiteral("sell_return"), ct);
    co_await log;
    if (cho && !muc.req.isEmpty()) {
      auto mark = cho->daLog(muc.req);
      co_await mark;
    }
  }
  if (!self || !self->hien_) {
    if (giu) cho->tha(muc.req);
    co_return;
  }
  // The goods that came back show in the stock figures.
  app::chayNen(self->keoTon());
  const QString tin = ngon_ngu::tr("Return {0} recorded — refund {1}", {*ct.newV, tienHien(tien) + QLatin1Char(' ') + TyGia::goc});
  if (khoiDong) self->baoLau(tin);
  else self->snack(tin);
  auto print = self->inPhieuTra(kq);
  // True also when no bill printer is set, so a store without one does not keep its returns
  // waiting for a slip.
  const bool xong = co_await print;
  if (!giu) co_return;
  if (!xong) {
    cho->tha(muc.req);  // printed at the next start
    co_return;
  }
  // The slip is already out, so a failure to drop the record is only logged and not shown as a
  // failed return.
  try {
    auto drop = cho->bo(muc.req);
    co_await drop;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("tra_hang"), QStringLiteral("return %1: printed, still kept: ").arg(muc.req) + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> PosScreenState::giaiQuyetTraHang() {
  QPointer<PosScreenState> self(this);
  if (!app::db()) co_return;
  traHangCho();
  const std::shared_ptr<TraHangCho> cho = timHd_.traHangCho_;
  try {
    auto job = cho->giaiQuyet(QPointer<PosApi>(app::api()));
    const QList<TraHangCho::Muc> ds = co_await job;
    // The returns are finished one after another, and the loop stops as soon as the screen is gone
    // or hidden.
    for (const TraHangCho::Muc& muc : ds) {
      if (!self || !self->hien_) co_return;
      auto done = self->xongTraHang(muc, true);
      co_await done;
    }
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("tra_hang"), QStringLiteral("returns kept on disk not finished: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<bool> PosScreenState::inPhieuTra(Json ketQua) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  auto readConfig = PrinterConfig::loadBill(db);
  const Json config = co_await readConfig;
  if (!self) co_return false;
  // No printer set counts as done: there is nothing to retry, and the caller may drop the kept
  // return.
  if (!PrinterConfig::billDaDat(config)) co_return true;
  const Session* s = phien();
  const QString tenQuan = s && s->tenQuan() ? *s->tenQuan() : QString();
  const QByteArray bytes = phieu_tra::bytes(ketQua, caiDatQuan, MauHoaDon::tuJson(mauHoaDon), tenQuan);
  auto send = PrintService::chung().sendBill(config, bytes);
  const std::optional<QString> loi = co_await send;
  if (loi && self && self->hien_) self->snack(ngon_ngu::tr("Bill printer error: ") + PrintService::loiHien(*loi));
  // The print result alone decides, even if the screen closed during printing; only the message
  // needs the screen.
  co_return !loi;
}
