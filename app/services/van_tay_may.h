#pragma once
// The identity of the machine: host, user, version, local addresses and the hardware inventory.
#include <functional>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "platform/machine_identity.h"

class VanTayMay {
 public:
  using ChayKiemKe = std::function<machine_identity::InventoryRun(std::string encodedScript, int timeoutMs,
                                                                 std::string root)>;
  static constexpr qint64 kGiuMs = 6LL * 3600 * 1000;
  static constexpr int kChoKiemKeMs = 25000;

  // goc: the root of the system tree the Linux inventory reads ("/" normally).
  // dongHo: milliseconds now; the system clock unless given.
  explicit VanTayMay(QString goc = QStringLiteral("/"), Clock dongHo = {});
  static VanTayMay& chung();

  // The identity; read again only when the last read started more than 6 hours ago.
  // A read still running is shared.
  QCoro::Task<Json> lay();

  // Runs the inventory; the platform's unless replaced.
  ChayKiemKe chayKiemKe;

  // Local addresses (IPv4 and IPv6), without loopback and link-local ones; empty on failure.
  static QStringList ipMay();
  // The text after PowerShell's -EncodedCommand: UTF-16LE bytes in Base64.
  static QString maHoaLenh(const QString& script);
  // The JSON object in the inventory's output, or none.
  static std::optional<Json> docKetQua(const QString& output);
  // The PowerShell inventory script.
  static QString kichBanKiemKe();

 private:
  QCoro::Task<Json> doc();

  QString goc_;
  Clock dongHo_;
  std::optional<QFuture<Json>> ketQua_;
  qint64 luc_ = 0;
};
