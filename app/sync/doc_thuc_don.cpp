#include "sync/doc_thuc_don.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "api/pos_api.h"
#include "base/gioi_han.h"
#include "base/money.h"
#include "sync/sync_service.h"

namespace doc_thuc_don {

namespace {

// The keys the row mappers read (SyncService::sanPham, bienThe, khach); an element keeps only
// these, every other member is skipped unbuilt.
constexpr std::array<std::string_view, 5> kKhoaSanPham{"id", "name", "category_name", "image", "deleted_at"};
constexpr std::array<std::string_view, 7> kKhoaBienThe{"id",         "product_id", "name",   "sell_price_inc_tax",
                                                       "deleted_at", "ma_vach",    "sub_sku"};
constexpr std::array<std::string_view, 5> kKhoaKhach{"id", "name", "mobile", "customer_group_id", "deleted_at"};
// The most keys one element keeps.
constexpr std::size_t kKhoaToiDa = std::max({kKhoaSanPham.size(), kKhoaBienThe.size(), kKhoaKhach.size()});

// A variation row kept, or refused for its price (j: the element it was read from).
void themBienThe(ThucDonDoc& out, VariationsCompanion&& r, const Json& j) {
  if (laGiaBan(r.sellPrice.value())) out.bienThe << std::move(r);
  else out.giaTuChoi.append({r.variationId.value(), gioi_han::chuGiaTri(doc_json::giaTri(j, "sell_price_inc_tax"))});
}

template <std::size_t N>
bool trong(const std::array<std::string_view, N>& keys, const std::string& k) {
  for (std::string_view x : keys)
    if (x == k) return true;
  return false;
}

// SAX reader of the envelope {"success", "data": {"products": [...], ...}, "meta": {...}}.
// Keys repeated in an object count once, the last one winning, as in a whole-document read.
// The nesting is bounded by doc_json::phanTichSax, so nothing built here is deeper than its limit.
class DocSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  ThucDonDoc out;

  bool hopLe() const { return vung_ == Vung::xong && thanhCong_ && coData_; }
  int boQua() const { return boQuaDs_[0] + boQuaDs_[1] + boQuaDs_[2]; }

  bool null() { return giaTri([] { return Json(nullptr); }); }
  bool boolean(bool v) { return giaTri([v] { return Json(v); }); }
  bool number_integer(number_integer_t v) { return giaTri([v] { return Json(v); }); }
  bool number_unsigned(number_unsigned_t v) { return giaTri([v] { return Json(v); }); }
  bool number_float(number_float_t v, const string_t&) { return giaTri([v] { return Json(v); }); }
  bool string(string_t& v) { return giaTri([&v] { return Json(std::move(v)); }); }
  bool binary(binary_t& v) { return giaTri([&v] { return Json::binary(std::move(v)); }); }
  bool start_object(std::size_t) { return batDau(true); }
  bool start_array(std::size_t) { return batDau(false); }
  bool end_object() { return ketThuc(); }
  bool end_array() { return ketThuc(); }
  bool key(string_t& k) {
    if (boQua_ > 0) return true;
    if (!ngan_.empty()) key_ = std::move(k);
    else if (vung_ == Vung::phanTu) khoaPhanTu_ = std::move(k);
    else if (vung_ == Vung::meta) khoaMeta_ = std::move(k);
    else if (vung_ == Vung::phongBi) khoaPhongBi_ = std::move(k);
    else if (vung_ == Vung::data) khoaData_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // Where the reader is: outside the envelope, in it, in data, in one of the three lists, in
  // one element of a list, in meta, after the envelope.
  enum class Vung { ngoai, phongBi, data, ds, phanTu, meta, xong };

  // Which list a key of data names (-1: none).
  static int loaiDs(const std::string& k) {
    if (k == "products") return 0;
    if (k == "variations") return 1;
    if (k == "customers") return 2;
    return -1;
  }
  bool khoaDung(const std::string& k) const {
    if (ds_ == 0) return trong(kKhoaSanPham, k);
    if (ds_ == 1) return trong(kKhoaBienThe, k);
    return trong(kKhoaKhach, k);
  }
  void xoaDs(int kind) {
    if (kind == 0) out.sanPham.clear();
    if (kind == 1) out.bienThe.clear();
    if (kind == 2) out.khach.clear();
    boQuaDs_[kind] = 0;
  }
  // One element read whole: its row, or one more row skipped.
  void xongPhanTu() {
    if (ds_ == 0) {
      if (auto r = SyncService::sanPham(phanTu_)) out.sanPham << std::move(*r);
      else ++boQuaDs_[0];
    } else if (ds_ == 1) {
      if (auto r = SyncService::bienThe(phanTu_)) themBienThe(out, std::move(*r), phanTu_);
      else ++boQuaDs_[1];
    } else {
      if (auto r = SyncService::khach(phanTu_)) out.khach << std::move(*r);
      else ++boQuaDs_[2];
    }
  }

  // A complete scalar value, or one inside a member value being built. The value is made by
  // tao only where it is kept or looked at.
  template <typename F>
  bool giaTri(F&& tao) {
    if (boQua_ > 0) return true;
    if (!ngan_.empty()) {
      Json* top = ngan_.back();
      if (top->is_object()) (*top)[key_] = tao();
      else top->push_back(tao());
      return true;
    }
    switch (vung_) {
      case Vung::ngoai: return false;  // not an envelope
      case Vung::phongBi:
        if (khoaPhongBi_ == "success") {
          const Json v = tao();
          thanhCong_ = v.is_boolean() && v.get<bool>();
        } else if (khoaPhongBi_ == "data") {
          datData(false);
        } else if (khoaPhongBi_ == "meta") {
          out.serverTime.reset();
        }
        return true;
      case Vung::data:
        if (const int kind = loaiDs(khoaData_); kind >= 0) xoaDs(kind);  // not a list: empty
        return true;
      case Vung::ds: ++boQuaDs_[ds_]; return true;  // an element that is not an object
      case Vung::phanTu:
        if (khoaDung(khoaPhanTu_)) phanTu_[khoaPhanTu_] = tao();
        return true;
      case Vung::meta:
        if (khoaMeta_ == "server_time") {
          const Json v = tao();
          if (v.is_string()) out.serverTime = QString::fromStdString(v.get_ref<const std::string&>());
          else out.serverTime.reset();
        }
        return true;
      case Vung::xong: return true;
    }
    return true;
  }

  // An empty element with room for every key a mapper reads: the members are never moved
  // (the map's pairs hold const keys, so growing it would copy every value built so far), and
  // the room is kept from one element to the next.
  void moPhanTu() {
    if (!phanTu_.is_object()) phanTu_ = Json::object();
    auto& m = phanTu_.get_ref<Json::object_t&>();
    m.clear();
    m.reserve(kKhoaToiDa);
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
          out.serverTime.reset();
          if (isObject) {
            vung_ = Vung::meta;
            khoaMeta_.clear();
            return true;
          }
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
      case Vung::ds:
        if (isObject) {
          moPhanTu();
          khoaPhanTu_.clear();
          vung_ = Vung::phanTu;
          return true;
        }
        ++boQuaDs_[ds_];  // an element that is not an object
        boQua_ = 1;
        return true;
      case Vung::phanTu:
        if (khoaDung(khoaPhanTu_)) {
          // A member the mapper reads, built apart (it may be read as its JSON text).
          Json& slot = phanTu_[khoaPhanTu_];
          slot = isObject ? Json::object() : Json::array();
          ngan_.push_back(&slot);
          return true;
        }
        boQua_ = 1;
        return true;
      case Vung::meta:
        // A server time that is not text is ignored, and the last one wins.
        if (khoaMeta_ == "server_time") out.serverTime.reset();
        boQua_ = 1;
        return true;
      case Vung::xong: boQua_ = 1; return true;
    }
    return true;
  }

  bool ketThuc() {
    if (boQua_ > 0) {
      --boQua_;
      return true;
    }
    if (!ngan_.empty()) {
      ngan_.pop_back();
      return true;
    }
    switch (vung_) {
      case Vung::phanTu:
        xongPhanTu();
        vung_ = Vung::ds;
        break;
      case Vung::ds: vung_ = Vung::data; break;
      case Vung::data:
      case Vung::meta: vung_ = Vung::phongBi; break;
      case Vung::phongBi: vung_ = Vung::xong; break;
      default: break;
    }
    return true;
  }

  Vung vung_ = Vung::ngoai;
  std::string khoaPhongBi_, khoaData_, khoaMeta_, khoaPhanTu_, key_;
  int ds_ = 0;
  int boQua_ = 0;  // depth inside a value that is skipped
  int boQuaDs_[3] = {0, 0, 0};
  bool thanhCong_ = false;
  bool coData_ = false;
  Json phanTu_;  // the element being read, with the members its mapper reads
  std::vector<Json*> ngan_;
};

}  // namespace

std::optional<ThucDonDoc> doc(const QByteArray& body) {
  DocSax sax;
  if (!doc_json::phanTichSax(body, sax) || !sax.hopLe()) return std::nullopt;
  sax.out.boQua = sax.boQua();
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
  const auto add = [&d](auto& rows, auto row) {
    if (row) rows << std::move(*row);
    else ++d.boQua;
  };
  for (const Json& j : list("products")) add(d.sanPham, SyncService::sanPham(j));
  for (const Json& j : list("variations")) {
    if (auto r = SyncService::bienThe(j)) themBienThe(d, std::move(*r), j);
    else ++d.boQua;
  }
  for (const Json& j : list("customers")) add(d.khach, SyncService::khach(j));
  d.serverTime = doc_json::chuoi(out["server_time"]);
  return d;
}

}  // namespace doc_thuc_don
