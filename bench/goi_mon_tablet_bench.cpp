// Tablet ordering load: 60 tablets against a store server holding 300 open tables and a
// 20,000-item menu, on loopback. Each tablet signs in and loads the data once, then refreshes
// the tables every 5 s and sends two items to a random table every 10 s, each from a loopback
// address of its own. Prints the p50 and p99 answer times of the refreshes, the sends and the
// print queries that follow each send, the time of the first data load and the failures.
//
//   goi_mon_tablet_bench [--seconds N] [--tablets N] [--tables N] [--items N] [--build-menu]
//
// --build-menu makes the menu anew for every request that reads it (a catalog that changes all
// the time); by default it is made once and handed out again, as the sales screen does.
//
// The server runs in a child process (this program with --server), so its event loop is its own.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTask>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

#include "lan/goi_mon_tablet.h"
#include "bench_so_lieu.h"
#include "lan/kho_ban.h"
#include "lan/may_chu_quan.h"

namespace {

// A store file with that many open tables of eight lines each.
QByteArray tepKho(int tables) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  Json ban = Json::array();
  for (int t = 1; t <= tables; ++t) {
    Json lines = Json::array();
    for (int l = 0; l < 8; ++l)
      lines.push_back({{"uid", QString("%1-%2").arg(t).arg(l).toStdString()}, {"productId", 1000 + l},
                       {"variationId", 5000 + l}, {"name", "Product number " + std::to_string(l)},
                       {"category", "Drinks"}, {"price", 2.5 + l}, {"qty", 1 + l % 3}, {"reduction", 0},
                       {"note", l % 2 ? "less sugar" : ""}, {"sentQty", 1 + l % 3}, {"kitchenSent", true}});
    Json state{{"uuid", QString("session-%1").arg(t).toStdString()}, {"openedAt", now - 3'600'000},
               {"customer", "Guest"}, {"guests", 2}, {"lines", std::move(lines)}};
    ban.push_back({{"soBan", t}, {"phienBan", 1}, {"trangThai", std::move(state)}, {"suaBoi", "POS 1"},
                   {"suaLuc", now}, {"luotBep", Json::object()}});
  }
  Json doc{{"maKho", "00000000bench000"}, {"phienBanKho", tables}, {"luuLuc", now},
           {"ban", std::move(ban)}, {"biaMo", Json::object()}, {"boDem", Json::object()}};
  return QByteArray::fromStdString(doc.dump());
}

// 200 groups of items, variation ids 1 to n.
QList<Json> thucDon(int items) {
  QList<Json> groups;
  const int perGroup = 100;
  for (int g = 0; g * perGroup < items; ++g) {
    Json mon = Json::array();
    for (int i = g * perGroup + 1; i <= std::min(items, (g + 1) * perGroup); ++i)
      mon.push_back({{"productId", i}, {"variationId", i}, {"name", "Item " + std::to_string(i)},
                     {"price", 1.5 + i % 40}, {"category", "Group " + std::to_string(g)},
                     {"tags", {"less ice", "no sugar"}}});
    groups.append(Json{{"ten", "Group " + std::to_string(g)}, {"mon", std::move(mon)}});
  }
  return groups;
}

int chayMayChu(int tables, int items, bool lamMoiMenu) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/may_chu_quan_bench.json";
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(tepKho(tables));
  f.close();
  auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(path), 1);
  const QList<Json> menu = thucDon(items);
  const QString pin = goi_mon_tablet::bamPin(QStringLiteral("1234"));
  const Json soDo{{"soBan", tables}, {"khu", Json::array()}};
  auto tablet = std::make_shared<GoiMonTablet>(
      [](qint64, QStringList, QString) -> std::optional<QCoro::Task<std::optional<QString>>> {
        return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
      },
      kho, [pin]() { return [](QString p) -> QCoro::Task<std::optional<QString>> { co_return p; }(pin); },
      [soDo] { return soDo; },
      [menu, lamMoiMenu, items]() {
        return [](QList<Json> m) -> QCoro::Task<QList<Json>> { co_return m; }(lamMoiMenu ? thucDon(items) : menu);
      });
  TuyChonMayChuQuan t;
  t.diaChi = QHostAddress::LocalHost;
  t.cong = 0;
  MayChuQuan server(kho, QStringLiteral("5a5b5c5d5e5f606162636465666768695a5b5c5d5e5f60616263646566676869"), {}, 1, t);
  server.xuLyTablet = [tablet](YeuCauHttp yc) { return tablet->xuLy(std::move(yc)); };
  auto start = [&]() -> QCoro::Task<> {
    co_await kho->nap();
    co_await server.batDau();
    std::printf("%u\n", unsigned(server.congDangNghe()));
    std::fflush(stdout);
  };
  auto task = start();
  Q_UNUSED(task);
#ifdef Q_OS_LINUX
  prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  return QCoreApplication::exec();
}

struct SoDo {
  std::vector<double> refresh, send, print, data;
  int failures = 0;
};

// The loopback address of the i-th tablet: one of its own on Linux (all of 127/8 is this host),
// as every tablet of a store has its own; the server counts connections per address.
QHostAddress diaChiTablet(int i) {
#ifdef Q_OS_LINUX
  return QHostAddress(quint32(0x7F010000u + quint32(i / 200) * 256u + 1u + quint32(i % 200)));
#else
  Q_UNUSED(i);
  return QHostAddress(QHostAddress::LocalHost);
#endif
}

class Tablet : public QObject {
 public:
  Tablet(int index, quint16 port, int tables, SoDo& sd)
      : diaChi_(diaChiTablet(index)), port_(port), tables_(tables), sd_(sd) {
    dongHo_.start();
  }

  // Signs in and loads the data; false on failure.
  QCoro::Task<bool> vao() {
    double ms = 0;
    auto in = hoi("POST", QStringLiteral("/order/login"), QByteArray(R"({"ten":"Bench","pin":"1234"})"), &ms);
    const Json j = co_await in;
    if (!j.contains("token")) {
      if (!j.is_null()) ++sd_.failures;  // a failed request is counted already
      co_return false;
    }
    token_ = QByteArray::fromStdString(j["token"].get<std::string>());
    auto d = hoi("GET", "/order/data", {}, &ms);
    co_await d;
    sd_.data.push_back(ms);
    co_return true;
  }
  // The refresh and send timers, the first after delayMs.
  void batDau(int delayMs) {
    QTimer::singleShot(delayMs, this, [this] {
      auto* refresh = new QTimer(this);
      connect(refresh, &QTimer::timeout, this, [this] { chay(lamMoi()); });
      refresh->start(5000);
      auto* send = new QTimer(this);
      connect(send, &QTimer::timeout, this, [this] { chay(gui()); });
      send->start(10'000);
    });
  }

 private:
  static void chay(QCoro::Task<> t) { Q_UNUSED(t); }
  // One request as a browser makes it: request line, headers and body in one write, on a
  // kept-alive connection from the tablet's address (one more is opened while all are busy).
  // The network access manager would write a POST's body apart, and that second segment waits
  // for the server's delayed ACK (about 40 ms on loopback), which would be timed as the send; it
  // cannot choose the address it connects from either. A connection idle for nearly the server's
  // idle limit is not used again, and a request on a kept connection that the server closed
  // before any answer is sent once more on a new one, as browsers do. The reply's JSON, or null
  // on a failure (counted).
  QCoro::Task<Json> hoi(QByteArray method, QString path, QByteArray body, double* ms) {
    QElapsedTimer t;
    t.start();
    QByteArray rq = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n";
    if (!token_.isEmpty()) rq += "x-vp-tablet: " + token_ + "\r\n";
    if (method == "POST")
      rq += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    rq += "\r\n" + body;
    for (int lan = 0; lan < 2; ++lan) {
      QTcpSocket* sock = nullptr;
      while (!ranh_.empty() && !sock) {
        const auto [s, luc] = ranh_.back();
        ranh_.pop_back();
        if (s->state() == QAbstractSocket::ConnectedState && dongHo_.elapsed() - luc < kRanhToiDaMs) sock = s;
        else s->deleteLater();
      }
      const bool cu = sock != nullptr;
      if (!sock) {
        sock = new QTcpSocket(this);
        // Straight to the server, as a tablet on the store's network: no proxy lookup (a thread
        // of its own for every new connection) timed as part of the request.
        sock->setProxy(QNetworkProxy::NoProxy);
        // Not shared: a port bound with the address reuse option can be handed out again while
        // an earlier connection of this address holds it, and the second connect then fails.
        if (!sock->bind(diaChi_, 0, QAbstractSocket::DontShareAddress)) {
          std::fprintf(stderr, "cannot bind %s: %s\n", qPrintable(diaChi_.toString()), qPrintable(sock->errorString()));
          sock->deleteLater();
          break;
        }
        sock->connectToHost(QHostAddress::LocalHost, port_);
        const bool ok = co_await qCoro(sock).waitForConnected(5000);
        if (!ok) {
          sock->deleteLater();
          break;
        }
        sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // as browsers: no Nagle wait
      }
      sock->write(rq);
      QByteArray buf;
      qsizetype head = -1, len = -1;
      bool dong = false, hong = false;
      while (head < 0 || buf.size() < head + 4 + len) {
        if (sock->bytesAvailable() == 0) {
          const bool ok =
              sock->state() == QAbstractSocket::ConnectedState && co_await qCoro(sock).waitForReadyRead(5000);
          if (!ok) {
            hong = true;
            break;
          }
        }
        buf += sock->readAll();
        if (head < 0 && (head = buf.indexOf("\r\n\r\n")) >= 0) {
          len = 0;
          for (const QByteArray& line : buf.left(head).split('\n')) {
            const QByteArray l = line.toLower();
            if (l.startsWith("content-length:")) len = l.mid(15).trimmed().toLongLong();
            if (l.startsWith("connection:") && l.contains("close")) dong = true;
          }
        }
      }
      if (hong) {
        sock->deleteLater();
        if (cu && buf.isEmpty()) continue;  // closed while idle: once more on a new connection
        std::fprintf(stderr, "%s %s from %s: %s\n", method.constData(), qPrintable(path), qPrintable(diaChi_.toString()),
                     qPrintable(sock->errorString()));
        break;
      }
      *ms = double(t.nsecsElapsed()) / 1e6;
      if (dong) sock->deleteLater();
      else ranh_.push_back({sock, dongHo_.elapsed()});
      if (!buf.startsWith("HTTP/1.1 200")) break;
      co_return doc_json::phanTich(QByteArrayView(buf).sliced(head + 4, len)).value_or(Json());
    }
    ++sd_.failures;
    co_return Json();
  }
  QCoro::Task<> lamMoi() {
    double ms = 0;
    auto job = hoi("GET", "/order/tables", {}, &ms);
    co_await job;
    sd_.refresh.push_back(ms);
  }
  QCoro::Task<> gui() {
    const int ban = 1 + int(QRandomGenerator::global()->bounded(tables_));
    const int a = 1 + int(QRandomGenerator::global()->bounded(20'000)), b = 1 + int(QRandomGenerator::global()->bounded(20'000));
    const Json body{{"mon", {{{"variationId", a}, {"qty", 1}, {"note", ""}}, {{"variationId", b}, {"qty", 2}, {"note", "less ice"}}}},
                    {"req_id", QString::number(QRandomGenerator::global()->generate64(), 16).toStdString()}};
    double ms = 0;
    auto job = hoi("POST", QStringLiteral("/order/tables/%1/send").arg(ban), QByteArray::fromStdString(body.dump()), &ms);
    const Json r = co_await job;
    sd_.send.push_back(ms);
    if (!r.contains("luot")) {
      if (!r.is_null()) ++sd_.failures;  // a failed request is counted already
      co_return;
    }
    auto q = hoi("GET", "/order/print/" + QString::fromStdString(r["luot"].get<std::string>()), {}, &ms);
    co_await q;
    sd_.print.push_back(ms);
  }

  QHostAddress diaChi_;
  quint16 port_;
  int tables_;
  SoDo& sd_;
  // The store server closes a connection idle for 5 s; one idle this long is not used again.
  static constexpr qint64 kRanhToiDaMs = 4000;
  std::vector<std::pair<QTcpSocket*, qint64>> ranh_;  // kept-alive connections not in use, since when
  QElapsedTimer dongHo_;
  QByteArray token_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int tables = benchArg(args, "--tables", 300);
  const int items = benchArg(args, "--items", 20'000);
  const bool lamMoiMenu = args.contains("--build-menu");
  if (args.contains("--server")) return chayMayChu(tables, items, lamMoiMenu);
  const int seconds = benchArg(args, "--seconds", 60);
  const int count = benchArg(args, "--tablets", 60);

  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  QStringList childArgs{"--server", "--tables", QString::number(tables), "--items", QString::number(items)};
  if (lamMoiMenu) childArgs << "--build-menu";
  child.setArguments(childArgs);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start();
  if (!child.waitForReadyRead(60'000)) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  const quint16 port = quint16(child.readLine().trimmed().toUInt());

  SoDo sd;
  std::vector<std::unique_ptr<Tablet>> tablets;
  for (int i = 0; i < count; ++i) tablets.push_back(std::make_unique<Tablet>(i, port, tables, sd));
  // Warm-up: every tablet signs in and loads the data, one after another; then the load runs,
  // the tablets spread over the 10 s period.
  auto run = [](std::vector<std::unique_ptr<Tablet>>& ts, int seconds) -> QCoro::Task<> {
    for (auto& t : ts) {
      auto in = t->vao();
      co_await in;
    }
    for (size_t i = 0; i < ts.size(); ++i) ts[i]->batDau(int(i * 10'000 / ts.size()));
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
  };
  auto task = run(tablets, seconds);
  app.exec();
  tablets.clear();
  child.kill();
  child.waitForFinished();

  const auto line = [](const char* name, const std::vector<double>& v) {
    std::printf("%-9s n=%-5zu p50 %7.2f ms   p99 %7.2f ms\n", name, v.size(), phanVi(v, 0.5), phanVi(v, 0.99));
  };
  std::printf("%d tablets, %d open tables, %d menu items%s, %d s\n", count, tables, items,
              lamMoiMenu ? " (made anew for each request)" : "", seconds);
  line("refresh", sd.refresh);
  line("send", sd.send);
  line("print", sd.print);
  line("data", sd.data);
  std::vector<double> all = sd.refresh;
  all.insert(all.end(), sd.send.begin(), sd.send.end());
  all.insert(all.end(), sd.print.begin(), sd.print.end());
  line("all", all);
  std::printf("failures %d\n", sd.failures);
  return 0;
}
