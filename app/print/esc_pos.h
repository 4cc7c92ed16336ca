#pragma once
// The byte stream of an ESC/POS receipt printer, built command by command.
//
// Text is printed single-byte: Vietnamese letters are folded to plain ASCII letters first,
// control characters are left out (ky_tu_dieu_khien: a text never carries a printer command),
// every other code point below 256 is its own byte (Latin-1) and anything else prints as "?",
// one byte per code point, so a folded text has as many bytes as printed columns.
#include <stdexcept>

#include <QByteArray>
#include <QString>

// A QR text that the printer cannot store (a character outside 7-bit ASCII).
class LoiMaQr : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class EscPos {
 public:
  // Starts with the printer reset (ESC @).
  EscPos();

  EscPos& align(int n);          // ESC a n: 0 left, 1 centre
  EscPos& bold(bool on);         // ESC E
  EscPos& underline(bool on);    // ESC -
  EscPos& size(int n);           // GS ! n: 0 normal, 1 double height, 17 double width and height
  EscPos& line(const QString& text);  // the encoded text and LF
  EscPos& feed(int n);           // n line feeds
  EscPos& cut();                 // GS V 0
  EscPos& beep(int lan = 2);     // ESC B n 2: n sounds, n clamped to 1..9
  EscPos& raw(const QByteArray& bytes);
  // One 42-column line: left text, at least one blank, right text (a longer pair runs over).
  EscPos& row(const QString& left, const QString& right);
  // A Code 128 barcode in code set C of the digits of text; nothing when it has none.
  EscPos& maVach128C(const QString& text);
  // A QR code (model 2, error correction M, module size clamped to 1..16). Throws LoiMaQr and
  // appends nothing when the text is not 7-bit ASCII.
  EscPos& qr(const QString& text, int size);

  const QByteArray& bytes() const { return bytes_; }
  QByteArray take() { return std::move(bytes_); }

  // Vietnamese vowels with tone or shape marks to their plain letter in the same case, đ/Đ to
  // d/D; every other character unchanged (a combining mark stays).
  static QString fold(const QString& text);
  // The folded text as printer bytes (see the opening comment).
  static QByteArray enc(const QString& text);
  // The number of printed columns of a text: its code points but control characters.
  static qsizetype doDai(const QString& text);

  static constexpr int kCotRow = 42;

 private:
  QByteArray bytes_;
};
