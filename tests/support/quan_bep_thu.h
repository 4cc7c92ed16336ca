#pragma once
// A signed-in store file ("Cam Cashier", Q001) with two fake kitchen printers on 127.0.0.1: Bar
// takes "Drinks", Hot takes "Food"; the kitchen template prints text.
#include <QFile>
#include <memory>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "may_in_gia.h"
#include "print/printer_config.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "temp_app_data.h"

struct QuanBep {
  TempAppData data;
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<Session> session;
  std::shared_ptr<AppDb> db;
  MayInGia bar, hot;

  QuanBep() {
    QFile f(data.root() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
            R"("ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001"})");
    f.close();
    prefs = std::make_unique<PrefStore>(data.root() + "/prefs.json");
    session = std::make_unique<Session>(*prefs);
    awaitTask(session->load());
    session->setDaDangNhap(true);
    app::datSession(session.get());
    db = AppDb::overFile(data.root() + "/store.sqlite");
    app::setDb(db);
    bar.batDau();
    hot.batDau();
    awaitTask(PrinterConfig::saveKitchen(db, {{"Bar", "127.0.0.1", bar.port(), {"Drinks"}, true},
                                              {"Hot", "127.0.0.1", hot.port(), {"Food"}, true}}));
    awaitTask(db->setSetting("mau_phieu_bep", R"({"loai":"bep","cheDo":"chu"})"));
  }
  ~QuanBep() {
    app::datSession(nullptr);
    app::setDb(nullptr);
    awaitTask(db->close());
  }
  // Tickets a printer received.
  int phieu(MayInGia& p) { return int(p.dong().count("[cut]")); }
};
