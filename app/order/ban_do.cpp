/*
 * Works out the wording, tile state and tap decisions of the table map from the values passed in,
 * the current time included, so nothing here reads a clock or keeps state between calls.
 * thongTinBan assembles its text with daMo and quaNgay, and daMo leaves ages of a minute or more
 * to khoangPhut. Numbers from kBanQuay up are counter tickets, shown with that base subtracted.
 */
#include "order/ban_do.h"

#include <algorithm>

#include "base/money.h"
#include "services/ty_gia.h"
#include "i18n/ngon_ngu.h"

namespace ban_do {

QString tenBanHien(qint64 ban, qint64 banQuay) {
  // Tested first, so on terminal 9001 its own ticket reads "Counter", while other terminals show
  // it as "Counter 1".
  if (ban == banQuay) return QStringLiteral("Counter");
  if (ban < kBanQuay) return QStringLiteral("Table ") + QString::number(ban);
  return QStringLiteral("Counter ") + QString::number(ban - kBanQuay);
}

// Takes no terminal number, so a counter ticket keeps its number here even on its own terminal.
QString tenBanDich(qint64 ban) {
  if (ban < kBanQuay) return ngon_ngu::tr(QStringLiteral("Table {0}"), {ban});
  return ngon_ngu::tr(QStringLiteral("Counter {0}"), {ban - kBanQuay});
}

QString khoangPhut(qint64 phut) {
  if (phut < 1) return QStringLiteral("just now");
  if (phut < 60) return QString::number(phut) + QStringLiteral(" min");
  if (phut < 24 * 60) {
    const qint64 h = phut / 60, m = phut % 60;
    if (m == 0) return QString::number(h) + QStringLiteral(" h");
    return QString::number(h) + QStringLiteral(" h ") + QString::number(m) + QStringLiteral(" min");
  }
  // From a day up the leftover minutes are dropped: 1,530 minutes are 1 day and 90 minutes, giving
  // "1 d 1 h".
  const qint64 d = phut / (24 * 60), h = (phut % (24 * 60)) / 60;
  if (h == 0) return QString::number(d) + QStringLiteral(" d");
  return QString::number(d) + QStringLiteral(" d ") + QString::number(h) + QStringLiteral(" h");
}

QString daMo(const QDateTime& luc, const QDateTime& bayGio) {
  const qint64 phut = luc.secsTo(bayGio) / 60;
  if (phut < 1) return QStringLiteral("just opened");
  return khoangPhut(phut);
}

// Compares dates, not elapsed time: opened at 23:59 and viewed at 00:01 already counts as another
// day.
bool quaNgay(const QDateTime& luc, const QDateTime& bayGio) {
  return luc.toLocalTime().date() != bayGio.toLocalTime().date();
}

TtBan trangThai(const DuLieuBan& d) {
  // A booking shows only while the table is otherwise idle. bepLoi is not part of this test, so
  // alone it does not make a tile show a kitchen failure.
  if (!d.mo && !d.phucVu && !d.daInBill) return d.datTruoc ? TtBan::datTruoc : TtBan::trong;
  // The order of these tests is the precedence: a failed kitchen print hides a printed bill, which
  // hides serving.
  if (d.bepLoi) return TtBan::loiBep;
  if (d.daInBill) return TtBan::daIn;
  if (d.phucVu) return TtBan::phucVu;
  return TtBan::goiMon;
}

const char* tenTrangThai(TtBan t) {
  switch (t) {
    case TtBan::loiBep: return "Kitchen print failed";
    case TtBan::daIn: return "Bill printed";
    case TtBan::phucVu: return "Serving";
    case TtBan::goiMon: return "Ordering";
    case TtBan::datTruoc: return "Booked";
    // Leaves the switch for the final return, which also gives a text for a value outside the
    // enum.
    case TtBan::trong: break;
  }
  return "Free table";
}

QString thongTinBan(const ThongTin& t, const QDateTime& bayGio) {
  QStringList l;
  QString dau = QStringLiteral("Table ") + QString::number(t.ban);
  if (!t.ma.isEmpty()) dau += QStringLiteral(" \u2014 ") + t.ma;
  l << dau;
  if (t.moLuc) {
    l << QStringLiteral("Opened: ") + t.moLuc->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    l << QStringLiteral("Open for: ") + daMo(*t.moLuc, bayGio);
    if (quaNgay(*t.moLuc, bayGio)) l << QStringLiteral("\u26a0 Opened on a previous day \u2014 payment counts as today revenue");
  }
  if (t.nhanVien) l << QStringLiteral("Staff: #") + QString::number(*t.nhanVien) + (t.cuaToi ? QStringLiteral(" (you)") : QString());
  if (t.khach) l << QStringLiteral("Guests: ") + QString::number(*t.khach);
  // Lines win over a booking: the booked time appears only while the order has no lines.
  if (!t.lines.isEmpty()) {
    double sum = 0;
    for (const CartLine& c : t.lines) sum += c.price * double(c.qty) - c.reduction();
    l << ngon_ngu::soNhieuGoc(double(t.lines.size()), "{0} item · {1}", "{0} items · {1}", {TyGia::coKyHieu(sum)});
  } else if (t.datTruoc) {
    QString b = QStringLiteral("Booked");
    if (t.henLuc) b += QStringLiteral(": ") + t.henLuc->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
    l << b;
  } else {
    l << QStringLiteral("Free table");
  }
  if (!t.note.isEmpty()) l << QStringLiteral("Note: ") + t.note;
  return l.join(QLatin1Char('\n'));
}

bool laBamDoi(bool banNhanh, qint64 banBamCuoi, qint64 lucBamBan, qint64 ban, qint64 bayGioMs) {
  // The limit is exclusive: 349 ms after the last tap on the same table is a pair, 350 ms is not.
  return banNhanh && banBamCuoi == ban && bayGioMs - lucBamBan < kBamDoiMs;
}

QList<qint64> chipQuay(const QList<qint64>& banCoGioMo, qint64 banQuay) {
  QList<qint64> khac;
  for (qint64 b : banCoGioMo)
    if (b != banQuay && !khac.contains(b)) khac.append(b);
  std::sort(khac.begin(), khac.end());
  // Added after the sort so that it stays in front, and present even without an opened time: own
  // 9002 with 9003, 9001, 9003 gives 9002, 9001, 9003.
  khac.prepend(banQuay);
  return khac;
}

}  // namespace ban_do
