#pragma once
// The store LAN key as pairing hands it over: wrapped with a key derived from the pairing code
// (PBKDF2-HMAC-SHA256 over the code and a fresh salt), encrypted with an HMAC-SHA256 key stream
// and sealed with an HMAC-SHA256 tag over salt, nonce and cipher text. A listener on the network
// who does not know the code sees no key; one who tries codes pays the derivation per guess.
//
// The derivation takes a noticeable fraction of a second: the asynchronous forms run it on a
// worker thread so the UI loop never waits for it.
#include <optional>

#include <QString>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"

namespace ghep_khoa {

// {"muoi", "nonce", "boc", "the"} (lower-case hex) for the key (its text) under the code.
Json boc(const QString& khoa, const QString& maGhep, int lap = 100'000);
// The key text, or none when the tag does not match (wrong code, altered bytes) or the object
// is not a wrapped key.
std::optional<QString> moBoc(const Json& goi, const QString& maGhep, int lap = 100'000);

QCoro::Task<Json> bocNen(QString khoa, QString maGhep, int lap = 100'000);
QCoro::Task<std::optional<QString>> moBocNen(Json goi, QString maGhep, int lap = 100'000);

}  // namespace ghep_khoa
