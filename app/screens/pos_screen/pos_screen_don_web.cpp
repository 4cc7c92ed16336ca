// Remote requests and orders on the sales screen: the state hands its tables to the remote-order
// unit (order/don_tu_xa) through ChuDonTuXaManHinh, which does the poll and its dispatch, the
// order-signal check, the take with its retries and the accept and reject of QR orders; here
// stay the table-conflict dialog, going to a table, and the pull of changes made on the
// management web. The computing is order/don_web's.
#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "order/ban_mo.h"
#include "order/don_tu_xa.h"
#include "order/don_web.h"
#include "order/man_hinh_ban.h"
#include "platform/am_bao.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/thanh_tin.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/cau_hinh_quan.h"
#include "sync/sync_service.h"

namespace {
// Starts an upload of the order logs and returns at once. Without a sync service nothing happens.
void dayNhatKyNgay() {
  if (const std::shared_ptr<SyncService> sync = app::sync()) {
    // The service is passed as a parameter, so the coroutine frame holds its own shared pointer
    // and keeps the service alive until the upload ends, even if the application drops it
    // meanwhile.
    auto job = [](std::shared_ptr<SyncService> s) -> QCoro::Task<> {
      try {
        auto up = s->pushOrderLogsNow();
        co_await up;
      } catch (...) {
        // Never throws: logs not accepted go with the next upload.
      }
    };
    app::chayNen(job(sync));
  }
}

// Buttons side by side, stacked top to bottom when they do not fit.
class HangNut : public QWidget {
 public:
  // The leading stretch pushes the buttons to the right edge. Adding the buttons to the layout
  // makes them children of this widget, which then owns them.
  explicit HangNut(QList<QWidget*> nut) : box_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(8);
    box_->addStretch(1);
    for (QWidget* w : nut) box_->addWidget(w);
  }

 protected:
  // Chooses the direction from the width just received, so the buttons return to one row when
  // there is room again. The stretch has no widget and is skipped. Buttons of 120, 200 and 220
  // need 540 plus 3 times 8, or 564: at a width of 564 they stay in a row, at 563 they stack.
  void resizeEvent(QResizeEvent* e) override {
    int can = 0;
    for (int i = 0; i < box_->count(); ++i)
      if (QWidget* w = box_->itemAt(i)->widget()) can += w->sizeHint().width() + box_->spacing();
    box_->setDirection(can > e->size().width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    QWidget::resizeEvent(e);
  }

 private:
  QBoxLayout* box_;
};

}  // namespace

// The sales screen as the remote orders see it.
class ChuDonTuXaManHinh : public QObject, public ChuDonTuXa {
 public:
  // Being a QObject child of the state, the adapter is deleted together with it, which is why it
  // can hold a plain reference.
  explicit ChuDonTuXaManHinh(PosScreenState& s) : QObject(&s), s_(s) {}

  bool hien() const override { return s_.hien(); }
  bool banDaNap() const override { return s_.banDaNap_; }
  BanMo& banMo() override { return *s_.banMo; }
  qint64 soBan() const override { return s_.soDoBan.soBan; }
  // Without a session there is no location; the caller gets an empty value rather than a made-up
  // id.
  std::optional<qint64> locationId() const override { return s_.phien() ? s_.phien()->locationId() : std::nullopt; }
  std::optional<qint64> userId() const override { return s_.phien() ? s_.phien()->userId() : std::nullopt; }
  int buocThuLai() const override { return s_.chuKy_.thuNhan; }
  bool coMang() const override { return s_.coMang; }
  void datCoMang(bool co) override { s_.coMang = co; }
  bool traLoiLa() const override { return s_.traLoiLa; }
  void datTraLoiLa(bool v) override { s_.traLoiLa = v; }
  void capNhat(const std::function<void()>& f) override { s_.capNhat(f); }
  void veLai() override { s_.veLai(); }
  QCoro::Task<> luuBan(qint64 ban) override { return s_.luuBan(ban); }
  // Started and not waited for, unlike luuBan() above, which hands its task to the caller to
  // await.
  void dayAnhBan() override { app::chayNen(s_.dayAnhBan()); }
  void ghiLog(QString action, nhat_ky_don::ChiTiet ct) override { s_.logKhongCho(std::move(action), std::move(ct)); }
  // The variant for callers that need the entry written before they go on; ghiLog() above does not
  // wait.
  QCoro::Task<> ghiLogCho(QString action, nhat_ky_don::ChiTiet ct) override {
    return s_.log(std::move(action), std::move(ct));
  }
  void dayLogNgay() override { dayNhatKyNgay(); }
  void tin(const QString& text) override { s_.snack(text); }
  void keu() override { AmBao::keu(); }
  void goiBan(const QString& text, const QColor& mau) override {
    // Without the banner neither the sound nor the text comes, so there is no ring that the screen
    // does not explain.
    if (!s_.thanhTin_) return;
    AmBao::keu();
    s_.thanhTin_->hienGoi(text, s_.chuKy_.goi, mau);
  }
  QCoro::Task<> inTamTinh(qint64 ban, QString nguoiBam, std::function<void(std::optional<QString>)> xong) override {
    return s_.printBill(ban, std::move(nguoiBam), std::move(xong));
  }
  QCoro::Task<> inBep(qint64 ban, QSet<QString> uids, QString nhanVien, qint64 webOrderId) override {
    return s_.printKitchen(ban, std::move(uids), std::move(nhanVien), webOrderId);
  }
  QList<CartLine> monBepLoi(qint64 ban) const override { return s_.monBepLoi(ban); }
  QCoro::Task<> baoBep(QList<qint64> ids, QString tt, std::optional<QString> loi) override {
    return s_.bep->baoBep(std::move(ids), std::move(tt), std::move(loi));
  }
  bool duocXemBan(qint64 ban) const override { return s_.duocXemBan(ban); }
  void denBan(qint64 ban) override { s_.denBan(ban); }
  // The required right is read from the store settings at each call, so settings reloaded in the
  // meantime apply to the next confirmation.
  QCoro::Task<bool> choPhepXacNhan(QString viec) override {
    return s_.choPhep(s_.caiDatQuan.xacNhanDon(), std::move(viec));
  }
  QCoro::Task<std::optional<QString>> hoiXungDot(qint64 ban) override { return s_.resolveTableConflict(ban); }
  QCoro::Task<std::optional<qint64>> chonBanTrong() override { return s_.pickFreeTable(); }
  QCoro::Task<bool> xacNhanTuChoi(QString ban, double tong) override {
    const QString noiDung =
        ngon_ngu::dien(QStringLiteral("Table {0}"), {ban}) + QStringLiteral(" • ") + tienHien(tong) + QLatin1Char(' ') + TyGia::goc;
    auto ask = s_.dialog(QStringLiteral("Reject this QR order?"), [noiDung] {
      auto* t = phan_tu::chu(NgonNgu::dich(noiDung), 15, QFont::Normal, [] { return PosMau::chu70(); });
      t->setObjectName(QStringLiteral("noiDung"));
      return static_cast<QWidget*>(t);
    });
    const std::optional<bool> ok = co_await ask;
    // Comparing the optional with true folds a dialog closed without an answer into "no": the
    // order is rejected on an explicit yes alone.
    co_return ok == true;
  }

 private:
  PosScreenState& s_;
};

// Creates the remote-order unit together with the adapter through which it sees this screen. Until
// this has run, the forwarding methods below find donTuXa null and end without doing anything.
void PosScreenState::taoDonTuXa() {
  DonTuXa::PhuThuoc pt;
  // Passed as functions, so the unit asks for the current API and database when it needs them
  // instead of keeping those that existed at construction.
  pt.api = [] { return app::api(); };
  pt.db = [] { return app::db(); };
  auto* chu = new ChuDonTuXaManHinh(*this);
  donTuXa = new DonTuXa(*chu, std::move(pt), chu);
}

// ---- delegated to donTuXa --------------------------------------------------------------------

QCoro::Task<> PosScreenState::pollWebOrders() {
  // The pattern of all the forwarding coroutines here: take a guarded pointer, finish quietly if
  // the unit does not exist, and keep the task in a local variable while it is awaited.
  QPointer<DonTuXa> d(donTuXa);
  if (!d) co_return;
  auto job = d->pollWebOrders();
  co_await job;
}

QCoro::Task<> PosScreenState::ngheChuong() {
  QPointer<DonTuXa> d(donTuXa);
  if (!d) co_return;
  auto job = d->ngheChuong();
  co_await job;
}

QCoro::Task<> PosScreenState::tiepDonDangNhan() {
  QPointer<DonTuXa> d(donTuXa);
  if (!d) co_return;
  auto job = d->tiepDonDangNhan();
  co_await job;
}

// The record is taken by value because the coroutine can outlive the row it came from; veDonCho()
// replaces the rows on each redraw. It is then moved on, so it must not be read here afterwards.
QCoro::Task<> PosScreenState::acceptWebOrder(Json rec) {
  QPointer<DonTuXa> d(donTuXa);
  if (!d) co_return;
  auto job = d->acceptWebOrder(std::move(rec));
  co_await job;
}

QCoro::Task<> PosScreenState::rejectWebOrder(Json rec) {
  QPointer<DonTuXa> d(donTuXa);
  if (!d) co_return;
  auto job = d->rejectWebOrder(std::move(rec));
  co_await job;
}

void PosScreenState::daNapSoDo() {
  if (donTuXa) donTuXa->daNapSoDo();
}

// ---- the table-conflict dialog -----------------------------------------------------------------

QCoro::Task<std::optional<QString>> PosScreenState::resolveTableConflict(qint64 ban) {
  // The answer is "merge" or "other" when one of those buttons was pressed. Hold closes the box
  // without a value, and a dialog that yields no result gives an empty optional, so callers have
  // to treat whatever is neither word as no decision.
  const DonBan* d = cac().tim(ban);
  // The total is worked out before the dialog opens, and d is not used after the wait: the table
  // may change or close while the question is on screen.
  const double tong = d ? don_web::tongDong(d->lines) : 0.0;
  auto build = [ban, tong](mo_nhanh::LopHop*) -> QWidget* {
    auto* text = phan_tu::chu(ngon_ngu::tr("Table {0} has an open order of {1}.", {ban, TyGia::coKyHieu(tong)}) +
                                  QLatin1Char('\n') + ngon_ngu::tr("Who is this new QR order for?"),
                              15, QFont::Normal, [] { return PosMau::chu70(); });
    text->setXuongDong(true);
    text->setMinimumWidth(360);
    auto* col = new QWidget();
    auto* l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    auto* tieuDe = phan_tu::chu(ngon_ngu::tr("Table {0} already has an order", {ban}), 18, QFont::Bold, [] { return PosMau::chu(); });
    l->addWidget(tieuDe);
    l->addWidget(text);
    QWidget* box = phan_tu::hopTron(col);
    box->setObjectName(QStringLiteral("hopXungDot"));
    NutBam* hold = phan_tu::nutChu(QStringLiteral("Hold"), false, [box] { mo_nhanh::dong(box); });
    NutBam* other = phan_tu::nutChu(QStringLiteral("New guests — pick a free table"), false,
                                    [box] { mo_nhanh::dong(box, QVariant(QStringLiteral("other"))); });
    NutBam* merge = phan_tu::nutChu(QStringLiteral("Same guests — add to the order"), true,
                                    [box] { mo_nhanh::dong(box, QVariant(QStringLiteral("merge"))); });
    l->addWidget(new HangNut({hold, other, merge}));
    return box;
  };
  std::optional<QVariant> r;
  {
    auto dlg = mo_nhanh::hopThoai(build, ngu());
    r = co_await dlg;
  }
  if (!r) co_return std::nullopt;
  co_return r->toString();
}


// ---- going to a table ------------------------------------------------------------------------

void PosScreenState::denBan(qint64 ban) {
  // Selects the table, the sales tab, its area and an empty filter in a single update, so no
  // redraw sees a half-changed selection. A filter left on could keep the table out of the visible
  // grid.
  capNhat([&] {
    banHienTai = ban;
    tabHienTai = man_hinh_ban::kNhaHang;
    khuDangChon = khuChua(ban);
    locTrangThai.reset();
  });
  QPointer<PosScreenState> self(this);
  // Scrolling waits for the next turn of the event loop, because the grid and the tab bar must
  // first take on the new selection. The screen may go away in between, hence the second check.
  QTimer::singleShot(0, this, [self, ban] {
    if (self && self->hien_) self->cuonToiBan(ban);
  });
}

// Gives the tab index in which to show a table. The current tab wins if it contains the table, so
// the view does not jump needlessly. Otherwise the first matching area counts, shifted by one: a
// table in khu[1] gives tab 2. A table in no area gives 0.
int PosScreenState::khuChua(qint64 ban) const {
  if (soDoBan.banCuaTab(khuDangChon).contains(ban)) return khuDangChon;
  for (int i = 0; i < soDoBan.khu.size(); ++i)
    if (soDoBan.khu[i].ban.contains(ban)) return i + 1;
  return 0;
}

void PosScreenState::cuonToiBan(qint64 ban) {
  const QList<qint64> hien = visibleTables();
  const int p = int(hien.indexOf(ban));
  // An index of -1 means the table is not in the visible list; then, or while the grid is hidden
  // or has no width yet, the grid stays where it is.
  if (p >= 0 && luoiBan_ && luoiBan_->isVisible() && rongLuoiBan > 0) {
    QScrollBar* sb = luoiBan_->verticalScrollBar();
    sb->setValue(int(don_web::cuonLuoi(p, rongLuoiBan, luoiBan_->viewport()->height(), sb->maximum())));
  }
  if (cuonKhu && cuonKhu->isVisible()) {
    const QStringList ten = soDoBan.tenTab();
    QScrollBar* sb = cuonKhu->horizontalScrollBar();
    // The offset is worked out from the labels in front of the selected tab: for tab 2 these are
    // the first two. The minimum keeps an index past the end within the list.
    sb->setValue(int(don_web::cuonKhu(ten.mid(0, std::min<qsizetype>(khuDangChon, ten.size())), sb->maximum())));
  }
}

// ---- the pull of changes made on the web -----------------------------------------------------

QCoro::Task<> PosScreenState::keoThayDoiTuWeb() {
  // Fetches what was changed on the management web: catalog, store settings, the user's rights and
  // notices, in that order. No suspension lies between testing the running flag and setting it, so
  // two calls cannot both get through.
  if (!hien_ || dangKeoWeb) co_return;
  QPointer<PosScreenState> self(this);
  dangKeoWeb = true;
  // The running flag is cleared on every way out.
  auto xong = qScopeGuard([self] {
    if (self) self->dangKeoWeb = false;
  });
  try {
    app::chayNen(keoTon());
    const std::shared_ptr<SyncService> sync = app::sync();
    if (!sync) co_return;
    KetQuaKeo keo;
    {
      auto pull = sync->pull();
      keo = co_await pull;
    }
    if (!self) co_return;
    // Stamped as soon as the download has succeeded, before any further step. keoNeuCan() compares
    // this time to learn whether the pull worked, so a later failure in settings or rights does
    // not undo it.
    lucKeoWeb = QDateTime::currentDateTime();
    if (!hien_) co_return;
    app::chayNen(napKhuyenMai());
    app::chayNen(napCoc());
    // The screen's catalog is reloaded when products or variants arrived; a pull that brought
    // nothing but customers leaves it alone.
    if (keo.mon + keo.bienThe > 0) {
      auto reload = loadReal();
      co_await reload;
      if (!self) co_return;
      if (hien_) snack(ngon_ngu::dien(QStringLiteral("Received {0} product updates from the management web"), {keo.mon}));
    }
    if (const std::shared_ptr<CauHinhQuan> ch = app::cauHinh()) {
      QStringList doi;
      {
        auto sync2 = ch->dongBo();
        doi = co_await sync2;
      }
      if (!self) co_return;
      // The list holds the changed keys; when it is empty, the settings in use are not read again.
      if (!doi.isEmpty() && hien_) {
        auto reload = napCauHinhTuDia();
        co_await reload;
        if (!self) co_return;
        if (hien_) snack(ngon_ngu::dien(QStringLiteral("Received new store settings ({0})"), {doi.join(QStringLiteral(", "))}));
      }
    }
    if (PosApi* api = app::api()) {
      // A try of its own, so that failing to read the rights does not cost the notices below.
      try {
        auto me = api->me();
        const Json u = co_await me;
        if (!self) co_return;
        const Json& quyen = doc_json::giaTri(u, "permissions");
        // The stored rights are replaced on a proper list alone; an answer without one leaves them
        // as they are. The session is checked here because it may have ended during the request.
        if (quyen.is_array() && phien()) {
          QStringList q, v;
          for (const Json& x : quyen)
            if (auto t = doc_json::vanBan(x)) q << *t;
          const Json& vaiTro = doc_json::giaTri(u, "roles");
          // Stays empty when the answer has no role list, which luuQuyen() can thus tell apart
          // from a list with no roles in it.
          std::optional<QStringList> vt;
          if (vaiTro.is_array()) {
            for (const Json& x : vaiTro)
              if (auto t = doc_json::vanBan(x)) v << *t;
            vt = v;
          }
          auto save = phien()->luuQuyen(q, vt);
          co_await save;
        }
      } catch (...) {
        // The stored rights stand until the next tick asks again.
      }
      if (!self) co_return;
    }
    auto notices = keoThongBao();
    co_await notices;
  } catch (...) {
    // The next tick asks again.
  }
}

QCoro::Task<> PosScreenState::keoNeuCan() {
  // Decides whether a pull is due, by reading up to two signals and comparing them with the last
  // ones acted on. Does nothing while a pull is already running.
  if (dangKeoWeb) co_return;
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  std::optional<QString> gop;
  // The signal paths the web-order poll last read (donTuXa lives as long as this state).
  const std::optional<QString> sigM = donTuXa ? donTuXa->sigM : std::nullopt;
  // Read anew at each use, since a poll may change the path while this coroutine is suspended;
  // sigM, in contrast, is a copy that stays the same throughout.
  const auto sigMc = [this] { return donTuXa ? donTuXa->sigMc : std::nullopt; };
  const bool coSig = sigM.has_value();
  if (coSig && api) {
    std::optional<QString> a, b;
    {
      auto job = api->docTinHieu(*sigM);
      a = co_await job;
    }
    if (!self) co_return;
    // The second signal is asked for when it has a path and the first one could be read.
    if (const std::optional<QString> mc = sigMc(); mc && a) {
      auto job = api->docTinHieu(*mc);
      b = co_await job;
    }
    if (!self) co_return;
    gop = don_web::gopTinHieu(a, sigMc().has_value(), b);
  }
  if (!don_web::nenKeo(coSig, gop, sigMDaKeo, lucKeoWeb, QDateTime::currentDateTime())) co_return;
  // Remembers the time before the pull. If it was 10:00 and the pull fails, it is still 10:00
  // afterwards, so the new signal is not recorded and the next call sees it as not yet fetched.
  const std::optional<QDateTime> truoc = lucKeoWeb;
  {
    auto pull = keoThayDoiTuWeb();
    co_await pull;
  }
  if (!self) co_return;
  // Kept only after a good download.
  if (gop && lucKeoWeb != truoc) sigMDaKeo = gop;
}
