/*
 * Turns a folio into the rows, values and extra lines of a bill template and prints them as one
 * provisional room bill. The builder runs without suspending. The print coroutine reads the
 * printer configuration first, stops with a message when no bill printer is set, and otherwise
 * builds the bill and hands it to the template printer. Order matters in the builder: the totals
 * are summed from the finished rows, and the store's overrides come after the computed values.
 */
#include "hotel/folio_in.h"

#include <cmath>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "print/in_bill.h"
#include "print/in_theo_mau.h"
#include "print/printer_config.h"
#include "services/ty_gia.h"

namespace folio_in {

namespace {

// An amount of the base currency as a bill value: its decimals, "." and no grouping.
QString tien(double x) { return dangTien(x, soLeGoc()); }

// A rate as a whole number when it has no fraction (10, not 10.0).
QString tyLe(double r) { return r == std::floor(r) ? QString::number(qint64(r)) : QString::number(r); }

}  // namespace

BillPhong billPhong(const Folio& f, const CaiDatQuan& caiDat, const QString& nhanVien, const Clock& clock,
                    const MauHoaDon& mau) {
  BillPhong b;
  // An overridden room price replaces the room lines with a single row, so the bill does not show
  // both the agreed price and the breakdown it stands in for.
  if (f.giaSua) {
    b.items.append({*f.giaSua, 1, ngon_ngu::tr(QStringLiteral("Room charge"))});
  } else {
    // The room lines are the hotel's labels ("Daily · Deluxe"): each piece in the print language.
    for (const DongTien& d : f.dongPhong) {
      // "Daily · Deluxe" becomes "Daily" and "Deluxe", translated one by one and joined again; a
      // label without the separator is a single piece.
      QStringList pieces = d.moTa.split(QStringLiteral(" · "));
      for (QString& p : pieces) p = mau_hoa_don::dichNhanIn(p);
      b.items.append({d.tien, 1, pieces.join(QStringLiteral(" · "))});
    }
  }
  for (const PhiPhong& p : f.dsPhi) {
    // Discounts are kept out of the rows because their sum goes to "reduction"; as rows they would
    // also lower the product amount.
    if (p.laGiam()) continue;
    // A quantity of 2 prints as unit price times 2. One that rounds to 0, such as 0.4, prints the
    // line's total with quantity 1.
    const qint64 n = std::llround(p.sl);
    b.items.append({n > 0 ? p.gia : p.tien, n > 0 ? n : 1, ngon_ngu::tr(p.moTa)});
  }
  qint64 qty = 0;
  double amount = 0;
  for (const MonHoaDon& m : b.items) {
    qty += m.sl;
    amount += m.gia * double(m.sl);
  }
  GiaTriHoaDon& v = b.values;
  v.dat(QStringLiteral("customer"), f.dsKhach.isEmpty() ? QString() : f.dsKhach.first().value(QStringLiteral("name")));
  v.dat(QStringLiteral("date"),
        QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock)).toString(QStringLiteral("dd/MM/yyyy HH:mm")));
  v.dat(QStringLiteral("staff"), nhanVien);
  v.dat(QStringLiteral("invoice_no"), f.ma);
  v.dat(QStringLiteral("table"), ngon_ngu::tr(QStringLiteral("Room {0}"), {f.phong}));
  v.dat(QStringLiteral("checkin"), QString());
  v.dat(QStringLiteral("total_qty"), QString::number(qty));
  v.dat(QStringLiteral("product_amount"), tien(amount));
  // Discount lines carry negative amounts.
  const double giam = -f.tongGiam();
  // Half a cent or less counts as no discount and leaves the value empty.
  v.dat(QStringLiteral("reduction"), giam > 0.005 ? tien(giam) : QString());
  v.dat(QStringLiteral("surcharge"), QString());
  v.dat(QStringLiteral("vat"), f.coVat && f.tienVat > 0 ? tien(f.tienVat) : QString());
  v.dat(QStringLiteral("grand_total"), tien(f.tong) + QLatin1Char(' ') + TyGia::goc);
  const DongMau* tra = mau.tim(QStringLiteral("pay_amount"));
  // Both places for the paid amount test this one flag, so it prints once.
  const bool traRieng = tra && tra->hien;
  v.dat(QStringLiteral("pay_amount"), f.daThu > 0 && traRieng ? tien(f.daThu) + QLatin1Char(' ') + TyGia::goc : QString());
  v.dat(QStringLiteral("converted"), in_bill::quyDoi(caiDat, f.tong));
  const std::optional<QStringList> quyDoi = caiDat.quyDoi();
  v.dat(QStringLiteral("_quy_doi_ep"), quyDoi && !quyDoi->isEmpty() ? QStringLiteral("1") : QString());
  const GiaTriHoaDon ghiDe = in_bill::ghiDeIn(caiDat, false);
  // The overrides' "_title" is skipped; the provisional title is set below.
  for (const auto& [k, val] : ghiDe.ds())
    if (k != QLatin1String("_title")) v.dat(k, val);
  v.dat(QStringLiteral("_title"), ngon_ngu::tr(QStringLiteral("ROOM BILL - PROVISIONAL")));

  if (f.coVat) b.dongThem << ngon_ngu::tr(QStringLiteral("VAT {0}% on the room charge"), {tyLe(f.tyLeVat)});
  const QString& dinhDangSo = mau.dinhDangSo;
  const auto so = [&dinhDangSo](double x) { return mau_hoa_don::dinhDangSo(dinhDangSo, x); };
  if (f.daThu > 0 && !traRieng) b.dongThem << ngon_ngu::tr(QStringLiteral("Paid")) + QStringLiteral(": ") + so(f.daThu);
  // A balance of -50 prints as 50 to give back; zero still prints as balance due.
  b.dongThem << ngon_ngu::tr(f.conLai >= 0 ? QStringLiteral("BALANCE DUE") : QStringLiteral("TO GIVE BACK")) +
                    QStringLiteral(": ") + so(std::abs(f.conLai)) + QLatin1Char(' ') + TyGia::goc;
  return b;
}

QCoro::Task<std::optional<QString>> inTamTinhPhong(Folio f, CaiDatQuan caiDat, QString nhanVien, MauHoaDon mau,
                                                   PrintService& service, std::shared_ptr<AppDb> db) {
  auto readConfig = PrinterConfig::loadBill(db);
  const Json config = co_await readConfig;
  if (!PrinterConfig::billDaDat(config))
    co_return ngon_ngu::tr(QStringLiteral("No receipt printer set — ask the manager (⚙ Printer Setting)"));
  // Built before mau is moved into the print call, since billPhong reads the template's lines and
  // number format.
  const BillPhong b = billPhong(f, caiDat, nhanVien, {}, mau);
  TuyChonInMau tc;
  tc.dongThem = b.dongThem;
  tc.soLien = 1;
  auto print = mau_hoa_don::inHoaDonTheoMau(service, config, std::move(mau), b.values, PrinterConfig::coBip(config),
                                            b.items, tc);
  co_return co_await print;
}

}  // namespace folio_in
