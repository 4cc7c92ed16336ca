/*
 * Sends RAW jobs to installed printers and turns the JSON output of a PowerShell script into
 * printer records. Both coroutines hand their blocking work to app::chayToiDa with a time limit
 * and await it: an empty outer optional counts as no answer, the inner one is the worker's own
 * result. For the list, the output goes to docDanhSach, which builds each entry with
 * MayInWin::tuJson, and that one its USB part with UsbMayIn::tuId.
 */
#include "print/may_in_windows.h"

#include <chrono>
#include <memory>

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "base/chay_toi_da.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "platform/may_in_raw.h"
#include "services/van_tay_may.h"

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// For "USB\VID_0a1b&PID_00ff\X12" this gives vid "0A1B", pid "00FF" and serial "X12", the last of
// three parts split at the backslash.
std::optional<UsbMayIn> UsbMayIn::tuId(const QString& id, bool present, const QString& desc) {
  static const QRegularExpression re(QStringLiteral("VID_([0-9A-F]{4})&PID_([0-9A-F]{4})"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(id);
  if (!m.hasMatch()) return std::nullopt;
  UsbMayIn u;
  u.vid = m.captured(1).toUpper();
  u.pid = m.captured(2).toUpper();
  const QStringList parts = id.split(QLatin1Char('\\'));
  // With fewer than three parts there is no instance part, and the last one could be the VID/PID
  // text itself.
  u.serial = parts.size() >= 3 ? parts.last() : QString();
  u.desc = desc;
  u.present = present;
  return u;
}

Json UsbMayIn::toJson() const {
  return Json{{"vid", vid.toStdString()}, {"pid", pid.toStdString()}, {"serial", serial.toStdString()}, {"desc", desc.toStdString()}};
}

MayInWin MayInWin::tuJson(const Json& o) {
  MayInWin p;
  p.name = doc_json::vanBan(o, "name").value_or(QString());
  p.port = doc_json::vanBan(o, "port").value_or(QString());
  p.driver = doc_json::vanBan(o, "driver").value_or(QString());
  p.offline = doc_json::bat(o, "offline").value_or(false);
  const QString host = doc_json::vanBan(o, "host").value_or(QString()).trimmed();
  // A blank host stays none, so a host that is set is never empty.
  if (!host.isEmpty()) p.host = host;
  // usb stays none both when the field is not an object and when its id carries no VID/PID pair.
  if (const Json* u = doc_json::truong(o, "usb"); u && u->is_object())
    p.usb = UsbMayIn::tuId(doc_json::vanBan(*u, "id").value_or(QString()), doc_json::bat(*u, "present").value_or(false),
                           doc_json::vanBan(*u, "desc").value_or(QString()));
  return p;
}

QString MayInWindows::loiWindows(qint64 code, const QString& name) {
  return q(may_in_raw::loiWindows(static_cast<unsigned long>(code), name.trimmed().toStdString()));
}

// Both parameters are taken by value, since the coroutine needs them after its first suspension,
// when the caller's own may be gone.
QCoro::Task<std::optional<QString>> MayInWindows::inRaw(QString name, QByteArray bytes) {
  name = name.trimmed();
  if (name.isEmpty()) co_return ngon_ngu::goc("no Windows printer selected");
  const qsizetype n = bytes.size();
  QElapsedTimer t0;
  t0.start();
  std::optional<QString> loi;
  try {
    // The worker owns copies of the name and the bytes, because it can outlive this wait.
    auto job = app::chayToiDa<std::optional<std::string>>(
        [printer = name.toStdString(), data = std::string(bytes.constData(), size_t(n))] { return may_in_raw::in(printer, data); },
        gioiHanInMs);
    const std::optional<std::optional<std::string>> r = co_await job;
    // No outer value means the limit passed, an inner text is the reason of a failure, and an
    // inner none means printed. After a passed limit the job may still come out, so sending it
    // again can print it twice.
    if (!r) loi = ngon_ngu::goc("Windows printer did not respond");
    else if (*r) loi = q(**r);
  } catch (const std::exception& e) {
    loi = QString::fromUtf8(e.what());
  } catch (...) {
    loi = ngon_ngu::goc("Windows printer failed");
  }
  const QString soLieu = QString::number(n) + " B " + QString::number(t0.elapsed()) + "ms";
  if (loi) NhatKy::e(QStringLiteral("in"), "Windows \"" + name + "\" NOT printed (" + soLieu + "): " + *loi);
  else NhatKy::i(QStringLiteral("in"), "Windows \"" + name + "\" ok " + soLieu);
  co_return loi;
}

std::optional<QList<MayInWin>> MayInWindows::docDanhSach(const QString& output) {
  // Cuts from the first "{" to the last "}". In 'x {"printers":[]} y' these are at 2 and 16, so 15
  // characters are parsed.
  const qsizetype dau = output.indexOf(QLatin1Char('{'));
  const qsizetype cuoi = output.lastIndexOf(QLatin1Char('}'));
  if (dau < 0 || cuoi < 0 || dau >= cuoi) return std::nullopt;
  const std::optional<Json> doc = doc_json::phanTich(QByteArrayView(output.mid(dau, cuoi - dau + 1).toUtf8()));
  if (!doc) return std::nullopt;
  QList<MayInWin> out;
  const Json* ps = doc->is_object() ? doc_json::truong(*doc, "printers") : nullptr;
  // An object without "printers" is a readable answer with an empty list, unlike the none returned
  // above.
  if (!ps) return out;
  // A lone printer object is taken as a list of one.
  const Json list = ps->is_object() ? Json::array({*ps}) : *ps;
  if (!list.is_array()) return out;
  for (const Json& o : list) {
    if (!o.is_object()) continue;
    if (doc_json::vanBan(o, "name").value_or(QString()).isEmpty()) continue;
    out << MayInWin::tuJson(o);
  }
  return out;
}

QCoro::Task<std::optional<QList<MayInWin>>> MayInWindows::danhSach() {
  try {
    // The wait is one second longer than the limit handed to the worker (26000 against 25000 ms by
    // default), so a result that comes right at the worker's limit can still be received.
    auto job = app::chayToiDa<std::optional<std::string>>(
        [script = VanTayMay::maHoaLenh(kichBan()).toStdString(), ms = gioiHanDanhSachMs] {
          return may_in_raw::danhSach(script, ms);
        },
        gioiHanDanhSachMs + 1000);
    const std::optional<std::optional<std::string>> r = co_await job;
    if (!r || !*r) co_return std::nullopt;
    co_return docDanhSach(QString::fromUtf8(QByteArray::fromStdString(**r)));
  } catch (...) {
    co_return std::nullopt;
  }
}

// The script fills three tables, device status by upper-case device id, USB device by port name
// and host by TCP/IP port name, then joins them to each printer through its port name.
// SilentlyContinue lets a failing query leave its table short instead of ending the script, so
// printers can be listed without usb or host.
QString MayInWindows::kichBan() {
  // Base name "USB" and port number 1 give the key "USB001". A registry key
  // "##?#USB#VID_0A1B&PID_00FF#X12#{...}" loses its prefix and its braced end, and each "#" left
  // becomes a backslash, which is the form UsbMayIn::tuId splits.
  return QStringLiteral(
      "$ErrorActionPreference='SilentlyContinue'\n"
      "$st=@{}\n"
      "Get-CimInstance Win32_PnPEntity -Filter \"DeviceID LIKE 'USB%'\" | ForEach-Object { $st[$_.DeviceID.ToUpper()]=$_.Status }\n"
      "$usb=@{}\n"
      "Get-ChildItem 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}' | ForEach-Object {\n"
      "  $p=Get-ItemProperty -LiteralPath (Join-Path $_.PSPath '#\\Device Parameters')\n"
      "  if ($p -and $p.'Port Number' -ne $null) {\n"
      "    $port='{0}{1:000}' -f $p.'Base Name',[int]$p.'Port Number'\n"
      "    $id=($_.PSChildName -replace '^##\\?#','' -replace '#\\{[^}]+\\}$','') -replace '#','\\'\n"
      "    $l=(Get-ItemProperty -LiteralPath (Join-Path $_.PSPath '#\\Control')).Linked\n"
      "    $usb[$port]=@{id=$id; desc=[string]$p.'Port Description'; present=(($l -eq 1) -or ($st[$id.ToUpper()] -eq 'OK'))}\n"
      "  }\n"
      "}\n"
      "$tcp=@{}\n"
      "Get-CimInstance Win32_TCPIPPrinterPort | ForEach-Object { $tcp[$_.Name]=$_.HostAddress }\n"
      "$list=@(Get-CimInstance Win32_Printer | ForEach-Object { @{name=$_.Name; port=$_.PortName; driver=$_.DriverName; "
      "offline=[bool]$_.WorkOffline; usb=$usb[$_.PortName]; host=$tcp[$_.PortName]} })\n"
      "ConvertTo-Json @{printers=$list} -Depth 4 -Compress\n");
}
