#pragma once
// The store LAN key as pairing hands it over: sealed with libsodium's secret box (XSalsa20 and
// Poly1305) under a key derived from the pairing code by its password hash (Argon2id) with a
// fresh salt. A listener on the network who does not know the code sees no key; one who tries
// codes pays the memory-hard derivation per guess.
//
// The wrap: {"v": 2, "muoi", "nonce", "boc" (lower-case hex), "lap", "nho" (the derivation's
// operations and bytes of memory)}. A wrap of the previous release (PBKDF2-HMAC-SHA256 at
// 100,000 rounds, an HMAC-SHA256 key stream and tag: {"muoi", "nonce", "boc", "the"}) still opens,
// so a terminal of this release pairs with a store server of that one.
//
// The derivation takes a noticeable fraction of a second: the asynchronous forms run it on a
// worker thread so the UI loop never waits for it.
#include <cstddef>
#include <optional>

#include <QString>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"

namespace ghep_khoa {

// The password hash's cost: libsodium's interactive limits unless a test asks for less. A wrap
// that names more than kLapToiDa or kNhoToiDa is not opened.
struct ChiPhi {
  unsigned long long lap = 2;       // crypto_pwhash_OPSLIMIT_INTERACTIVE
  std::size_t nho = 64u << 20;      // crypto_pwhash_MEMLIMIT_INTERACTIVE
};
inline constexpr unsigned long long kLapToiDa = 10;
inline constexpr std::size_t kNhoToiDa = std::size_t(256) << 20;

// The wrap of the key (its text) under the code. Throws std::runtime_error when libsodium
// cannot run or the derivation fails (no memory).
Json boc(const QString& khoa, const QString& maGhep, ChiPhi chiPhi = {});
// The key text, or none when the box does not open (wrong code, altered bytes) or the object is
// not a wrap of either form.
std::optional<QString> moBoc(const Json& goi, const QString& maGhep);

QCoro::Task<Json> bocNen(QString khoa, QString maGhep, ChiPhi chiPhi = {});
QCoro::Task<std::optional<QString>> moBocNen(Json goi, QString maGhep);

}  // namespace ghep_khoa
