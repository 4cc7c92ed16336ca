// Store-LAN sync latency: a change on terminal A (the store server's own terminal, in-process
// gate) until it shows on terminal B (signed requests on loopback, pulling on its 1 s tick).
// Prints the median and the worst of the changes.
//   lan_sync_bench [--changes N] [--tick MS]
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include "base/chay_nen.h"
#include "lan/cong_quan.h"
#include "lan/dong_bo_ban.h"
#include "lan/kho_ban.h"
#include "lan/may_chu_quan.h"
#include "lan/tron_ban.h"

namespace {

const QString kKhoa = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// One terminal: ban holds its open tables by number, and dongBo reads and changes them through
// callbacks. The callbacks capture this, so a May must stay at the address where it was built;
// moving one would leave them pointing at the old object.
struct May {
  QMap<qint64, Json> ban;
  std::unique_ptr<DongBoBan> dongBo;
  explicit May(std::shared_ptr<CongQuan> cong) {
    DongBoBan::PhuThuoc p;
    // A state replaces the whole table here, and nullopt takes the table away.
    p.apBan = [this](qint64 so, std::optional<Json> s) {
      if (s) ban[so] = *s;
      else ban.remove(so);
    };
    p.banMoTrenMay = [this] { return QSet<qint64>(ban.keyBegin(), ban.keyEnd()); };
    p.docBan = [this](qint64 so) -> std::optional<Json> {
      const auto it = ban.find(so);
      if (it == ban.end()) return std::nullopt;
      return *it;
    };
    dongBo = std::make_unique<DongBoBan>(std::move(cong), std::move(p));
  }
  // Quantity of the first line, or -1 while the table is not on this terminal. The awaited
  // quantities start at 2, so -1 never passes for one.
  qint64 sl(qint64 so) const {
    const auto it = ban.find(so);
    return it == ban.end() ? -1 : tron_ban::soLuong(doc_json::giaTri(*it, "lines")[0], "qty");
  }
};

// Waits in a nested event loop, not a sleep: the server, both terminals and the pull timer share
// this thread and must keep running meanwhile.
void cho(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int changes = 100;
  int tick = 1000;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--changes")) changes = args[i + 1].toInt();
    if (args[i] == QLatin1String("--tick")) tick = args[i + 1].toInt();
  }
  QTemporaryDir dir;
  auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(dir.path() + "/may_chu_quan_1_7.json"), 1);
  {
    // The loop runs only when the task did not end at once (a quit before exec is lost).
    QEventLoop l;
    bool done = false;
    // The coroutine gets its values as parameters, which are copied into its frame. Captures would
    // live in the temporary lambda, gone at the end of this statement.
    app::chayNen([](std::shared_ptr<KhoBan> k, QEventLoop* lp, bool* d) -> QCoro::Task<> {
      auto load = k->nap();
      co_await load;
      *d = true;
      lp->quit();
    }(kho, &l, &done));
    if (!done) l.exec();
  }
  TuyChonMayChuQuan t;
  t.diaChi = QHostAddress::LocalHost;
  // Port 0 lets the system pick a free one, so congDangNghe() is read only after batDau() has
  // ended.
  t.cong = 0;
  MayChuQuan mc(kho, kKhoa, {}, 7, t);
  {
    QEventLoop l;
    bool done = false;
    app::chayNen([](MayChuQuan* m, QEventLoop* lp, bool* d) -> QCoro::Task<> {
      auto start = m->batDau();
      co_await start;
      *d = true;
      lp->quit();
    }(&mc, &l, &done));
    if (!done) l.exec();
  }
  // A works on the same KhoBan object that mc serves to B.
  May a(std::make_shared<CongNoiBo>(kho, 7, QStringLiteral("POS 1")));
  May b(std::make_shared<CongMang>(
      std::make_unique<KhachQuan>(QStringLiteral("127.0.0.1"), mc.congDangNghe(), KyLan(kKhoa), QStringLiteral("POS 2"))));
  QTimer tickB;
  tickB.setInterval(tick);
  QObject::connect(&tickB, &QTimer::timeout, [&b] { app::chayNen(b.dongBo->keo()); });
  tickB.start();

  a.ban[3] = Json{{"uuid", "bench"}, {"lines", Json::array({Json{{"uid", "a"}, {"name", "Tea"}, {"qty", 1}}})}};
  std::mt19937 rng(7);
  // A random wait before each change spreads the changes over B's pull period. Without it each
  // change would follow right after a pull had shown the one before, and nearly every time would
  // be close to a full tick.
  std::uniform_int_distribution<int> lech(0, tick);
  QList<qint64> times;
  for (int i = 0; i < changes; ++i) {
    cho(lech(rng));
    // Each round waits for a new quantity (2, 3, 4, ...), so a value left from an earlier round
    // cannot end the wait.
    const qint64 want = 2 + i;
    a.ban[3]["lines"][0]["qty"] = want;
    QElapsedTimer e;
    e.start();
    app::chayNen(a.dongBo->day(3));  // every saved change pushes
    while (b.sl(3) != want && e.elapsed() < 10'000) cho(5);
    // B is looked at about every 5 ms, which bounds the precision. A change that has not shown
    // after 10 s is recorded with that time and so fails the run.
    times.append(e.elapsed());
  }
  std::sort(times.begin(), times.end());
  std::printf("lan_sync_bench: %d changes, B pulls every %d ms\n", changes, tick);
  std::printf("  change on A -> on B: median %lld ms, worst %lld ms (goal: worst under 1500 ms)\n",
              static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.last()));
  return times.last() < 1500 ? 0 : 1;
}
