// Times the "Pending orders" tab after a poll: 400 open tables (a third each at the counter, from
// staff phones and from QR guests) and 50 waiting QR orders; each round takes a new list of
// waiting orders as a poll does, redraws the screen and paints it.
// Usage: don_cho_bench [tables] [orders] [rounds]   (run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "pos_screen_thu.h"
#include "services/session.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

// Builds a throwaway store, a session taken as signed in and a real sales screen, fills the
// screen's state through the PosScreenThu handle, then times four loops over that one state: whole
// screen on the orders tab, the tab alone, a bare repaint, and whole screen on the Restaurant tab.
// Samples are sorted before printing so that the middle one is the median. The global database and
// session must be set before the screen is constructed and outlive it.
int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int soBan = argc > 1 ? std::atoi(argv[1]) : 400;
  const int soDon = argc > 2 ? std::atoi(argv[2]) : 50;
  const int vong = argc > 3 ? std::atoi(argv[3]) : 30;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();
  auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
  app::setDb(db);
  {
    // The inner block closes the file, which flushes its buffer, before PrefStore is given the
    // same path.
    QFile f(tmp.path() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":1,"business_id":1,"location_id":1,"franchise_id":1,"pos_no":1,"ten_nhan_vien":"Bench"})");
  }
  PrefStore prefs(tmp.path() + "/prefs.json");
  Session session(prefs);
  awaitTask(session.load());
  session.setDaDangNhap(true);
  app::datSession(&session);
  auto& ck = PosScreenThu::macDinh();
  ck.donWeb = ck.chuong = ck.keoVe = ck.gio = 3'600'000;

  QWidget window;
  window.resize(1280, 800);
  auto* screen = new PosScreen(&window);
  window.show();
  PosScreenThu t(screen);
  // Pumps events until the screen is shown and its items are loaded. After 20 s the run goes on
  // regardless, with whatever has loaded by then.
  QElapsedTimer guard;
  guard.start();
  while ((!t.hien() || t.dangTaiMon()) && guard.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  const QDateTime now = QDateTime::currentDateTime();
  t.capNhat([&] {
    for (int b = 1; b <= soBan; ++b) {
      DonBan& d = t.cac().cua(b);
      // Ages run from 0 to 89 minutes: table 89 opened 89 minutes ago, table 90 just now.
      d.openedAt = now.addSecs(-60 * (b % 90));
      d.code = QString("DH.B.%1").arg(b);
      d.customer = QString("Guest %1").arg(b);
      for (int i = 0; i < 3; ++i) d.lines << CartLine(QString::number(i), QString::number(i), QString("Item %1").arg(i), 1 + i, 2.5);
      // Tables divisible by 3 get no source entry and stand for the counter. With 400 tables that
      // is 134 staff, 133 QR and 133 counter.
      if (b % 3 == 1) t.cac().nguonTheoMa[*d.code] = {"staff"};
      if (b % 3 == 2) t.cac().nguonTheoMa[*d.code] = {"qr"};
    }
  });
  auto ds = [&](int lan) {
    QList<Json> out;
    for (int i = 0; i < soDon; ++i) {
      Json items = Json::array();
      for (int k = 0; k < 3; ++k) items.push_back({{"name", "Tea"}, {"qty", 1 + k}, {"unit_price", 2}, {"note", k ? "" : "no ice"}});
      // Up to 1000 orders, ids do not overlap between rounds: round 2 with 50 orders gives 2000 to
      // 2049, so each list is new to the screen.
      out << Json{{"id", lan * 1000 + i},
                  {"table_number", 1 + (i * 7) % (soBan + 20)},
                  {"customer_name", "Lan"},
                  {"total", 12},
                  {"note", i % 2 ? "" : "by the window"},
                  {"created_at", now.addSecs(-20 * i).toString("yyyy-MM-dd HH:mm:ss").toStdString()},
                  {"items", items}};
    }
    return out;
  };
  t.moTab(3);
  QCoreApplication::processEvents();
  // The first layout and paint of the tab happen here, outside the timed rounds.
  screen->repaint();
  QList<double> ms, veMs;
  for (int r = 0; r < vong; ++r) {
    QElapsedTimer clock;
    clock.start();
    t.donWeb() = ds(r);
    t.veLai();
    // The clock keeps running, so the sample taken after the repaint includes this time too.
    veMs << clock.nsecsElapsed() / 1e6;
    // repaint() paints at once, where update() would leave the painting to the event loop, outside
    // the measurement.
    window.repaint();
    ms << clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
  }
  // Null when no such widget exists; the loops on the tab then do nothing and their results are
  // not printed.
  QWidget* tab = screen->findChild<QWidget*>("orderView");
  // The tab's own redraw after a poll: its rows from the state, then its area painted.
  QList<double> rieng, dungMs;
  for (int r = 0; r < vong && tab; ++r) {
    QElapsedTimer clock;
    clock.start();
    // The offset keeps ids clear of the first loop: with 30 rounds that used 0 to 29, this one
    // starts at 60.
    t.donWeb() = ds(r + 2 * vong);
    t.veDonCho();
    dungMs << clock.nsecsElapsed() / 1e6;
    tab->repaint();
    rieng << clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
  }
  std::sort(rieng.begin(), rieng.end());
  std::sort(dungMs.begin(), dungMs.end());
  if (!dungMs.isEmpty()) std::printf("the tab's rows from the state   %9.2f ms\n", dungMs[dungMs.size() / 2]);
  if (!rieng.isEmpty())
    std::printf("the tab's rows and paint, median %8.2f ms (worst %.2f; goal: under 16 ms)\n", rieng[rieng.size() / 2], rieng.last());
  // Painting alone, nothing changed.
  QList<double> veLaiMs;
  for (int r = 0; r < vong && tab; ++r) {
    QElapsedTimer clock;
    clock.start();
    tab->repaint();
    veLaiMs << clock.nsecsElapsed() / 1e6;
  }
  std::sort(veLaiMs.begin(), veLaiMs.end());
  if (!veLaiMs.isEmpty()) std::printf("the tab painted, unchanged      %9.2f ms\n", veLaiMs[veLaiMs.size() / 2]);
  // The same frame on the Restaurant tab, for comparison.
  t.moTab(1);
  QCoreApplication::processEvents();
  QList<double> nhaHangMs;
  for (int r = 0; r < vong; ++r) {
    QElapsedTimer clock;
    clock.start();
    // Same steps as the first loop, so the gap between the two medians is what the orders tab adds
    // to a frame.
    t.donWeb() = ds(r);
    t.veLai();
    window.repaint();
    nhaHangMs << clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
  }
  std::sort(nhaHangMs.begin(), nhaHangMs.end());
  std::printf("whole screen on Restaurant, median %6.2f ms (the frame without the tab)\n", nhaHangMs[nhaHangMs.size() / 2]);
  std::sort(veMs.begin(), veMs.end());
  std::printf("whole screen: state to widgets %9.2f ms\n", veMs[veMs.size() / 2]);
  std::sort(ms.begin(), ms.end());
  std::printf("open tables                     %9d\n", soBan);
  std::printf("waiting QR orders               %9d\n", soDon);
  std::printf("whole screen after a poll, median %6.2f ms (worst %.2f)\n", ms[ms.size() / 2], ms.last());
  // Deleted by hand while session and database are still set; this also detaches it from the
  // window, which would otherwise delete it only after both were cleared.
  delete screen;
  app::datSession(nullptr);
  app::setDb(nullptr);
  return 0;
}
