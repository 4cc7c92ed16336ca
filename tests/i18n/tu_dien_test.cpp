// The dictionary stays complete: every literal passed to Text, dich, tr, trN, nutKhung, goc, dien,
// the hotel kit's Nut, dongSo, nhan and khung, or a routine that shows text (info, dialog, hoi,
// bao, baoInfo, hienBao, baoLan) in app/ has an entry, and every entry is well formed. A text
// with two meanings has a key for each.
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

}  // namespace

class TuDienTest : public QObject {
  Q_OBJECT
 private slots:
  void everyLiteralHasAnEntry() {
    const QString root = qEnvironmentVariable("VP_SOURCE_DIR");
    QVERIFY2(!root.isEmpty(), "VP_SOURCE_DIR is not set");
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
    static const QRegularExpression code(QStringLiteral("^[A-Z0-9_]*$"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    // The calls that give a text with its meaning: (text, meaning).
    static const QRegularExpression nghia(QStringLiteral("\\b(setText|theoNghia|dichNhanIn)\\s*\\("));
    QStringList missing;
    int checked = 0;
    QDirIterator it(root + "/app", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QString src = QString::fromUtf8(f.readAll());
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
    QCOMPARE(ngon_ngu::theoNghia("Change", "tablet PIN"), QString("Change"));
    QCOMPARE(mau_hoa_don::dichNhanIn("T.Tiền"), QString("Amount"));
    QCOMPARE(mau_hoa_don::dichNhanIn("Đổi"), QString("Change"));
    TiengViet vi;
    QCOMPARE(NgonNgu::dich("Change"), QString("Tiền thừa"));
    QCOMPARE(ngon_ngu::theoNghia("Change", "tablet PIN"), QString("Đổi"));
    QCOMPARE(NgonNgu::dich("Amount"), QString("Số tiền"));
    QCOMPARE(mau_hoa_don::dichNhanIn("Amount", "bill column"), QString("T.Tiền"));
    QCOMPARE(ngon_ngu::theoNghia("Print bill", "printer settings"), QString("In hoá đơn"));
    QCOMPARE(NgonNgu::dich("Print bill"), QString("In tạm tính"));
    QCOMPARE(ngon_ngu::theoNghia("Close", "tablet PIN"), QString("Đóng"));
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
