/*
 * Builds the text of a payment QR from the store's account and one bill's amount. tao cleans and
 * checks the texts before it writes any field, so LoiKhqr comes before anything is built. Each
 * field then goes through tlv, with groups nesting one result inside another, and the checksum is
 * taken last because it covers all the text before it.
 */
#include "print/khqr.h"

#include "print/esc_pos.h"
#include "print/so_tien_in.h"

QString Khqr::tienTe(const QString& currency) {
  return currency.trimmed().compare(QLatin1String("KHR"), Qt::CaseInsensitive) == 0 ? QStringLiteral("KHR")
                                                                                   : QStringLiteral("USD");
}

QString Khqr::soTienKhqr(const QString& currency, double amount) {
  return tienTe(currency) == QLatin1String("KHR") ? so_tien_in::chu(amount, 0) : so_tien_in::chu(amount, 2);
}

// The text "123456789" gives "29B1"; leading zeros are kept, so the result always fills its four
// places.
QString Khqr::crc16(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  quint16 crc = 0xFFFF;
  for (const char ch : bytes) {
    crc ^= quint16(quint8(ch)) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
  }
  return QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

QString Khqr::tlv(const QString& tag, const QString& value) {
  // The tag "58" with "KH" gives "5802KH". The number is padded but not cut, so a value must stay
  // under 100 characters; the largest group here, 29, reaches 4 + 32 + 4 + 32 = 72.
  return tag + QStringLiteral("%1").arg(value.size(), 2, 10, QLatin1Char('0')) + value;
}

QString Khqr::cat(const QString& text, int max) {
  const QString folded = EscPos::fold(text);
  QString out;
  out.reserve(folded.size());
  // Filtering comes before the cut, so max counts only characters that are kept.
  for (const QChar c : folded)
    if (c.unicode() >= 0x20 && c.unicode() <= 0x7E) out += c;
  return out.left(max);
}

QString Khqr::tao(const QString& bank, const QString& purpose, const std::optional<QString>& billNo,
                  const QString& accountId, const QString& merchantName, const QString& currency, double amount,
                  const Clock& clock) {
  const QString nganHang = cat(bank.trimmed(), 32);
  // Checked after cat, so a name with no printable character left is refused like a blank one.
  if (nganHang.isEmpty()) throw LoiKhqr("no bank is set for the payment QR (qr_bank)");
  const QString ten = cat(merchantName.trimmed(), 25);
  if (ten.isEmpty()) throw LoiKhqr("no account name is set for the payment QR (qr_account_name)");
  // Cutting an account id would drop its "@bank" part, which the banking apps refuse.
  const QString taiKhoan = cat(accountId.trimmed(), 1000);
  // The wide limit of 1000 leaves an over-long id visible to the length check below. An id without
  // "@" gives -1, "@bank" gives 0 and "ab@" ends on its "@"; all three are refused.
  const qsizetype at = taiKhoan.indexOf(QLatin1Char('@'));
  if (taiKhoan.size() > 32 || at <= 0 || at == taiKhoan.size() - 1)
    throw LoiKhqr("the payment QR account (qr_account) must be written as name@bank, at most 32 characters");

  const QString tien = tienTe(currency);
  QString p;
  p += tlv(QStringLiteral("00"), QStringLiteral("01"));
  p += tlv(QStringLiteral("01"), QStringLiteral("12"));
  p += tlv(QStringLiteral("29"), tlv(QStringLiteral("00"), taiKhoan) + tlv(QStringLiteral("02"), nganHang));
  p += tlv(QStringLiteral("52"), QStringLiteral("5999"));
  p += tlv(QStringLiteral("53"), tien == QLatin1String("KHR") ? QStringLiteral("116") : QStringLiteral("840"));
  p += tlv(QStringLiteral("54"), soTienKhqr(tien, amount));
  p += tlv(QStringLiteral("58"), QStringLiteral("KH"));
  p += tlv(QStringLiteral("59"), ten);
  p += tlv(QStringLiteral("60"), cat(QStringLiteral("Phnom Penh"), 15));
  QString them;
  if (billNo && !billNo->trimmed().isEmpty()) them += tlv(QStringLiteral("01"), cat(billNo->trimmed(), 25));
  if (!purpose.trimmed().isEmpty()) them += tlv(QStringLiteral("08"), cat(purpose.trimmed(), 25));
  // The group is left out when both of its parts are blank, so no empty field is written.
  if (!them.isEmpty()) p += tlv(QStringLiteral("62"), them);
  const qint64 luc = dong_ho::bayGio(clock);
  // Both times are in milliseconds: made at 1700000000000, the payload expires at 1700086400000.
  p += tlv(QStringLiteral("99"), tlv(QStringLiteral("00"), QString::number(luc)) + tlv(QStringLiteral("01"), QString::number(luc + kHanMs)));
  // The checksum also covers its own tag and length, so these are appended before it is computed.
  p += QStringLiteral("6304");
  return p + crc16(p);
}
