/*
 * Signs and checks messages with HMAC-SHA256 over a text built from method, target, time stamp and
 * body hash. A check rebuilds that text from what was received, signs it again and compares the
 * result with the signature presented. Answers take the same path, with "HTTP" as the method and a
 * target that carries the request's signature. The key bytes and the clock are set at
 * construction. The closing functions pick private addresses out of interface lists.
 */
#include "lan/ky_lan.h"

#include <array>
#include <stdexcept>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include "base/doc_json.h"
#include "net/dia_chi_noi_bo.h"

namespace {

// The body enters only as its hash, so its bytes, newlines included, cannot be taken for another
// field. An empty body still adds a hash line, that of zero bytes.
QByteArray vanBanKy(QByteArrayView method, QByteArrayView target, qint64 luc, QByteArrayView body) {
  QByteArray text = method.toByteArray().toUpper();
  text += '\n';
  text += target;
  text += '\n';
  text += QByteArray::number(luc);
  text += '\n';
  text += QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
  return text;
}

QByteArray vanBanTraLoi(QByteArrayView kyYeuCau, int status) {
  return "HTTP " + QByteArray::number(status) + " " + kyYeuCau.toByteArray();
}

// Takes a UTF-16 unit, so a full-width digit or other non-ASCII character gives -1.
int giaTriHex(ushort c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

KyLan::KyLan(const QString& khoa, Clock clock) : khoa_(hex(khoa)), clock_(std::move(clock)) {}

QByteArray KyLan::hex(const QString& khoa) {
  // The even length is what lets the loop read khoa[i + 1]; 32 characters, 16 key bytes, is the
  // least accepted.
  if (khoa.size() < 32 || khoa.size() % 2 != 0) throw std::invalid_argument("invalid store LAN key");
  QByteArray out;
  out.reserve(khoa.size() / 2);
  for (qsizetype i = 0; i < khoa.size(); i += 2) {
    const int hi = giaTriHex(khoa[i].unicode());
    const int lo = giaTriHex(khoa[i + 1].unicode());
    if (hi < 0 || lo < 0) throw LoiDinhDang("invalid store LAN key: a pair of characters is not hexadecimal");
    // For "a7" hi is 10 and lo is 7: 10 * 16 + 7 = 167, the byte 0xA7.
    out.append(char(hi * 16 + lo));
  }
  return out;
}

QString KyLan::sinhKhoa() {
  std::array<quint32, 8> words;
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.data()), 32).toHex());
}

QString KyLan::hmac(const QByteArray& text) const {
  return QString::fromLatin1(QMessageAuthenticationCode::hash(text, khoa_, QCryptographicHash::Sha256).toHex());
}

QString KyLan::ky(QByteArrayView method, QByteArrayView target, qint64 luc, QByteArrayView body) const {
  return hmac(vanBanKy(method, target, luc, body));
}

QString KyLan::ky(QByteArrayView method, QByteArrayView target, qint64 luc, QByteArrayView body,
                  QByteArrayView may) const {
  // The newline goes in even when may is empty, so a signature made here does not pass the check
  // that takes no machine name.
  return hmac(vanBanKy(method, target, luc, body) + '\n' + may.toByteArray());
}

QString KyLan::kyTraLoi(QByteArrayView kyYeuCau, int status, qint64 luc, QByteArrayView body) const {
  return ky("HTTP", vanBanTraLoi(kyYeuCau, status), luc, body);
}

namespace {

// When lyDo is set, luc is still 0 and must not be used.
struct KetQuaKiem {
  std::optional<QString> lyDo;
  qint64 luc = 0;
};

// Steps 1 to 3 of a check: both values present, the time stamp an integer within the window.
KetQuaKiem kiemLuc(const std::optional<QString>& luc, const std::optional<QString>& chuKy, qint64 bayGio) {
  if (!luc || !chuKy) return {QStringLiteral("missing signature")};
  bool ok = false;
  const qint64 t = luc->toLongLong(&ok);
  if (!ok) return {QStringLiteral("bad timestamp")};
  // Written so that no time stamp, however far off, overflows.
  if (t < bayGio - KyLan::kLechToiDa || t > bayGio + KyLan::kLechToiDa)
    return {QStringLiteral("clocks differ by more than 5 minutes between the two devices")};
  return {std::nullopt, t};
}

// Every character compared before deciding, so the time taken does not tell where they differ.
bool bangNhauDeuThoiGian(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  ushort diff = 0;
  // Equal units XOR to 0, and OR keeps any bit once set: 'a' ^ 'b' is 3, so diff ends nonzero.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= a[i].unicode() ^ b[i].unicode();
  return diff == 0;
}

}  // namespace

std::optional<QString> KyLan::kiem(QByteArrayView method, QByteArrayView target, const std::optional<QString>& luc,
                                   const std::optional<QString>& chuKy, QByteArrayView body) const {
  // Must come first: past it chuKy surely holds a value, so it can be dereferenced below.
  const KetQuaKiem k = kiemLuc(luc, chuKy, dong_ho::bayGio(clock_));
  if (k.lyDo) return k.lyDo;
  if (!bangNhauDeuThoiGian(ky(method, target, k.luc, body), *chuKy)) return QStringLiteral("bad signature");
  return std::nullopt;
}

std::optional<QString> KyLan::kiem(QByteArrayView method, QByteArrayView target, const std::optional<QString>& luc,
                                   const std::optional<QString>& chuKy, QByteArrayView body,
                                   QByteArrayView may) const {
  const KetQuaKiem k = kiemLuc(luc, chuKy, dong_ho::bayGio(clock_));
  if (k.lyDo) return k.lyDo;
  if (!bangNhauDeuThoiGian(ky(method, target, k.luc, body, may), *chuKy)) return QStringLiteral("bad signature");
  return std::nullopt;
}

std::optional<QString> KyLan::kiemTraLoi(QByteArrayView kyYeuCau, int status, const std::optional<QString>& luc,
                                         const std::optional<QString>& chuKy, QByteArrayView body) const {
  return kiem("HTTP", vanBanTraLoi(kyYeuCau, status), luc, chuKy, body);
}

namespace ky_lan {

bool laDiaChiNoiBo(const QHostAddress& address) { return dia_chi_mang::laNoiBo(address); }

QStringList cacDiaChiRieng(const QList<QList<QHostAddress>>& theoGiaoDien) {
  QStringList out;
  for (const auto& dsDiaChi : theoGiaoDien)
    for (const QHostAddress& a : dsDiaChi) {
      // laDiaChiNoiBo accepts both kinds, so they have to be dropped before it is asked.
      if (a.isLoopback() || a.isLinkLocal()) continue;
      bool v4 = false;
      const quint32 x = a.toIPv4Address(&v4);
      if (v4 && ((x >> 24) == 127 || (x >> 16) == ((169u << 8) | 254u))) continue;
      if (laDiaChiNoiBo(a) && !out.contains(a.toString())) out.append(a.toString());
    }
  return out;
}

std::optional<QString> diaChiRiengDauTien(const QList<QList<QHostAddress>>& theoGiaoDien) {
  const QStringList all = cacDiaChiRieng(theoGiaoDien);
  if (all.isEmpty()) return std::nullopt;
  return all.first();
}

}  // namespace ky_lan
