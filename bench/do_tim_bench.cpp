// The beacon port under a UDP flood: the listener of a terminal (beacons and presences of the
// store LAN, read on the UI loop) while threads send it datagrams shaped as this store's beacons
// with a wrong signature (each one read is parsed and its signature checked twice, as a beacon
// and as a presence) as fast as loopback takes them, and a server sends its real beacon every
// 2 s. Prints the UI loop's share of one core during the flood and in the 2 s after it, the
// datagrams it read, and the real beacons heard during and after the flood.
//
//   do_tim_bench [--seconds N] [--threads T] [--reads R]
//
// Defaults: 10 s of flood from 4 threads (127.0.4.1, ...); --reads sets the datagrams read in a
// window of 250 ms (0: no bound, every datagram read as it comes). Exit 1 when the UI loop spent
// more than 5 % of a core in the flood with the bound, or no real beacon was heard within 4 s of
// the flood's end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "lan/co_mat.h"
#include "lan/do_tim.h"

namespace {

const QString kKhoa = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

double cpuLuong() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int so(const QStringList& args, const char* name, int fallback) {
  const qsizetype at = args.indexOf(QLatin1String(name));
  return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int giay = so(args, "--seconds", 10);
  const int luong = so(args, "--threads", 4);
  const int doc = so(args, "--reads", 64);

  TuyChonDoTim tc;
  tc.dich.clear();
  tc.diaChiNghe = QHostAddress::LocalHost;
  tc.congNghe = 0;
  tc.diaChiRieng = QStringList{QStringLiteral("127.0.0.1")};
  tc.tinMoiCua = doc > 0 ? doc : INT_MAX;
  DoTim nghe(7, KyLan(kKhoa), tc);
  std::atomic<bool> trongLu{false};
  long long daDoc = 0, thatTrong = 0, thatSau = 0;
  nghe.batDauNghe([&](const TinMayChuQuan&) { (trongLu ? thatTrong : thatSau) += 1; });
  nghe.khac = [&](QByteArrayView bytes, const QHostAddress& from) {
    ++daDoc;
    (void)co_mat::doc(nghe.ky, nghe.quan, bytes, from);
  };
  const quint16 cong = nghe.congDangNghe();

  TuyChonDoTim tg = tc;
  tg.dich = {{QHostAddress::LocalHost, cong}};
  DoTim gui(7, KyLan(kKhoa), tg);
  gui.batDauPhat(1, 2);

  // A beacon of this store signed with another key: read, parsed and checked, then refused.
  const QByteArray gia = DoTim(7, KyLan(QString(64, QLatin1Char('f'))), tc).goiTin(3, 1);
  std::atomic<bool> dung{false};
  std::atomic<long long> daGui{0};
  std::vector<std::thread> ts;
  const auto lu = [&](int i) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in tu{};
    tu.sin_family = AF_INET;
    tu.sin_addr.s_addr = htonl(0x7f000401u + unsigned(i));
    bind(fd, reinterpret_cast<sockaddr*>(&tu), sizeof tu);
    sockaddr_in den{};
    den.sin_family = AF_INET;
    den.sin_port = htons(cong);
    den.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    long long n = 0;
    while (!dung) {
      if (sendto(fd, gia.constData(), size_t(gia.size()), 0, reinterpret_cast<sockaddr*>(&den), sizeof den) > 0) ++n;
    }
    daGui += n;
    close(fd);
  };

  double cpu0 = 0, cpu1 = 0, cpu2 = 0;
  long long doc1 = 0;
  QElapsedTimer dongHo;
  QTimer::singleShot(500, [&] {
    trongLu = true;
    cpu0 = cpuLuong();
    dongHo.start();
    for (int i = 0; i < luong; ++i) ts.emplace_back(lu, i);
  });
  QTimer::singleShot(500 + giay * 1000, [&] {
    dung = true;
    for (auto& t : ts) t.join();
    cpu1 = cpuLuong();
    doc1 = daDoc;
    const double s = dongHo.elapsed() / 1000.0;
    std::printf("flood: %d s from %d threads, %lld datagrams sent (%.0f a second)\n", giay, luong, daGui.load(),
                daGui.load() / s);
    std::printf("UI loop during the flood: %.1f %% of a core, %lld datagrams read (%.0f a second), %lld real beacons heard\n",
                100.0 * (cpu1 - cpu0) / s, doc1, doc1 / s, thatTrong);
    trongLu = false;
  });
  QTimer::singleShot(500 + giay * 1000 + 2000, [&] { cpu2 = cpuLuong(); });
  QTimer::singleShot(500 + giay * 1000 + 4000, [&] { app.quit(); });
  app.exec();
  std::printf("UI loop in the 2 s after: %.1f %% of a core, %lld more read; real beacons heard within 4 s after: %lld\n",
              100.0 * (cpu2 - cpu1) / 2.0, daDoc - doc1, thatSau);
  const bool quaTai = doc > 0 && 100.0 * (cpu1 - cpu0) / giay > 5.0;
  return quaTai || thatSau == 0 ? 1 : 0;
}
