/*
 * Builds one print job in a single buffer: the constructor puts the reset first and the chained
 * calls append their commands in call order. A mode such as bold, size or alignment holds until it
 * is changed, so it must be set before the line it styles. Line text passes through enc, and row
 * pads by the count of doDai, so the two have to agree for columns to line up.
 */
#include "print/esc_pos.h"

#include <algorithm>
#include <array>

#include "base/ky_tu_dieu_khien.h"

namespace {

// Folding table over the range of the precomposed Vietnamese letters.
constexpr char16_t kDau = 0x00C0;
constexpr char16_t kCuoi = 0x1EF9;

// Indexed by code unit minus kDau: à (0x00E0) is entry 32, which holds a. An entry left at 0 means
// no folding, and gap then returns the character itself.
struct BangGap {
  std::array<char16_t, kCuoi - kDau + 1> to{};
  BangGap() {
    // Writes without a bounds check, so characters added below must lie between kDau and kCuoi.
    const auto them = [this](const char16_t* chars, char16_t plain) {
      for (const char16_t* p = chars; *p; ++p) to[*p - kDau] = plain;
    };
    them(u"àáạảãâầấậẩẫăằắặẳẵ", u'a');
    them(u"ÀÁẠẢÃÂẦẤẬẨẪĂẰẮẶẲẴ", u'A');
    them(u"èéẹẻẽêềếệểễ", u'e');
    them(u"ÈÉẸẺẼÊỀẾỆỂỄ", u'E');
    them(u"ìíịỉĩ", u'i');
    them(u"ÌÍỊỈĨ", u'I');
    them(u"òóọỏõôồốộổỗơờớợởỡ", u'o');
    them(u"ÒÓỌỎÕÔỒỐỘỔỖƠỜỚỢỞỠ", u'O');
    them(u"ùúụủũưừứựửữ", u'u');
    them(u"ÙÚỤỦŨƯỪỨỰỬỮ", u'U');
    them(u"ỳýỵỷỹ", u'y');
    them(u"ỲÝỴỶỸ", u'Y');
    them(u"đ", u'd');
    them(u"Đ", u'D');
  }
};

const BangGap& bang() {
  static const BangGap b;
  return b;
}

inline char16_t gap(char16_t c) {
  if (c < kDau || c > kCuoi) return c;
  const char16_t p = bang().to[c - kDau];
  return p ? p : c;
}

void them(QByteArray& out, std::initializer_list<int> bytes) {
  for (const int b : bytes) out.append(static_cast<char>(b));
}

}  // namespace

EscPos::EscPos() {
  bytes_.reserve(256);
  them(bytes_, {27, 64});
}

EscPos& EscPos::align(int n) {
  them(bytes_, {27, 97, n & 0xFF});
  return *this;
}

EscPos& EscPos::bold(bool on) {
  them(bytes_, {27, 69, on ? 1 : 0});
  return *this;
}

EscPos& EscPos::underline(bool on) {
  them(bytes_, {27, 45, on ? 1 : 0});
  return *this;
}

EscPos& EscPos::size(int n) {
  them(bytes_, {29, 33, n & 0xFF});
  return *this;
}

EscPos& EscPos::line(const QString& text) {
  bytes_.append(enc(text));
  bytes_.append('\n');
  return *this;
}

EscPos& EscPos::feed(int n) {
  if (n > 0) bytes_.append(n, '\n');
  return *this;
}

EscPos& EscPos::cut() {
  them(bytes_, {29, 86, 0});
  return *this;
}

EscPos& EscPos::beep(int lan) {
  them(bytes_, {27, 66, std::clamp(lan, 1, 9), 2});
  return *this;
}

EscPos& EscPos::raw(const QByteArray& bytes) {
  bytes_.append(bytes);
  return *this;
}

EscPos& EscPos::row(const QString& left, const QString& right) {
  const QString l = fold(left);
  const QString r = fold(right);
  // Texts of 10 and 8 columns leave 24 blanks; 30 and 20 give -8, raised to 1, and the line runs
  // to 51.
  const qsizetype gap = std::clamp<qsizetype>(kCotRow - doDai(l) - doDai(r), 1, kCotRow);
  return line(l + QString(gap, QLatin1Char(' ')) + r);
}

EscPos& EscPos::maVach128C(const QString& text) {
  QByteArray digits;
  for (const QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(char(c.unicode()));
  if (digits.isEmpty()) return *this;
  // Code set C packs two digits into a byte, so an odd count gets a leading zero: "HD123" becomes
  // 0123, sent as the bytes 1 and 23.
  if (digits.size() % 2) digits.prepend('0');
  const int pairs = int(digits.size() / 2);
  // The length byte counts the two code set selector bytes (123, 67) besides the pairs: four
  // digits give 4.
  them(bytes_, {29, 104, 70, 29, 119, 2, 29, 72, 0, 29, 107, 73, (pairs + 2) & 0xFF, 123, 67});
  for (qsizetype i = 0; i < digits.size(); i += 2)
    bytes_.append(static_cast<char>((digits[i] - '0') * 10 + (digits[i + 1] - '0')));
  bytes_.append('\n');
  return *this;
}

EscPos& EscPos::qr(const QString& text, int size) {
  QByteArray data;
  data.reserve(text.size());
  for (const QChar c : text) {
    if (c.unicode() > 127) throw LoiMaQr("the QR text holds a character outside ASCII");
    data.append(char(c.unicode()));
  }
  // The length includes the three bytes 49, 80, 48 sent before the data: 300 characters give 303,
  // sent as 47 and 1, low byte first.
  const qsizetype n = data.size() + 3;
  them(bytes_, {29, 40, 107, 4, 0, 49, 65, 50, 0});
  them(bytes_, {29, 40, 107, 3, 0, 49, 67, std::clamp(size, 1, 16)});
  them(bytes_, {29, 40, 107, 3, 0, 49, 69, 49});
  them(bytes_, {29, 40, 107, int(n & 0xFF), int((n >> 8) & 0xFF), 49, 80, 48});
  bytes_.append(data);
  them(bytes_, {29, 40, 107, 3, 0, 49, 81, 48});
  return *this;
}

QString EscPos::fold(const QString& text) {
  QString out(text);
  for (QChar& c : out) c = QChar(gap(c.unicode()));
  return out;
}

QByteArray EscPos::enc(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = gap(text[i].unicode());
    if (ky_tu_dieu_khien::la(c)) continue;  // never a printer command from a text
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      ++i;  // one code point, one "?"
      out.append('?');
    } else {
      out.append(c < 256 ? static_cast<char>(c) : '?');
    }
  }
  return out;
}

// Must skip and pair code units just as enc does, or row pads wrongly. Folding swaps one letter
// for one letter, so it does not change the count.
qsizetype EscPos::doDai(const QString& text) {
  qsizetype n = 0;
  const qsizetype len = text.size();
  for (qsizetype i = 0; i < len; ++i) {
    if (ky_tu_dieu_khien::la(text[i].unicode())) continue;
    if (text[i].isHighSurrogate() && i + 1 < len && text[i + 1].isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}
