// The print service against a fake printer on 127.0.0.1: the status protocol as a table of
// printer scripts, what is learned and kept, the waits, several jobs at once and the bill
// printer of either kind.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "may_in_gia.h"
#include "print/print_service.h"
#include "print/tra_loi_may_in.h"
#include "test_registry.h"
#include "theo_toc_do.h"

// Each test runs a real PrintService over loopback TCP and checks both ends: the error text that
// comes back, and the questions and bytes the fake printer recorded. The printer's answers are
// scripted through kichBan before a job is sent. One database serves the whole class; init()
// blanks the three stored memories, starts a printer and calls moi(), which builds a service with
// short waits over that database. A test that calls moi() again therefore plays a program restart.
// Work that may finish after the send has returned, such as storing a setting, is checked with the
// QTRY macros.
Q_DECLARE_METATYPE(std::optional<quint8>)

namespace {

using TT = MayInGia::TrangThai;
using Opt = std::optional<quint8>;

// Compared as a whole string, so a change to the service's wording has to be made here too.
const QString kKhongTraLoi = QStringLiteral(
    "the printer is not answering (busy, stuck, or still holding another connection) — the ticket was NOT sent; check the "
    "printer, then print again");

// Shortened waits, so that rows with a silent printer end within a fraction of a second. They are
// assigned to hen after the service is built, and a test that builds its own service must assign
// them again.
ThoiGianIn nhanh() {
  ThoiGianIn t;
  t.ketNoi = 2000;
  t.hoiDaBiet = 150;
  t.hoiChuaBiet = 100;
  t.eot4 = 100;
  t.gsThem = 100;
  t.xacNhanGoc = 400;
  t.xacNhanToiDa = 2000;
  t.eot2SauIn = 150;
  t.eot4SauIn = 100;
  t.hang = 150;
  t.modelFw = 100;
  t.dong = 500;
  return t;
}

// Port 0 lets the system pick a free port; once the server is closed nobody listens there and a
// connection is refused. The number is read before close() because serverPort() gives 0 for a
// server that is not listening.
quint16 congDong() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

// The number is the code of the letter after GS I: 66 is B, 67 is C, 65 is A. In the status table
// these questions follow a job that was confirmed; rows that end in an error, and the silent
// printer, do not get them.
const QStringList kDanhTinh{"gsI66", "gsI67", "gsI65"};

}  // namespace

class PrintServiceTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // The service gets it through a lambda holding its own copy of this pointer, so a live service
  // keeps the database alive. cleanup() has already dropped the service when cleanupTestCase()
  // closes it.
  std::shared_ptr<AppDb> db_;
  dbt::Clock clock_;
  std::unique_ptr<PrintService> svc_;
  std::unique_ptr<MayInGia> printer_;

  // What the old service held in memory, such as khongBaoMoi, is gone afterwards; what it stored
  // in the settings is still there.
  void moi() {
    svc_ = std::make_unique<PrintService>([db = db_] { return db; }, clock_.fn());
    svc_->hen = nhanh();
  }
  // No value means the job went out without an error, otherwise the text is the reason. Jobs with
  // a zero byte need their length spelled out, as in statusProtocol(), where the 12 bytes end in
  // GS V 0.
  std::optional<QString> gui(const QByteArray& job = QByteArray("\x1b@hello\n", 8)) {
    return awaitTask(svc_->send(QStringLiteral("127.0.0.1"), printer_->port(), job));
  }
  QString key() const { return QStringLiteral("127.0.0.1:%1").arg(printer_->port()); }
  std::optional<QString> setting(const char* k) { return awaitTask(db_->getSetting(k)); }

 private slots:
  // One database for the class (creating one costs more than the tests); every test starts
  // with empty printer memories and a new printer on a new port.
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + QStringLiteral("/print_service.sqlite")); }
  void cleanupTestCase() {
    awaitTask(db_->close());
    db_.reset();
  }
  void init() {
    // The memories are keyed by address and port, and the system may hand out a port that an
    // earlier test used. An entry left behind would then change which questions the new printer is
    // asked.
    for (const char* k : {PrintService::kCachHoi, MocMayIn::kKhoa, DanhTinhMayIn::kKhoa}) awaitTask(db_->setSetting(k, ""));
    printer_ = std::make_unique<MayInGia>();
    printer_->kichBan.hang = QByteArray("Fake");  // identity questions answered at once
    printer_->kichBan.model = QByteArray("P1");
    printer_->kichBan.fw = QByteArray("1.0");
    QVERIFY(printer_->batDau());
    moi();
  }
  void cleanup() {
    svc_.reset();
    printer_.reset();
  }

  // TT holds the replies to DLE EOT 2, DLE EOT 4 and GS r, in that order; Opt() is no reply and
  // TT{} a healthy printer that answers all three. The hoi column fixes the sequence: eot2, then
  // eot4 if eot2 got a valid reply, then gs. After the job, gs confirms if it answered before,
  // otherwise eot2 does. A silent printer gets the job with no question after it.
  void statusProtocol_data() {
    QTest::addColumn<TT>("truoc");
    QTest::addColumn<std::optional<TT>>("sau");
    QTest::addColumn<QString>("ketQua");  // "" printed
    QTest::addColumn<QString>("cach");
    QTest::addColumn<bool>("gui");         // the job reached the printer
    QTest::addColumn<QStringList>("hoi");
    const QString dung = QStringLiteral("printer stopped while printing — %1; the ticket may be incomplete");
    QTest::newRow("silent: printed without confirmation")
        << TT{Opt(), Opt(), Opt()} << std::optional<TT>() << "" << "khong" << true << QStringList{"eot2", "gs"};
    QTest::newRow("DLE EOT only") << TT{0x12, 0x12, Opt()} << std::optional<TT>() << "" << "eot" << true
                                  << QStringList{"eot2", "eot4", "gs", "eot2"} + kDanhTinh;
    QTest::newRow("GS r only") << TT{Opt(), Opt(), 0x00} << std::optional<TT>() << "" << "gs" << true
                               << QStringList{"eot2", "gs", "gs"} + kDanhTinh;
    // cachHoi() reports "eot" for this printer although the stored text is "eot+gs", as
    // learnedPrinterThatStopsAnsweringGetsNothing() shows.
    QTest::newRow("both, reported as eot") << TT{} << std::optional<TT>() << "" << "eot" << true
                                           << QStringList{"eot2", "eot4", "gs", "gs"} + kDanhTinh;
    QTest::newRow("0x00 is no DLE EOT reply but a GS r one")
        << TT{0x00, 0x00, 0x00} << std::optional<TT>() << "" << "gs" << true << QStringList{"eot2", "gs", "gs"} + kDanhTinh;
    // 0x80 has bit 7 set and lacks bits 1 and 4, so it is no DLE EOT reply. The first question
    // thus counts as unanswered, eot4 is never asked, and the printer is learned as one that
    // answers GS r.
    QTest::newRow("stray bytes before the reply are skipped")
        << TT{0x80, 0x12, 0x00} << std::optional<TT>() << "" << "gs" << true << QStringList{"eot2", "gs", "gs"} + kDanhTinh;
    // 0x16 is the healthy 0x12 plus the cover bit 0x04. The other two questions are still asked,
    // so the method is learned even though the job is held back.
    QTest::newRow("cover open before printing") << TT{0x16, 0x12, 0x00} << std::optional<TT>() << "not printed — cover is open"
                                                << "eot" << false << QStringList{"eot2", "eot4", "gs"};
    QTest::newRow("paper sensor") << TT{0x12, 0x72, 0x00} << std::optional<TT>() << "not printed — out of paper" << "eot"
                                  << false << QStringList{"eot2", "eot4", "gs"};
    // 0x52 is 0x12 plus 0x40. In the reply to eot2 that bit is an error; in the reply to eot4 the
    // same byte means no paper, as reasonsFromStatusBytes_data() has it.
    QTest::newRow("printer error") << TT{0x52, 0x12, Opt()} << std::optional<TT>() << "not printed — printer error" << "eot"
                                   << false << QStringList{"eot2", "eot4", "gs"};
    QTest::newRow("out of paper by GS r") << TT{Opt(), Opt(), 0x0C} << std::optional<TT>() << "not printed — out of paper"
                                          << "gs" << false << QStringList{"eot2", "gs"};
    QTest::newRow("GS r 0x0C after printing") << TT{} << std::optional<TT>(TT{0x12, 0x12, 0x0C}) << dung.arg("out of paper")
                                              << "eot" << true << QStringList{"eot2", "eot4", "gs", "gs"};
    // The confirming gs gets no reply, so eot2 and eot4 are asked once more just to find the
    // reason. The row above needs neither, since its GS r reply already names the paper.
    QTest::newRow("no GS r after printing, DLE EOT says why")
        << TT{} << std::optional<TT>(TT{0x16, 0x12, Opt()}) << dung.arg("cover is open") << "eot" << true
        << QStringList{"eot2", "eot4", "gs", "gs", "eot2", "eot4"};
    QTest::newRow("gs printer does not confirm")
        << TT{Opt(), Opt(), 0x00} << std::optional<TT>(TT{Opt(), Opt(), Opt()})
        << "the printer did not confirm the ticket was printed (out of paper, cover open or not answering?) — check the printer"
        << "gs" << true << QStringList{"eot2", "gs", "gs"};
    QTest::newRow("eot printer does not confirm")
        << TT{0x12, 0x12, Opt()} << std::optional<TT>(TT{Opt(), Opt(), Opt()})
        << "the printer did not confirm it received the ticket — check the printer, then print again" << "eot" << true
        << QStringList{"eot2", "eot4", "gs", "eot2"};
    QTest::newRow("eot printer reports paper out after the job")
        << TT{0x12, 0x12, Opt()} << std::optional<TT>(TT{0x32, 0x12, Opt()}) << dung.arg("out of paper") << "eot" << true
        << QStringList{"eot2", "eot4", "gs", "eot2"};
  }
  void statusProtocol() {
    QFETCH(TT, truoc);
    QFETCH(std::optional<TT>, sau);
    QFETCH(QString, ketQua);
    QFETCH(QString, cach);
    QFETCH(bool, gui);
    QFETCH(QStringList, hoi);
    printer_->kichBan.truoc = truoc;
    printer_->kichBan.sau = sau;
    const QByteArray job("\x1b@Pho bo\n\x1dV\x00", 12);
    // The fetched column gui hides the method of that name, hence this->.
    const std::optional<QString> r = this->gui(job);
    QCOMPARE(r.value_or(QString()), ketQua);
    QCOMPARE(svc_->cachHoi("127.0.0.1", printer_->port()).value_or(QString()), cach);
    // The count is awaited first, because the next line indexes the first connection.
    QTRY_COMPARE(printer_->ketNoi().size(), 1);
    QTRY_COMPARE(printer_->ketNoi()[0].hoi, hoi);
    QTRY_COMPARE(printer_->duLieu(), gui ? job : QByteArray());
    QCOMPARE(svc_->khongBaoMoi.contains(key()), cach == QLatin1String("khong"));
  }

  void silentPrinterIsAskedAgainAfterTenMinutes() {
    printer_->kichBan.truoc = TT{Opt(), Opt(), Opt()};
    QCOMPARE(gui(), std::nullopt);
    QCOMPARE(gui(), std::nullopt);
    // Ten minutes are 600,000 ms, so one more second puts the clock past the limit. The second job
    // came within it and was sent with no question at all.
    clock_.set(clock_.now() + 601'000);
    QCOMPARE(gui(), std::nullopt);
    QTRY_COMPARE(printer_->ketNoi().size(), 3);
    QCOMPARE(printer_->ketNoi()[0].hoi, QStringList({"eot2", "gs"}));
    QCOMPARE(printer_->ketNoi()[1].hoi, QStringList());
    QCOMPARE(printer_->ketNoi()[2].hoi, QStringList({"eot2", "gs"}));
    QTRY_COMPARE(printer_->duLieu().count("hello"), 3);
    // A silent printer is never stored, so it is asked again after a restart.
    QCOMPARE(setting(PrintService::kCachHoi), QString());
  }

  void learnedPrinterThatStopsAnsweringGetsNothing() {
    QCOMPARE(gui(), std::nullopt);  // learns "eot+gs"
    QTRY_COMPARE(setting(PrintService::kCachHoi), QString("{\"%1\":\"eot+gs\"}").arg(key()));
    printer_->kichBan.truoc = TT{Opt(), Opt(), Opt()};
    printer_->xoa();
    // A printer known to answer is asked three rounds of eot2 and gs before the job is given up.
    // It must not be marked as silent either, or the next job would be sent to it blindly.
    QCOMPARE(gui(), kKhongTraLoi);
    QTRY_COMPARE(printer_->ketNoi().size(), 1);
    QTRY_COMPARE(printer_->ketNoi()[0].hoi, QStringList({"eot2", "gs", "eot2", "gs", "eot2", "gs"}));
    QCOMPARE(printer_->duLieu(), QByteArray());
    QVERIFY(!svc_->khongBaoMoi.contains(key()));
    // The method survives a restart (a new service over the same database).
    moi();
    printer_->kichBan.truoc = TT{};
    printer_->xoa();
    QCOMPARE(gui(), std::nullopt);
    QTRY_COMPARE(printer_->ketNoi().size(), 1);
    // Known: no GS r question to learn, and its identity was read less than 7 days ago.
    QTRY_COMPARE(printer_->ketNoi()[0].hoi, QStringList({"eot2", "eot4", "gs"}));
  }

  // The wait is 5,000 ms plus one for every 20 whole bytes, capped at 20,000. So 19 bytes add
  // nothing, 20 add 1, 100,000 add 5,000, and 300,000 add 15,000, which just reaches the cap.
  void confirmationWaitGrowsWithTheJob_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("ms");
    QTest::newRow("empty") << qint64(0) << 5000;
    QTest::newRow("19 bytes") << qint64(19) << 5000;
    QTest::newRow("20 bytes") << qint64(20) << 5001;
    QTest::newRow("100,000 bytes") << qint64(100000) << 10000;
    QTest::newRow("300,000 bytes") << qint64(300000) << 20000;
    QTest::newRow("400,000 bytes") << qint64(400000) << 20000;
  }
  void confirmationWaitGrowsWithTheJob() {
    QFETCH(qint64, bytes);
    QFETCH(int, ms);
    QCOMPARE(PrintService::choXacNhanMs(bytes), ms);
  }

  void largeJobArrivesWhole() {
    QByteArray job = "\x1b@" + QByteArray(300000, 'x') + "\n";
    QCOMPARE(gui(job), std::nullopt);
    // Compared without waiting: a confirmed job has been read to its last byte.
    QCOMPARE(printer_->duLieu(), job);
  }

  // A printer that answers every status question more than once and reads slowly: a spare
  // answer never counts as the confirmation (the job is confirmed only once the printer took
  // every byte), and the connection is never closed while answers still come in, since the
  // reset that follows drops the printer's unread tail.
  void jobConfirmedOnlyWhenEveryByteWasTaken_data() {
    QTest::addColumn<TT>("truoc");
    QTest::addColumn<int>("lan");     // answers per status question
    QTest::addColumn<int>("treLap");  // ms between them
    QTest::addColumn<int>("doc");     // bytes the printer reads every 10 ms
    QTest::addColumn<qint64>("size");
    QTest::newRow("DLE EOT and GS r, 40-line ticket") << TT{} << 2 << 0 << 4096 << qint64(170385);
    QTest::newRow("GS r only") << TT{Opt(), Opt(), 0x00} << 2 << 0 << 4096 << qint64(170385);
    QTest::newRow("DLE EOT only") << TT{0x12, 0x12, Opt()} << 2 << 0 << 4096 << qint64(170385);
    QTest::newRow("silent") << TT{Opt(), Opt(), Opt()} << 1 << 0 << 4096 << qint64(170385);
    QTest::newRow("GS r only, repeats come late") << TT{Opt(), Opt(), 0x00} << 3 << 200 << 2048 << qint64(170385);
    // At 2,048 bytes every 10 ms these 262,144 bytes take 128 reads, about 1.3 seconds, while each
    // question is answered three times 200 ms apart. Spare answers thus keep arriving long before
    // the job has been taken.
    QTest::newRow("both, repeats come late, largest relayed job") << TT{} << 3 << 200 << 2048 << qint64(262144);
  }
  void jobConfirmedOnlyWhenEveryByteWasTaken() {
    QFETCH(TT, truoc);
    QFETCH(int, lan);
    QFETCH(int, treLap);
    QFETCH(int, doc);
    QFETCH(qint64, size);
    // The replacement listens on a port of its own, and both gui() and key() ask for the port at
    // each call, so they follow it.
    printer_.reset();
    printer_ = std::make_unique<MayInGia>();
    printer_->noiDanhTinh();
    printer_->kichBan.truoc = truoc;
    printer_->kichBan.soLanTraLoi = lan;
    printer_->kichBan.treLapMs = treLap;
    printer_->docCham = doc;
    QVERIFY(printer_->batDau());
    svc_->hen.xacNhanToiDa = 6000;
    const QByteArray tail("\n\x1dV\x00", 4);
    // ESC @ takes 2 bytes and the tail 4, so the filler brings the job to exactly size: 170,379
    // for 170,385.
    const QByteArray job = "\x1b@" + QByteArray(size - 2 - tail.size(), 'x') + tail;
    // False for the silent row: with nothing to confirm the job, its bytes may still be on their
    // way when gui() returns, so they are awaited further down instead.
    const bool xacNhan = truoc.eot2 || truoc.gs;
    for (int i = 0; i < 2; ++i) {  // learning the method, then with it known
      printer_->xoa();
      QCOMPARE(gui(job), std::nullopt);
      // Confirmed: the printer has read the whole job by now.
      if (xacNhan) QCOMPARE(printer_->duLieu().size(), job.size());
      QTRY_COMPARE(printer_->ketNoi().size(), 1);
      QTRY_COMPARE_WITH_TIMEOUT(printer_->duLieu().size(), job.size(), 6000);
      QTRY_VERIFY(printer_->ranh());  // the connection closed: late repeats find it gone
      QCOMPARE(printer_->duLieu(), job);
      QCOMPARE(printer_->dong().last(), QString("[cut]"));
    }
  }

  // A printer that takes a job more slowly than the longest confirmation wait has not failed:
  // the wait counts from the last byte it took, whichever questions it answers. One that jams
  // halfway may have printed part of the job: its reason is told apart from one that never got
  // the job (a fault before the job, no printer at all).
  void slowOrJammedPrinter_data() {
    QTest::addColumn<TT>("truoc");
    QTest::addColumn<qint64>("docToiDa");  // bytes taken before the printer jams; 0: never jams
    QTest::addColumn<bool>("coMay");
    QTest::addColumn<QString>("ketQua");   // "" printed
    QTest::addColumn<bool>("khongRo");
    // Two wordings: printers that answer GS r are told about printing, the others, the silent one
    // included, about receiving. khongRo is what separates a job that may be partly on paper from
    // one that never left.
    const QString gsKhong =
        "the printer did not confirm the ticket was printed (out of paper, cover open or not answering?) — check the printer";
    const QString eotKhong = "the printer did not confirm it received the ticket — check the printer, then print again";
    const struct {
      const char* ten;
      TT tt;
      QString khong;
    } cach[] = {{"DLE EOT and GS r", TT{}, gsKhong},
                {"GS r only", TT{Opt(), Opt(), 0x00}, gsKhong},
                {"DLE EOT only", TT{0x12, 0x12, Opt()}, eotKhong},
                {"silent", TT{Opt(), Opt(), Opt()}, eotKhong}};
    for (const auto& c : cach) {
      QTest::addRow("%s, slow", c.ten) << c.tt << qint64(0) << true << "" << false;
      // The printer stops taking bytes after 16,384, a quarter of the smallest job sent here.
      QTest::addRow("%s, jams halfway", c.ten) << c.tt << qint64(16384) << true << c.khong << true;
    }
    QTest::newRow("cover open before the job") << TT{0x16, 0x12, 0x00} << qint64(0) << true << "not printed — cover is open"
                                               << false;
    QTest::newRow("no printer") << TT{} << qint64(0) << false << "cannot connect" << false;
  }
  void slowOrJammedPrinter() {
    QFETCH(TT, truoc);
    QFETCH(qint64, docToiDa);
    QFETCH(bool, coMay);
    QFETCH(QString, ketQua);
    QFETCH(bool, khongRo);
    printer_.reset();
    printer_ = std::make_unique<MayInGia>();
    printer_->noiDanhTinh();
    printer_->kichBan.truoc = truoc;
    printer_->docCham = 1024;  // about 100 KB a second
    printer_->docToiDa = docToiDa;
    QVERIFY(printer_->batDau());
    const quint16 port = coMay ? printer_->port() : congDong();
    // The job takes about three times the longest confirmation wait to be taken.
    svc_->hen.xacNhanGoc = theoTocDo(100);
    svc_->hen.xacNhanToiDa = theoTocDo(200);
    const QByteArray tail("\n\x1dV\x00", 4);
    // With a factor of 1 the body is 65,536 bytes, which at 1,024 every 10 ms is 64 reads or about
    // 640 ms. A wait counted from the start of the job would run out and fail the slow rows.
    const QByteArray job = "\x1b@" + QByteArray(64 * 1024 * heSoCham(), 's') + tail;
    const KetQuaGui r = awaitTask(svc_->guiViec("127.0.0.1", port, job));
    QCOMPARE(r.loi.value_or(QString()), ketQua);
    QCOMPARE(r.khongRo, khongRo);
    if (ketQua.isEmpty()) {
      QCOMPARE(printer_->duLieu(), job);
      QCOMPARE(printer_->dong().last(), QString("[cut]"));
    }
  }

  void identityIsReadOnceAndTrimmed() {
    printer_->kichBan.hang = QByteArray("EPSON");
    printer_->kichBan.model = QByteArray("TM-T82 \x01");
    printer_->kichBan.fw.reset();
    QCOMPARE(gui(), std::nullopt);
    QTRY_VERIFY(setting(DanhTinhMayIn::kKhoa).has_value());
    const Json e = awaitTask(svc_->danhTinh().lay("127.0.0.1", printer_->port()));
    QCOMPARE(e.value("hang", ""), "EPSON");
    QCOMPARE(e.value("model", ""), "TM-T82");
    // The question got no answer, yet the key is stored with an empty text. The "?" fallback makes
    // a missing key fail here.
    QCOMPARE(e.value("fw", "?"), "");
    printer_->xoa();
    QCOMPARE(gui(), std::nullopt);
    QTRY_COMPARE(printer_->ketNoi().size(), 1);
    QVERIFY(!printer_->ketNoi()[0].hoi.contains("gsI66"));  // read less than 7 days ago
  }

  void replyReaderBlocks() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(2000));
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket* peer = server.nextPendingConnection();
    TraLoiMayIn r(client);
    // An answer that arrives while the command is written counts; stray text before it not.
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
      const QByteArray cmd = peer->readAll();
      // The text counts from the underscore to the zero byte and is trimmed, which leaves "Brand
      // X".
      if (cmd.endsWith("B")) peer->write(QByteArray("noise_  Brand X \0", 17));
      if (cmd.endsWith("C")) peer->write(QByteArray("_only", 5));  // no NUL
      if (cmd.endsWith("A")) peer->write(QByteArray("_ \x01\x02 \0", 7));
    });
    QCOMPARE(awaitTask(r.hoiChuoi(QByteArray("\x1dIB"), 500)), QString("Brand X"));
    QCOMPARE(awaitTask(r.hoiChuoi(QByteArray("\x1dIC"), 150)), std::nullopt);
    // Blanks and control characters alone are no answer. The unfinished "_only" of the previous
    // question must be gone too, or it would be joined to this reply and give a text.
    QCOMPARE(awaitTask(r.hoiChuoi(QByteArray("\x1dIA"), 500)), std::nullopt);
    // A status byte: bytes failing the test are dropped.
    peer->write(QByteArray("\x01\x90\x12", 3));
    // 0x01 fails on bit 0 and 0x90 on bit 7, so the wait goes on to 0x12.
    QCOMPARE(awaitTask(r.cho(500, TraLoiMayIn::hopEot)), std::optional<quint8>(0x12));
    QCOMPARE(awaitTask(r.cho(100, TraLoiMayIn::hopGs)), std::nullopt);
  }

  void reasonsFromStatusBytes_data() {
    QTest::addColumn<std::optional<quint8>>("s2");
    QTest::addColumn<std::optional<quint8>>("s4");
    QTest::addColumn<std::optional<quint8>>("g");
    QTest::addColumn<QString>("eot");
    QTest::addColumn<QString>("gs");
    QTest::newRow("all well") << Opt(0x12) << Opt(0x12) << Opt(0x00) << "" << "";
    // 0x36 carries both the cover bit 0x04 and the paper bit 0x20; the cover is reported. GS r
    // knows nothing of covers, so its reason stays the paper.
    QTest::newRow("cover wins over paper") << Opt(0x36) << Opt(0x72) << Opt(0x0C) << "cover is open" << "out of paper";
    QTest::newRow("paper") << Opt(0x32) << Opt() << Opt(0x04) << "out of paper" << "out of paper";
    QTest::newRow("error") << Opt(0x52) << Opt() << Opt(0x08) << "printer error" << "out of paper";
    QTest::newRow("roll sensor only") << Opt() << Opt(0x52) << Opt() << "out of paper" << "";
    // Each byte has paper bits set, but 0x17 and 0x73 fail on bit 0 and 0x9C on bit 7, so none may
    // give a reason.
    QTest::newRow("invalid replies count for nothing") << Opt(0x17) << Opt(0x73) << Opt(0x9C) << "" << "";
  }
  void reasonsFromStatusBytes() {
    QFETCH(std::optional<quint8>, s2);
    QFETCH(std::optional<quint8>, s4);
    QFETCH(std::optional<quint8>, g);
    QFETCH(QString, eot);
    QFETCH(QString, gs);
    QCOMPARE(PrintService::lyDoTrangThai(s2, s4).value_or(QString()), eot);
    QCOMPARE(PrintService::lyDoGs(g).value_or(QString()), gs);
  }

  void manyJobsKeepTheirOrder() {
    const quint16 dead = congDong();
    // The unreachable printer comes first, so its failure must neither stop the second job nor
    // move its result.
    const QList<PrintResult> r = awaitTask(svc_->sendMany(
        {ViecIn{"\x1b@A\n", "127.0.0.1", "Bar", dead}, ViecIn{"\x1b@B\n", "127.0.0.1", "Kitchen", printer_->port()}}));
    QCOMPARE(r, QList<PrintResult>({PrintResult{"Bar", QString("cannot connect")}, PrintResult{"Kitchen", std::nullopt}}));
    // The failure is remembered from its first time; a success forgets it.
    const QString deadKey = QStringLiteral("127.0.0.1:%1").arg(dead);
    QTRY_VERIFY(awaitTask(svc_->moc().lay(deadKey)).has_value());
    QCOMPARE(awaitTask(svc_->moc().lay(key())), std::nullopt);
  }

  void checkProbesAfresh() {
    QCOMPARE(gui(), std::nullopt);  // learns "eot+gs"
    // The printer now differs from what was learned: it answers GS r alone, and reports no paper.
    // The check must learn "gs" anew, and also lift the silent mark set on the next line.
    printer_->kichBan.truoc = TT{Opt(), Opt(), 0x0C};
    svc_->khongBaoMoi.insert(key());
    const KetQuaKiem k = awaitTask(svc_->kiemTra("127.0.0.1", printer_->port()));
    QCOMPARE(k.cach, QString("gs"));
    QCOMPARE(k.loi, QString("out of paper"));
    QVERIFY(!svc_->khongBaoMoi.contains(key()));
    const KetQuaKiem none = awaitTask(svc_->kiemTra("127.0.0.1", congDong()));
    QCOMPARE(none.cach, QString("loi"));
    QCOMPARE(none.loi, QString("cannot connect"));
  }

  void billPrinterOfEitherKind() {
    QStringList seen;
    // The last argument stands in for the Windows print queue and records name and bytes.
    // sendBill() picks it for kind "win"; a map without a kind goes to the network address.
    svc_ = std::make_unique<PrintService>([db = db_] { return db; }, clock_.fn(), nullptr, nullptr,
                                          [&seen](QString name, QByteArray bytes) -> QCoro::Task<std::optional<QString>> {
                                            seen << name + "=" + QString::fromLatin1(bytes);
                                            if (name == QLatin1String("Broken")) co_return QString("no Windows printer selected");
                                            co_return std::nullopt;
                                          });
    svc_->hen = nhanh();
    QCOMPARE(awaitTask(svc_->sendBill(Json{{"kind", "win"}, {"win_name", "  POS-80 "}}, "abc")), std::nullopt);
    QCOMPARE(awaitTask(svc_->sendBill(Json{{"kind", "win"}, {"win_name", "Broken"}}, "x")), QString("no Windows printer selected"));
    QCOMPARE(seen, QStringList({"POS-80=abc", "Broken=x"}));
    // Windows printers share the failure memory with network ones, under "win:" and the trimmed
    // name.
    QTRY_VERIFY(awaitTask(svc_->moc().lay("win:Broken")).has_value());
    QCOMPARE(awaitTask(svc_->moc().lay("win:POS-80")), std::nullopt);
    QCOMPARE(awaitTask(svc_->sendBill(Json{{"ip", " 127.0.0.1 "}, {"port", printer_->port()}}, "\x1b@net\n")), std::nullopt);
    QCOMPARE(printer_->duLieu(), QByteArray("\x1b@net\n"));
    // 70,000 does not fit a 16-bit port. It must be refused, not wrapped round to 4,464.
    QCOMPARE(awaitTask(svc_->sendBill(Json{{"ip", "127.0.0.1"}, {"port", 70000}}, "x")), QString("cannot connect"));
  }
};
VP_TEST(PrintServiceTest)

#include "print_service_test.moc"
