#pragma once
// The sign-in rules without a screen: the checks before the request, the online sign-in with the
// several-stores answer and the order in which the session is saved, the offline sign-in of the
// last user within its 7-day window, the messages and hints, the wrong-password slow-down, and the
// non-UI steps of "Store for this device". Dialogs, the store switch and the rebuild come in as
// functions, so the rules run without widgets.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "api/loi_api.h"
#include "base/doc_json.h"
#include "base/dong_ho.h"

class AppDb;
class ChanSai;
class PosApi;
class Session;

// One store offered by a store picker.
struct CuaHangChon {
  qint64 id = 0;
  QString ten;
};

// The session reply of a successful sign-in, read strictly: a required field missing, or any
// present field of another kind, throws LoiDinhDang.
struct PhienDangNhap {
  QString token;
  qint64 businessId = 0;
  qint64 locationId = 0;
  std::optional<qint64> franchiseId;
  std::optional<qint64> posNo;
  std::optional<QString> tenQuan;
  qint64 userId = 0;
  std::optional<QString> tenNhanVien;
  std::optional<QString> maChuoi;
  QStringList quyen;
  QStringList vaiTro;
};

namespace dang_nhap {

using ChonFn = std::function<QCoro::Task<std::optional<CuaHangChon>>(QList<CuaHangChon>)>;
using KiemMatKhauFn = std::function<QCoro::Task<bool>(QString)>;
using CoMatKhauFn = std::function<QCoro::Task<bool>()>;

// The session reply; throws LoiDinhDang (no token, no "device" or "user" object, a field of
// another kind).
PhienDangNhap docPhien(const Json& reply);
// The stores of a several-stores answer in the back end's order, and the store used last.
// Throws LoiDinhDang for a store without an integer "franchise_id" or a field of another kind.
QList<CuaHangChon> docDsCuaHang(const Json& reply);
std::optional<qint64> docLanTruoc(const Json& reply);

// The checks made before anything is sent: an empty password, an empty chain code (after
// Config::chuanMa) and, without a custom server, an invalid one. None when the request may go.
std::optional<LoiApi> kiemDauVao(const QString& matKhau, const QString& oMaChuoi);

// One try of the offline password under the slow-down: while a wait runs the password is not
// tried (choGiay: whole seconds left); a match resets the count, a miss counts.
struct ThuMatKhau {
  bool dung = false;
  int choGiay = 0;
};
QCoro::Task<ThuMatKhau> thuMatKhau(ChanSai& chan, KiemMatKhauFn kiem, QString matKhau);
// "Too many wrong passwords." with the hint "Wait {0} seconds, then try again."
LoiApi loiChoDoi(int giay);

// A write the disk refused while signing in (the store's file, the session, the picture folder):
// "The disk of this terminal is full." or "The data folder of this terminal cannot be
// written.", with what is kept and what to do (nothing needs a restart: the next sign-in tries
// again); none for any other failure.
std::optional<LoiApi> loiDia(const std::exception_ptr& failure);

// The lock screen's unlock: none when the password is accepted, else the message to show
// (the slow-down, "Wrong password." while an offline password can be checked, else that the
// device cannot check it).
QCoro::Task<std::optional<QString>> moKhoa(ChanSai& chan, KiemMatKhauFn kiem, CoMatKhauFn coMatKhau, QString matKhau);

// "Store for this device": fetches the account's stores, lets chon pick one (none for "Later" or
// when the screen went), assigns the terminal to it and stores it with Session::setStore. The
// store's name, or none: no stores, no choice, or any failure (what setStore stored before a
// failure stays). Never throws.
QCoro::Task<std::optional<QString>> cuaHangChoThietBi(PosApi& api, Session& session, ChonFn chon);

}  // namespace dang_nhap

// The sign-in flow of one terminal. The object may go while a flow runs: each flow keeps its
// own copy of what it uses.
class DangNhap {
 public:
  // What a screen or the app shell provides.
  struct Cong {
    // The store choice of a several-stores answer: the stores, the store used last and the
    // trimmed user name; none when no store was chosen.
    std::function<QCoro::Task<std::optional<CuaHangChon>>(QList<CuaHangChon>, std::optional<qint64>, QString)>
        chonCuaHang;
    // The dialog of "Store for this device", for a reply without a store.
    dang_nhap::ChonFn chonThietBi;
    // The store switch to the store's own database (app::moCsdlChoQuan); none: no switch.
    std::function<QCoro::Task<>(qint64 businessId, qint64 franchiseId)> moCsdl;
    // The database in use after a switch, marked as the store's (app::db by default).
    std::function<std::shared_ptr<AppDb>()> csdl;
    // Raised once a user is signed in (app::rootRebuild by default).
    std::function<void()> rebuild;
    // Whether the calling screen is still shown (true by default); dialogs open only while it is.
    std::function<bool()> conHien;
  };

  struct KetQua {
    bool daVao = false;          // signed in, online or offline
    std::optional<LoiApi> loi;   // the error to show; none without daVao: the screen went, nothing to show
    bool xoaMatKhau = false;     // the password field is emptied
    bool focusMatKhau = false;   // the password field gets the focus
  };

  DangNhap(Session& session, PosApi& api, ChanSai& chanSai, Cong cong, Clock clock = {});

  // The whole sign-in with the typed user name, password and chain-code field. batDau runs once
  // the input checks have passed, before the request. Failures of the request end as an error of
  // the result (loi_api::loiDeHieu) after the offline rules; a failure of the offline sign-in's
  // own store switch passes on.
  QCoro::Task<KetQua> dangNhap(QString user, QString matKhau, QString oMaChuoi, std::function<void()> batDau = {});

  struct PhuThuoc;

 private:
  std::shared_ptr<const PhuThuoc> p_;
};
