#pragma once
// A signed-in session (its preferences written from a JSON text) over a store file of its own,
// both set as the application's globals for the fixture's life.
#include <QFile>
#include <memory>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"

struct PhienThu {
  TempAppData data;
  const QString file = data.root() + "/store.sqlite";  // the store file
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<Session> session;
  std::shared_ptr<AppDb> db;

  explicit PhienThu(const char* prefsJson) {
    QFile f(data.root() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(prefsJson);
    f.close();
    prefs = std::make_unique<PrefStore>(data.root() + "/prefs.json");
    session = std::make_unique<Session>(*prefs);
    awaitTask(session->load());
    session->setDaDangNhap(true);
    app::datSession(session.get());
    db = AppDb::overFile(file);
    app::setDb(db);
  }
  PhienThu(const PhienThu&) = delete;
  PhienThu& operator=(const PhienThu&) = delete;
  ~PhienThu() {
    app::datSession(nullptr);
    app::setDb(nullptr);
    awaitTask(db->close());
  }
};
