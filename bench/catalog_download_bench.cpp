// Downloads a large catalog from the devserver into an empty database file and prints the time
// of the network part and of the local part (decoding and writing), the rows written and the
// peak memory.
// Usage: catalog_download_bench [products] [devserver binary]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "await_task.h"
#include "bench_dev.h"
#include "bench_seed.h"
#include "db/app_db.h"
#include "sync/doc_thuc_don.h"
#include "sync/sync_service.h"
#include "sync/tien_do.h"

namespace {

// Peak resident memory of this process in kB.
qint64 vmHwmKb() {
  // The kernel gives the figure as text: "VmHWM:   204800 kB" loses its six-character label, is
  // trimmed, and its first word gives 204800. The result is -1 when the file can't be opened or
  // has no such line.
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int products = argc > 1 ? std::atoi(argv[1]) : 50'000;
  // The environment variable VP_BIN_DIR wins over the folder compiled in under the same name.
  const QString bin = argc > 2 ? QString::fromLocal8Bit(argv[2])
                               : qEnvironmentVariable("VP_BIN_DIR", QStringLiteral(VP_BIN_DIR)) + "/vantiro-devserver";
  QTemporaryDir tmp;
  qputenv("APPDATA", (tmp.path() + "/appdata").toUtf8());

  const QString seedPath = tmp.path() + "/seed.json";
  // Exit code 2 means the set-up failed; 1 is kept for a download that ran but didn't add up.
  if (!viSeed(seedPath, products)) {
    std::fprintf(stderr, "cannot write the seed file\n");
    return 2;
  }
  QElapsedTimer t;
  // Started before the server, so the printed seconds cover its start and the loading of the seed.
  t.start();
  BenchDev dev;
  if (!dev.start(bin, tmp.path() + "/server", {"--seed", seedPath}, 300'000)) return 2;
  const QString url = dev.url();
  std::printf("devserver seeded and listening on %s after %.1f s\n", qPrintable(url), t.elapsed() / 1000.0);

  int rc = 0;
  {
    // Declared in an inner block, so the client, the database handle and the sync service are
    // destroyed while the devserver is still running. The sync service, made last, goes first,
    // before the api and session it was given.
    BenchKhach k(tmp.path(), url);
    k.client.receiveTimeoutMs = 300'000;
    PosApi& api = k.api;
    Session& session = k.session;
    const QString& token = k.token;
    const qint64 location = k.location;

    auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
    awaitTask(db->getSetting("open"));  // the file exists before the measure
    SyncService sync(api, db, session, nullptr);

    QElapsedTimer clock;
    // -1 means the stage was never seen, which fails the run at the end.
    qint64 lastByte = -1, firstRow = -1;
    // Connected before the clock starts and the pull begins, so no stage change of this pull is
    // missed.
    QObject::connect(&tien_do::tienDoThucDon(), &TienDoNotifier::changed, [&] {
      const auto& v = tien_do::tienDoThucDon().value();
      if (!v) return;
      // Overwritten at each notice of the download stage, so the last one stands; firstRow below
      // keeps its first notice instead.
      if (v->chang == ChangTai::taiDanhMuc) lastByte = clock.nsecsElapsed();
      if (v->chang == ChangTai::ghiVaoMay && firstRow < 0) firstRow = clock.nsecsElapsed();
    });
    clock.start();
    const KetQuaKeo r = awaitTask(sync.pull());
    const qint64 total = clock.nsecsElapsed();
    // Read before the checks below: the peak never falls, and the second download and parse would
    // raise it.
    const qint64 peakKb = vmHwmKb();

    const qint64 rows = awaitTask(db->tatCaSanPham()).size() + awaitTask(db->tatCaBienThe()).size() +
                        awaitTask(db->tatCaKhach()).size();
    // The size of the answer and the times of parsing it and of reading its rows alone, after
    // the measure.
    qint64 replyBytes = 0, parseNs = 0, docNs = 0;
    {
      // The catalog is asked for again because the pull doesn't hand out its raw reply; neither
      // this request nor the parsing counts in the total.
      QNetworkRequest req(QUrl(url + "/api/v1/catalog?type=all&location_id=" + QString::number(location)));
      req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
      QNetworkReply* reply = k.client.ketNoi().get(req);
      QEventLoop loop;
      QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
      loop.exec();
      const QByteArray body = reply->readAll();
      replyBytes = body.size();
      reply->deleteLater();
      QElapsedTimer p;
      p.start();
      // With exceptions off, malformed JSON gives a discarded value instead of throwing, and the
      // time is then set to -1.
      const Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
      parseNs = parsed.is_discarded() ? -1 : p.nsecsElapsed();
      p.restart();
      // Works from the raw bytes, not from the value parsed above, so the two times are separate
      // measures and not steps to be added.
      const auto rowsRead = doc_thuc_don::doc(body);
      docNs = rowsRead ? p.nsecsElapsed() : -1;
    }

    const double ms = 1e6;
    std::printf("catalog reply            %10.1f MB\n", replyBytes / 1048576.0);
    std::printf("received                 %10d products, %d variations, %d customers\n", r.mon, r.bienThe, r.khach);
    std::printf("rows in the database     %10lld\n", static_cast<long long>(rows));
    std::printf("total                    %10.1f ms\n", total / ms);
    std::printf("network (to last byte)   %10.1f ms\n", lastByte / ms);
    // With the last byte at 6,000 ms, the first row at 6,500 and the end at 9,000, local is 3,000
    // ms: 500 of decoding and 2,500 of writing.
    std::printf("local (decode + write)   %10.1f ms\n", (total - lastByte) / ms);
    std::printf("  of which decode        %10.1f ms (last byte to first row)\n", (firstRow - lastByte) / ms);
    std::printf("  of which write         %10.1f ms (first row to the end)\n", (total - firstRow) / ms);
    std::printf("peak memory (VmHWM)      %10.1f MB (at the end of the download)\n", peakKb / 1024.0);
    std::printf("JSON parse of the reply  %10.1f ms (alone, measured afterwards)\n", parseNs / ms);
    std::printf("rows read from the reply %10.1f ms (alone, measured afterwards)\n", docNs / ms);
    // The rows stored must equal the products, variations and customers the pull reported, and
    // both stages must have been seen, or the split above means nothing.
    if (rows != r.mon + r.bienThe + r.khach || lastByte < 0 || firstRow < 0) rc = 1;
    awaitTask(db->close());
    Config::setPrefs(nullptr);
  }
  return rc;
}
