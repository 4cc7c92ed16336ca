/*
 * Turns the server's hotel answers into typed values: the board with its rooms, stays and
 * arrivals, and the folio of one stay. Small readers decide what a missing or odd value becomes,
 * and the tuJson functions are built from them, the larger calling the smaller. Single fields
 * mostly fall back to a default or to none, while a list of the wrong type throws LoiDinhDang and
 * ends the whole read. Request ids, payment method defaults and time parsing live here too, for
 * use by the check-in.
 */
#include "hotel/so_do_phong.h"

#include <algorithm>

#include <QHash>
#include <QRandomGenerator>
#include <QUuid>

#include "i18n/ngon_ngu.h"

namespace so_do_phong {

qint64 nguyen(const Json& v) { return doc_json::soNguyenHoacChu(v).value_or(0); }

// Null alone gives 1; a value that cannot be read still gives 0, so a caller that needs at least 1
// must clamp, as the check-in does.
qint64 nguyenMot(const Json& v) { return v.is_null() ? 1 : nguyen(v); }

// None stands for null alone: a word that is no number gives 0, not none.
std::optional<qint64> nguyenCo(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return nguyen(v);
}

QString chu(const Json& v) { return doc_json::vanBan(v).value_or(QString()); }

// Unlike chu, treats empty text as absent, so callers need just one test.
std::optional<QString> chuCo(const Json& v) {
  std::optional<QString> s = doc_json::vanBan(v);
  if (!s || s->isEmpty()) return std::nullopt;
  return s;
}

double so(const Json& v) {
  const gioi_han::Doc d = gioi_han::xet(v, gioi_han::kTien);
  if (d.so) return *d.so;
  // A value of another kind (a list, a word) reads 0 as before; a number or a text of one
  // beyond the bound, or a text that is no number, is named.
  if (d.coMat && (v.is_number() || v.is_string())) gioi_han::baoTuChoi(u"hotel", u"value", gioi_han::chuGiaTri(v), gioi_han::kTien);
  return 0.0;
}

// Keeps a null amount apart from a real 0, which so() would merge.
std::optional<double> soCo(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return so(v);
}

std::optional<double> tienBillCo(const Json& o, std::string_view key, const gioi_han::Loai& loai) {
  return gioi_han::neuCo(o, key, loai, u"hotel");
}

// No value becomes 0 here. Use tienBillCo where the two must differ, as for a folio's due_total.
double tienBill(const Json& o, std::string_view key, const gioi_han::Loai& loai) { return tienBillCo(o, key, loai).value_or(0.0); }

// Null reads as an empty list and entries that are not objects are skipped, but any other type
// throws, so a changed answer is not taken for an empty one.
QList<Json> ds(const Json& v, std::string_view key) {
  QList<Json> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw LoiDinhDang("expected a list at " + std::string(key));
  for (const Json& it : v)
    if (it.is_object()) out.append(it);
  return out;
}

namespace {

// Returns a reference into o or to a static empty object, so it stays valid after the call as long
// as o does. Null reads as an object without fields; unlike con, a wrong type throws.
const Json& doiTuong(const Json& o, std::string_view key) {
  static const Json kRong = Json::object();
  const Json& v = g(o, key);
  if (v.is_null()) return kRong;
  if (!v.is_object()) throw LoiDinhDang("expected an object at " + std::string(key));
  return v;
}

// The object at key when it is one, else null (treated as absent).
const Json* con(const Json& o, std::string_view key) {
  const Json& v = g(o, key);
  return v.is_object() ? &v : nullptr;
}

}  // namespace

// Accepts a blank or a "T" between date and time. Text without an offset is taken as this
// machine's local time; text with one is turned into UTC, so "14:00+07:00" becomes 07:00 UTC.
// Callers convert with toLocalTime before showing or sending it.
std::optional<QDateTime> gioMayChu(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  QString s = *text;
  const qsizetype blank = s.indexOf(QLatin1Char(' '));
  if (blank >= 0) s[blank] = QLatin1Char('T');
  QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  if (t.timeSpec() != Qt::LocalTime) t = t.toUTC();
  return t;
}

const QList<PhuongThuc>& phuongThucMacDinh() {
  static const QList<PhuongThuc> kDs{{QStringLiteral("cash"), QStringLiteral("Cash")},
                                     {QStringLiteral("card"), QStringLiteral("Card")},
                                     {QStringLiteral("bank_transfer"), QStringLiteral("Bank transfer")},
                                     {QStringLiteral("other"), QStringLiteral("Other")}};
  return kDs;
}

QList<PhuongThuc> dsPhuongThuc(const Json& v) {
  QList<PhuongThuc> out;
  for (const Json& m : ds(v, "methods")) out.append({chu(g(m, "key")), chu(g(m, "label"))});
  // The result is not empty even when the server names no methods, so there is a method to choose.
  if (out.isEmpty()) return phuongThucMacDinh();
  return out;
}

// Prefers cash wherever it stands in the list, then the first method; an empty list also gives
// cash.
QString cachChonDau(const QList<PhuongThuc>& ds) {
  const QString tienMat = QStringLiteral("cash");
  for (const PhuongThuc& p : ds)
    if (p.ma == tienMat) return tienMat;
  return ds.isEmpty() ? tienMat : ds.first().ma;
}

QString maYeuCau() {
  QByteArray b(16, Qt::Uninitialized);
  // Four 32-bit words fill the 16 bytes, which were left uninitialised above.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), 4);
  // The upper half of this byte is replaced and the lower half stays random: 0xAB becomes 0x4B.
  b[6] = char((quint8(b[6]) & 0x0F) | 0x40);  // version 4
  b[8] = char((quint8(b[8]) & 0x3F) | 0x80);  // RFC 4122 variant
  return QUuid::fromRfc4122(b).toString(QUuid::WithoutBraces).toLower();
}

// Translates each part between the dots by itself, so a joined label needs no translation entry of
// its own.
QString dichNhan(const QString& text) {
  QStringList pieces = text.split(QStringLiteral(" · "));
  for (QString& p : pieces) p = NgonNgu::dich(p);
  return pieces.join(QStringLiteral(" · "));
}

}  // namespace so_do_phong

using namespace so_do_phong;

std::optional<NhomDoan> NhomDoan::tuJson(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  return NhomDoan{nguyen(g(v, "booking_id")), nguyen(g(v, "size")), chu(g(v, "code"))};
}

KhachDen KhachDen::tuJson(const Json& o) {
  KhachDen k;
  k.dongId = nguyen(g(o, "line_id"));
  k.ma = chu(g(o, "code"));
  k.khach = chu(g(o, "guest"));
  k.denLuc = chuCo(g(o, "at"));
  k.diLuc = chuCo(g(o, "until"));
  k.phong = chuCo(g(o, "room"));
  k.tenKieu = chuCo(g(o, "kind_label"));
  k.hang = chuCo(g(o, "type"));
  k.phongId = nguyenCo(g(o, "room_id"));
  k.donId = nguyenCo(g(o, "booking_id"));
  k.doan = NhomDoan::tuJson(g(o, "group"));
  return k;
}

LuotO LuotO::tuJson(const Json& o) {
  LuotO l;
  l.id = nguyen(g(o, "id"));
  l.ma = chu(g(o, "code"));
  l.tenKieu = chu(g(o, "kind_label"));
  l.khach = chu(g(o, "guest"));
  l.tuLuc = chuCo(g(o, "since"));
  l.hanTra = chuCo(g(o, "due_out"));
  l.doiSang = chuCo(g(o, "switched_to"));
  l.loi = chuCo(g(o, "error"));
  l.quaHan = co(g(o, "overdue"));
  // The three amounts stay optional, so a null balance is not mistaken for a settled one.
  l.tong = soCo(g(o, "total"));
  l.daThu = soCo(g(o, "paid"));
  l.conLai = soCo(g(o, "balance"));
  l.donId = nguyenCo(g(o, "booking_id"));
  l.doan = NhomDoan::tuJson(g(o, "group"));
  return l;
}

OPhong OPhong::tuJson(const Json& o) {
  OPhong p;
  p.id = nguyen(g(o, "id"));
  p.so = chu(g(o, "number"));
  p.tang = chu(g(o, "floor"));
  p.hang = chu(g(o, "type"));
  p.buong = chu(g(o, "hk"));
  // trangThai can count a room as ready only if sach() holds, so a room sent without this state is
  // treated as "sach".
  if (p.buong.isEmpty()) p.buong = QStringLiteral("sach");
  p.tenBuong = chu(g(o, "hk_label"));
  p.khoa = co(g(o, "locked"));
  p.lyDoKhoa = chuCo(g(o, "lock_reason"));
  // A stay that is null or not an object leaves luot unset, and trangThai then treats the room as
  // unoccupied.
  if (const Json* s = con(o, "stay")) p.luot = LuotO::tuJson(*s);
  if (const Json* a = con(o, "arriving")) p.khachDen = KhachDen::tuJson(*a);
  p.tongSauDoi = soCo(g(o, "move_total"));
  return p;
}

// The order sets the priority: a locked room is khoa even with a stay in it, and a stay hides the
// state of cleaning. Only an unlocked room without a stay is judged by sach().
TrangThaiPhong OPhong::trangThai() const {
  if (khoa) return TrangThaiPhong::khoa;
  if (luot) return luot->quaHan ? TrangThaiPhong::quaGio : TrangThaiPhong::coKhach;
  if (sach()) return TrangThaiPhong::trongSach;
  return TrangThaiPhong::chuaDon;
}

bool OPhong::khop(const QString& text) const {
  if (text.isEmpty()) return true;
  return khopChu(chuTim(), text.toLower());
}

// The number, the type, the stay's guest and code, the arriving guest.
QStringList OPhong::chuTim() const {
  QStringList out{so.toLower(), hang.toLower()};
  if (luot) out << luot->khach.toLower() << luot->ma.toLower();
  if (khachDen) out << khachDen->khach.toLower();
  return out;
}

// Finds the text anywhere in a word, so "10" matches rooms 101 and 210. The caller must pass it in
// lower case, as khop does, because the words are lowered already.
bool OPhong::khopChu(const QStringList& chuTim, const QString& thuong) {
  return std::any_of(chuTim.cbegin(), chuTim.cend(), [&](const QString& c) { return c.contains(thuong); });
}

SoDoPhong SoDoPhong::tuJson(const Json& o) {
  SoDoPhong b;
  b.quanLy = co(g(o, "can_manage"));
  // items() keeps a reference to its object, which is sound here because doiTuong returns a
  // reference and not a temporary.
  for (const auto& [k, v] : doiTuong(o, "counts").items()) b.dem.insert(QString::fromStdString(k), nguyen(v));
  (void)chuCo(g(o, "now"));
  for (const Json& r : ds(g(o, "rooms"), "rooms")) b.dsPhong.append(OPhong::tuJson(r));
  for (const Json& a : ds(g(o, "arrivals"), "arrivals")) b.dsKhachDen.append(KhachDen::tuJson(a));
  return b;
}

// Groups the rooms by floor in the order in which the floors first appear: rooms on floors 2, 1, 2
// give group 2 with two rooms, then group 1. An empty test lets every room through.
QList<std::pair<QString, QList<OPhong>>> SoDoPhong::theoTang(const std::function<bool(const OPhong&)>& test) const {
  QList<std::pair<QString, QList<OPhong>>> out;
  // Maps a floor to its index in out. An index stays right when append moves the groups in memory;
  // a pointer would not.
  QHash<QString, qsizetype> viTri;
  for (const OPhong& p : dsPhong) {
    if (test && !test(p)) continue;
    auto it = viTri.constFind(p.tang);
    if (it == viTri.constEnd()) {
      it = viTri.insert(p.tang, out.size());
      out.append({p.tang, {}});
    }
    out[*it].second.append(p);
  }
  return out;
}

QList<OPhong> SoDoPhong::trongSach() const {
  QList<OPhong> out;
  for (const OPhong& p : dsPhong)
    if (p.trangThai() == TrangThaiPhong::trongSach) out.append(p);
  return out;
}

PhiPhong PhiPhong::tuJson(const Json& o) {
  PhiPhong p;
  p.id = nguyen(g(o, "id"));
  p.loai = chu(g(o, "type"));
  p.tenLoai = chu(g(o, "type_label"));
  p.moTa = chu(g(o, "desc"));
  p.sl = tienBill(o, "qty", gioi_han::kSoLuong);
  p.gia = tienBill(o, "price");  // a discount's price is below 0
  p.tien = tienBill(o, "amount");
  (void)chu(g(o, "at"));
  return p;
}

TienDaThu TienDaThu::tuJson(const Json& o) {
  TienDaThu t;
  t.tien = tienBill(o, "amount");
  t.cach = chu(g(o, "method_label"));
  t.ghiChu = chu(g(o, "note"));
  t.luc = chu(g(o, "at"));
  return t;
}

// The stay's own fields come from the nested "stay" object, the sums and lists from the answer
// itself. Without "stay" those fields get their defaults, while a "stay" of another type throws.
// The blocks read through con are optional: when one is absent, its members keep their initial
// values.
Folio Folio::tuJson(const Json& o) {
  Folio f;
  const Json& s = doiTuong(o, "stay");
  f.id = nguyen(g(s, "id"));
  f.ma = chu(g(s, "code"));
  f.trangThai = chu(g(s, "status"));
  f.tenTrangThai = chu(g(s, "status_label"));
  f.tenKieu = chu(g(s, "kind_label"));
  f.phong = chu(g(s, "room"));
  f.cacPhong = chu(g(s, "rooms"));
  f.ghiChu = chu(g(s, "note"));
  f.donId = nguyenCo(g(s, "booking_id"));
  f.tuLuc = chuCo(g(s, "since"));
  f.hanTra = chuCo(g(s, "due_out"));
  f.traLuc = chuCo(g(s, "out"));
  f.soNguoi = nguyenMot(g(s, "people"));
  f.quaHan = co(g(s, "overdue"));
  f.giaoDichId = nguyenCo(g(s, "transaction_id"));
  f.doiSang = chuCo(g(o, "switched_to"));
  f.lyDoDoi = chuCo(g(o, "switch_reason"));
  f.quanLy = co(g(o, "can_manage"));
  for (const Json& k : ds(g(o, "guests"), "guests")) {
    // The guest's fields are kept under the server's own keys, so a new key comes through without
    // a change here; values that are not readable as text become empty.
    QMap<QString, QString> m;
    for (const auto& [key, v] : k.items()) m.insert(QString::fromStdString(key), chu(v));
    f.dsKhach.append(m);
  }
  for (const Json& d : ds(g(o, "room_lines"), "room_lines")) {
    DongTien t;
    t.moTa = chu(g(d, "desc"));
    t.tien = tienBill(d, "amount");
    // Quantity and price may be absent on a room line, while its amount falls back to 0.
    t.sl = tienBillCo(d, "qty", gioi_han::kSoLuong);
    t.gia = tienBillCo(d, "price", gioi_han::kGiaPhong);
    f.dongPhong.append(t);
  }
  f.tienPhong = tienBill(o, "room_total");
  f.tong = tienBill(o, "total");
  f.daThu = tienBill(o, "paid");
  f.conLai = tienBill(o, "balance");
  (void)tienBill(o, "charges_total");
  for (const Json& c : ds(g(o, "charges"), "charges")) f.dsPhi.append(PhiPhong::tuJson(c));
  for (const Json& c : ds(g(o, "payments"), "payments")) f.dsThu.append(TienDaThu::tuJson(c));
  for (const Json& c : ds(g(o, "free_rooms"), "free_rooms")) f.phongTrong.append(OPhong::tuJson(c));
  f.tongKhiTra = tienBillCo(o, "due_total");
  f.dsPhuongThuc = so_do_phong::dsPhuongThuc(g(o, "methods"));
  f.tinhDen = chuCo(g(o, "as_of"));
  if (const Json* ov = con(o, "override")) {
    f.giaSua = tienBill(*ov, "amount", gioi_han::kGiaPhong);
    f.giaHeThong = tienBill(*ov, "system", gioi_han::kGiaPhong);
  }
  if (const Json* vat = con(o, "vat")) {
    f.coVat = co(g(*vat, "on"));
    f.tyLeVat = tienBill(*vat, "rate", gioi_han::kThue);
    f.tienVat = tienBill(*vat, "amount");
    (void)tienBill(*vat, "base");
  }
  if (const Json* gd = con(o, "group_discount")) {
    f.tyLeGiamDoan = tienBill(*gd, "rate", gioi_han::kPhanTram);
    f.giamDoan = tienBill(*gd, "amount");
  }
  if (const Json* e = con(o, "early")) {
    // An early check-in's value is a percent of the daily rate ("pt") or an amount.
    const auto kieuGt = [](const Json& x) -> const gioi_han::Loai& {
      // The bound follows the kind found in the same object, so "set" and "policy" may differ: a
      // policy of 50 with "pt" is checked as a percent while a set value of 200 with "tien" is
      // checked as a room price.
      return chu(g(x, "kind")) == QLatin1String("pt") ? gioi_han::kPhanTram : gioi_han::kGiaPhong;
    };
    f.coNhanSom = co(g(*e, "applies"));
    if (const Json* set = con(*e, "set")) f.nhanSomDat = NhanSomDat{tienBill(*set, "value", kieuGt(*set)), chu(g(*set, "kind"))};
    if (const Json* p = con(*e, "policy"))
      f.nhanSomLuat = NhanSomLuat{tienBillCo(*p, "value", kieuGt(*p)), chu(g(*p, "kind")), tienBill(*p, "amount")};
    f.giaNgay = tienBillCo(*e, "daily_rate", gioi_han::kGiaPhong);
  }
  return f;
}

// Adds the amounts with the sign they carry: discount lines of -5 and -3 with a giamDoan of -2
// give -10.
double Folio::tongGiam() const {
  double t = 0;
  for (const PhiPhong& p : dsPhi)
    if (p.laGiam()) t += p.tien;
  return t + giamDoan;
}

// Takes the lines that tongGiam leaves out, so no charge is counted in both sums; room money is
// not part of either.
double Folio::tongDichVu() const {
  double t = 0;
  for (const PhiPhong& p : dsPhi)
    if (!p.laGiam()) t += p.tien;
  return t;
}
