/*
 * Gathers what identifies this machine into one JSON object. lay is the way in: it shares a recent
 * or running read, or starts doc, which collects the host facts and then runs the hardware
 * inventory on a worker thread. The script goes out through maHoaLenh and its output comes back
 * through docKetQua, after which both sets of fields are merged. An inventory that fails leaves
 * the host facts in place, with the reason under "err".
 */
#include "services/van_tay_may.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QNetworkInterface>
#include <QPromise>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "build_settings.h"

namespace {

// Bounds the error text that goes into the identity, counted in UTF-16 units.
QString first150(const QString& s) { return s.size() > 150 ? s.left(150) : s; }

// With SilentlyContinue a failed query leaves its fields null instead of ending the script. USB
// and removable disks are left out, so plugging in a stick does not change the list. The output is
// set to UTF-8 because doc decodes it as such, and the key names "disks" and "macs" must match
// those in docKetQua.
const char* const kScript = R"PS($ErrorActionPreference = 'SilentlyContinue'
$cs = Get-CimInstance Win32_ComputerSystem
$csp = Get-CimInstance Win32_ComputerSystemProduct
$bios = Get-CimInstance Win32_BIOS
$bb = Get-CimInstance Win32_BaseBoard
$cpu = Get-CimInstance Win32_Processor | Select-Object -First 1
$os = Get-CimInstance Win32_OperatingSystem
$guid = (Get-ItemProperty -Path 'HKLM:\SOFTWARE\Microsoft\Cryptography' -Name MachineGuid).MachineGuid
$disks = @(Get-CimInstance Win32_DiskDrive | Where-Object { $_.InterfaceType -ne 'USB' -and $_.MediaType -notmatch 'Removable|External' } | ForEach-Object {
  [ordered]@{
    serial = $(if ($null -ne $_.SerialNumber) { ([string]$_.SerialNumber).Trim() } else { $null })
    model = $_.Model
    size_gb = $(if ($_.Size) { [math]::Round($_.Size / 1GB) } else { $null })
  }
})
$macs = @(Get-CimInstance Win32_NetworkAdapter | Where-Object { $_.PhysicalAdapter -and $_.MACAddress -and ($_.PNPDeviceID -like 'PCI\*' -or $_.PNPDeviceID -like 'USB\*') } | ForEach-Object { $_.MACAddress })
$o = [ordered]@{
  machine_guid = $guid
  smbios_uuid = $csp.UUID
  bios_serial = $bios.SerialNumber
  bios_vendor = $bios.Manufacturer
  bios_version = $bios.SMBIOSBIOSVersion
  board_serial = $bb.SerialNumber
  board_maker = $bb.Manufacturer
  board_product = $bb.Product
  cpu_id = $cpu.ProcessorId
  cpu_name = $cpu.Name
  cpu_cores = $cpu.NumberOfCores
  ram_mb = $(if ($cs.TotalPhysicalMemory) { [math]::Round($cs.TotalPhysicalMemory / 1MB) } else { $null })
  maker = $cs.Manufacturer
  model = $cs.Model
  disks = $disks
  macs = $macs
  os = $os.Caption
  os_build = $os.BuildNumber
}
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
[Console]::Out.Write(($o | ConvertTo-Json -Compress -Depth 4))
)PS";

}  // namespace

VanTayMay::VanTayMay(QString goc, Clock dongHo)
    : chayKiemKe(&machine_identity::runInventory), goc_(std::move(goc)), dongHo_(std::move(dongHo)) {}

VanTayMay& VanTayMay::chung() {
  // Never deleted, so a read still running at exit does not meet a destroyed object.
  static VanTayMay* one = new VanTayMay();
  return *one;
}

QString VanTayMay::kichBanKiemKe() { return QString::fromUtf8(kScript); }

QString VanTayMay::maHoaLenh(const QString& script) {
  QByteArray bytes;
  bytes.reserve(script.size() * 2);
  for (const QChar c : script) {
    // Low byte first, whatever the machine's own byte order: "A" becomes the bytes 41 00, in
    // Base64 "QQA=".
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  return QString::fromLatin1(bytes.toBase64());
}

std::optional<Json> VanTayMay::docKetQua(const QString& output) {
  // Cuts from the first opening brace to the last closing one, so that text printed around the
  // object does no harm.
  const qsizetype open = output.indexOf('{');
  const qsizetype close = output.lastIndexOf('}');
  if (open < 0 || close < 0 || open > close) return std::nullopt;
  std::optional<Json> parsed = doc_json::phanTich(output.mid(open, close - open + 1).toUtf8());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Json& m = *parsed;
  for (const char* key : {"disks", "macs"}) {
    auto it = m.find(key);
    // An absent key stays absent; only a present value that is not an array is wrapped.
    if (it == m.end() || it->is_array()) continue;
    // PowerShell writes a single element without brackets (and an empty one as null).
    *it = it->is_null() ? Json::array() : Json::array({*it});
  }
  return parsed;
}

QStringList VanTayMay::ipMay() {
  QStringList out;
  try {
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
      if (a.isLoopback() || a.isLinkLocal() || a.isNull()) continue;
      if (a.protocol() != QAbstractSocket::IPv4Protocol && a.protocol() != QAbstractSocket::IPv6Protocol) continue;
      QHostAddress plain(a);
      // A scope id would show up in the text as a suffix after "%".
      plain.setScopeId(QString());
      out << plain.toString();
    }
  } catch (...) {
    // Gives up the addresses gathered so far, so the list is never a partial one.
    return {};
  }
  return out;
}

QCoro::Task<Json> VanTayMay::lay() {
  const qint64 now = dong_ho::bayGio(dongHo_);
  // The age counts from the start of the read and the limit is included: at exactly 6 hours the
  // kept result still serves.
  if (ketQua_ && now - luc_ <= kGiuMs) {
    // A copy, because a later call may replace ketQua_ while this one is suspended.
    QFuture<Json> shared = *ketQua_;
    co_return co_await shared;
  }
  // The time and the future are set before the first co_await, so a call that arrives during the
  // read shares it and does not start a second inventory.
  luc_ = now;
  QPromise<Json> promise;
  promise.start();
  ketQua_ = promise.future();
  Json result;
  try {
    auto job = doc();
    result = co_await job;
  } catch (const std::exception& e) {
    // An exception becomes an ordinary result, so those sharing the read get an answer too; it is
    // kept as long as any other.
    result = Json{{"v", 1}, {"err", first150(QString::fromUtf8(e.what())).toStdString()}};
  }
  promise.addResult(result);
  promise.finish();
  co_return result;
}

QCoro::Task<Json> VanTayMay::doc() {
  Json base = Json::object();
  base["v"] = 1;
  base["hostname"] = QSysInfo::machineHostName().toStdString();
  base["win_user"] = machine_identity::userName();
  base["app_version"] = build_settings::kAppVersion;
  Json ips = Json::array();
  for (const QString& ip : ipMay()) ips.push_back(ip.toStdString());
  base["local_ips"] = ips;

  machine_identity::InventoryRun run;
  try {
    // Runs off the calling thread, since the inventory may take up to its limit of 25 seconds.
    auto job = QtConcurrent::run(chayKiemKe, maHoaLenh(kichBanKiemKe()).toStdString(), kChoKiemKeMs,
                                 goc_.toStdString());
    run = co_await job;
  } catch (const std::exception& e) {
    run = {};
    run.failure = e.what();
  } catch (...) {
    run = {};
    run.failure = "inventory failed";
  }
  if (!run.ran) {
    base["err"] = first150(QString::fromStdString(run.failure)).toStdString();
    co_return base;
  }
  // Readable output is accepted whatever the exit code.
  if (auto inv = docKetQua(QString::fromUtf8(run.out))) {
    // On a name present in both, the host fact replaces the inventory's value.
    for (auto it = base.begin(); it != base.end(); ++it) (*inv)[it.key()] = it.value();
    co_return *inv;
  }
  // The inventory ran but gave no object: "err" holds the exit code and the start of its error
  // output, as in "powershell 1: ...".
  base["err"] = ("powershell " + QString::number(run.exitCode) + ": " +
                 first150(QString::fromUtf8(run.err).trimmed()))
                    .toStdString();
  co_return base;
}
