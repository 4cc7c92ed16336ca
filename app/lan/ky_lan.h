#pragma once
// The store LAN key: signing and checking of requests, answers and beacons, and the one rule for
// which peer addresses count as local.
//
// Signed text of a request: the method upper-cased, "\n", the target exactly as sent, "\n", the
// time stamp in decimal, "\n", the lower-case hex SHA-256 of the body, and for HTTP requests "\n"
// and the machine name (header "x-vp-may"), so that a signed request cannot be re-sent under
// another machine's name. Beacons sign the first four lines only (their text names the machine).
// An answer is signed over the signature of the request it answers and its status, so an old
// answer cannot be passed off as the answer to a new request.
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/dong_ho.h"

class KyLan {
 public:
  // Decodes the key (kiemKhoa's rules); throws std::invalid_argument "invalid store LAN key" for a
  // wrong length, LoiDinhDang for a pair that is not hexadecimal. The key itself is never part of
  // an error text.
  explicit KyLan(const QString& khoa, Clock clock = {});

  // The signature (64 lower-case hex characters).
  QString ky(QByteArrayView method, QByteArrayView target, qint64 luc, QByteArrayView body) const;
  QString ky(QByteArrayView method, QByteArrayView target, qint64 luc, QByteArrayView body,
             QByteArrayView may) const;
  // Null when valid, else "missing signature", "bad timestamp", "clocks differ by more than 5
  // minutes between the two devices" or "bad signature". A time stamp exactly 300,000 ms away passes.
  std::optional<QString> kiem(QByteArrayView method, QByteArrayView target, const std::optional<QString>& luc,
                              const std::optional<QString>& chuKy, QByteArrayView body) const;
  std::optional<QString> kiem(QByteArrayView method, QByteArrayView target, const std::optional<QString>& luc,
                              const std::optional<QString>& chuKy, QByteArrayView body, QByteArrayView may) const;

  // Signature of an answer with that status and body to the request signed kyYeuCau.
  QString kyTraLoi(QByteArrayView kyYeuCau, int status, qint64 luc, QByteArrayView body) const;
  std::optional<QString> kiemTraLoi(QByteArrayView kyYeuCau, int status, const std::optional<QString>& luc,
                                    const std::optional<QString>& chuKy, QByteArrayView body) const;

  // The time of this signer's clock, ms since the epoch.
  qint64 bayGio() const { return dong_ho::bayGio(clock_); }

  // The key's bytes; throws as the constructor does.
  static QByteArray hex(const QString& khoa);
  // A new key: 32 bytes of the system's secure random generator as 64 lower-case hex characters.
  static QString sinhKhoa();

  static constexpr qint64 kLechToiDa = 300'000;

 private:
  QString hmac(const QByteArray& text) const;

  QByteArray khoa_;
  Clock clock_;
};

namespace ky_lan {

// Loopback, link-local (either family), 10/8, 172.16/12 and 192.168/16. An IPv4 address written
// in IPv6 form (::ffff:a.b.c.d) is judged as that IPv4 address; every other IPv6 address that is
// neither loopback nor link-local is not local.
bool laDiaChiNoiBo(const QHostAddress& address);

// The first address that the rule above accepts, interfaces and their addresses walked in the
// order given, loopback and link-local skipped: a private IPv4 address, or none.
std::optional<QString> diaChiRiengDauTien(const QList<QList<QHostAddress>>& theoGiaoDien);
// Every address that rule takes, in that order, each once.
QStringList cacDiaChiRieng(const QList<QList<QHostAddress>>& theoGiaoDien);

}  // namespace ky_lan
