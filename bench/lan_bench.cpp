// Store LAN load: 20 terminals pull the changes of a store server holding 300 open tables once a
// second each, on loopback, and every fifth second each writes one table, while another host
// (127.0.0.2) keeps 600 idle sockets open to the server, opening a new one for each that is
// refused or closed. With --flood-hosts H the flood comes from H addresses (127.0.3.1, ...),
// --flood-each E sockets each (default 4), in place of the one host. Prints the p50 and p99
// answer times of the pulls and of the writes, what the flood got, and the share of one CPU
// core the server process used.
//
//   lan_bench [--seconds N] [--clients N] [--tables N] [--write-every N] [--flood N]
//             [--flood-hosts H [--flood-each E]]
//
// The server runs in a child process (this program with --server), so its CPU time is its own;
// the child ends when this program ends it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTask>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "bench_so_lieu.h"
#include "lan/kho_ban.h"
#include "lan/khach_quan.h"
#include "lan/ky_lan.h"
#include "lan/may_chu_quan.h"

namespace {

const QString kKhoa = QStringLiteral("5a5b5c5d5e5f606162636465666768695a5b5c5d5e5f60616263646566676869");

// A store file with that many open tables of eight lines each.
QByteArray tepKho(int tables) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  Json ban = Json::array();
  for (int t = 1; t <= tables; ++t) {
    Json lines = Json::array();
    for (int l = 0; l < 8; ++l)
      lines.push_back({{"uid", QString("%1-%2").arg(t).arg(l).toStdString()},
                       {"productId", 1000 + l},
                       {"variationId", nullptr},
                       {"name", "Product number " + std::to_string(l)},
                       {"category", "Drinks"},
                       {"price", 2.5 + l},
                       {"qty", 1 + l % 3},
                       {"reduction", 0},
                       {"note", l % 2 ? "less sugar" : ""},
                       {"sentQty", 1 + l % 3},
                       {"kitchenSent", true}});
    Json state{{"uuid", QString("session-%1").arg(t).toStdString()},
               {"code", QString("C%1").arg(t).toStdString()},
               {"openedAt", now - 3'600'000},
               {"customer", "Guest " + std::to_string(t)},
               {"guests", 2 + t % 4},
               {"nv", 7},
               {"lines", std::move(lines)}};
    ban.push_back({{"soBan", t}, {"phienBan", 1}, {"trangThai", std::move(state)}, {"suaBoi", "POS 1"},
                   {"suaLuc", now}, {"luotBep", Json::object()}});
  }
  Json doc{{"maKho", "00000000bench000"}, {"phienBanKho", tables}, {"luuLuc", now},
           {"ban", std::move(ban)},       {"biaMo", Json::object()}, {"boDem", Json::object()}};
  return QByteArray::fromStdString(doc.dump());
}

int chayMayChu(int tables) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/may_chu_quan_bench.json";
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(tepKho(tables));
  f.close();
  auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(path), 1);
  TuyChonMayChuQuan t;
  t.diaChi = QHostAddress::LocalHost;
  t.cong = 0;
  MayChuQuan server(kho, kKhoa, {}, 1, t);
  auto start = [&]() -> QCoro::Task<> {
    co_await kho->nap();
    co_await server.batDau();
    std::printf("%u\n", unsigned(server.congDangNghe()));
    std::fflush(stdout);
  };
  auto task = start();
  Q_UNUSED(task);
#ifdef Q_OS_LINUX
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // runs until the parent ends it, or ends
#endif
  return QCoreApplication::exec();
}

struct SoDo {
  std::mutex lock;
  std::vector<double> pulls, writes, fullPulls;
  int failures = 0;
  void them(std::vector<double> SoDo::*list, double ms) {
    std::lock_guard<std::mutex> g(lock);
    (this->*list).push_back(ms);
  }
};

// One terminal on a thread of its own, as terminals are separate machines: a pull a second,
// a write every writeEvery-th second. Lives and dies on its thread.
class May : public QObject {
 public:
  May(quint16 port, int n, int writeEvery, int delayMs, SoDo& sd) : port_(port), n_(n), writeEvery_(writeEvery), delayMs_(delayMs), sd_(sd) {}
  void batDau() {
    khach_ = std::make_unique<KhachQuan>("127.0.0.1", port_, KyLan(kKhoa), KhachQuan::tenMay(n_));
    timer_ = new QTimer(this);
    // A coarse timer of one second is moved onto shared wake-ups, which would tick every
    // terminal of this process at the same moment; separate machines keep their own phases.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
      if (busy_) return;
      auto t = mot(writeEvery_ > 0 && ++tick_ % writeEvery_ == 0);
      Q_UNUSED(t);
    });
    QTimer::singleShot(delayMs_, this, [this] { timer_->start(1000); });
  }
  void dung() {
    dung_ = true;
    timer_->stop();
    khach_->dong();
  }

 private:
  QCoro::Task<> mot(bool write) {
    busy_ = true;
    try {
      QElapsedTimer t;
      t.start();
      const TraLoiQuan r = co_await khach_->thayDoiTu(moc_);
      sd_.them(moc_ == 0 ? &SoDo::fullPulls : &SoDo::pulls, double(t.nsecsElapsed()) / 1e6);
      moc_ = r.json.value("phienBanKho", moc_);
      for (const Json& b : r.json["ban"]) ban_[b["soBan"].get<qint64>()] = {b["phienBan"].get<qint64>(), b["trangThai"]};
      if (write && !ban_.isEmpty()) {
        const QList<qint64> keys = ban_.keys();
        const qint64 so = keys[int(QRandomGenerator::global()->bounded(int(keys.size())))];
        auto [version, state] = ban_.value(so);
        state["lines"][0]["qty"] = state["lines"][0]["qty"].get<qint64>() + 1;
        t.restart();
        const TraLoiQuan w = co_await khach_->ghiBan(so, version, state, KhachQuan::taoMaGhi());
        sd_.them(&SoDo::writes, double(t.nsecsElapsed()) / 1e6);
        if (w.json.contains("ban")) ban_[so] = {w.json["ban"]["phienBan"].get<qint64>(), w.json["ban"]["trangThai"]};
      }
    } catch (const std::exception& e) {
      if (dung_) co_return;  // a call cut short by the end of the run
      std::lock_guard<std::mutex> g(sd_.lock);
      ++sd_.failures;
      std::fprintf(stderr, "%s\n", e.what());
    }
    busy_ = false;
  }

  quint16 port_;
  int n_, writeEvery_, delayMs_;
  SoDo& sd_;
  std::unique_ptr<KhachQuan> khach_;
  QTimer* timer_ = nullptr;
  qint64 moc_ = 0;
  QHash<qint64, std::pair<qint64, Json>> ban_;  // table -> (version, state) as last seen
  bool busy_ = false;
  bool dung_ = false;
  int tick_ = 0;
};

// Hosts that open sockets to the server and send nothing, each keeping n of them going: each
// socket that is refused or closed is replaced 50 ms later. Lives and dies on its thread.
class Lut : public QObject {
 public:
  Lut(quint16 port, QList<QHostAddress> from, int n) : port_(port), from_(std::move(from)), n_(n) {}
  void batDau() {
    for (const QHostAddress& a : from_)
      for (int i = 0; i < n_; ++i) mo(a);
  }
  void dung() {
    dung_ = true;
    for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
  }
  std::atomic<int> moRa{0}, biTuChoi{0};

 private:
  void mo(const QHostAddress& from) {
    if (dung_) return;
    auto* s = new QTcpSocket(this);
    if (!s->bind(from, 0)) {
      s->deleteLater();
      return;
    }
    ++moRa;
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
      if (s->readAll().startsWith("HTTP/1.1 503")) ++biTuChoi;
    });
    connect(s, &QTcpSocket::disconnected, this, [this, s, from] {
      s->deleteLater();
      QTimer::singleShot(50, this, [this, from] { mo(from); });
    });
    s->connectToHost(QHostAddress::LocalHost, port_);
  }

  quint16 port_;
  QList<QHostAddress> from_;
  int n_;
  bool dung_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int tables = benchArg(args, "--tables", 300);
  if (args.contains("--server")) return chayMayChu(tables);
  const int seconds = benchArg(args, "--seconds", 60);
  const int clients = benchArg(args, "--clients", 20);
  const int writeEvery = benchArg(args, "--write-every", 5);  // seconds between a terminal's writes; 0: none

  QProcess server;
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server.start(app.applicationFilePath(), {"--server", "--tables", QString::number(tables)});
  if (!server.waitForStarted() || !server.waitForReadyRead(30'000)) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const quint16 port = quint16(server.readLine().trimmed().toUInt());
  const double cpuStart = cpuGiay(server.processId());

  const int floodHosts = benchArg(args, "--flood-hosts", 0);
  const int floodEach = benchArg(args, "--flood-each", 4);
  const int flood = floodHosts > 0 ? floodHosts * floodEach : benchArg(args, "--flood", 600);
  QList<QHostAddress> floodFrom;
  if (floodHosts > 0)
    for (int m = 0; m < floodHosts; ++m) floodFrom << QHostAddress(QStringLiteral("127.0.%1.%2").arg(3 + m / 250).arg(1 + m % 250));
  else floodFrom << QHostAddress(QStringLiteral("127.0.0.2"));
  QThread floodThread;
  Lut* lut = nullptr;
  if (flood > 0) {
    lut = new Lut(port, floodFrom, floodHosts > 0 ? floodEach : flood);
    lut->moveToThread(&floodThread);
    QObject::connect(&floodThread, &QThread::finished, lut, &QObject::deleteLater);
    floodThread.start();
    QMetaObject::invokeMethod(lut, [lut] { lut->batDau(); });
  }

  SoDo sd;
  std::vector<std::unique_ptr<QThread>> threads;
  std::vector<May*> may;
  for (int i = 0; i < clients; ++i) {
    auto thread = std::make_unique<QThread>();
    // Spread over the second, as terminals started at different times would be.
    auto* m = new May(port, i + 2, writeEvery, 1000 * i / clients, sd);
    m->moveToThread(thread.get());
    QObject::connect(thread.get(), &QThread::finished, m, &QObject::deleteLater);
    thread->start();
    QMetaObject::invokeMethod(m, [m] { m->batDau(); });
    may.push_back(m);
    threads.push_back(std::move(thread));
  }
  QElapsedTimer wall;
  wall.start();
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  app.exec();
  const double wallSeconds = double(wall.elapsed()) / 1000.0;
  const double cpu = cpuGiay(server.processId()) - cpuStart;
  for (May* m : may) QMetaObject::invokeMethod(m, [m] { m->dung(); }, Qt::BlockingQueuedConnection);
  for (auto& t : threads) {
    t->quit();
    t->wait();
  }
  int floodOpened = 0, floodRefused = 0;
  if (lut) {
    floodOpened = lut->moRa;
    floodRefused = lut->biTuChoi;
    QMetaObject::invokeMethod(lut, [lut] { lut->dung(); }, Qt::BlockingQueuedConnection);
    floodThread.quit();
    floodThread.wait();
  }
  server.terminate();
  if (!server.waitForFinished(5000)) server.kill();

  std::printf("lan_bench: %d clients, %d open tables, %.0f s on loopback\n", clients, tables, wallSeconds);
  std::printf("first (full) pulls: %zu, p50 %.2f ms, max %.2f ms\n", sd.fullPulls.size(), phanVi(sd.fullPulls, 0.5),
              phanVi(sd.fullPulls, 1.0));
  std::printf("pulls:  %zu, p50 %.2f ms, p99 %.2f ms\n", sd.pulls.size(), phanVi(sd.pulls, 0.5), phanVi(sd.pulls, 0.99));
  std::printf("writes: %zu, p50 %.2f ms, p99 %.2f ms\n", sd.writes.size(), phanVi(sd.writes, 0.5),
              phanVi(sd.writes, 0.99));
  std::printf("failures: %d\n", sd.failures);
  if (flood > 0 && floodHosts > 0)
    std::printf("flood from %d hosts (127.0.3.1 on), %d idle sockets each: %d opened in all, %d refused at once\n",
                floodHosts, floodEach, floodOpened, floodRefused);
  else if (flood > 0)
    std::printf("flood from 127.0.0.2: %d idle sockets kept up, %d opened in all, %d refused at once\n", flood,
                floodOpened, floodRefused);
  if (cpu >= 0) std::printf("server CPU: %.2f s, %.1f %% of one core\n", cpu, 100.0 * cpu / wallSeconds);
  else std::printf("server CPU: not measured on this system\n");
  return sd.failures == 0 ? 0 : 1;
}
