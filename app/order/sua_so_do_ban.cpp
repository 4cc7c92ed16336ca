/*
 * Edits a copy of the table layout and keeps khuTheoBan_, a lookup from table number to area
 * index, in step with it. Edits that change which area a table belongs to, or shift area indexes,
 * must end with tinhLai, or the lookup goes stale. The free functions at the end find and word the
 * open tables that a smaller table count would cut off.
 */
#include "order/sua_so_do_ban.h"

#include <algorithm>

#include <QStringList>

#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"

SuaSoDoBan::SuaSoDoBan(const SoDoBan& soDo) : sd_(soDo.sao()) { tinhLai(); }

const KhuVuc* SuaSoDoBan::khuDangChon() const {
  return khuChon_ >= 0 && khuChon_ < sd_.khu.size() ? &sd_.khu[khuChon_] : nullptr;
}

void SuaSoDoBan::chonKhu(int i) {
  if (i >= 0 && i < sd_.khu.size()) khuChon_ = i;
}

void SuaSoDoBan::tinhLai() {
  // One slot more than the table count lets the table number be the index; slot 0 stays unused and
  // -1 means no area.
  khuTheoBan_.fill(-1, int(std::clamp<qint64>(sd_.soBan, 0, SoDoBan::kBanToiDa)) + 1);
  // Walks backwards so that the first area wins: a table listed in areas 0 and 2 ends up with 0.
  for (int k = sd_.khu.size() - 1; k >= 0; --k)
    for (qint64 b : sd_.khu[k].ban)
      if (b >= 1 && b < khuTheoBan_.size()) khuTheoBan_[b] = k;
}

bool SuaSoDoBan::doiSoBan(qint64 soBan) {
  if (soBan < 1 || soBan > kToiDa) return false;
  sd_.soBan = soBan;
  // Going from 54 to 50 tables drops 51 to 54 from their areas; raising the count again does not
  // bring them back.
  for (KhuVuc& k : sd_.khu) k.ban.removeIf([soBan](qint64 b) { return b > soBan; });
  tinhLai();
  return true;
}

void SuaSoDoBan::bamBan(qint64 ban) {
  if (!khuDangChon()) return;
  KhuVuc& chon = sd_.khu[khuChon_];
  if (chon.ban.contains(ban)) {
    chon.ban.removeAll(ban);
  } else {
    // Taking the table out of every area first makes the tap a move, so it ends up in the chosen
    // area alone.
    for (KhuVuc& k : sd_.khu) k.ban.removeAll(ban);
    chon.them(ban);
  }
  tinhLai();
}

bool SuaSoDoBan::themKhu(const QString& ten) {
  const QString t = ten.trimmed().toUpper();
  if (t.isEmpty()) return false;
  // An empty area at the end changes no table's index, so the lookup needs no rebuild.
  sd_.khu << KhuVuc{t, {}};
  khuChon_ = int(sd_.khu.size()) - 1;
  return true;
}

bool SuaSoDoBan::doiTenKhu(int i, const QString& ten) {
  const QString t = ten.trimmed().toUpper();
  if (t.isEmpty() || i < 0 || i >= sd_.khu.size()) return false;
  sd_.khu[i].ten = t;
  return true;
}

void SuaSoDoBan::xoaKhu(int i) {
  if (i < 0 || i >= sd_.khu.size()) return;
  sd_.khu.removeAt(i);
  if (khuChon_ >= sd_.khu.size()) khuChon_ = int(sd_.khu.size()) - 1;
  // Later areas have moved down by one, so their stored indexes must be rebuilt.
  tinhLai();
}

namespace sua_so_do_ban {

QList<qint64> banNgoai(const QList<qint64>& banMo, qint64 soBan) {
  QList<qint64> out;
  // With soBan 50, open tables 60, 52, 60 and 7 give 52 and 60.
  for (qint64 b : banMo)
    if (b > soBan && b < man_hinh_ban::kBanQuay && !out.contains(b)) out << b;
  std::sort(out.begin(), out.end());
  return out;
}

QString loiNgoai(const QList<qint64>& ban, qint64 soBan) {
  QStringList so;
  for (qint64 b : ban) so << QString::number(b);
  return ngon_ngu::tr("Tables {0} are occupied but fall outside {1} tables.\n\nPay or close those tables first, then reduce the table count.",
                      {so.join(QStringLiteral(", ")), soBan});
}

}  // namespace sua_so_do_ban
