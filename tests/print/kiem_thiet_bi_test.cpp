// The daily equipment report: the address rules of the MAC look-up, the printer entries, the due
// logic over an injected clock (date stored only on acceptance, hourly retry, failing printers
// rechecked on a reported day) and the kernel neighbour table.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QDateTime>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "cho_thu.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "may_in_gia.h"
#include "platform/tra_mac.h"
#include "print/kiem_thiet_bi.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "test_registry.h"

namespace {

quint16 congDaDong() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  const quint16 p = s.serverPort();
  s.close();
  return p;
}

}  // namespace

class KiemThietBiTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  dbt::Clock clock_;
  std::unique_ptr<PrintService> svc_;
  std::unique_ptr<MayInGia> printer_;
  QList<Json> gui_;        // the reports sent
  int tuChoi_ = 0;         // reports to refuse before one is taken
  std::atomic<int> traMac_{0};
  std::optional<QList<MayInWin>> dsWin_;

  std::unique_ptr<KiemThietBi> moi() {
    KiemThietBi::PhuThuoc p;
    p.db = [this] { return db_; };
    p.gui = [this](Json r) -> QCoro::Task<> {
      if (tuChoi_ > 0) {
        --tuChoi_;
        throw std::runtime_error("back end down");
      }
      gui_ << r;
      co_return;
    };
    p.inAn = [this]() -> PrintService& { return *svc_; };
    p.mayTinh = []() -> QCoro::Task<Json> { co_return Json{{"host", "till-1"}, {"local_ips", Json::array()}}; };
    p.ipMay = [] { return QStringList{"192.168.1.20"}; };
    p.docWin = [this]() -> QCoro::Task<std::optional<QList<MayInWin>>> { co_return dsWin_; };
    p.clock = clock_.fn();
    auto k = std::make_unique<KiemThietBi>(std::move(p));
    k->ketNoiMs = 1000;
    k->traMac = [this](std::uint32_t ip, std::uint16_t, int) -> std::optional<QString> {
      ++traMac_;
      if (ip == 0x0100000AU) return QString("AA:BB:CC:00:11:22");  // 10.0.0.1
      return std::nullopt;
    };
    return k;
  }
  void datGio(int h, int m, int day = 7) {
    const QDateTime t(QDate(2026, 3, day), QTime(h, m));
    clock_.set(t.toMSecsSinceEpoch());
  }
  std::optional<QString> setting(const char* k) { return awaitTask(db_->getSetting(k)); }
  void cauHinh(const QString& kitchen) {
    awaitTask(db_->setSetting(PrinterConfig::kBill, QString(R"({"ip":"127.0.0.1","port":%1})").arg(printer_->port())));
    awaitTask(db_->setSetting(PrinterConfig::kKitchen, kitchen));
  }

 private slots:
  void initTestCase() { db_ = AppDb::overFile(dir_.path() + QStringLiteral("/thiet_bi.sqlite")); }
  void cleanupTestCase() {
    awaitTask(db_->close());
    db_.reset();
  }
  void init() {
    for (const char* k : {PrinterConfig::kBill, PrinterConfig::kKitchen, MocMayIn::kKhoa, DanhTinhMayIn::kKhoa, KiemThietBi::kKhoa})
      awaitTask(db_->setSetting(k, ""));
    gui_.clear();
    tuChoi_ = 0;
    traMac_ = 0;
    dsWin_.reset();
    printer_ = std::make_unique<MayInGia>();
    QVERIFY(printer_->batDau());
    svc_ = std::make_unique<PrintService>([this] { return db_; }, clock_.fn());
  }
  void cleanup() {
    svc_.reset();
    printer_.reset();
  }

  void addressValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");  // -1: none
    QTest::newRow("private") << "192.168.1.10" << qint64(0x0A01A8C0);
    QTest::newRow("loopback") << "127.0.0.1" << qint64(-1);
    QTest::newRow("this network") << "0.0.0.1" << qint64(-1);
    QTest::newRow("three parts") << "10.0.0" << qint64(-1);
    QTest::newRow("part too big") << "10.0.0.256" << qint64(-1);
    QTest::newRow("signed part") << "10.+1.0.1" << qint64(-1);
    QTest::newRow("empty part") << "10..0.1" << qint64(-1);
  }
  void addressValue() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    const auto v = KiemThietBi::soIp(text);
    QCOMPARE(v ? qint64(*v) : qint64(-1), value);
  }

  void macLookUp() {
    auto k = moi();
    QCOMPARE(awaitTask(k->layMac("10.0.0.1")), QString("AA:BB:CC:00:11:22"));
    QCOMPARE(traMac_.load(), 1);
    for (const char* a : {"127.0.0.1", "0.0.0.1", "localhost", "no.such.host.invalid", ""})
      QVERIFY2(!awaitTask(k->layMac(a)), a);
    QCOMPARE(traMac_.load(), 1);  // none of them reached the look-up
    // A look-up that outlasts its limit gives none; the worker ends by itself.
    k->choMacMs = 30;
    k->traMac = [](std::uint32_t, std::uint16_t, int) -> std::optional<QString> {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return QString("late");
    };
    QElapsedTimer t;
    t.start();
    QVERIFY(!awaitTask(k->layMac("10.0.0.1")));
    QVERIFY(t.elapsed() < 180);
  }

  void printerEntries() {
    const quint16 dead = congDaDong();
    cauHinh(QString(R"([{"name":"MAC","ip":"10.0.0.1","port":9100},)"
                    R"({"name":"OFF","ip":"10.0.0.2","port":9100,"enabled":false},)"
                    R"({"name":"DEAD","ip":" 127.0.0.1 ","port":%1}])")
                .arg(dead));
    awaitTask(svc_->moc().ghi("10.9.9.9:9100", false));  // a printer no longer set up
    auto k = moi();
    const QList<Json> ds = awaitTask(k->dsMayIn());
    QCOMPARE(ds.size(), 4);
    // The bill printer answers the TCP connection.
    QCOMPARE(ds[0]["role"], "bill");
    QCOMPARE(ds[0]["name"], "BILL");
    QCOMPARE(ds[0]["reachable"], true);
    QVERIFY(ds[0].contains("ms"));
    QVERIFY(!ds[0].contains("mac"));
    QCOMPARE(printer_->ketNoi().size(), 1);
    // A MAC address found counts as reachable without a connection.
    QCOMPARE(ds[1]["reachable"], true);
    QCOMPARE(ds[1]["mac"], "AA:BB:CC:00:11:22");
    // A disabled printer is listed as it is.
    QCOMPARE(ds[2]["enabled"], false);
    QVERIFY(!ds[2].contains("reachable"));
    // A silent printer: the error and since when it fails.
    QCOMPARE(ds[3]["ip"], "127.0.0.1");
    QCOMPARE(ds[3]["reachable"], false);
    QVERIFY(!ds[3]["error"].get<std::string>().empty());
    QVERIFY(ds[3].contains("fail_since"));
    QVERIFY(!awaitTask(svc_->moc().lay("10.9.9.9:9100")));
    QVERIFY(awaitTask(svc_->moc().lay(MocMayIn::khoaMang("127.0.0.1", dead))));
  }

  void windowsBillPrinter_data() {
    QTest::addColumn<bool>("docDuoc");
    QTest::addColumn<QString>("ten");
    QTest::addColumn<QString>("reachable");  // "" absent
    QTest::addColumn<QString>("error");
    QTest::newRow("list unread") << false << "POS" << "" << "cannot read Windows printers";
    QTest::newRow("missing") << true << "Gone" << "false" << "Windows printer not found";
    QTest::newRow("usb unplugged") << true << "USB" << "false" << "USB printer not plugged in";
    QTest::newRow("spooler online") << true << "POS" << "true" << "";
  }
  void windowsBillPrinter() {
    QFETCH(bool, docDuoc);
    QFETCH(QString, ten);
    QFETCH(QString, reachable);
    QFETCH(QString, error);
    if (docDuoc) {
      MayInWin usb;
      usb.name = "USB";
      usb.port = "USB001";
      usb.usb = UsbMayIn{"0416", "5011", "", "POS-80 USB", false};
      MayInWin pos;
      pos.name = "POS";
      pos.port = "LPT1";
      pos.driver = "Generic";
      dsWin_ = QList<MayInWin>{usb, pos};
    }
    auto k = moi();
    const Json e = awaitTask(k->doMayInWin(ten));
    QCOMPARE(e["kind"], "win");
    QCOMPARE(e["printer"], ten.toStdString());
    QCOMPARE(e.contains("reachable") ? QString(e["reachable"].get<bool>() ? "true" : "false") : QString(), reachable);
    QCOMPARE(QString::fromStdString(e.value("error", "")), error);
    // Only a checked printer is remembered.
    QCOMPARE(awaitTask(svc_->moc().lay(MocMayIn::khoaWin(ten))).has_value(), reachable == "false");
  }

  void reportDueLogic() {
    cauHinh("[]");
    awaitTask(db_->setSetting(KiemThietBi::kKhoa, "2026-03-06"));
    auto k = moi();
    datGio(8, 2);
    tuChoi_ = 1;
    awaitTask(k->denHan());
    QCOMPARE(gui_.size(), 0);
    QCOMPARE(setting(KiemThietBi::kKhoa), QString("2026-03-06"));  // refused: not stored
    datGio(9, 2);
    awaitTask(k->denHan());  // the hourly retry
    QCOMPARE(gui_.size(), 1);
    QCOMPARE(setting(KiemThietBi::kKhoa), QString("2026-03-07"));
    const Json& r = gui_[0];
    QCOMPARE(r["hw"]["host"], "till-1");
    QCOMPARE(r["local_ips"], Json::array({"192.168.1.20"}));
    QCOMPARE(QDateTime::fromString(QString::fromStdString(r["clock"].get<std::string>()), Qt::ISODate).toMSecsSinceEpoch() / 1000,
             clock_.now() / 1000);
    QCOMPARE(r["printers"].size(), 1u);
    // The rest of the day: nothing is sent and, with no printer failing, nothing is checked.
    printer_->xoa();
    datGio(10, 2);
    awaitTask(k->denHan());
    QCOMPARE(gui_.size(), 1);
    QCOMPARE(printer_->ketNoi().size(), 0);
    // With one printer failing, every printer is checked; the one that answers is forgotten.
    const QString key = MocMayIn::khoaMang("127.0.0.1", printer_->port());
    awaitTask(svc_->moc().ghi(key, false));
    datGio(11, 2);
    awaitTask(k->denHan());
    QCOMPARE(gui_.size(), 1);
    QCOMPARE(printer_->ketNoi().size(), 1);
    QVERIFY(!awaitTask(svc_->moc().coHong()));
    // The next day reports again.
    datGio(8, 0, 8);
    awaitTask(k->denHan());
    QCOMPARE(gui_.size(), 2);
  }

  void timersRunTheDueCheck() {
    cauHinh("[]");
    auto k = moi();
    QCOMPARE(k->henDauMs, 120000);  // 08:00 start, 08:02 report
    QCOMPARE(k->chuKyMs, 3600000);
    datGio(8, 2);
    k->henDauMs = 10;
    k->chuKyMs = 40;
    QSignalSpy xet(k.get(), &KiemThietBi::daXet);
    k->batDau();
    QVERIFY(svc_->danhTinh().layMac);
    QVERIFY(svc_->danhTinh().guiNgay);
    QTRY_VERIFY(xet.count() >= 2);
    QCOMPARE(gui_.size(), 1);
    auto dangXet = k->denHan();  // a check under way when the timers stop (a timer's or this one)
    QVERIFY(k->dangXet());
    k->dung();
    QVERIFY(!k->dangChay());
    QTRY_VERIFY(!k->dangXet());  // the check under way ends
    const int n = xet.count();
    // Stopped: the check that ended left no timer of it to start another.
    QVERIFY(!henDangCho(*k) && !k->dangXet());
    QCoreApplication::processEvents();
    QCOMPARE(xet.count(), n);
    awaitTask(std::move(dangXet));
  }

  void neighbourTable() {
    const std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.50     0x1         0x2         a4:5e:60:01:02:03     *        eth0\n"
        "192.168.1.51     0x1         0x0         00:00:00:00:00:00     *        eth0\n";
    QCOMPARE(tra_mac::docBangArp(table, "192.168.1.50").value_or(""), std::string("A4:5E:60:01:02:03"));
    QVERIFY(!tra_mac::docBangArp(table, "192.168.1.51"));  // incomplete entry
    QVERIFY(!tra_mac::docBangArp(table, "192.168.1.5"));
    // A host that refuses the connection gives no address, whatever the table holds.
    QVERIFY(!tra_mac::layMac(0x0100007FU, congDaDong(), 500));
  }
};
VP_TEST(KiemThietBiTest)
#include "kiem_thiet_bi_test.moc"
