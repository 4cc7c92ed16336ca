#pragma once
// The devserver's data: one SQLite file seeded from the seed file on first start.
#include <optional>
#include <string>
#include <unordered_map>

#include <QString>
#include <nlohmann/json.hpp>

struct sqlite3;
struct sqlite3_stmt;
using Json = nlohmann::ordered_json;

class DevStore {
 public:
  DevStore() = default;
  ~DevStore();
  DevStore(const DevStore&) = delete;
  DevStore& operator=(const DevStore&) = delete;

  // Opens (creates) the file and seeds it when empty. Throws std::runtime_error.
  void open(const QString& file, const Json& seed);

  // Runs one statement with text parameters; returns the rows as JSON objects. Each SQL text
  // is prepared once and kept (an invoice batch runs a few statements per invoice).
  Json query(const std::string& sql, const std::vector<Json>& params = {});
  void exec(const std::string& sql, const std::vector<Json>& params = {});
  qint64 changes() const;

  const Json& seed() const { return seed_; }
  static QString bamMatKhau(const QString& salt, const QString& password);

 private:
  void taoBang();
  void gieoHat();
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> prepared_;
  Json seed_;
};
