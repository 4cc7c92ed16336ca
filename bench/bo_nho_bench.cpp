// The terminal's resident memory and idle CPU with a large catalog: the application starts as
// the host starts it (app::main against the devserver), the demo cashier signs in through the
// sign-in screen, the sales screen downloads the catalog, then the terminal sits idle with its
// own timers running (the periodic pulls included); with --sales, orders are then sold one after
// another as fast as they go (a table opened, three items added, paid through the payment
// dialog with the Enter key), the memory printed every few hundred orders and the growth per
// order at the end. --pull sets the period of the screen's periodic pull (its own 60 s unless
// given); --heap adds the allocator's own figures (in use, free but held, mapped) to each print,
// and at the end a hand-back of the free pages, timed.
// The UI thread's own CPU time per idle second is printed beside the idle CPU of the whole
// process.
// Usage: bo_nho_bench [products] [--idle SECONDS] [--sales ORDERS] [--pull SECONDS] [--heap]
//        [--width W --height H] [--devserver BIN] (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>

#include "await_task.h"
#include "bench_dev.h"
#include "bench_seed.h"
#include "bench_so_lieu.h"
#include "base/chay_nen.h"
#include "main.h"
#include "platform/bo_nho.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/payment/hop_thanh_toan.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/sign_in/login_screen.h"
#include "services/tai_nguyen.h"
#include "thoi_gian_cpu.h"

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

double residentMb() { return trangThaiKb("VmRSS") / 1024.0; }

bool inHeap = false;  // --heap

void inBoNho(const char* luc) {
  std::printf("%-38s %8.1f MB resident (heap and other private %.1f, files %.1f; peak %.1f MB)\n", luc,
              trangThaiKb("VmRSS") / 1024.0, trangThaiKb("RssAnon") / 1024.0, trangThaiKb("RssFile") / 1024.0,
              trangThaiKb("VmHWM") / 1024.0);
  if (inHeap) {
    // The allocator's view: blocks in use, free blocks it holds (in its pools, or at the top of
    // the main one), and the large blocks mapped on their own.
    const struct mallinfo2 m = mallinfo2();
    std::printf("%-38s %8.1f MB in use, %.1f MB free but held (%.1f at the top), %.1f MB mapped in %zu blocks\n", "",
                (m.uordblks + m.hblkhd) / 1048576.0, m.fordblks / 1048576.0, m.keepcost / 1048576.0,
                m.hblkhd / 1048576.0, m.hblks);
  }
  std::fflush(stdout);
}

// Sells `orders` orders on the sales screen as a cashier would, one after another: table 1
// opened, three items of the catalog added (a different three each time), "Pay" pressed and the
// payment dialog taken with the Enter key (cash, the amount due), until the table is free and
// the dialog gone. Prints the memory and the window's widget count every few hundred orders,
// and the growth per order from the first print on and over the second half.
bool banHang(int orders, QWidget* window) {
  PosScreen* s = manHinhBan();
  if (!s) return false;
  const QList<ProdPtr> items = PosScreenThu(s).catalogBan().dsMonTatCa();
  if (items.isEmpty()) return false;
  const int step = std::clamp(orders / 10, 50, 500);
  constexpr qint64 kBan = 1;
  QElapsedTimer clock;
  clock.start();
  double first = 0, half = 0;
  int firstAt = 0, halfAt = 0;
  for (int i = 0; i < orders; ++i) {
    bool done = false;
    app::chayNen([](PosScreen* s, QList<ProdPtr> ds, bool& done) -> QCoro::Task<> {
      PosScreenThu t(s);
      co_await t.moBanMoi(kBan);
      for (const ProdPtr& p : ds) t.add(p);
      co_await t.pay();
      done = true;
    }(s, {items[(3 * i) % items.size()], items[(3 * i + 1) % items.size()], items[(3 * i + 2) % items.size()]}, done));
    HopThanhToan* hop = nullptr;
    const auto moi = [&] {
      for (HopThanhToan* h : window->findChildren<HopThanhToan*>())
        if (h->isVisible()) return h;
      return static_cast<HopThanhToan*>(nullptr);
    };
    if (!choDen([&] { return done || (hop = moi()) != nullptr; }, 30'000) || !hop) {
      std::fprintf(stderr, "order %d: no payment dialog\n", i + 1);
      return false;
    }
    // The Enter key as the keyboard sends it (the dialog closes from its own event).
    QCoreApplication::postEvent(hop, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    // Paid once the table is free and the dialog is gone.
    if (!choDen([&] {
          const DonBan* d = PosScreenThu(s).cac().tim(kBan);
          return done && (!d || d->lines.isEmpty()) && !window->findChild<HopThanhToan*>();
        }, 30'000)) {
      std::fprintf(stderr, "order %d: not paid\n", i + 1);
      return false;
    }
    if ((i + 1) % step == 0 || i + 1 == orders) {
      // What the sale left to do (the upload, the log) settles before the figure.
      choDen([] { return false; }, 200);
      const QByteArray label = QByteArray::number(i + 1) + " orders sold";
      inBoNho(label.constData());
      std::printf("%-38s %8lld widgets in the window\n", "", static_cast<long long>(window->findChildren<QWidget*>().size()));
      if (!firstAt) {
        first = residentMb();
        firstAt = i + 1;
      }
      if (!halfAt && i + 1 >= orders / 2) {
        half = residentMb();
        halfAt = i + 1;
      }
    }
  }
  const double secs = clock.elapsed() / 1000.0;
  std::printf("sold %d orders in %.1f s (%.0f orders/s)\n", orders, secs, secs > 0 ? orders / secs : 0.0);
  // From the first figure, and over the second half (past the warm-up and the first periodic
  // catalog pull).
  const double now = residentMb();
  if (orders > firstAt)
    std::printf("growth after the first %d orders %8.1f KB per order (%.1f MB over %d orders)\n", firstAt,
                (now - first) * 1024.0 / (orders - firstAt), now - first, orders - firstAt);
  if (orders > halfAt && halfAt > firstAt)
    std::printf("growth over the last %d orders %8.1f KB per order (%.1f MB)\n", orders - halfAt,
                (now - half) * 1024.0 / (orders - halfAt), now - half);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const QStringList args = qapp.arguments();
  const int products = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 50'000;
  const int idle = benchArg(args, "--idle", 600);
  const int sales = std::max(0, benchArg(args, "--sales", 0));
  if (const int pull = benchArg(args, "--pull", 0); pull > 0) PosScreenState::chuKyMacDinh().keoVe = pull * 1000;
  inHeap = args.contains("--heap");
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
  window->resize(benchArg(args, "--width", 1280), benchArg(args, "--height", 800));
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
  const qint64 uiCpu0 = nsCpuLuong();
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
  const double uiMs = (nsCpuLuong() - uiCpu0) / 1e6;
  const QByteArray label = QByteArray::number(idle) + " s idle";
  inBoNho(label.constData());
  std::printf("idle CPU %8.2f %% of one core (%.2f s CPU in %.0f s)\n", secs > 0 ? 100 * cpu / secs : 0.0, cpu, secs);
  std::printf("idle UI thread %8.2f ms of CPU a second (goal: under 2 ms)\n", secs > 0 ? uiMs / secs : 0.0);
  if (inHeap) {
    // What a hand-back now would give (and how long it holds the allocator).
    QElapsedTimer t;
    t.start();
    bo_nho::traLai();
    std::printf("hand-back of free pages %8.1f ms\n", t.nsecsElapsed() / 1e6);
    inBoNho("after it");
  }
  if (sales > 0 && !banHang(sales, window)) end(1);
  end(0);
}
