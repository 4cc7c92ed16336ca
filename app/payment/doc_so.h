#pragma once
// The sales screen's lenient number readers: values of back-end answers and typed texts turned
// into numbers without failing. They go through the JSON readers of doc_json, so a value that
// is no number, or no finite one, reads as 0.
#include <QString>

#include "base/doc_json.h"

namespace doc_so {

// A number, or a text that, blanks around it aside, is a decimal number with an optional sign
// and exponent ("12.5", " -3 ", "1e3"); 0 for anything else: no value, a word, true, "inf",
// "nan", an overflow such as "1e400".
double soThuc(const Json& v);
double soThuc(const QString& text);

// The same number truncated toward zero ("7.9" gives 7, "-7.9" gives -7). A whole number is
// read exactly, up to the 64-bit range; anything not a finite number, or out of that range,
// gives 0.
qint64 soNguyen(const Json& v);
qint64 soNguyen(const QString& text);

}  // namespace doc_so
