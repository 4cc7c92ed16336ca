/*
 * Exercises the gathering of a machine's identity into a JSON map. Two tests call the static
 * helpers that encode a script and parse its printed result. The others drive lay() to its end
 * through awaitTask, either over a fake system tree in a temporary directory or with chayKiemKe
 * replaced by a lambda that returns a canned run. The replacement has to be in place before the
 * first lay(), and because a result is held for a time, the failure cases use a new object each.
 */
#include <atomic>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "services/van_tay_may.h"
#include "await_task.h"
#include "test_registry.h"

namespace {

// Creates the parent directories first, since opening a file for writing does not. A failed
// QVERIFY returns from this helper only: the test is marked as failed, but the caller goes on to
// its next line.
void put(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// A system tree as the Linux inventory reads it.
void fakeTree(const QString& r) {
  // The values end in a newline as the kernel's files do, while the identity test expects them
  // without it, so the reader has to trim.
  put(r + "/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
  const QString dmi = r + "/sys/class/dmi/id/";
  put(dmi + "product_uuid", "4c4c4544-0042-3510-8056-b2c04f4d3732\n");
  put(dmi + "product_serial", "SN-777\n");
  put(dmi + "bios_vendor", "Acme BIOS\n");
  put(dmi + "bios_version", "1.2.3\n");
  put(dmi + "board_serial", "\n");  // not reported
  put(dmi + "board_vendor", "Acme\n");
  put(dmi + "board_name", "TillBoard\n");
  put(dmi + "sys_vendor", "Acme Inc.\n");
  put(dmi + "product_name", "Till 5\n");
  // Two processor entries that both state 4 cores: the expected count is 4, which neither counting
  // entries (2) nor adding them up (8) would give.
  put(r + "/proc/cpuinfo",
      "processor\t: 0\nmodel name\t: Fast CPU @ 2.0GHz\ncpu cores\t: 4\n\nprocessor\t: 1\nmodel name\t: Fast CPU @ 2.0GHz\n");
  put(r + "/proc/meminfo", "MemTotal:        8041000 kB\nMemFree:  1 kB\n");
  put(r + "/proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  put(r + "/etc/os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  // One fixed disk, a loop device, a removable disk and a USB disk.
  put(r + "/sys/block/sda/size", "1000215216\n");
  put(r + "/sys/block/sda/removable", "0\n");
  // The padding around model and serial must be gone in the expected disk entry.
  put(r + "/sys/block/sda/device/model", "FAST SSD 512    \n");
  put(r + "/sys/block/sda/device/serial", "  S3Z9NB0K  \n");
  put(r + "/sys/block/loop0/size", "100\n");
  put(r + "/sys/block/sdb/size", "100\n");
  put(r + "/sys/block/sdb/removable", "1\n");
  // This disk says removable 0, like the fixed one. What tells it apart is the usb1 part of its
  // real path, reached only by resolving the link made below in /sys/block.
  put(r + "/sys/devices/pci0000:00/usb1/1-1/block/sdc/size", "100\n");
  put(r + "/sys/devices/pci0000:00/usb1/1-1/block/sdc/removable", "0\n");
  QFile::link(r + "/sys/devices/pci0000:00/usb1/1-1/block/sdc", r + "/sys/block/sdc");
  // A PCI adapter, a USB adapter, a virtual one and loopback.
  QDir().mkpath(r + "/sys/bus/pci");
  QDir().mkpath(r + "/sys/bus/usb");
  QDir().mkpath(r + "/sys/bus/platform");
  put(r + "/sys/class/net/eth0/address", "3c:7c:3f:aa:bb:01\n");
  QDir().mkpath(r + "/sys/class/net/eth0/device");
  QFile::link(r + "/sys/bus/pci", r + "/sys/class/net/eth0/device/subsystem");
  put(r + "/sys/class/net/wlx0/address", "00:e0:4c:11:22:33\n");
  QDir().mkpath(r + "/sys/class/net/wlx0/device");
  QFile::link(r + "/sys/bus/usb", r + "/sys/class/net/wlx0/device/subsystem");
  // This adapter has a device entry too, but its subsystem link leads to the platform bus. The
  // expected list leaves it out, so having a device is not enough.
  put(r + "/sys/class/net/soc0/address", "02:00:00:00:00:09\n");
  QDir().mkpath(r + "/sys/class/net/soc0/device");
  QFile::link(r + "/sys/bus/platform", r + "/sys/class/net/soc0/device/subsystem");
  // No device entry here or for lo, unlike the adapters above.
  put(r + "/sys/class/net/docker0/address", "02:42:ac:11:00:01\n");
  put(r + "/sys/class/net/lo/address", "00:00:00:00:00:00\n");
}

// Keeps the order in which the map iterates, so the comparisons also pin the key order. The
// expected lists are not alphabetical: a map type that sorts its keys would fail them.
QStringList keys(const VanTayMay::Map& m) {
  QStringList out;
  for (auto it = m.begin(); it != m.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

}  // namespace

class VanTayMayTest : public QObject {
  Q_OBJECT
 private slots:
  void encodesForPowerShell() {
    QCOMPARE(VanTayMay::maHoaLenh("Get-Date"), "RwBlAHQALQBEAGEAdABlAA==");
    // In UTF-16LE, A is 41 00 and € (U+20AC) is AC 20; Base64 of 41 00 AC 20 is QQCsIA==.
    QCOMPARE(VanTayMay::maHoaLenh(QString::fromUtf8("A€")), "QQCsIA==");  // low byte, then high byte
    QCOMPARE(VanTayMay::maHoaLenh(""), "");
  }

  void readsPowerShellOutput() {
    // A lone disk arrives as a bare object and a lone address as a bare string, because PowerShell
    // can unwrap a list of one. Both must come back as arrays of one, and the warning line before
    // the JSON must be skipped.
    auto m = VanTayMay::docKetQua("WARNING: module loaded\r\n{\"cpu_cores\":4,\"disks\":{\"serial\":\"A1\",\"model\":\"M\","
                                  "\"size_gb\":477},\"macs\":\"AA:BB:CC:DD:EE:FF\"}\r\n");
    QVERIFY(m);
    QVERIFY((*m)["disks"].is_array());
    QCOMPARE((*m)["disks"].size(), std::size_t(1));
    QCOMPARE((*m)["disks"][0]["serial"].get<std::string>(), std::string("A1"));
    QCOMPARE((*m)["macs"], VanTayMay::Map::array({"AA:BB:CC:DD:EE:FF"}));
    QCOMPARE((*m)["cpu_cores"].get<int>(), 4);
    // A real list stays as it is, and a null list becomes an empty array, so readers can loop over
    // it without a null check.
    m = VanTayMay::docKetQua("{\"disks\":[{\"serial\":\"1\"},{\"serial\":\"2\"}],\"macs\":null}");
    QVERIFY(m);
    QCOMPARE((*m)["disks"].size(), std::size_t(2));
    QCOMPARE((*m)["macs"], VanTayMay::Map::array());
    QVERIFY(!VanTayMay::docKetQua(""));
    // Both braces are present but in the wrong order, so finding one of each does not prove there
    // is an object between them.
    QVERIFY(!VanTayMay::docKetQua("} nothing {"));
    QVERIFY(!VanTayMay::docKetQua("{not json}"));
    // Cutting from the first { to the last } leaves two objects with a comma between them, which
    // is not one JSON value.
    QVERIFY(!VanTayMay::docKetQua("[{\"a\":1}, {\"b\":2}]"));  // a list, not an object
  }

  void identityFromFakeTree() {
    QTemporaryDir dir;
    fakeTree(dir.path());
    VanTayMay vtm(dir.path());
    const auto id = awaitTask(vtm.lay());
    QVERIFY2(!id.contains("err"), id.dump().c_str());
    // Compared before the lookups below: id is const, so reading an absent key cannot insert it
    // and is not allowed.
    QCOMPARE(keys(id), (QStringList{"machine_guid", "smbios_uuid", "bios_serial", "bios_vendor", "bios_version",
                                    "board_serial", "board_maker", "board_product", "cpu_id", "cpu_name", "cpu_cores",
                                    "ram_mb", "maker", "model", "disks", "macs", "os", "os_build", "v", "hostname",
                                    "win_user", "app_version", "local_ips"}));
    QCOMPARE(id["machine_guid"], "0123456789abcdef0123456789abcdef");
    QCOMPARE(id["smbios_uuid"], "4c4c4544-0042-3510-8056-b2c04f4d3732");
    QCOMPARE(id["bios_serial"], "SN-777");
    // The file exists but holds only a newline; blank counts as absent and gives null, with the
    // key still in the map.
    QVERIFY(id["board_serial"].is_null());
    QVERIFY(id["cpu_id"].is_null());
    QCOMPARE(id["board_maker"], "Acme");
    QCOMPARE(id["cpu_name"], "Fast CPU @ 2.0GHz");
    QCOMPARE(id["cpu_cores"], 4);
    // 8041000 / 1024 is 7852.54, rounded to the nearest.
    QCOMPARE(id["ram_mb"], 7853);  // 8041000 kB
    QCOMPARE(id["maker"], "Acme Inc.");
    QCOMPARE(id["model"], "Till 5");
    // 1000215216 sectors of 512 bytes are 476.94 GiB, rounded to 477; in units of 10^9 bytes it
    // would be 512.
    QCOMPARE(id["disks"], VanTayMay::Map::parse(R"([{"serial":"S3Z9NB0K","model":"FAST SSD 512","size_gb":477}])"));
    QCOMPARE(id["macs"], VanTayMay::Map::parse(R"(["3C:7C:3F:AA:BB:01","00:E0:4C:11:22:33"])"));
    QCOMPARE(id["os"], "Debian GNU/Linux 12 (bookworm)");
    QCOMPARE(id["os_build"], "6.1.0-18-amd64");
    QCOMPARE(id["v"], 1);
    QCOMPARE(id["app_version"], "6.2.125");
    QVERIFY(id["local_ips"].is_array());
    // The addresses come from the machine running the test, so only their kind is checked. An
    // empty list passes.
    for (const auto& ip : id["local_ips"]) {
      const QHostAddress a(QString::fromStdString(ip.get<std::string>()));
      QVERIFY(!a.isNull() && !a.isLoopback() && !a.isLinkLocal());
    }
  }

  void oneReadPerSixHours() {
    // Declared before vtm, as is runs, so that both outlive the object whose lambdas refer to
    // them.
    qint64 now = 1'000'000;
    std::atomic<int> runs{0};
    VanTayMay vtm("/", [&now] { return now; });
    vtm.chayKiemKe = [&runs](std::string script, int timeoutMs, std::string) {
      ++runs;
      machine_identity::InventoryRun r;
      r.ran = true;
      r.out = "{\"machine_guid\":\"g\",\"hostname\":\"from-script\"}";
      return r;
    };
    auto a = vtm.lay();
    // Must share the read begun by the call above: the count of 1 below covers this call as well.
    auto b = vtm.lay();  // while the first read runs
    const auto first = awaitTask(std::move(a));
    QCOMPARE(awaitTask(std::move(b)), first);
    now += 60'000;
    QCOMPARE(awaitTask(vtm.lay()), first);
    QCOMPARE(runs.load(), 1);
    QCOMPARE(first["machine_guid"], "g");
    QVERIFY(first["hostname"] != "from-script");  // a base key replaces the script's
    // With the minute already added, the clock is now 60,000 ms beyond the holding time, so the
    // next call has to read again. The exact boundary is not tested.
    now += VanTayMay::kGiuMs;
    awaitTask(vtm.lay());
    QCOMPARE(runs.load(), 2);
  }

  void failuresKeepBaseKeysAndSayWhy() {
    VanTayMay vtm("/");
    vtm.chayKiemKe = [](std::string, int, std::string) {
      machine_identity::InventoryRun r;
      r.ran = true;
      r.exitCode = 1;
      r.err = "  Get-CimInstance : Access denied \r\n";
      return r;
    };
    auto id = awaitTask(vtm.lay());
    // The exit code goes into the message, and the padding and line end of the error text are
    // trimmed.
    QCOMPARE(id["err"], "powershell 1: Get-CimInstance : Access denied");
    // None of the inventory keys appear, not even as null; err comes after the base keys.
    QCOMPARE(keys(id), (QStringList{"v", "hostname", "win_user", "app_version", "local_ips", "err"}));

    VanTayMay slow("/");
    slow.chayKiemKe = [](std::string, int timeoutMs, std::string) {
      machine_identity::InventoryRun r;
      // Puts the limit passed by lay() into the text, so the check for 25 s below also pins that
      // limit. The dots make the message 232 characters long.
      r.failure = "powershell timed out after " + std::to_string(timeoutMs / 1000) + " s " + std::string(200, '.');
      return r;
    };
    id = awaitTask(slow.lay());
    const QString err = QString::fromStdString(id["err"].get<std::string>());
    // The 232 characters are cut to 150 from the end, which keeps the cause at the front readable.
    QCOMPARE(err.size(), 150);
    QVERIFY(err.startsWith("powershell timed out after 25 s"));
  }
};
VP_TEST(VanTayMayTest)
#include "van_tay_may_test.moc"
