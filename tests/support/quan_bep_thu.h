#pragma once
// A signed-in store file ("Cam Cashier", Q001) with two fake kitchen printers on 127.0.0.1: Bar
// takes "Drinks", Hot takes "Food"; the kitchen template prints text.
#include "may_in_gia.h"
#include "phien_thu.h"
#include "print/printer_config.h"

struct QuanBep : PhienThu {
  MayInGia bar, hot;

  QuanBep()
      : PhienThu(R"({"user_id":42,"business_id":3,"location_id":77,"franchise_id":5,"pos_no":2,)"
                 R"("ten_nhan_vien":"Cam Cashier","ma_chuoi":"demo","ten_quan":"Q001"})") {
    bar.batDau();
    hot.batDau();
    awaitTask(PrinterConfig::saveKitchen(db, {{"Bar", "127.0.0.1", bar.port(), {"Drinks"}, true},
                                              {"Hot", "127.0.0.1", hot.port(), {"Food"}, true}}));
    awaitTask(db->setSetting("mau_phieu_bep", R"({"loai":"bep","cheDo":"chu"})"));
  }
  // Tickets a printer received.
  int phieu(MayInGia& p) { return int(p.dong().count("[cut]")); }
};
