#pragma once
// A terminal's presence on the store LAN: every terminal that knows the store LAN key says, every
// 2 s and signed with it, which number it runs as in the store, a fingerprint of its device key,
// the id of this run of the program and since when that run numbers invoices. Two terminals with
// one number or one device key (a data folder copied to another machine, a cloned disk) see each
// other by it, whatever their roles.
//
// The datagram goes to the beacon's port and targets; its "vp" is 2, so a listener of an older
// build, which takes only "vp" 1, drops it. It is believed as a beacon is: this store, a valid
// signature inside the 5-minute window, sent from a local address, and from the address its
// signed text names.
#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

#include "lan/ky_lan.h"

struct TinCoMat {
  QString ip;           // the sender's own address as signed (the datagram's sender when read)
  qint64 may = 0;       // its terminal number (pos_no), 0 without one
  QString thietBi;      // the fingerprint of its device key, empty without one
  QString lanChay;      // the id of this run of the program
  qint64 tu = 0;        // since when (ms) this run numbers under its number
  bool dung = false;    // this run has stopped numbering: another terminal has its number
  qint64 luc = 0;       // the sender's clock when it was built
};

namespace co_mat {

// The signed text's tag.
inline constexpr const char* kNhan = "vp-co-mat|";

// One datagram of that presence, built now (its luc from the signer's clock) for store quan.
QByteArray goi(const KyLan& ky, qint64 quan, const TinCoMat& tin);
// The presence of those bytes from that sender, or none (not a presence datagram, another store,
// forged, stale, not local, or naming another address).
std::optional<TinCoMat> doc(const KyLan& ky, qint64 quan, QByteArrayView bytes, const QHostAddress& from,
                            const std::function<bool(const QHostAddress&)>& laNoiBo = {});
// A fingerprint of a device key that can be shown and sent: the first 16 hex characters of the
// SHA-256 of the tag and the key; empty for an empty key.
QString dauThietBi(const QString& khoa);

}  // namespace co_mat
