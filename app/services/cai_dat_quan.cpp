/*
 * Keeps a store's settings as a flat map from name to text and reads typed values out of it.
 * tuJson() fills the map once; the getters parse the text on each call. A missing or unusable
 * value gives a default, zero or none, so callers have no error to handle. Bounds are applied on
 * reading, and the map keeps the text as it came.
 */
#include "services/cai_dat_quan.h"

#include <algorithm>

#include "base/doc_json.h"
#include "base/gioi_han.h"

namespace {
// A setting's value as held: the text of any JSON value, a null as "null".
QString vanBanCaiDat(const Json& v) { return doc_json::vanBan(v).value_or(QStringLiteral("null")); }

// The settings read as numbers, each with its kind.
struct SoCaiDat {
  const char* khoa;
  const gioi_han::Loai* loai;
};
// Names listed here are checked and reported by tuJson(); any other name read through so() is
// bound by kTien and not reported there.
const SoCaiDat kSoCaiDat[] = {{"vat_value", &gioi_han::kThue}, {"rule_customer_from", &gioi_han::kTien}};

const gioi_han::Loai& loaiCua(const QString& key) {
  for (const SoCaiDat& s : kSoCaiDat)
    if (key == QLatin1String(s.khoa)) return *s.loai;
  return gioi_han::kTien;
}
}  // namespace

// Missing, blank or broken text, and JSON that is no object, all give the same empty settings.
CaiDatQuan CaiDatQuan::tuJson(std::optional<QString> text) {
  CaiDatQuan c;
  if (!text || text->trimmed().isEmpty()) return c;
  const std::optional<Json> doc = doc_json::phanTich(text->toUtf8());
  if (!doc || !doc->is_object()) return c;
  for (const auto& [k, v] : doc->items()) c.map_.insert(QString::fromStdString(k), vanBanCaiDat(v));
  // A number setting outside its bound (a VAT of 150 %, "NaN") counts 0 and is named once here.
  for (const SoCaiDat& s : kSoCaiDat) {
    // Only reports. The value stays in the map as it came, and so() turns it into 0 at each read.
    const std::optional<QString> v = c.gia(QString::fromLatin1(s.khoa));
    if (v && *v != QLatin1String("null") && gioi_han::xetChu(*v, *s.loai).tuChoi())
      gioi_han::baoTuChoi(u"store settings", QString::fromLatin1(s.khoa), QLatin1Char('"') + v->left(40) + QLatin1Char('"'), *s.loai);
  }
  return c;
}

const CaiDatQuan& CaiDatQuan::rongMacDinh() {
  static const CaiDatQuan empty;
  return empty;
}

std::optional<QString> CaiDatQuan::gia(const QString& key) const {
  const auto it = map_.constFind(key);
  if (it == map_.constEnd()) return std::nullopt;
  return *it;
}

// macDinh stands in only for a missing or empty value; any other text, such as "0" or "yes", is
// false.
bool CaiDatQuan::bat(const QString& key, bool macDinh) const {
  const auto v = gia(key);
  if (!v || v->isEmpty()) return macDinh;
  return *v == QLatin1String("1") || v->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString CaiDatQuan::chu(const QString& key, const QString& macDinh) const {
  const auto v = gia(key);
  if (!v || v->isEmpty()) return macDinh;
  return *v;
}

// The whole text has to be an integer: "2.5", an empty text and a missing key all give macDinh.
int CaiDatQuan::nguyen(const QString& key, int macDinh) const {
  bool ok = false;
  const int n = gia(key).value_or(QString()).toInt(&ok);
  return ok ? n : macDinh;
}

double CaiDatQuan::so(const QString& key) const {
  // A text that is no finite number of the setting's bound ("inf", "nan", "1e400", a word, a
  // VAT of 150) reads as 0; tuJson named it.
  const std::optional<QString> v = gia(key);
  if (!v || *v == QLatin1String("null")) return 0.0;
  return gioi_han::xetChu(*v, loaiCua(key)).so.value_or(0.0);
}

// None means the key is missing, an empty list that it holds no usable code. For example "
// usd,EURO, vnd" gives USD and VND, as EURO has four characters.
std::optional<QStringList> CaiDatQuan::quyDoi() const {
  const auto v = gia(QStringLiteral("quy_doi"));
  if (!v) return std::nullopt;
  QStringList out;
  if (v->isEmpty()) return out;
  for (const QString& piece : v->split(QLatin1Char(','))) {
    const QString code = piece.trimmed();
    if (code.size() == 3) out << code.toUpper();
  }
  return out;
}

// Only the exact text "simple" selects that mode; a missing or unknown value falls to "pro". The
// next two getters follow the same pattern.
QString CaiDatQuan::cheDoQuanLy() const {
  return chu("mode") == QLatin1String("simple") ? QStringLiteral("simple") : QStringLiteral("pro");
}

QString CaiDatQuan::cheDoBan() const {
  return chu("sell_mode") == QLatin1String("fast") ? QStringLiteral("fast") : QStringLiteral("table");
}

QString CaiDatQuan::loaiHoaDon() const {
  return chu("invoice_type") == QLatin1String("vat") ? QStringLiteral("vat") : QStringLiteral("retail");
}

// Only the start is compared, so "58" and "58mm" both give K58 and everything else gives K80.
QString CaiDatQuan::khoGiay() const {
  return chu("sell_paper", QStringLiteral("80mm")).startsWith(QLatin1String("58")) ? QStringLiteral("K58")
                                                                                     : QStringLiteral("K80");
}

namespace {
// The quick notes of one "tags_note" entry: trimmed, empty ones dropped; none unless a list.
QStringList tagsCua(const Json* tags) {
  QStringList out;
  if (!tags || !tags->is_array()) return out;
  for (const Json& e : *tags) {
    const QString t = vanBanCaiDat(e).trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}
}  // namespace

// None means the setting is missing or unreadable; an empty list means it was read but holds no
// notes for this product.
std::optional<QStringList> CaiDatQuan::tagsNote(const QString& productId) const {
  const auto v = gia(QStringLiteral("tags_note"));
  if (!v || v->isEmpty()) return std::nullopt;
  const std::optional<Json> doc = doc_json::phanTich(v->toUtf8());
  if (!doc || !doc->is_object()) return std::nullopt;
  return tagsCua(doc_json::truong(*doc, productId.toStdString()));
}

// Products without a usable note are left out, so a failed lookup in the result means no notes.
QHash<QString, QStringList> CaiDatQuan::tagsNoteTheoMon(const std::optional<QString>& goc) {
  QHash<QString, QStringList> out;
  if (!goc || goc->isEmpty()) return out;
  const std::optional<Json> doc = doc_json::phanTich(goc->toUtf8());
  if (!doc || !doc->is_object()) return out;
  for (const auto& [k, v] : doc->items())
    if (QStringList tags = tagsCua(&v); !tags.isEmpty()) out.insert(QString::fromStdString(k), std::move(tags));
  return out;
}

// Always 1 to 5: 0 becomes 1, 9 becomes 5, and an unreadable number counts as 1.
int CaiDatQuan::soLienBep() const { return std::clamp(nguyen("kitchen_copies", 1), 1, 5); }
int CaiDatQuan::soLienHoaDon() const { return std::clamp(nguyen("invoice_copies", 1), 1, 5); }

bool CaiDatQuan::coQrThanhToan() const {
  return !chu("qr_account").trimmed().isEmpty() && !chu("qr_account_name").trimmed().isEmpty();
}

bool CaiDatQuan::canMatKhauBotDon(bool daGuiBep, bool trenBillDaIn) const {
  if (suaDonCanMatKhau() || daGuiBep) return true;
  return trenBillDaIn;
}

// Returns the code of the first obstacle, or none when the change may go ahead. A manager skips
// the first two checks, but the time limit holds for everyone.
std::optional<QString> CaiDatQuan::vuongMacKhiBotDon(bool daGuiBep, bool laQuanLy, int phutDaMo) const {
  if (!laQuanLy) {
    if (!suaDonDangMo()) return QStringLiteral("quyen");
    if (daGuiBep && !suaSauKhiInBep()) return QStringLiteral("bep");
  }
  const int han = phutDuocSua();
  // The limit itself is still allowed: with 30 minutes, 30 passes and 31 gives "han". Zero or less
  // means no limit.
  if (han > 0 && han < phutDaMo) return QStringLiteral("han");
  return std::nullopt;
}
