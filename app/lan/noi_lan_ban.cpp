/*
 * Ties the sales screen's open tables to whichever gate the LAN manager has, through one table
 * sync that is kept while gates come and go. batDau hands the manager its callbacks, makes the
 * sync when the store uses a LAN, starts the manager and then the tick timer. Changes from other
 * terminals come in through apBanLan, which edits the shared tables, redraws and saves; local
 * changes leave through day, dongBan and the kitchen claims. Much of the work runs in coroutines,
 * so QPointers are taken before a wait and tested after it. dung undoes what batDau set up on the
 * manager.
 */
#include "lan/noi_lan_ban.h"

#include <QTimer>
#include <QCoro/QCoroFuture>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "lan/cong_quan.h"
#include "lan/dong_bo_ban.h"
#include "lan/quan_ly_lan.h"
#include "lan/tron_ban.h"
#include "order/ban_json.h"

NoiLanBan::NoiLanBan(PhuThuoc phuThuoc, QObject* parent) : QObject(parent), pt_(std::move(phuThuoc)) {}

NoiLanBan::~NoiLanBan() {
  // The manager may outlive this object. Without these calls its signals would stay connected
  // until ~QObject, when the members the slots use are already destroyed.
  disconnect(ngheCong_);
  disconnect(ngheTrangThai_);
  disconnect(ngheTrung_);
}

QuanLyLan& NoiLanBan::lan() const { return pt_.lan ? *pt_.lan : QuanLyLan::chung(); }

QCoro::Task<> NoiLanBan::batDau() {
  if (!hien()) co_return;
  const QPointer<NoiLanBan> self(this);
  QuanLyLan& l = lan();
  l.baoLan = [self](QString text) {
    if (self) self->baoLan(std::move(text));
  };
  // Set before l.batDau(), so that a server role started there finds them from its first tablet
  // request.
  l.thucDonTablet = pt_.thucDonTablet;
  l.soDoTablet = pt_.soDoTablet;
  l.inBepChoTablet = pt_.inBepChoTablet;
  ngheCong_ = connect(&l, &QuanLyLan::congDoi, this, &NoiLanBan::doiCong);
  ngheTrangThai_ = connect(&l, &QuanLyLan::trangThaiDoi, this, [this] {
    if (pt_.veLai && hien()) pt_.veLai();
  });
  ngheTrung_ = connect(&l, &QuanLyLan::trungDoi, this, [this] {
    if (pt_.veLai && hien()) pt_.veLai();
    if (pt_.khiTrung && hien()) pt_.khiTrung();
  });
  auto hoi = l.coMangQuan();
  const bool co = co_await hoi;
  if (!self) co_return;
  // With no gate yet the sync starts on a CongChuaNoi, so changes made before the connection
  // already have a sync to go to. doiCong puts the real gate in later.
  if (co && !dongBo_) taoDongBo(l.cong() ? l.cong() : std::make_shared<CongChuaNoi>());
  auto start = l.batDau();
  co_await start;
  if (!self) co_return;
  // congDoi is emitted on a change of gate only. If the manager already had its gate when the
  // signal was connected, this call is what passes it to dongBo_.
  doiCong();
  auto* t = new QTimer(this);
  t->setInterval(nhipMs);
  connect(t, &QTimer::timeout, this, [this] { app::chayNen(nhip()); });
  timer_ = t;
  t->start();
}

QCoro::Task<> NoiLanBan::dung() {
  if (timer_) {
    timer_->stop();
    timer_->deleteLater();
  }
  timer_ = nullptr;
  // Disconnected before l.dung(), which clears the gate and emits congDoi. doiCong then does not
  // run, and dongBo_ keeps the closed gate instead of getting a CongChuaNoi.
  disconnect(ngheCong_);
  disconnect(ngheTrangThai_);
  disconnect(ngheTrung_);
  QuanLyLan& l = lan();
  // The manager can be the shared one and live on after this screen, so nothing of the screen
  // stays in its slots.
  l.baoLan = nullptr;
  l.thucDonTablet = nullptr;
  l.soDoTablet = nullptr;
  l.inBepChoTablet = nullptr;
  auto stop = l.dung();
  co_await stop;
}

// The sync becomes a child of this object. Its callbacks hold a QPointer and answer with nothing
// or an empty set once this object is gone. Without a database p.luu is left as constructed.
void NoiLanBan::taoDongBo(std::shared_ptr<CongQuan> cong) {
  const QPointer<NoiLanBan> self(this);
  DongBoBan::PhuThuoc p;
  p.apBan = [self](qint64 so, std::optional<Json> s) {
    if (self) self->apBanLan(so, std::move(s));
  };
  p.banMoTrenMay = [self] { return self ? self->banMoTrenMay() : QSet<qint64>(); };
  p.baoLan = [self](QString text) {
    if (self) self->baoLan(std::move(text));
  };
  p.docBan = [self](qint64 so) { return self ? self->docBanLan(so) : std::nullopt; };
  if (pt_.db)
    if (const auto d = pt_.db()) p.luu = dong_bo_lan::luuCsdl(d);
  p.uuidMoi = pt_.uuidMoi;
  p.clock = pt_.clock;
  auto* d = new DongBoBan(std::move(cong), std::move(p), this);
  dongBo_ = d;
  // The lambda captures nothing and gets its pointers as parameters: parameters are copied into
  // the coroutine's frame, while captures would die with the temporary lambda at the first wait.
  // nap() ends before the first tick starts, and that tick does not wait for the timer.
  app::chayNen([](QPointer<NoiLanBan> me, QPointer<DongBoBan> db) -> QCoro::Task<> {
    auto load = db->nap();
    co_await load;
    if (!me) co_return;
    auto tick = me->nhip();
    co_await tick;
  }(self, d));
}

// Losing the gate does not delete the sync, so what it has queued stays with it. A new gate
// replaces the old one in the existing sync, or creates the sync when batDau found no LAN in use
// and made none.
void NoiLanBan::doiCong() {
  const std::shared_ptr<CongQuan> c = lan().cong();
  if (!c) {
    if (dongBo_) dongBo_->cong = std::make_shared<CongChuaNoi>();
  } else {
    // The server is reachable again, so khoaBanTruocKhiThu has to ask its question anew at the
    // next loss.
    boQuaMayChu = false;
    if (!dongBo_) taoDongBo(c);
    else dongBo_->cong = c;
  }
  if (pt_.veLai && hien()) pt_.veLai();
}

QCoro::Task<> NoiLanBan::nhip() {
  // dangNhip_ makes a tick that outlasts the timer interval swallow the following ones, so two
  // pulls do not run side by side. Skipped ticks are not counted in nhipLan_.
  if (!dongBo_ || !lan().cong() || dangNhip_ || !hien()) co_return;
  dangNhip_ = true;
  ++nhipLan_;
  const QPointer<NoiLanBan> self(this);
  const QPointer<DongBoBan> d = dongBo_;
  try {
    // The counter was raised just above, so runs 1 to 4 only pull, and run 5 pushes what is
    // waiting before it pulls. At the default interval of 1000 ms that is a push about every five
    // seconds.
    if (nhipLan_ % 5 == 0) {
      auto push = d->dayHet();
      co_await push;
    }
    if (d) {
      auto pull = d->keo();
      co_await pull;
    }
  } catch (const std::exception& e) {
    // A failed push also skips this run's pull. The text is kept for loiCuoi(), and dangNhip_ is
    // released below either way, so the next tick tries again.
    if (d) d->loiCuoi = QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  dangNhip_ = false;
  if (banMo_) app::chayNen(banMo_->capNhatChuaLen());
}

std::optional<Json> NoiLanBan::docBanLan(qint64 so) const {
  if (!banMo_ || !banMo_->cac.banCoMo(so)) return std::nullopt;
  return ban_json::goiBanJson(banMo_->cac, so);
}

// Applies one table as the LAN reports it; no value means that the table has ended. The order is
// memory, redraw, booking report, disk.
void NoiLanBan::apBanLan(qint64 so, std::optional<Json> s) {
  if (!hien() || !banMo_) return;
  const QPointer<BanMo> bm = banMo_;
  CacBan& cac = bm->cac;
  // What the bookings kept on disk hold of this table.
  const auto dat = [&cac, so] {
    const DonBan* d = cac.tim(so);
    return std::make_pair(cac.datTruoc.contains(so), d ? d->coc : std::nullopt);
  };
  // Taken before the edit and compared after it, so datDoi runs only on a real difference. A
  // booked table without a deposit that is opened elsewhere, still without one, goes from (true,
  // none) to (false, none), and datDoi runs.
  const auto truoc = dat();
  if (!s) {
    // A table ended on another terminal (paid, voided, moved): the booking it was opened from
    // or whose deposit it held ends with it (a deposit still listed comes back at the reload).
    const DonBan* d = cac.tim(so);
    // Worked out before xoaBanKhoiMay changes the tables d points into. A table that had a booking
    // but neither a deposit nor an open order keeps the booking.
    const bool hetDat = d && (d->coc || cac.banCoMo(so));
    cac.xoaBanKhoiMay(so);
    if (hetDat) {
      cac.datTruoc.remove(so);
      cac.henLuc.remove(so);
    }
  } else {
    ban_json::dungBan(cac, so, *s);
    // Opened on another terminal: the guest arrived, as an opening here ends the booking.
    if (cac.banCoMo(so)) {
      cac.datTruoc.remove(so);
      cac.henLuc.remove(so);
    }
  }
  if (pt_.veBan) pt_.veBan(so);
  else if (pt_.veLai) pt_.veLai();
  if (dat() != truoc && pt_.datDoi) pt_.datDoi();
  if (!s) {
    // Its row goes through the open tables' save, which writes again what the disk refused.
    app::chayNen(bm->luuBan(so));
  } else {
    // The store server pushes the table's draft (a table moved here moves on the back end with
    // it): marked on disk before the push, so a stop before its answer leaves it to the next start.
    const bool chu = lan().vai == QLatin1String("chu");
    if (chu) bm->danhDauDay(so);
    app::chayNen(bm->ghiBanRaDia(so));
    if (chu) app::chayNen(bm->dayBanDangMo(so));
  }
}

QSet<qint64> NoiLanBan::banMoTrenMay() const {
  QSet<qint64> out;
  if (!banMo_) return out;
  // A table with lines counts as open even when its opening time is missing, and one with an
  // opening time counts even when it has no lines yet.
  for (auto it = banMo_->cac.ban.cbegin(); it != banMo_->cac.ban.cend(); ++it)
    if (it->openedAt || !it->lines.isEmpty()) out.insert(it.key());
  return out;
}

void NoiLanBan::baoLan(QString text) {
  baoLanCho_.append(std::move(text));
  if (!dangBaoLan_) app::chayNen(hienBaoLan());
}

QCoro::Task<> NoiLanBan::hienBaoLan() {
  dangBaoLan_ = true;
  const QPointer<NoiLanBan> self(this);
  // When the screen is hidden the loop ends and leaves the remaining notices queued; a later
  // baoLan starts it again. Without a hienBao callback the notices are taken out and dropped.
  while (self && !baoLanCho_.isEmpty() && hien()) {
    const QString text = baoLanCho_.takeFirst();
    if (!pt_.hienBao) continue;
    auto shown = pt_.hienBao(text);
    co_await shown;
  }
  if (self) dangBaoLan_ = false;
}

// Stricter than coMayChu: a gate may be set while the sync has marked itself offline through
// ngoaiTuyen.
bool NoiLanBan::noiQuan() const { return dongBo_ && lan().cong() && !dongBo_->ngoaiTuyen; }

// While connected, a terminal answers true only in the role chu. Without a connection it answers
// true whatever its role.
bool NoiLanBan::tuDayMay() const { return noiQuan() ? lan().vai == QLatin1String("chu") : true; }

void NoiLanBan::day(qint64 so) {
  if (dongBo_) app::chayNen(dongBo_->day(so));
}

int NoiLanBan::soChuaLen() const { return dongBo_ ? dongBo_->soChuaLen() : 0; }

QString NoiLanBan::loiCuoi() const { return dongBo_ ? dongBo_->loiCuoi.value_or(QString()) : QString(); }

QCoro::Task<bool> NoiLanBan::coMangQuan() {
  const QPointer<NoiLanBan> self(this);
  auto job = lan().coMangQuan();
  if (co_await job) co_return true;
  if (!self || !cauHinh_ || cauHinh_->isFinished()) co_return false;
  // Copied to a local because cauHinh_ may be replaced, or go with this object, during the wait.
  QFuture<void> xong = *cauHinh_;
  co_await xong;
  if (!self) co_return false;
  auto again = lan().coMangQuan();
  co_return co_await again;
}

qint64 NoiLanBan::daCapTrenQuan(const QString& stem) const { return lan().mocSo(stem); }

void NoiLanBan::daCapTaiMay(const QString& stem, qint64 n) { lan().nangMocSo(stem, n); }

std::optional<QString> NoiLanBan::dungCapSo() const { return lan().lyDoDungSo(); }

QCoro::Task<std::optional<QString>> NoiLanBan::capSo(QString ngay) {
  if (!dongBo_) co_return std::nullopt;
  auto job = dongBo_->capSo(ngay);
  co_return co_await job;
}

bool NoiLanBan::coMayChu() const { return dongBo_ && lan().cong(); }

// Turns each pair into a list of two numbers for the sync, and the answer back into pairs. No
// answer gives none, which callers can tell from an empty map; an answer entry that does not have
// exactly two numbers is left out.
QCoro::Task<std::optional<BanDoLuotBep>> NoiLanBan::giuLuotBep(qint64 ban, BanDoLuotBep xin) {
  const QPointer<DongBoBan> d = dongBo_;
  if (!d) co_return std::nullopt;
  KhoangBep yeuCau;
  for (auto it = xin.cbegin(); it != xin.cend(); ++it) yeuCau.insert(it.key(), {it->first, it->second});
  auto job = d->giuLuotBep(ban, yeuCau);
  const std::optional<KhoangBep> duoc = co_await job;
  if (!duoc) co_return std::nullopt;
  BanDoLuotBep out;
  for (auto it = duoc->cbegin(); it != duoc->cend(); ++it)
    if (it->size() == 2) out.insert(it.key(), {it->at(0), it->at(1)});
  co_return out;
}

void NoiLanBan::traLuotBep(qint64 ban, BanDoLuotBep tra) {
  if (!dongBo_ || tra.isEmpty()) return;
  KhoangBep daGiu;
  for (auto it = tra.cbegin(); it != tra.cend(); ++it) daGiu.insert(it.key(), {it->first, it->second});
  app::chayNen(dongBo_->traLuotBep(ban, daGiu));
}

void NoiLanBan::dongBan(qint64 so, const QString& uuid, std::optional<Json> daTinh, const QString& lyDo,
                        std::optional<QString> maHoaDon) {
  if (!dongBo_ || uuid.isEmpty()) return;
  app::chayNen(dongBo_->dong(so, uuid, std::move(daTinh), lyDo, std::move(maHoaDon)));
}

DenLan NoiLanBan::tinhDen(const TrangThaiLan& tt, bool coDongBo, int soChuaLen, bool noi) {
  DenLan d;
  d.huyHieu = soChuaLen;
  // The badge count is set even when the lamp stays hidden. With role tat and 3 unsent changes the
  // lamp does show: without a connection it reaches the last branch and reads "No store server"
  // with badge 3.
  if ((tt.vai == QLatin1String("tat") && soChuaLen == 0) || (tt.vai == QLatin1String("khach") && !tt.coKhoa && !coDongBo))
    return d;
  d.hien = true;
  if (tt.vai == QLatin1String("chu")) {
    d.mayChu = true;
    d.xanh = tt.daNoi;
    d.nhan = tt.daNoi ? ngon_ngu::dien(QStringLiteral("Store server · {0}"), {tt.soMay})
                      : ngon_ngu::goc("Store server ✕");
    if (tt.daNoi) {
      d.goiY = ngon_ngu::dien(QStringLiteral("This computer is the store server — {0} other device(s) connected"),
                              {tt.soMay});
      if (tt.thongBao) d.goiY += QLatin1Char('\n') + *tt.thongBao;
    } else {
      // A role that did not start (port busy, unusable key, no beacons) says why.
      d.goiY = ngon_ngu::dien(QStringLiteral("Store server is NOT running — {0}"),
                              {tt.thongBao.value_or(ngon_ngu::goc("Starting…"))});
    }
  } else if (noi) {
    d.xanh = true;
    d.nhan = QStringLiteral("POS ") + (tt.mayChuQuan ? QString::number(*tt.mayChuQuan) : QStringLiteral("?"));
    d.goiY = ngon_ngu::dien(QStringLiteral("Connected to the store server ({0})"), {tt.diaChi.value_or(QString())});
  } else {
    d.nhan = ngon_ngu::goc("No store server");
    d.goiY = ngon_ngu::goc("Not connected to the store server — selling still works on this computer.");
    if (tt.thongBao) d.goiY += QLatin1Char('\n') + *tt.thongBao;
  }
  return d;
}

DenLan NoiLanBan::den() const {
  DenLan d = tinhDen(lan().trangThai(), coDongBo(), soChuaLen(), noiQuan());
  // Another terminal of the store with this one's number or device key: red, and why first.
  if (const std::optional<QString> trung = lan().loiTrung()) {
    d.hien = true;
    d.xanh = false;
    d.nhan = ngon_ngu::dien(QStringLiteral("{0} twice"), {lan().tenMay()});
    d.goiY = d.goiY.isEmpty() ? *trung : *trung + QLatin1Char('\n') + d.goiY;
  }
  return d;
}

// ---- the payment lock ----

Json NoiLanBan::soSanh(qint64 so) const { return tron_ban::lamSach(docBanLan(so).value_or(Json::object())); }

QCoro::Task<> NoiLanBan::moKhoa(qint64 so) {
  if (!dongBo_) co_return;
  auto job = dongBo_->moKhoa(so);
  co_await job;
}

QCoro::Task<> NoiLanBan::baoInfo(QString title, QString text) {
  if (!hien() || !pt_.info) co_return;
  auto job = pt_.info(title, text);
  co_await job;
}

QCoro::Task<std::optional<bool>> NoiLanBan::khoaBanTruocKhiThu(qint64 so) {
  if (!dongBo_) co_return false;
  const QPointer<NoiLanBan> self(this);
  const QPointer<DongBoBan> d = dongBo_;
  const QString n = QString::number(so);
  if (lan().cong()) {
    auto ask = d->khoa(so);
    const std::optional<KetQuaGhi> kq = co_await ask;
    if (!self || !d) co_return std::nullopt;
    if (kq && kq->nhan()) {
      const Json truoc = soSanh(so);
      auto push = d->dayVaCho(so);
      co_await push;
      if (!self || !d || !hien()) co_return std::nullopt;
      // During the wait for the push, apBanLan may have replaced the table in memory. If it
      // differs now, the cashier was looking at an old total, so the lock is given back and the
      // payment stops.
      if (tron_ban::bangNhau(truoc, soSanh(so))) co_return true;
      auto release = d->moKhoa(so);
      co_await release;
      if (!self) co_return std::nullopt;
      const QString title = ngon_ngu::dien(QStringLiteral("Table {0} was just updated"), {n});
      const QString text =
          ngon_ngu::goc("Another device changed this table a moment ago.\n\nCheck the items and the total, then press Pay again.");
      auto show = baoInfo(title, text);
      co_await show;
      co_return std::nullopt;
    }
    if (kq) {
      const QString title = ngon_ngu::dien(QStringLiteral("Table {0} is busy"), {n});
      const QString text = kq->lyDo.value_or(ngon_ngu::goc("This table is being paid on another device."));
      auto show = baoInfo(title, text);
      co_await show;
      co_return std::nullopt;
    }
  }
  // Reached without a gate, or when the lock request got no answer. Role tat goes on at once.
  // Otherwise one OK sets boQuaMayChu, and later payments pass without the question until doiCong
  // sees a gate. Cancel, a closed dialog or a missing hoi callback stops the payment.
  if (lan().vai != QLatin1String("tat") && !boQuaMayChu) {
    std::optional<bool> ok;
    if (hien() && pt_.hoi) {
      const QString title = ngon_ngu::goc("Store server not reachable");
      const QString text = ngon_ngu::dien(QStringLiteral("This computer cannot reach the store server right now.\n\nMake sure Table {0} is not being paid on another device, then continue. This is asked once until the connection is back."), {n});
      auto ask = pt_.hoi(title, text);
      ok = co_await ask;
    }
    if (!self) co_return std::nullopt;
    if (ok && *ok) {
      boQuaMayChu = true;
      co_return false;
    }
    co_return std::nullopt;
  }
  co_return false;
}

QCoro::Task<bool> NoiLanBan::khoaTruocKhiHuy(qint64 so) {
  const QPointer<NoiLanBan> self(this);
  const QPointer<DongBoBan> d = dongBo_;
  if (!d || !lan().cong()) co_return true;
  auto ask = d->khoa(so);
  const std::optional<KetQuaGhi> kq = co_await ask;
  if (!self) co_return false;
  if (!kq || kq->nhan()) co_return true;
  const QString title = QStringLiteral("Table ") + QString::number(so) + QStringLiteral(" is busy");
  const QString text = kq->lyDo.value_or(QStringLiteral("This table is being paid on another device."));
  auto show = baoInfo(title, text);
  co_await show;
  co_return false;
}

QCoro::Task<bool> NoiLanBan::giuKhoaLai(qint64 so) {
  const QPointer<NoiLanBan> self(this);
  const QPointer<DongBoBan> d = dongBo_;
  if (!d) co_return true;
  const QString n = QString::number(so);
  // Taken before the lock is asked for, unlike in khoaBanTruocKhiThu, so a change that arrives
  // during the request itself also shows in the comparison below.
  const Json truoc = soSanh(so);
  auto ask = d->khoa(so);
  const std::optional<KetQuaGhi> kq = co_await ask;
  if (!self || !d) co_return false;
  // No answer lets the payment be recorded without a question; only a refusal or a changed table
  // stops it here.
  if (!kq) co_return true;
  if (kq->nhan()) {
    auto push = d->dayVaCho(so);
    co_await push;
    if (!self || !d || !hien()) co_return false;
    if (tron_ban::bangNhau(truoc, soSanh(so))) co_return true;
    auto release = d->moKhoa(so);
    co_await release;
    if (!self) co_return false;
    const QString text = ngon_ngu::dien(QStringLiteral("Another device changed Table {0} while the payment window was open.\n\nCheck the new total and press Pay again."), {n});
    auto show = baoInfo(ngon_ngu::goc("Payment NOT recorded"), text);
    co_await show;
    co_return false;
  }
  const QString text =
      ngon_ngu::dien(QStringLiteral("{0}.\n\nGive the money back or check with that device before paying again."),
                     {kq->lyDo.value_or(ngon_ngu::goc("This table is being paid on another device"))});
  auto show = baoInfo(ngon_ngu::goc("Payment NOT recorded"), text);
  co_await show;
  co_return false;
}
