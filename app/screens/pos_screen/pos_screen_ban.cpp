// The sales screen's side of the open tables: the store (order/ban_mo) made with the screen's
// services, opening and choosing a table, the saves, the restore at set-up, the pushes and the
// count of what is not yet uploaded. The computing is the store's; this file adds the rebuilds,
// the audit record and the messages.
#include <QPointer>
#include <QTimer>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "lan/noi_lan_ban.h"
#include "order/ban_mo.h"
#include "order/man_hinh_ban.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"

namespace {

// The debounce of the store on the screen's own timer (timerLuu, created at the first change,
// removed by the tear-down); sau runs after each firing.
class HenLuuManHinh : public HenGioBan {
 public:
  HenLuuManHinh(QTimer*& timer, QObject* chu, QObject* ngu, std::function<void()> sau)
      : timer_(timer), chu_(chu), ngu_(ngu), sau_(std::move(sau)) {}
  void hen(int ms, std::function<void()> fn) override {
    fn_ = std::move(fn);
    if (!timer_) {
      timer_ = new QTimer(chu_);
      timer_->setSingleShot(true);
      QObject::connect(timer_, &QTimer::timeout, ngu_, [this] {
        if (fn_) fn_();
        if (sau_) sau_();
      });
    }
    timer_->start(ms);
  }
  void huy() override {
    if (timer_) timer_->stop();
  }

 private:
  QTimer*& timer_;
  QObject* chu_;
  QObject* ngu_;
  std::function<void()> sau_;
  std::function<void()> fn_;
};

// One step of the push tick on the screen, while it exists; a failure is dropped.
QCoro::Task<> boQuaLoi(QPointer<PosScreenState> self, QCoro::Task<> (PosScreenState::*buoc)()) {
  if (!self) co_return;
  try {
    auto job = (self.data()->*buoc)();
    co_await job;
  } catch (...) {
    // Dropped: the next tick tries again.
  }
}

}  // namespace

void PosScreenState::taoBanMo() {
  BanMo::PhuThuoc pt;
  pt.db = [] { return app::db(); };
  pt.api = [] { return app::api(); };
  pt.phien = [] {
    const Session* s = app::session();
    return s ? PhienBan{s->locationId(), s->franchiseId(), s->userId()} : PhienBan{};
  };
  pt.dayOutbox = []() -> QCoro::Task<> {
    if (const std::shared_ptr<SyncService> sync = app::sync()) {
      auto job = sync->pushOutbox();
      co_await job;
    }
  };
  pt.soHoaDonChuaLen = []() -> QCoro::Task<qint64> {
    const std::shared_ptr<AppDb> db = app::db();
    if (!db) co_return 0;
    auto job = db->soHoaDonChuaLen();
    co_return co_await job;
  };
  // The kitchen re-check and the kitchen-state reports of web orders, each failure ignored on
  // its own. The store-LAN side comes first: the open tables hand their pushes to it.
  QPointer<PosScreenState> self(this);
  taoNoiLan();
  pt.lan = noiLan;
  pt.xetBepLoi = [self] { return boQuaLoi(self, &PosScreenState::xetBepLoi); };
  pt.dayBaoBep = [self] { return boQuaLoi(self, &PosScreenState::dayBaoBep); };
  pt.ghiBu = [self] { return boQuaLoi(self, &PosScreenState::ghiBuDia); };
  banMo = new BanMo(std::move(pt), this);
  noiLan->datBanMo(banMo);
  banMo->henMs = chuKy_.luu;
  banMo->banHienTai = [this] { return banHienTai; };
  banMo->conHien = [this] { return hien_; };
  banMo->datHenGio(std::make_unique<HenLuuManHinh>(timerLuu, this, banMo, [this] {
    if (hien_) emit daLuuBan(banHienTai);
  }));
  connect(banMo, &BanMo::chuaLenDoi, this, [this](int n) {
    if (hien_) capNhat([&] { soChuaLen = n; });
  });
}

CacBan& PosScreenState::cac() const { return banMo->cac; }

bool PosScreenState::coBanMo() const {
  for (const DonBan& d : banMo->cac.ban)
    if (d.openedAt) return true;
  return false;
}

void PosScreenState::moBanLuc(qint64 ban, std::optional<QDateTime> luc) { banMo->moBanLuc(ban, std::move(luc)); }

void PosScreenState::ghiNguon(qint64 ban, const QString& nguon) { banMo->ghiNguon(ban, nguon); }

QCoro::Task<> PosScreenState::moBanMoi(qint64 ban, qint64 khach, QString khachHang) {
  QString moi;
  capNhat([&] {
    banHienTai = ban;
    tabHienTai = man_hinh_ban::kNhaHang;
    moi = banMo->moBanMoi(ban, khach, khachHang);
  });
  // The record names the table and its order code: it is the current table by now.
  nhat_ky_don::ChiTiet ct;
  ct.newV = moi;
  auto record = log(QStringLiteral("open_table"), ct);
  co_await record;
}

void PosScreenState::chonBan(qint64 ban) {
  capNhat([&] { banHienTai = ban; });
}

QCoro::Task<> PosScreenState::luuBan(std::optional<qint64> ban) {
  const qint64 so = ban.value_or(banHienTai);
  // Before the restore has ended only an open table is written; nothing is deleted.
  if (!banDaNap_ && !cac().banCoMo(so)) co_return;
  auto job = banMo->luuBan(so);
  co_await job;
}

QCoro::Task<> PosScreenState::ghiBanRaDia(qint64 ban) {
  auto job = banMo->ghiBanRaDia(ban);
  co_await job;
}

QCoro::Task<> PosScreenState::dayBanDangMo(qint64 ban) {
  auto job = banMo->dayBanDangMo(ban);
  co_await job;
}

QCoro::Task<> PosScreenState::dayAnhBan() {
  auto job = banMo->dayAnhBan();
  co_await job;
}

QCoro::Task<> PosScreenState::napBanDangMo() {
  QPointer<PosScreenState> self(this);
  auto job = banMo->napBanDangMo();
  const BanMo::KetQuaNap kq = co_await job;
  if (!self) co_return;
  banDaNap_ = true;
  for (qint64 ban : std::exchange(luuCho_, {}))
    if (hien_) banMo->henLuu(ban);
  if (!hien_) co_return;
  if (const std::optional<int> n = soBanThuDev()) app::chayNen(banThuDev(*n));
  if (kq.tuMayChu > 0) snack(ngon_ngu::soNhieu(kq.tuMayChu, "1 open table restored from the server", "{0} open tables restored from the server"));
  if (kq.soBan < 1) co_return;
  // The tables are already on disk: the plain redraw, no save.
  veLai();
  snack(ngon_ngu::soNhieu(kq.soBan, "1 open table restored", "{0} open tables restored"));
  QStringList ds;
  for (auto it = cac().ban.cbegin(); it != cac().ban.cend(); ++it)
    ds << QStringLiteral("%1 (%2 lines)").arg(it.key()).arg(it->lines.size());
  NhatKy::i(QStringLiteral("ban_mo"), QStringLiteral("%1 open tables restored: ").arg(kq.soBan) + ds.join(QStringLiteral(", ")));
}

QCoro::Task<> PosScreenState::capNhatChuaLen() {
  QPointer<PosScreenState> self(this);
  // The store emits chuaLenDoi when the count changed; the screen stores it through its rebuild.
  auto job = banMo->capNhatChuaLen();
  co_await job;
  // The sales the back end refused: shown on the bottom bar until they are resolved.
  const std::shared_ptr<AppDb> db = app::db();
  if (!self || !db) co_return;
  QList<LyDoLoi> ds;
  try {
    auto reasons = db->lyDoHoaDonLoi();
    ds = co_await reasons;
  } catch (const std::exception&) {
    co_return;
  }
  if (!self || !hien_) co_return;
  qint64 n = 0;
  QString first;
  for (const LyDoLoi& l : ds)
    if (SyncService::laTuChoi(l.loi)) {
      n += l.so;
      if (first.isEmpty()) first = SyncService::cauLyDo(l.loi);
    }
  if (n != hoaDonTuChoi || first != lyDoTuChoi) capNhat([&] {
      hoaDonTuChoi = n;
      lyDoTuChoi = first;
    });
}

QCoro::Task<> PosScreenState::nhipDaySau() {
  auto job = banMo->nhipDaySau();
  co_await job;
}

QCoro::Task<> PosScreenState::nangSoDonTuDia() {
  QPointer<PosScreenState> self(this);
  auto job = banMo->maDon().mocHomNay();
  qint64 moc = co_await job;
  if (!self) co_return;
  // A paid order's code the store file could not take (kept in the backup log only) counts too.
  moc = std::max(moc, maDonDaCap());
  if (moc > banMo->cac.soDonMax) banMo->cac.soDonMax = moc;
}
