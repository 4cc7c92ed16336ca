// The pole display: the 20-byte lines, the write of one update to the port, the debounce, the
// port taken from the local settings, and the machine's ports (serial first, the default never a
// pseudo-terminal).
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "cho_thu.h"
#include "db/app_db.h"
#include "print/man_hinh_gia.h"
#include "pty_doi.h"
#include "test_registry.h"

namespace {
QByteArray doc(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class ManHinhGiaTest : public QObject {
  Q_OBJECT
 private slots:
  void dongHienThi() {
    // Cut at 20; codes below 256 are single bytes, the others "?"; an empty line is 20 blanks.
    QCOMPARE(ManHinhGia::dongHienThi(QString::fromUtf8("Cà phê sữa đá nóng ly lớn")),
             QByteArray("C\xe0 ph\xea s?a ?\xe1 n\xf3ng l"));
    QCOMPARE(ManHinhGia::dongHienThi(""), QByteArray(20, ' '));
    QCOMPARE(ManHinhGia::dongHienThi("Tea"), QByteArray("Tea                 "));
  }

  void hienVaHen() {
    QTemporaryDir dir;
    const QString cong = dir.path() + "/vfd";
    ManHinhGia m;
    QCOMPARE(awaitTask(m.hien("a", "b")), std::optional<QString>("No COM port selected."));
    QCOMPARE(awaitTask(m.hien("TEST", "123.45", cong)), std::nullopt);
    QCOMPARE(doc(cong), QByteArray("\x0c") + ManHinhGia::dongHienThi("TEST") + ManHinhGia::dongHienThi("123.45"));
    // Three updates in a row write once, the last.
    QFile::remove(cong);
    m.henMs = 30;
    m.hienTong("x", "1");  // no port: nothing
    m.cong = cong;
    m.hienTong("Tea", "2.50 USD");
    m.hienTong("Cake", "6.50 USD");
    m.hienTong("Milk", "8.00 USD");
    QTRY_VERIFY(QFile::exists(cong));
    QTRY_VERIFY(!henDangCho(m) && !m.dangGhi());  // no write still due, none under way
    QCOMPARE(doc(cong), QByteArray("\x0c") + ManHinhGia::dongHienThi("Milk") + ManHinhGia::dongHienThi("8.00 USD"));
    // A port that cannot be written answers the error and asks for the line settings again.
    const QString hong = dir.path() + "/no/such/port";
    m.daDatThamSo.insert(hong);
    QVERIFY(awaitTask(m.hien("a", "b", hong)).has_value());
    QVERIFY(!m.daDatThamSo.contains(hong));
  }

  // The bytes on a serial line (a pseudo-terminal): a form feed and 40 bytes per update; the
  // line settings are applied once per port, so a test on another port leaves the port in use set.
  void bytesOnATerminal() {
    PtyDoi pty;
    if (!pty.moDuoc()) QSKIP("no pseudo-terminal here");
    ManHinhGia m;
    const QString ten = QString::fromUtf8("Cà phê sữa đá nóng ly lớn");
    QCOMPARE(ten.size(), 25);
    QCOMPARE(awaitTask(m.hien(ten, "", pty.duongDan())), std::nullopt);
    QTRY_COMPARE(pty.nhan().size(), 41);
    QCOMPARE(pty.nhan(), QByteArray("\x0c") + ManHinhGia::dongHienThi(ten) + QByteArray(20, ' '));
    QCOMPARE(pty.khung().value(0).dong1, QString::fromLatin1("C\xe0 ph\xea s?a ?\xe1 n\xf3ng l"));
    QVERIFY(m.daDatThamSo.contains(pty.duongDan()));
    // Testing another port does not count as the settings of the port in use.
    PtyDoi khac;
    m.cong = pty.duongDan();
    awaitTask(m.hien("TEST", "123.45", khac.duongDan()));
    QVERIFY(m.daDatThamSo.contains(khac.duongDan()) && m.daDatThamSo.contains(pty.duongDan()));
    // Three products within the delay: one write, the last.
    pty.xoa();
    m.henMs = 200;
    m.hienTong("Tea", "2.50 USD");
    QTest::qWait(60);
    m.hienTong("Cake", "6.50 USD");
    QTest::qWait(60);
    m.hienTong("Milk", "8.00 USD");
    QTRY_COMPARE(pty.khung().size(), 1);
    QTRY_VERIFY(!henDangCho(m) && !m.dangGhi() && !pty.conCho());  // nothing due, under way or unread
    QCOMPARE(pty.nhan().size(), 41);
    QCOMPARE(pty.khung()[0].dong1.trimmed(), QString("Milk"));
    QCOMPARE(pty.khung()[0].dong2.trimmed(), QString("8.00 USD"));
  }

  void napTuCaiDat() {
    QTemporaryDir dir;
    auto db = AppDb::overFile(dir.path() + "/store.sqlite");
    ManHinhGia m;
    m.cong = "stale";
    awaitTask(m.nap(db));
    QCOMPARE(m.cong, std::nullopt);
    awaitTask(db->setSetting("vfd.port", " /dev/ttyUSB3 "));
    awaitTask(m.nap(db));
    QCOMPARE(m.cong, std::optional<QString>("/dev/ttyUSB3"));
    // "Use default" takes the first serial port of the machine, never a pseudo-terminal.
    awaitTask(db->setSetting("vfd.port", ""));
    awaitTask(db->setSetting("vfd.default", "1"));
    PtyDoi pty;
    QVERIFY(pty.moDuoc());
    awaitTask(m.nap(db));
    QCOMPARE(m.cong, ManHinhGia::congDau(ManHinhGia::dsCong()));
    QVERIFY(!m.cong || !m.cong->startsWith('/'));
    awaitTask(db->close());
  }

  // The serial ports first, by number, then the pseudo-terminals; the default is a serial port.
  void congDau_data() {
    QTest::addColumn<QStringList>("ds");
    QTest::addColumn<QString>("dau");
    QTest::newRow("serial after a pty") << QStringList{"/dev/pts/3", "ttyS4", "ttyUSB0"} << "ttyS4";
    QTest::newRow("ptys only") << QStringList{"/dev/pts/3", "/dev/pts/9"} << "";
    QTest::newRow("none") << QStringList{} << "";
  }
  void congDau() {
    QFETCH(QStringList, ds);
    QFETCH(QString, dau);
    QCOMPARE(ManHinhGia::congDau(ds), dau.isEmpty() ? std::nullopt : std::optional<QString>(dau));
  }

  void portListOrder() {
    PtyDoi pty;
    QVERIFY(pty.moDuoc());
    const QStringList ds = ManHinhGia::dsCong();
    QVERIFY(ds.contains(pty.duongDan()));
    // Every serial port comes before every port named by its path.
    bool duong = false;
    for (const QString& ten : ds) {
      if (ten.startsWith('/')) duong = true;
      else QVERIFY2(!duong, qPrintable(ds.join(", ")));
    }
  }
};

VP_TEST(ManHinhGiaTest)
#include "man_hinh_gia_test.moc"
