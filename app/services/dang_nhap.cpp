/*
 * Carries a sign-in from the typed fields to the rebuild of the app. chay checks the input and
 * runs trucTuyen; when that fails, loiDia answers for a disk that refused a write, and any other
 * failure goes to ngoaiTuyen, which may open the session with the stored password. Both paths work
 * on the same Session, wrong-try count and hooks, held in PhuThuoc. moKhoa applies the slow-down
 * to the lock screen without a server request, and cuaHangChoThietBi puts a terminal into a store
 * when the sign-in reply named none.
 */
#include "services/dang_nhap.h"

#include <QDateTime>
#include <QHash>

#include "api/config.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "i18n/ngon_ngu.h"
#include "services/chan_sai.h"
#include "services/session.h"
#include "services/toan_cuc.h"

using doc_json::batBuoc;
using doc_json::neuCo;

namespace dang_nhap {

// An absent token is read as an empty string, so one test refuses both. The store id may be
// absent: trucTuyen then saves the session without a store and offers the device store pick.
PhienDangNhap docPhien(const Json& reply) {
  PhienDangNhap p;
  p.token = neuCo<QString>(reply, "token").value_or(QString());
  if (p.token.isEmpty()) throw LoiDinhDang("no token");
  const Json* device = doc_json::truong(reply, "device");
  if (!device || !device->is_object()) throw LoiDinhDang("no device");
  const Json* user = doc_json::truong(reply, "user");
  if (!user || !user->is_object()) throw LoiDinhDang("no user");
  p.businessId = batBuoc<qint64>(*device, "business_id");
  p.locationId = batBuoc<qint64>(*device, "location_id");
  p.franchiseId = neuCo<qint64>(*device, "franchise_id");
  p.posNo = neuCo<qint64>(*device, "pos_no");
  p.tenQuan = neuCo<QString>(*device, "franchise_name");
  p.userId = batBuoc<qint64>(*user, "id");
  p.tenNhanVien = neuCo<QString>(*user, "name");
  p.maChuoi = neuCo<QString>(reply, "ma_chuoi");
  p.quyen = neuCo<QStringList>(reply, "permissions").value_or(QStringList());
  p.vaiTro = neuCo<QStringList>(reply, "roles").value_or(QStringList());
  return p;
}

// A reply without a "stores" array gives an empty list, while one bad entry throws and loses the
// whole list.
QList<CuaHangChon> docDsCuaHang(const Json& reply) {
  QList<CuaHangChon> ds;
  const Json* stores = doc_json::truong(reply, "stores");
  if (!stores || !stores->is_array()) return ds;
  for (const Json& st : *stores)
    ds << CuaHangChon{batBuoc<qint64>(st, "franchise_id"), neuCo<QString>(st, "name").value_or(QString())};
  return ds;
}

std::optional<qint64> docLanTruoc(const Json& reply) { return neuCo<qint64>(reply, "last_franchise_id"); }

// The password is tested first, so with both fields empty its message is the one shown; chay
// relies on the same order when it focuses the password field.
std::optional<LoiApi> kiemDauVao(const QString& matKhau, const QString& oMaChuoi) {
  if (matKhau.isEmpty()) return LoiApi("EMPTY", ngon_ngu::goc("Password is empty."));
  const QString ma = Config::chuanMa(oMaChuoi);
  if (ma.isEmpty()) return LoiApi("EMPTY", ngon_ngu::goc("Chain code is empty."));
  if (!Config::mayChuRieng() && !Config::maHopLe(ma))
    return LoiApi("BAD_CHAIN",
                  ngon_ngu::goc("The chain code may only contain a-z, 0-9 and \"-\" (3 to 20 characters)."));
  return std::nullopt;
}

QCoro::Task<ThuMatKhau> thuMatKhau(ChanSai& chan, KiemMatKhauFn kiem, QString matKhau) {
  ThuMatKhau r;
  if (chan.conCho() > 0) {
    r.choGiay = chan.giayConCho();
    co_return r;
  }
  auto check = kiem(matKhau);
  r.dung = co_await check;
  if (r.dung) chan.dung();
  else chan.sai();
  co_return r;
}

LoiApi loiChoDoi(int giay) {
  return LoiApi("TOO_MANY_TRIES", ngon_ngu::goc("Too many wrong passwords."),
                ngon_ngu::soNhieuGoc(giay, "Wait 1 second, then try again.", "Wait {0} seconds, then try again."));
}

std::optional<LoiApi> loiDia(const std::exception_ptr& failure) {
  // Three outcomes: none means the failure is not the disk's, true a full disk, false a folder
  // that cannot be written.
  const std::optional<bool> hetCho = csdl_hong::loiDia(failure);
  if (!hetCho) return std::nullopt;
  QString chiTiet;
  try {
    // Rethrown only to reach the text of the exception; one that does not derive from
    // std::exception leaves the detail empty.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    chiTiet = QString::fromUtf8(e.what());
  } catch (...) {
  }
  if (*hetCho)
    return LoiApi("DISK_FULL", ngon_ngu::goc("The disk of this terminal is full."),
                  ngon_ngu::goc("Signing in writes the session and the store's data on this terminal. What it recorded is kept. Free space on the disk (or call support), then press Login again: no restart is needed."),
                  loi_api::gonLai(chiTiet));
  return LoiApi("DISK_READ_ONLY", ngon_ngu::goc("The data folder of this terminal cannot be written."),
                ngon_ngu::goc("Signing in writes the session and the store's data on this terminal. What it recorded is kept. Call support to give the folder back its rights, then press Login again: no restart is needed."),
                loi_api::gonLai(chiTiet));
}

// The check comes first and the question whether a password is stored only after a miss, because
// kiem returns a plain bool and cannot tell a wrong password from having nothing to compare with.
QCoro::Task<std::optional<QString>> moKhoa(ChanSai& chan, KiemMatKhauFn kiem, CoMatKhauFn coMatKhau, QString matKhau) {
  if (chan.conCho() > 0) {
    const LoiApi e = loiChoDoi(chan.giayConCho());
    co_return e.thongBao() + " " + e.goiY().value_or(QString());
  }
  auto check = kiem(std::move(matKhau));
  if (co_await check) {
    chan.dung();
    co_return std::nullopt;
  }
  auto hasJob = coMatKhau();
  const bool stored = co_await hasJob;
  // Only a try that a stored password could check counts towards the slow-down.
  if (!stored) co_return ngon_ngu::goc("This device cannot check the password — use \"Sign in as another user\".");
  chan.sai();
  co_return ngon_ngu::goc("Wrong password.");
}

namespace {

// The account's stores, with the location of each where the list gives one.
struct CuaHangTaiKhoan {
  QList<CuaHangChon> ds;
  QHash<qint64, qint64> viTri;  // store -> its location
};

// The account's stores as the back end lists them; none on any failure.
QCoro::Task<std::optional<CuaHangTaiKhoan>> cuaHangCuaTaiKhoan(PosApi& api) {
  CuaHangTaiKhoan out;
  try {
    auto job = api.franchises();
    const Json list = co_await job;
    if (!list.is_array()) co_return std::nullopt;
    for (const Json& f : list) {
      // An entry without an id is skipped here, unlike in docDsCuaHang, where it throws.
      const std::optional<qint64> id = neuCo<qint64>(f, "franchise_id");
      if (!id) continue;
      out.ds << CuaHangChon{*id, doc_json::vanBan(f, "name").value_or(QString())};
      // Only stores with a known location get an entry, so a lookup has to test for the key first;
      // a plain value() would give 0 for the others.
      if (const auto loc = neuCo<qint64>(f, "location_id")) out.viTri.insert(*id, *loc);
    }
  } catch (...) {
    // A field of the wrong kind also ends here: the stores read so far are dropped and the caller
    // sees no list at all.
    co_return std::nullopt;
  }
  co_return out;
}

// The store chon picks from ds; none for no choice or a failed dialog (the dialog also gives
// none when the screen went). A rebuild that discarded the dialog passes on: nothing is assigned.
QCoro::Task<std::optional<CuaHangChon>> chonMotCuaHang(ChonFn chon, QList<CuaHangChon> ds) {
  try {
    auto pick = chon(std::move(ds));
    co_return co_await pick;
  } catch (const app::DaHuy&) {
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
}

// Assigns the terminal to the store on the back end and keeps the store in the session; false on
// any failure (whatever was stored before it stays).
QCoro::Task<bool> ganThietBiVaoCuaHang(PosApi& api, Session& session, CuaHangChon chosen, QHash<qint64, qint64> viTri) {
  try {
    // The back end is asked first, so a refused or failed request leaves the stored session as it
    // was.
    auto job = api.setFranchise(chosen.id);
    const Json reply = co_await job;
    // The chosen id is only the starting value: a "franchise_id" in the reply's device replaces
    // it, and the location lookup and the number rule below go by the result.
    std::optional<qint64> storeId = chosen.id, posNo, locationId;
    if (const Json* device = doc_json::truong(reply, "device"); device && device->is_object()) {
      if (const auto f = neuCo<qint64>(*device, "franchise_id")) storeId = f;
      posNo = neuCo<qint64>(*device, "pos_no");
      locationId = neuCo<qint64>(*device, "location_id");
    }
    // Sales are booked at the chosen store's location, not the chain's that a sign-in without a
    // store gave.
    if (!locationId && viTri.contains(*storeId)) locationId = viTri.value(*storeId);
    // A terminal put back into the store it was in keeps its number: its open tables, invoice
    // numbers and place on the store LAN go by it.
    if (session.franchiseId() == storeId && session.posNo()) posNo = session.posNo();
    // For example, a terminal that is number 3 in store 12 and picks store 12 again is saved as 3
    // even if the reply says 5; picking store 14 takes the reply's number.
    auto save = session.setStore(storeId, posNo, chosen.ten, locationId);
    co_await save;
  } catch (...) {
    co_return false;
  }
  co_return true;
}

}  // namespace

QCoro::Task<std::optional<QString>> cuaHangChoThietBi(PosApi& api, Session& session, ChonFn chon) {
  auto list = cuaHangCuaTaiKhoan(api);
  const std::optional<CuaHangTaiKhoan> stores = co_await list;
  // A missing chooser ends the same way as an empty or failed list: nothing is assigned.
  if (!stores || stores->ds.isEmpty() || !chon) co_return std::nullopt;
  auto pick = chonMotCuaHang(std::move(chon), stores->ds);
  const std::optional<CuaHangChon> chosen = co_await pick;
  if (!chosen) co_return std::nullopt;
  auto assign = ganThietBiVaoCuaHang(api, session, *chosen, stores->viTri);
  if (!co_await assign) co_return std::nullopt;
  co_return chosen->ten;
}

}  // namespace dang_nhap

// Session, PosApi and ChanSai are held by reference and not owned, so they must outlive every
// running flow; the shared_ptr around this struct keeps only the hooks and the clock alive.
struct DangNhap::PhuThuoc {
  Session& session;
  PosApi& api;
  ChanSai& chan;
  Cong cong;
  Clock clock;

  bool conHien() const { return !cong.conHien || cong.conHien(); }
  void rebuild() const {
    if (cong.rebuild) cong.rebuild();
    else app::rootRebuild().raise();
  }
};

namespace {

using KetQua = DangNhap::KetQua;
using PhuThuoc = DangNhap::PhuThuoc;

// Switches to the store's own database and marks it as that store's.
QCoro::Task<> moVaDanhDau(const PhuThuoc& p, qint64 businessId, qint64 franchiseId) {
  // Without a switch hook the marking is skipped too, since the database in use would not be the
  // one opened for this store.
  if (!p.cong.moCsdl) co_return;
  auto sw = p.cong.moCsdl(businessId, franchiseId);
  co_await sw;
  // Fetched after the switch has finished, so the mark lands on the newly opened database; a null
  // result skips the marking.
  if (const std::shared_ptr<AppDb> d = p.cong.csdl ? p.cong.csdl() : app::db()) {
    auto mark = d->datChuQuan(int(businessId), int(franchiseId));
    co_await mark;
  }
}

// By default the typed password stays in its field and the focus is not moved; daVao stays false.
KetQua voiLoi(LoiApi loi, bool xoa = false, bool focus = false) {
  KetQua k;
  k.loi = std::move(loi);
  k.xoaMatKhau = xoa;
  k.focusMatKhau = focus;
  return k;
}

// The online sign-in: the request, the store choice, the store's database, the session in its
// order, the device store pick. Throws on any failure.
QCoro::Task<KetQua> trucTuyen(std::shared_ptr<const PhuThuoc> p, QString user, QString matKhau, QString ma) {
  Session& s = p->session;
  PosApi& api = p->api;
  auto first = api.dangNhap(user, matKhau, ma);
  Json reply = co_await first;
  if (PosApi::laChonCuaHang(reply)) {
    if (!p->conHien()) co_return KetQua{};
    const QList<CuaHangChon> ds = dang_nhap::docDsCuaHang(reply);
    const std::optional<qint64> lanTruoc = dang_nhap::docLanTruoc(reply);
    std::optional<CuaHangChon> chosen;
    if (p->cong.chonCuaHang) {
      auto pick = p->cong.chonCuaHang(ds, lanTruoc, user);
      chosen = co_await pick;
    }
    // Asked again because the screen may have gone while the dialog was open. It comes before the
    // test for a choice, so a vanished screen ends silently instead of with PICK_CANCELLED.
    if (!p->conHien()) co_return KetQua{};
    if (!chosen)
      co_return voiLoi(LoiApi(
          "PICK_CANCELLED", ngon_ngu::goc("No store chosen."),
          ngon_ngu::goc("This account manages several stores. Choose the store to sell in to continue.")));
    // The first answer carried no session, so the same credentials are sent once more with the
    // store named, and this reply takes the place of the first.
    auto again = api.dangNhap(user, matKhau, ma, chosen->id);
    reply = co_await again;
    // The store is asked for at most once per sign-in; a second several-stores answer is a
    // failure, not another dialog.
    if (PosApi::laChonCuaHang(reply)) throw LoiDinhDang("several-stores answer for a named store");
  }
  // The whole reply is read before anything is written, so a malformed one throws ahead of the
  // database switch and the saves below.
  const PhienDangNhap ph = dang_nhap::docPhien(reply);
  // The store's database is opened and marked before the session is saved; if the switch fails,
  // the session does not come to name a store whose database could not be opened.
  if (ph.franchiseId) {
    auto sw = moVaDanhDau(*p, ph.businessId, *ph.franchiseId);
    co_await sw;
  }
  {
    // Each save is awaited before the next one starts. A failure skips the rest, and nothing here
    // undoes the saves already done.
    auto t = s.save(ph.businessId, ph.franchiseId, ph.locationId, ph.posNo, ph.tenQuan, ph.token, ph.userId);
    co_await t;
  }
  {
    auto t = s.luuTenDangNhap(user);
    co_await t;
  }
  {
    // The chain code named by the reply wins over the typed one, and either is normalized before
    // it is stored.
    auto t = s.luuMaChuoi(Config::chuanMa(ph.maChuoi.value_or(ma)));
    co_await t;
  }
  {
    auto t = s.luuTenNhanVien(ph.tenNhanVien);
    co_await t;
  }
  {
    // Stored only once the server has accepted the password; ngoaiTuyen later checks offline tries
    // against it.
    auto t = s.luuMatKhauOffline(matKhau);
    co_await t;
  }
  {
    auto t = s.luuQuyen(ph.quyen, ph.vaiTro);
    co_await t;
  }
  if (!ph.franchiseId && p->conHien() && p->cong.chonThietBi) {
    auto pick = dang_nhap::cuaHangChoThietBi(api, s, p->cong.chonThietBi);
    // The ids below come from the session and not from ph: ph still has no store, while setStore
    // has just saved the picked one.
    const std::optional<QString> name = co_await pick;
    // The store picked here gets its own database, like a reply that names the store.
    if (name && s.businessId() && s.franchiseId()) {
      auto sw = moVaDanhDau(*p, *s.businessId(), *s.franchiseId());
      co_await sw;
    }
  }
  // Reached only when every step above succeeded, so a sign-in that fails halfway leaves the count
  // of wrong tries as it was.
  p->chan.dung();
  s.setDaDangNhap(true);
  // Raised last, so that whatever is rebuilt finds the session saved and already flagged as signed
  // in.
  p->rebuild();
  KetQua ok;
  ok.daVao = true;
  co_return ok;
}

// The offline rules after a failed online sign-in.
QCoro::Task<KetQua> ngoaiTuyen(std::shared_ptr<const PhuThuoc> p, LoiApi e, QString user, QString matKhau) {
  Session& s = p->session;
  // An error that does not allow opening offline skips this whole block and is returned as it
  // came.
  if (e.choPhepMoOffline()) {
    auto hasJob = s.coMatKhauOffline();
    const bool co = co_await hasJob;
    if (co) {
      // The typed name was trimmed in chay, so lowercasing it is enough to compare: a stored
      // "Cashier1 " matches a typed "CASHIER1".
      const QString stored = s.tenDangNhap().value_or(QString()).trimmed().toLower();
      if (!stored.isEmpty() && stored != user.toLower())
        co_return voiLoi(
            LoiApi("OFFLINE_OTHER_USER",
                   ngon_ngu::goc("This device is offline and can only open the last account used here."),
                   ngon_ngu::dien("Offline, the device cannot verify a different account. Sign in as \"{0}\", or restore the network connection to switch account.",
                                {s.tenDangNhap().value_or(QString())})),
            true, true);
      // The lambda keeps a plain pointer, so the session has to stay alive until the awaited check
      // is done.
      Session* sp = &s;
      auto tryJob = dang_nhap::thuMatKhau(
          p->chan, [sp](QString pw) { return sp->kiemMatKhauOffline(std::move(pw)); }, matKhau);
      const dang_nhap::ThuMatKhau thu = co_await tryJob;
      // Tested before dung, which is also false while a wait runs; the other order would report a
      // wrong password that was not even tried.
      if (thu.choGiay > 0) co_return voiLoi(dang_nhap::loiChoDoi(thu.choGiay), true, true);
      if (!thu.dung)
        co_return voiLoi(LoiApi("INVALID_CREDENTIALS", ngon_ngu::goc("Wrong password."),
                                ngon_ngu::goc("The server cannot be reached, so the device checked against the password from the last successful sign-in.")),
                         true, true);
      // The stored token, ids, permissions and offline password stay; the window is not renewed.
      if (s.businessId() && s.franchiseId() && p->cong.moCsdl) {
        // Opens the last store's database without marking it again, as moVaDanhDau would. It runs
        // before the signed-in flag is set, so a failed switch leaves the user signed out.
        auto sw = p->cong.moCsdl(*s.businessId(), *s.franchiseId());
        co_await sw;
      }
      auto t = s.luuTenDangNhap(user);
      co_await t;
      s.setDaDangNhap(true);
      s.setOffline(true);
      p->rebuild();
      KetQua ok;
      ok.daVao = true;
      co_return ok;
    }
    // Reached only when no offline password can be used; a recorded time tells that one was stored
    // once, which separates an expired window from a device without any.
    if (const std::optional<qint64> mk = s.mkBamLuc()) {
      auto validJob = s.matKhauOfflineConHan();
      const bool valid = co_await validJob;
      if (!valid) {
        // Whole days, rounded down: 9 days and 5 hours give 9. A clock set back before the
        // recorded time would give a negative count, which becomes 0.
        const qint64 days = std::max<qint64>(0, (dong_ho::bayGio(p->clock) - *mk) / (24LL * 3600 * 1000));
        const QString at = QDateTime::fromMSecsSinceEpoch(*mk).toLocalTime().toString("dd/MM/yyyy HH:mm");
        co_return voiLoi(
            LoiApi("OFFLINE_EXPIRED",
                   ngon_ngu::dien("This device has not connected to the system for {0} days — sign-in is blocked.", {days}),
                   ngon_ngu::dien("Without the internet, this device can sign in for 7 days after its last online sign-in ({0}). Connect it to the internet, then sign in again. Invoices saved on this device are kept and are sent automatically once it is connected.",
                                {at})),
            true, false);
      }
    }
  }
  // Only wrong credentials empty the password field and focus it; after other errors the typed
  // password stays for the next try.
  const bool sai = e.ma() == QLatin1String("INVALID_CREDENTIALS");
  // An error that carries detail text is returned unchanged with its own hint; only one without it
  // gets the hint about a missing stored password.
  if (e.choPhepMoOffline() && !e.chiTiet())
    co_return voiLoi(LoiApi(e.ma(), e.thongBao(),
                            ngon_ngu::goc("This device has never signed in successfully, so there is no stored password to open it while offline."),
                            e.chiTiet()),
                     sai, sai);
  co_return voiLoi(e, sai, sai);
}

QCoro::Task<KetQua> chay(std::shared_ptr<const PhuThuoc> p, QString userGo, QString matKhau, QString oMa,
                         std::function<void()> batDau) {
  if (std::optional<LoiApi> loi = dang_nhap::kiemDauVao(matKhau, oMa))
    co_return voiLoi(std::move(*loi), false, matKhau.isEmpty());
  const QString ma = Config::chuanMa(oMa);
  Config::theoMaChuoi(ma);
  if (batDau) batDau();
  // Cleared at the start of each try and set again only by a successful offline sign-in, so a
  // failed try does not leave the session marked offline.
  p->session.setOffline(false);
  // The trimmed name goes to the requests, the store chooser, the saved user name and the offline
  // comparison; the password is passed on exactly as typed.
  const QString user = userGo.trimmed();

  std::exception_ptr fail;
  try {
    auto online = trucTuyen(p, user, matKhau, ma);
    co_return co_await online;
  } catch (const app::DaHuy&) {
    throw;  // a rebuild discarded a dialog of the sign-in: it ends without signing in
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the failure is kept here and the offline
    // rules run after the block.
    fail = std::current_exception();
  }
  // The back end answered, the disk did not take what the sign-in writes: said in its words.
  if (std::optional<LoiApi> dia = dang_nhap::loiDia(fail)) co_return voiLoi(std::move(*dia));
  auto offline = ngoaiTuyen(p, loi_api::loiDeHieu(fail), user, matKhau);
  std::exception_ptr failOffline;
  try {
    co_return co_await offline;
  } catch (const app::DaHuy&) {
    throw;
  } catch (...) {
    failOffline = std::current_exception();
  }
  if (std::optional<LoiApi> dia = dang_nhap::loiDia(failOffline)) co_return voiLoi(std::move(*dia));
  // Not turned into a result: the caller of dangNhap receives the exception.
  std::rethrow_exception(failOffline);
}

}  // namespace

// The clock given here serves the count of days offline; the waits run on the clock that ChanSai
// holds itself.
DangNhap::DangNhap(Session& session, PosApi& api, ChanSai& chanSai, Cong cong, Clock clock)
    : p_(std::make_shared<const PhuThuoc>(PhuThuoc{session, api, chanSai, std::move(cong), std::move(clock)})) {}

QCoro::Task<DangNhap::KetQua> DangNhap::dangNhap(QString user, QString matKhau, QString oMaChuoi,
                                                 std::function<void()> batDau) {
  // A plain function and not a coroutine: chay receives its own copy of p_ and nothing uses this
  // object afterwards, which is why it may go while the flow runs.
  return chay(p_, std::move(user), std::move(matKhau), std::move(oMaChuoi), std::move(batDau));
}
