#pragma once
// What the benchmarks of the sales screen share: a probe of the UI thread's longest busy
// stretch, a probe of the screen's first frames, a store file's catalog written before anything
// is timed, and the demo cashier's terminal in the program's window.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <utility>

#include "await_task.h"
#include "base/notifier.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/sign_in/man_hinh_dau.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "thoi_gian_cpu.h"

// The largest gap between two ticks of a 1 ms timer on the UI loop, less the period: on the
// wall clock and in the UI thread's CPU time.
class DoKet : public QObject {
 public:
  DoKet() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = clock_.nsecsElapsed(), cpu = nsCpuLuong();
      maxNs_ = std::max(maxNs_, now - last_ - 1'000'000);
      maxCpuNs_ = std::max(maxCpuNs_, cpu - lastCpu_);
      last_ = now;
      lastCpu_ = cpu;
    });
  }
  void batDau() {
    maxNs_ = maxCpuNs_ = 0;
    clock_.start();
    last_ = 0;
    lastCpu_ = nsCpuLuong();
    timer_.start();
  }
  // {wall ms, CPU ms}
  std::pair<double, double> dung() {
    timer_.stop();
    return {std::max<qint64>(0, maxNs_) / 1e6, maxCpuNs_ / 1e6};
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, lastCpu_ = 0, maxNs_ = 0, maxCpuNs_ = 0;
};

// Notes, from clock's start, the first paint of the sales screen and the first one that shows
// its catalog (installed as the application's event filter).
class DoKhung : public QObject {
 public:
  QElapsedTimer clock;
  qint64 dauTien = -1, coMon = -1;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || coMon >= 0) return false;
    PosScreen* screen = nullptr;
    for (QWidget* p = qobject_cast<QWidget*>(o); p && !screen; p = p->parentWidget()) screen = qobject_cast<PosScreen*>(p);
    if (!screen) return false;
    if (dauTien < 0) dauTien = clock.nsecsElapsed();
    if (!PosScreenThu(screen).dangTaiMon() && !PosScreenThu(screen).catalogBan().dsNhom.isEmpty()) coMon = clock.nsecsElapsed();
    return false;
  }
};

// The catalog of n products in 40 groups, each with one variation (three sizes in turn) priced
// 1000 + i, written to db: named "Product i" with a picture, or tenViet: by a Vietnamese dish and
// i without one; maVach: the variation's barcode "893i".
struct CachMon {
  bool tenViet = false;
  bool maVach = true;
};
inline void ghiMonBench(AppDb& db, int n, CachMon cach = {}) {
  QList<ProductsCompanion> products;
  QList<VariationsCompanion> variations;
  const char* const words[] = {"Phở", "Bún", "Cà phê", "Trà", "Cơm", "Bánh", "Sinh tố", "Nước"};
  for (int i = 0; i < n; ++i) {
    const QString id = QString::number(100000 + i);
    const QString ten = cach.tenViet ? QString::fromUtf8(words[i % 8]) + QString(" %1").arg(i) : QString("Product %1").arg(i);
    const OptText anh = cach.tenViet ? OptText() : OptText(QString("p%1.webp").arg(i));
    const OptText ma = cach.maVach ? OptText(QString("893%1").arg(i)) : OptText();
    products << ProductsCompanion::insert(id, ten, QString("Group %1").arg(i % 40), anh, std::nullopt);
    variations << VariationsCompanion::insert(id, id, QString("Size %1").arg(i % 3), 1000.0 + i, ma, std::nullopt);
  }
  awaitTask(db.ghiSanPham(products));
  awaitTask(db.ghiBienThe(variations));
}

// The demo cashier's terminal: its session (user 1 of store 1, read from prefs.json under dir)
// set as the program's, not yet signed in, and the program's window of 1280 x 800 shown on the
// first screens the program makes (the sign-in page, the sales screen once signed in).
class BenchQuay {
 public:
  explicit BenchQuay(const QString& dir) : prefs(viPrefs(dir)), session(prefs) {
    awaitTask(session.load());
    app::datSession(&session);
    window.resize(1280, 800);
    PosApp::setScreenFactory(manHinhDau);
    PosApp::chay(&window);
    window.show();
  }
  ~BenchQuay() {
    PosApp::setScreenFactory(nullptr);
    app::datSession(nullptr);
  }
  BenchQuay(const BenchQuay&) = delete;
  BenchQuay& operator=(const BenchQuay&) = delete;

  // The cashier signs in: the window's screens are made again, the sales screen among them.
  void dangNhap() {
    session.setDaDangNhap(true);
    app::rootRebuild().raise();
  }
  // The sales screen the window shows; none while it shows another.
  static PosScreen* manHinh() { return qobject_cast<PosScreen*>(PosApp::instance()->screen()); }
  // The loop run until the sales screen's catalog is in with something to sell, at most ms:
  // the sales screen then shown (none when the window shows another).
  static PosScreen* choMonDeBan(int ms) {
    QElapsedTimer guard;
    guard.start();
    PosScreen* screen = nullptr;
    while (guard.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      screen = manHinh();
      if (screen && !PosScreenThu(screen).dangTaiMon() && PosScreenThu(screen).catalogBan().coMonDeBan()) break;
    }
    return screen;
  }

  PrefStore prefs;
  Session session;
  QWidget window;

 private:
  static QString viPrefs(const QString& dir) {
    const QString path = dir + "/prefs.json";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":1,"business_id":1,"location_id":1,"franchise_id":1,"pos_no":1,"ten_nhan_vien":"Bench"})");
    return path;
  }
};
