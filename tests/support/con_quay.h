#pragma once
// The terminal of a kill test's child program, run as
//   <program> <database file> <prefs file> <server> <token> <command words...>
// chayCon opens the store file and the preferences, makes a client that sends the token, points
// it at the server, then runs chay with the command's words on the event loop; the database is
// closed before the program exits with chay's code. An exception ends the run with the line
// "R loi <message>" and code 1. Too few words: code 2 at once.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "base/pref_store.h"
#include "db/app_db.h"

namespace con_quay {

// One line on the standard output, at once (the test reads it while the child runs).
inline void in(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

using Chay = std::function<QCoro::Task<int>(std::shared_ptr<AppDb>, PosApi&, QStringList)>;

inline int chayCon(int argc, char** argv, Chay chay) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() < 6) return 2;
  PrefStore prefs(a[2]);
  Config::setPrefs(&prefs);
  const QString token = a[4];
  ApiClient client([] {}, [token] { return std::optional<QString>(token); });
  PosApi api(client);
  std::shared_ptr<AppDb> db = AppDb::overFile(a[1]);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](Chay chay, std::shared_ptr<AppDb> db, PosApi& api, QString server, QStringList args) -> QCoro::Task<> {
      co_await Config::dat(server, QString());
      int rc = 1;
      try {
        rc = co_await chay(db, api, args);
      } catch (const std::exception& e) {
        in(QStringLiteral("R loi ") + QString::fromUtf8(e.what()));
      }
      co_await db->close();
      QCoreApplication::exit(rc);
    };
    static QCoro::Task<> task = run(chay, db, api, a[3], a.mid(5));
  });
  return app.exec();
}

}  // namespace con_quay
