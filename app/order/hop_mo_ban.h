#pragma once
// The guests field of the open-table dialog: its keypad and its reading. Pure.
#include <QString>

namespace hop_mo_ban {

// One keypad key on the guests text: "⌫" drops the last character, "C" empties, "000" makes
// "0" of an empty or "0" text and is appended otherwise, a digit replaces a lone "0" and is
// appended otherwise; the result keeps its first 3 characters.
QString phim(const QString& text, const QString& key);
// The guests as a number: an empty or unreadable text counts 1 (a typed "0" is 0).
qint64 soKhach(const QString& text);
// The plus and minus buttons: plus adds 1 (no bound); minus takes 1 away down to 1.
QString cong(const QString& text);
QString tru(const QString& text);

}  // namespace hop_mo_ban
