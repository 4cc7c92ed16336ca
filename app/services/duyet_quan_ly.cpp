/*
 * Looks up whether the store allows a sales action, checks a typed approval password against a
 * digest, and counts wrong passwords to impose a wait. The password check and the counter are not
 * linked here: a caller has to report each outcome through sai or dung and read conCho before the
 * next try. The count lives only in the ChanDuyet object.
 */
#include "services/duyet_quan_ly.h"

#include <QCryptographicHash>

#include "services/cai_dat_quan.h"

namespace duyet_quan_ly {

QString bam(const QString& matKhau) {
  return QString::fromLatin1(QCryptographicHash::hash(matKhau.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool khop(const QString& matKhau, const QString& bamMongDoi) {
  const QByteArray got = bam(matKhau).toLatin1();
  const QByteArray want = bamMongDoi.toLatin1().toLower();
  // The loop below indexes want by the length of got, so unequal lengths must stop here; an empty
  // digest ends here too.
  if (want.size() != got.size()) return false;
  // Every digit is compared: the time does not tell how much of the digest was right.
  unsigned char diff = 0;
  for (qsizetype i = 0; i < got.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ want[i]);
  return diff == 0;
}

const QList<LuatQuan>& luatQuan() {
  static const QList<LuatQuan> all = {
      {"print a provisional bill", "seller_provisional"},
      {"edit the order note", "seller_edit_note"},
      {"view reports", "seller_view_report"},
      {"add or edit products", "seller_edit_product"},
      {"customer return", "allow_return"},
      {"void an open order", "change_allow"},
      {"apply a promotion", "seller_discount"},
      {"change VAT", "seller_discount"},
      {"discount", "seller_discount"},
      {"reject QR orders", "seller_confirm_order"},
      {"confirm QR orders", "seller_confirm_order"},
  };
  return all;
}

bool quanChoPhep(const CaiDatQuan& caiDat, const QString& viec) {
  for (const LuatQuan& l : luatQuan()) {
    if (viec == QLatin1String(l.viec)) return caiDat.bat(QString::fromLatin1(l.caiDat), true);
  }
  return false;
}

}  // namespace duyet_quan_ly

ChanDuyet::ChanDuyet(Clock clock) : clock_(std::move(clock)) {}

qint64 ChanDuyet::conCho() const {
  if (soLanSai_ < kMienPhi) return 0;
  // A miss at 100,000 ms leaves 30,000 at 130,000. The clamp below matters when the clock is set
  // back, which would otherwise stretch the wait.
  const qint64 left = saiLuc_ + kChoMs - dong_ho::bayGio(clock_);
  return std::clamp<qint64>(left, 0, kChoMs);
}

int ChanDuyet::giayConCho() const { return int((conCho() + 999) / 1000); }

void ChanDuyet::sai() {
  // The count outlives the wait, so a sixth miss starts a full new one.
  ++soLanSai_;
  saiLuc_ = dong_ho::bayGio(clock_);
}

void ChanDuyet::dung() {
  soLanSai_ = 0;
  saiLuc_ = 0;
}
