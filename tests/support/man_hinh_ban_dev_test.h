#pragma once
// The base of the sales-screen tests against the devserver: one terminal of a demo store signed
// in (its own folder, preferences, session, database and upload service, the program's globals
// pointed at them), its sales screen shown until it is ready, and the tear-down that waits for
// the upload the screen's close starts and puts the globals back.
//
// The head office's notices are answered with none unless the options say otherwise: the demo
// notice's dialog comes over the screen whenever its request lands and takes the test's taps.
//
// A derived class that needs more set-up or tear-down declares the same slot and calls this one:
//   void cleanup() { ManHinhBanDevTest::cleanup(); ... }
#include <memory>
#include <optional>

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "base/pref_store.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "services/session.h"
#include "sync/sync_service.h"
#include "temp_app_data.h"

class PosScreen;

class ManHinhBanDevTest : public DevServerTest {
  Q_OBJECT

 protected:
  enum class ThongBao {
    khong,  // answered with none
    treo,   // never answered (a test that counts the runs)
    giu,    // as the back end has them
  };
  struct TuyChon {
    const char* user = "cashier";
    // The session as saved: business, store (franchise), store name and user id (the sign-in's
    // user when none).
    qint64 business = 1;
    qint64 cuaHang = 1;
    QString tenQuan = QStringLiteral("Q001 Riverside Café");
    std::optional<qint64> nhanVien;
    bool vaiTro = true;       // the sign-in's roles kept in the session
    bool quyen = true;        // its permissions
    bool tenNhanVien = true;  // the staff name
    bool dongBo = true;       // an upload service (app::sync)
    ThongBao thongBao = ThongBao::khong;
    // The tear-down waits for the upload that leaving the screen starts (not where every call
    // of the back end hangs).
    bool choDay = true;
    QString caiDat = QStringLiteral("{}");  // the store settings ("cai_dat_quan"); null: none stored
  };
  struct Quay {
    QTemporaryDir dir;
    TempAppData data;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<Session> session;
    QString file;  // the store database
    std::shared_ptr<AppDb> db;
    std::shared_ptr<SyncService> sync;
    Json dangNhap;     // the sign-in's answer
    qint64 viTri = 0;  // its location id
    bool choDay = true;
  };
  std::unique_ptr<Quay> q;
  std::unique_ptr<QWidget> win;
  PosScreen* screen = nullptr;

  // Signs in and lays out the terminal's files and the globals, without a screen: a test adds
  // what else its store holds, then opens the screen.
  void chuanBi(const TuyChon& tc);
  void chuanBi() { chuanBi(TuyChon{}); }
  // The sales screen over the terminal's files (again: the program after a restart), shown at
  // 1280 x 800; then, unless told not to, waits until it is ready (PosScreenThu::sanSang).
  // False when the window did not show or the screen did not get ready.
  [[nodiscard]] bool moManHinh(bool cho = true);
  // Leaves the screen as the program does (the dialogs left open closed first); nothing when
  // none is open.
  void dongManHinh();

 protected slots:
  void initTestCase();
  void cleanup();
};
