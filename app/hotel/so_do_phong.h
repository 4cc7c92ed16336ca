#pragma once
// The hotel records read from the back end's answers (room board, rooms, stays, arrivals,
// groups, the bill of a stay), the lenient value readers every hotel reader uses, the payment
// methods, the server's time texts and the request id of every hotel write.
//
// The readers never fail on a missing or mistyped scalar: each field has a fixed fallback. They
// throw LoiDinhDang only where a key that must hold a list or an object holds something else;
// no partial record results then. Records are plain values, not changed after they are built.
#include <functional>
#include <optional>
#include <utility>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "base/doc_json.h"
#include "base/gioi_han.h"

namespace so_do_phong {

// An integer as is; any other value's text parsed as an integer, 0 when it does not parse
// (so 2.0 and "2.5" give 0, "12" gives 12).
qint64 nguyen(const Json& v);
// Absent (missing or null) gives 1; a present value is read by nguyen.
qint64 nguyenMot(const Json& v);
// Absent gives none; a present value is read by nguyen.
std::optional<qint64> nguyenCo(const Json& v);
// Absent gives ""; any other value its text form (12 -> "12", 2.0 -> "2.0", true -> "true").
QString chu(const Json& v);
// Absent gives none; otherwise the text form, the empty text giving none (blanks kept).
std::optional<QString> chuCo(const Json& v);
// A number as a double; any other value's text parsed as a double, 0 when it does not parse.
// A number beyond the keypad's twelve digits either way (or a text that is none: "NaN",
// "12.345.678") gives 0 and is logged.
double so(const Json& v);
// Absent gives none; a present value is read by so (an unreadable one gives 0).
std::optional<double> soCo(const Json& v);
// The money of a bill, a rate or a percent of a bill (a total, a balance, a payment, a line, a
// room rate, a VAT rate): the number inside the bound of its kind (gioi_han), 0 or none when
// absent; a value there but outside its bound makes the record unreadable (LoiDinhDang,
// logged), so that a bill with a made-up sum is never shown nor paid.
double tienBill(const Json& o, std::string_view key, const gioi_han::Loai& loai = gioi_han::kTien);
std::optional<double> tienBillCo(const Json& o, std::string_view key, const gioi_han::Loai& loai = gioi_han::kTien);
// Absent gives []; a list gives its object items in order (others skipped); anything else
// throws LoiDinhDang naming the key.
QList<Json> ds(const Json& v, std::string_view key = "list");
// The member of an object for the readers (null when o is no object or lacks it).
inline const Json& g(const Json& o, std::string_view key) { return doc_json::giaTri(o, key); }
// True only for the JSON boolean true; false only for the JSON boolean false.
inline bool co(const Json& v) { return v.is_boolean() && v.get<bool>(); }
inline bool khongSai(const Json& v) { return !(v.is_boolean() && !v.get<bool>()); }

}  // namespace so_do_phong

// One payment method offered by the hotel dialogs.
struct PhuongThuc {
  QString ma;   // "key"
  QString ten;  // "label", shown translated
  bool operator==(const PhuongThuc&) const = default;
};

// The state in which the board shows a room; the index chooses the room-state colours.
enum class TrangThaiPhong { trongSach = 0, coKhach = 1, quaGio = 2, chuaDon = 3, khoa = 4 };

struct NhomDoan {
  qint64 donId = 0;
  qint64 soPhong = 0;
  QString ma;
  // None unless v is an object.
  static std::optional<NhomDoan> tuJson(const Json& v);
};

// A booking line expected to arrive.
struct KhachDen {
  qint64 dongId = 0;
  QString ma;
  QString khach;
  std::optional<QString> denLuc, diLuc, phong, tenKieu, hang;
  std::optional<qint64> phongId, donId;
  std::optional<NhomDoan> doan;
  static KhachDen tuJson(const Json& o);
};

// The stay that occupies a room, as the board shows it.
struct LuotO {
  qint64 id = 0;
  QString ma, tenKieu, khach;
  std::optional<QString> tuLuc, hanTra, doiSang, loi;
  bool quaHan = false;
  std::optional<double> tong, daThu, conLai;
  std::optional<qint64> donId;
  std::optional<NhomDoan> doan;
  static LuotO tuJson(const Json& o);
};

struct OPhong {
  qint64 id = 0;
  QString so, tang, hang;
  QString buong = QStringLiteral("sach");
  QString tenBuong;
  bool khoa = false;
  std::optional<QString> lyDoKhoa;
  std::optional<LuotO> luot;
  std::optional<KhachDen> khachDen;
  // A room a stay can move to: the bill's total if it moved there now ("move_total").
  std::optional<double> tongSauDoi;

  static OPhong tuJson(const Json& o);
  TrangThaiPhong trangThai() const;
  bool sach() const { return buong == QLatin1String("sach"); }
  // The room matches a search text (empty: every room); see the .cpp for the fields tested.
  bool khop(const QString& text) const;
  // Those fields in lower case, and whether one of them holds a non-empty text already in lower
  // case (what khop asks, for a caller that keeps the fields of many rooms across keystrokes).
  QStringList chuTim() const;
  static bool khopChu(const QStringList& chuTim, const QString& thuong);
};

// The room board.
struct SoDoPhong {
  bool quanLy = false;
  QMap<QString, qint64> dem;
  QList<OPhong> dsPhong;
  QList<KhachDen> dsKhachDen;

  static SoDoPhong tuJson(const Json& o);
  // Rooms passing the test, by floor: floors in the order first met, rooms in board order.
  QList<std::pair<QString, QList<OPhong>>> theoTang(const std::function<bool(const OPhong&)>& test) const;
  QList<OPhong> trongSach() const;
  qint64 soDem(const QString& key) const { return dem.value(key, 0); }
};

// One line of the room charge of a folio.
struct DongTien {
  QString moTa;
  double tien = 0;
  std::optional<double> sl, gia;
};

// One charge line of a folio: a service, a restaurant bill, a surcharge or a discount.
struct PhiPhong {
  qint64 id = 0;
  QString loai, tenLoai, moTa;
  double sl = 0, gia = 0, tien = 0;
  static PhiPhong tuJson(const Json& o);
  bool laGiam() const { return loai == QLatin1String("giam_gia") || loai == QLatin1String("giam_gia_phong"); }
};

// One payment taken on a folio.
struct TienDaThu {
  double tien = 0;
  QString cach, ghiChu, luc;
  static TienDaThu tuJson(const Json& o);
};

// The bill of one stay.
struct Folio {
  struct NhanSomDat {
    double gt = 0;
    QString kieu;  // "tien" or "pt"
  };
  struct NhanSomLuat {
    std::optional<double> gt;
    QString kieu;
    double tien = 0;
  };
  qint64 id = 0;
  QString ma, trangThai, tenTrangThai, tenKieu, phong, cacPhong, ghiChu;
  std::optional<qint64> donId;
  std::optional<QString> tuLuc, hanTra, traLuc, doiSang, lyDoDoi;
  qint64 soNguoi = 1;
  bool quaHan = false;
  bool quanLy = false;
  std::optional<qint64> giaoDichId;
  QList<QMap<QString, QString>> dsKhach;
  QList<DongTien> dongPhong;
  double tienPhong = 0, tong = 0, daThu = 0, conLai = 0;
  QList<PhiPhong> dsPhi;
  QList<TienDaThu> dsThu;
  QList<OPhong> phongTrong;
  // The bill at the planned check-out as it stands ("due_total"), the base of a move's price.
  std::optional<double> tongKhiTra;
  QList<PhuongThuc> dsPhuongThuc;
  std::optional<QString> tinhDen;
  std::optional<double> giaSua, giaHeThong;
  bool coVat = false;
  double tyLeVat = 0, tienVat = 0;
  double tyLeGiamDoan = 0, giamDoan = 0;
  bool coNhanSom = false;
  std::optional<NhanSomDat> nhanSomDat;
  std::optional<NhanSomLuat> nhanSomLuat;
  std::optional<double> giaNgay;

  static Folio tuJson(const Json& o);
  bool dangO() const { return trangThai == QLatin1String("dang_o"); }
  double tongGiam() const;
  double tongDichVu() const;
};

namespace so_do_phong {

// The back end's time text ("2024-05-01 14:30[:ss]", ISO forms too): local time without a
// zone, the instant in UTC with one; none for absent, empty or unreadable text.
std::optional<QDateTime> gioMayChu(const std::optional<QString>& text);
// The methods of a "methods" value; the four fallback methods when it yields none.
QList<PhuongThuc> dsPhuongThuc(const Json& v);
// The method a payment dialog starts on: "cash" when it is offered (or nothing is), else the
// first method offered.
QString cachChonDau(const QList<PhuongThuc>& ds);
// The four fallback methods (cash, card, bank transfer, other), one shared constant list.
const QList<PhuongThuc>& phuongThucMacDinh();
// A new random version-4 UUID in its 36-character lower-case form, from the system's secure
// random source: the "req_id" of a hotel write.
QString maYeuCau();
// A label of the back end made of pieces joined by " · " ("Daily · Deluxe"), each piece in the
// interface language.
QString dichNhan(const QString& text);

}  // namespace so_do_phong
