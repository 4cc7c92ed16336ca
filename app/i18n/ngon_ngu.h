#pragma once
// The language of the user interface and the English-to-Vietnamese dictionary.
// Texts are written in English; dich() shows them in the language in force.
#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "base/pref_store.h"

class NgonNgu : public QObject {
  Q_OBJECT
 public:
  // Preference key of the chosen language.
  static constexpr const char* kKhoa = "ui.lang";
  // The cache is emptied when it grows past this many entries.
  static constexpr int kNhoToiDa = 5000;
  // Patterns are applied to at most this many nested levels.
  static constexpr int kSauToiDa = 3;

  // The notifier of the language code ("en" at start, or "vi").
  static NgonNgu& chung();
  static QString ma();
  static bool laViet();

  // The text in the language in force.
  static QString dich(const QString& text);

  // Reads the stored language; errors are ignored.
  static QCoro::Task<> tai(PrefStore& prefs);
  // Switches the language ("en" or "vi"), tells the listeners and stores the code. The error of
  // a store that refused it (the language holds for this run only), none when it was stored or
  // nothing changed.
  static QCoro::Task<std::optional<PrefError>> doi(QString code, PrefStore& prefs);

  // The constant dictionary.
  static const QHash<QString, QString>& tuDien();
  // Entries in the cache (for checks).
  static int soMucNho();

 signals:
  void maDoi(const QString& code);

 private:
  NgonNgu() = default;
  // Sets the code without storing it; true when it changed.
  static bool datMa(const QString& code);
};

namespace ngon_ngu {
// Translate, then fill "{n}" with the arguments (a null argument gives "").
QString tr(const QString& text, const QVariantList& arguments = {});
// Null stays null; any other text is translated.
std::optional<QString> trN(const std::optional<QString>& text);
// A text of the system kept in English: it is translated where it is shown (through dich), so it
// follows a language switch. The dictionary check reads these as it reads tr.
inline QString goc(const char* text) { return QString::fromUtf8(text); }
// "{n}" filled with the arguments, not translated; shown later through dich, whose patterns
// translate the filled text.
QString dien(const QString& text, const QVariantList& arguments);
// A text whose English stands for more than one meaning has, beside its plain entry, one entry
// per other meaning under the text, kNghia and the meaning ("Change|tablet PIN"). theoNghia is
// the text in that meaning: its own entry when there is one, else the plain translation.
inline constexpr QChar kNghia = QLatin1Char('|');
QString theoNghia(const QString& text, const QString& nghia);
// The English text of a dictionary key (a key with a meaning gives its text part).
QString chuCuaKhoa(const QString& key);
// A count with its noun in the language in force: mot is the text for exactly one ("1 item"),
// nhieu the text for any other count with "{0}" for it ("{0} items"); "{1}" and on take the
// further arguments in both. The count is written without decimals when whole, else with up to
// 2 ("1.5 items"). Both texts need entries.
QString soNhieu(double n, const QString& mot, const QString& nhieu, const QVariantList& them = {});
// The same text filled in English, for a text shown later through dich.
QString soNhieuGoc(double n, const QString& mot, const QString& nhieu, const QVariantList& them = {});
}  // namespace ngon_ngu
