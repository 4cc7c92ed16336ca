#pragma once
// The devserver's data: one SQLite file seeded from the seed file on first start.
#include <optional>
#include <string>

#include <QString>
#include <nlohmann/json.hpp>

struct sqlite3;
using Json = nlohmann::ordered_json;

class DevStore {
 public:
  DevStore() = default;
  ~DevStore();
  DevStore(const DevStore&) = delete;
  DevStore& operator=(const DevStore&) = delete;

  // Opens (creates) the file and seeds it when empty. Throws std::runtime_error.
  void open(const QString& file, const Json& seed);

  // Runs one statement with text parameters; returns the rows as JSON objects.
  Json query(const std::string& sql, const std::vector<Json>& params = {});
  void exec(const std::string& sql, const std::vector<Json>& params = {});
  qint64 changes() const;

  const Json& seed() const { return seed_; }
  static QString bamMatKhau(const QString& salt, const QString& password);

 private:
  void taoBang();
  void gieoHat();
  sqlite3* db_ = nullptr;
  Json seed_;
};
