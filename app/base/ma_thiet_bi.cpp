#include "base/ma_thiet_bi.h"

#include <QByteArray>
#include <QMutex>
#include <QRandomGenerator>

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
  const QString k = taoMoi();
  try {
    co_await prefs.setString(QString::fromLatin1(kKhoa), k);
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("thiet_bi"), QStringLiteral("device key not stored: ") + QString::fromUtf8(e.what()));
  }
  nho(k);
  co_return k;
}

QString tao() { return taoMoi(); }

QCoro::Task<> luu(PrefStore& prefs, QString key) {
  co_await prefs.setString(QString::fromLatin1(kKhoa), key);
  nho(key);
}

QString daBiet() {
  QMutexLocker lock(&gKhoa);
  return gDaBiet;
}

}  // namespace ma_thiet_bi
