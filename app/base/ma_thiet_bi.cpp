#include "base/ma_thiet_bi.h"

#include <QByteArray>
#include <QMutex>
#include <QRandomGenerator>

#include "base/chay_nen.h"
#include "base/ghi_dia.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"

namespace {

QMutex gKhoa;
QString gDaBiet;

void nho(const QString& k) {
  QMutexLocker lock(&gKhoa);
  gDaBiet = k;
}

QString taoMoi() {
  QByteArray b(16, Qt::Uninitialized);
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), 4);
  return QString::fromLatin1(b.toHex());
}

bool hopLe(const QString& k) {
  if (k.size() != 32) return false;
  for (QChar c : k)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) return false;
  return true;
}

QCoro::Task<> cat(PrefStore& prefs, QString k, bool bao);

// A refused store of the key is told (the red bar says the key is not kept), and tried again by
// the disk's catch-up, with the same key, until it is stored or another key replaces it.
void henThuLai(PrefStore& prefs, const QString& k) {
  ghi_dia::datThuLai(ghi_dia::kMaThietBi, &prefs, [p = &prefs, k] {
    if (ma_thiet_bi::daBiet() == k) app::chayNen(cat(*p, k, false));
  });
}

// bao: a refusal is told (a try again of the catch-up stays quiet while the disk still refuses).
QCoro::Task<> cat(PrefStore& prefs, QString k, bool bao) {
  try {
    co_await prefs.setString(QString::fromLatin1(ma_thiet_bi::kKhoa), k);
  } catch (const std::exception& e) {
    if (!bao) co_return;
    const auto* pref = dynamic_cast<const PrefError*>(&e);
    NhatKy::w(QStringLiteral("thiet_bi"), QStringLiteral("device key not stored (tried again while the program runs): ") +
                                              QString::fromUtf8(e.what()));
    ghi_dia::baoLoi(ghi_dia::kMaThietBi, pref && ghi_dia::hetCho(pref->soLoi), QString::fromUtf8(e.what()));
    henThuLai(prefs, k);
    co_return;
  }
  ghi_dia::boThuLai(&prefs, ghi_dia::kMaThietBi);
  ghi_dia::baoDuoc(ghi_dia::kMaThietBi);
}

}  // namespace

namespace ma_thiet_bi {

QCoro::Task<QString> lay(PrefStore& prefs) {
  try {
    const std::optional<QString> k = co_await prefs.getString(QString::fromLatin1(kKhoa));
    if (k && hopLe(*k)) {
      nho(*k);
      co_return *k;
    }
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("thiet_bi"), QStringLiteral("device key not read: ") + QString::fromUtf8(e.what()));
    const QString kept = daBiet();
    if (!kept.isEmpty()) co_return kept;
    const QString k = taoMoi();
    nho(k);
    co_return k;
  }
  // None stored: the key this run already gave (its store was refused) is stored again, never
  // replaced by another one; else a new key.
  const QString truoc = daBiet();
  const QString k = truoc.isEmpty() ? taoMoi() : truoc;
  nho(k);
  auto store = cat(prefs, k, true);
  co_await store;
  co_return k;
}

QString tao() { return taoMoi(); }

QCoro::Task<> luu(PrefStore& prefs, QString key) {
  co_await prefs.setString(QString::fromLatin1(kKhoa), key);
  nho(key);
  ghi_dia::boThuLai(&prefs, ghi_dia::kMaThietBi);
  ghi_dia::baoDuoc(ghi_dia::kMaThietBi);
}

QString daBiet() {
  QMutexLocker lock(&gKhoa);
  return gDaBiet;
}

}  // namespace ma_thiet_bi
