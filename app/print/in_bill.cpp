/*
 * Builds the values of a table's bill from its totals and settings, and drives one print from the
 * first check to the audit data. printBill brings timed lines up to now, copies lines, totals and
 * values, and then starts awaiting dialogs, the printer settings and the print itself. datTien and
 * dongTien split the promotion and points between them: what the template has no shown line for
 * becomes an extra line. Marks and counts are not written back to the table here; they leave in
 * KetQuaBill for the caller to apply.
 */
#include "print/in_bill.h"

#include <cmath>

#include <QRandomGenerator>

#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "print/in_theo_mau.h"
#include "print/print_service.h"
#include "print/khqr.h"
#include "print/printer_config.h"
#include "print/so_tien_in.h"
#include "services/ty_gia.h"

namespace in_bill {

namespace {

// An amount of the base currency as a value: its decimals, "." and no grouping.
QString tien(double x) { return so_tien_in::chu(x, soLeGoc()); }

QDateTime luc(const Clock& clock) { return QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock)); }

// Whether the template has a shown line of that key: the part of the total it names prints in
// its place above the total, else as an extra line.
bool coDong(const MauHoaDon& mau, const char* khoa) {
  // A line that is in the template but hidden counts as absent.
  const DongMau* d = mau.tim(QLatin1String(khoa));
  return d && d->hien;
}

}  // namespace

TienBill tienCua(const BanHoaDon& ban, const TongDon& tong) {
  TienBill t;
  t.hang = tong.subtotal;
  t.giamTay = tong.giamTay;
  if (tong.kmBan) t.km = tong.kmBan->khuyenMai.name;
  t.giamKm = tong.giamKm;
  // The surcharge amount is taken only when the table's own surcharge setting is above 0.
  t.phuThu = ban.vao.surcharge > 0 ? tong.surchargeVal : 0;
  t.vat = tong.vatVal;
  t.diem = ban.diem;
  t.tienDiem = tong.tienDiem;
  t.tong = tong.total;
  return t;
}

QString quyDoi(const CaiDatQuan& caiDat, double x) {
  // Written as a negated test so that NaN gives an empty text too, as zero and negative amounts
  // do.
  if (!(x > 0)) return QString();
  QStringList lines;
  for (const QString& c : TyGia::tienQuan(caiDat.quyDoi())) {
    if (c == TyGia::goc) continue;
    // A currency that cannot be converted is left out, so the result may have fewer lines than the
    // store lists.
    if (const std::optional<double> y = TyGia::tuGoc(c, x)) lines << so_tien_in::chu(*y, TyGia::soLe(c)) + QLatin1Char(' ') + c;
  }
  return lines.join(QLatin1Char('\n'));
}

void datTien(GiaTriHoaDon& v, const TienBill& t, const CaiDatQuan& caiDat, const MauHoaDon& mau) {
  v.dat("product_amount", tien(t.hang));
  // Each discount once: the promotion on its own line takes its part out of the reduction.
  const bool kmRieng = t.km && coDong(mau, "promotion");
  // With 2 off by hand and 3 by promotion, a shown promotion line gives reduction 2 and promotion
  // 3; without one, reduction is 5 and dongTien names the promotion.
  const double giam = kmRieng ? t.giamTay : lamTron4(t.giamTay + t.giamKm);
  v.dat("reduction", giam > 0 ? tien(giam) : QString());
  // The name goes after a line break; the rounding step below relies on that break to replace the
  // amount and keep the name.
  v.dat("promotion", kmRieng ? tien(t.giamKm) + "\n(" + *t.km + ")" : QString());
  v.dat("surcharge", t.phuThu > 0 ? tien(t.phuThu) : QString());
  v.dat("vat", t.vat > 0 ? tien(t.vat) : QString());
  v.dat("points", t.diem > 0 && coDong(mau, "points")
                      ? tien(t.tienDiem) + "\n(" + QString::number(t.diem) + " " + caiDat.tenDiem() + ")"
                      : QString());
  // The parts printed at the currency's decimals so that they add up to the total printed alike.
  QList<std::pair<QString, double>> phan;
  for (const auto& [k, dau] : mau_hoa_don::phanTong()) {
    const QString s = v.gia(k);
    // A part left empty above is not printed, so it must not take a share of the rounding either.
    if (s.isEmpty()) continue;
    // The exact amounts are used, not the printed texts, which are already rounded. The last
    // branch serves the points.
    const double x = k == QLatin1String("product_amount") ? t.hang
                     : k == QLatin1String("reduction")    ? giam
                     : k == QLatin1String("promotion")    ? t.giamKm
                     : k == QLatin1String("surcharge")    ? t.phuThu
                     : k == QLatin1String("vat")          ? t.vat
                                                          : t.tienDiem;
    phan.append({k, dau * x});
  }
  double sum = 0;
  for (const auto& [k, x] : phan) sum += x;
  // Allows 0.00005 for each part and for the total, so three parts may differ from it by 0.0002.
  // Beyond that the parts do not make up this total, and the amounts stay as formatted one by one
  // above.
  if (std::abs(sum - t.tong) <= 0.00005 * double(phan.size() + 1)) {
    const QList<double> in = mau_hoa_don::phanCongKhop(phan, soLeGoc(), t.tong);
    for (qsizetype i = 0; i < phan.size(); ++i) {
      const QString s = v.gia(phan[i].first);
      const qsizetype sau = s.indexOf(QLatin1Char('\n'));
      // Replaces the text before the line break only, so a promotion keeps its name and the points
      // their count.
      v.dat(phan[i].first, tien(in[i]) + (sau < 0 ? QString() : s.mid(sau)));
    }
  }
  v.dat("grand_total", tien(t.tong) + " " + TyGia::goc);
  v.dat("converted", quyDoi(caiDat, t.tong));
  const std::optional<QStringList> quyDoiQuan = caiDat.quyDoi();
  // Set from the store's own currency list alone, even if no amount could be converted.
  v.dat("_quy_doi_ep", quyDoiQuan && !quyDoiQuan->isEmpty() ? QStringLiteral("1") : QString());
}

QStringList dongTien(const TienBill& t, const CaiDatQuan& caiDat, const MauHoaDon& mau) {
  QStringList out;
  const QString& dinhDang = mau.dinhDangSo;
  // The opposite test to the one in datTien, so a promotion appears either in its template line or
  // here, not in both. The points follow the same rule.
  if (t.km && !coDong(mau, "promotion"))
    out << ngon_ngu::tr("Promotion: {0} -{1}", {*t.km, mau_hoa_don::dinhDangSo(dinhDang, t.giamKm)});
  if (t.diem > 0 && !coDong(mau, "points"))
    out << ngon_ngu::tr("{0} used: {1} (-{2})", {caiDat.tenDiem(), QString::number(t.diem),
                                                 mau_hoa_don::dinhDangSo(dinhDang, t.tienDiem)});
  return out;
}

GiaTriHoaDon giaTriHoaDon(const BanHoaDon& ban, const TongDon& tong, const BoiCanhBill& bc,
                          const std::optional<QString>& maHd) {
  GiaTriHoaDon v;
  v.dat("customer", mau_hoa_don::khachIn(ban.khach));
  v.dat("date", luc(bc.clock).toString(QStringLiteral("dd/MM/yyyy HH:mm")));
  v.dat("staff", bc.nhanVien);
  // The invoice number comes first, then the order code, then a dash.
  v.dat("invoice_no", maHd ? *maHd : ban.maDon ? *ban.maDon : QStringLiteral("-"));
  // The display name ("Table 5", "Counter 2") in the print language, as the labels.
  v.dat("table", mau_hoa_don::dichNhanIn(ban.tenBan));
  v.dat("checkin", ban.moLuc ? ban.moLuc->toString(QStringLiteral("dd/MM HH:mm")) : QString());
  v.dat("total_qty", QString::number(tong.qty));
  datTien(v, tienCua(ban, tong), bc.caiDat, bc.mau);
  return v;
}

GiaTriHoaDon ghiDeIn(const CaiDatQuan& caiDat, bool paid) {
  GiaTriHoaDon v;
  QString title;
  if (paid) {
    title = caiDat.tenHoaDon();
    // Only a paid bill has this fallback, and only when the store's title is blank; a provisional
    // title may stay empty.
    if (title.trimmed().isEmpty() && caiDat.hoaDonVat()) title = QStringLiteral("VAT INVOICE");
  } else {
    title = caiDat.tenDonDatHang();
  }
  v.dat("_title", title);
  v.dat("_thanks", caiDat.loiCamOn());
  v.dat("_vat_ep", caiDat.hoaDonVat() ? QStringLiteral("1") : QString());
  v.dat("_vat_tin", caiDat.hoaDonVat() ? caiDat.maSoThue() : QString());
  return v;
}

QStringList dongThemBan(const BanHoaDon& ban, const TongDon& tong, const CaiDatQuan& caiDat, const MauHoaDon& mau) {
  return dongTien(tienCua(ban, tong), caiDat, mau);
}

std::optional<QString> mauTheoQuan(const std::optional<QString>& mau, const CaiDatQuan& caiDat) {
  // The stored text passes through untouched, including none.
  if (caiDat.rong()) return mau;
  MauHoaDon m = MauHoaDon::tuJson(mau);
  const QString kho = caiDat.khoGiay();
  // With nothing stored, the built-in roll template is written out even if its paper already
  // matches, so the caller gets a text with the store's paper in it.
  if (m.laTrang() || (mau && m.khoGiay == kho)) return mau;
  m.khoGiay = kho;
  return m.sangJson();
}

QString taoMaKiem() {
  // 32 characters without I, O, 0 and 1, which are easily misread on paper. Six draws give 32^6,
  // about 1.07 billion codes; nothing here checks for a repeat.
  static const QString kChu = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  QString out;
  for (int i = 0; i < 6; ++i) out += kChu[int(QRandomGenerator::system()->bounded(quint32(kChu.size())))];
  return out;
}

QrThanhToan maQrThanhToan(const BanHoaDon& ban, const TongDon& tong, const CaiDatQuan& caiDat, const Clock& clock) {
  // KHR needs both the store's choice and a known rate; in all other cases the code is made in
  // USD.
  const QString tienTe =
      Khqr::tienTe(caiDat.tienTe()) == QLatin1String("KHR") && TyGia::cua(QStringLiteral("KHR")) ? QStringLiteral("KHR")
                                                                                                 : QStringLiteral("USD");
  const double soTien = TyGia::tuGoc(tienTe, tong.total).value_or(tong.total);
  QString noiDung = caiDat.qrNoiDung();
  // Trimmed so that an empty text leaves just the date, without a leading space.
  if (caiDat.qrKemNgay()) noiDung = (noiDung + " " + luc(clock).toString(QStringLiteral("dd/MM/yyyy"))).trimmed();
  const std::optional<QString> soHd = caiDat.qrKemSoHoaDon() ? ban.maDon : std::nullopt;
  const QString ma = Khqr::tao(caiDat.qrNganHang(), noiDung, soHd, caiDat.qrSoTaiKhoan(), caiDat.qrTenTaiKhoan(), tienTe,
                               soTien, clock);
  // The payload's amount has no grouping; the caption shows it as the currency does.
  return QrThanhToan{ma, TyGia::dang(tienTe, soTien)};
}

// ban and service are references used after awaits, so both must outlive the task. The other
// arguments are held by value.
QCoro::Task<KetQuaBill> printBill(BanHoaDon& ban, YeuCauBill yc, BoiCanhBill bc, ManHinhBill mh, PrintService& service,
                                  std::shared_ptr<AppDb> db) {
  using Ket = KetQuaBill::Ket;
  KetQuaBill kq;
  kq.ban = ban.soBan;
  // The two flags are independent: a paid bill asked for on this terminal skips the permission
  // checks but can still need the confirmation, while a remote request skips both.
  const bool tamTinh = !yc.sauThanhToan;
  const bool taiMay = !yc.banIn;  // asked on this terminal

  // Snapshot, in one step before anything is awaited.
  if (ban.vao.lines.isEmpty()) {
    if (mh.thongBao) mh.thongBao(ngon_ngu::tr("No items"));
    kq.ket = Ket::khongMon;
    kq.loi = QStringLiteral("table has no items");
    kq.baoXong = true;
    co_return kq;
  }
  const QDateTime now = luc(bc.clock);
  // Must come before the copy and the totals, or the bill would show old times with old amounts.
  for (CartLine& l : ban.vao.lines)
    if (l.coTinhGio()) l.capNhatGio(now);
  const QList<CartLine> lines = ban.vao.lines;
  // No total means the amounts are out of range; nothing is printed then.
  const std::optional<TongDon> tongCo = TongDon::tinh(ban.vao);
  if (!tongCo) {
    if (mh.thongBao) mh.thongBao(ngon_ngu::tr("The amount of this order is too large."));
    kq.ket = Ket::loi;
    kq.loi = QStringLiteral("order amount out of range");
    kq.baoXong = true;
    co_return kq;
  }
  const TongDon& tong = *tongCo;
  kq.maDon = ban.maDon;
  kq.tong = tong.total;
  const QStringList dongBan = dongThemBan(ban, tong, bc.caiDat, bc.mau);
  GiaTriHoaDon values = giaTriHoaDon(ban, tong, bc, yc.maHd);
  const GiaTriHoaDon ghiDe = ghiDeIn(bc.caiDat, yc.sauThanhToan);
  // Later values win: the table's, then the store's overrides, the caller's, the payment's, and
  // last the name of whoever asked.
  for (const auto& [k, v] : ghiDe.ds()) values.dat(k, v);
  for (const auto& [k, v] : yc.giaTriThem.ds()) values.dat(k, v);
  if (yc.thu) {
    const GiaTriHoaDon tra = thu_tren_bill::giaTri(*yc.thu);
    for (const auto& [k, v] : tra.ds()) values.dat(k, v);
    const std::optional<QString> khach =
        thu_tren_bill::khach(ban.khach.isEmpty() ? std::nullopt : std::optional<QString>(ban.khach), *yc.thu, bc.mau.dinhDangSo);
    values.dat("customer", mau_hoa_don::khachIn(khach.value_or(QString())));
  }
  if (yc.nguoiBam && !yc.nguoiBam->isEmpty()) values.dat("staff", *yc.nguoiBam);
  std::optional<QrThanhToan> qr;
  // A paid bill gets no payment QR. If making the code fails, the user is told and the bill prints
  // without it.
  if (tamTinh && bc.caiDat.qrTrenBill()) {
    try {
      qr = maQrThanhToan(ban, tong, bc.caiDat, bc.clock);
    } catch (const std::exception& e) {
      if (mh.thongBao) mh.thongBao(ngon_ngu::tr("Payment QR skipped: ") + QString::fromUtf8(e.what()));
    }
  }
  // Read before the first await, because the live table can change while a dialog is open.
  const bool daInBill = ban.daInBill;
  const qint64 lanTruoc = ban.lanIn;

  // These three lists run in parallel, one entry per line in the same order, so a line skipped in
  // one must be skipped in all.
  QList<MonHoaDon> items;
  QList<double> giam;
  QStringList ghiChu;
  for (const CartLine& l : lines) {
    items << MonHoaDon{l.price, l.qty, l.display(now)};
    giam << l.reduction();
    ghiChu << l.note;
  }

  if (tamTinh && taiMay) {
    auto allow = mh.choPhep(bc.caiDat.duocTamTinh(), QStringLiteral("print a provisional bill"));
    // A refusal returns the result as it stands: ket is dung, baoXong is false and meta is null,
    // so nothing is recorded.
    if (!co_await allow) co_return kq;
    // A line billed at 2 and now at 3 is new, and the bill prints without the password. One billed
    // at 3 and now at 2 is not new, so a reprint after a cut in quantity needs approval.
    const bool khongMoi = std::all_of(lines.cbegin(), lines.cend(), [](const CartLine& l) { return l.billQty >= l.qty; });
    if (daInBill && khongMoi) {
      auto approve = mh.hoiMatKhauDuyet(bc.caiDat.bamMatKhauSuaDon(), QStringLiteral("reprint the provisional bill"));
      if (!co_await approve) co_return kq;
    }
  }
  if (taiMay && bc.caiDat.hoiTruocKhiIn()) {
    auto ask = mh.hoiXacNhan(ngon_ngu::tr("Print the bill?"),
                             NgonNgu::dich(ban.tenBan) + " · " + tien(tong.total) + " " + TyGia::goc);
    // Cancel and closing the dialog both stop the print; only an explicit OK goes on.
    if (co_await ask != std::optional<bool>(true)) co_return kq;
  }

  auto readConfig = PrinterConfig::loadBill(db);
  const Json config = co_await readConfig;
  if (!PrinterConfig::billDaDat(config)) {
    if (mh.thongBao) mh.thongBao(ngon_ngu::tr("No receipt printer set — ask the manager (⚙ Printer Setting)"));
    kq.ket = Ket::khongMayIn;
    kq.loi = QStringLiteral("no receipt printer set");
    kq.baoXong = true;
    co_return kq;
  }

  kq.tamTinh = tamTinh;
  // Numbered after the last refusal, so a declined print uses up no number. With 2 earlier prints
  // this one is 3; a paid bill has 0 and no code.
  kq.lanIn = tamTinh ? lanTruoc + 1 : 0;
  kq.maKiem = tamTinh ? taoMaKiem() : QString();
  QStringList dongThem = dongBan;
  if (yc.thu) dongThem << thu_tren_bill::dong(*yc.thu, bc.mau.dinhDangSo);
  dongThem << yc.dongThem;
  // Added last, so the number and check code end the extra lines. The same code goes into the
  // audit data, which lets a paper bill be matched to its record.
  if (tamTinh) dongThem << ngon_ngu::tr("Print #{0} · Check code {1}", {QString::number(kq.lanIn), kq.maKiem});

  if (mh.dangIn) mh.dangIn(ban.soBan);
  TuyChonInMau tc;
  tc.giam = giam;
  tc.ghiChu = ghiChu;
  tc.dongThem = dongThem;
  if (qr) {
    tc.qr = qr->ma;
    tc.quanhQr = {ngon_ngu::tr("SCAN TO PAY - KHQR"), qr->soTien};
  }
  tc.coQr = bc.caiDat.khoGiay() == QLatin1String("K58") ? 5 : 6;
  // The barcode needs the invoice number itself; an order code does not stand in for it.
  if (yc.sauThanhToan && bc.caiDat.inMaVachHoaDon() && yc.maHd) tc.maVach = yc.maHd;
  tc.soLien = bc.caiDat.soLienHoaDon();
  auto print = mau_hoa_don::inHoaDonTheoMau(service, config, bc.mau, values, PrinterConfig::coBip(config), items, tc);
  const std::optional<QString> loi = co_await print;

  // A screen that gives no conMo counts as still open. Once closed, the result carries no billed
  // quantities or audit data, even if the paper came out; loi alone tells success from failure.
  if (mh.conMo && !mh.conMo()) {
    // The print's outcome is still told (a staff phone waits for it).
    kq.ket = Ket::dongManHinh;
    kq.loi = loi;
    kq.baoXong = true;
    co_return kq;
  }
  kq.ket = loi ? Ket::loi : Ket::daIn;
  kq.loi = loi;
  kq.baoXong = true;
  // Quantities come from the copied lines, so items added during the print stay unbilled. A failed
  // print marks nothing.
  if (!loi && tamTinh)
    for (const CartLine& l : lines) kq.billQty.insert(l.uid, l.qty);
  // The record is made for failed prints too, with the error added below, and lists what was sent
  // rather than the table's present lines.
  Json mon = Json::array();
  for (const CartLine& l : lines) mon.push_back({{"ten", l.display(now).toStdString()}, {"sl", l.qty}, {"gia", l.price}});
  Json meta{{"mon", mon}};
  if (tamTinh) {
    meta["lan_in"] = kq.lanIn;
    meta["ma_kiem"] = kq.maKiem.toStdString();
  }
  if (yc.nguoiBam) {
    meta["nguon"] = "phone";
    meta["nguoi"] = yc.nguoiBam->toStdString();
  }
  if (loi) meta["loi"] = loi->toStdString();
  kq.meta = meta;
  // Gives "#3" and the check code for a third provisional bill, and "#0" for a paid one.
  kq.newV = "#" + QString::number(kq.lanIn) + (tamTinh ? " " + kq.maKiem : QString());
  if (loi && mh.thongBao) mh.thongBao(ngon_ngu::tr("Bill printer error: ") + PrintService::loiHien(*loi));
  co_return kq;
}

}  // namespace in_bill
