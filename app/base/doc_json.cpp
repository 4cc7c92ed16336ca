#include "base/doc_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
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

// The document builder. It builds what the library's builder does (a repeated key keeps its
// first place and takes its last value), with two differences in cost: the keys of a large
// object are found through a hash index instead of the ordered map's walk over every key (an
// object of n keys is read in linear time, not quadratic), and an object's members are gathered
// apart and moved into it once it closes (the ordered map's own vector copies every member, big
// values included, each time it grows: its pairs hold a const key, so they cannot be moved).
class DungCay {
 public:
  explicit DungCay(Json& out) : goc_(out) {}

  bool null() { return dat(Json(nullptr)); }
  bool boolean(bool v) { return dat(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return dat(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return dat(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return dat(Json(v)); }
  bool string(Json::string_t& v) { return dat(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return dat(Json(std::move(v))); }
  bool start_object(std::size_t) {
    mo_.emplace_back(them(Json(Json::value_t::object)));
    return true;
  }
  bool key(Json::string_t& k) {
    Mo& m = mo_.back();
    std::vector<std::pair<std::string, Json>>& ds = m.thanhVien;
    if (m.chiMuc.empty() && ds.size() >= kChiMucTu)
      for (std::size_t i = 0; i < ds.size(); ++i) m.chiMuc.emplace(ds[i].first, i);
    std::size_t at = ds.size();
    if (!m.chiMuc.empty()) {
      at = m.chiMuc.emplace(k, ds.size()).first->second;
    } else {
      for (std::size_t i = 0; i < ds.size(); ++i)
        if (ds[i].first == k) {
          at = i;
          break;
        }
    }
    if (at < ds.size()) {
      ds[at].second = nullptr;
    } else {
      ds.emplace_back(std::move(k), nullptr);
    }
    o_ = &ds[at].second;
    return true;
  }
  bool end_object() {
    Mo& m = mo_.back();
    Json::object_t::Container& o = *m.j->get_ptr<Json::object_t*>();
    o.reserve(m.thanhVien.size());
    for (auto& [k, v] : m.thanhVien) o.emplace_back(std::move(k), std::move(v));
    mo_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    mo_.emplace_back(them(Json(Json::value_t::array)));
    return true;
  }
  bool end_array() {
    mo_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    loi = true;
    return false;
  }
  bool loi = false;

 private:
  // Objects from this many keys on get their index.
  static constexpr std::size_t kChiMucTu = 24;
  // An open object or array. A deque: opening one moves none of those already open (the
  // value being read points into the members of the innermost open object).
  struct Mo {
    explicit Mo(Json* v) : j(v) {}
    Json* j;
    std::vector<std::pair<std::string, Json>> thanhVien;    // an object's members so far
    std::unordered_map<std::string, std::size_t> chiMuc;  // key -> place, for large objects
  };
  bool dat(Json&& v) {
    them(std::move(v));
    return true;
  }
  // The value in its place: the root, the end of the open array, or the open object's key.
  Json* them(Json&& v) {
    if (mo_.empty()) {
      goc_ = std::move(v);
      return &goc_;
    }
    Json& top = *mo_.back().j;
    if (top.is_array()) {
      Json::array_t& a = *top.get_ptr<Json::array_t*>();
      a.push_back(std::move(v));
      return &a.back();
    }
    *o_ = std::move(v);
    return o_;
  }
  Json& goc_;
  std::deque<Mo> mo_;
  Json* o_ = nullptr;  // the value of the key last read
};

// The pieces one character at a time, as the library's reader walks an iterator range; copies
// share the walk. Outside strings, a run of blanks is given as its first one. A piece with a
// raw NUL ends the input and marks it broken.
class DuyetDan {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  struct Luot {
    const LayPhan* lay = nullptr;
    QByteArray phan;
    qsizetype i = 0;
    bool het = false, nul = false;
    bool trongChuoi = false, thoat = false;
    bool coChu = false;  // a character other than a blank was read
  };

  DuyetDan() = default;  // the end
  explicit DuyetDan(Luot* l) : l_(l) { lapDay(); }
  char operator*() const { return l_->phan[l_->i]; }
  DuyetDan& operator++() {
    const char c = l_->phan[l_->i];
    ++l_->i;
    lapDay();
    if (l_->trongChuoi) {
      if (l_->thoat) l_->thoat = false;
      else if (c == '\\') l_->thoat = true;
      else if (c == '"') l_->trongChuoi = false;
    } else if (c == '"') {
      l_->trongChuoi = true;
    } else if (laTrang(c)) {
      while (!l_->het && laTrang(l_->phan[l_->i])) {
        ++l_->i;
        lapDay();
      }
    }
    if (!laTrang(c)) l_->coChu = true;
    return *this;
  }
  bool operator==(const DuyetDan& o) const { return hetRoi() == o.hetRoi(); }
  bool operator!=(const DuyetDan& o) const { return !(*this == o); }

 private:
  static bool laTrang(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  bool hetRoi() const { return !l_ || l_->het; }
  // Moves to the next piece while the current one is used up.
  void lapDay() {
    while (!l_->het && l_->i >= l_->phan.size()) {
      l_->phan.clear();
      l_->i = 0;
      if (!(*l_->lay)(l_->phan)) {
        l_->het = true;
      } else if (chi_tiet::coNul(l_->phan)) {
        l_->nul = l_->het = true;
      }
    }
  }
  Luot* l_ = nullptr;
};

}  // namespace

std::optional<Json> phanTich(QByteArrayView bytes) {
  Json out;
  DungCay sax(out);
  if (!phanTichSax(bytes, sax) || sax.loi || out.is_discarded()) return std::nullopt;
  return out;
}

std::optional<Json> phanTichDan(const LayPhan& lay, bool* chiTrang) {
  Json out;
  DungCay sax(out);
  chi_tiet::GioiHanSau<DungCay> gioiHan(sax);
  DuyetDan::Luot luot;
  luot.lay = &lay;
  const bool ok = Json::sax_parse(DuyetDan(&luot), DuyetDan(), &gioiHan, nlohmann::detail::input_format_t::json, true);
  if (chiTrang) *chiTrang = !luot.coChu;
  if (!ok || gioiHan.quaSau || sax.loi || luot.nul) return std::nullopt;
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

void themMoi(Json& o, std::string key, Json value) {
  if (o.is_null()) o = Json::object();
  o.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(value));
}

void themChuoi(std::string& out, std::string_view text) {
  // Printable ASCII but for the quote and the backslash is written as it is; anything else the
  // library's own writer escapes or checks.
  const bool thang = std::all_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
  });
  if (!thang) {
    out += Json(std::string(text)).dump();
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void themGon(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool dau = true;
      for (const auto& [k, x] : v.get_ref<const Json::object_t&>()) {
        if (!dau) out += ',';
        dau = false;
        themChuoi(out, k);
        out += ':';
        themGon(out, x);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool dau = true;
      for (const Json& x : v.get_ref<const Json::array_t&>()) {
        if (!dau) out += ',';
        dau = false;
        themGon(out, x);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      themChuoi(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      char b[24];
      const auto r = v.is_number_unsigned() ? std::to_chars(b, b + sizeof b, v.get<Json::number_unsigned_t>())
                                            : std::to_chars(b, b + sizeof b, v.get<Json::number_integer_t>());
      out.append(b, r.ptr);
      return;
    }
    case Json::value_t::number_float: {
      const double x = v.get<double>();
      if (!std::isfinite(x)) {
        out += "null";
        return;
      }
      // A whole number below 10^15 is its digits and ".0" in the library's shortest form (no
      // other text of at most as many digits lies within half a unit of it); -0.0 keeps its sign.
      if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
        if (x == 0) {
          out += std::signbit(x) ? "-0.0" : "0.0";
          return;
        }
        char b[24];
        out.append(b, std::to_chars(b, b + sizeof b, static_cast<std::int64_t>(x)).ptr);
        out += ".0";
        return;
      }
      // Any other real: the library's own shortest form, as its writer calls it.
      std::array<char, 64> b{};
      out.append(b.data(), nlohmann::detail::to_chars(b.data(), b.data() + b.size(), x));
      return;
    }
    default:  // binary, discarded
      out += v.dump();
      return;
  }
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
