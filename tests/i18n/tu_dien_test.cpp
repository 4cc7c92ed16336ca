// The dictionary stays complete: every literal passed to Text, dich, tr, trN, nutKhung, goc, dien,
// the hotel kit's Nut, dongSo, nhan and khung, or a routine that shows text (info, dialog, hoi,
// bao, baoInfo, hienBao, baoLan) in app/ has an entry, and every entry is well formed.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <nlohmann/json.hpp>

#include "i18n/ngon_ngu.h"
#include "test_registry.h"

namespace {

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
    else out += c;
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
    }
    missing.removeDuplicates();
    QVERIFY2(missing.isEmpty(), qPrintable("no dictionary entry for:\n" + missing.join('\n')));
    QVERIFY2(checked >= 8, qPrintable(QString::number(checked)));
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
