#include "print/in_lai_hoa_don.h"

#include <cmath>
#include <tuple>

#include <QDateTime>
#include <QStringList>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "order/tim_hoa_don.h"
#include "print/in_bill.h"
#include "print/in_theo_mau.h"
#include "print/printer_config.h"
#include "print/so_tien_in.h"
#include "print/thu_tren_bill.h"
#include "services/ty_gia.h"

namespace in_lai_hoa_don {

namespace {

const Json& g(const Json& o, const char* key) { return doc_json::giaTri(o, key); }

// An amount of the base currency as a bill value: its decimals, "." and no grouping.
QString tien(double x) { return so_tien_in::chu(x, TyGia::soLe(TyGia::goc)); }

// The lines of a detail; anything but a list of objects counts as none.
QList<Json> dong(const Json& chiTiet) {
  QList<Json> out;
  const Json& l = g(chiTiet, "lines");
  if (!l.is_array()) return out;
  for (const Json& x : l)
    if (x.is_object()) out.append(x);
  return out;
}

// A back end's time text as every bill prints its date ("24/12/2026 18:14"); one that cannot be
// read as it came.
QString ngayIn(const QString& t) {
  const QString x = t.trimmed();
  QDateTime d = QDateTime::fromString(x, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) d = QDateTime::fromString(x, QStringLiteral("yyyy-MM-dd HH:mm"));
  if (!d.isValid()) d = QDateTime::fromString(x, Qt::ISODate);
  return d.isValid() ? d.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) : t;
}

// The pieces of a label joined by " · " ("Room 101 · Daily · Deluxe"), each in the print language.
QString nhanIn(const QString& t) {
  QStringList pieces = t.split(QStringLiteral(" · "));
  for (QString& p : pieces) p = mau_hoa_don::dichNhanIn(p);
  return pieces.join(QStringLiteral(" · "));
}

// What was paid for an invoice whose detail says what was handed over, and how: the amount paid
// and the change in their template lines (an extra line where the template shows none), each
// payment by its method, the part on a company's account.
void traThe(BillInLai& b, const Json& chiTiet, const MauHoaDon& mau) {
  using man_hinh_ban::soHd;
  using tim_hoa_don::chu;
  const Json& inv = g(chiTiet, "invoice");
  if (!g(inv, "tendered").is_number()) return;
  const QString& dinhDang = mau.dinhDangSo;
  const auto so = [&dinhDang](double x) { return dinhDang.isEmpty() ? tien(x) : mau_hoa_don::dinhDangSo(dinhDang, x); };
  const auto coDong = [&mau](const char* khoa) {
    const DongMau* d = mau.tim(QString::fromLatin1(khoa));
    return d && d->hien;
  };
  const double dua = soHd(g(inv, "tendered")), thoi = soHd(g(inv, "change")), no = soHd(g(inv, "on_account"));
  const QString goc = QLatin1Char(' ') + TyGia::goc;
  for (const auto& [khoa, x, nhan] : {std::tuple{"pay_amount", dua, "Pay amount:"}, std::tuple{"change", thoi, "Change:"}}) {
    if (x <= 0.00005 && QLatin1String(khoa) == QLatin1String("change")) continue;
    if (coDong(khoa)) b.values.dat(QString::fromLatin1(khoa), tien(x) + goc);
    else b.dongThem << NgonNgu::dich(QString::fromLatin1(nhan)) + QLatin1Char(' ') + so(x) + goc;
  }
  const Json& ds = g(chiTiet, "payments");
  if (ds.is_array())
    for (const Json& p : ds) {
      if (!p.is_object()) continue;
      QString t = so(soHd(g(p, "amount")));
      const QString tienTe = chu(g(p, "currency")).trimmed().toUpper();
      if (!tienTe.isEmpty() && tienTe != TyGia::goc && g(p, "currency_amount").is_number())
        t = TyGia::dang(tienTe, soHd(g(p, "currency_amount"))) + QStringLiteral(" (") + t + QLatin1Char(')');
      const QString cach = chu(g(p, "method"));  // the back end's name of the method, in English
      b.dongThem << NgonNgu::dich(cach) + QStringLiteral(": ") + t;
    }
  if (no > 0.00005) b.dongThem << ngon_ngu::tr(QStringLiteral("On the company account: {0}"), {so(no) + goc});
}

}  // namespace

BillInLai billInLai(const Json& chiTiet, const CaiDatQuan& caiDat, const MauHoaDon& mau) {
  using man_hinh_ban::soHd;
  using tim_hoa_don::chu;
  const Json& inv = g(chiTiet, "invoice");
  BillInLai b;
  // The table as the back end names it ("Table 2", "Room 105"), in the print language. A hotel's
  // invoice (a room's) has lines made of the hotel's labels, printed in that language too; the
  // lines of any other invoice are product names, printed as they are.
  const QString ban = chu(g(inv, "table_name"));
  const bool laPhong = ban.startsWith(QLatin1String("Room "));
  double tongSl = 0;
  for (const Json& l : dong(chiTiet)) {
    const double sl = soHd(g(l, "qty"));
    tongSl += sl;
    // The line's text as the bill showed it, else its product's name.
    const QString nhan = chu(g(l, "label")).trimmed();
    const QString ten = nhan.isEmpty() ? chu(g(l, "name")) : nhan;
    b.items.append({soHd(g(l, "price")), qint64(std::llround(sl)), laPhong ? nhanIn(ten) : ten});
    b.giam << soHd(g(l, "discount"));
    b.ghiChu << chu(g(l, "note"));
  }
  GiaTriHoaDon& v = b.values;
  // An invoice to a company names it with its tax code, whether or not the template shows the
  // customer line.
  const QString mst = chu(g(inv, "customer_tax_number")).trimmed();
  const ThuTrenBill thu = thu_tren_bill::tuChiTiet(chiTiet);
  const QString tenKhach = chu(g(inv, "customer"));
  QString khach = mau_hoa_don::khachIn(
      thu_tren_bill::khach(tenKhach.isEmpty() ? std::nullopt : std::optional<QString>(tenKhach), thu, mau.dinhDangSo)
          .value_or(QString()));
  if (!mst.isEmpty()) khach += QStringLiteral(" · ") + ngon_ngu::tr(QStringLiteral("Tax code {0}"), {mst});
  v.dat("customer", khach);
  v.dat("_khach_ep", mst.isEmpty() ? QString() : QStringLiteral("1"));
  v.dat("date", ngayIn(chu(g(inv, "transaction_date"))));
  v.dat("staff", chu(g(inv, "staff")));
  v.dat("invoice_no", chu(g(inv, "invoice_no")));
  v.dat("table", mau_hoa_don::dichNhanIn(ban));
  v.dat("checkin", QString());
  v.dat("total_qty", tim_hoa_don::chuSl(tongSl));
  const tim_hoa_don::TienChiTiet c = tim_hoa_don::tienChiTiet(chiTiet);
  TienBill t;
  t.hang = c.hang;
  t.giamTay = c.giam;
  t.km = c.km;
  t.giamKm = c.giamKm;
  t.phuThu = c.phuThu;
  t.vat = c.vat;
  t.diem = c.diem;
  t.tienDiem = c.tienDiem;
  t.tong = c.tong;
  in_bill::datTien(v, t, caiDat, mau);
  b.dongThem = in_bill::dongTien(t, caiDat, mau);
  // How it was paid: a hotel's invoice says what was handed over for the whole of it; a sale
  // says it for each of its payments.
  if (g(inv, "tendered").is_number()) {
    traThe(b, chiTiet, mau);
  } else {
    const GiaTriHoaDon tra = thu_tren_bill::giaTri(thu);
    for (const auto& [k, val] : tra.ds()) v.dat(k, val);
    b.dongThem << thu_tren_bill::dong(thu, mau.dinhDangSo);
  }
  const GiaTriHoaDon ghiDe = in_bill::ghiDeIn(caiDat, true);
  for (const auto& [k, val] : ghiDe.ds()) v.dat(k, val);
  if (caiDat.inMaVachHoaDon()) b.maVach = chu(g(inv, "invoice_no"));
  return b;
}

std::optional<qint64> maHoaDon(const Json& thamChieu) { return doc_json::soNguyenHoacChu(thamChieu, "id"); }

QCoro::Task<KetQuaInLai> inLai(Json thamChieu, std::optional<Json> chiTiet, PosApi& api, CaiDatQuan caiDat,
                               MauHoaDon mau, PrintService& service, std::shared_ptr<AppDb> db) {
  using Ket = KetQuaInLai::Ket;
  if (tim_hoa_don::daHuy(thamChieu)) co_return KetQuaInLai{Ket::daHuy, {}, {}};
  auto readConfig = PrinterConfig::loadBill(db);
  const Json config = co_await readConfig;
  if (!PrinterConfig::billDaDat(config)) co_return KetQuaInLai{Ket::khongMayIn, {}, {}};
  Json d;
  BillInLai b;
  std::exception_ptr loi;
  try {
    if (chiTiet) {
      d = std::move(*chiTiet);
    } else {
      const std::optional<qint64> id = maHoaDon(thamChieu);
      if (!id) throw LoiDinhDang("the invoice id is not a whole number");
      auto load = api.chiTietHoaDon(QString::number(*id));
      d = co_await load;
    }
    b = billInLai(d, caiDat, mau);
  } catch (...) {
    loi = std::current_exception();
  }
  if (loi) co_return KetQuaInLai{Ket::khongTai, loi_api::loiDeHieu(loi).thongBao(), {}};
  // The back end's own copy says what the reference may not know.
  if (tim_hoa_don::daHuy(g(d, "invoice"))) co_return KetQuaInLai{Ket::daHuy, {}, {}};
  TuyChonInMau tc;
  tc.maVach = b.maVach;
  tc.soLien = 1;
  tc.giam = b.giam;
  tc.ghiChu = b.ghiChu;
  tc.dongThem = b.dongThem;
  auto print = mau_hoa_don::inHoaDonTheoMau(service, config, std::move(mau), b.values, PrinterConfig::coBip(config),
                                            b.items, tc);
  const std::optional<QString> loiIn = co_await print;
  if (loiIn) co_return KetQuaInLai{Ket::loiIn, *loiIn, {}};
  co_return KetQuaInLai{Ket::daIn, {}, b.values.gia("invoice_no")};
}

}  // namespace in_lai_hoa_don
