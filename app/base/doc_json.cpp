#include "base/doc_json.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace doc_json {

namespace chi_tiet {

bool coNul(QByteArrayView bytes) {
  return !bytes.isEmpty() && std::memchr(bytes.data(), 0, std::size_t(bytes.size()));
}

bool chayDuyet(QByteArrayView bytes, nlohmann::json_sax<Json>& sax) {
  const char* first = bytes.data();
  return Json::sax_parse(first, first + bytes.size(), &sax, nlohmann::detail::input_format_t::json, true);
}

}  // namespace chi_tiet

namespace {

// The library's document builder, with a flag for a parse error.
class DungCay : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  explicit DungCay(Json& out) : Base(out, false) {}
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    loi = true;
    return false;
  }
  bool loi = false;
};

}  // namespace

std::optional<Json> phanTich(QByteArrayView bytes) {
  Json out;
  DungCay sax(out);
  if (!phanTichSax(bytes, sax) || sax.loi || out.is_discarded()) return std::nullopt;
  return out;
}

std::optional<Json> phanTich(std::string_view text) { return phanTich(QByteArrayView(text.data(), qsizetype(text.size()))); }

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
