#pragma once
// Remote requests and orders from the web, QR codes and staff phones, without the screen: the
// reading of a web-order record and of the poll's reply, the dispatch into handlers and the list
// of QR orders that wait, the mapping of ordered items to order lines, the take with its retries,
// the reachability re-check, the due rule of the web-side pulls, and what the pending-orders tab
// computes (sources, the order of open tables, waiting minutes, the grid scroll).
//
// Beyond the plain rules:
// - A signal path is taken only when it is relative to the server address: no scheme, no
//   leading "//", no ".." segment; any other value is ignored and the stored path stays.
// - An order whose item has a cut quantity below 1 or above kSoLuongToiDa (what the quantity
//   keypad allows), a quantity that is no number, or a price that is there but no finite number
//   from 0 to the keypad's bound (a word, "12.345.678", "NaN") is refused whole (dongTuMon gives
//   the reason, no lines, and logs the value). Item names and notes are cut to
//   kChuToiDa characters (a note trimmed first, as the tablet path does), the names of people to
//   kTenNguoiToiDa (the tablet path's name length).
// - A request for a table outside the floor plan (below 1, above its count, a counter ticket)
//   is refused (ngoaiSoDo).
// - A take of an order of items is kept on disk before it leaves (DonDangNhan, under
//   "don_web.dang_nhan") with its request id and its lines' ids, until its lines are on the
//   table: a take whose answer was lost is taken again with the same id, which the back end
//   answers with its first result, and its lines are never added twice.
#include <exception>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "order/ban_json.h"
#include "order/cart_line.h"

namespace don_web {

inline constexpr qint64 kSoLuongToiDa = 9999;  // the quantity keypad's four digits
inline constexpr int kChuToiDa = 120;          // an item's name or note (the tablet note's length)
inline constexpr int kTenNguoiToiDa = 30;      // a person's name (the tablet sign-in name's)

// ---- reading a record
// The whole number written by the text of the value (42, "42"; not 4.5 or "4.0"); none else.
std::optional<qint64> soNguyen(const Json& o, std::string_view key);
// The value read as a decimal number from its text; 0 when it is not a finite number.
double soThuc(const Json& o, std::string_view key);
// The text of the value; empty when absent.
QString chu(const Json& o, std::string_view key);
// The kind ("loai"): none for an order of items.
std::optional<QString> loai(const Json& o);
// The source is a staff phone ("nguon" is "staff"); anything else is a QR guest.
bool tuNhanVien(const Json& o);
// "guests": the whole number it writes, 1 when absent or not a whole number; raised to 1.
qint64 soKhach(const Json& o);
// "guest_name" trimmed and cut to kTenNguoiToiDa; "Walk-in" when that is empty or absent.
QString tenKhach(const Json& o);
// The text of a person's name ("customer_name"), cut to kTenNguoiToiDa; empty when absent.
QString tenNguoi(const Json& o, std::string_view key);
// The English reason when the table is outside a floor plan of soBan tables; none inside.
std::optional<QString> ngoaiSoDo(qint64 ban, qint64 soBan);
// A date and time as text ("2026-12-17 10:05:00", "2026-12-17T10:05:00", with fractions or a
// zone, which are read to the second as local time); none when absent or unreadable.
std::optional<QDateTime> docNgayGio(const Json& v);

// ---- the poll's reply
// The first 19 characters of "server_time" as a local date and time; none when shorter or
// unreadable.
std::optional<QDateTime> docGioMayChu(const Json& v);
// A signal path when the value is a text relative to the server address; none otherwise.
std::optional<QString> duongTinHieu(const Json& v);

struct TraLoi {
  QList<Json> data;
  std::optional<QDateTime> gioMayChu;
  std::optional<QString> sig, sigM, sigMc;
};
// The reply of PosApi::pullWebOrders; throws LoiDinhDang when "data" is not a list.
TraLoi docTraLoi(const Json& reply);

// The five dispatch passes and the QR list, each in reply order.
struct PhanPhoi {
  QList<Json> moBan;     // "open", "book"
  QList<Json> baoBan;    // "bill", "call"
  QList<Json> tamTinh;   // "prebill"
  QList<Json> inLai;     // "reprint"
  QList<Json> nhanVien;  // no kind, source "staff"
  QList<Json> qr;        // no kind, any other source
};
PhanPhoi phanLoai(const QList<Json>& data);
// The QR list holds an id that the current list lacks (ids compared as delivered).
bool coDonMoi(const QList<Json>& qr, const QList<Json>& cu);
// The list without every record whose "id" has the same text as id.
QList<Json> boDon(const QList<Json>& ds, const QString& id);

// ---- items to lines
struct LoiMon {
  enum class Kieu { danhSach, soLuong, gia };
  Kieu kieu = Kieu::danhSach;  // "items" not a list, an item's quantity, an item's price
  QString ten;                 // the item's name
  QString moTa() const;        // for the log
};
struct KetQuaMon {
  QList<CartLine> lines;
  std::optional<LoiMon> loi;  // why the order was refused; then no lines
};
// One new line per item record of "items" (absent: none), in their order. uuid: a new line id
// (none: a random version-4 UUID).
KetQuaMon dongTuMon(const Json& don, const std::function<QString()>& uuid = {});

// ---- the take
// The codes after which a take is tried again: its outcome is not known.
bool thuLaiDuoc(const QString& ma);

// A take of an order of items on its way: the record, the table and order code it goes to, its
// request id and the ids of its lines, as kept on disk until the lines are on the table.
struct DonDangNhan {
  qint64 id = 0;
  qint64 ban = 0;
  QString ma;
  QString reqId;
  bool qr = false;  // a QR order accepted by the cashier; else a staff-phone order
  Json don;
  QStringList uids;
  Json sangJson() const;
  // None when the value is not one.
  static std::optional<DonDangNhan> tuJson(const Json& v);
  // Its lines (dongTuMon with its line ids); empty when the record no longer reads.
  QList<CartLine> dong() const;
};
// A kept take's id in the list of db/kho_viec: its web order's.
inline QString khoaViec(const DonDangNhan& d) { return QString::number(d.id); }
// The list kept under "don_web.dang_nhan", an array by id; entries that do not read are dropped.
QList<DonDangNhan> docDangNhan(const Json& ds);
Json goiDangNhan(const QList<DonDangNhan>& ds);
// Up to 4 attempts of goi, waiting 1 s, 2 s, then 4 s (through cho) before the second, third and
// fourth while the failure's code (ma) is one to try again; rethrows the last failure. Stops
// before a further attempt when conMo says no (then rethrows the last failure).
QCoro::Task<> nhanCoThuLai(std::function<QCoro::Task<>()> goi, std::function<QCoro::Task<>(int ms)> cho,
                           std::function<QString(std::exception_ptr)> ma, std::function<bool()> conMo = {});

// ---- reachability
// The re-check starts a poll: the signal's reach disagrees with the flag and no re-check started
// one in the last 15 s.
bool canXacNhan(bool reached, bool coMang, const std::optional<QDateTime>& lucCuoi, const QDateTime& now);

// ---- the web-side pulls
// The combined signal value: first "|" second ("" without a second path); none when either read
// failed.
std::optional<QString> gopTinHieu(const std::optional<QString>& m, bool coMc, const std::optional<QString>& mc);
// Whether the tick pulls: always without a first signal path; else when no pull completed yet,
// 300 s have passed since the last one, or the combined value is known and differs from the one
// the last completed pull answered.
bool nenKeo(bool coSigM, const std::optional<QString>& gop, const std::optional<QString>& daKeo,
            const std::optional<QDateTime>& lucKeo, const QDateTime& now);

// ---- the pending-orders tab
enum class NguonBan { pos, staff, qr };
NguonBan nguonBan(const QSet<QString>& nguon);
// The sources of a table's order in the order its tags show.
QStringList theNguon(const QSet<QString>& nguon);
// Open tables: those with an opened time first, earliest first, then those without; ties and
// the rest by table number.
QList<qint64> banMoTheoThuTu(const CacBan& cac);
// The back end's now: the server clock plus the time elapsed here since it was taken; the
// terminal's clock without one.
QDateTime bayGioMayChu(const std::optional<QDateTime>& gioMayChu, const std::optional<QDateTime>& gioMayLucKeo,
                       const QDateTime& now);
// Whole minutes waited from the sent time to now (0 without a sent time, never below 0).
qint64 phutCho(const std::optional<QDateTime>& guiLuc, const QDateTime& now);
inline bool tre(qint64 phut) { return phut >= 3; }
// Sum of price x qty minus the line discount of the lines.
double tongDong(const QList<CartLine>& lines);

// Scroll of the table grid that centres position p: columns from the grid width, then the
// offset clamped to 0..max.
int cotLuoi(double rong);
double cuonLuoi(int p, double rong, double caoKhung, double toiDa);
// Scroll of the area tab bar to the selected tab (names of the tabs before it).
double cuonKhu(const QStringList& truoc, double toiDa);

}  // namespace don_web
