// The sales screen's set-up: the loaders started in order without waiting for any of them, the
// timers and the hooks; and the small loaders of the frame. Every loader checks after each
// suspension that the state still exists and is shown before it changes anything.
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/bo_nen.h"
#include "base/chay_nen.h"
#include "base/ghi_dia.h"
#include "base/luong_nen.h"
#include "base/nhat_ky_app.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "db/lan_ghi_mon.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "print/man_hinh_gia.h"
#include "order/don_tu_xa.h"
#include "order/man_hinh_ban.h"
#include "platform/bo_nho.h"
#include "payment/so_hoa_don.h"
#include "payment/viec_the.h"
#include "print/chia_may_in.h"
#include "print/in_bill.h"
#include "print/kiem_thiet_bi.h"
#include "print/logo_quan.h"
#include "print/mau_hoa_don.h"
#include "screens/kit/theme.h"
#include "screens/kit/thong_bao.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/thong_bao_hq.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/anh_mon.h"
#include "sync/cau_hinh_quan.h"
#include "sync/sync_service.h"

namespace {

// Runs fn after the next frame, while the state is still shown.
void sauKhung(PosScreenState* s, std::function<void()> fn) {
  QTimer::singleShot(0, s, std::move(fn));
}

}  // namespace

void PosScreenState::batDau() {
  if (daBatDau_) return;
  daBatDau_ = true;
  hien_ = true;
  // The catalog from the local tables, over an empty one.
  catalogBan = Catalog();
  app::chayNen(loadReal());
  // The store configuration: sync with the chain, then what is kept on disk. Whether this
  //    terminal shares tables on a store LAN is asked once it is done: the store's LAN key comes
  //    with it on an empty data folder.
  auto cauHinhXong = std::make_shared<QPromise<void>>();
  cauHinhXong->start();
  if (noiLan) noiLan->datCauHinh(cauHinhXong->future());
  app::chayNen([](QPointer<PosScreenState> self, std::shared_ptr<QPromise<void>> xong) -> QCoro::Task<> {
    try {
      if (self) {
        auto job = self->napCauHinhQuan();
        co_await job;
      }
    } catch (...) {
      // napCauHinhQuan ends with the stored settings whatever the sync did.
    }
    xong->finish();
  }(this, cauHinhXong));
  // The open tables (after the re-queue of the bill backup journal), then the table deposits
  //    and the store LAN. The shift kept on disk is taken up after the re-queue too, and every
  //    payment waits for it.
  noiCaKhachSan();
  xepLaiXong_ = std::make_shared<QPromise<void>>();
  xepLaiXong_->start();
  caNap_ = std::make_shared<QPromise<void>>();
  caNap_->start();
  caDu_ = std::make_shared<QPromise<void>>();
  caDu_->start();
  app::chayNen([](QPointer<PosScreenState> self) -> QCoro::Task<> {
    // Sales of the bill backup journal missing from the outbox are queued again, and their
    // tables closed, before the tables are restored.
    auto requeue = self->xepLaiSoDen();
    co_await requeue;
    if (!self) co_return;
    auto restore = self->napBanDangMo();
    co_await restore;
    if (!self) co_return;
    // Redemptions whose answer a kill never let through are resolved with their request ids;
    // returns kept on disk are found out and their slips printed.
    app::chayNen(self->giaiQuyetDiem());
    app::chayNen(self->giaiQuyetTraHang());
    // Prepaid charges a closed dialog, an abandoned checkout or a killed run left open are
    // ended by their ids; what was given back is told.
    app::chayNen([](QPointer<PosScreenState> self, std::shared_ptr<AppDb> db) -> QCoro::Task<> {
      auto settle = viec_the::giaiQuyet(db, QPointer<PosApi>(app::api()));
      const QList<viec_the::DaGiai> ds = co_await settle;
      QStringList tin;
      for (const viec_the::DaGiai& g : ds) tin << viec_the::tin(g);
      if (self && self->hien_ && !tin.isEmpty()) self->snack(tin.join(QLatin1Char('\n')));
    }(self, app::db()));
    // The bookings last known come back before the back end answers (or when it does not).
    auto kept = self->napDatCocTuDia();
    co_await kept;
    if (!self) co_return;
    // Cancellation tickets an earlier run did not print, checked against the restored tables;
    // kitchen prints that outlived an earlier screen applied to them.
    if (QPointer<BepBan> k = self->bep) {
      app::chayNen(k->inHuyBepDaLuu());
      app::chayNen(k->apBepDaLuu());
    }
    app::chayNen(self->napCoc());
    app::chayNen(self->batDauLan());
    // Orders of items whose take was on its way when the program last stopped.
    app::chayNen(self->tiepDonDangNhan());
  }(this));
  // The shift kept on disk: this user's open one is taken up.
  app::chayNen(napCa());
  // Quick-adds a kill or a lost answer left open are finished under their ids.
  app::chayNen(giaiQuyetTao());
  // Rooms in use, exchange rates, time-billing rules, promotions.
  app::chayNen(napPhongKs());
  app::chayNen(napTyGia());
  app::chayNen(napTinhGio());
  app::chayNen(napKhuyenMai());
  // New product pictures redraw the screen; the missing ones are downloaded.
  if (AnhMon* anh = app::anhMon()) ngheAnh_ = connect(&anh->soAnhMoi(), &Notifier::changed, this, &PosScreenState::coAnhMoi);
  if (const std::shared_ptr<SyncService> sync = app::sync()) {
    app::chayNen([](std::shared_ptr<SyncService> s) -> QCoro::Task<> {
      auto job = s->taiAnhConThieu();
      co_await job;
    }(sync));
  }
  // Signed in offline: say so once the first frame is drawn.
  if (const Session* s = phien(); s && s->offline()) {
    const QString ten = s->tenQuan() && !s->tenQuan()->trimmed().isEmpty()
                            ? *s->tenQuan()
                            : NgonNgu::dich("the last store used on this computer");
    sauKhung(this, [this, ten] {
      if (hien_)
        snack(ngon_ngu::tr("Opened in OFFLINE mode in {0} — invoices upload automatically once the network is back. Connect to the internet to choose another store.",
                           {ten}));
    });
  }
  // The palette chosen on this terminal; the dialog warm-up.
  app::chayNen(napGiaoDien());
  hamNongHopThoai();
  batDauThanhToan();
  // The pole display's port, printer sharing when it starts by itself, the equipment check.
  app::chayNen(ManHinhGia::chung().nap(app::db()));
  app::chayNen(ChiaMayIn::batLaiNeuCan());
  KiemThietBi::chung().batDau();
  // The start-up upload and pull; the first web-order poll.
  app::chayNen(autoSyncOnStartup());
  app::chayNen(pollWebOrders());
  // Kitchen failures and pending kitchen reports.
  app::chayNen(napBepLoi());
  // The two BepLoiPhong hooks and "bep.loi_phong" are set up by napPhongKs.
  // Head-office notices, after the first frame.
  sauKhung(this, [this] {
    if (hien_) app::chayNen(keoThongBao());
  });
  // Web-order poll, order signal, periodic push (20 s, then "sync_interval").
  moTimer(timerDonWeb, chuKy_.donWeb, true, nullptr);
  connect(timerDonWeb, &QTimer::timeout, this, [this] { app::chayNen(pollWebOrders()); });
  moTimer(timerChuong, chuKy_.chuong, true, nullptr);
  connect(timerChuong, &QTimer::timeout, this, [this] { app::chayNen(ngheChuong()); });
  henDaySau(man_hinh_ban::kChuKyDauGiay);
  // A disk that stops or starts again taking writes is told on the message bar.
  connect(&ghi_dia::tin(), &ghi_dia::Tin::doi, this, [this] { baoDia(); });
  connect(&ghi_dia::tin(), &ghi_dia::Tin::tuChoi, this, [this] { baoDia(); });
  baoDia();
  // A store file found damaged and made anew is told, and mid-day what the screen holds goes to
  // the new file.
  ngheDungLai();
  app::chayNen([](QPointer<PosScreenState> self) -> QCoro::Task<> {
    std::optional<QString> text;
    try {
      if (const std::shared_ptr<AppDb> db = app::db()) {
        auto job = db->getSetting(QStringLiteral("sync_interval"));
        text = co_await job;
      }
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("read the sync interval (the default holds)"));
    }
    const int giay = man_hinh_ban::chuKyDay(text);
    if (self && self->hien_ && giay != man_hinh_ban::kChuKyDauGiay) self->henDaySau(giay);
  }(this));
  // The 60 s tick, the stock cache, the stock signal.
  moTimer(timerKeoVe, chuKy_.keoVe, true, nullptr);
  connect(timerKeoVe, &QTimer::timeout, this, [this] { app::chayNen(nhipKeoVe()); });
  app::chayNen(napTonKho());
  moTimer(kho_.timerKho, chuKy_.kho, true, nullptr);
  connect(kho_.timerKho, &QTimer::timeout, this, [this] { app::chayNen(ngheChuongKho()); });
  // The key handler and the customer display's snapshot provider.
  phimQuet();
  // The customer display, when it was left on.
  app::chayNen(batManKhachLucDau());
  // The time-billing tick.
  moTimer(timerGio, chuKy_.gio, true, &PosScreenState::nhipGio);
  veLai();
}

void PosScreenState::moTimer(QTimer*& timer, int ms, bool lap, void (PosScreenState::*chay)()) {
  dungTimer(timer);
  timer = new QTimer(this);
  timer->setSingleShot(!lap);
  if (chay) connect(timer, &QTimer::timeout, this, chay);
  timer->start(ms);
}

void PosScreenState::henDaySau(int giay) {
  moTimer(timerDay, man_hinh_ban::kepChuKy(giay) * chuKy_.giay, true, nullptr);
  connect(timerDay, &QTimer::timeout, this, [this] { app::chayNen(nhipDaySau()); });
}

void PosScreenState::nhipGio() {
  // One "now" for the whole tick; the quantities change without a save.
  const QDateTime luc = QDateTime::currentDateTime();
  for (DonBan& d : cac().ban) man_hinh_ban::nhipTinhGio(d.lines, luc);
  if (hien_ && (coBanMo() || (donTuXa && !donTuXa->donWeb.isEmpty()))) veLai();
}

void PosScreenState::coAnhMoi() {
  if (timerAnh && timerAnh->isActive()) return;
  moTimer(timerAnh, chuKy_.anh, false, nullptr);
  connect(timerAnh, &QTimer::timeout, this, [this] {
    if (!hien_) return;
    // The tiles and rows drawn before their picture arrived draw it now; nothing else changed,
    // so the rest of the screen is not drawn again (pictures arrive one a second for as long as
    // a large catalog's are downloaded).
    if (luoiMon_) luoiMon_->veAnhMoi();
    if (tabSp_ && tabSp_->luoiDong() && tabSp_->luoiDong()->isVisible()) tabSp_->luoiDong()->viewport()->update();
  });
}

void PosScreenState::hamNongHopThoai() {
  // The toolkit draws its first dialog without preparation, so nothing is warmed up here.
}

void PosScreenState::phimQuet() {
  // The key handler (barcode wedge and shortcut keys): pos_screen_chon_mon.cpp.
  ganAnhKhach();
  ganPhimQuet();
}

void PosScreenState::apDungYeuThich() {
  catalogBan.apDungYeuThich(nhomYeuThich);
  lamChiMucTim();
}

struct PosScreenState::NapSom {
  QFuture<std::optional<Catalog>> ketQua;
  std::shared_ptr<AppDb> db;
  std::optional<qint64> business, store;
  quint64 lanGhi = 0;  // the catalog writes asked for before the read was queued
};

void PosScreenState::napMonSom() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db || napSom_) return;
  const Session* s = phien();
  auto hua = std::make_shared<QPromise<std::optional<Catalog>>>();
  hua->start();
  napSom_ = std::make_shared<NapSom>(NapSom{hua->future(), db, s ? s->businessId() : std::nullopt,
                                            s ? s->franchiseId() : std::nullopt, lan_ghi_mon::hienTai()});
  // Holds no pointer to the state: a screen removed before its set-up drops the result.
  app::chayNen([](std::shared_ptr<QPromise<std::optional<Catalog>>> hua, std::shared_ptr<NapSom> som) -> QCoro::Task<> {
    std::optional<Catalog> c;
    try {
      auto job = Catalog::nap(som->db, app::anhMon(), som->business, som->store);
      c = co_await job;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("read the catalog early (the load reads it again)"));
    }
    hua->addResult(std::move(c));
    hua->finish();
  }(hua, napSom_));
}

QCoro::Task<> PosScreenState::loadReal() {
  QPointer<PosScreenState> self(this);
  const quint64 lan = ++lanNapMon_;
  // The customers tab's search index is renewed with every catalog load (at start, after a pull).
  app::chayNen(napKhach());
  const Session* s = phien();
  const std::optional<qint64> business = s ? s->businessId() : std::nullopt;
  const std::optional<qint64> store = s ? s->franchiseId() : std::nullopt;
  const std::shared_ptr<AppDb> db = app::db();
  // The early read stands for this load when it read the same file for the same store and no
  // catalog write was asked for since it was queued.
  const std::shared_ptr<NapSom> som = std::exchange(napSom_, nullptr);
  std::optional<Catalog> loaded;
  try {
    if (som && som->db == db && som->business == business && som->store == store &&
        som->lanGhi == lan_ghi_mon::hienTai()) {
      QFuture<std::optional<Catalog>> ketQua = som->ketQua;
      loaded = co_await ketQua;
    } else {
      auto job = Catalog::nap(db, app::anhMon(), business, store);
      loaded = co_await job;
    }
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("load the catalog"));
  }
  if (!self) co_return;
  monLoi_ = !loaded;
  if (!hien_) co_return;
  // The favourite groups are applied on a pool thread (a walk over every item); again here
  // only when they were changed meanwhile.
  if (loaded) {
    const NhomYeuThich nhom = nhomYeuThich;
    auto job = QtConcurrent::run(app::luongNen(), [c = std::move(*loaded), nhom]() mutable {
      c.apDungYeuThich(nhom);
      return std::move(c);
    });
    loaded = co_await job;
    if (!self || !hien_) co_return;
    if (nhomYeuThich != nhom) loaded->apDungYeuThich(nhomYeuThich);
  }
  // A later load that got here first holds the newer catalog.
  if (lan < lanApMon_) {
    if (loaded) app::boNen(std::move(*loaded));
    co_return;
  }
  lanApMon_ = lan;
  // The catalog shown until now is freed on a pool thread once the screen holds the new one.
  // What shows the catalog (the grid's model, the group tabs, the Products tab) repaints itself.
  Catalog cu;
  const bool veTruoc = std::exchange(veRieng_, true);
  capNhat([&] {
    if (loaded) {
      cu = std::exchange(catalogBan, std::move(*loaded));
      lamChiMucTim();
      nhomDangChon = std::clamp(nhomDangChon, 0, std::max(0, int(catalogBan.dsNhom.size()) - 1));
    }
    dangTaiMon = false;
  });
  veRieng_ = veTruoc;
  if (loaded) app::boNen(std::move(cu));
  // What the download and the load freed goes back to the system, once the screen has drawn
  // the catalog (and the old one is freed).
  if (loaded)
    QTimer::singleShot(chuKy_.traBoNho, this, [] { app::luongNen()->start([] { bo_nho::traLai(); }); });
}

QCoro::Task<> PosScreenState::napCauHinhQuan() {
  QPointer<PosScreenState> self(this);
  if (const std::shared_ptr<CauHinhQuan> cauHinh = app::cauHinh()) {
    try {
      auto job = cauHinh->dongBo();
      co_await job;
    } catch (...) {
      // The sync failed (offline, refused): what is stored here is loaded below.
    }
  }
  if (!self) co_return;
  auto fromDisk = napCauHinhTuDia();
  co_await fromDisk;
}

QCoro::Task<> PosScreenState::napCauHinhTuDia() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  const int lan = lanSuaCauHinh;
  std::optional<QString> soDo, yeuThich, mau, thuVienMau, phieuBep, caiDat, nhanh;
  try {
    auto r1 = db->getSetting(QStringLiteral("so_do_ban"));
    soDo = co_await r1;
    auto r2 = db->getSetting(QStringLiteral("mon_yeu_thich"));
    yeuThich = co_await r2;
    // A stored template, library or logo past its bounds (kept from before they held) is
    // refused: the one in force stays.
    const auto giu = [](const char* key, std::optional<QString>& text, const std::optional<QString>& now) {
      if (!text) return;
      if (const std::optional<QString> loi = mau_hoa_don::kiemCauHinh(QString::fromLatin1(key), *text)) {
        NhatKy::w(QStringLiteral("cau_hinh"), QString::fromLatin1(key) + QStringLiteral(" refused: ") + *loi);
        text = now;
      }
    };
    auto r3 = db->getSetting(QStringLiteral("mau_hoa_don"));
    mau = co_await r3;
    if (!self) co_return;
    giu("mau_hoa_don", mau, mauHoaDon);
    auto logo = apLogoQuan(mau);
    co_await logo;
    auto r4 = db->getSetting(QStringLiteral("mau_hd_ds"));
    thuVienMau = co_await r4;
    if (!self) co_return;
    giu("mau_hd_ds", thuVienMau, thuVien);
    auto r5 = db->getSetting(QStringLiteral("mau_phieu_bep"));
    phieuBep = co_await r5;
    if (!self) co_return;
    giu("mau_phieu_bep", phieuBep, mauPhieuBep);
    auto r6 = db->getSetting(QStringLiteral("cai_dat_quan"));
    caiDat = co_await r6;
    auto r7 = db->getSetting(QStringLiteral("pos.ban_nhanh"));
    nhanh = co_await r7;
  } catch (...) {
    // Nothing changes: the floor plan in force stays the one to go by.
    if (self) daNapSoDo();
    co_return;
  }
  if (!self || !hien_) co_return;
  if (lan != lanSuaCauHinh) {
    // An editor stored and applied its result while this read: what was read may be older.
    auto again = napCauHinhTuDia();
    co_await again;
    co_return;
  }
  const std::optional<qint64> posNo = phien() ? phien()->posNo() : std::nullopt;
  capNhat([&] {
    banNhanh = nhanh == QStringLiteral("1");
    soDoBan = SoDoBan::tuJson(soDo);
    nhomYeuThich = NhomYeuThich::tuJson(yeuThich);
    caiDatQuan = CaiDatQuan::tuJson(caiDat);
    // A roll bill template prints on the store's paper ("sell_paper").
    mauHoaDon = in_bill::mauTheoQuan(mau, caiDatQuan);
    thuVien = thuVienMau;
    mauPhieuBep = phieuBep;
    banHienTai = man_hinh_ban::banSauCaiDat(banHienTai, cac().tim(banHienTai) && !cac().tim(banHienTai)->lines.isEmpty(), caiDatQuan, posNo);
    apDungYeuThich();
  });
  daNapSoDo();
  app::chayNen(keoTon());
}


QCoro::Task<> PosScreenState::apLogoQuan(std::optional<QString>& mau) {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  auto read = db->getSetting(QStringLiteral("logo_quan"));
  const std::optional<QString> stored = co_await read;
  const logo_quan::KetQua r = logo_quan::apDung(mau, stored);
  mau = r.mau;
  const std::shared_ptr<CauHinhQuan> cauHinh = app::cauHinh();
  if (!cauHinh) co_return;
  // Started, not awaited.
  if (r.luuLogo) app::chayNen(cauHinh->luuVaDay(QStringLiteral("logo_quan"), *r.luuLogo));
  if (r.luuMau && r.mau) app::chayNen(cauHinh->luuVaDay(QStringLiteral("mau_hoa_don"), *r.mau));
}

QCoro::Task<> PosScreenState::napGiaoDien() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  try {
    auto job = db->getSetting(QStringLiteral("pos.giao_dien"));
    const std::optional<QString> code = co_await job;
    if (code && !code->isEmpty()) PosMau::datTheoMa(*code);
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("read the theme (the default holds)"));
  }
}

QCoro::Task<> PosScreenState::napTyGia() {
  // The stored rates, then a refresh within its time limit; never fails.
  auto job = ty_gia::napTyGia(app::db(), app::api());
  co_await job;
}

QCoro::Task<> PosScreenState::napTinhGio() {
  PosApi* api = app::api();
  if (!api) co_return;
  QPointer<PosScreenState> self(this);
  auto job = tinh_gio::nap(app::db(), *api, [self](DsTinhGio ds) {
    if (self) self->dsTinhGio = std::move(ds);
  });
  co_await job;
}

QCoro::Task<> PosScreenState::napKhuyenMai() {
  PosApi* api = app::api();
  if (!api) co_return;
  QPointer<PosScreenState> self(this);
  auto job = khuyen_mai::nap(app::db(), *api, [self](QList<KhuyenMai> ds) {
    // The same list again (each pull reads the stored one, then the back end's) redraws nothing.
    if (self && self->hien_ && ds != self->dsKhuyenMai) self->capNhat([&] { self->dsKhuyenMai = std::move(ds); });
  });
  co_await job;
}

// napCoc: pos_screen_coc.cpp.

// batDauLan: pos_screen_lan.cpp.

QCoro::Task<> PosScreenState::napBepLoi() {
  QPointer<BepBan> k(bep);
  if (!k) co_return;
  auto job = k->napBepLoi();
  co_await job;
}

// napTonKho, keoTon and ngheChuongKho: pos_screen_chon_mon.cpp.

QCoro::Task<> PosScreenState::autoSyncOnStartup() {
  QPointer<PosScreenState> self(this);
  // The order counter from today's local mark before any network step: a code made while the
  // back end is slow or away never repeats one sold today.
  {
    auto counter = nangSoDonTuDia();
    co_await counter;
  }
  if (!self) co_return;
  const std::shared_ptr<SyncService> sync = app::sync();
  if (!sync) co_return;
  try {
    auto push = sync->pushOutbox();
    const KetQuaDay r = co_await push;
    if (r.done > 0 && self && hien_) baoLau(ngon_ngu::soNhieu(r.done, "Sent 1 order left over from last time", "Sent {0} orders left over from last time"));
  } catch (...) {
    // What was not sent stays in the outbox for the next tick.
  }
  if (!self) co_return;
  {
    auto recount = capNhatChuaLen();
    co_await recount;
  }
  if (!self) co_return;
  // The local marks of bill and order numbers raised from the back end, then the order counter
  // from today's mark again.
  {
    auto raise = dongBoSoHoaDon();
    co_await raise;
  }
  if (!self) co_return;
  {
    auto counter = nangSoDonTuDia();
    co_await counter;
  }
  if (!self) co_return;
  KetQuaKeo keo;
  try {
    auto pull = sync->pull();
    keo = co_await pull;
  } catch (...) {
    co_return;  // a failed download skips the rebuild of the catalog
  }
  if (!self || !hien_) co_return;
  // A pull that changed nothing leaves the catalog read from the store file at the start (a
  // load still on its way or that read none is tried again); new customers alone renew their
  // search index.
  if (keo.mon + keo.bienThe == 0 && lanApMon_ > 0 && !monLoi_) {
    if (keo.khach > 0) app::chayNen(napKhach());
    co_return;
  }
  auto reload = loadReal();
  co_await reload;
}

// pollWebOrders and ngheChuong: pos_screen_don_web.cpp.

QCoro::Task<> PosScreenState::nhipKeoVe() {
  if (!hien_) co_return;
  QPointer<PosScreenState> self(this);
  // The table-status snapshot (sent only when it changed or 45 s have passed).
  app::chayNen(dayAnhBan());
  // The rooms in use while the store is a hotel, and also while no list is held yet (a first
  // fetch that failed is tried again here, so the Hotel tab appears once the back end answers).
  if (!dsPhongDangO || dsPhongDangO->hotel) {
    auto rooms = taiPhongKs();
    co_await rooms;
  }
  if (!self || !hien_) co_return;
  auto pull = keoNeuCan();
  co_await pull;
}

QCoro::Task<> PosScreenState::keoThongBao() {
  if (!hien_ || dangXemThongBao) co_return;
  PosApi* api = app::api();
  if (!api) co_return;
  QPointer<PosScreenState> self(this);
  thong_bao_hq::KiemThongBao kiem([api] { return api->layThongBao(); },
                                  [api](qint64 id) { return api->daDocThongBao(QString::number(id)); });
  auto hien = thong_bao::hienTren(screen_);
  // The run is marked before it fetches, so a second start meanwhile does nothing; the mark is
  // cleared at its end.
  dangXemThongBao = true;
  auto show = [self, hien](QList<ThongBao> ds) -> QCoro::Task<QList<qint64>> {
    if (!self || !self->hien_) co_return QList<qint64>();
    auto job = hien(std::move(ds));
    co_return co_await job;
  };
  try {
    auto job = kiem.kiem(show);
    co_await job;
  } catch (...) {
    // No notices this time: the next check asks again.
  }
  if (self) dangXemThongBao = false;
}
