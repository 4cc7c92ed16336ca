#pragma once
// The program's one JSON type and its one set of readers.
//
// Json keeps the key order of objects and tells an integer from a real (2 from 2.0).
//
// Every reader follows one rule: an absent key, a JSON null, a value of another kind, a
// non-finite number and a number outside the target's range all give none. The readers never
// throw. Where a reply must carry a field, batBuoc and neuCo throw LoiDinhDang instead.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// A document of an unexpected form: a field missing or of another kind, or no JSON at all.
class LoiDinhDang : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace doc_json {

// A text as the UTF-8 std::string that a Json value holds. Sources that write Json take it with
// "using doc_json::s;" (one definition, so sources batched into one unit do not clash).
inline std::string s(const QString& v) { return v.toStdString(); }

// Nesting deeper than this is refused by phanTich (every real document stays far below it).
inline constexpr int kSauToiDa = 512;

// The document in bytes, or none when they are not one complete JSON value or nest deeper
// than kSauToiDa. Parsing itself never recurses, so no input can exhaust the stack.
std::optional<Json> phanTich(QByteArrayView bytes);
std::optional<Json> phanTich(std::string_view text);
// Hands the reader the next piece of a document that arrives in pieces (a reply's body as it
// streams in): false at the end. Called on the reading thread, where it may wait for the piece.
using LayPhan = std::function<bool(QByteArray& phan)>;
// phanTich over the pieces as they come, holding only the piece being read, never the whole
// text. A run of blanks between values is read as one, so the reader keeps no copy of it.
// chiTrang, when given: whether what was read held nothing but blanks.
std::optional<Json> phanTichDan(const LayPhan& lay, bool* chiTrang = nullptr);
// Whether a parsed value nests no deeper than kSauToiDa (values built by the program).
bool sauHopLe(const Json& v);

// The same parse with the events handed to a SAX reader of the library's interface (null,
// boolean, number_*, string, binary, start_object, key, end_object, start_array, end_array,
// parse_error): true when the bytes are one complete JSON value that the reader took whole.
// The reader is stopped before a value would open deeper than kSauToiDa (quaSau is then set),
// so what it builds stays within the limit.
template <typename Sax>
bool phanTichSax(QByteArrayView bytes, Sax& sax, bool* quaSau = nullptr);

// Appends a member whose key o does not hold yet (the keys of a map, each once), without the
// ordered map's walk over every key that o[key] makes: an object of n keys filled this way
// takes linear time instead of quadratic. A null o becomes an object first.
void themMoi(Json& o, std::string key, Json value);

// Appends the UTF-8 text as a JSON string, byte for byte as Json(text).dump() writes it (and
// throwing as it does for bytes that are no UTF-8), without making a Json value of it.
void themChuoi(std::string& out, std::string_view text);

// Appends v byte for byte as v.dump() writes it (compact, and throwing as it does for a text
// that is no UTF-8), with plain texts copied as they are instead of checked byte by byte.
void themGon(std::string& out, const Json& v);

// The member key of o; null when o is no object or has no such member.
const Json* truong(const Json& o, std::string_view key);
// The member key of o, or a JSON null when o is no object or has no such member.
const Json& giaTri(const Json& o, std::string_view key);

// A JSON string, as it is.
std::optional<QString> chuoi(const Json& v);
std::optional<QString> chuoi(const Json& o, std::string_view key);
// The text of a value: a string as it is, any other value in its compact JSON form (numbers in
// their shortest form, true, false, objects and arrays written out).
std::optional<QString> vanBan(const Json& v);
std::optional<QString> vanBan(const Json& o, std::string_view key);
// A JSON integer that fits 64 bits (a real such as 2.0 is not an integer).
std::optional<qint64> soNguyen(const Json& v);
std::optional<qint64> soNguyen(const Json& o, std::string_view key);
// A finite JSON number, integer or real.
std::optional<double> soThuc(const Json& v);
std::optional<double> soThuc(const Json& o, std::string_view key);
// A number as soThuc reads it, or a string that, blanks around it aside, is a finite decimal
// number ("12.5", "1e3"): for fields that may come as text or as a number.
std::optional<double> soThucHoacChu(const Json& v);
std::optional<double> soThucHoacChu(const Json& o, std::string_view key);
// An integer as soNguyen reads it, or a string that, blanks around it aside, is a decimal
// integer that fits 64 bits ("42", "-7"; not "4.0").
std::optional<qint64> soNguyenHoacChu(const Json& v);
std::optional<qint64> soNguyenHoacChu(const Json& o, std::string_view key);
// A JSON number truncated toward zero (3.9 gives 3), when it is finite and the result fits 64
// bits; an integer as it is.
std::optional<qint64> soNguyenCat(const Json& v);
std::optional<qint64> soNguyenCat(const Json& o, std::string_view key);
// x truncated toward zero, when x is finite and the result fits 64 bits.
std::optional<qint64> catNguyen(double x);
// A JSON boolean.
std::optional<bool> bat(const Json& v);
std::optional<bool> bat(const Json& o, std::string_view key);
// The strings of a JSON array, other elements skipped; none when v is no array.
std::optional<QStringList> dsChuoi(const Json& v);
std::optional<QStringList> dsChuoi(const Json& o, std::string_view key);

// The reader of a kind: QString (chuoi), qint64 (soNguyen), double (soThuc), bool (bat) and
// QStringList (dsChuoi).
template <typename T>
std::optional<T> la(const Json& v);
template <>
inline std::optional<QString> la<QString>(const Json& v) { return chuoi(v); }
template <>
inline std::optional<qint64> la<qint64>(const Json& v) { return soNguyen(v); }
template <>
inline std::optional<double> la<double>(const Json& v) { return soThuc(v); }
template <>
inline std::optional<bool> la<bool>(const Json& v) { return bat(v); }
template <>
inline std::optional<QStringList> la<QStringList>(const Json& v) { return dsChuoi(v); }

// A field that must be there: its value, or LoiDinhDang naming the key when the reader of T
// gives none (absent, null, another kind).
template <typename T>
T batBuoc(const Json& o, std::string_view key) {
  const Json* v = truong(o, key);
  std::optional<T> r = v ? la<T>(*v) : std::nullopt;
  if (!r) throw LoiDinhDang("missing or unexpected type of " + std::string(key));
  return std::move(*r);
}

// An optional field that, when present and not null, must be of kind T: none when absent or
// null, its value when the reader of T takes it, else LoiDinhDang naming the key.
template <typename T>
std::optional<T> neuCo(const Json& o, std::string_view key) {
  const Json* v = truong(o, key);
  if (!v || v->is_null()) return std::nullopt;
  std::optional<T> r = la<T>(*v);
  if (!r) throw LoiDinhDang("unexpected type of " + std::string(key));
  return r;
}

// neuCo for a number truncated toward zero (soNguyenCat): none when absent or null, the
// truncated value of a number that fits 64 bits, else LoiDinhDang naming the key.
std::optional<qint64> neuCoCat(const Json& o, std::string_view key);

namespace chi_tiet {

// Bytes that hold a raw NUL, which the library's reader would take for the end of the input
// ("{}\0x" would pass); JSON text never holds one.
bool coNul(QByteArrayView bytes);
bool chayDuyet(QByteArrayView bytes, nlohmann::json_sax<Json>& sax);

// Counts the nesting in front of the reader and stops it past kSauToiDa.
template <typename Sax>
class GioiHanSau final : public nlohmann::json_sax<Json> {
 public:
  explicit GioiHanSau(Sax& s) : s_(s) {}
  bool quaSau = false;

  bool null() override { return s_.null(); }
  bool boolean(bool v) override { return s_.boolean(v); }
  bool number_integer(number_integer_t v) override { return s_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return s_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& t) override { return s_.number_float(v, t); }
  bool string(string_t& v) override { return s_.string(v); }
  bool binary(binary_t& v) override { return s_.binary(v); }
  bool start_object(std::size_t n) override { return vao() && s_.start_object(n); }
  bool key(string_t& k) override { return s_.key(k); }
  bool end_object() override {
    --sau_;
    return s_.end_object();
  }
  bool start_array(std::size_t n) override { return vao() && s_.start_array(n); }
  bool end_array() override {
    --sau_;
    return s_.end_array();
  }
  bool parse_error(std::size_t at, const std::string& tok, const nlohmann::detail::exception& e) override {
    s_.parse_error(at, tok, e);
    return false;
  }

 private:
  bool vao() {
    if (++sau_ > kSauToiDa) {
      quaSau = true;
      return false;
    }
    return true;
  }
  Sax& s_;
  int sau_ = 0;
};

}  // namespace chi_tiet

template <typename Sax>
bool phanTichSax(QByteArrayView bytes, Sax& sax, bool* quaSau) {
  if (quaSau) *quaSau = false;
  if (chi_tiet::coNul(bytes)) return false;
  chi_tiet::GioiHanSau<Sax> gioiHan(sax);
  const bool ok = chi_tiet::chayDuyet(bytes, gioiHan);
  if (quaSau) *quaSau = gioiHan.quaSau;
  return ok && !gioiHan.quaSau;
}

}  // namespace doc_json
