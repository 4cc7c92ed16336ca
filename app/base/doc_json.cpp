#include "base/doc_json.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace doc_json {

namespace {

// The document builder of the library with a nesting count in front: a value that opens
// deeper than the limit stops the parse.
class DemSau : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  explicit DemSau(Json& out) : Base(out, false) {}

  bool start_object(std::size_t n) { return vao() && Base::start_object(n); }
  bool start_array(std::size_t n) { return vao() && Base::start_array(n); }
  bool end_object() {
    --sau_;
    return Base::end_object();
  }
  bool end_array() {
    --sau_;
    return Base::end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    loi = true;
    return false;
  }

  bool loi = false;
  bool quaSau = false;

 private:
  bool vao() {
    if (++sau_ > kSauToiDa) {
      quaSau = true;
      return false;
    }
    return true;
  }
  int sau_ = 0;
};

std::optional<Json> docTu(const char* first, const char* last) {
  // The library's reader takes a NUL byte for the end of the input, so "{}\0x" would pass;
  // JSON text never holds a raw NUL.
  if (first != last && std::memchr(first, 0, std::size_t(last - first))) return std::nullopt;
  Json out;
  DemSau sax(out);
  const bool ok = Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true);
  if (!ok || sax.loi || sax.quaSau || out.is_discarded()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Json> phanTich(QByteArrayView bytes) {
  const char* p = bytes.data();
  return docTu(p, p + bytes.size());
}

std::optional<Json> phanTich(std::string_view text) { return docTu(text.data(), text.data() + text.size()); }

bool sauHopLe(const Json& v) {
  // Iterative, so a value of any depth is measured without recursion.
  std::vector<std::pair<const Json*, int>> stack{{&v, 1}};
  while (!stack.empty()) {
    const auto [j, d] = stack.back();
    stack.pop_back();
    if (!j->is_structured()) continue;
    if (d > kSauToiDa) return false;
    for (const Json& child : *j) stack.push_back({&child, d + 1});
  }
  return true;
}

const Json* truong(const Json& o, std::string_view key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

std::optional<QString> chuoi(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return QString::fromStdString(v.get_ref<const std::string&>());
}

std::optional<QString> vanBan(const Json& v) {
  if (v.is_null() || v.is_discarded()) return std::nullopt;
  if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string&>());
  if (v.is_number_float() && !std::isfinite(v.get<double>())) return std::nullopt;
  if (v.is_structured() && !sauHopLe(v)) return std::nullopt;
  return QString::fromStdString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<qint64> soNguyen(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<Json::number_unsigned_t>();
    if (u > Json::number_unsigned_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(u);
  }
  if (v.is_number_integer()) return qint64(v.get<Json::number_integer_t>());
  return std::nullopt;
}

std::optional<double> soThuc(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double x = v.get<double>();
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

std::optional<double> soThucHoacChu(const Json& v) {
  if (!v.is_string()) return soThuc(v);
  bool ok = false;
  const double x = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(x)) return std::nullopt;
  return x;
}

std::optional<qint64> soNguyenHoacChu(const Json& v) {
  if (!v.is_string()) return soNguyen(v);
  bool ok = false;
  const qint64 n = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

std::optional<qint64> catNguyen(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const double t = std::trunc(x);
  // -2^63 and 2^63 are exact in double; the range is [-2^63, 2^63).
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(t);
}

std::optional<qint64> soNguyenCat(const Json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return soNguyen(v);
  if (!v.is_number_float()) return std::nullopt;
  return catNguyen(v.get<double>());
}

std::optional<bool> bat(const Json& v) {
  if (!v.is_boolean()) return std::nullopt;
  return v.get<bool>();
}

std::optional<QStringList> dsChuoi(const Json& v) {
  if (!v.is_array()) return std::nullopt;
  QStringList out;
  for (const Json& e : v)
    if (e.is_string()) out << QString::fromStdString(e.get_ref<const std::string&>());
  return out;
}

const Json& giaTri(const Json& o, std::string_view key) {
  static const Json none;
  const Json* v = truong(o, key);
  return v ? *v : none;
}

std::optional<QString> chuoi(const Json& o, std::string_view key) { return chuoi(giaTri(o, key)); }
std::optional<QString> vanBan(const Json& o, std::string_view key) { return vanBan(giaTri(o, key)); }
std::optional<qint64> soNguyen(const Json& o, std::string_view key) { return soNguyen(giaTri(o, key)); }
std::optional<double> soThuc(const Json& o, std::string_view key) { return soThuc(giaTri(o, key)); }
std::optional<double> soThucHoacChu(const Json& o, std::string_view key) { return soThucHoacChu(giaTri(o, key)); }
std::optional<qint64> soNguyenHoacChu(const Json& o, std::string_view key) { return soNguyenHoacChu(giaTri(o, key)); }
std::optional<qint64> soNguyenCat(const Json& o, std::string_view key) { return soNguyenCat(giaTri(o, key)); }
std::optional<bool> bat(const Json& o, std::string_view key) { return bat(giaTri(o, key)); }
std::optional<QStringList> dsChuoi(const Json& o, std::string_view key) { return dsChuoi(giaTri(o, key)); }

std::optional<qint64> neuCoCat(const Json& o, std::string_view key) {
  const Json* v = truong(o, key);
  if (!v || v->is_null()) return std::nullopt;
  const std::optional<qint64> n = soNguyenCat(*v);
  if (!n) throw LoiDinhDang("unexpected type of " + std::string(key));
  return n;
}

}  // namespace doc_json
