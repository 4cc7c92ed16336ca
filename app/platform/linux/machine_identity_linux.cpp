/*
 * Collects a description of the machine from /proc, /sys and /etc and returns it as one JSON text.
 * Files are reached through Tree, which places relative paths under a chosen root, so the same
 * code can read a copied directory tree. runInventory fills the object from single files, from
 * fields picked out of /proc texts, and from the disk, network adapter and system name helpers. A
 * value that cannot be read becomes null or is left out of its list, so one missing file does not
 * stop the rest.
 */
#include "platform/machine_identity.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "base/doc_json.h"

namespace machine_identity {

namespace {

class Tree {
 public:
  // An empty root means the real file system. cleanPath removes a trailing slash, so path() can
  // add its own.
  explicit Tree(const std::string& root) : root_(QDir::cleanPath(QString::fromStdString(root.empty() ? "/" : root))) {}
  QString path(const QString& rel) const { return root_ == "/" ? "/" + rel : root_ + "/" + rel; }
  // The file's text, trimmed; none when missing, unreadable or empty.
  std::optional<QString> text(const QString& rel) const {
    QFile f(path(rel));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads at most 1 MiB. The read does not depend on the reported file size, which is 0 for
    // /proc files.
    const QString t = QString::fromUtf8(f.read(1 << 20)).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
  }
  Json value(const QString& rel) const {
    const auto t = text(rel);
    return t ? Json(t->toStdString()) : Json(nullptr);
  }
  QStringList entries(const QString& rel) const {
    // QDir::System keeps links whose target does not exist, as can happen under a copied root.
    // Sorting by name keeps the order of disks and adapters stable between runs.
    return QDir(path(rel)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  }
  // Where a sysfs link points (its target's path as written), "" when it is no link.
  QString linkTarget(const QString& rel) const { return QFileInfo(path(rel)).symLinkTarget(); }

 private:
  QString root_;
};

// "key : value" lines of /proc files; the first block only (the first processor).
std::optional<QString> field(const QString& text, const QString& key) {
  for (const QString& line : text.split('\n')) {
    if (line.trimmed().isEmpty()) break;
    const qsizetype colon = line.indexOf(':');
    // Splits at the first colon only, so a value may contain colons itself. The key must match in
    // full, including case.
    if (colon > 0 && line.left(colon).trimmed() == key) return line.mid(colon + 1).trimmed();
  }
  return std::nullopt;
}

Json disks(const Tree& t) {
  // Leaves out loop devices, RAM disks, optical and floppy drives, device mapper, software RAID
  // and network block devices, which are not fixed physical disks.
  static const QRegularExpression skip(QStringLiteral("^(loop|ram|zram|sr|fd|dm-|md|nbd)"));
  Json list = Json::array();
  for (const QString& name : t.entries("sys/block")) {
    if (skip.match(name).hasMatch()) continue;
    const QString base = "sys/block/" + name;
    if (t.text(base + "/removable").value_or("0") == "1") continue;
    // A disk on USB shows a part such as /usb1/ in the path its sysfs link points to. Both links
    // are checked, as either may carry it.
    const QString where = t.linkTarget(base) + " " + t.linkTarget(base + "/device");
    if (where.contains("/usb")) continue;
    Json d = Json::object();
    d["serial"] = t.value(base + "/device/serial");
    d["model"] = t.value(base + "/device/model");
    // The size file counts units of 512 bytes whatever the disk's own sector size. 1000215216
    // units come to 476.94 and are stored as 477, in units of 1024^3 bytes. A missing size gives
    // 0.
    const qint64 sectors = t.text(base + "/size").value_or("0").toLongLong();
    d["size_gb"] = std::llround(double(sectors) * 512.0 / (1024.0 * 1024.0 * 1024.0));
    list.push_back(d);
  }
  return list;
}

Json macs(const Tree& t) {
  Json list = Json::array();
  for (const QString& name : t.entries("sys/class/net")) {
    const QString base = "sys/class/net/" + name;
    // A physical adapter has a device; only PCI and USB ones count.
    if (!QFileInfo::exists(t.path(base + "/device"))) continue;
    // The link ends in the bus name, so a target ending in /bus/pci gives "pci". When it is no
    // link, the text of a plain file in its place is used.
    QString bus = QFileInfo(t.linkTarget(base + "/device/subsystem")).fileName();
    if (bus.isEmpty()) bus = t.text(base + "/device/subsystem").value_or(QString());
    if (bus != "pci" && bus != "usb") continue;
    const QString mac = t.text(base + "/address").value_or(QString()).toUpper();
    if (mac.isEmpty() || mac == "00:00:00:00:00:00") continue;
    list.push_back(mac.toStdString());
  }
  return list;
}

Json osName(const Tree& t) {
  const auto rel = t.text("etc/os-release");
  if (!rel) return nullptr;
  for (const QString& line : rel->split('\n')) {
    if (!line.startsWith("PRETTY_NAME=")) continue;
    // 12 is the length of "PRETTY_NAME=". A quoted value then loses its first and last character.
    QString v = line.mid(12).trimmed();
    if (v.size() >= 2 && (v.startsWith('"') || v.startsWith('\''))) v = v.mid(1, v.size() - 2);
    return v.toStdString();
  }
  return nullptr;
}

}  // namespace

// Only root is used here; the first two parameters have no name and no effect.
InventoryRun runInventory(const std::string&, int, const std::string& root) {
  InventoryRun run;
  try {
    const Tree t(root);
    const QString cpu = t.text("proc/cpuinfo").value_or(QString());
    Json o = Json::object();
    o["machine_guid"] = t.value("etc/machine-id");
    // The DMI serials and the UUID are usually readable by root only, so null is a normal result
    // for an ordinary user.
    o["smbios_uuid"] = t.value("sys/class/dmi/id/product_uuid");
    o["bios_serial"] = t.value("sys/class/dmi/id/product_serial");
    o["bios_vendor"] = t.value("sys/class/dmi/id/bios_vendor");
    o["bios_version"] = t.value("sys/class/dmi/id/bios_version");
    o["board_serial"] = t.value("sys/class/dmi/id/board_serial");
    o["board_maker"] = t.value("sys/class/dmi/id/board_vendor");
    o["board_product"] = t.value("sys/class/dmi/id/board_name");
    const auto serial = field(cpu, "Serial");
    o["cpu_id"] = serial ? Json(serial->toStdString()) : Json(nullptr);
    const auto model = field(cpu, "model name");
    o["cpu_name"] = model ? Json(model->toStdString()) : Json(nullptr);
    bool ok = false;
    // A missing field gives an empty text, which toInt reports as not ok, and the count below
    // takes over.
    const int cores = field(cpu, "cpu cores").value_or(QString()).toInt(&ok);
    if (ok && cores > 0) {
      o["cpu_cores"] = cores;
    } else {
      // Counts the lines that start a processor block, so this fallback gives logical processors
      // rather than physical cores.
      const int count = int(cpu.count(QRegularExpression(QStringLiteral("(^|\\n)processor\\s*:"))));
      o["cpu_cores"] = count > 0 ? Json(count) : Json(nullptr);
    }
    const auto mem = t.text("proc/meminfo");
    // The value reads like "16384000 kB"; the part before the space is 16384000, which gives 16000
    // after the division by 1024.
    const QString kb = mem ? field(*mem, "MemTotal").value_or(QString()).section(' ', 0, 0) : QString();
    const qint64 total = kb.toLongLong(&ok);
    o["ram_mb"] = ok && total > 0 ? Json(std::llround(double(total) / 1024.0)) : Json(nullptr);
    o["maker"] = t.value("sys/class/dmi/id/sys_vendor");
    o["model"] = t.value("sys/class/dmi/id/product_name");
    o["disks"] = disks(t);
    o["macs"] = macs(t);
    o["os"] = osName(t);
    o["os_build"] = t.value("proc/sys/kernel/osrelease");
    run.out = o.dump();
    // Set only once the whole text is built; an exception before this puts its message in failure
    // instead.
    run.ran = true;
  } catch (const std::exception& e) {
    run.failure = e.what();
  }
  return run;
}

std::string userName() {
  // USERNAME wins over USER when both are set; with neither, the result is empty.
  QByteArray name = qgetenv("USERNAME");
  if (name.isEmpty()) name = qgetenv("USER");
  return name.toStdString();
}

}  // namespace machine_identity
