#pragma once
// Table states shared over the store LAN: cleaning, deep copy, deep equality and the three-way
// merge of two concurrent changes. Pure: no state, no input or output; no routine changes its
// arguments or throws on a JSON value.
//
// A table state is a JSON object whose "lines" holds the order lines; a line's identity is its
// "uid", a text or a number taken by its decimal text (12 and "12" are one line).
#include <optional>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

#include "base/doc_json.h"

// The merged state and the conflict messages, in the order found.
struct KetQuaTron {
  Json trangThai;
  QStringList xungDot;
};

namespace tron_ban {

// A copy without the local-only keys "chuaDay", "chuaLenQuan" and "phienBanGoc", without every
// top-level key whose value is null and without the null-valued keys of each line object.
Json lamSach(const Json& state);
// A deep copy (a Json value owns all that it holds, so a copy shares nothing with the original).
Json saoSau(const Json& value);
// Deep equality: numbers by value (2 equals 2.0), objects whatever their key order, lists
// position by position; a list never equals an object.
bool bangNhau(const Json& a, const Json& b);
// The quantity sent to the kitchen: "sentQty" when present, else "qty" when "kitchenSent" is
// exactly true, else 0.
qint64 soDaGuiBep(const Json& line);

// A quantity as a whole number: a number truncated toward zero and held within +-2^53, 0 for an
// absent, null or non-numeric value.
qint64 soLuong(const Json* value);
qint64 soLuong(const Json& object, std::string_view key);
// The identity text of a line: its "uid" as text (a whole number in decimal), "" without one.
QString uidCua(const Json& line);
// The lines of a state: its "lines" objects (other elements skipped); none without a list.
std::vector<const Json*> dong(const Json& state);

// Merges mine into theirs against the base they both started from (none: unknown). On a true
// conflict of a field the other side (theirs) wins and a message says so; quantities add up both
// sides' changes against the base, or take the larger without one. Merged "sentQty" and
// "billQty" never exceed the merged quantity. The three are cleaned first.
KetQuaTron tronBan(const std::optional<Json>& base, const Json& theirs, const Json& mine);

}  // namespace tron_ban
