/*
 * Turns the back end's JSON answers about bookings into plain records. Each tuJson starts from a
 * default-built struct, fills it key by key through the shared readers, and hands list items to
 * the tuJson of the nested record or builds them in place. An exception raised for a nested line
 * or room choice passes through the outer tuJson, so a caller gets a whole record or none. No
 * state is kept between calls.
 */
#include "hotel/dat_phong_ban_ghi.h"

using namespace so_do_phong;

namespace {

// A list of texts: absent gives none; every item its text form; anything but a list throws.
QStringList dsChu(const Json& v, std::string_view key) {
  QStringList out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw LoiDinhDang("expected a list at " + std::string(key));
  // A non-string item is kept as its JSON dump: 12 gives "12" and null gives "null", so the list
  // keeps its length.
  for (const Json& it : v) out.append(it.is_string() ? QString::fromStdString(it.get<std::string>()) : QString::fromStdString(it.dump()));
  return out;
}

// Reads {key, label} objects into pairs in the order of the answer; repeated keys are kept.
QList<std::pair<QString, QString>> dsCap(const Json& v, std::string_view key) {
  QList<std::pair<QString, QString>> out;
  for (const Json& it : ds(v, key)) out.append({chu(g(it, "key")), chu(g(it, "label"))});
  return out;
}

}  // namespace

DonDat DonDat::tuJson(const Json& o) {
  DonDat d;
  d.id = nguyen(g(o, "id"));
  d.soPhong = nguyen(g(o, "rooms"));
  d.chuaXep = nguyen(g(o, "unassigned"));
  d.ma = chu(g(o, "code"));
  d.trangThai = chu(g(o, "status"));
  d.tenTrangThai = chu(g(o, "status_label"));
  d.tenNguon = chu(g(o, "source_label"));
  d.khach = chu(g(o, "guest"));
  d.dienThoai = chu(g(o, "phone"));
  // The times stay the back end's text; the edit dialog parses them with gioMayChu when it is
  // built.
  d.denLuc = chuCo(g(o, "arrival"));
  d.diLuc = chuCo(g(o, "departure"));
  // Shown in the list only: a percent outside 0 to 100 is left out (logged).
  d.giamDoan = gioi_han::doc(g(o, "group_discount"), gioi_han::kPhanTram, u"hotel bookings", u"group_discount");
  d.hetGiu = co(g(o, "hold_expired"));
  d.tre = co(g(o, "late"));
  return d;
}

PhongChon PhongChon::tuJson(const Json& o) {
  PhongChon p;
  p.id = nguyen(g(o, "id"));
  p.so = chu(g(o, "number"));
  p.hang = chu(g(o, "type"));
  // These two flags start as true in the struct and go through khongSai, while flags that start as
  // false are read with co.
  p.cungHang = khongSai(g(o, "same_type"));
  p.sach = khongSai(g(o, "clean"));
  return p;
}

DongDat DongDat::tuJson(const Json& o) {
  DongDat d;
  d.id = nguyen(g(o, "id"));
  d.soNguoi = nguyenMot(g(o, "people"));
  d.hang = chu(g(o, "type"));
  d.goi = chu(g(o, "plan"));
  d.phong = chu(g(o, "room"));
  d.trangThai = chu(g(o, "status"));
  d.maLuot = chu(g(o, "stay_code"));
  // Optional, so that a line without a room stays apart from any real id.
  d.phongId = nguyenCo(g(o, "room_id"));
  d.phongGoiY = nguyenCo(g(o, "suggested_room_id"));
  d.tamTinh = soCo(g(o, "estimate"));
  for (const Json& c : ds(g(o, "choices"), "choices")) d.dsChon.append(PhongChon::tuJson(c));
  return d;
}

ChiTietDon ChiTietDon::tuJson(const Json& o) {
  // Stands in for an absent or null booking, so the reads below find missing keys. It is static
  // because b is a reference and needs an object that outlives the expression.
  static const Json kRong = Json::object();
  const Json& bv = g(o, "booking");
  if (!bv.is_null() && !bv.is_object()) throw LoiDinhDang("expected an object at booking");
  const Json& b = bv.is_object() ? bv : kRong;
  ChiTietDon d;
  d.nguoiLon = nguyenMot(g(b, "adults"));
  d.treEm = nguyen(g(b, "children"));
  d.soDem = nguyenCo(g(b, "nights"));
  d.ma = chu(g(b, "code"));
  d.trangThai = chu(g(b, "status"));
  d.tenTrangThai = chu(g(b, "status_label"));
  d.tenNguon = chu(g(b, "source_label"));
  d.maKenh = chu(g(b, "channel_code"));
  d.tenKieu = chu(g(b, "kind_label"));
  d.khach = chu(g(b, "guest"));
  d.dienThoai = chu(g(b, "phone"));
  d.email = chu(g(b, "email"));
  d.quocTich = chu(g(b, "nationality"));
  d.ghiChu = chu(g(b, "note"));
  d.lyDoDong = chu(g(b, "closed_reason"));
  d.denLuc = chuCo(g(b, "arrival"));
  d.diLuc = chuCo(g(b, "departure"));
  // None stays apart from 0: the edit dialog opens with an empty discount field for none.
  d.giamDoan = tienBillCo(b, "group_discount", gioi_han::kPhanTram);
  d.conHieuLuc = co(g(b, "active"));
  d.hetGiu = co(g(b, "hold_expired"));
  d.duocNhan = co(g(b, "can_check_in"));
  d.duocVang = co(g(b, "can_no_show"));
  // The manager flag, lines, totals, deposits and methods sit beside "booking" in the answer,
  // hence o and not b.
  d.quanLy = co(g(o, "can_manage"));
  for (const Json& l : ds(g(o, "lines"), "lines")) d.dsDong.append(DongDat::tuJson(l));
  d.tamTinh = tienBill(o, "estimate_total");
  d.tamGiam = tienBill(o, "estimate_discount");
  // Has its own limit, kTienCoc. A value above 0 makes the close dialog ask what becomes of the
  // deposit.
  d.cocGiu = tienBill(o, "held_deposit", gioi_han::kTienCoc);
  // Filled by position in the member order of CocDat; swapping two of its flags there would still
  // compile and mix them up here.
  for (const Json& c : ds(g(o, "deposits"), "deposits"))
    d.dsCoc.append({chu(g(c, "method_label")), chu(g(c, "at")), co(g(c, "moved")), co(g(c, "void")), co(g(c, "fee")),
                    tienBill(c, "amount"), chu(g(c, "invoice_no"))});
  // The qualifier is needed: inside this member function the bare name finds the data member, not
  // the reader.
  d.dsPhuongThuc = so_do_phong::dsPhuongThuc(g(o, "methods"));
  return d;
}

FormDat FormDat::tuJson(const Json& o) {
  FormDat f;
  // The three lists are filled by position. For rooms and plans the room type id comes before the
  // own id, and both are qint64, so a swap would go unnoticed by the compiler.
  for (const Json& h : ds(g(o, "room_types"), "room_types"))
    f.dsHang.append({nguyen(g(h, "id")), nguyen(g(h, "capacity")), chu(g(h, "name"))});
  for (const Json& p : ds(g(o, "rooms"), "rooms"))
    f.dsPhong.append({nguyen(g(p, "room_type_id")), nguyen(g(p, "id")), chu(g(p, "number"))});
  for (const Json& p : ds(g(o, "plans"), "plans"))
    f.dsGoi.append({nguyen(g(p, "room_type_id")), nguyen(g(p, "id")), co(g(p, "default")), chu(g(p, "name"))});
  f.dsKieu = dsCap(g(o, "kinds"), "kinds");
  f.dsNguon = dsCap(g(o, "sources"), "sources");
  f.denLuc = chu(g(o, "arrival"));
  f.diLuc = chu(g(o, "departure"));
  f.dsPhuongThuc = so_do_phong::dsPhuongThuc(g(o, "methods"));
  f.quanLy = co(g(o, "can_manage"));
  return f;
}

BaoGiaDat BaoGiaDat::tuJson(const Json& o) {
  BaoGiaDat b;
  b.hopLe = co(g(o, "ok"));
  b.loi = chu(g(o, "error"));
  b.soDem = nguyenCo(g(o, "nights"));
  for (const Json& l : ds(g(o, "lines"), "lines")) b.dsDong.append({chu(g(l, "type")), chu(g(l, "kind")), tienBill(l, "amount")});
  b.tong = tienBill(o, "total");
  b.giam = tienBill(o, "discount");
  b.sauGiam = tienBill(o, "after_discount");
  // free_min is optional, so an unknown number of free rooms differs from 0 free rooms.
  for (const Json& a : ds(g(o, "availability"), "availability"))
    b.dsCon.append({nguyen(g(a, "need")), chu(g(a, "type")), nguyenCo(g(a, "free_min")), dsChu(g(a, "short"), "short")});
  b.dsLoi = dsChu(g(o, "errors"), "errors");
  return b;
}

// The totals stay 0 and the lists empty, so it can be held wherever a real quote is held.
BaoGiaDat BaoGiaDat::loiYeuCau(QString loi) {
  BaoGiaDat b;
  b.loi = std::move(loi);
  return b;
}
