/*
 * Cuts a table's cart lines into those that move and those that stay, and keeps the choice that
 * drives the cut. ChonTach holds one chosen quantity per line uid, changed through its step
 * methods within 0 and the line's qty; its map has the form tachDong takes. The estimate and the
 * audit text are worked out from the same choice and change nothing. The rest serves the equal
 * split, whose shares come from thanh_toan::chiaDeuTien.
 */
#include "payment/tach_hoa_don.h"

#include <algorithm>

#include <QStringList>
#include <QUuid>

#include "base/money.h"
#include "payment/thanh_toan.h"

namespace tach_hoa_don {

// Works on copies and replaces lines only at the end, so the kept lines stay in their order. A uid
// in chosen that matches no line is ignored.
QList<CartLine> tachDong(QList<CartLine>& lines, const QHash<QString, qint64>& chosen) {
  QList<CartLine> moved;
  const QList<CartLine> walk = lines;
  QList<CartLine> kept;
  for (CartLine l : walk) {
    qint64 a = chosen.value(l.uid, 0);
    if (a < 1) {
      kept << l;
      continue;
    }
    // A choice above the quantity counts as the whole line, so what stays never falls below zero.
    a = std::min(a, l.qty);
    if (a == l.qty || l.coTinhGio()) {
      moved << l;
      continue;
    }
    // With qty 5 of which 3 were sent, moving 2 takes 2 sent and leaves 3 with 1 sent.
    const qint64 sent = std::min(a, l.sentQty);
    const qint64 billed = std::min(a, l.billQty);
    const double d = l.giamPt > 0 ? lamTron4(l.price * double(l.qty) * l.giamPt / 100) : l.giamTien;
    // An amount discount of 10 on 3 pieces gives 3.3333 to 1 moved piece; the line keeps 10 −
    // 3.3333 = 6.6667, so the two still add up to 10.
    const double share = lamTron4(d * double(a) / double(l.qty));
    CartLine part(l.productId, l.variationId, l.name, a, l.price,
                  CartLine::Them{.category = l.category,
                                 .reduction = share,
                                 .giamPt = l.giamPt,
                                 .note = l.note,
                                 .sentQty = sent,
                                 .billQty = billed,
                                 .uid = QUuid::createUuid().toString(QUuid::WithoutBraces)});
    moved << part;
    const double r = l.giamPt > 0 ? lamTron4(l.price * double(l.qty - a) * l.giamPt / 100) : d;
    l.qty -= a;
    l.sentQty -= sent;
    l.billQty -= billed;
    l.giamTien = lamTron4(r - share);
    kept << l;
  }
  lines = kept;
  return moved;
}

double giaTriChuyen(const QList<CartLine>& moved) {
  double sum = 0;
  for (const CartLine& l : moved) sum += l.price * double(l.qty) - l.reduction();
  return lamTron4(sum);
}

// Clamped as 64 bits before the cast, so a huge stored count becomes 20 and does not wrap.
int soKhachBatDau(std::optional<qint64> guests) {
  return int(std::clamp<qint64>(guests.value_or(kKhachIt), kKhachIt, kKhachNhieu));
}

QString moiKhachTra(int count, double amount) {
  const QList<double> shares = thanh_toan::chiaDeuTien(count, amount);
  const double first = shares.value(0), last = shares.value(shares.size() - 1);
  if (first == last) return tienHien(first);
  return tienHien(last) + QStringLiteral(" – ") + tienHien(first);
}

ChonTach::ChonTach(QList<CartLine> lines) : lines_(std::move(lines)) {
  for (const CartLine& l : lines_) chon_.insert(l.uid, 0);
}

// At least 1, so the step of a timed line with quantity 0 is not zero.
qint64 ChonTach::buoc(const CartLine& l) { return l.coTinhGio() ? std::max<qint64>(1, l.qty) : 1; }

const CartLine* ChonTach::tim(const QString& uid) const {
  for (const CartLine& l : lines_)
    if (l.uid == uid) return &l;
  return nullptr;
}

bool ChonTach::congDuoc(const QString& uid) const {
  const CartLine* l = tim(uid);
  return l && chon(uid) < l->qty;
}

// An unknown uid is turned away before chon_[uid], which would otherwise insert an entry for it.
bool ChonTach::tru(const QString& uid) {
  const CartLine* l = tim(uid);
  if (!l || chon(uid) < 1) return false;
  chon_[uid] = std::max<qint64>(0, chon(uid) - buoc(*l));
  return true;
}

bool ChonTach::cong(const QString& uid) {
  const CartLine* l = tim(uid);
  if (!l || chon(uid) >= l->qty) return false;
  chon_[uid] = std::min(l->qty, chon(uid) + buoc(*l));
  return true;
}

// A partial choice goes to the full quantity first: of 4, a choice of 2 becomes 4, and the next
// call makes it 0.
bool ChonTach::tatCaHoacKhong(const QString& uid) {
  const CartLine* l = tim(uid);
  if (!l) return false;
  chon_[uid] = chon(uid) == l->qty ? 0 : l->qty;
  return true;
}

qint64 ChonTach::tongChon() const {
  qint64 n = 0;
  for (const CartLine& l : lines_) n += chon(l.uid);
  return n;
}

// Also true without lines, which is why chonBanDuoc asks for a total other than 0 as well.
bool ChonTach::chonHet() const {
  return std::all_of(lines_.cbegin(), lines_.cend(), [this](const CartLine& l) { return chon(l.uid) == l.qty; });
}

double ChonTach::uocTinh() const {
  double sum = 0;
  for (const CartLine& l : lines_) {
    // A line without quantity would divide by zero below.
    if (l.qty == 0) continue;
    const double c = double(chon(l.uid));
    sum += l.price * c - l.reduction() * c / double(l.qty);
  }
  return sum;
}

QString ChonTach::moTaTheo(const QList<CartLine>& lines, const QHash<QString, qint64>& chon) {
  QStringList parts;
  for (const CartLine& l : lines) {
    const qint64 c = chon.value(l.uid, 0);
    if (c >= 1) parts << QString::number(std::min(c, l.qty)) + QStringLiteral("× ") + l.name;
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace tach_hoa_don
