#pragma once
// Time billing: the rule of one timed product (LuatGio), the rules of the store (DsTinhGio) and
// their loading from the back end with a cached copy in the local settings.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class AppDb;
class PosApi;

// How the minutes of a timed line turn into billable units. Fixed after construction.
struct LuatGio {
  qint64 m = 60;            // minutes per unit
  qint64 g = 0;             // grace minutes, not billed
  qint64 n = 1;             // minimum units billed
  QString r = QStringLiteral("up");  // "down", "nearest"; anything else rounds up
  QString t;                // unit name, for display

  // Each value under its long key ("minutes", "grace", "min_units", "rounding", "unit_name"),
  // else its short one ("m", "g", "n", "r", "t"). A number that is not a whole number in its
  // text form (30.5, a word) keeps its default. Never throws; a non-object gives the defaults.
  static LuatGio tuJson(const Json& o);
  // The compact form {"m", "g", "n", "r", "t"} that the cache and a line's "tRule" hold.
  Json gon() const;
  // Billable units for a number of minutes: never below max(n, 0).
  qint64 soDonVi(qint64 minutes) const;

  bool operator==(const LuatGio&) const = default;
};

// The rules of the store's timed products by product id; a product without one is not billed by
// time. Keeps the order in which products were first given.
class DsTinhGio {
 public:
  // The shared empty rule set.
  static const DsTinhGio& rong();

  // From the data of GET "/timed-services": every element of "items" with a product id and
  // "minutes" above 0; a later element for a product replaces the earlier one. Throws
  // LoiDinhDang when "items" is there but is no list.
  static DsTinhGio tuApi(const Json& data);
  // The cache text: {product id: compact rule, ...}.
  QString maHoa() const;
  // The cache text read back; none, "", broken JSON or an entry that is no object give the empty
  // rule set, never a part of one.
  static DsTinhGio giaiMa(const std::optional<QString>& text);
  // The rule of a product, or none.
  std::optional<LuatGio> cua(const QString& productId) const;

  qsizetype size() const { return ids_.size(); }
  bool isEmpty() const { return ids_.isEmpty(); }
  const QStringList& productIds() const { return ids_; }
  bool operator==(const DsTinhGio&) const = default;

 private:
  void dat(const QString& productId, LuatGio luat);
  QStringList ids_;
  QHash<QString, LuatGio> luat_;
};

namespace tinh_gio {

// The local setting that holds the cached rule set.
inline constexpr const char* kKhoaCache = "tinh_gio.v1";
// The time limit of the back-end call.
inline constexpr int kHanMs = 6000;

// Whole minutes from a to b, fraction dropped; 0 when b is not after a.
qint64 phutGiua(const QDateTime& a, const QDateTime& b);
// 45 minutes as "45′", 75 as "1h15′".
QString dangPhut(qint64 minutes);

// Loads the rule set: first the cached copy, handed to dat, then the back end's (hanMs limit),
// handed to dat and written to the cache. When the back end fails the cached copy stays and a
// diagnostic line is logged. Never throws. dat is called on the UI loop; it checks that its
// screen still exists.
QCoro::Task<> nap(std::shared_ptr<AppDb> db, PosApi& api, std::function<void(DsTinhGio)> dat,
                  int hanMs = kHanMs);

}  // namespace tinh_gio
