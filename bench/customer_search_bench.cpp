// Times a search keystroke on the sales screen's Customers tab over 50,000 customers: the
// search box's change of state through the screen's redraw (the index search, the list model and
// the view), one keystroke at a time as a cashier types a name and phone digits.
// Usage: customer_search_bench [customers]   (run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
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
#include "thoi_gian_cpu.h"

namespace {

double cpuMs() { return nsCpuLuong() / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();
  auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
  {
    static const char* ho[] = {"Nguyen", "Tran", "Le", "Pham", "Hoang", "Vo", "Dang", "Bui"};
    static const char* ten[] = {"An", "Binh", "Chi", "Dung", "Giang", "Hanh", "Khoa", "Linh", "Minh", "Ngoc"};
    QList<CustomersCompanion> rows;
    for (int i = 0; i < n; ++i)
      rows << CustomersCompanion::insert(QString::number(i + 1), QString("%1 %2 %3").arg(ho[i % 8], ten[(i / 8) % 10]).arg(i),
                                         QString("+8490%1").arg(1000000 + i * 37), qint64(1 + i % 4));
    awaitTask(db->ghiKhach(rows));
  }
  app::setDb(db);
  {
    QFile f(tmp.path() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":1,"business_id":1,"location_id":1,"franchise_id":1,"pos_no":1,"ten_nhan_vien":"Bench"})");
  }
  PrefStore prefs(tmp.path() + "/prefs.json");
  Session session(prefs);
  awaitTask(session.load());
  session.setDaDangNhap(true);
  app::datSession(&session);

  QWidget window;
  window.resize(1280, 800);
  auto* screen = new PosScreen(&window);
  screen->resize(1280, 800);
  window.show();
  PosScreenThu t(screen);
  QElapsedTimer cho;
  cho.start();
  while ((t.dangTaiMon() || !t.chiMucKhach_()) && cho.elapsed() < 20'000) QCoreApplication::processEvents();
  QElapsedTimer lap;
  lap.start();
  awaitTask(t.napKhach());
  const double napMs = lap.nsecsElapsed() / 1e6;
  t.capNhat([&] { t.tabHienTai() = 2; });
  QCoreApplication::processEvents();
  auto* list = screen->findChild<QListView*>("dsKhachTab");

  // Each keystroke: a character typed into the search box, through the screen's handler to the
  // list's new rows painted. The index alone is timed on a second index of the same rows.
  QList<double> ms, msTim, cpu;
  // The slowest keystroke of each kind, with its text and its index search's share.
  double cham = -1, chamTim = -1, chamCuaTim = 0;
  QString chuCham, chuChamTim;
  int cuoi = 0;
  QLineEdit* o = t.timCtrl();
  const auto rieng = ChiMucKhach::tao(t.chiMucKhach_()->tatCa());
  for (const QString& go : {QStringLiteral("nguyen minh"), QStringLiteral("0905"), QStringLiteral("a"), QStringLiteral("+849010")}) {
    for (int k = 1; k <= go.size(); ++k) {
      lap.restart();
      (void)rieng->tim(go.left(k));
      const double tim = lap.nsecsElapsed() / 1e6;
      msTim << tim;
      if (tim > chamTim) {
        chamTim = tim;
        chuChamTim = go.left(k);
      }
      const double c0 = cpuMs();
      lap.restart();
      o->setText(go.left(k));
      if (list) list->viewport()->repaint();
      ms << lap.nsecsElapsed() / 1e6;
      cpu << cpuMs() - c0;
      if (ms.last() > cham) {
        cham = ms.last();
        chuCham = go.left(k);
        chamCuaTim = tim;
      }
      cuoi = list ? list->model()->rowCount() : -1;
    }
    o->clear();
    (void)rieng->tim(QString());
  }
  std::sort(ms.begin(), ms.end());
  std::sort(msTim.begin(), msTim.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("index search median / worst     %9.2f / %.2f ms (\"%s\")\n", msTim[msTim.size() / 2], msTim.last(),
              qPrintable(chuChamTim));
  std::printf("customers                       %9d\n", n);
  std::printf("customer load and index          %9.1f ms (once per load)\n", napMs);
  std::printf("keystrokes timed                %9lld\n", static_cast<long long>(ms.size()));
  std::printf("keystroke on the tab median / worst %6.2f / %.2f ms  (goal: worst under 5 ms at 50,000, 16 ms at 200,000)\n",
              ms[ms.size() / 2], ms.last());
  std::printf("  the worst: \"%s\", its index search alone %.2f ms\n", qPrintable(chuCham), chamCuaTim);
  std::printf("  in the UI thread's CPU time: median %.2f ms, worst %.2f ms\n", cpu[cpu.size() / 2], cpu.last());
  std::printf("rows for the last search        %9d\n", cuoi);
  screen->roiKhoi();
  app::datSession(nullptr);
  app::setDb(nullptr);
  return 0;
}
