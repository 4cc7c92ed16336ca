/*
 * Turns what the clerk picks or types into the bodies of room charges. Taps fill dsChon, whose
 * entries point into dsMon_ by index, and ok builds its result from those entries or from the
 * typed charge, depending on menu. Switching the mode keeps the input of both. A failed ok leaves
 * its reason in loi, which stays until a product is added or the mode changes.
 */
#include "hotel/them_phi.h"

#include <algorithm>

#include "hotel/folio_sua.h"

// menu is declared before dsMon_, so it is set from the parameter before the list is moved out;
// the order of the members matters here.
ThemPhi::ThemPhi(QList<MonDichVu> dsMon) : menu(!dsMon.isEmpty()), dsMon_(std::move(dsMon)) {
  for (const MonDichVu& m : dsMon_)
    if (!m.group.isEmpty() && !cacNhom_.contains(m.group)) cacNhom_ << m.group;
}

QList<qsizetype> ThemPhi::monHien() const {
  const QString q = tim.trimmed().toLower();
  QList<qsizetype> out;
  for (qsizetype i = 0; i < dsMon_.size(); ++i) {
    const MonDichVu& m = dsMon_[i];
    if (!q.isEmpty() ? m.name.toLower().contains(q) : (nhom.isEmpty() || m.group == nhom)) out << i;
  }
  return out;
}

bool ThemPhi::coDaiNhom() const { return tim.trimmed().isEmpty() && cacNhom_.size() >= 2; }

qsizetype ThemPhi::soMonNhom(const QString& n) const {
  if (n.isEmpty()) return dsMon_.size();
  return std::count_if(dsMon_.cbegin(), dsMon_.cend(), [&](const MonDichVu& m) { return m.group == n; });
}

void ThemPhi::them(qsizetype mon) {
  if (mon < 0 || mon >= dsMon_.size()) return;
  loi.reset();
  for (DongChon& d : dsChon)
    if (d.mon == mon && d.ghiChu.trimmed().isEmpty()) {
      // Only a line without a note grows: two taps give quantity 2, and once that line has a note
      // a third tap opens a new one. At 99 the tap changes nothing.
      if (d.sl < 99) ++d.sl;
      return;
    }
  dsChon.append({mon, 1, QString()});
}

void ThemPhi::doiSl(qsizetype dong, qint64 n) {
  if (dong < 0 || dong >= dsChon.size()) return;
  // 150 is stored as 99; 0 or less removes the line, and the lines after it move up one index.
  if (n > 0) dsChon[dong].sl = std::clamp<qint64>(n, 1, 99);
  else dsChon.removeAt(dong);
}

qint64 ThemPhi::slMon(qsizetype mon) const {
  qint64 n = 0;
  for (const DongChon& d : dsChon)
    if (d.mon == mon) n += d.sl;
  return n;
}

qint64 ThemPhi::tongSl() const {
  qint64 n = 0;
  for (const DongChon& d : dsChon) n += d.sl;
  return n;
}

double ThemPhi::tong() const {
  double t = 0;
  for (const DongChon& d : dsChon) t += dsMon_[d.mon].price * double(d.sl);
  return t;
}

void ThemPhi::xoaHet() { dsChon.clear(); }

void ThemPhi::chonCheDo(bool m) {
  menu = m;
  loi.reset();
}

std::optional<KetQuaThemPhi> ThemPhi::ok(bool bep) {
  KetQuaThemPhi kq;
  if (menu) {
    if (dsChon.isEmpty()) {
      loi = QStringLiteral("Pick an item.");
      return std::nullopt;
    }
    kq.bep = bep;
    for (const DongChon& d : dsChon) {
      const MonDichVu& m = dsMon_[d.mon];
      Json than = Json::object();
      than["type"] = "dich_vu";
      than["desc"] = m.name.toStdString();
      than["qty"] = d.sl;
      than["price"] = m.price;
      if (m.productId) than["product_id"] = *m.productId;
      if (m.variationId) than["variation_id"] = *m.variationId;
      const QString note = d.ghiChu.trimmed();
      // The note goes to the kitchen text only, as in "Tea (no ice)"; the charge keeps the bare
      // name.
      MonBepPhong item{std::nullopt, m.group, m.productId, d.sl,
                       note.isEmpty() ? m.name : m.name + QStringLiteral(" (") + note + QStringLiteral(")")};
      kq.dong.append({than, item});
    }
    return kq;
  }
  const QString desc = moTa.trimmed();
  if (desc.isEmpty()) {
    loi = QStringLiteral("Enter a description.");
    return std::nullopt;
  }
  const std::optional<double> price = folio_sua::docSo(gia);
  // A price of 0 passes; text that gives no number is refused like a negative one.
  if (!price || *price < 0) {
    loi = QStringLiteral("Enter a price (0 or more).");
    return std::nullopt;
  }
  Json than = Json::object();
  than["type"] = loai.toStdString();
  than["desc"] = desc.toStdString();
  than["qty"] = std::clamp<qint64>(sl, 1, 99);
  than["price"] = *price;
  kq.dong.append({than, std::nullopt});
  return kq;
}
