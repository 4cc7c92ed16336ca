/*
 * Each function tests its refusals in one else-if chain, where the first match wins, and returns
 * before touching cac; the source's JSON and uuid are captured before that table is removed.
 */
#include "order/doi_ban.h"

namespace doi_ban {

KetQua chuyen(CacBan& cac, qint64 tu, qint64 den, const Clock& clock) {
  KetQua k;
  if (tu == den) k.loi = Loi::cungBan;
  else if (!cac.banCoMo(tu)) k.loi = Loi::nguonTrong;
  else if (cac.banCoMo(den)) k.loi = Loi::dichCoKhach;
  else if (const DonBan* d = cac.tim(den); d && d->coc) k.loi = Loi::dichCoCoc;
  if (!k.xong()) return k;
  k.nguon = ban_json::goiBanJson(cac, tu);
  k.uuid = cac.tim(tu)->uuid;
  Json doc = k.nguon;
  doc.erase("daInBill");
  // The destination's former values (a booking without a deposit) give way to the order.
  ban_json::dungBan(cac, den, doc, std::nullopt, clock);
  cac.xoaBanKhoiMay(tu);
  cac.datTruoc.remove(den);
  cac.henLuc.remove(den);
  return k;
}

KetQua gop(CacBan& cac, qint64 tu, qint64 vao) {
  KetQua k;
  // May be null here: src is dereferenced only once banCoMo(tu) has passed.
  const DonBan* src = cac.tim(tu);
  if (tu == vao) k.loi = Loi::cungBan;
  else if (!cac.banCoMo(tu)) k.loi = Loi::nguonTrong;
  else if (!cac.banCoMo(vao)) k.loi = Loi::dichTrong;
  else if (src->diem || src->coc) k.loi = Loi::nguonDiemCoc;
  if (!k.xong()) return k;
  k.nguon = ban_json::goiBanJson(cac, tu);
  k.uuid = src->uuid;
  // Copied because src points into cac, which the steps below change.
  const DonBan s = *src;
  DonBan& d = cac.cua(vao);
  d.lines += s.lines;
  // With tu opened at 18:05 and vao at 18:30, vao becomes 18:05; without a time on tu, vao keeps
  // its own.
  if (s.openedAt && (!d.openedAt || *s.openedAt < *d.openedAt)) d.openedAt = s.openedAt;
  d.daInBill = false;
  if (s.code && d.code) {
    // Taken by value, since the operator[] below may insert into the same container.
    const QSet<QString> nguon = cac.nguonTheoMa.value(*s.code);
    if (!nguon.isEmpty()) cac.nguonTheoMa[*d.code].unite(nguon);
  }
  cac.xoaBanKhoiMay(tu);
  return k;
}

}  // namespace doi_ban
