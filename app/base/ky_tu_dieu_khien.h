#pragma once
// Control characters out of outside text before it reaches a printer (or anything that reads
// bytes as commands): C0 (U+0000..U+001F), DEL (U+007F) and C1 (U+0080..U+009F). An ESC, GS or
// DLE left in a name or a note would be read by an ESC/POS printer as the start of a command
// (cut the paper, open the cash drawer); without them the rest prints as text.
#include <QString>

namespace ky_tu_dieu_khien {

// Whether the code unit is a control character.
constexpr bool la(char16_t u) { return u < 0x20 || (u >= 0x7f && u <= 0x9f); }

// The text without its control characters; with giuXuongDong a line feed stays (texts whose
// line breaks mean lines: a template's multi-line text, a value of several lines).
QString bo(const QString& text, bool giuXuongDong = false);

// An outside text (a product or customer name from the back end) as one isolated run for the
// screen: between FSI and PDI, so that its right-to-left letters, embeddings, overrides and
// directional marks cannot reorder the text beside it (the rest of its tile or order line). A
// PDI of its own that closes no isolate it opened is left out (it would end the run early), the
// isolates it leaves open are closed, and a paragraph separator becomes a blank. A text without
// anything that can change the order (no right-to-left letter, Arabic digit or directional
// control) is returned as it is.
QString coLap(const QString& text);

}  // namespace ky_tu_dieu_khien
