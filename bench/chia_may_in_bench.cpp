// Printer sharing under a fast reconnecting flood: the relay of a terminal (this program with
// --relay, a process of its own, so its processor time and memory are its own) in front of a fake
// receipt printer, while hosts of the store open idle sockets to it and open each one again the
// moment it is closed, and one more host sends real jobs. Prints what became of each job as its
// sender saw it (printed and then a clean close, refused with a reset, a clean close of a job
// that never printed), the relay's share of one core during the flood and after its end, and
// its resident memory before, during and after.
//
//   chia_may_in_bench [--seconds N] [--flood-hosts H] [--flood-each E] [--flood-threads T]
//                     [--jobs J] [--job-kb K] [--sender-kbps R] [--printer-off]
//
// Defaults: 10 s of flood from 30 hosts (127.0.3.1, ...) holding 8 sockets each; 3 jobs of 200
// to 256 KB from 127.0.9.1, spread over the flood from its second second on (the flood comes
// from 4 threads, as from several machines), each written at 2 MB a second as a phone on the
// store Wi-Fi writes (--sender-kbps); --printer-off stops the printer, so every job fails
// there and its sender must be told (a reset); the
// relay's figures are taken every 100 ms until 4 s after the flood ended. Exit 1 when a job was
// lost (printed nothing and its sender saw a clean close) or not even refused, or when the
// relay is not back to idle (under 5 % of a core, resident memory within 16 MB of where it
// was before the flood) within 2 s of the flood's end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTask>

#include "bench_so_lieu.h"
#include "db/app_db.h"
#include "may_in_gia.h"
#include "platform/tep_mo.h"
#include "print/chia_may_in.h"
#include "print/print_service.h"
#include "print/printer_config.h"

namespace {

// The relay, as the terminal runs it, printing through the print service to the printer's port.
int chayRelay(quint16 mayIn) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  tep_mo::nangGioiHan();
  QTemporaryDir dir;
  std::shared_ptr<AppDb> db = AppDb::overFile(dir.path() + "/relay.sqlite");
  PrintService svc([db] { return db; });
  ChiaMayIn::PhuThuoc p;
  p.db = [db] { return db; };
  p.sendBill = [&svc](Json config, QByteArray bytes) { return svc.sendBill(std::move(config), std::move(bytes)); };
  p.diaChiNghe = QHostAddress::LocalHost;
  p.cong = 0;
  p.laNoiBo = [](const QHostAddress& a) { return a.isLoopback(); };
  p.diaChiLan = [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); };
  ChiaMayIn relay(std::move(p));
  auto start = [&]() -> QCoro::Task<> {
    co_await db->setSetting(PrinterConfig::kBill, QStringLiteral(R"({"ip":"127.0.0.1","port":%1})").arg(mayIn));
    const std::optional<QString> why = co_await relay.batDau();
    if (why) {
      std::fprintf(stderr, "relay: %s\n", qPrintable(*why));
      QCoreApplication::exit(1);
      co_return;
    }
    std::printf("%u\n", unsigned(relay.mayChu()->serverPort()));
    std::fflush(stdout);
  };
  auto task = start();
  Q_UNUSED(task);
  return QCoreApplication::exec();
}

// The relay's resident memory in MB.
double rssMb(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return double(line.mid(6).trimmed().split(' ').value(0).toLongLong()) / 1024.0;
  return -1;
}

// Hosts that hold sockets open and send nothing, each opened again at once when it is closed.
// Lives and dies on its thread.
class Lut : public QObject {
 public:
  // The hosts from..to-1 of the flood.
  Lut(quint16 port, int from, int to, int each) : port_(port), from_(from), to_(to), each_(each) {}
  void batDau() {
    for (int h = from_; h < to_; ++h)
      for (int i = 0; i < each_; ++i) mo(QHostAddress(QStringLiteral("127.0.%1.%2").arg(3 + h / 250).arg(1 + h % 250)));
  }
  void dung() {
    dung_ = true;
    for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
  }
  std::atomic<long> moRa{0};

 private:
  void mo(const QHostAddress& from) {
    if (dung_) return;
    auto* s = new QTcpSocket(this);
    if (!s->bind(from, 0)) {
      s->deleteLater();
      QTimer::singleShot(10, this, [this, from] { mo(from); });
      return;
    }
    ++moRa;
    const auto lai = [this, s, from] {
      if (s->property("xong").toBool()) return;
      s->setProperty("xong", true);
      s->deleteLater();
      mo(from);
    };
    connect(s, &QTcpSocket::disconnected, this, lai);
    connect(s, &QTcpSocket::errorOccurred, this, lai);
    s->connectToHost(QHostAddress::LocalHost, port_);
  }

  quint16 port_;
  int from_, to_, each_;
  bool dung_ = false;
};

// What the sender of one job saw.
struct Viec {
  QByteArray bytes;
  bool noi = false;        // it connected
  bool ghiHet = false;     // all of it was written
  int loiGui = 0;          // else the error of the write that failed
  bool dongSach = false;   // the relay ended with a clean close (read 0)
  bool datLai = false;     // the relay reset the connection (or refused to connect)
  double ms = 0;           // from the connection to the relay's end
};

// One job as a sender that wants to know: connect, write it all, end its data, and read until
// the relay ends the connection: a clean close means printed, a reset refused.
void guiViec(quint16 port, const QHostAddress& from, Viec& v, int timeoutMs, int kbps) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = htonl(from.toIPv4Address());
  ::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src);
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(port);
  dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  QElapsedTimer t;
  t.start();
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    v.datLai = true;
    ::close(fd);
    v.ms = double(t.elapsed());
    return;
  }
  v.noi = true;
  // At the sender's pace: 16 KB at a time, as a phone on the store Wi-Fi sends.
  qsizetype off = 0;
  QElapsedTimer pace;
  pace.start();
  while (off < v.bytes.size()) {
    if (kbps > 0)
      while (pace.elapsed() * kbps < off) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const ssize_t n = ::send(fd, v.bytes.constData() + off, size_t(std::min<qsizetype>(16 * 1024, v.bytes.size() - off)), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      v.loiGui = errno;
      break;
    }
    off += n;
  }
  v.ghiHet = off == v.bytes.size();
  if (!v.ghiHet) {
    // A write refused by a reset: the relay did not take the job.
    v.datLai = v.loiGui == ECONNRESET || v.loiGui == EPIPE;
    v.ms = double(t.elapsed());
    ::close(fd);
    return;
  }
  ::shutdown(fd, SHUT_WR);
  char buf[256];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0) v.dongSach = true;
    else v.datLai = errno == ECONNRESET || errno == EPIPE;
    break;
  }
  v.ms = double(t.elapsed());
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (const qsizetype at = args.indexOf("--relay"); at >= 0) return chayRelay(quint16(args.value(at + 1).toUInt()));
  const int seconds = benchArg(args, "--seconds", 10);
  const int hosts = benchArg(args, "--flood-hosts", 30);
  const int each = benchArg(args, "--flood-each", 8);
  const int jobs = benchArg(args, "--jobs", 3);
  const int jobKb = benchArg(args, "--job-kb", 256);
  const int kbps = benchArg(args, "--sender-kbps", 2048);  // 0: as fast as the socket takes it
  const bool printerFails = args.contains("--printer-off");
  tep_mo::nangGioiHan();

  MayInGia printer;
  printer.noiDanhTinh();
  if (!printer.batDau()) {
    std::fprintf(stderr, "the fake printer did not start\n");
    return 1;
  }
  QProcess relay;
  relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  relay.start(app.applicationFilePath(), {"--relay", QString::number(printer.port())});
  if (!relay.waitForStarted() || !relay.waitForReadyRead(30'000)) {
    std::fprintf(stderr, "the relay did not start\n");
    return 1;
  }
  const quint16 port = quint16(relay.readLine().trimmed().toUInt());
  const qint64 pid = relay.processId();
  if (printerFails) printer.dung();  // every job then fails at the printer

  // The jobs: 200 KB up to the relay's limit, each its own bytes, sent one after another.
  std::vector<Viec> viec(size_t(std::max(0, jobs)));
  for (int i = 0; i < jobs; ++i) {
    const int size = std::min<int>(int(ChiaMayIn::kToiDa), 200 * 1024 + (jobKb - 200) * 1024 * i / std::max(1, jobs - 1));
    viec[size_t(i)].bytes = "\x1b@job " + QByteArray::number(i) + ' ' + QByteArray(size - 16, char('a' + i)) + "\n\x1dV\x00";
    viec[size_t(i)].bytes.resize(size);
  }

  struct Mau {
    double t, cpu, rss;
  };
  std::vector<Mau> mau;
  QElapsedTimer wall;
  wall.start();
  const auto lay = [&] { mau.push_back({double(wall.elapsed()) / 1000.0, cpuGiay(pid), rssMb(pid)}); };
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, &app, lay);
  lay();
  QTimer::singleShot(1000, &app, [&] { lay(); });
  sampler.start(100);

  // The flood from threads of its own (as many machines), 1 s in; the jobs from theirs, spread
  // over the flood from its second second on.
  const int floodThreads = std::clamp(benchArg(args, "--flood-threads", 4), 1, std::max(1, hosts));
  std::vector<std::unique_ptr<QThread>> floodThread;
  std::vector<Lut*> lut;
  for (int t = 0; t < floodThreads; ++t) {
    auto th = std::make_unique<QThread>();
    auto* l = new Lut(port, hosts * t / floodThreads, hosts * (t + 1) / floodThreads, each);
    l->moveToThread(th.get());
    QObject::connect(th.get(), &QThread::finished, l, &QObject::deleteLater);
    th->start();
    lut.push_back(l);
    floodThread.push_back(std::move(th));
  }
  double batDauLut = 0, hetLut = 0;
  QTimer::singleShot(1000, &app, [&] {
    batDauLut = double(wall.elapsed()) / 1000.0;
    for (Lut* l : lut) QMetaObject::invokeMethod(l, [l] { l->batDau(); });
  });
  std::thread sender;
  QTimer::singleShot(2000, &app, [&] {
    sender = std::thread([&, gap = jobs > 1 ? 1000 * std::max(0, seconds - 2) / (jobs - 1) : 0] {
      QElapsedTimer t;
      t.start();
      for (size_t i = 0; i < viec.size(); ++i) {
        while (t.elapsed() < qint64(i) * gap) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        guiViec(port, QHostAddress(QStringLiteral("127.0.9.1")), viec[i], 30'000, kbps);
      }
    });
  });
  long moRa = 0;
  QTimer::singleShot(1000 + seconds * 1000, &app, [&] {
    for (Lut* l : lut) {
      moRa += l->moRa;
      QMetaObject::invokeMethod(l, [l] { l->dung(); }, Qt::BlockingQueuedConnection);
    }
    for (auto& th : floodThread) {
      th->quit();
      th->wait();
    }
    hetLut = double(wall.elapsed()) / 1000.0;
  });
  QTimer::singleShot(1000 + seconds * 1000 + 4000, &app, &QCoreApplication::quit);
  app.exec();
  if (sender.joinable()) sender.join();
  // Whatever a printer still has on its way lands now.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  relay.terminate();
  if (!relay.waitForFinished(5000)) relay.kill();

  const QByteArray printed = printer.duLieu();
  int inDuoc = 0, tuChoi = 0, mat = 0, khac = 0;
  std::printf("chia_may_in_bench: %d hosts x %d idle sockets, reopened at once, for %d s; %d jobs from 127.0.9.1%s\n",
              hosts, each, seconds, jobs, printerFails ? ", the printer off" : "");
  for (size_t i = 0; i < viec.size(); ++i) {
    const Viec& v = viec[i];
    const bool in = printed.contains(v.bytes);
    const char* what = in && v.dongSach ? "printed" : !in && v.datLai ? "refused (reset)"
                       : !in && v.dongSach                          ? "LOST (clean close, never printed)"
                       : in                                         ? "printed, but its sender saw no clean close"
                                                                    : "neither printed nor refused";
    if (in && v.dongSach) ++inDuoc;
    else if (!in && v.datLai) ++tuChoi;
    else if (!in && v.dongSach) ++mat;
    else ++khac;
    std::printf("job %zu: %lld bytes, %s after %.0f ms%s\n", i, static_cast<long long>(v.bytes.size()), what, v.ms,
                v.ghiHet || !v.noi ? "" : qPrintable(QStringLiteral(" (its write failed: %1)").arg(QString::fromLocal8Bit(strerror(v.loiGui)))));
  }
  std::printf("flood sockets opened: %ld (%.0f a second)\n", moRa, double(moRa) / std::max(1e-3, hetLut - batDauLut));
  // The share of one core over a window, from the samples.
  const auto phan = [&](double from, double to) {
    const Mau* a = nullptr;
    const Mau* b = nullptr;
    for (const Mau& m : mau) {
      if (!a && m.t >= from) a = &m;
      if (m.t <= to) b = &m;
    }
    return a && b && b->t > a->t ? 100.0 * (b->cpu - a->cpu) / (b->t - a->t) : -1.0;
  };
  const auto rssLuc = [&](double t) {
    double r = -1;
    for (const Mau& m : mau)
      if (m.t <= t) r = m.rss;
    return r;
  };
  double rssMax = 0;
  for (const Mau& m : mau) rssMax = std::max(rssMax, m.rss);
  const double truoc = rssLuc(batDauLut);
  std::printf("relay CPU: %.1f %% of one core during the flood, %.1f %% in the 2 s after it, %.1f %% from 2 s to 4 s after\n",
              phan(batDauLut, hetLut), phan(hetLut, hetLut + 2), phan(hetLut + 2, hetLut + 4));
  std::printf("relay memory: %.1f MB before the flood, %.1f MB at most, %.1f MB 2 s after its end, %.1f MB at 4 s\n", truoc,
              rssMax, rssLuc(hetLut + 2), rssLuc(hetLut + 4));
  // Back to idle: the samples of the second from 2 s after the end on.
  const bool nghi = phan(hetLut + 2, hetLut + 3) < 5.0 && rssLuc(hetLut + 2) < truoc + 16;
  std::printf("jobs: %d printed, %d refused with a reset, %d lost, %d otherwise; back to idle within 2 s: %s\n", inDuoc, tuChoi,
              mat, khac, nghi ? "yes" : "no");
  return mat == 0 && khac == 0 && nghi ? 0 : 1;
}
