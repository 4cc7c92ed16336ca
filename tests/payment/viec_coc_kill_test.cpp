// A terminal killed (kill -9) while a deposit take or refund waits for the back end's answer, or
// while its slip prints: at the next start the request is sent again under its id and settled,
// the back end holds the deposit (or its refund) once, and the slip prints once.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "may_in_gia.h"
#include "payment/viec_coc.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

namespace viec_coc_kill_thu {

class ViecCocKillTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir;
  QString file;
  MayInGia mayIn;      // the bill printer after the restart
  MayInGia mayImLang;  // a printer that never answers: the slip is under way when the kill comes

  void datMayIn(quint16 port) {
    std::shared_ptr<AppDb> db = AppDb::overFile(file);
    awaitTask(PrinterConfig::saveBill(db, Json{{"ip", "127.0.0.1"}, {"port", port}}));
    awaitTask(db->close());
  }
  int soCocCuaBan(qint64 ban) {
    int n = 0;
    for (const Json& d : awaitTask(khach->api.dsCoc())) n += d["table_no"] == Json(ban) ? 1 : 0;
    return n;
  }

 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    QVERIFY(mayIn.batDau());
    mayImLang.kichBan.truoc = MayInGia::TrangThai{std::nullopt, std::nullopt, std::nullopt};
    QVERIFY(mayImLang.batDau());
  }
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    file = dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + ".sqlite");
    mayIn.xoa();
    mayImLang.xoa();
  }

  void killedThenSettledAtStart_data() {
    QTest::addColumn<bool>("hoan");
    QTest::addColumn<bool>("khiIn");  // killed while the slip prints; else while the answer is awaited
    QTest::newRow("take, answer awaited") << false << false;
    QTest::newRow("take, slip printing") << false << true;
    QTest::newRow("refund, answer awaited") << true << false;
    QTest::newRow("refund, slip printing") << true << true;
  }
  void killedThenSettledAtStart() {
    QFETCH(bool, hoan);
    QFETCH(bool, khiIn);
    datMayIn(khiIn ? mayImLang.port() : mayIn.port());
    qint64 cocId = 0;
    for (const Json& d : awaitTask(khach->api.dsCoc()))
      if (d["table_no"] == Json(6)) cocId = d["id"].get<qint64>();
    QVERIFY(cocId > 0);
    const std::string path = hoan ? "/api/v1/deposits/" + std::to_string(cocId) + "/close" : "/api/v1/deposits";
    // Carried out at once, its answer held back for a minute.
    if (!khiIn) dev->slow(path, 60'000, 1);
    QStringList args{file, dir.filePath("prefs.json"), dev->url(), khach->token};
    args << (hoan ? QStringList{"dong", "6", QString::number(cocId), "200000"} : QStringList{"nhan", "4", "70000"});
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(VP_VIEC_CON, args);
    QVERIFY2(child.waitForStarted(), "child did not start");
    QStringList dong;
    auto doc = [&] {
      while (child.canReadLine()) dong << QString::fromUtf8(child.readLine()).trimmed();
    };
    if (khiIn) {
      // The answer came and the slip is on its way to a printer that never confirms.
      QVERIFY(QTest::qWaitFor([&] {
        doc();
        return dong.contains("P") && !mayImLang.ketNoi().isEmpty();
      }, 20'000));
    } else {
      QVERIFY(QTest::qWaitFor([&] { return dev->requestsTo(path, "POST").size() == 1; }, 20'000));
    }
    child.kill();  // SIGKILL
    QVERIFY(child.waitForFinished());
    doc();
    QVERIFY2(!dong.contains("E"), qPrintable(dong.join(' ')));
    // The next start, on a printer that works.
    datMayIn(mayIn.port());
    std::shared_ptr<AppDb> db = AppDb::overFile(file);
    app::setDb(db);
    if (khiIn) {
      // A terminal closed while the kept slip's printer settings are read prints nothing then.
      auto* gone = new ViecCoc({[db] { return db; }, [this] { return &khach->api; }});
      const QList<ViecCoc::Viec> truoc = awaitTask(gone->choIn());
      QCOMPARE(truoc.size(), 1);
      auto print = gone->inPhieu(truoc[0].req);
      delete gone;
      QCOMPARE(awaitTask(std::move(print)), std::optional<QString>());
    }
    ViecCoc viec({[db] { return db; }, [this] { return &khach->api; }});
    const QList<ViecCoc::KetQua> giai = awaitTask(viec.giaiQuyet());
    QCOMPARE(giai.size(), khiIn ? 0 : 1);
    if (!khiIn) QCOMPARE(giai[0].ket, ViecCoc::Ket::xong);
    const QList<ViecCoc::Viec> cho = awaitTask(viec.choIn());
    QCOMPARE(cho.size(), 1);
    QCOMPARE(awaitTask(viec.inPhieu(cho[0].req)), std::optional<QString>());
    QVERIFY(awaitTask(viec.tatCa()).isEmpty());
    QTRY_COMPARE(mayIn.dong().join('\n').count(hoan ? "PHIEU HOAN COC / DEPOSIT REFUND" : "PHIEU NHAN COC / DEPOSIT RECEIPT"), 1);
    if (hoan) QVERIFY(mayIn.dong().join('\n').contains("HC" + QString::number(100000 + cocId)));
    // The back end did it once: one deposit taken, or the deposit refunded.
    QCOMPARE(soCocCuaBan(hoan ? 6 : 4), hoan ? 0 : 1);
    const QList<Json> sent = dev->requestsTo(path, "POST");
    QCOMPARE(sent.size(), khiIn ? 1 : 2);
    for (const Json& r : sent) QCOMPARE(r["body"]["req_id"], sent[0]["body"]["req_id"]);
    app::setDb(nullptr);
    awaitTask(db->close());
  }
};
VP_TEST(ViecCocKillTest)
}  // namespace viec_coc_kill_thu

#include "viec_coc_kill_test.moc"
