// The dictionary stays complete: every literal passed to Text, dich, tr, trN, nutKhung, goc, dien, soNhieu,
// the hotel kit's Nut, dongSo, nhan and khung, or a routine that shows text (info, dialog, hoi,
// bao, baoInfo, hienBao, baoLan) in app/ has an entry, and every entry is well formed. A text
// composed of English pieces and values comes out of the dictionary whole, and a text with two
// meanings has a key for each.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "await_task.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "order/anh_khach.h"
#include "order/so_lieu_dong_bo.h"
#include "order/khu_don.h"
#include "order/man_hinh_ban.h"
#include "kitchen/phieu_bep.h"
#include "print/dong_hoa_don.h"
#include "test_registry.h"

namespace {

// Vietnamese for the life of the object.
struct TiengViet {
  QTemporaryDir dir;
  PrefStore prefs{dir.filePath("lang.json")};
  TiengViet() { awaitTask(NgonNgu::doi("vi", prefs)); }
  ~TiengViet() { awaitTask(NgonNgu::doi("en", prefs)); }
};

QString boThoat(const QString& s) {
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const QChar c = s[++i];
    if (c == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (c == QLatin1Char('t')) out += QLatin1Char('\t');
    else if ((c == QLatin1Char('u') && i + 4 < s.size()) || (c == QLatin1Char('U') && i + 8 < s.size())) {
      const int n = c == QLatin1Char('u') ? 4 : 8;
      const char32_t cp = char32_t(s.mid(i + 1, n).toUInt(nullptr, 16));
      out += QString::fromUcs4(&cp, 1);
      i += n;
    } else {
      out += c;
    }
  }
  return out;
}

// The string literals of the call whose "(" is at pos: those inside its first argument, or with
// `moiThamSo` those passed directly (not inside a nested call) as any of its arguments.
QStringList chuoiTrongThamSo(const QString& src, qsizetype pos, bool moiThamSo = false) {
  QStringList out;
  int depth = 0;
  for (qsizetype i = pos; i < src.size(); ++i) {
    const QChar c = src[i];
    if (c == QLatin1Char('"')) {
      qsizetype j = i + 1;
      while (j < src.size() && src[j] != QLatin1Char('"')) j += src[j] == QLatin1Char('\\') ? 2 : 1;
      if (moiThamSo ? depth == 1 : depth >= 1) out << boThoat(src.mid(i + 1, j - i - 1));
      i = j;
    } else if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
      ++depth;
    } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
      if (--depth == 0) break;
    } else if (c == QLatin1Char(',') && depth == 1 && !moiThamSo) {
      break;
    } else if (c == QLatin1Char(';')) {
      break;
    }
  }
  return out;
}

// The source of each top-level argument of the call whose "(" is at pos.
QStringList thamSo(const QString& src, qsizetype pos) {
  QStringList out;
  int depth = 0;
  qsizetype dau = pos + 1;
  for (qsizetype i = pos; i < src.size(); ++i) {
    const QChar c = src[i];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      qsizetype j = i + 1;
      while (j < src.size() && src[j] != c) j += src[j] == QLatin1Char('\\') ? 2 : 1;
      i = j;
    } else if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
      ++depth;
    } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
      if (--depth == 0) {
        out << src.mid(dau, i - dau);
        break;
      }
    } else if (c == QLatin1Char(',') && depth == 1) {
      out << src.mid(dau, i - dau);
      dau = i + 1;
    } else if (c == QLatin1Char(';')) {
      break;
    }
  }
  return out;
}

// The expression split at its top-level "+" (not "++" or "+=").
QStringList phanCong(const QString& e) {
  QStringList out;
  int depth = 0;
  qsizetype dau = 0;
  for (qsizetype i = 0; i < e.size(); ++i) {
    const QChar c = e[i];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      qsizetype j = i + 1;
      while (j < e.size() && e[j] != c) j += e[j] == QLatin1Char('\\') ? 2 : 1;
      i = j;
    } else if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('[')) {
      ++depth;
    } else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']')) {
      --depth;
    } else if (c == QLatin1Char('+') && depth == 0 && (i + 1 >= e.size() || (e[i + 1] != QLatin1Char('+') && e[i + 1] != QLatin1Char('='))) &&
               (i == 0 || e[i - 1] != QLatin1Char('+'))) {
      out << e.mid(dau, i - dau).trimmed();
      dau = i + 1;
    }
  }
  out << e.mid(dau).trimmed();
  return out;
}

// The text of an operand that is a string literal (plain or wrapped in QStringLiteral,
// QLatin1String, QString::fromUtf8, QString, u8), or none.
std::optional<QString> chuoiDon(QString e) {
  static const QRegularExpression boc(QStringLiteral("^(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1|QString|QStringView)\\s*\\((.*)\\)$"),
                                      QRegularExpression::DotMatchesEverythingOption);
  e = e.trimmed();
  for (auto m = boc.match(e); m.hasMatch(); m = boc.match(e)) e = m.captured(1).trimmed();
  if (e.startsWith(QLatin1String("u8\""))) e = e.mid(2);
  // A character: QLatin1Char('x'), QChar('x'), 'x'.
  static const QRegularExpression kyTu(QStringLiteral("^(?:(?:QLatin1Char|QChar)\\s*\\(\\s*'((?:[^'\\\\]|\\\\.))'\\s*\\)|'((?:[^'\\\\]|\\\\.))')$"));
  if (const auto m = kyTu.match(e); m.hasMatch()) return boThoat(m.captured(1) + m.captured(2));
  static const QRegularExpression lit(QStringLiteral("^(\\s*\"((?:[^\"\\\\]|\\\\.)*)\")+\\s*$"));
  if (!lit.match(e).hasMatch()) return std::nullopt;
  QString out;
  static const QRegularExpression one(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
  for (auto m = one.globalMatch(e); m.hasNext();) out += boThoat(m.next().captured(1));
  return out;
}

// An operand whose value is already in the interface language.
bool daDich(const QString& e) {
  static const QRegularExpression re(QStringLiteral("^(?:NgonNgu::dich|ngon_ngu::tr|ngon_ngu::trN|ngon_ngu::theoNghia|dich|tr|trN|theoNghia)\\s*\\("));
  return re.match(e.trimmed()).hasMatch();
}

// The source with its comments and raw strings blanked (positions kept), and the spans
// [start, end) of its string literals, quotes included.
struct NguonQuet {
  QString src;
  QList<std::pair<qsizetype, qsizetype>> chuoi;
  QList<std::pair<qsizetype, qsizetype>> kyTu;  // the character literals
};
NguonQuet quet(const QString& s) {
  NguonQuet n{s, {}};
  QString& t = n.src;
  const auto blank = [&t](qsizetype a, qsizetype b) {
    for (qsizetype k = a; k < b && k < t.size(); ++k)
      if (t[k] != QLatin1Char('\n')) t[k] = QLatin1Char(' ');
  };
  const auto tenChu = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    const QChar next = i + 1 < t.size() ? t[i + 1] : QChar();
    if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
      qsizetype j = t.indexOf(QLatin1Char('\n'), i);
      if (j < 0) j = t.size();
      blank(i, j);
      i = j;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      qsizetype j = t.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? t.size() : j + 2;
      blank(i, j);
      i = j - 1;
    } else if (c == QLatin1Char('R') && next == QLatin1Char('"') && (i == 0 || !tenChu(t[i - 1]) || t.mid(i - 2, 2) == QLatin1String("u8"))) {
      const qsizetype mo = t.indexOf(QLatin1Char('('), i + 2);
      if (mo < 0) break;
      const QString dong = QLatin1Char(')') + t.mid(i + 2, mo - i - 2) + QLatin1Char('"');
      qsizetype j = t.indexOf(dong, mo);
      j = j < 0 ? t.size() : j + dong.size();
      blank(i, j);
      i = j - 1;
    } else if (c == QLatin1Char('\'')) {
      qsizetype j = i + 1;
      while (j < t.size() && t[j] != QLatin1Char('\'') && t[j] != QLatin1Char('\n')) j += t[j] == QLatin1Char('\\') ? 2 : 1;
      n.kyTu.append({i, j + 1});
      i = j;
    } else if (c == QLatin1Char('"')) {
      qsizetype j = i + 1;
      while (j < t.size() && t[j] != QLatin1Char('"') && t[j] != QLatin1Char('\n')) j += t[j] == QLatin1Char('\\') ? 2 : 1;
      n.chuoi.append({i, j + 1});
      i = j;
    }
  }
  return n;
}

// The expression around the literal [a, b) up to the operators that bind less than "+" (",",
// ";", "=", "<<", "?", ":", "&&", "||", "return") or an unmatched bracket; a literal's wrapper
// (QStringLiteral(...)) first becomes part of it. n gives the other literals' spans.
std::pair<qsizetype, qsizetype> bieuThucQuanh(const NguonQuet& n, qsizetype a, qsizetype b) {
  const QString& t = n.src;
  QHash<qsizetype, qsizetype> tuCuoi, tuDau;  // a literal's start by its closing quote, its end by its start
  for (const auto& [x, y] : n.chuoi + n.kyTu) {
    tuCuoi.insert(y - 1, x);
    tuDau.insert(x, y);
  }
  static const QRegularExpression boc(QStringLiteral("(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString|QStringView|u8)\\s*\\(\\s*$"));
  for (;;) {
    const QString truoc = t.mid(std::max<qsizetype>(0, a - 40), std::min<qsizetype>(a, 40));
    const auto m = boc.match(truoc);
    qsizetype sau = b;
    while (sau < t.size() && t[sau].isSpace()) ++sau;
    if (!m.hasMatch() || sau >= t.size() || t[sau] != QLatin1Char(')')) break;
    a -= truoc.size() - m.capturedStart();
    b = sau + 1;
  }
  const auto ch = [&t](qsizetype i) { return i >= 0 && i < t.size() ? t[i] : QChar(); };
  const auto mo = [](QChar c) { return c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'); };
  const auto dong = [](QChar c) { return c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'); };
  // Whether the operator at i ends the expression (sau: looked at from the left, going right).
  const auto ngat = [&](qsizetype i, bool sau) {
    const QChar c = ch(i), p = ch(i - 1), x = ch(i + 1);
    if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('?')) return true;
    if (c == QLatin1Char(':')) return p != QLatin1Char(':') && x != QLatin1Char(':');
    if (c == QLatin1Char('=')) return x != QLatin1Char('=') && p != QLatin1Char('=') && p != QLatin1Char('!') && p != QLatin1Char('<') && p != QLatin1Char('>');
    if (c == QLatin1Char('<')) return (sau ? x : p) == QLatin1Char('<');
    if (c == QLatin1Char('&') || c == QLatin1Char('|')) return (sau ? x : p) == c;
    if (!sau && c == QLatin1Char('n') && i >= 5 && t.mid(i - 5, 6) == QLatin1String("return") && !ch(i - 6).isLetterOrNumber()) return true;
    return false;
  };
  int depth = 0;
  qsizetype dau = a;
  for (qsizetype i = a - 1; i >= 0; --i) {
    if (const auto s = tuCuoi.constFind(i); s != tuCuoi.cend()) {
      i = dau = s.value();
      continue;
    }
    const QChar c = t[i];
    if (dong(c)) ++depth;
    else if (mo(c) && depth-- == 0) break;
    else if (depth == 0 && ngat(i, false)) break;
    if (!c.isSpace()) dau = i;
  }
  depth = 0;
  qsizetype cuoi = b;
  for (qsizetype i = b; i < t.size(); ++i) {
    if (const auto s = tuDau.constFind(i); s != tuDau.cend()) {
      cuoi = s.value();
      i = cuoi - 1;
      continue;
    }
    const QChar c = t[i];
    if (mo(c)) ++depth;
    else if (dong(c) && depth-- == 0) break;
    else if (depth == 0 && ngat(i, true)) break;
    if (!c.isSpace()) cuoi = i + 1;
  }
  return {dau, cuoi};
}

// The text with its control characters written as escapes, for a message.
QString inDuoc(QString s) {
  for (qsizetype i = s.size() - 1; i >= 0; --i)
    if (s[i].unicode() < 0x20) s.replace(i, 1, QStringLiteral("\\x%1").arg(s[i].unicode(), 2, 16, QLatin1Char('0')));
  return s;
}

// When [a, b) is a choice of a "c ? x : y" in round brackets that are not a call's, the span of
// those brackets.
std::optional<std::pair<qsizetype, qsizetype>> ngoacChon(const NguonQuet& n, qsizetype a, qsizetype b) {
  const QString& t = n.src;
  qsizetype i = a - 1, j = b;
  while (i >= 0 && t[i].isSpace()) --i;
  while (j < t.size() && t[j].isSpace()) ++j;
  const auto chon = [&t](qsizetype k) {
    return k >= 0 && k < t.size() && (t[k] == QLatin1Char('?') || (t[k] == QLatin1Char(':') && t.mid(k - 1, 3).count(QLatin1Char(':')) == 1));
  };
  if (!chon(i) && !chon(j)) return std::nullopt;
  // The unmatched "(" before and ")" after, strings and characters skipped.
  QHash<qsizetype, qsizetype> tuCuoi, tuDau;
  for (const auto& [x, y] : n.chuoi + n.kyTu) {
    tuCuoi.insert(y - 1, x);
    tuDau.insert(x, y);
  }
  int depth = 0;
  qsizetype mo = -1;
  for (qsizetype k = a - 1; k >= 0 && mo < 0; --k) {
    if (const auto s = tuCuoi.constFind(k); s != tuCuoi.cend()) { k = s.value(); continue; }
    const QChar c = t[k];
    if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) ++depth;
    else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
      if (depth == 0) {
        if (c != QLatin1Char('(')) return std::nullopt;
        mo = k;
      } else {
        --depth;
      }
    } else if (depth == 0 && c == QLatin1Char(';')) {
      return std::nullopt;
    }
  }
  if (mo < 0) return std::nullopt;
  qsizetype p = mo - 1;
  while (p >= 0 && t[p].isSpace()) --p;
  if (p >= 0 && (t[p].isLetterOrNumber() || t[p] == QLatin1Char('_') || t[p] == QLatin1Char(')') || t[p] == QLatin1Char(']') || t[p] == QLatin1Char('>'))) return std::nullopt;
  depth = 0;
  for (qsizetype k = b; k < t.size(); ++k) {
    if (const auto s = tuDau.constFind(k); s != tuDau.cend()) { k = s.value() - 1; continue; }
    const QChar c = t[k];
    if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) ++depth;
    else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
      if (depth == 0) return c == QLatin1Char(')') ? std::optional(std::pair(mo, k + 1)) : std::nullopt;
      --depth;
    }
  }
  return std::nullopt;
}

// The two choices of a bracketed "(c ? x : y)", or none.
std::optional<QStringList> haiNga(const QString& e) {
  const QString t = e.trimmed();
  if (!t.startsWith(QLatin1Char('(')) || !t.endsWith(QLatin1Char(')'))) return std::nullopt;
  int depth = 0;
  qsizetype hoi = -1;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      qsizetype j = i + 1;
      while (j < t.size() && t[j] != c) j += t[j] == QLatin1Char('\\') ? 2 : 1;
      i = j;
    } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
      ++depth;
    } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
      if (--depth == 0 && i != t.size() - 1) return std::nullopt;  // not one bracket
    } else if (depth == 1 && c == QLatin1Char('?') && hoi < 0) {
      hoi = i;
    } else if (depth == 1 && hoi >= 0 && c == QLatin1Char(':') && t.mid(i - 1, 3).count(QLatin1Char(':')) == 1) {
      return QStringList{t.mid(hoi + 1, i - hoi - 1).trimmed(), t.mid(i + 1, t.size() - i - 2).trimmed()};
    }
  }
  return std::nullopt;
}

// A composition of parts: the text it is looked up as (each value stands in as "7"), the texts
// it can be with each choice of a value that is a choice between texts, and its English pieces
// (literals with letters, markup aside, and the English choices).
struct Ghep {
  QString mau;
  QStringList cach;
  QStringList anh;
};
Ghep ghep(const QStringList& parts) {
  static const QRegularExpression letter(QStringLiteral("[A-Za-z]{2}"));
  static const QRegularExpression the(QStringLiteral("<[^>]*>"));
  static const QRegularExpression rong(QStringLiteral("^(?:QString\\s*\\(\\s*\\)|\\{\\s*\\})$"));
  Ghep g;
  g.cach = {QString()};
  const auto them = [&g](const QString& x) {
    g.mau += x;
    for (QString& c : g.cach) c += x;
  };
  for (const QString& p : parts) {
    if (const std::optional<QString> lit = chuoiDon(p)) {
      them(*lit);
      QString chu = *lit;
      chu.remove(the);
      if (chu.contains(letter)) g.anh << lit->trimmed();
      continue;
    }
    const std::optional<QStringList> nga = daDich(p) ? std::nullopt : haiNga(p);
    if (!nga) {
      them(QStringLiteral("7"));
      continue;
    }
    g.mau += QStringLiteral("7");
    QStringList moi;
    for (const QString& c : std::as_const(g.cach))
      for (const QString& x : *nga) {
        const std::optional<QString> l = chuoiDon(x);
        moi << c + (l ? *l : rong.match(x).hasMatch() ? QString() : QStringLiteral("7"));
        if (l && l->contains(letter)) g.anh << l->trimmed();
      }
    g.cach = moi.mid(0, 16);
  }
  g.anh.removeDuplicates();
  return g;
}

// The first text the composition can be that keeps an English piece after the lookup in force,
// with what the lookup gives; or none.
std::optional<std::pair<QString, QString>> conTiengAnh(const Ghep& g) {
  const auto& dict = NgonNgu::tuDien();
  // Upper-case abbreviations are the same in both languages ("VAT (", "USB", "KB").
  static const QRegularExpression viet(QStringLiteral("^[^a-z]*$"));
  static const QRegularExpression tu(QStringLiteral("[A-Za-z]{5,}"));
  for (const QString& c : g.cach) {
    const QString ra = NgonNgu::dich(c);
    for (const QString& a : g.anh) {
      if (dict.value(a) == a) continue;  // the same in both languages ("VAT")
      if (viet.match(a).hasMatch() && !a.contains(tu)) continue;
      if (c.contains(a) && ra.contains(a)) return std::pair(c, ra);
    }
  }
  return std::nullopt;
}

// The program's source files (.cpp and .h under app/ of VP_SOURCE_DIR), each with its text;
// khongDoc: what could not be read (the folder not set, a file that did not open).
struct TepNguon {
  QString path;
  QString src;
};
QList<TepNguon> nguonApp(QStringList& khongDoc) {
  QList<TepNguon> out;
  const QString root = qEnvironmentVariable("VP_SOURCE_DIR");
  if (root.isEmpty()) {
    khongDoc << QStringLiteral("VP_SOURCE_DIR is not set");
    return out;
  }
  QDirIterator it(root + "/app", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) khongDoc << path;
    else out.push_back({path, QString::fromUtf8(f.readAll())});
  }
  return out;
}

}  // namespace

class TuDienTest : public QObject {
  Q_OBJECT
 private slots:
  void everyLiteralHasAnEntry() {
    QStringList khongDoc;
    const QList<TepNguon> nguon = nguonApp(khongDoc);
    QVERIFY2(khongDoc.isEmpty(), qPrintable(khongDoc.join('\n')));
    const auto& dict = NgonNgu::tuDien();
    static const QRegularExpression call(QStringLiteral("\\b(Text|dich|tr|trN|nutKhung|goc|dien)\\s*\\("));
    // The hotel kit's button, row, caption and frame translate their first argument too (a JSON
    // key read inside it is not a text).
    static const QRegularExpression kit(QStringLiteral("\\b(Nut|dongSo|nhan|khung)\\s*\\("));
    static const QRegularExpression key(QStringLiteral("^[a-z_]+$"));
    // The routines that show a text built outside those calls (the sales screen's message and
    // question dialogs, the store LAN's notices): their first argument is shown through dich.
    static const QRegularExpression hien(QStringLiteral("\\b(info|dialog|hoi|bao|baoInfo|hienBao|baoLan)\\s*\\("));
    // The error mapping: every message and hint given to a LoiApi; codes are upper case.
    static const QRegularExpression loiApi(QStringLiteral("\\bLoiApi\\s*\\("));
    // A count's two forms (the one for 1 and the one for any other count).
    static const QRegularExpression soNhieu(QStringLiteral("\\b(soNhieu|soNhieuGoc)\\s*\\("));
    static const QRegularExpression code(QStringLiteral("^[A-Z0-9_]*$"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    // The calls that give a text with its meaning: (text, meaning).
    static const QRegularExpression nghia(QStringLiteral("\\b(setText|theoNghia|dichNhanIn)\\s*\\("));
    QStringList missing;
    int checked = 0;
    for (const auto& [path, src] : nguon) {
      // The literals of the calls re finds: with a letter, in their first argument; or, with
      // allArgs, every direct argument that is not an upper-case code.
      const auto scan = [&](const QRegularExpression& re, bool allArgs, bool boKhoa = false) {
        for (auto m = re.globalMatch(src); m.hasNext();) {
          const auto hit = m.next();
          for (const QString& lit : chuoiTrongThamSo(src, hit.capturedEnd() - 1, allArgs)) {
            if (allArgs ? code.match(lit).hasMatch() : !lit.contains(letter)) continue;
            if (boKhoa && key.match(lit).hasMatch()) continue;
            ++checked;
            if (!dict.contains(lit)) missing << QStringLiteral("%1: \"%2\"").arg(QFileInfo(path).fileName(), lit);
          }
        }
      };
      scan(call, false);
      scan(kit, false, true);
      scan(hien, false);
      scan(loiApi, true);
      scan(soNhieu, true);
      // A text given with its meaning needs the entry of that meaning.
      for (auto m = nghia.globalMatch(src); m.hasNext();) {
        const auto hit = m.next();
        const QStringList args = thamSo(src, hit.capturedEnd() - 1);
        if (args.size() != 2) continue;
        const std::optional<QString> text = chuoiDon(args[0]), y = chuoiDon(args[1]);
        if (!text || !y || y->isEmpty()) continue;
        ++checked;
        const QString k = *text + ngon_ngu::kNghia + *y;
        if (!dict.contains(k)) missing << QStringLiteral("%1: \"%2\"").arg(QFileInfo(path).fileName(), k);
      }
    }
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable("no dictionary entry for:\n" + missing.join('\n')));
    QVERIFY2(checked >= 8, qPrintable(QString::number(checked)));
  }

  // A text composed of English pieces and values before it reaches a translating or showing
  // call is looked up whole: each such composition (its values stand in as "7") must come out
  // of the dictionary in Vietnamese, none of its English pieces left.
  void composedTextsTranslate() {
    QStringList khongDoc;
    const QList<TepNguon> nguon = nguonApp(khongDoc);
    QVERIFY2(khongDoc.isEmpty(), qPrintable(khongDoc.join('\n')));
    TiengViet vi;
    const auto& dict = NgonNgu::tuDien();
    static const QRegularExpression sink(QStringLiteral(
        "\\b(Text|chu|chuW|chuThe|dich|tr|trN|dien|setText|setToolTip|setPlaceholderText|snack|baoLau|info|dialog|hoi|bao|"
        "baoInfo|hienBao|baoLan|dongSo|nhan|Nut|khung|nutKhung|nutChu|iconBtn|showText)\\s*\\("));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]{2}"));
    static const QRegularExpression the(QStringLiteral("<[^>]*>"));
    static const QRegularExpression ve(QStringLiteral("\\b(drawText|elidedText|showText)\\s*\\("));
    static const QRegularExpression ten(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$"));
    QStringList sai;
    int checked = 0;
    for (const auto& [path, src] : nguon) {
      // Painted texts are shown as given: every English piece of them, also of a variable made
      // just before, must be translated first.
      const auto tho = [&](const QString& bieuThuc) {
        for (const QString& p : phanCong(bieuThuc)) {
          if (daDich(p)) continue;
          QStringList lits;
          if (const std::optional<QString> lit = chuoiDon(p)) lits << *lit;
          else if (p.startsWith(QLatin1Char('(')) && p.contains(QLatin1Char('?')))
            for (const QString& a : thamSo(p, 0).value(0).split(QLatin1Char(':')))
              if (const auto l = chuoiDon(a.section(QLatin1Char('?'), -1))) lits << *l;
          for (const QString& lit : std::as_const(lits)) {
            QString chu = lit;
            chu.remove(the);
            if (!chu.contains(letter) || dict.value(lit.trimmed()) == lit.trimmed()) continue;
            ++checked;
            sai << QStringLiteral("%1: painted untranslated: \"%2\"").arg(QFileInfo(path).fileName(), lit);
          }
        }
      };
      for (auto m = ve.globalMatch(src); m.hasNext();) {
        const auto hit = m.next();
        for (const QString& arg : thamSo(src, hit.capturedEnd() - 1)) {
          tho(arg);
          if (!ten.match(arg.trimmed()).hasMatch()) continue;
          // The variable's assignments in the lines before the call.
          const qsizetype tu = std::max<qsizetype>(0, hit.capturedStart() - 1500);
          const QString truoc = src.mid(tu, hit.capturedStart() - tu);
          const QRegularExpression gan(QStringLiteral("\\b%1\\s*\\+?=(?!=)([^;]*);").arg(QRegularExpression::escape(arg.trimmed())));
          for (auto g = gan.globalMatch(truoc); g.hasNext();) tho(g.next().captured(1));
        }
      }
      for (auto m = sink.globalMatch(src); m.hasNext();) {
        const auto hit = m.next();
        const QStringList args = thamSo(src, hit.capturedEnd() - 1);
        if (args.isEmpty()) continue;
        const QStringList parts = phanCong(args[0]);
        if (parts.size() < 2) continue;
        const Ghep g = ghep(parts);
        if (g.anh.isEmpty()) continue;
        ++checked;
        if (const auto ra = conTiengAnh(g)) sai << QStringLiteral("%1: \"%2\" -> \"%3\"").arg(QFileInfo(path).fileName(), ra->first, ra->second);
      }
    }
    sai.removeDuplicates();
    QVERIFY2(sai.isEmpty(), qPrintable("composed before translation, left in English:\n" + sai.join('\n')));
    QVERIFY2(checked >= 1, qPrintable(QString::number(checked)));
  }

  // A text composed of English pieces and values and kept to be shown later (a row of a dialog,
  // a line of a tooltip, a value returned or stored) by the screens or the units that make
  // their texts is also looked up whole where it is shown: every composition with a worded
  // English piece comes out of the dictionary in Vietnamese. Texts never shown are left aside:
  // logs, thrown errors, object names, style sheets, paths and addresses, audit records.
  void composedAndKeptTextsTranslate() {
    QStringList khongDoc;
    const QList<TepNguon> nguon = nguonApp(khongDoc);
    QVERIFY2(khongDoc.isEmpty(), qPrintable(khongDoc.join('\n')));
    TiengViet vi;
    // A worded piece: a word next to a space or a colon, or a capitalised abbreviation ("Note: ",
    // " items", "Kitch.(").
    static const QRegularExpression loi(QStringLiteral("[A-Za-z]{2}[ :]|\\s[A-Za-z]{2}|^[A-Z][a-z]+\\."));
    static const QRegularExpression the(QStringLiteral("<[^>]*>"));
    static const QRegularExpression khongHien(QStringLiteral(
        "\\b(qWarning|qInfo|qDebug|qCritical|NhatKy|ghiNhatKy|nhatKy|throw|runtime_error|logic_error|setObjectName|"
        "setStyleSheet|setProperty|styleSheet|oldV|newV|QUrl|duongDan|filePath|QDir|QFile|QProcess|setRawHeader|https?)\\b"));
    // Compositions that are records, not texts shown: (file, composed text).
    static const QList<std::pair<QString, QString>> banGhi{
        // The audit record of an opened table.
        {"ban_mo.cpp", "Table 7 • 7 guests • 7"},
        // The dialog's title: its method word and " — Room " are translated one by one.
        {"hop_thanh_toan_state.cpp", " — Room 7"},
        // The sender of a staff-phone, QR or tablet order on its kitchen ticket and its record,
        // and the refusal reason sent to the back end.
        {"don_tu_xa.cpp", "Phone · 7"},
        {"don_tu_xa.cpp", "QR · 7"},
        {"don_tu_xa.cpp", "QR · Guest"},
        {"don_tu_xa.cpp", "Refused on POS: 7"},
        {"pos_screen_lan.cpp", "Tablet · 7"},
    };
    // The invoice's payment note and the bill's customer line are stored with the invoice as
    // they are.
    static const QStringList tepBanGhi{"thu_ban.cpp"};
    static const QRegularExpression thuMuc(QStringLiteral("/app/(screens|order|hotel|payment)/"));
    QStringList sai;
    int checked = 0;
    for (const auto& [path, src] : nguon) {
      const QString tep = QFileInfo(path).fileName();
      if (!path.contains(thuMuc) || tepBanGhi.contains(tep)) continue;
      const NguonQuet n = quet(src);
      QSet<qsizetype> xong;
      for (const auto& [a, b] : n.chuoi) {
        QString chu = boThoat(n.src.mid(a + 1, b - a - 2));
        chu.remove(the);
        if (!chu.contains(loi)) continue;
        auto [dau, cuoi] = bieuThucQuanh(n, a, b);
        // A choice of a bracketed "c ? x : y" stands for the whole bracket in the composition.
        for (std::optional<std::pair<qsizetype, qsizetype>> ngoac; (ngoac = ngoacChon(n, dau, cuoi));)
          std::tie(dau, cuoi) = bieuThucQuanh(n, ngoac->first, ngoac->second);
        if (xong.contains(dau)) continue;
        xong.insert(dau);
        const QString bt = n.src.mid(dau, cuoi - dau);
        const QStringList parts = phanCong(bt);
        if (parts.size() < 2) continue;
        // The statement it is part of.
        qsizetype s0 = dau;
        while (s0 > 0 && n.src[s0 - 1] != QLatin1Char(';') && n.src[s0 - 1] != QLatin1Char('}') && n.src[s0 - 1] != QLatin1Char('{')) --s0;
        qsizetype s1 = n.src.indexOf(QLatin1Char(';'), cuoi);
        if (s1 < 0) s1 = n.src.size();
        if (n.src.mid(s0, s1 - s0).contains(khongHien)) continue;
        const Ghep g = ghep(parts);
        if (g.anh.isEmpty() || banGhi.contains({tep, g.mau})) continue;
        ++checked;
        if (qEnvironmentVariableIsSet("VP_TU_DIEN_IN")) qInfo("%s: %s", qPrintable(tep), qPrintable(bt.simplified()));
        if (const auto ra = conTiengAnh(g))
          sai << QStringLiteral("%1:%2: \"%3\" -> \"%4\"")
                     .arg(tep)
                     .arg(n.src.left(dau).count(QLatin1Char('\n')) + 1)
                     .arg(inDuoc(ra->first), inDuoc(ra->second));
      }
    }
    for (const QString& x : std::as_const(sai)) qWarning("%s", qPrintable(x));  // the message is cut at 1000 characters
    QVERIFY2(sai.isEmpty(), qPrintable(QString::number(sai.size()) + " composed and kept, left in English:\n" + sai.join('\n')));
    QVERIFY2(checked >= 20, qPrintable(QString::number(checked)));
  }

  // Every label and fixed text of the default bill and kitchen templates prints in Vietnamese
  // on a Vietnamese terminal, and the Vietnamese copy prints in English again on an English one.
  void defaultTemplatesPrintInBothLanguages() {
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]{2}"));
    static const QStringList kDich{"welcome", "title", "thanks", "process", "cuoi"};
    QStringList sai;
    for (const MauHoaDon& goc : {MauHoaDon::macDinh(), MauHoaDon::bepMacDinh()}) {
      MauHoaDon viet;
      {
        TiengViet vi;
        viet = mau_hoa_don::mauTheoNgonNgu(goc);
      }
      const MauHoaDon anh = mau_hoa_don::mauTheoNgonNgu(viet);
      QCOMPARE(viet.dong.size(), goc.dong.size());
      for (qsizetype i = 0; i < goc.dong.size(); ++i) {
        const DongMau& d = goc.dong[i];
        QList<std::tuple<QString, QString, QString>> chu{{d.nhan, viet.dong[i].nhan, anh.dong[i].nhan}};
        if (kDich.contains(d.khoa)) chu.append({d.chu, viet.dong[i].chu, anh.dong[i].chu});
        for (const auto& [en, vi, lai] : chu) {
          if (!en.contains(letter)) continue;
          // A text the same in both languages has an entry saying so ("VAT:").
          const bool dich = vi != en || NgonNgu::tuDien().value(en) == en;
          // Back in English: the text, or another English text of the same Vietnamese ("Món" is
          // "Item" and "Items"); the bilingual title prints its English half.
          const QString mongDoi = en == "HOA DON / INVOICE" ? QString("INVOICE") : en;
          const bool lai_ = lai == mongDoi || (lai != vi && NgonNgu::tuDien().value(lai) == vi);
          if (!dich || !lai_) sai << QStringLiteral("%1: \"%2\" -> \"%3\" -> \"%4\"").arg(d.khoa, en, vi, lai);
        }
      }
    }
    QVERIFY2(sai.isEmpty(), qPrintable("default template texts not printed in both languages:\n" + sai.join('\n')));
    // A kitchen ticket of 4 guests in Vietnamese: its guest count and separator in Vietnamese.
    TiengViet vi;
    PhieuBepIn p;
    p.ban = "Bàn 5";
    p.nhanVien = "An";
    p.soKhach = 4;
    p.mon = {{2, "Trà đá"}};
    QStringList rows;
    for (const QList<DoanBep>& row : mau_hoa_don::dungDongBep(MauHoaDon::bepMacDinh(), p)) {
      QString r;
      for (const DoanBep& d : row) r += d.chu;
      rows << r;
    }
    const QString ve = rows.join('\n');
    QVERIFY2(ve.contains("Khách: 4") && !ve.contains("Guests") && !ve.contains("PROCESS"), qPrintable(ve));
  }

  // The reasons the platform's printer paths give (Windows spooler, CUPS, pages) reach the
  // cashier through PrintService::loiHien: every text they return, its values standing in as
  // "7", comes out of the dictionary in Vietnamese.
  void platformPrinterReasonsTranslate() {
    const QString root = qEnvironmentVariable("VP_SOURCE_DIR");
    QVERIFY2(!root.isEmpty(), "VP_SOURCE_DIR is not set");
    TiengViet vi;
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]{2}"));
    static const QRegularExpression traVe(QStringLiteral("(?:\\breturn|\\b(?:err|loi)\\s*=)\\s*$"));
    QStringList sai;
    int checked = 0;
    for (const char* tep : {"platform/may_in_raw.cpp", "platform/linux/may_in_raw_linux.cpp", "platform/win/may_in_raw_win.cpp",
                            "platform/linux/in_trang_linux.cpp", "platform/win/in_trang_win.cpp"}) {
      QFile f(root + "/app/" + tep);
      QVERIFY2(f.open(QIODevice::ReadOnly), tep);
      const NguonQuet n = quet(QString::fromUtf8(f.readAll()));
      QSet<qsizetype> xong;
      for (const auto& [a, b] : n.chuoi) {
        if (!boThoat(n.src.mid(a + 1, b - a - 2)).contains(letter)) continue;
        const auto [dau, cuoi] = bieuThucQuanh(n, a, b);
        if (xong.contains(dau) || !traVe.match(n.src.left(dau)).hasMatch()) continue;
        xong.insert(dau);
        const Ghep g = ghep(phanCong(n.src.mid(dau, cuoi - dau)));
        if (g.anh.isEmpty()) continue;
        ++checked;
        const QString ra = NgonNgu::dich(g.mau);
        if (ra == g.mau || conTiengAnh(g)) sai << QStringLiteral("%1: \"%2\" -> \"%3\"").arg(tep, g.mau, ra);
      }
    }
    sai.removeDuplicates();
    QVERIFY2(sai.isEmpty(), qPrintable("printer reasons left in English:\n" + sai.join('\n')));
    QVERIFY2(checked >= 15, qPrintable(QString::number(checked)));
  }

  // The texts the UI-free units compose for the screens (labels and values of the sync dialogs,
  // a line's tooltip and time line, the customer display's table, a table's customer) come out
  // in Vietnamese where they are shown (through dich), their values kept.
  void composedByTheUnitsComeOutTranslated() {
    TiengViet vi;
    SoLieuVao s;
    s.anhConLai = 5;
    s.anhBiDung = true;
    const QList<DongTrangThai> rows = so_lieu_dong_bo::soLieuDongBo(s);
    const auto anh = std::find_if(rows.begin(), rows.end(), [](const DongTrangThai& d) { return d.nhan == "Product images still missing"; });
    QVERIFY(anh != rows.end());
    QCOMPARE(NgonNgu::dich(anh->giaTri), QString("5 (máy chủ bận, đang thử lại)"));
    DongBoVao v;
    v.hoaDonChuaLen = 3;
    v.lyDoHoaDon = {{3, QStringLiteral("x")}};
    v.banChuaDay = {QStringLiteral("Table 5"), QStringLiteral("Counter")};
    const KetQuaDongBo kq = so_lieu_dong_bo::ketQua(v);
    QStringList nhan, giaTri;
    for (const DongKetQua& d : kq.dong) {
      nhan << NgonNgu::dich(d.nhan);
      giaTri << NgonNgu::dich(d.giaTri);
    }
    QVERIFY2(nhan.contains("Hóa đơn chưa gửi (3)"), qPrintable(nhan.join(" | ")));
    QVERIFY2(giaTri.contains("2 (Bàn 5, Quầy)"), qPrintable(giaTri.join(" | ")));
    // A line's tooltip and its time line.
    CartLine l("1", "11", "Billiards", 2, 3.5, {.note = "window", .gioBatDau = QDateTime(QDate(2026, 3, 1), QTime(10, 0)),
                                                 .gioKetThuc = QDateTime(QDate(2026, 3, 1), QTime(11, 0)), .luatGio = LuatGio{}});
    QCOMPARE(khu_don::goiYDong(l).split('\n').value(1), QString("Ghi chú: window"));
    QVERIFY2(khu_don::dongGio(l).endsWith(" · đã dừng"), qPrintable(khu_don::dongGio(l)));
    // The customer display names the table in the interface language.
    DauVaoAnhKhach d;
    d.tenBan = QStringLiteral("Table 5");
    QCOMPARE(QString::fromStdString(anh_khach::lap(d)["ban"].get<std::string>()), QString("Bàn 5"));
    d.tenBan = QStringLiteral("Counter");
    QCOMPARE(QString::fromStdString(anh_khach::lap(d)["ban"].get<std::string>()), QString("Quầy"));
    // The system's own customer names; a guest's name as it is.
    QCOMPARE(man_hinh_ban::tenKhachHien("Walk-in"), QString("Khách lẻ"));
    QCOMPARE(man_hinh_ban::tenKhachHien("Customers"), QString("Khách hàng"));
    QCOMPARE(man_hinh_ban::tenKhachHien("Close"), QString("Close"));
  }

  // A text with two meanings: the plain entry is one, a "text|meaning" entry the other; a
  // meaning without an entry falls back to the plain one; English shows the text. A bill
  // printed in English turns either Vietnamese text back into the text.
  void aTextWithTwoMeaningsHasTwoKeys() {
    const auto& dict = NgonNgu::tuDien();
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
      if (!it.key().contains(ngon_ngu::kNghia)) continue;
      const QString text = ngon_ngu::chuCuaKhoa(it.key());
      QVERIFY2(dict.contains(text), qPrintable("no plain entry for " + it.key()));
      QVERIFY2(dict.value(text) != it.value(), qPrintable("one meaning twice: " + it.key()));
      QCOMPARE(it.key().count(ngon_ngu::kNghia), 1);
    }
    QCOMPARE(ngon_ngu::theoNghia("Change", "to change"), QString("Change"));
    QCOMPARE(mau_hoa_don::dichNhanIn("T.Tiền"), QString("Amount"));
    QCOMPARE(mau_hoa_don::dichNhanIn("Đổi"), QString("Change"));
    TiengViet vi;
    QCOMPARE(NgonNgu::dich("Change"), QString("Tiền thừa"));
    QCOMPARE(ngon_ngu::theoNghia("Change", "to change"), QString("Đổi"));
    QCOMPARE(NgonNgu::dich("Amount"), QString("Số tiền"));
    QCOMPARE(mau_hoa_don::dichNhanIn("Amount", "bill column"), QString("T.Tiền"));
    QCOMPARE(ngon_ngu::theoNghia("Print bill", "printer settings"), QString("In hoá đơn"));
    QCOMPARE(NgonNgu::dich("Print bill"), QString("In tạm tính"));
    QCOMPARE(ngon_ngu::theoNghia("Close", "to change"), QString("Đóng"));
  }

  void entriesWellFormed() {
    QFile f(":/i18n/tu_dien.json");
    NgonNgu::tuDien();  // registers the resource
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // Duplicate keys would silently hide one translation.
    QSet<std::string> seen;
    QStringList dupes;
    nlohmann::json::parser_callback_t cb = [&](int depth, nlohmann::json::parse_event_t ev, nlohmann::json& v) {
      if (depth == 1 && ev == nlohmann::json::parse_event_t::key) {
        const std::string k = v.get<std::string>();
        if (seen.contains(k)) dupes << QString::fromStdString(k);
        seen.insert(k);
      }
      return true;
    };
    const auto doc = nlohmann::json::parse(raw.toStdString(), cb);
    QVERIFY(doc.is_object());
    QVERIFY2(dupes.isEmpty(), qPrintable(dupes.join('\n')));
    static const QRegularExpression ph(QStringLiteral("\\{\\d+\\}"));
    for (auto it = NgonNgu::tuDien().cbegin(); it != NgonNgu::tuDien().cend(); ++it) {
      QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(it.key()));
      QSet<QString> a, b;
      for (auto m = ph.globalMatch(it.key()); m.hasNext();) a << m.next().captured();
      for (auto m = ph.globalMatch(it.value()); m.hasNext();) b << m.next().captured();
      QVERIFY2(a == b, qPrintable("placeholders differ: " + it.key()));
    }
    QCOMPARE(NgonNgu::tuDien().value("Printing…"), QString("Đang in…"));
  }
};
VP_TEST(TuDienTest)
#include "tu_dien_test.moc"
