#include "sync/doc_thuc_don.h"

#include <string>
#include <vector>

#include "api/pos_api.h"
#include "sync/sync_service.h"

namespace doc_thuc_don {

namespace {

// SAX reader of the envelope {"success", "data": {"products": [...], ...}, "meta": {...}}.
// Keys repeated in an object count once, the last one winning, as in a whole-document read.
class DocSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  ThucDonDoc out;
  bool loi = false;

  bool hopLe() const { return !loi && vung_ == Vung::xong && thanhCong_ && coData_; }
  Json meta() const { return meta_; }

  bool null() { return giaTri(Json(nullptr)); }
  bool boolean(bool v) { return giaTri(Json(v)); }
  bool number_integer(number_integer_t v) { return giaTri(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return giaTri(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return giaTri(Json(v)); }
  bool string(string_t& v) { return giaTri(Json(std::move(v))); }
  bool binary(binary_t& v) { return giaTri(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return batDau(true); }
  bool start_array(std::size_t) { return batDau(false); }
  bool end_object() { return ketThuc(); }
  bool end_array() { return ketThuc(); }
  bool key(string_t& k) {
    if (boQua_ > 0) return true;
    if (!ngan_.empty()) key_ = std::move(k);
    else if (vung_ == Vung::phongBi) khoaPhongBi_ = std::move(k);
    else if (vung_ == Vung::data) khoaData_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    loi = true;
    return false;
  }

 private:
  enum class Vung { ngoai, phongBi, data, ds, xong };
  enum class Dich { meta, phanTu };

  // Which list a key of data names (-1: none).
  static int loaiDs(const std::string& k) {
    if (k == "products") return 0;
    if (k == "variations") return 1;
    if (k == "customers") return 2;
    return -1;
  }
  void xoaDs(int kind) {
    if (kind == 0) out.sanPham.clear();
    if (kind == 1) out.bienThe.clear();
    if (kind == 2) out.khach.clear();
  }
  void map(const Json& el) {
    if (ds_ == 0) out.sanPham << SyncService::sanPham(el);
    else if (ds_ == 1) out.bienThe << SyncService::bienThe(el);
    else out.khach << SyncService::khach(el);
  }
  void xong(Json v, Dich d) {
    if (d == Dich::meta) meta_ = std::move(v);
    else map(v);
  }

  // A complete scalar value, or one inside the element being built.
  bool giaTri(Json v) {
    if (boQua_ > 0) return true;
    if (!ngan_.empty()) {
      Json* top = ngan_.back();
      if (top->is_object()) (*top)[key_] = std::move(v);
      else top->push_back(std::move(v));
      return true;
    }
    switch (vung_) {
      case Vung::ngoai: return false;  // not an envelope
      case Vung::phongBi:
        if (khoaPhongBi_ == "success") thanhCong_ = v.is_boolean() && v.get<bool>();
        else if (khoaPhongBi_ == "data") datData(false);
        else if (khoaPhongBi_ == "meta") meta_ = std::move(v);
        return true;
      case Vung::data:
        if (const int kind = loaiDs(khoaData_); kind >= 0) xoaDs(kind);  // not a list: empty
        return true;
      case Vung::ds: map(v); return true;
      case Vung::xong: return true;
    }
    return true;
  }

  void datData(bool isObject) {
    coData_ = isObject;
    for (int k = 0; k < 3; ++k) xoaDs(k);
  }

  bool batDau(bool isObject) {
    if (boQua_ > 0) {
      ++boQua_;
      return true;
    }
    if (!ngan_.empty()) {
      Json* top = ngan_.back();
      Json child = isObject ? Json::object() : Json::array();
      if (top->is_object()) {
        Json& slot = (*top)[key_];
        slot = std::move(child);
        ngan_.push_back(&slot);
      } else {
        top->push_back(std::move(child));
        ngan_.push_back(&top->back());
      }
      return true;
    }
    switch (vung_) {
      case Vung::ngoai:
        if (!isObject) return false;
        vung_ = Vung::phongBi;
        return true;
      case Vung::phongBi:
        if (khoaPhongBi_ == "data") {
          datData(isObject);
          if (isObject) {
            vung_ = Vung::data;
            khoaData_.clear();
            return true;
          }
        } else if (khoaPhongBi_ == "meta") {
          return dung(isObject, Dich::meta);
        } else if (khoaPhongBi_ == "success") {
          thanhCong_ = false;
        }
        boQua_ = 1;
        return true;
      case Vung::data:
        if (const int kind = loaiDs(khoaData_); kind >= 0) {
          xoaDs(kind);
          if (!isObject) {
            ds_ = kind;
            vung_ = Vung::ds;
            return true;
          }
        }
        boQua_ = 1;
        return true;
      case Vung::ds: return dung(isObject, Dich::phanTu);
      case Vung::xong: boQua_ = 1; return true;
    }
    return true;
  }

  // Starts building one value apart.
  bool dung(bool isObject, Dich d) {
    goc_ = isObject ? Json::object() : Json::array();
    dich_ = d;
    ngan_.push_back(&goc_);
    return true;
  }

  bool ketThuc() {
    if (boQua_ > 0) {
      --boQua_;
      return true;
    }
    if (!ngan_.empty()) {
      ngan_.pop_back();
      if (ngan_.empty()) xong(std::move(goc_), dich_);
      return true;
    }
    if (vung_ == Vung::ds) vung_ = Vung::data;
    else if (vung_ == Vung::data) vung_ = Vung::phongBi;
    else if (vung_ == Vung::phongBi) vung_ = Vung::xong;
    return true;
  }

  Vung vung_ = Vung::ngoai;
  std::string khoaPhongBi_, khoaData_, key_;
  int ds_ = 0;
  int boQua_ = 0;  // depth inside a value that is skipped
  bool thanhCong_ = false;
  bool coData_ = false;
  Json meta_;
  Json goc_;
  Dich dich_ = Dich::phanTu;
  std::vector<Json*> ngan_;
};

}  // namespace

std::optional<ThucDonDoc> doc(const QByteArray& body) {
  DocSax sax;
  const char* first = body.constData();
  const bool parsed = Json::sax_parse(first, first + body.size(), &sax);
  if (!parsed || !sax.hopLe()) return std::nullopt;
  const Json m = sax.meta();
  if (m.is_object()) {
    if (const auto it = m.find("server_time"); it != m.end()) sax.out.serverTime = *it;
  }
  return std::move(sax.out);
}

ThucDonDoc docCaBai(const QByteArray& body) {
  TraLoiApi t;
  t.status = 200;
  t.body = body;
  t.docJson();
  const Json out = PosApi::thucDonTu(PosApi::unwrap(t));
  const Json& data = out["data"];
  const auto list = [&data](const char* key) -> const Json& {
    static const Json empty = Json::array();
    const auto it = data.find(key);
    return it != data.end() && it->is_array() ? *it : empty;
  };
  ThucDonDoc d;
  for (const Json& j : list("products")) d.sanPham << SyncService::sanPham(j);
  for (const Json& j : list("variations")) d.bienThe << SyncService::bienThe(j);
  for (const Json& j : list("customers")) d.khach << SyncService::khach(j);
  d.serverTime = out["server_time"];
  return d;
}

}  // namespace doc_thuc_don
