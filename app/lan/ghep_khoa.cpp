#include "lan/ghep_khoa.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace ghep_khoa {

namespace {

QByteArray ngauNhien(int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (int i = 0; i < n; ++i) b[i] = char(QRandomGenerator::system()->bounded(256));
  return b;
}

QByteArray hmac(const QByteArray& key, const QByteArray& text) {
  return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256);
}

// Two keys from one derivation: one for the stream, one for the tag.
struct Khoa2 {
  QByteArray ma, the;
};
Khoa2 dan(const QString& maGhep, const QByteArray& muoi, int lap) {
  const QByteArray goc =
      QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, maGhep.toUtf8(), muoi, lap, 32);
  return {hmac(goc, "vp-ghep|ma"), hmac(goc, "vp-ghep|the")};
}

QByteArray xorVoi(const QByteArray& data, const QByteArray& key, const QByteArray& nonce) {
  QByteArray out = data;
  QByteArray stream;
  for (int block = 0; stream.size() < data.size(); ++block)
    stream += hmac(key, nonce + QByteArray::number(block));
  for (int i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ stream[i]);
  return out;
}

bool bangNhauHang(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (int i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::optional<QByteArray> hexCua(const Json& o, const char* key) {
  const std::optional<QString> t = doc_json::chuoi(o, key);
  if (!t) return std::nullopt;
  const QByteArray raw = t->toLatin1();
  const QByteArray b = QByteArray::fromHex(raw);
  if (b.toHex() != raw.toLower()) return std::nullopt;
  return b;
}

}  // namespace

Json boc(const QString& khoa, const QString& maGhep, int lap) {
  const QByteArray muoi = ngauNhien(16);
  const QByteArray nonce = ngauNhien(16);
  const Khoa2 k = dan(maGhep, muoi, lap);
  const QByteArray ct = xorVoi(khoa.toUtf8(), k.ma, nonce);
  const QByteArray tag = hmac(k.the, muoi + nonce + ct);
  return Json{{"muoi", muoi.toHex().toStdString()},
              {"nonce", nonce.toHex().toStdString()},
              {"boc", ct.toHex().toStdString()},
              {"the", tag.toHex().toStdString()}};
}

std::optional<QString> moBoc(const Json& goi, const QString& maGhep, int lap) {
  if (!goi.is_object()) return std::nullopt;
  const auto muoi = hexCua(goi, "muoi");
  const auto nonce = hexCua(goi, "nonce");
  const auto ct = hexCua(goi, "boc");
  const auto tag = hexCua(goi, "the");
  if (!muoi || !nonce || !ct || !tag || muoi->size() < 16 || nonce->size() < 16) return std::nullopt;
  const Khoa2 k = dan(maGhep, *muoi, lap);
  if (!bangNhauHang(hmac(k.the, *muoi + *nonce + *ct), *tag)) return std::nullopt;
  return QString::fromUtf8(xorVoi(*ct, k.ma, *nonce));
}

// The job is a named future awaited on its own: GCC 12 destroys the temporaries of an awaited
// full-expression twice (a lambda's captured copies, by-value arguments), which frees shared
// string and JSON data still in use.
QCoro::Task<Json> bocNen(QString khoa, QString maGhep, int lap) {
  auto job = QtConcurrent::run(&ghep_khoa::boc, khoa, maGhep, lap);
  Json goi = co_await job;
  co_return goi;
}

QCoro::Task<std::optional<QString>> moBocNen(Json goi, QString maGhep, int lap) {
  auto job = QtConcurrent::run(&ghep_khoa::moBoc, goi, maGhep, lap);
  std::optional<QString> khoa = co_await job;
  co_return khoa;
}

}  // namespace ghep_khoa
