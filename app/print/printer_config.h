#pragma once
// Which printers this terminal prints on: the bill printer, the kitchen and bar printers and the
// map that sends a product to a named kitchen printer. All three live as JSON texts in the local
// settings and are read afresh on every print, so a saved change applies to the next ticket.
//
// A stored text that cannot be read as its expected shape never stops printing: the load gives
// the defaults (readable elements of a damaged kitchen list are kept), logs the fault and tells
// khiHong, and nothing is overwritten until the next save.
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class AppDb;
class PosApi;

struct KitchenPrinter {
  QString name;
  QString ip;
  qint64 port = 9100;
  QStringList cats;  // product groups routed to this printer
  bool enabled = true;

  // All five keys.
  Json toJson() const;
  // Lenient: missing or odd fields take their defaults; cats elements as text.
  static KitchenPrinter fromJson(const Json& o);
  bool operator==(const KitchenPrinter&) const = default;
};

class PrinterConfig {
 public:
  PrinterConfig() = delete;

  static constexpr const char* kBill = "printers.bill";
  static constexpr const char* kKitchen = "printers.kitchen";
  static constexpr const char* kProductMap = "printers.productMap";

  // {"ip": "", "port": 9100, "paper": "K80", "discount": "amount"}
  static Json billMacDinh();

  // The bill printer config: an open map whose unknown keys survive a save.
  static QCoro::Task<Json> loadBill(std::shared_ptr<AppDb> db);
  static QCoro::Task<> saveBill(std::shared_ptr<AppDb> db, Json map);
  static QCoro::Task<QList<KitchenPrinter>> loadKitchen(std::shared_ptr<AppDb> db);
  static QCoro::Task<> saveKitchen(std::shared_ptr<AppDb> db, QList<KitchenPrinter> list);
  // Product id to kitchen printer name.
  static QCoro::Task<QMap<QString, QString>> loadProductMap(std::shared_ptr<AppDb> db);
  static QCoro::Task<> saveProductMap(std::shared_ptr<AppDb> db, QMap<QString, QString> map);

  // "kind" is "win".
  static bool laWin(const Json& map);
  // "win_name" as text, trimmed ("" when absent).
  static QString tenWin(const Json& map);
  // A bill printer is set: a Windows printer name, or else a network address.
  static bool billDaDat(const Json& map);
  // The buzzer sounds unless "beep" is exactly false.
  static bool coBip(const Json& map);
  // The network address, trimmed ("" when absent), and the port (9100 when absent).
  static QString ipBill(const Json& map);
  static qint64 portBill(const Json& map);

  // Takes the kitchen printers and the product map from the back end: the number of entries of
  // the stored product map, or -1 (nothing changed) when the reply names no store. Printers
  // marked "is_bill" and printers without a name are left out; each keeps the product groups
  // of the local printer of the same name. An empty list leaves the local printers as they
  // are. Failures of the request reach the caller.
  static QCoro::Task<int> pullFromServer(PosApi& api, std::shared_ptr<AppDb> db);
  // The same on a reply already fetched ({"printers", "mapping", "franchise_id"}).
  static QCoro::Task<int> apDung(std::shared_ptr<AppDb> db, Json reply);

  // Told, with a sentence for the user, when a stored setting cannot be read.
  static inline std::function<void(const QString&)> khiHong;
};
