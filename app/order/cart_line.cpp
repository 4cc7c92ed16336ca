/*
 * Computes a line's discount, shown text and timed quantity, and carries the line to and from
 * JSON. For a timed line the quantity is derived: phutDung counts the minutes, the rule turns them
 * into units, and capNhatGio stores the result in qty, from which the amounts follow. Reading a
 * line and taking over another's values both end with that step, so qty fits the given time. The
 * quantity does not move by itself as time passes; a caller has to run capNhatGio.
 */
#include "order/cart_line.h"

#include <algorithm>
#include <cmath>

#include <QUuid>

#include "base/gioi_han.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"

namespace {

using doc_json::s;

const QString kDinhDangGio = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// A missing, non-string or malformed time gives none, not an error. A bad "tStart" therefore makes
// the line untimed, and it keeps its stored quantity.
std::optional<QDateTime> docThoiDiem(const Json& o, std::string_view key) {
  const std::optional<QString> t = doc_json::chuoi(o, key);
  if (!t) return std::nullopt;
  const QDateTime d = QDateTime::fromString(*t, Qt::ISODateWithMs);
  if (!d.isValid()) return std::nullopt;
  return d.toLocalTime();
}

}  // namespace

CartLine::CartLine(QString productId_, QString variationId_, QString name_, qint64 qty_, double price_)
    : CartLine(std::move(productId_), std::move(variationId_), std::move(name_), qty_, price_, Them{}) {}

CartLine::CartLine(QString productId_, QString variationId_, QString name_, qint64 qty_, double price_, Them t)
    : productId(std::move(productId_)),
      variationId(std::move(variationId_)),
      name(std::move(name_)),
      category(std::move(t.category)),
      uid(t.uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : std::move(t.uid)),
      price(price_),
      qty(qty_),
      giamPt(t.giamPt),
      giamTien(t.reduction),
      note(std::move(t.note)),
      sentQty(t.sentQty.value_or(0)),
      billQty(t.billQty),
      gioBatDau(std::move(t.gioBatDau)),
      gioKetThuc(std::move(t.gioKetThuc)),
      luatGio(std::move(t.luatGio)) {}

double CartLine::reduction() const {
  double r = giamTien;
  if (giamPt > 0) {
    // The line's amount by its percent, checked where it is made: beyond what the rounding
    // takes it is given as it is, never cut, so that the totals refuse the order in words.
    const double x = price * double(qty) * giamPt / 100;
    if (!std::isfinite(x) || std::fabs(x) > gioi_han::kTienTinhToiDa) return x;
    r = lamTronTien(x);
  }
  // Caps the discount at the line's amount: 50 off 2 x 20 gives 40. A negative amount counts as 0
  // here, so such a line gets no positive discount.
  return std::min(r, std::max(thanhTien(), 0.0));
}

QString CartLine::display(std::optional<QDateTime> luc, bool lap) const {
  const auto chu = [lap](const QString& t) { return lap ? ky_tu_dieu_khien::coLap(t) : t; };
  QStringList parts;
  if (coTinhGio()) parts << moTaGio(luc);
  const QString n = note.trimmed();
  // A note of white space alone counts as no note, so no empty brackets appear.
  if (!n.isEmpty()) parts << chu(n);
  if (parts.isEmpty()) return chu(name);
  return chu(name) + " (" + parts.join(QStringLiteral(" \u00B7 ")) + ")";
}

QString CartLine::moTaGio(std::optional<QDateTime> luc) const {
  if (!coTinhGio()) return QString();
  const QString hm = QStringLiteral("HH:mm");
  return gioBatDau->toString(hm) + QChar(0x2013) + (gioKetThuc ? gioKetThuc->toString(hm) : QString(QChar(0x2026))) +
         QStringLiteral(" \u00B7 ") + tinh_gio::dangPhut(phutDung(luc));
}

qint64 CartLine::phutDung(std::optional<QDateTime> luc) const {
  if (!coTinhGio()) return 0;
  // A stop time wins over luc, so the minutes of a stopped line no longer grow.
  const QDateTime den = gioKetThuc ? *gioKetThuc : luc.value_or(QDateTime::currentDateTime());
  return tinh_gio::phutGiua(*gioBatDau, den);
}

bool CartLine::capNhatGio(std::optional<QDateTime> luc) {
  if (!coTinhGio()) return false;
  // Units are set from the whole time used, not added, so a quantity typed by hand on a timed line
  // is overwritten here.
  const qint64 units = luatGio->soDonVi(phutDung(luc));
  if (units == qty) return false;
  qty = units;
  return true;
}

Json CartLine::sangJson() const {
  // "reduction" holds the effective discount, not giamTien: a stored 100 on 3 x 20 is written as
  // 60, and 60 is what comes back on reading. In percent mode "redPct" goes along and keeps the
  // line in that mode.
  Json o{{"uid", s(uid)},
         {"productId", s(productId)},
         {"variationId", s(variationId)},
         {"name", s(name)},
         {"category", s(category)},
         {"price", price},
         {"qty", qty},
         {"reduction", reduction()},
         {"note", s(note)}};
  if (giamPt > 0) o["redPct"] = giamPt;
  o["sentQty"] = sentQty;
  // Derived from the two quantities: 2 sent of 3 gives false. Reading uses it only when "sentQty"
  // is absent.
  o["kitchenSent"] = sentQty >= qty;
  if (billQty > 0) o["billQty"] = billQty;
  // Start, stop and rule are written only when start and rule are both set; a lone start is not
  // kept.
  if (coTinhGio()) {
    o["tStart"] = s(gioBatDau->toString(kDinhDangGio));
    if (gioKetThuc) o["tStop"] = s(gioKetThuc->toString(kDinhDangGio));
    o["tRule"] = luatGio->gon();
  }
  return o;
}

CartLine CartLine::tuJson(const Json& o, std::optional<QDateTime> luc) {
  if (!o.is_object()) throw LoiDinhDang("a line is not an object");
  const Json* q = doc_json::truong(o, "qty");
  const std::optional<qint64> qty = q ? doc_json::soNguyenCat(*q) : std::nullopt;
  if (!qty) throw LoiDinhDang("missing or unexpected type of qty");
  // The amounts of a line another terminal or a file gave: inside their bounds, else the line
  // is unreadable (logged).
  const QString noi = QStringLiteral("line \"%1\"").arg(doc_json::vanBan(o, "name").value_or(QString()));
  // A quantity is not held to the keypad's four digits here: taps and merges add to a line
  // without a cap, and the totals refuse an order beyond the rounding in words.
  if (*qty < 0) {
    gioi_han::baoTuChoi(noi, u"qty", gioi_han::chuGiaTri(*q), gioi_han::kSoLuong);
    throw LoiDinhDang("qty below 0");
  }
  std::optional<qint64> sent = doc_json::neuCoCat(o, "sentQty");
  // Without "sentQty" the flag decides for the whole line: qty 3 with "kitchenSent" true gives 3
  // sent, otherwise 0.
  if (!sent) sent = doc_json::bat(o, "kitchenSent") == true ? *qty : 0;
  const qint64 bill = doc_json::neuCoCat(o, "billQty").value_or(0);
  const double price = gioi_han::batBuoc(o, "price", gioi_han::kGia, noi, true);
  Them t;
  t.category = doc_json::vanBan(o, "category").value_or(QString());
  t.reduction = gioi_han::neuCo(o, "reduction", gioi_han::kTienGiam, noi, true).value_or(0);
  t.giamPt = gioi_han::neuCo(o, "redPct", gioi_han::kPhanTram, noi, true).value_or(0);
  t.note = doc_json::chuoi(o, "note").value_or(QString());
  t.sentQty = sent;
  t.billQty = bill;
  // An empty uid makes the constructor draw a new one, so reading the same object twice gives two
  // different uids.
  t.uid = doc_json::chuoi(o, "uid").value_or(QString());
  t.gioBatDau = docThoiDiem(o, "tStart");
  t.gioKetThuc = docThoiDiem(o, "tStop");
  if (const Json* r = doc_json::truong(o, "tRule"); r && r->is_object()) t.luatGio = LuatGio::tuJson(*r);
  CartLine line(doc_json::vanBan(o, "productId").value_or(QString()),
                doc_json::vanBan(o, "variationId").value_or(QString()),
                doc_json::vanBan(o, "name").value_or(QString()), *qty, price, std::move(t));
  // The stored quantity dates from the time of writing; a line still running has used more minutes
  // since.
  line.capNhatGio(luc);
  return line;
}

void CartLine::nhanTu(const CartLine& d, std::optional<QDateTime> luc) {
  qty = d.qty;
  price = d.price;
  giamTien = d.giamTien;
  giamPt = d.giamPt;
  note = d.note;
  sentQty = d.sentQty;
  billQty = d.billQty;
  gioBatDau = d.gioBatDau;
  gioKetThuc = d.gioKetThuc;
  luatGio = d.luatGio;
  capNhatGio(luc);
}
