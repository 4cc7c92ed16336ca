// Times the sales screen from the end of a sign-in to its first drawn frame, and to the first
// frame that shows the catalog, over a store file that already holds 50,000 products.
// Usage: pos_screen_bench [products]   (run with QT_QPA_PLATFORM=offscreen; VP_BENCH_NAP=1 also
// times the catalog load and its search index alone, three times, before the screen)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "await_task.h"
#include "base/notifier.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "order/tim_mon.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/sign_in/man_hinh_dau.h"
#include "services/session.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

namespace {

// Notes the first paint of the sales screen, and the first one after its catalog is in.
class DoKhung : public QObject {
 public:
  QElapsedTimer clock;
  qint64 dauTien = -1, coMon = -1;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint) return false;
    auto* w = qobject_cast<QWidget*>(o);
    PosScreen* screen = nullptr;
    for (QWidget* p = w; p && !screen; p = p->parentWidget()) screen = qobject_cast<PosScreen*>(p);
    if (!screen) return false;
    if (dauTien < 0) dauTien = clock.nsecsElapsed();
    if (coMon < 0 && !PosScreenThu(screen).dangTaiMon() && !PosScreenThu(screen).catalogBan().dsNhom.isEmpty())
      coMon = clock.nsecsElapsed();
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();

  // The store file, written before anything is timed.
  auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
  {
    QList<ProductsCompanion> products;
    QList<VariationsCompanion> variations;
    for (int i = 0; i < n; ++i) {
      const QString id = QString::number(100000 + i);
      products << ProductsCompanion::insert(id, QString("Product %1").arg(i), QString("Group %1").arg(i % 40),
                                            QString("p%1.webp").arg(i), std::nullopt);
      variations << VariationsCompanion::insert(id, id, QString("Size %1").arg(i % 3), 1000.0 + i,
                                                QString("893%1").arg(i), std::nullopt);
    }
    awaitTask(db->ghiSanPham(products));
    awaitTask(db->ghiBienThe(variations));
    // On disk as a previous run left it: closed, then opened again by this run.
    awaitTask(db->close());
    db = AppDb::overFile(tmp.path() + "/store.sqlite");
  }
  app::setDb(db);
  if (qEnvironmentVariableIsSet("VP_BENCH_NAP")) {
    awaitTask(db->getSetting("open"));
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer t;
      t.start();
      auto c = awaitTask(Catalog::nap(db, nullptr, 1, 1));
      std::printf("catalog load alone             %9.1f ms\n", t.nsecsElapsed() / 1e6);
      t.restart();
      const auto index = ChiMucTim::tao(c->catalog);
      std::printf("search index alone (off the UI thread) %9.1f ms\n", t.nsecsElapsed() / 1e6);
    }
  }
  {
    QFile f(tmp.path() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":1,"business_id":1,"location_id":1,"franchise_id":1,"pos_no":1,"ten_nhan_vien":"Bench"})");
  }
  PrefStore prefs(tmp.path() + "/prefs.json");
  Session session(prefs);
  awaitTask(session.load());
  app::datSession(&session);

  // The sign-in page is up; the sign-in ends and the root rebuilds into the sales screen.
  QWidget window;
  window.resize(1280, 800);
  PosApp::setScreenFactory(manHinhDau);
  PosApp::chay(&window);
  window.show();
  QCoreApplication::processEvents();

  DoKhung probe;
  qapp.installEventFilter(&probe);
  probe.clock.start();
  session.setDaDangNhap(true);
  app::rootRebuild().raise();
  QElapsedTimer guard;
  guard.start();
  qint64 napXong = -1;
  // The loop sleeps between events as the application's own loop does (a busy loop here would
  // take a core from the database worker); the timer wakes it for the guard.
  QTimer wake;
  wake.start(50);
  while ((probe.dauTien < 0 || probe.coMon < 0) && guard.elapsed() < 20'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    auto* screen = qobject_cast<PosScreen*>(PosApp::instance()->screen());
    if (napXong < 0 && screen && !PosScreenThu(screen).dangTaiMon()) napXong = probe.clock.nsecsElapsed();
  }
  qapp.removeEventFilter(&probe);

  std::printf("products in the store file     %9d\n", n);
  std::printf("sign-in to first frame         %9.1f ms\n", probe.dauTien / 1e6);
  std::printf("sign-in to catalog in the state %9.1f ms\n", napXong / 1e6);
  std::printf("sign-in to frame with catalog  %9.1f ms  (goal: under 300 ms)\n", probe.coMon / 1e6);
  PosApp::setScreenFactory(nullptr);
  app::datSession(nullptr);
  app::setDb(nullptr);
  return probe.dauTien >= 0 && probe.coMon >= 0 ? 0 : 1;
}
