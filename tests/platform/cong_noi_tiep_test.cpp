// The serial ports of the machine: over a stand-in tree of sysfs and /dev, the ttys a driver
// holds (a legacy port only with a known UART, each only with its device node) and the numbered
// pseudo-terminals; on this machine, an open pseudo-terminal pair is among them.
#include <unistd.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/cong_noi_tiep.h"
#include "pty_doi.h"
#include "test_registry.h"

namespace {

void ghi(const QString& path, const QByteArray& text = {}) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

QStringList sapXep(const std::vector<std::string>& ds) {
  QStringList r;
  for (const std::string& s : ds) r << QString::fromStdString(s);
  r.sort();
  return r;
}

}  // namespace

class CongNoiTiepTest : public QObject {
  Q_OBJECT
 private slots:
  void standInTree() {
    QTemporaryDir dir;
    const QString sys = dir.filePath("sys"), dev = dir.filePath("dev");
    // A tty with a driver: its "device/driver" exists.
    const auto tty = [&](const QString& ten, std::optional<QByteArray> type, bool node) {
      QDir().mkpath(sys + "/class/tty/" + ten + "/device/driver");
      if (type) ghi(sys + "/class/tty/" + ten + "/type", *type + "\n");
      if (node) ghi(dev + "/" + ten);
    };
    tty("ttyS0", QByteArray("4"), true);   // a 16550A
    tty("ttyS1", QByteArray("0"), true);   // no UART behind it
    tty("ttyUSB0", std::nullopt, true);    // a USB adapter
    tty("ttyACM3", std::nullopt, false);   // gone from /dev
    QDir().mkpath(sys + "/class/tty/tty1");  // a virtual terminal: no device
    ghi(dev + "/tty1");
    ghi(dev + "/pts/ptmx");
    ghi(dev + "/pts/4");
    ghi(dev + "/pts/12");
    QCOMPARE(sapXep(cong_noi_tiep::dsCong(sys.toStdString(), dev.toStdString())),
             (QStringList{dev + "/pts/12", dev + "/pts/4", "ttyS0", "ttyUSB0"}));
    // A pseudo-terminal this user may not write is not offered (root may write any).
    if (::geteuid() != 0) {
      QFile::setPermissions(dev + "/pts/4", QFileDevice::ReadOwner);
      QVERIFY(!sapXep(cong_noi_tiep::dsCong(sys.toStdString(), dev.toStdString())).contains(dev + "/pts/4"));
    }
    // Nothing to read: nothing offered.
    QVERIFY(cong_noi_tiep::dsCong(dir.filePath("none").toStdString(), dir.filePath("none").toStdString()).empty());
  }

  void anOpenPseudoTerminalIsOffered() {
    PtyDoi pty;
    QVERIFY(pty.moDuoc());
    const std::vector<std::string> ds = cong_noi_tiep::dsCong();
    QVERIFY(std::find(ds.begin(), ds.end(), pty.duongDan().toStdString()) != ds.end());
  }
};
VP_TEST(CongNoiTiepTest)
#include "cong_noi_tiep_test.moc"
