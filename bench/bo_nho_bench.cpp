// The terminal's resident memory and idle CPU with a large catalog: the application starts as
// the host starts it (app::main against the devserver), the demo cashier signs in through the
// sign-in screen, the sales screen downloads the catalog, then the terminal sits idle with its
// own timers running (the periodic pulls included).
// Usage: bo_nho_bench [products] [--idle SECONDS] [--devserver BIN]   (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <functional>
#include <sys/resource.h>

#include "await_task.h"
#include "bench_dev.h"
#include "bench_seed.h"
#include "bench_so_lieu.h"
#include "main.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/sign_in/login_screen.h"
#include "services/tai_nguyen.h"

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 trangThaiKb(const char* field) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// CPU time of this process (all threads), in seconds.
double cpuGiay() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop, sleeping between events (the timer wakes it to check), until done() or
// the time limit.
bool choDen(const std::function<bool()>& done, qint64 ms) {
  QElapsedTimer t;
  t.start();
  QTimer wake;
  wake.start(100);
  while (!done() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

PosScreen* manHinhBan() {
  PosApp* root = PosApp::instance();
  return root ? qobject_cast<PosScreen*>(root->screen()) : nullptr;
}

void inBoNho(const char* luc) {
  std::printf("%-38s %8.1f MB resident (heap and other private %.1f, files %.1f; peak %.1f MB)\n", luc,
              trangThaiKb("VmRSS") / 1024.0, trangThaiKb("RssAnon") / 1024.0, trangThaiKb("RssFile") / 1024.0,
              trangThaiKb("VmHWM") / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const QStringList args = qapp.arguments();
  const int products = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 50'000;
  const int idle = benchArg(args, "--idle", 600);
  const qsizetype at = args.indexOf("--devserver");
  const QString bin = at > 0 && at + 1 < args.size() ? args[at + 1]
                                                     : QStringLiteral(VP_BIN_DIR) + "/vantiro-devserver";
  QTemporaryDir tmp;
  qputenv("APPDATA", (tmp.path() + "/appdata").toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  {
    // A guard port of its own, so that a terminal running on this machine is not woken.
    QTcpServer free;
    free.listen(QHostAddress::LocalHost, 0);
    qputenv("VP_GUARD_PORT", QByteArray::number(free.serverPort()));
  }

  const QString seedPath = tmp.path() + "/seed.json";
  if (!viSeed(seedPath, products)) {
    std::fprintf(stderr, "cannot write the seed file\n");
    return 2;
  }
  auto dev = std::make_unique<BenchDev>();
  if (!dev->start(bin, tmp.path() + "/server", {"--seed", seedPath}, 300'000)) return 2;
  qputenv("VP_DEV_SERVER", dev->url().toUtf8());
  // The application's globals stay up to the end: the process ends without tearing them down.
  const auto end = [&](int rc) {
    std::fflush(stdout);
    std::fflush(stderr);
    dev.reset();
    tmp.remove();
    std::_Exit(rc);
  };

  // The start-up as the host runs it, up to the sign-in screen.
  app::main();
  LoginScreen* login = nullptr;
  choDen([&] {
    PosApp* root = PosApp::instance();
    login = root ? qobject_cast<LoginScreen*>(root->screen()) : nullptr;
    return login != nullptr;
  }, 30'000);
  if (!login) {
    std::fprintf(stderr, "no sign-in screen\n");
    end(1);
  }
  QWidget* window = PosApp::instance()->window();
  window->resize(1280, 800);
  window->show();
  choDen([] { return false; }, 500);
  std::printf("products in the catalog %d\n", products);
  inBoNho("sign-in screen");

  // The demo cashier signs in through the screen's fields and button.
  login->findChild<QLineEdit*>("user")->setText("cashier");
  login->findChild<QLineEdit*>("matKhau")->setText("demo1234");
  login->findChild<QLineEdit*>("quan")->setText("demo");
  QElapsedTimer clock;
  clock.start();
  login->findChild<QPushButton*>("nutDangNhap")->click();
  // Signed in once the catalog the download wrote is in the sales screen's state.
  qsizetype items = 0;
  const bool in = choDen([&] {
    PosScreen* s = manHinhBan();
    if (!s || PosScreenThu(s).dangTaiMon()) return false;
    items = PosScreenThu(s).catalogBan().dsMonTatCa().size();
    return items >= products;
  }, 600'000);
  if (!in) {
    std::fprintf(stderr, "the catalog did not arrive (%lld items)\n", static_cast<long long>(items));
    end(1);
  }
  std::printf("sign-in to the downloaded catalog on screen %8.1f s (%lld items)\n", clock.elapsed() / 1000.0,
              static_cast<long long>(items));
  // The other start-up loaders settle.
  choDen([] { return false; }, 5'000);
  inBoNho("after sign-in");

  // Idle with the screen's own timers.
  const double cpu0 = cpuGiay();
  QElapsedTimer wall;
  wall.start();
  for (int done = 0; done < idle;) {
    const int step = std::min(60, idle - done);
    choDen([] { return false; }, step * 1000LL);
    done += step;
    if (done < idle) {
      const QByteArray label = QByteArray::number(done) + " s idle";
      inBoNho(label.constData());
    }
  }
  const double cpu = cpuGiay() - cpu0, secs = wall.elapsed() / 1000.0;
  const QByteArray label = QByteArray::number(idle) + " s idle";
  inBoNho(label.constData());
  std::printf("idle CPU %8.2f %% of one core (%.2f s CPU in %.0f s)\n", secs > 0 ? 100 * cpu / secs : 0.0, cpu, secs);
  end(0);
}
