#pragma once
// Row and companion classes of the seven tables of the local database.
// A row holds one field per column, typed as the column (std::optional where the column may be
// NULL). A companion holds, per column, a value or "absent": an insert writes the present columns
// and lets the absent ones take their default; an update changes only the present columns.
#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include "base/doc_json.h"

namespace db_rows {

// Text form of one field value.
inline QString text(const QString& v) { return v; }
inline QString text(qint64 v) { return QString::number(v); }
inline QString text(double v) { return QString::number(v, 'g', 17); }
template <typename T>
QString text(const std::optional<T>& v) {
  return v ? text(*v) : QStringLiteral("null");
}

inline void toJson(Json& out, const char* name, const QString& v) {
  out[name] = v.toStdString();
}
inline void toJson(Json& out, const char* name, qint64 v) { out[name] = v; }
inline void toJson(Json& out, const char* name, double v) { out[name] = v; }
template <typename T>
void toJson(Json& out, const char* name, const std::optional<T>& v) {
  if (v) toJson(out, name, *v);
  else out[name] = nullptr;
}

inline size_t hashOne(const QString& v, size_t seed) { return qHash(v, seed); }
inline size_t hashOne(qint64 v, size_t seed) { return qHash(v, seed); }
inline size_t hashOne(double v, size_t seed) { return qHash(v, seed); }
template <typename T>
size_t hashOne(const std::optional<T>& v, size_t seed) {
  return v ? hashOne(*v, seed ^ 0x9e3779b9u) : qHash(0, seed);
}

// "Row(field: value, ...)" in column order.
template <typename Row>
QString rowText(const Row& r) {
  QString s = QString::fromLatin1(Row::kClassName) + "(";
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((s += (i ? QStringLiteral(", ") : QString()) + QString::fromLatin1(Row::kFields[i]) + ": " + text(f),
          ++i),
         ...);
      },
      r.fields());
  return s + ")";
}

// The map form, keys in column order.
template <typename Row>
Json rowJson(const Row& r) {
  Json out = Json::object();
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((toJson(out, Row::kFields[i], f), ++i), ...); }, r.fields());
  return out;
}

template <typename Row>
size_t rowHash(const Row& r, size_t seed) {
  size_t h = seed;
  std::apply([&](const auto&... f) { ((h = hashOne(f, h * 31 + 7)), ...); }, r.fields());
  return h;
}

}  // namespace db_rows

// One column of a companion: a value (which may itself be a NULL, std::nullopt, for a column
// that allows it) or absent.
template <typename T>
class Cot {
 public:
  Cot() = default;
  template <typename U>
    requires std::constructible_from<T, U&&>
  Cot(U&& v) : v_(T(std::forward<U>(v))) {}
  bool present() const { return v_.has_value(); }
  const T& value() const { return *v_; }
  bool operator==(const Cot&) const = default;

 private:
  std::optional<T> v_;
};

using OptText = std::optional<QString>;
using OptInt = std::optional<qint64>;

#define VP_ROW_COMMON(Class)                                                      \
  static constexpr const char* kClassName = #Class;                               \
  bool operator==(const Class&) const = default;                                  \
  QString toString() const { return db_rows::rowText(*this); }                    \
  Json toJson() const { return db_rows::rowJson(*this); }       \
  friend size_t qHash(const Class& r, size_t seed = 0) { return db_rows::rowHash(r, seed); }

// sync_queue: the outbox.
struct SyncQueueData {
  qint64 id = 0;
  QString uuid;
  QString syncType;
  QString payload;
  QString status;
  qint64 attempts = 0;
  OptText lastError;
  qint64 locationId = 0;
  qint64 createdAt = 0;
  OptInt syncedAt;
  qint64 nextTryAt = 0;
  static constexpr std::array kFields{"id",         "uuid",      "syncType",  "payload",  "status",   "attempts",
                                      "lastError",  "locationId", "createdAt", "syncedAt", "nextTryAt"};
  auto fields() const {
    return std::tie(id, uuid, syncType, payload, status, attempts, lastError, locationId, createdAt, syncedAt,
                    nextTryAt);
  }
  VP_ROW_COMMON(SyncQueueData)
};

// invoice_codes: the last number issued per number stem and location.
struct InvoiceCode {
  QString prefix;
  qint64 locationId = 0;
  qint64 maxNo = 0;
  static constexpr std::array kFields{"prefix", "locationId", "maxNo"};
  auto fields() const { return std::tie(prefix, locationId, maxNo); }
  VP_ROW_COMMON(InvoiceCode)
};

struct Product {
  QString productId;
  OptText name;
  OptText categoryName;
  double price = 0.0;
  OptText image;
  OptInt updatedAt;
  OptText deletedAt;
  static constexpr std::array kFields{"productId", "name", "categoryName", "price", "image", "updatedAt", "deletedAt"};
  auto fields() const { return std::tie(productId, name, categoryName, price, image, updatedAt, deletedAt); }
  VP_ROW_COMMON(Product)
};

struct Variation {
  QString variationId;
  QString productId;
  OptText name;
  double sellPrice = 0.0;
  OptText deletedAt;
  OptText barcode;
  static constexpr std::array kFields{"variationId", "productId", "name", "sellPrice", "deletedAt", "barcode"};
  auto fields() const { return std::tie(variationId, productId, name, sellPrice, deletedAt, barcode); }
  VP_ROW_COMMON(Variation)
};

// A variation that is not deleted, joined to its product row (the product's fields null when
// that row is missing; a product row's own deletion is not consulted).
struct DongMonBan {
  QString productId;
  QString variationId;
  OptText name;      // the product's name, else the variation's
  OptText category;  // the product's category_name
  double price = 0;  // the variation's sell_price
  OptText image;     // the product's picture name
  OptText barcode;   // the variation's, as stored
};

// The same row as read: the UTF-8 bytes of its texts, valid only until the next row.
struct DongMonBanTho {
  std::string_view productId;
  std::string_view variationId;
  std::optional<std::string_view> name;
  std::optional<std::string_view> category;
  double price = 0;
  std::optional<std::string_view> image;
  std::optional<std::string_view> barcode;
};

struct Customer {
  QString customerId;
  OptText name;
  OptText mobile;
  OptText deletedAt;
  OptInt groupId;
  static constexpr std::array kFields{"customerId", "name", "mobile", "deletedAt", "groupId"};
  auto fields() const { return std::tie(customerId, name, mobile, deletedAt, groupId); }
  VP_ROW_COMMON(Customer)
};

struct AppSetting {
  QString key;
  QString value;
  static constexpr std::array kFields{"key", "value"};
  auto fields() const { return std::tie(key, value); }
  VP_ROW_COMMON(AppSetting)
};

struct OpenOrder {
  qint64 tableNo = 0;
  QString payload;
  qint64 updatedAt = 0;
  static constexpr std::array kFields{"tableNo", "payload", "updatedAt"};
  auto fields() const { return std::tie(tableNo, payload, updatedAt); }
  VP_ROW_COMMON(OpenOrder)
};

#undef VP_ROW_COMMON

// Companions. Each column is listed in column order by cols(), as (column name, Cot).
struct SyncQueueCompanion {
  Cot<qint64> id;
  Cot<QString> uuid, syncType, payload, status;
  Cot<qint64> attempts;
  Cot<OptText> lastError;
  Cot<qint64> locationId, createdAt;
  Cot<OptInt> syncedAt;
  Cot<qint64> nextTryAt;
  static SyncQueueCompanion insert(QString uuid, QString syncType, QString payload, qint64 locationId,
                                   qint64 createdAt) {
    SyncQueueCompanion c;
    c.uuid = std::move(uuid);
    c.syncType = std::move(syncType);
    c.payload = std::move(payload);
    c.locationId = locationId;
    c.createdAt = createdAt;
    return c;
  }
  auto cols() const {
    return std::make_tuple(std::pair{"id", &id}, std::pair{"uuid", &uuid}, std::pair{"sync_type", &syncType},
                           std::pair{"payload", &payload}, std::pair{"status", &status},
                           std::pair{"attempts", &attempts}, std::pair{"last_error", &lastError},
                           std::pair{"location_id", &locationId}, std::pair{"created_at", &createdAt},
                           std::pair{"synced_at", &syncedAt}, std::pair{"next_try_at", &nextTryAt});
  }
};

struct InvoiceCodesCompanion {
  Cot<QString> prefix;
  Cot<qint64> locationId, maxNo;
  static InvoiceCodesCompanion insert(QString prefix, qint64 locationId, Cot<qint64> maxNo = {}) {
    InvoiceCodesCompanion c;
    c.prefix = std::move(prefix);
    c.locationId = locationId;
    c.maxNo = maxNo;
    return c;
  }
  auto cols() const {
    return std::make_tuple(std::pair{"prefix", &prefix}, std::pair{"location_id", &locationId},
                           std::pair{"max_no", &maxNo});
  }
};

struct ProductsCompanion {
  Cot<QString> productId;
  Cot<OptText> name, categoryName;
  Cot<double> price;
  Cot<OptText> image;
  Cot<OptInt> updatedAt;
  Cot<OptText> deletedAt;
  // The catalog writers never set price or updated_at.
  static ProductsCompanion insert(QString productId, Cot<OptText> name = {}, Cot<OptText> categoryName = {},
                                  Cot<OptText> image = {}, Cot<OptText> deletedAt = {}) {
    ProductsCompanion c;
    c.productId = std::move(productId);
    c.name = std::move(name);
    c.categoryName = std::move(categoryName);
    c.image = std::move(image);
    c.deletedAt = std::move(deletedAt);
    return c;
  }
  auto cols() const {
    return std::make_tuple(std::pair{"product_id", &productId}, std::pair{"name", &name},
                           std::pair{"category_name", &categoryName}, std::pair{"price", &price},
                           std::pair{"image", &image}, std::pair{"updated_at", &updatedAt},
                           std::pair{"deleted_at", &deletedAt});
  }
};

struct VariationsCompanion {
  Cot<QString> variationId, productId;
  Cot<OptText> name;
  Cot<double> sellPrice;
  Cot<OptText> deletedAt, barcode;
  static VariationsCompanion insert(QString variationId, QString productId, Cot<OptText> name = {},
                                    Cot<double> sellPrice = {}, Cot<OptText> barcode = {},
                                    Cot<OptText> deletedAt = {}) {
    VariationsCompanion c;
    c.variationId = std::move(variationId);
    c.productId = std::move(productId);
    c.name = std::move(name);
    c.sellPrice = sellPrice;
    c.barcode = std::move(barcode);
    c.deletedAt = std::move(deletedAt);
    return c;
  }
  auto cols() const {
    return std::make_tuple(std::pair{"variation_id", &variationId}, std::pair{"product_id", &productId},
                           std::pair{"name", &name}, std::pair{"sell_price", &sellPrice},
                           std::pair{"deleted_at", &deletedAt}, std::pair{"barcode", &barcode});
  }
};

struct CustomersCompanion {
  Cot<QString> customerId;
  Cot<OptText> name, mobile, deletedAt;
  Cot<OptInt> groupId;
  static CustomersCompanion insert(QString customerId, Cot<OptText> name = {}, Cot<OptText> mobile = {},
                                   Cot<OptInt> groupId = {}, Cot<OptText> deletedAt = {}) {
    CustomersCompanion c;
    c.customerId = std::move(customerId);
    c.name = std::move(name);
    c.mobile = std::move(mobile);
    c.groupId = std::move(groupId);
    c.deletedAt = std::move(deletedAt);
    return c;
  }
  auto cols() const {
    return std::make_tuple(std::pair{"customer_id", &customerId}, std::pair{"name", &name},
                           std::pair{"mobile", &mobile}, std::pair{"deleted_at", &deletedAt},
                           std::pair{"group_id", &groupId});
  }
};

// The catalog rows are gathered by the ten thousand: their columns (optional QStrings and
// numbers) move bitwise, so a growing list moves its memory instead of each row.
Q_DECLARE_TYPEINFO(ProductsCompanion, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(VariationsCompanion, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CustomersCompanion, Q_RELOCATABLE_TYPE);

struct AppSettingsCompanion {
  Cot<QString> key, value;
  static AppSettingsCompanion insert(QString key, QString value) {
    AppSettingsCompanion c;
    c.key = std::move(key);
    c.value = std::move(value);
    return c;
  }
  auto cols() const { return std::make_tuple(std::pair{"key", &key}, std::pair{"value", &value}); }
};

struct OpenOrdersCompanion {
  Cot<qint64> tableNo;
  Cot<QString> payload;
  Cot<qint64> updatedAt;
  static OpenOrdersCompanion insert(qint64 tableNo, QString payload, qint64 updatedAt) {
    OpenOrdersCompanion c;
    c.tableNo = tableNo;
    c.payload = std::move(payload);
    c.updatedAt = updatedAt;
    return c;
  }
  auto cols() const {
    return std::make_tuple(std::pair{"table_no", &tableNo}, std::pair{"payload", &payload},
                           std::pair{"updated_at", &updatedAt});
  }
};
