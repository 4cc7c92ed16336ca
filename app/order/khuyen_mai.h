#pragma once
// Automatic promotions: the record, its JSON forms, whether one runs for a table, the discount of
// one for a bill, the choice of the best one and the loading with a cached copy.
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class AppDb;
class PosApi;

struct KhuyenMai {
  qint64 id = 0;                        // smaller wins ties
  QString name;
  bool apDungSanPham = false;           // "apply_to" "product": on chosen products, else the bill
  bool phanTram = true;                 // "discount_type": percent unless "amount"
  double value = 0;                     // percent, or amount (per unit on products)
  std::optional<QDate> startsOn;        // first day
  std::optional<QDate> endsOn;          // last day, included
  std::optional<qint64> timeFrom;       // minutes of the day the daily window opens
  std::optional<qint64> timeTo;         // minutes of the day it closes (not included)
  std::set<qint64> weekdays;            // 1 Monday .. 7 Sunday; empty: every day
  std::optional<double> minInvoice;     // smallest bill base
  std::optional<qint64> customerGroupId;  // only for tables with this customer group
  std::optional<QStringList> productIds;  // products of a product promotion; none: all

  // A promotion as the back end or the cache gives it. Unreadable values take their absent
  // meaning; a "value" outside its bound (a percent outside 0 to 100, an amount beyond the
  // keypad's) or a "min_invoice" that is no amount is logged and leaves the promotion with value
  // 0, so that it never runs. A "weekdays" or "product_ids" that is there but no list, or o not
  // being an object, throws LoiDinhDang.
  static KhuyenMai tuJson(const Json& o);
  // The cache form; tuJson of it gives this promotion back.
  Json sangJson() const;

  // Whether it runs for a table opened at t (its local date and time of day) with customer
  // group k. The early-morning part of a window across midnight belongs to the calendar day
  // before.
  bool dangChay(const QDateTime& t, std::optional<qint64> k) const;

  bool operator==(const KhuyenMai&) const = default;
};

// One order line as a product promotion sees it.
struct DongKm {
  QString ma;   // product id
  qint64 sl = 0;  // quantity
  double tien = 0;  // price x qty - line discount, not rounded
};

// The promotion chosen for a table and its discount (rounded).
struct KetQuaKm {
  KhuyenMai khuyenMai;
  double tienGiam = 0;
  bool operator==(const KetQuaKm&) const = default;
};

namespace khuyen_mai {

inline constexpr const char* kKhoaCache = "promotions.cache";
inline constexpr int kHanMs = 6000;

// The discount of a product promotion on each line, in their order (0 on a line it does not
// take, and on every line of a promotion on the bill): its percent of the line's amount, or its
// amount per unit, never more than the line's amount; not rounded, not capped by the bill.
QList<double> giamTungDong(const KhuyenMai& km, const QList<DongKm>& dong);
// The discount of one promotion on a bill whose base (subtotal less manual discounts) is base:
// never below 0 nor above base; rounded.
double tienGiamKm(const KhuyenMai& km, const QList<DongKm>& dong, double base);
// The running promotion with the largest discount (above 0); discounts within 0.00005 of each
// other tie and the smaller id wins. t none means now.
std::optional<KetQuaKm> chonKhuyenMai(const QList<KhuyenMai>& ds, const QList<DongKm>& dong,
                                      std::optional<QDateTime> t, std::optional<qint64> k, double base);
// The cached list; none, "", or anything unreadable gives an empty list, never a part of one.
QList<KhuyenMai> docDsKhuyenMai(const std::optional<QString>& text);
// The list of data "promotions" (missing: empty); throws LoiDinhDang on anything unreadable.
QList<KhuyenMai> tuApi(const Json& data);

// Loads the promotions: first the cached copy, handed to dat, then the back end's (hanMs limit),
// written to the cache and then handed to dat. When the call, the reply or the write fails the
// cached copy stays and a diagnostic line is logged. Never throws. dat runs on the UI loop and
// checks that its screen still exists.
QCoro::Task<> nap(std::shared_ptr<AppDb> db, PosApi& api, std::function<void(QList<KhuyenMai>)> dat,
                  int hanMs = kHanMs);

}  // namespace khuyen_mai
