/*
 * Builds and checks the signed datagram by which a terminal makes itself known on the store LAN.
 * goi stamps and signs it; doc takes the bytes apart, checks their form, then the signature, then
 * the sender's address, and answers none at the first failure. Both sides build the signed text
 * with vanBanKyCoMat, so a change to it stops terminals with the old form from believing those
 * with the new one.
 */
#include "lan/co_mat.h"

#include <QCryptographicHash>

#include "base/doc_json.h"

namespace {

// The order and the separators are part of the signature. Store 7, terminal 2, device "ab", run
// "9f", since 100, not stopped, built at 500 gives "vp-co-mat|7|2|ab|9f|100|0|500|" and then the
// address.
QString vanBanKyCoMat(qint64 quan, const TinCoMat& t) {
  return QLatin1String(co_mat::kNhan) + QString::number(quan) + '|' + QString::number(t.may) + '|' + t.thietBi + '|' +
         t.lanChay + '|' + QString::number(t.tu) + '|' + (t.dung ? '1' : '0') + '|' + QString::number(t.luc) + '|' + t.ip;
}

// A dual-stack socket can report an IPv4 sender in its IPv6-mapped form; both forms are brought to
// the plain IPv4 text so that they compare equal.
QString chuanHoaDiaChi(const QHostAddress& a) {
  bool ok = false;
  const quint32 v4 = a.toIPv4Address(&ok);
  return ok ? QHostAddress(v4).toString() : a.toString();
}

// Short hexadecimal texts only: nothing that could stretch the signed text's fields.
bool laHex(const QString& s, qsizetype toiDa) {
  // An empty text passes, so a caller that needs a value must test for that itself.
  if (s.size() > toiDa) return false;
  for (QChar c : s)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) return false;
  return true;
}

}  // namespace

namespace co_mat {

QByteArray goi(const KyLan& ky, qint64 quan, const TinCoMat& tin) {
  TinCoMat t = tin;
  // The time in tin is overwritten: the signed text, the signature call and the "luc" field must
  // carry the same clock reading.
  t.luc = ky.bayGio();
  Json o = Json::object();
  o["vp"] = 2;
  o["quan"] = quan;
  o["may"] = t.may;
  o["tb"] = t.thietBi.toStdString();
  o["chay"] = t.lanChay.toStdString();
  o["tu"] = t.tu;
  o["dung"] = t.dung;
  o["luc"] = t.luc;
  o["ip"] = t.ip.toStdString();
  o["ky"] = ky.ky("UDP", vanBanKyCoMat(quan, t).toUtf8(), t.luc, {}).toStdString();
  return QByteArray::fromStdString(o.dump());
}

std::optional<TinCoMat> doc(const KyLan& ky, qint64 quan, QByteArrayView bytes, const QHostAddress& from,
                            const std::function<bool(const QHostAddress&)>& laNoiBo) {
  const std::optional<Json> j = doc_json::phanTich(bytes);
  if (!j || !j->is_object()) return std::nullopt;
  if (doc_json::soNguyen(*j, "vp") != 2) return std::nullopt;
  if (doc_json::soNguyenCat(*j, "quan") != quan) return std::nullopt;
  TinCoMat t;
  const std::optional<qint64> may = doc_json::soNguyen(*j, "may");
  const std::optional<qint64> tu = doc_json::soNguyen(*j, "tu");
  const std::optional<qint64> luc = doc_json::soNguyen(*j, "luc");
  const std::optional<QString> tb = doc_json::chuoi(*j, "tb");
  const std::optional<QString> chay = doc_json::chuoi(*j, "chay");
  const std::optional<QString> ip = doc_json::chuoi(*j, "ip");
  const Json* dung = doc_json::truong(*j, "dung");
  if (!may || !tu || !luc || !tb || !chay || !ip || !dung || !dung->is_boolean()) return std::nullopt;
  // The device fingerprint may be empty, for a terminal without a key, but the run id may not.
  if (!laHex(*tb, 64) || chay->isEmpty() || !laHex(*chay, 64) || ip->size() > 64) return std::nullopt;
  t.may = *may;
  t.thietBi = *tb;
  t.lanChay = *chay;
  t.tu = *tu;
  t.dung = dung->get<bool>();
  t.luc = *luc;
  t.ip = *ip;
  // kiem gives a value when it refuses the signature and none when it accepts it.
  if (ky.kiem("UDP", vanBanKyCoMat(quan, t).toUtf8(), QString::number(t.luc), doc_json::chuoi(*j, "ky"), {}))
    return std::nullopt;
  const auto& noiBo = laNoiBo ? laNoiBo : ky_lan::laDiaChiNoiBo;
  // The address is compared with the signed one, so a datagram repeated from another machine's
  // address is dropped although its signature holds.
  if (from.isNull() || !noiBo(from) || chuanHoaDiaChi(from) != t.ip) return std::nullopt;
  return t;
}

QString dauThietBi(const QString& khoa) {
  if (khoa.isEmpty()) return QString();
  // toHex writes lower case, so the result passes laHex when another terminal reads it.
  return QString::fromLatin1(
      QCryptographicHash::hash((QLatin1String(kNhan) + khoa).toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

}  // namespace co_mat
