/*
 * Reads, writes and bounds the print templates, the invoice one and the one chosen by bep, and the
 * library of invoice templates. Reading starts from a built-in default and lays the stored JSON
 * over it, so a missing value mostly keeps its default, while a template that cannot be read or
 * passes a bound is dropped whole for the default. The library reader ends by merging in the
 * template in use, which is held outside the library and wins over the library's copy. The checks
 * that explain a refusal run the same overlay on a scratch template, so reader and checker have to
 * change together.
 */
#include "print/mau_hoa_don.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>

#include <QDateTime>
#include <QHash>

#include "i18n/ngon_ngu.h"
#include "print/anh_logo.h"

namespace {

using doc_json::s;

// One row of the default tables, filled by position, so the order of the fields must match the
// rows. The texts go through fromLatin1: a literal with characters outside Latin-1 would come out
// garbled. ten stays here for tenCuaDong and is not copied into the template.
struct DongGoc {
  const char* khoa;
  const char* ten;  // display name
  const char* nhan;
  bool hien;
  bool suaChu;
  const char* chu;
  const char* can;
  bool dam;
  double co;
};

// The parts of the total, the promotion and the points among them, print in their place above
// it, and the tender with its change below it, whenever the bill has them (an empty value prints
// nothing).
constexpr std::array<DongGoc, 27> kDongHd{{
    {"welcome", "Welcome line", "Welcome", false, true, "WELCOME", "giua", false, 1.0},
    {"logo", "Logo", "Logo", false, false, "", "trai", false, 1.0},
    {"store", "Store name", "Store name", true, true, "Vantiro POS", "giua", true, 1.5},
    {"address", "Address", "Address:", false, true, "", "trai", false, 1.0},
    {"phone", "Phone", "Phone:", true, true, "", "trai", false, 1.0},
    {"hotline", "Hotline", "Hotline:", false, true, "", "trai", false, 1.0},
    {"title", "Invoice title", "INVOICE", true, true, "HOA DON / INVOICE", "giua", true, 1.0},
    {"customer", "Customer", "Customer:", false, false, "", "trai", false, 1.0},
    {"date", "Date & time", "Date:", true, false, "", "trai", false, 1.0},
    {"staff", "Employee", "Employee:", true, false, "", "trai", false, 1.0},
    {"invoice_no", "Invoice number", "Invoice No:", true, false, "", "trai", false, 1.0},
    {"table", "Table name", "Table:", true, false, "", "trai", false, 1.0},
    {"checkin", "Check-in time", "Check in:", false, false, "", "trai", false, 1.0},
    {"items", "Items table", "Item", true, false, "", "trai", false, 1.0},
    {"total_qty", "Total quantity", "Total quantity:", false, false, "", "trai", false, 1.0},
    {"product_amount", "Product amount", "Product amount:", true, false, "", "trai", false, 1.0},
    {"reduction", "Reduction", "Reduction:", true, false, "", "trai", false, 1.0},
    {"promotion", "Promotion", "Promotion:", true, false, "", "trai", false, 1.0},
    {"surcharge", "Surcharge", "Surcharge:", true, false, "", "trai", false, 1.0},
    {"vat", "VAT", "VAT:", true, false, "", "trai", false, 1.0},
    {"points", "Points", "Points used:", true, false, "", "trai", false, 1.0},
    {"grand_total", "Amount due", "GRAND TOTAL:", true, false, "", "trai", true, 1.5},
    {"converted", "Converted amount", "Converted amount:", false, false, "", "trai", false, 1.0},
    {"pay_amount", "Amount paid", "Pay amount:", true, false, "", "trai", false, 1.0},
    {"change", "Change given", "Change:", true, false, "", "trai", false, 1.0},
    {"note", "Note", "Note:", false, true, "", "trai", false, 1.0},
    {"thanks", "Thank-you line", "Thank-you line", true, true, "Thank you for coming !", "giua", false, 1.0},
}};

// The order of the rows is the default order of the lines and decides where apDungMau puts back a
// missing one. The count must follow the rows: one too large leaves a zeroed row with null texts,
// which becomes a line without a key. Keys differ from those of kDongHd, which tenCuaDong searches
// first.
constexpr std::array<DongGoc, 8> kDongBep{{
    {"khu_ban", "Area - Table", "Area - Table", true, false, "", "trai", true, 1.5},
    {"so_hd", "Invoice number - Time", "Invoice - Time", true, false, "", "trai", true, 1.0},
    {"nhan_vien", "Staff (signed in)", "", true, false, "", "trai", false, 1.0},
    {"so_khach", "Number of guests", "Guests:", true, false, "", "trai", false, 1.0},
    {"process", "Separator line", "Separator", true, true, "PROCESS", "giua", true, 1.0},
    {"mon", "Items", "Items", true, false, "", "trai", true, 1.5},
    {"may_in", "Printer name", "Printer", false, false, "", "trai", false, 1.0},
    {"cuoi", "Footer text", "Footer", false, true, "", "giua", false, 1.0},
}};

// Only what the table holds is set; gach, tren and duoi keep the values a new DongMau has.
DongMau tuGoc(const DongGoc& g) {
  DongMau d;
  d.khoa = QString::fromLatin1(g.khoa);
  d.nhan = QString::fromLatin1(g.nhan);
  d.hien = g.hien;
  d.suaChu = g.suaChu;
  d.chu = QString::fromLatin1(g.chu);
  d.can = QString::fromLatin1(g.can);
  d.dam = g.dam;
  d.co = g.co;
  return d;
}

template <size_t N>
QList<DongMau> cacDong(const std::array<DongGoc, N>& bang) {
  QList<DongMau> out;
  out.reserve(qsizetype(N));
  for (const DongGoc& g : bang) out << tuGoc(g);
  return out;
}

bool laKhoa(const QString& k, std::initializer_list<const char*> keys) {
  for (const char* x : keys)
    if (k == QLatin1String(x)) return true;
  return false;
}

// The prefixes are the same three that loaiTuy() tells apart. A new kind of custom line needs
// both, or tuMap will refuse it when the template is read back.
bool laTuy(const QString& k) {
  return k.startsWith(QLatin1String("chu_")) || k.startsWith(QLatin1String("ke_")) || k.startsWith(QLatin1String("qr_"));
}

// The sizes a line may have, in rising order; buoc moves through them by index, so the order
// matters.
constexpr std::array<double, 5> kMuc{0.8, 1.0, 1.25, 1.5, 2.0};

// The JSON value's text, when present and not null.
std::optional<QString> chuNeuCo(const Json& o, std::string_view key) {
  const Json* v = doc_json::truong(o, key);
  if (!v || v->is_null()) return std::nullopt;
  return doc_json::vanBan(*v);
}

// True only for the JSON value true, when present and not null.
std::optional<bool> batNeuCo(const Json& o, std::string_view key) {
  // A value of another kind, such as 1 or a text, gives false and not none, so it switches the
  // field off instead of keeping the default.
  const Json* v = doc_json::truong(o, key);
  if (!v || v->is_null()) return std::nullopt;
  return v->is_boolean() && v->get<bool>();
}

// This order is also the default order of the columns, and the one in which apDungMau appends
// those a template leaves out.
const QStringList& cotKhoa() {
  static const QStringList k{"stt", "ten", "sl", "gia", "giam", "tien"};
  return k;
}

const QStringList& dinhDangKhoa() {
  static const QStringList k{"1,234.50", "1.234,50", "1,235", "1.235", "1234.50"};
  return k;
}

struct KhongDoc {};  // a value of the wrong kind where one is demanded

// Lays the JSON over m, which must hold the defaults on entry. It can throw halfway and leave m
// partly changed, so callers work on a copy and discard it. Absent or null values keep what m has,
// except id, ten and logo, which become empty, and the four margins, which become none.
void apDungMau(MauHoaDon& m, const Json& o) {
  // Lines.
  const Json* dongV = doc_json::truong(o, "dong");
  // With v equal to 2 the list decides the order of the lines and may bring custom ones; otherwise
  // the default order stays and the list only changes the values of default lines.
  const bool v2 = doc_json::soThuc(o, "v") == std::optional<double>(2);
  QList<Json> objs;
  if (dongV && !dongV->is_null())
    for (const Json& x : *dongV) objs << x;
  if (v2) {
    // Default lines not yet placed. Taking one out on its first use means a second object with the
    // same key reaches tuMap, which refuses a built-in key, so the first one counts; for custom
    // lines the set co does the same.
    QHash<QString, DongMau> chuaLay;
    for (const DongMau& d : m.dong) chuaLay.insert(d.khoa, d);
    QList<DongMau> ketQua;
    QSet<QString> co;
    for (const Json& x : objs) {
      const QString k = doc_json::vanBan(x, "khoa").value_or(QString());
      std::optional<DongMau> line;
      if (chuaLay.contains(k)) line = chuaLay.take(k);
      else line = DongMau::tuMap(x);
      if (!line || co.contains(line->khoa)) continue;
      line->apDung(x);
      co.insert(line->khoa);
      ketQua << *line;
    }
    // Default lines the list does not name are put back behind the nearest earlier default already
    // placed, or at the front if there is none. For the bep table and a list of mon, khu_ban:
    // so_hd goes in behind khu_ban, with nhan_vien, so_khach and process following, then may_in
    // and cuoi go in behind mon. The result is mon, may_in, cuoi, khu_ban, so_hd, nhan_vien,
    // so_khach, process. Going upwards matters, since each line put back is the anchor for the
    // next.
    const QList<DongMau> goc = m.dong;
    for (qsizetype i = 0; i < goc.size(); ++i) {
      if (!chuaLay.contains(goc[i].khoa)) continue;
      qsizetype at = 0;
      for (qsizetype j = i - 1; j >= 0; --j) {
        const auto it = std::find_if(ketQua.cbegin(), ketQua.cend(), [&](const DongMau& d) { return d.khoa == goc[j].khoa; });
        if (it != ketQua.cend()) {
          at = (it - ketQua.cbegin()) + 1;
          break;
        }
      }
      ketQua.insert(at, goc[i]);
    }
    m.dong = ketQua;
  } else {
    // Here a later object with the same key replaces the earlier one, the reverse of the branch
    // above, and objects whose key is not a default line are ignored.
    QHash<QString, Json> theoKhoa;
    for (const Json& x : objs) theoKhoa.insert(doc_json::vanBan(x, "khoa").value_or(QString()), x);
    for (DongMau& d : m.dong)
      if (theoKhoa.contains(d.khoa)) d.apDung(theoKhoa.value(d.khoa));
  }

  // Template fields.
  if (DongMau* items = m.tim(QStringLiteral("items")); items && items->nhan == QLatin1String("Items table"))
    items->nhan = QStringLiteral("Item");
  if (auto v = chuNeuCo(o, "khoGiay")) m.khoGiay = *v;
  if (auto v = chuNeuCo(o, "coChu")) m.coChu = *v;
  if (auto v = chuNeuCo(o, "cotSl")) m.cotSl = *v;
  if (auto v = chuNeuCo(o, "cotGia")) m.cotGia = *v;
  if (auto v = chuNeuCo(o, "cotTien")) m.cotTien = *v;
  if (auto v = chuNeuCo(o, "cotStt")) m.cotStt = *v;
  if (auto v = chuNeuCo(o, "cotGiam")) m.cotGiam = *v;
  if (const Json* v = doc_json::truong(o, "dongCuoi"); v && !v->is_null()) {
    const auto n = doc_json::soNguyenCat(*v);
    // The one field whose wrong kind rejects the whole template: the throw ends the overlay and
    // docDoiTuong returns the defaults.
    if (!n) throw KhongDoc{};
    // Clamped while still 64 bits wide, so 5000000000 becomes 10 and does not wrap in the
    // conversion to int.
    m.dongCuoi = int(std::clamp<qint64>(*n, 0, 10));
  }
  m.dongCuoi = std::clamp(m.dongCuoi, 0, 10);
  if (auto v = batNeuCo(o, "hienSl")) m.hienSl = *v;
  if (auto v = batNeuCo(o, "hienGia")) m.hienGia = *v;
  if (auto v = batNeuCo(o, "hienStt")) m.hienStt = *v;
  if (auto v = batNeuCo(o, "hienGiam")) m.hienGiam = *v;
  if (auto v = batNeuCo(o, "ghiChuMon")) m.ghiChuMon = *v;
  if (auto v = batNeuCo(o, "motMonMotPhieu")) m.motMonMotPhieu = *v;
  if (auto v = doc_json::chuoi(o, "cheDo"); v && (*v == QLatin1String("chu") || *v == QLatin1String("anh"))) m.cheDo = *v;
  if (auto v = doc_json::soNguyenCat(o, "rongIn")) m.rongIn = int(std::clamp<qint64>(*v, INT_MIN, INT_MAX));
  // Set even when absent: a template written without its logo reads back with an empty one.
  m.logo = chuNeuCo(o, "logo").value_or(QString());
  if (auto v = doc_json::chuoi(o, "dinhDangSo"); v && dinhDangKhoa().contains(*v)) m.dinhDangSo = *v;
  m.id = chuNeuCo(o, "id").value_or(QString());
  m.ten = chuNeuCo(o, "ten").value_or(QString());
  if (auto v = doc_json::chuoi(o, "font"); v && !v->isEmpty()) m.font = *v;
  // An absent margin becomes none and not a number, so that leTrenMm and its siblings can choose
  // by paper size. A given one is held to 0 to 40; 55 becomes 40.
  const auto le = [&](std::string_view key) -> std::optional<double> {
    if (auto v = doc_json::soThuc(o, key)) return std::clamp(*v, 0.0, 40.0);
    return std::nullopt;
  };
  m.leTren = le("leTren");
  m.leDuoi = le("leDuoi");
  m.leTrai = le("leTrai");
  m.lePhai = le("lePhai");
  if (auto v = doc_json::soThuc(o, "logoCo")) m.logoCo = std::clamp(*v, 0.5, 2.5);
  if (auto v = doc_json::chuoi(o, "logoViTri"); v && (*v == QLatin1String("tren") || *v == QLatin1String("canh")))
    m.logoViTri = *v;
  // Unknown and repeated columns are dropped and missing ones appended, so the result holds each
  // known column exactly once. The list tien, ten, tien, x becomes tien, ten, stt, sl, gia, giam.
  if (const Json* v = doc_json::truong(o, "thuTuCot"); v && v->is_array()) {
    QStringList cot;
    for (const Json& x : *v) {
      const QString k = doc_json::vanBan(x).value_or(QString());
      if (cotKhoa().contains(k) && !cot.contains(k)) cot << k;
    }
    for (const QString& k : cotKhoa())
      if (!cot.contains(k)) cot << k;
    m.thuTuCot = cot;
  }
  if (auto v = doc_json::chuoi(o, "keBang");
      v && (*v == QLatin1String("khong") || *v == QLatin1String("ngang") || *v == QLatin1String("luoi")))
    m.keBang = *v;
  // Only the columns named here change; the others keep the width m came with, and unknown names
  // or values that are not numbers are passed over.
  if (const Json* v = doc_json::truong(o, "rongCot"); v && v->is_object()) {
    for (const auto& [k, x] : v->items()) {
      const QString key = QString::fromStdString(k);
      const auto w = doc_json::soThuc(x);
      if (cotKhoa().contains(key) && w) m.rongCot[key] = std::clamp(*w, 0.3, 8.0);
    }
  }
}

// A missing or null list is accepted and leaves the default lines. Anything else must be an array
// of objects, since the overlay looks up keys in each element.
bool dongHopLe(const Json& o) {
  const Json* d = doc_json::truong(o, "dong");
  if (!d || d->is_null()) return true;
  if (!d->is_array()) return false;
  return std::all_of(d->begin(), d->end(), [](const Json& x) { return x.is_object(); });
}

// A template JSON object past a bound (too many lines, too long a text) is refused whole: the
// defaults.
MauHoaDon docDoiTuong(const Json& o, bool bep) {
  MauHoaDon goc = bep ? MauHoaDon::bepMacDinh() : MauHoaDon::macDinh();
  if (!o.is_object() || !dongHopLe(o)) return goc;
  if (const Json* d = doc_json::truong(o, "dong"); d && d->is_array() && d->size() > size_t(mau_hoa_don::kDongToiDa))
    return goc;
  // Work goes on in a copy so that goc is still untouched if the bounds below refuse the result.
  MauHoaDon m = goc;
  try {
    apDungMau(m, o);
  } catch (...) {
    return bep ? MauHoaDon::bepMacDinh() : MauHoaDon::macDinh();
  }
  // The count is tested again because the overlay adds the default lines the list left out: a list
  // within the bound can pass it afterwards.
  if (mau_hoa_don::loiGioiHan(m)) return goc;
  return m;
}

}  // namespace

// ---- DongMau ----

bool DongMau::batBuoc() const { return laKhoa(khoa, {"items", "grand_total", "mon", "khu_ban"}); }

bool DongMau::dungMotMinh() const {
  const auto k = loaiTuy();
  if (k && (*k == QLatin1String("chu") || *k == QLatin1String("qr"))) return true;
  return laKhoa(khoa, {"welcome", "store", "title", "thanks", "note", "khu_ban", "so_hd", "nhan_vien", "so_khach",
                       "process", "may_in", "cuoi"});
}

bool DongMau::chiMotO() const {
  if (loaiTuy() == std::optional<QString>(QStringLiteral("chu"))) return true;
  return laKhoa(khoa, {"welcome", "store", "title", "thanks", "process", "cuoi"});
}

bool DongMau::khongNhan() const { return laKhoa(khoa, {"khu_ban", "so_hd", "may_in"}); }

std::optional<QString> DongMau::loaiTuy() const {
  if (khoa.startsWith(QLatin1String("chu_"))) return QStringLiteral("chu");
  if (khoa.startsWith(QLatin1String("ke_"))) return QStringLiteral("ke");
  if (khoa.startsWith(QLatin1String("qr_"))) return QStringLiteral("qr");
  return std::nullopt;
}

// Makes a custom line whose key is its prefix and the clock in microseconds, in base 36. Lines of
// one template need different keys, as apDungMau keeps only the first of two equal ones. Any kind
// other than ke or qr gives a text line.
DongMau DongMau::moi(const QString& kind) {
  const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  const QString stamp = mau_hoa_don::coSo36(us);
  DongMau d;
  if (kind == QLatin1String("ke")) {
    d.khoa = "ke_" + stamp;
    d.nhan = QStringLiteral("Separator");
    d.suaChu = false;
    d.chu = QStringLiteral("dut");
    d.can = QStringLiteral("trai");
  } else if (kind == QLatin1String("qr")) {
    d.khoa = "qr_" + stamp;
    d.nhan = QStringLiteral("Scan me");
    d.suaChu = true;
    d.chu = QStringLiteral("https://");
    d.can = QStringLiteral("giua");
  } else {
    d.khoa = "chu_" + stamp;
    d.nhan = QStringLiteral("Text");
    d.suaChu = true;
    d.chu = QString();
    d.can = QStringLiteral("giua");
  }
  return d;
}

// The comparison is strict, so a value halfway between two sizes goes to the smaller: 1.75 gives
// 1.5. Values outside the table go to its nearest end, 5 to 2.0.
double DongMau::ganMuc(double x) {
  double best = kMuc[0];
  for (const double m : kMuc)
    if (std::fabs(m - x) < std::fabs(best - x)) best = m;
  return best;
}

// Snapping first makes sure that the search finds an exact match. With co 1.3 and n 1, the size
// snaps to 1.25 at index 2, and index 3 gives 1.5. Steps past either end stop there.
double DongMau::buoc(int n, double co) {
  const double snapped = ganMuc(co);
  int at = int(std::find(kMuc.begin(), kMuc.end(), snapped) - kMuc.begin());
  at = std::clamp(at + n, 0, int(kMuc.size()) - 1);
  return kMuc[size_t(at)];
}

Json DongMau::sangMap() const {
  Json o{{"khoa", s(khoa)}, {"nhan", s(nhan)}, {"hien", hien}, {"chu", s(chu)}, {"can", s(can)},
         {"dam", dam},      {"to", to()},      {"co", co},     {"gach", gach}};
  if (tren != 0) o["tren"] = tren;
  if (duoi != 0) o["duoi"] = duoi;
  return o;
}

// Builds a line from JSON alone, for custom keys only; any other key gives none and the caller
// drops the object. suaChu comes from the prefix and is not read from the JSON.
std::optional<DongMau> DongMau::tuMap(const Json& o) {
  const QString k = doc_json::vanBan(o, "khoa").value_or(QString());
  if (!laTuy(k)) return std::nullopt;
  DongMau d;
  d.khoa = k;
  d.nhan = doc_json::vanBan(o, "nhan").value_or(QString());
  d.hien = true;
  d.suaChu = !k.startsWith(QLatin1String("ke_"));
  d.chu = doc_json::vanBan(o, "chu").value_or(QString());
  d.can = QStringLiteral("trai");
  d.apDung(o);
  return d;
}

void DongMau::apDung(const Json& o) {
  if (auto v = chuNeuCo(o, "nhan")) nhan = *v;
  // Unlike the other fields, this one does not fall back to the line's earlier value: when bat
  // gives none, the line is hidden, even if it is shown by default.
  hien = doc_json::bat(o, "hien").value_or(false);
  // Fixed lines ignore a stored chu, so a template cannot give them text. A custom line takes it
  // even with suaChu off, which is how a ke_ line gets its value back.
  if (suaChu || loaiTuy())
    if (auto v = chuNeuCo(o, "chu")) chu = *v;
  if (auto v = chuNeuCo(o, "can")) can = *v;
  if (auto v = batNeuCo(o, "dam")) dam = *v;
  if (auto v = batNeuCo(o, "gach")) gach = *v;
  // Read before co on purpose of order: when the JSON has both, the value of co is the one that
  // remains.
  if (const Json* v = doc_json::truong(o, "to"); v && !v->is_null()) setTo(v->is_boolean() && v->get<bool>());
  if (auto v = doc_json::soThuc(o, "co")) co = ganMuc(*v);
  if (auto v = doc_json::soThuc(o, "tren")) tren = std::clamp(*v, 0.0, 120.0);
  if (auto v = doc_json::soThuc(o, "duoi")) duoi = std::clamp(*v, 0.0, 120.0);
}

// ---- MauHoaDon ----

MauHoaDon::MauHoaDon(QString khoGiay_, QString coChu_, QList<DongMau> dong_)
    : khoGiay(std::move(khoGiay_)), coChu(std::move(coChu_)), dong(std::move(dong_)) {}

QStringList MauHoaDon::cotMacDinh() { return cotKhoa(); }

QMap<QString, double> MauHoaDon::rongCotMacDinh() {
  return {{"stt", 0.7}, {"ten", 4.4}, {"sl", 1.3}, {"gia", 2.0}, {"giam", 1.6}, {"tien", 2.3}};
}

MauHoaDon MauHoaDon::macDinh() { return MauHoaDon(QStringLiteral("K80"), QStringLiteral("Small"), cacDong(kDongHd)); }

// loai is set here and written by sangDoiTuong, but apDungMau does not read it: which kind a
// stored template is depends on the bep argument of the reader.
MauHoaDon MauHoaDon::bepMacDinh() {
  MauHoaDon m(QStringLiteral("K80"), QStringLiteral("Medium"), cacDong(kDongBep));
  m.loai = QStringLiteral("bep");
  m.dongCuoi = 4;
  return m;
}

// The pointer leads into dong, so it is good only until the list is changed. Null when no line has
// the key.
const DongMau* MauHoaDon::tim(const QString& khoa) const {
  for (const DongMau& d : dong)
    if (d.khoa == khoa) return &d;
  return nullptr;
}

DongMau* MauHoaDon::tim(const QString& khoa) {
  for (DongMau& d : dong)
    if (d.khoa == khoa) return &d;
  return nullptr;
}

bool MauHoaDon::laTrang() const { return khoGiay == QLatin1String("A4") || khoGiay == QLatin1String("A5"); }

// Page paper is printed as a picture whatever cheDo says.
bool MauHoaDon::inAnh() const { return laTrang() || cheDo == QLatin1String("anh"); }

// Pages count 150 dots to the inch, about 5.9 to the millimetre; the other papers count 8.
double MauHoaDon::diemMoiMm() const { return laTrang() ? 150.0 / 25.4 : 8.0; }

// The widths agree with diemMoiMm: A4 is 210 mm, and 210 × 150 / 25.4 gives 1240; A5 at 148 mm
// gives 874. At 8 dots to the millimetre, 384 is 48 mm, 512 is 64 mm and 576 is 72 mm. rongIn
// matters only for the remaining papers, and any value but 512 counts as 576.
int MauHoaDon::rongDiem() const {
  if (khoGiay == QLatin1String("A4")) return 1240;
  if (khoGiay == QLatin1String("A5")) return 874;
  if (khoGiay == QLatin1String("K58")) return 384;
  return rongIn == 512 ? 512 : 576;
}

int MauHoaDon::soCot() const { return khoGiay == QLatin1String("K58") ? 32 : 42; }

// A stored margin wins, 0 included. An unset one is worked out at each call, so it follows a
// change of khoGiay.
double MauHoaDon::leTrenMm() const { return leTren.value_or(laTrang() ? 12.0 : 1.0); }
double MauHoaDon::leDuoiMm() const { return leDuoi.value_or(laTrang() ? 12.0 : 1.5); }
double MauHoaDon::leTraiMm() const { return leTrai.value_or(laTrang() ? 12.0 : 2.0); }
double MauHoaDon::lePhaiMm() const { return lePhai.value_or(laTrang() ? 12.0 : 2.0); }

// Each size is known by two spellings; any other text, Small among them, gives 22.
int MauHoaDon::coGoc() const {
  if (coChu == QLatin1String("Large") || coChu == QLatin1String("Lon")) return 28;
  if (coChu == QLatin1String("Medium") || coChu == QLatin1String("Vua")) return 25;
  return 22;
}

// The counterpart of apDungMau: a field added to one needs the other. It writes v as 2, so that
// the order of the lines and the custom ones survive reading.
Json MauHoaDon::sangDoiTuong(bool coLogo) const {
  Json o;
  o["v"] = 2;
  o["id"] = s(id);
  o["ten"] = s(ten);
  o["loai"] = s(loai);
  o["cheDo"] = s(cheDo);
  o["rongIn"] = rongIn;
  if (coLogo) o["logo"] = s(logo);
  o["font"] = s(font);
  // Margins are written only when set; writing the resolved number would fix it and stop it
  // following the paper.
  if (leTren) o["leTren"] = *leTren;
  if (leDuoi) o["leDuoi"] = *leDuoi;
  if (leTrai) o["leTrai"] = *leTrai;
  if (lePhai) o["lePhai"] = *lePhai;
  o["logoCo"] = logoCo;
  o["logoViTri"] = s(logoViTri);
  Json cot = Json::array();
  for (const QString& c : thuTuCot) cot.push_back(s(c));
  o["thuTuCot"] = cot;
  o["hienStt"] = hienStt;
  o["hienGiam"] = hienGiam;
  o["ghiChuMon"] = ghiChuMon;
  o["motMonMotPhieu"] = motMonMotPhieu;
  o["cotStt"] = s(cotStt);
  o["cotGiam"] = s(cotGiam);
  o["keBang"] = s(keBang);
  Json rong = Json::object();
  // Known columns go in first, in their usual order, then any other key the map holds; apDungMau
  // ignores those when reading.
  for (const QString& k : cotKhoa())
    if (rongCot.contains(k)) rong[s(k)] = rongCot.value(k);
  for (auto it = rongCot.cbegin(); it != rongCot.cend(); ++it)
    if (!cotKhoa().contains(it.key())) rong[s(it.key())] = it.value();
  o["rongCot"] = rong;
  o["dinhDangSo"] = s(dinhDangSo);
  o["khoGiay"] = s(khoGiay);
  o["coChu"] = s(coChu);
  o["dongCuoi"] = dongCuoi;
  o["cotSl"] = s(cotSl);
  o["cotGia"] = s(cotGia);
  o["cotTien"] = s(cotTien);
  o["hienSl"] = hienSl;
  o["hienGia"] = hienGia;
  Json lines = Json::array();
  for (const DongMau& d : dong) lines.push_back(d.sangMap());
  o["dong"] = lines;
  return o;
}

QString MauHoaDon::sangJson(bool coLogo) const { return QString::fromStdString(sangDoiTuong(coLogo).dump()); }

// Always gives a usable template: no text, a blank one, one past kJsonToiDa or one that does not
// parse yields the defaults. The length is counted in UTF-16 units, before the conversion to
// UTF-8.
MauHoaDon MauHoaDon::tuJson(const std::optional<QString>& text, bool bep) {
  if (!text || text->trimmed().isEmpty() || text->size() > mau_hoa_don::kJsonToiDa) return bep ? bepMacDinh() : macDinh();
  const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(text->toUtf8()));
  if (!doc) return bep ? bepMacDinh() : macDinh();
  return docDoiTuong(*doc, bep);
}

// ---- ThuVienMau ----

const MauHoaDon& ThuVienMau::dangDung() const {
  for (const MauHoaDon& m : ds)
    if (m.id == dung) return m;
  // Reached when dung names no template in the list. The list must not be empty here; khopDangDung
  // sees to that by leaving at least one entry.
  return ds.first();
}

QString ThuVienMau::maMoi() { return "m" + mau_hoa_don::coSo36(QDateTime::currentMSecsSinceEpoch()); }

// Makes mau the template in use: it replaces the entry with its id or goes to the front as a new
// one, and its final id and name are written back to mau. A mau without an id takes over the entry
// dung names, so with dung at m5 and m5 in the list, m5 is overwritten; without such an entry it
// gets a new id.
void ThuVienMau::khopDangDung(MauHoaDon& mau) {
  MauHoaDon ban = mau.sao();
  if (ban.id.isEmpty()) {
    const bool coDung = std::any_of(ds.cbegin(), ds.cend(), [&](const MauHoaDon& m) { return m.id == dung; });
    ban.id = coDung && !dung.isEmpty() ? dung : maMoi();
  }
  const auto it = std::find_if(ds.begin(), ds.end(), [&](const MauHoaDon& m) { return m.id == ban.id; });
  if (it == ds.end()) {
    // Numbered before the insertion: with two templates in the list, the new one is called
    // Template 3.
    if (ban.ten.trimmed().isEmpty()) ban.ten = "Template " + QString::number(ds.size() + 1);
    ds.prepend(ban);
  } else {
    // A blank name does not erase the one the entry had.
    if (ban.ten.trimmed().isEmpty()) ban.ten = it->ten;
    *it = ban;
  }
  dung = ban.id;
  mau.id = ban.id;
  mau.ten = ban.ten;
}

QString ThuVienMau::sangJson() const {
  Json list = Json::array();
  // Written without logos, so a template read from the library has an empty one; the template in
  // use gets its logo from mau when khopDangDung puts it in.
  for (const MauHoaDon& m : ds) list.push_back(m.sangDoiTuong(false));
  return QString::fromStdString(Json{{"dung", s(dung)}, {"ds", list}}.dump());
}

// mau is the template in use as stored by itself. It is merged in whatever happens to the text, so
// the library returned holds at least that one, and mau may come back with a new id or name.
ThuVienMau ThuVienMau::tuJson(const std::optional<QString>& text, MauHoaDon& mau) {
  ThuVienMau lib;
  // A library past a bound (too many templates, a template past its bounds, too long a text) is
  // refused whole: only the template in use.
  if (text && !text->trimmed().isEmpty() && !mau_hoa_don::loiThuVien(*text)) {
    const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(text->toUtf8()));
    if (doc && doc->is_object()) {
      const Json* list = doc_json::truong(*doc, "ds");
      // A missing or null ds still lets dung be read; a ds of another kind makes both ignored.
      if (!list || list->is_null() || list->is_array()) {
        if (list && list->is_array()) {
          for (const Json& x : *list) {
            MauHoaDon m = docDoiTuong(x, false);
            // Without an id a template could not be picked through dung, so it is left out; of two
            // with the same id the first stays.
            if (m.id.isEmpty()) continue;
            if (std::any_of(lib.ds.cbegin(), lib.ds.cend(), [&](const MauHoaDon& k) { return k.id == m.id; })) continue;
            lib.ds << m;
          }
        }
        lib.dung = chuNeuCo(*doc, "dung").value_or(QString());
      }
    }
  }
  // Has to come after dung is read, because a mau without an id looks for its entry by it.
  lib.khopDangDung(mau);
  return lib;
}

// ---- helpers ----

namespace mau_hoa_don {

// Gives the first bound passed, in the order lines, texts, logo, or none. A size equal to the
// bound is still accepted.
std::optional<QString> loiGioiHan(const MauHoaDon& m) {
  if (m.dong.size() > kDongToiDa) return ngon_ngu::tr("A template holds at most {0} lines.", {kDongToiDa});
  const auto dai = [](const QString& t) { return t.size() > kChuToiDa; };
  bool qua = dai(m.ten) || dai(m.id) || dai(m.font) || dai(m.cotSl) || dai(m.cotGia) || dai(m.cotTien) || dai(m.cotStt) ||
             dai(m.cotGiam);
  for (const DongMau& d : m.dong) qua = qua || dai(d.khoa) || dai(d.nhan) || dai(d.chu);
  if (qua) return ngon_ngu::tr("A template text holds at most {0} characters.", {kChuToiDa});
  // Only a logo past the length bound is looked at here; kiemCauHinh puts a shorter one through
  // AnhLogo::loi itself.
  if (m.logo.size() > AnhLogo::kDaiToiDa) return AnhLogo::loi(m.logo);
  return std::nullopt;
}

namespace {

// The template JSON objects of a text (a template, or a library's "ds"), parsed; none when the
// text is no JSON object.
std::optional<Json> docVanBan(const QString& text) {
  // The limit leaves room for one template more than a library may hold and serves single
  // templates too, so an oversized text can still be parsed and refused by the bound it really
  // passes.
  if (text.size() > kJsonToiDa * (kMauToiDa + 1)) return std::nullopt;
  std::optional<Json> doc = doc_json::phanTich(QByteArrayView(text.toUtf8()));
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

// Why a template JSON object may not be taken, or none.
std::optional<QString> loiDoiTuong(const Json& o, bool bep) {
  // Counted before the overlay, which would otherwise search the growing list for each line;
  // loiGioiHan counts again once the default lines are back.
  if (const Json* d = doc_json::truong(o, "dong"); d && d->is_array() && d->size() > size_t(kDongToiDa))
    return ngon_ngu::tr("A template holds at most {0} lines.", {kDongToiDa});
  MauHoaDon m = bep ? MauHoaDon::bepMacDinh() : MauHoaDon::macDinh();
  try {
    apDungMau(m, o);
  } catch (...) {
    return std::nullopt;  // unreadable: the reader gives the defaults
  }
  return loiGioiHan(m);
}

}  // namespace

// The reason the library would be refused, or none. Unreadable text gives none as well, because
// ThuVienMau::tuJson then simply goes on with the template in use. One template past a bound
// refuses the whole library.
std::optional<QString> loiThuVien(const QString& text) {
  if (text.size() > kJsonToiDa * (kMauToiDa + 1))
    return ngon_ngu::tr("A library is at most {0} KB.", {kJsonToiDa / 1024 * (kMauToiDa + 1)});
  const std::optional<Json> doc = docVanBan(text);
  if (!doc) return std::nullopt;
  const Json* list = doc_json::truong(*doc, "ds");
  if (!list || !list->is_array()) return std::nullopt;
  if (list->size() > size_t(kMauToiDa)) return ngon_ngu::tr("A library holds at most {0} templates.", {kMauToiDa});
  for (const Json& x : *list)
    if (x.is_object())
      if (auto loi = loiDoiTuong(x, false)) return loi;
  return std::nullopt;
}

// Picks the check by the setting's key and gives the reason against the text, or none; a key not
// known here gives none.
std::optional<QString> kiemCauHinh(const QString& key, const QString& text) {
  if (key == QLatin1String("logo_quan")) return AnhLogo::loi(text);
  if (key == QLatin1String("mau_hd_ds")) return loiThuVien(text);
  if (key != QLatin1String("mau_hoa_don") && key != QLatin1String("mau_phieu_bep")) return std::nullopt;
  const bool bep = key == QLatin1String("mau_phieu_bep");
  // Past the size of one template: named by the first bound its content passes (lines, texts)
  // when it can be read at all, else by its size.
  const std::optional<Json> doc = docVanBan(text);
  if (doc)
    if (auto loi = loiDoiTuong(*doc, bep)) return loi;
  if (text.size() > kJsonToiDa) return ngon_ngu::tr("A template is at most {0} KB.", {kJsonToiDa / 1024});
  // Text of allowed size that is no JSON object raises no objection, as the reader answers it with
  // the defaults.
  if (!doc) return std::nullopt;
  if (const std::optional<QString> logo = doc_json::chuoi(*doc, "logo"))
    if (auto loi = AnhLogo::loi(*logo)) return loi;
  return std::nullopt;
}

// Digits come out lowest first and are therefore prepended: 100 leaves 28, written s, then 2,
// giving 2s. Zero and negative numbers give 0.
QString coSo36(qint64 n) {
  if (n <= 0) return QStringLiteral("0");
  QString out;
  while (n > 0) {
    const int d = int(n % 36);
    out.prepend(QChar(d < 10 ? '0' + d : 'a' + d - 10));
    n /= 36;
  }
  return out;
}

// Custom lines are named by their prefix, the others by the default tables; a key found in neither
// is returned as it is.
QString tenCuaDong(const DongMau& line) {
  if (const auto k = line.loaiTuy()) {
    if (*k == QLatin1String("chu")) return QStringLiteral("Text line");
    if (*k == QLatin1String("ke")) return QStringLiteral("Separator");
    return QStringLiteral("QR code");
  }
  for (const DongGoc& g : kDongHd)
    if (line.khoa == QLatin1String(g.khoa)) return QString::fromLatin1(g.ten);
  for (const DongGoc& g : kDongBep)
    if (line.khoa == QLatin1String(g.khoa)) return QString::fromLatin1(g.ten);
  return line.khoa;
}

}  // namespace mau_hoa_don
