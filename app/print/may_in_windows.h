#pragma once
// A bill printer installed in the operating system (Windows; CUPS on Linux): RAW jobs and the
// list of installed printers. The spooler work runs on a short-lived worker thread; the caller's
// wait is bounded, the worker's is not (a late job may still print).
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "base/doc_json.h"

// The USB identity of the device behind a USB printing port.
struct UsbMayIn {
  QString vid;     // 4 upper-case hex digits
  QString pid;
  QString serial;  // the last part of the device instance id; may be ""
  QString desc;
  bool present = false;

  // From a device id carrying "VID_xxxx&PID_xxxx" (any case), else none.
  static std::optional<UsbMayIn> tuId(const QString& id, bool present, const QString& desc);
  // {"vid", "pid", "serial", "desc"}
  Json toJson() const;
  bool operator==(const UsbMayIn&) const = default;
};

// One installed printer.
struct MayInWin {
  QString name;
  QString port;
  QString driver;
  bool offline = false;
  std::optional<UsbMayIn> usb;
  std::optional<QString> host;  // of a standard TCP/IP port

  static MayInWin tuJson(const Json& o);
  bool operator==(const MayInWin&) const = default;
};

class MayInWindows {
 public:
  MayInWindows() = delete;

  // The caller's limits.
  static inline int gioiHanInMs = 20000;
  static inline int gioiHanDanhSachMs = 25000;

  // One RAW job on the named printer (trimmed): none when printed, else the reason. Logged
  // with the tag "in".
  static QCoro::Task<std::optional<QString>> inRaw(QString name, QByteArray bytes);
  // The installed printers in the system's order, or none when the list cannot be read.
  static QCoro::Task<std::optional<QList<MayInWin>>> danhSach();
  // The printers of the list program's output (the JSON object may have text around it), or
  // none when it holds no object; unnamed printers are left out.
  static std::optional<QList<MayInWin>> docDanhSach(const QString& output);
  // The text of a spooler error code.
  static QString loiWindows(qint64 code, const QString& name);
  // The PowerShell script that lists the printers (Windows).
  static QString kichBan();
};
