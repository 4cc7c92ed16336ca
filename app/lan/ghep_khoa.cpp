/*
 * Wraps a key under a pairing code into a JSON package and opens such packages again. The current
 * form derives a key from the code with Argon2id and seals the text in a libsodium secret box;
 * opening also accepts the previous PBKDF2 and HMAC form, chosen by the field "v". Salt, nonce and
 * cost travel in the package, so the opener needs only the code. The two coroutines run the same
 * work on a pool thread because the derivation is slow by design.
 */
#include "lan/ghep_khoa.h"

#include <sodium.h>

#include <stdexcept>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace ghep_khoa {

// The defaults in the header repeat libsodium's interactive limits as plain numbers; the build
// stops if the two ever differ.
static_assert(ChiPhi{}.lap == crypto_pwhash_OPSLIMIT_INTERACTIVE && ChiPhi{}.nho == crypto_pwhash_MEMLIMIT_INTERACTIVE);

namespace {

bool sanSang() {
  // The static runs the start once, also with several threads. sodium_init returns 1 when the
  // library was already started, so only a negative result is a failure.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// The secret box's key from the code, or none when the derivation fails.
std::optional<QByteArray> khoaHop(const QString& maGhep, const QByteArray& muoi, ChiPhi chiPhi) {
  // crypto_pwhash takes no salt length and always reads SALTBYTES, so a shorter salt would be read
  // past its end.
  if (!sanSang() || muoi.size() != crypto_pwhash_SALTBYTES) return std::nullopt;
  QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
  const QByteArray ma = maGhep.toUtf8();
  // Besides bad parameters, this fails when the memory the cost asks for cannot be allocated.
  if (crypto_pwhash(reinterpret_cast<unsigned char*>(k.data()), size_t(k.size()), ma.constData(),
                    (unsigned long long)ma.size(), reinterpret_cast<const unsigned char*>(muoi.constData()), chiPhi.lap,
                    chiPhi.nho, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return k;
}

QByteArray ngauNhien(int n) {
  QByteArray b(n, Qt::Uninitialized);
  randombytes_buf(b.data(), size_t(n));
  return b;
}

QByteArray hmac(const QByteArray& key, const QByteArray& text) {
  return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256);
}

// The previous release's form: two keys from one PBKDF2 derivation, one for the stream, one
// for the tag.
constexpr int kLapCu = 100'000;
struct Khoa2 {
  QByteArray ma, the;
};
// Two labels turn one slow derivation into two separate keys. The labels and the round count are
// part of the old format: changing either makes existing packages unreadable.
Khoa2 dan(const QString& maGhep, const QByteArray& muoi) {
  const QByteArray goc =
      QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, maGhep.toUtf8(), muoi, kLapCu, 32);
  return {hmac(goc, "vp-ghep|ma"), hmac(goc, "vp-ghep|the")};
}

// Builds a key stream from HMAC blocks of 32 bytes, numbered in decimal from 0. For 70 bytes it
// makes blocks 0 to 2, 96 bytes, and uses the first 70. Applying it twice gives the data back, so
// it both encrypts and decrypts.
QByteArray xorVoi(const QByteArray& data, const QByteArray& key, const QByteArray& nonce) {
  QByteArray out = data;
  QByteArray stream;
  for (int block = 0; stream.size() < data.size(); ++block)
    stream += hmac(key, nonce + QByteArray::number(block));
  for (int i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ stream[i]);
  return out;
}

// Looks at every byte instead of stopping at the first difference, so the time taken does not show
// how much of a tag was right.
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
  // fromHex skips characters that are not hex digits and pads an odd length. Encoding back exposes
  // both: "0g1" returns as "01" and "abc" as "0abc", so each is refused, while capital digits
  // pass.
  if (b.toHex() != raw.toLower()) return std::nullopt;
  return b;
}

}  // namespace

// Throws when libsodium or the derivation fails. Salt and nonce are new on each call, so the same
// key and code give a different package every time.
Json boc(const QString& khoa, const QString& maGhep, ChiPhi chiPhi) {
  if (!sanSang()) throw std::runtime_error("libsodium cannot start");
  const QByteArray muoi = ngauNhien(crypto_pwhash_SALTBYTES);
  const QByteArray nonce = ngauNhien(crypto_secretbox_NONCEBYTES);
  std::optional<QByteArray> k = khoaHop(maGhep, muoi, chiPhi);
  if (!k) throw std::runtime_error("the pairing key derivation failed");
  const QByteArray m = khoa.toUtf8();
  // The box is longer than the text by its 16-byte tag: a 32-byte text gives 48 bytes, or 96 hex
  // digits.
  QByteArray c(m.size() + qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(c.data()), reinterpret_cast<const unsigned char*>(m.constData()),
                        (unsigned long long)m.size(), reinterpret_cast<const unsigned char*>(nonce.constData()),
                        reinterpret_cast<const unsigned char*>(k->constData()));
  sodium_memzero(k->data(), size_t(k->size()));
  return Json{{"v", 2},
              {"muoi", muoi.toHex().toStdString()},
              {"nonce", nonce.toHex().toStdString()},
              {"boc", c.toHex().toStdString()},
              {"lap", chiPhi.lap},
              {"nho", chiPhi.nho}};
}

// Each failure gives none, so a caller cannot tell a wrong code from a damaged package.
std::optional<QString> moBoc(const Json& goi, const QString& maGhep) {
  if (!goi.is_object()) return std::nullopt;
  const auto muoi = hexCua(goi, "muoi");
  const auto nonce = hexCua(goi, "nonce");
  const auto ct = hexCua(goi, "boc");
  if (!muoi || !nonce || !ct) return std::nullopt;
  // Any other version, or none at all, is read as the previous form.
  if (doc_json::soNguyen(goi, "v") == 2) {
    const std::optional<qint64> lap = doc_json::soNguyen(goi, "lap");
    const std::optional<qint64> nho = doc_json::soNguyen(goi, "nho");
    // The cost comes from the package, so it is bounded before the derivation; otherwise a package
    // could ask for any amount of memory and time.
    if (!lap || !nho || *lap < qint64(crypto_pwhash_OPSLIMIT_MIN) || quint64(*lap) > kLapToiDa ||
        *nho < qint64(crypto_pwhash_MEMLIMIT_MIN) || quint64(*nho) > kNhoToiDa)
      return std::nullopt;
    // The nonce is read at a fixed size, and a box shorter than its tag would give the text buffer
    // a negative length. khoaHop checks the salt.
    if (nonce->size() != crypto_secretbox_NONCEBYTES || ct->size() < qsizetype(crypto_secretbox_MACBYTES))
      return std::nullopt;
    std::optional<QByteArray> k = khoaHop(maGhep, *muoi, ChiPhi{(unsigned long long)*lap, std::size_t(*nho)});
    if (!k) return std::nullopt;
    QByteArray m(ct->size() - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const int r = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(m.data()),
                                             reinterpret_cast<const unsigned char*>(ct->constData()),
                                             (unsigned long long)ct->size(),
                                             reinterpret_cast<const unsigned char*>(nonce->constData()),
                                             reinterpret_cast<const unsigned char*>(k->constData()));
    // Wiped before the result is tested, so the derived key is cleared on failure too.
    sodium_memzero(k->data(), size_t(k->size()));
    if (r != 0) return std::nullopt;
    return QString::fromUtf8(m);
  }
  // The previous release's form.
  const auto tag = hexCua(goi, "the");
  if (!tag || muoi->size() < 16 || nonce->size() < 16) return std::nullopt;
  const Khoa2 k = dan(maGhep, *muoi);
  // The tag covers salt, nonce and ciphertext and is checked before decrypting. A wrong code
  // derives another tag key and ends here.
  if (!bangNhauHang(hmac(k.the, *muoi + *nonce + *ct), *tag)) return std::nullopt;
  return QString::fromUtf8(xorVoi(*ct, k.ma, *nonce));
}

// The arguments are taken by value because the work goes on in another thread after the caller's
// own strings may be gone.
QCoro::Task<Json> bocNen(QString khoa, QString maGhep, ChiPhi chiPhi) {
  auto job = QtConcurrent::run(&ghep_khoa::boc, khoa, maGhep, chiPhi);
  Json goi = co_await job;
  co_return goi;
}

QCoro::Task<std::optional<QString>> moBocNen(Json goi, QString maGhep) {
  auto job = QtConcurrent::run(&ghep_khoa::moBoc, goi, maGhep);
  std::optional<QString> khoa = co_await job;
  co_return khoa;
}

}  // namespace ghep_khoa
