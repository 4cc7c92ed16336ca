#pragma once
// The back-end address in force, derived from the chain code or set to a custom server.
#include <QCoro/QCoroTask>
#include <QString>

class PrefStore;

class Config {
 public:
  static constexpr const char* kPrefKey = "server.baseUrl";

  // The address in force, without a trailing "/".
  static QString baseUrl() { return baseUrl_.isEmpty() ? defaultServer() : baseUrl_; }
  // A custom address (not one of the maker's servers) is in force.
  static bool mayChuRieng() { return mayChuRieng_; }

  static QString chuanMa(const QString& code);
  static bool maHopLe(const QString& code);
  static QString tuMaChuoi(const QString& code);
  static void theoMaChuoi(const QString& code);
  static bool laMayChuHang(const QString& address);
  static QString chuanHoa(const QString& address);
  static QCoro::Task<> nap();
  // Stores the address, then puts it in force; a store that refuses the write throws (its
  // PrefError) and leaves the address in force as it was.
  static QCoro::Task<QString> dat(QString address, QString chainCode);
  // Puts the address in force for this run only.
  static void datTam(const QString& address, const QString& chainCode);

  static QString defaultServer();
  // The store that nap and dat use; the shared one unless a test sets another.
  static void setPrefs(PrefStore* prefs) { prefs_ = prefs; }
  // Back to the state at start (tests).
  static void reset();

 private:
  static PrefStore& prefs();
  static inline QString baseUrl_;  // empty: the default server
  static inline bool mayChuRieng_ = false;
  static inline PrefStore* prefs_ = nullptr;
};
