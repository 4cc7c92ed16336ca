// The longest stall of the UI thread around the sales screen's catalog pulls, over a store of
// 5,000, 50,000 or 200,000 products served by the devserver: the first download into an empty
// store file (with the kitchen-printer refresh that ends it and the catalog's reload), then the
// periodic pull of changes with nothing changed, then with one price changed on the back end. The
// first download is followed by the look for missing product pictures, as in the program.
// A 1 ms timer on the UI loop notes the largest gap between its ticks, less the period, on the
// wall clock and in the UI thread's own CPU time (what it was busy with, whatever else the
// machine runs meanwhile).
// With --pictures the store's picture folder holds every product's picture before the sign-in, as
// on a terminal that downloaded them before.
// Usage: catalog_pull_bench [products] [pulls] [devserver binary] [--pictures]
//        (QT_QPA_PLATFORM=offscreen)
// Exits 1 when a pull fails or the UI thread is busy 16 ms or more at once.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "await_task.h"
#include "bench_dev.h"
#include "bench_man_hinh.h"
#include "bench_seed.h"
#include "bench_so_lieu.h"
#include "db/app_db.h"
#include "order/nhom_yeu_thich.h"
#include "pos_screen_thu.h"
#include "print/printer_config.h"
#include "sync/cau_hinh_quan.h"
#include "sync/anh_mon.h"
#include "sync/sync_service.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

namespace {

// Runs the loop for ms (the probe keeps ticking).
void cho(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// One price changed on the devserver's management side.
bool doiGia(ApiClient& client, const QString& url, qint64 variation, double price) {
  QNetworkRequest rq(QUrl(url + "/__dev/price"));
  rq.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  const QByteArray body = QByteArray::fromStdString(Json{{"variation_id", variation}, {"price", price}}.dump());
  QNetworkReply* r = client.ketNoi().post(rq, body);
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const bool ok = r->error() == QNetworkReply::NoError;
  r->deleteLater();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int products = argc > 1 ? std::atoi(argv[1]) : 50'000;
  const int pulls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const bool coAnh = qapp.arguments().contains(QStringLiteral("--pictures"));
  const QString bin = argc > 3 && argv[3][0] != '-' ? QString::fromLocal8Bit(argv[3])
                               : qEnvironmentVariable("VP_BIN_DIR", QStringLiteral(VP_BIN_DIR)) + "/vantiro-devserver";
  QTemporaryDir tmp;
  qputenv("APPDATA", (tmp.path() + "/appdata").toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();

  // The large store with no unread notice; the demo store maps every product to a kitchen
  // printer. The store file holds 12 favourite groups of 60 items.
  const QString seedPath = tmp.path() + "/seed.json";
  if (!viSeed(seedPath, products, true)) {
    std::fprintf(stderr, "cannot write the seed file\n");
    return 2;
  }
  BenchDev dev;
  if (!dev.start(bin, tmp.path() + "/server", {"--seed", seedPath, "--test-control"}, 600'000)) return 2;

  int rc = 0;
  {
    BenchKhach k(tmp.path(), dev.url());
    k.client.receiveTimeoutMs = 600'000;
    auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
    // 12 favourite groups of 60 items each (applying them walks every item at each reload).
    NhomYeuThich yeuThich;
    for (int g = 0; g < 12; ++g) {
      NhomMon nhom{QStringLiteral("Favourites %1").arg(g + 1), {}};
      for (int k = 0; k < 60; ++k) nhom.mon.them(QString::number(1 + (g * 977 + k * 131) % products));
      yeuThich.nhom << nhom;
    }
    awaitTask(db->setSetting(QStringLiteral("mon_yeu_thich"), yeuThich.sangJson()));
    // The services as start-up makes them: the download ends with the kitchen-printer refresh.
    // The product pictures of the store, as the program keeps them: after the first download the
    // missing ones are found among every product's and the first of them downloaded.
    AnhMon anh(k.client, [&tmp] { return tmp.path() + "/pictures"; });
    app::datAnhMon(&anh);
    awaitTask(k.session.setStore(1, std::nullopt, std::nullopt));  // the pictures are a store's
    if (coAnh && k.session.businessId()) {
      // A terminal that downloaded every picture before: the folder holds one whole picture a
      // product (the look for missing ones reads each file's first and last bytes).
      const QString thuMuc = awaitTask(anh.mo(*k.session.businessId(), *k.session.franchiseId()));
      QByteArray png;
      {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
      }
      for (int i = 1; i <= products; ++i) {
        QFile f(thuMuc + QStringLiteral("/demo-%1.png").arg(i));
        if (f.open(QIODevice::WriteOnly)) f.write(png);
      }
      std::printf("picture folder holds %d files\n", products);
    }
    auto sync = std::make_shared<SyncService>(k.api, db, k.session, &anh);
    sync->lamMoiMayIn = [&k, db]() -> QCoro::Task<> {
      auto job = PrinterConfig::pullFromServer(k.api, db);
      co_await job;
    };
    app::datApi(&k.api);
    app::setDb(db);
    app::datSession(&k.session);
    app::datSync(sync);
    app::setCauHinh(std::make_shared<CauHinhQuan>(k.api, db));
    k.session.setDaDangNhap(true);

    QWidget window;
    window.resize(1280, 800);
    auto* screen = new PosScreen(&window);
    screen->resize(1280, 800);
    window.show();
    PosScreenThu t(screen);
    DoKet probe;

    // 1. The first download, which the screen starts by itself, to the reloaded catalog.
    QElapsedTimer clock;
    clock.start();
    // Measured from the start of the download (the screen's own first layout and paint are not
    // part of it).
    while (!sync->dangKeo() && clock.elapsed() < 600'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const bool started = sync->dangKeo();
    if (!started) std::fprintf(stderr, "the first download did not start\n");
    const qint64 batDauKeo = clock.elapsed();
    probe.batDau();
    while (started && clock.elapsed() < 600'000) {
      if (!sync->dangKeo() && !t.dangTaiMon() && !t.catalogBan().dsNhom.isEmpty()) break;
      cho(5);
    }
    const double firstS = (clock.elapsed() - batDauKeo) / 1000.0;
    cho(500);  // what follows the reload (search index, customers)
    // The look for missing pictures, up to the first picture's download.
    for (QElapsedTimer w; !w.isValid() || (!anh.dangTai() && !anh.ketQuaCuoi() && w.elapsed() < 120'000);) {
      if (!w.isValid()) w.start();
      cho(5);
    }
    cho(300);
    const auto [firstMs, firstCpu] = probe.dung();
    const int soMon = int(t.catalogBan().dsMonTatCa().size());
    const int soMap = int(awaitTask(PrinterConfig::loadProductMap(db)).size());
    if (!started || soMon == 0) rc = 1;

    // 2. The periodic pull, nothing changed; 3. the same after one price change.
    struct Pha {
      std::vector<double> wall, cpu, s;
    } unchanged, changed;
    for (int round = 0; round < 2 * pulls; ++round) {
      const bool doi = round >= pulls;
      if (doi && !doiGia(k.client, dev.url(), 1 + round, 12'345.0 + round)) rc = 1;
      cho(doi ? 1100 : 100);  // the back end's change stamp lies a second ahead
      clock.restart();
      probe.batDau();
      try {
        awaitTask(t.keoThayDoiTuWeb());
      } catch (...) {
        rc = 1;
      }
      const double s = clock.elapsed() / 1000.0;
      cho(300);
      const auto [wall, cpu] = probe.dung();
      Pha& pha = doi ? changed : unchanged;
      pha.wall.push_back(wall);
      pha.cpu.push_back(cpu);
      pha.s.push_back(s);
    }

    std::printf("products %d, catalog items %d, favourite tabs %d, product map entries %d\n", products, soMon,
                int(t.catalogBan().dsNhomYeuThich.size()), soMap);
    std::printf("longest UI-thread stall: wall clock / busy (its CPU time)\n");
    std::printf("first download and reload (%.1f s)            %8.1f / %6.1f ms\n", firstS, firstMs, firstCpu);
    const auto in = [pulls](const char* ten, const Pha& p) {
      std::printf("pull, %-18s (median %.2f s) %8.1f / %6.1f ms  (medians %.1f / %.1f, %d pulls)\n", ten,
                  phanVi(p.s, 0.5), phanVi(p.wall, 1), phanVi(p.cpu, 1), phanVi(p.wall, 0.5), phanVi(p.cpu, 0.5),
                  pulls);
    };
    in("nothing changed", unchanged);
    in("one price changed", changed);
    std::printf("goal: the UI thread never busy 16 ms or more at once\n");
    if (std::max({firstCpu, phanVi(unchanged.cpu, 1), phanVi(changed.cpu, 1)}) >= 16.0) rc = rc ? rc : 1;

    screen->roiKhoi();
    app::setCauHinh(nullptr);
    app::datSync(nullptr);
    app::datSession(nullptr);
    app::setDb(nullptr);
    app::datApi(nullptr);
    app::datAnhMon(nullptr);
    awaitTask(db->close());
    Config::setPrefs(nullptr);
  }
  return rc;
}
