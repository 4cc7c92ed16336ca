#include "payment/thu_ban.h"

#include <algorithm>

#include <QUuid>

#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "payment/diem_khach.h"
#include "payment/hoa_don.h"
#include "payment/so_den.h"
#include "payment/so_hoa_don.h"
#include "payment/so_lieu_ca.h"
#include "payment/thanh_toan.h"
#include "services/session.h"
#include "services/ty_gia.h"

namespace {

QString m2(double x) { return dangTien(x, 2); }

// Clears the running flag when the checkout ends, however it ends.
struct CoThu {
  bool& co;
  explicit CoThu(bool& c) : co(c) { co = true; }
  ~CoThu() { co = false; }
};

Json mucCa(const QString& code, double total, const KetQuaTra& k, bool dau, const TongDon& t, double surcharge,
           const QDateTime& luc) {
  Json o = Json::object();
  o["code"] = code.toStdString();
  o["total"] = total;
  o["method"] = k.cach.toStdString();
  o["currency"] = k.tienTe.toStdString();
  o["surcharge"] = dau ? surcharge : 0.0;
  o["reduction"] = dau ? lamTron4(lamTron4(t.giamCaDon + t.giamDong) + t.giamKm) : 0.0;
  o["vat"] = dau ? t.vatVal : 0.0;
  o["cash"] = k.tienNhan;
  o["change"] = k.tienThoi;
  if (k.phong) o["room"] = k.phong->room.toStdString();
  if (k.truThe) o["prepaid"] = k.truThe->tienTru;
  o["at"] = luc.toString(QStringLiteral("HH:mm")).toStdString();
  return o;
}

}  // namespace

ThuBan::ThuBan(SoHoaDon& soHoaDon, SoDen* soDen, std::function<std::shared_ptr<AppDb>()> db, const Session* session,
               Clock clock)
    : soHoaDon_(soHoaDon), soDen_(soDen), db_(std::move(db)), session_(session), clock_(std::move(clock)) {}

void ThuBan::apGio(QList<CartLine>& lines, const QList<CartLine>& doi) {
  for (const CartLine& d : doi)
    for (CartLine& l : lines)
      if (l.uid == d.uid) {
        l.gioKetThuc = d.gioKetThuc;
        l.qty = d.qty;
      }
}

QString ThuBan::moTaTra(const KetQuaTra& k) {
  if (k.phong) return QStringLiteral("charged to ") + k.phong->nhan() + QStringLiteral(" (") + k.phong->code + QLatin1Char(')');
  if (k.khachNo) return QStringLiteral("ON CREDIT — debt of ") + k.khachNo->ten + QStringLiteral(" (#") + k.khachNo->id + QLatin1Char(')');
  if (k.cach == QLatin1String("deposit")) return QStringLiteral("paid from the table deposit");
  const QString tra = QStringLiteral("tendered ") + m2(k.tienNhan) + QLatin1Char(' ') + k.tienTe + QStringLiteral(" · change ") +
                      m2(k.tienThoi) + QLatin1Char(' ') + k.tienTe;
  if (!k.truThe) return tra;
  return QStringLiteral("prepaid card ") + k.truThe->maChe() + QLatin1Char(' ') + m2(k.truThe->tienTru) + QLatin1Char(' ') + TyGia::goc + QStringLiteral(" (txn ") +
         QString::number(k.truThe->maGiaoDich) + QStringLiteral(", balance ") + m2(k.truThe->soDu) + QStringLiteral(") · ") + tra;
}

QString ThuBan::moTaThanhToan(const QList<KetQuaTra>& ketQua, const QList<double>& phan, double cocDung, double cocThoi,
                              const std::optional<CocBan>& coc) {
  QString d;
  if (cocDung > 0) {
    d = QStringLiteral(" · deposit #") + (coc ? QString::number(coc->id) : QString()) + QLatin1Char(' ') + m2(cocDung);
    if (cocThoi > 0) d += QStringLiteral(" (change ") + m2(cocThoi) + QLatin1Char(')');
  }
  const int n = int(ketQua.size());
  if (n <= 1) return (ketQua.isEmpty() ? QString() : moTaTra(ketQua.first())) + d;
  QStringList parts;
  for (int j = 0; j < n; ++j)
    parts << QStringLiteral("%1/%2 ").arg(j + 1).arg(n) + m2(phan.value(j)) + QStringLiteral(": ") + moTaTra(ketQua[j]);
  return QStringLiteral("SPLIT EQUALLY %1 ways — ").arg(n) + parts.join(QStringLiteral(" | ")) + d;
}

std::optional<QString> ThuBan::khachTrenBill(std::optional<QString> customer, const QList<KetQuaTra>& ketQua) {
  for (const KetQuaTra& k : ketQua) {
    if (k.phong) {
      const QString cu = customer.value_or(QString());
      const QString truoc = ketQua.size() >= 2 && cu.contains(QLatin1String("CHARGED TO ROOM")) ? cu + QStringLiteral(" · ") : QString();
      customer = truoc + k.phong->nhan() + QStringLiteral(" — CHARGED TO ROOM");
    }
    if (k.truThe) {
      const QString base = customer && !customer->isEmpty() ? *customer : k.truThe->chuThe;
      customer = base + QStringLiteral(" · PREPAID ") + k.truThe->maChe() + QStringLiteral(" -") + m2(k.truThe->tienTru) +
                 QStringLiteral(" · BAL ") + m2(k.truThe->soDu);
    }
  }
  if (!ketQua.isEmpty() && ketQua.first().khachNo) customer = ketQua.first().khachNo->ten + QStringLiteral(" — ON CREDIT");
  return customer;
}

QCoro::Task<KetQuaThu> ThuBan::pay(BanThu ban, CaiDatQuan caiDat, ManHinhThu mh, int chia, bool ghiNo) {
  KetQuaThu kq;
  auto conMo = [&mh] { return !mh.conMo || mh.conMo(); };
  auto snack = [&mh](const QString& t) {
    if (mh.snack) mh.snack(t);
  };
  if (dangThu_) {
    snack(ngon_ngu::tr("A payment is already in progress"));
    co_return kq;
  }
  CoThu co(dangThu_);
  const qint64 T = ban.soBan;

  // 1. Lines.
  if (ban.vao.lines.isEmpty()) {
    snack(ngon_ngu::tr("No items"));
    co_return kq;
  }
  // 2. Invoice rules.
  if (mh.kiemLuat) {
    auto rules = mh.kiemLuat(ghiNo);
    if (!co_await rules || !conMo()) co_return kq;
  }
  // 3. Points against the bill. A redemption whose request's answer is not known is never paid.
  if (diem_khach::chuaXong(ban.diem)) {
    if (mh.info) {
      auto show = mh.info(ngon_ngu::tr("Points not settled"),
                          ngon_ngu::tr("The server has not confirmed this table's points yet, so it cannot be paid. Try again in a moment."));
      co_await show;
    }
    co_return kq;
  }
  {
    const std::optional<TongDon> t0 = TongDon::tinh(ban.vao);
    if (!t0) {
      snack(ngon_ngu::tr("The amount of this order is too large."));
      co_return kq;
    }
    if (ban.diem && ban.diem->tien > t0->tongTruocDiem + 0.00005) {
      if (mh.info) {
        auto show = mh.info(ngon_ngu::tr("Points larger than the bill"),
                            ngon_ngu::tr("{0} points (−{1}) are more than this bill ({2}). Remove the points and use them again.",
                                         {ban.diem->diem, m2(ban.diem->tien), m2(t0->tongTruocDiem)}));
        co_await show;
      }
      co_return kq;
    }
  }
  // 4. The lock.
  bool locked = false;
  if (mh.khoaBan) {
    auto lock = mh.khoaBan();
    const std::optional<bool> l = co_await lock;
    if (!l) co_return kq;
    locked = *l;
  }
  // 5. Rooms and rates, not awaited.
  if (mh.batDauPhu) mh.batDauPhu();
  if (!conMo()) {
    if (locked && mh.moKhoa) mh.moKhoa();
    co_return kq;
  }
  // 6. Timers. The screen is told only the timed lines this changed.
  QList<qsizetype> dung;
  {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_));
    QList<CartLine> doi;
    for (qsizetype i = 0; i < ban.vao.lines.size(); ++i) {
      CartLine& l = ban.vao.lines[i];
      if (!l.coTinhGio()) continue;
      bool khac = false;
      if (!l.gioKetThuc) {
        l.gioKetThuc = now;
        dung << i;
        khac = true;
      }
      if (l.capNhatGio(now)) khac = true;
      if (khac) doi << l;
    }
    if (!dung.isEmpty() && mh.datDong) mh.datDong(doi);
  }
  auto hoanGio = [&] {
    if (dung.isEmpty()) return;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_));
    QList<CartLine> doi;
    for (const qsizetype i : dung) {
      ban.vao.lines[i].gioKetThuc.reset();
      ban.vao.lines[i].capNhatGio(now);
      doi << ban.vao.lines[i];
    }
    if (mh.datDong) mh.datDong(doi);
  };
  auto boDo = [&] {
    hoanGio();
    if (locked && mh.moKhoa) mh.moKhoa();
  };
  const std::optional<TongDon> tongCo = TongDon::tinh(ban.vao);
  if (!tongCo) {
    boDo();
    snack(ngon_ngu::tr("The amount of this order is too large."));
    co_return kq;
  }
  const TongDon& tong = *tongCo;
  // 7. The deposit.
  const thanh_toan::PhanCoc coc = thanh_toan::apCoc(tong.total, ban.coc ? std::optional<double>(ban.coc->tien) : std::nullopt);
  const int soNguoi = coc.duTra() ? 1 : std::clamp(chia, 1, 20);
  const QList<double> phan = thanh_toan::chiaDeuTien(soNguoi, coc.conLai);
  QList<KetQuaTra> ketQua;
  // 8. Paid wholly by the deposit.
  if (coc.duTra()) {
    std::optional<bool> tl;
    if (mh.xacNhanCoc) {
      auto ask = mh.xacNhanCoc(coc.dung, coc.thoi);
      tl = co_await ask;
    }
    if (!tl || !conMo()) {
      boDo();
      co_return kq;
    }
    ketQua << KetQuaTra{.cach = QStringLiteral("deposit"), .tienTe = TyGia::goc, .tienNhan = 0, .tienThoi = 0, .inHoaDon = *tl};
  }
  // 9. The payers.
  while (ketQua.size() < soNguoi) {
    const qsizetype i = ketQua.size();
    VaoHopThanhToan v;
    v.tong = phan[i];
    if (soNguoi > 1) v.nhanChia = ngon_ngu::tr(QStringLiteral("Guest {0} of {1}"), {int(i + 1), soNguoi});
    v.ghiNoNgay = ghiNo && soNguoi == 1;
    v.coChuyenKhoan = caiDat.nhanChuyenKhoan() && caiDat.coQrThanhToan();
    v.coTraTruoc = caiDat.bat(QStringLiteral("pay_prepaid"), false);
    v.tienMacDinh = caiDat.chu(QStringLiteral("currency")).isEmpty() ? QStringLiteral("USD") : caiDat.chu(QStringLiteral("currency"));
    v.dsTien = TyGia::tienQuan(caiDat.quyDoi());
    v.dsPhong = ban.dsPhong;
    v.maHoaDon = ban.code && !ban.code->isEmpty() ? *ban.code : QStringLiteral("Table %1").arg(T);
    if (soNguoi == 1 && caiDat.bat(QStringLiteral("sell_on_credit"), false)) v.chonKhachNo = mh.chonKhachNo;
    std::optional<KetQuaTra> r;
    if (mh.hopThanhToan) {
      auto dialog = mh.hopThanhToan(v);
      r = co_await dialog;
    }
    if (r) {
      ketQua << *r;
      continue;
    }
    if (!ketQua.isEmpty() && conMo() && mh.hoi) {
      auto ask = mh.hoi(ngon_ngu::tr("Stop the split payment?"),
                        ngon_ngu::tr("{0} of {1} guests have already paid.", {int(ketQua.size()), soNguoi}) +
                            QStringLiteral("\n\n") +
                            ngon_ngu::tr("OK = cancel the WHOLE payment: give their money back (prepaid cards are refunded automatically).") +
                            QStringLiteral("\n") + ngon_ngu::tr("Cancel = go back and collect from guest {0}.", {int(i + 1)}));
      const std::optional<bool> stop = co_await ask;
      if (stop == std::optional<bool>(true)) {
        if (mh.hoanThe) mh.hoanThe(ketQua);
        boDo();
        co_return kq;
      }
      continue;
    }
    if (!ketQua.isEmpty() && mh.hoanThe) mh.hoanThe(ketQua);
    boDo();
    co_return kq;
  }
  const KetQuaTra first = ketQua.first();
  // 10. The lock again.
  if (locked && mh.giuKhoaLai) {
    auto again = mh.giuKhoaLai();
    if (!co_await again) {
      hoanGio();
      if (mh.hoanThe) mh.hoanThe(ketQua);
      co_return kq;
    }
  }
  // 11. The invoice number: the store server's, else the local counter's, which is taken in
  // the transaction that records the sale (below). A counter that cannot give one abandons the
  // checkout: no number, nothing recorded.
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_));
  std::optional<QString> soQuan;
  {
    auto fromServer = soHoaDon_.soTuQuan(t);
    soQuan = co_await fromServer;
  }
  std::optional<SoHoaDon::DemDiaPhuong> dem;
  std::optional<QString> loiSo;
  const std::shared_ptr<AppDb> db = db_ ? db_() : nullptr;
  if (!soQuan) {
    try {
      dem = soHoaDon_.demDiaPhuong(t);
    } catch (const std::exception& e) {
      loiSo = QString::fromUtf8(e.what());
    }
  }
  auto boSo = [&](const QString& why) -> QCoro::Task<> {
    NhatKy::e(QStringLiteral("thu_ban"), QStringLiteral("table %1: no invoice number: %2").arg(T).arg(why));
    if (mh.hoanThe) mh.hoanThe(ketQua);
    boDo();
    if (mh.info && conMo()) {
      auto show = mh.info(ngon_ngu::tr("Payment NOT recorded"),
                          ngon_ngu::tr("No invoice number could be given ({0}). Give the money back and press Pay again.", {why}));
      co_await show;
    }
  };
  if (!loiSo && !db) loiSo = QStringLiteral("no database");
  if (loiSo) {
    auto abandon = boSo(*loiSo);
    co_await abandon;
    co_return kq;
  }
  // 12. The record; a local number is written into it when the counter gives it.
  DauVaoHoaDon vao;
  vao.soHoaDon = soQuan.value_or(QString());
  vao.luc = t;
  vao.locationId = session_ && session_->locationId() ? *session_->locationId() : 0;
  vao.franchiseId = session_ ? session_->franchiseId() : std::nullopt;
  vao.soBan = T;
  vao.orderCode = ban.code;
  vao.customerName = ban.customer;
  vao.khachId = ban.khachId;
  vao.note = ban.note;
  vao.lines = ban.vao.lines;
  vao.tong = tong;
  vao.diem = ban.diem;
  vao.coc = ban.coc;
  vao.cocDung = coc.dung;
  vao.ketQua = ketQua;
  vao.phan = coc.duTra() ? QList<double>{0.0} : phan;
  Json record;
  try {
    record = hoa_don::taoHoaDon(vao);
  } catch (const std::exception& e) {
    // Amounts beyond the rounding's range: nothing can be recorded.
    NhatKy::e(QStringLiteral("thu_ban"), QStringLiteral("table %1: record not built: %2").arg(T).arg(QString::fromUtf8(e.what())));
    if (mh.hoanThe) mh.hoanThe(ketQua);
    boDo();
    co_return kq;
  }
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // 20. The shift's summaries of this sale, made from its number (in the sale's transaction
  //     when the shift is kept on disk, and again for the screen's list).
  const auto caCua = [ketQua, dung = coc.dung, phan = vao.phan, tong, surcharge = ban.vao.surcharge, t,
                      cach = first.cach](const QString& so) {
    QList<Json> out;
    for (qsizetype i = 0; i < ketQua.size(); ++i) {
      const KetQuaTra& k = ketQua[i];
      const double share = k.cach == QLatin1String("deposit") ? dung : phan.value(i);
      out << mucCa(so, share, k, i == 0, tong, surcharge, t);
    }
    if (dung > 0 && cach != QLatin1String("deposit")) {
      Json o = Json::object();
      o["code"] = so.toStdString();
      o["total"] = dung;
      o["method"] = "deposit";
      o["currency"] = TyGia::goc.toStdString();
      for (const char* k : {"surcharge", "reduction", "vat", "cash", "change"}) o[k] = 0;
      o["at"] = t.toString(QStringLiteral("HH:mm")).toStdString();
      out << o;
    }
    return out;
  };
  const auto themCa = [caCua](const QString& so) { return so_lieu_ca::dongHoaDon(caCua(so)); };
  // 14. Number, journal and queue: one transaction of the store's database takes the counter
  // step, writes the journal line before its commit, queues the record and deletes the
  // table's row. A kill before the commit leaves at most the journal line, which the next
  // start queues again with its counter and table (so_den::xepLai).
  AppDb::GhiThu g;
  g.uuid = uuid;
  g.locationId = vao.locationId;
  g.tableNo = T;
  if (soQuan) {
    g.so = *soQuan;
  } else {
    g.stem = dem->stem;
    g.tren = dem->daCap;
    g.maSo = [stem = dem->stem](qint64 n) { return stem + so_hoa_don::demSo(n); };
  }
  g.noiDung = [record](const QString& so) mutable {
    record["invoice_code"] = so.toStdString();
    return record.dump();
  };
  if (SoDen* den = soDen_)
    g.truocKhiGhi = [den, luc = den->bayGio(), uuid](const QString& so, const std::string& noiDung) {
      return den->ghiDong(luc, so, uuid, noiDung);
    };
  if (!khoaCa.isEmpty()) {
    g.themVaoKhoa = khoaCa;
    g.themVao = themCa;
  }
  AppDb::DaGhiThu r;
  try {
    auto write = db->ghiThu(std::move(g));
    r = co_await write;
  } catch (const std::exception& e) {
    loiSo = QString::fromUtf8(e.what());
  }
  if (loiSo) {
    auto abandon = boSo(*loiSo);
    co_await abandon;
    co_return kq;
  }
  const QString so = r.so;
  if (dem) soHoaDon_.daCap(dem->stem, dem->locationId, r.dem);
  const bool ok = r.truocOk;
  if (!ok) snack(ngon_ngu::tr("Warning: could not write the invoice backup log — report to support"));
  // The queue again with the same number (its counter raised to it) until it holds.
  bool xep = r.daGhi;
  QString loiXep = r.loi;
  if (!xep) NhatKy::w(QStringLiteral("thu_ban"), QStringLiteral("invoice %1 not queued (attempt 1): %2").arg(so, loiXep));
  for (int lan = 1; lan < std::max(1, lanThuHangDoi) && !xep; ++lan) {
    AppDb::GhiThu again;
    again.uuid = uuid;
    again.locationId = vao.locationId;
    again.tableNo = T;
    again.so = so;
    if (dem) {
      again.stem = dem->stem;
      again.moc = r.dem;
    }
    again.noiDung = [payload = r.noiDung](const QString&) { return payload; };
    if (!khoaCa.isEmpty()) {
      again.themVaoKhoa = khoaCa;
      again.themVao = themCa;
    }
    try {
      const std::shared_ptr<AppDb> now = db_ ? db_() : nullptr;
      if (!now) throw std::runtime_error("no database");
      auto write = now->ghiThu(again);
      const AppDb::DaGhiThu r2 = co_await write;
      xep = r2.daGhi;
      if (!xep) loiXep = r2.loi;
    } catch (const std::exception& e) {
      loiXep = QString::fromUtf8(e.what());
    }
    if (!xep) NhatKy::w(QStringLiteral("thu_ban"), QStringLiteral("invoice %1 not queued (attempt %2): %3").arg(so).arg(lan + 1).arg(loiXep));
  }
  record["invoice_code"] = so.toStdString();
  vao.soHoaDon = so;
  kq.soHoaDon = so;
  kq.uuid = uuid;
  kq.record = record;
  kq.ketQua = ketQua;
  kq.phan = vao.phan;
  kq.cocDung = coc.dung;
  kq.cocThoi = coc.thoi;
  kq.total = tong.total;
  kq.luc = t;
  if (!xep) {
    const QString payload = QString::fromStdString(r.noiDung);
    NhatKy::e(QStringLiteral("thu_ban"), QStringLiteral("invoice %1 (%2) not queued: %3; %4").arg(so, uuid, loiXep,
                                                                                                   ok ? QStringLiteral("queued again from the backup log at the next start")
                                                                                                      : QStringLiteral("record: ") + payload));
    snack(ok ? ngon_ngu::tr("Invoice {0} could not be queued for upload — it is kept in the backup log and queued again at the next start", {so})
             : ngon_ngu::tr("Invoice {0} could not be saved — report to support", {so}));
  }
  kq.daGhi = true;
  // 15. The upload, not awaited.
  if (xep && mh.dayOutbox) mh.dayOutbox();
  // 16. Paid below a provisional bill.
  if (ban.tongIn && mh.log) {
    const double p = QString::number(*ban.tongIn, 'f', 4).toDouble();
    const double n = QString::number(tong.total, 'f', 4).toDouble();
    if (p > n) {
      nhat_ky_don::ChiTiet ct;
      ct.ban = T;
      ct.maDon = ban.code;
      ct.amount = tong.total;
      ct.invoiceCode = so;
      ct.oldV = m2(*ban.tongIn);
      ct.newV = m2(tong.total);
      ct.meta = Json{{"lan_in", ban.lanIn}, {"tong_da_in", *ban.tongIn}};
      mh.log(QStringLiteral("pay_below_provisional"), ct);
    }
  }
  // 17. The payment.
  if (mh.log) {
    nhat_ky_don::ChiTiet ct;
    ct.ban = T;
    ct.maDon = ban.code;
    ct.amount = tong.total;
    ct.invoiceCode = so;
    ct.newV = moTaThanhToan(ketQua, vao.phan, coc.dung, coc.thoi, ban.coc);
    mh.log(QStringLiteral("payment"), ct);
  }
  // 18. The customer text of the bill.
  BillSauThu bill;
  bill.ban = ban;
  bill.ban.customer = khachTrenBill(ban.customer, ketQua);
  bill.soHoaDon = so;
  // 20. Shift entries.
  kq.caEntries = caCua(so);
  if (coc.thoi > 0) kq.cocTrongCa = -coc.thoi;
  // 21.-22. The table cleared in memory and closed on the store server (its row went with the
  // sale's transaction).
  if (mh.dongBan) mh.dongBan(kq);
  // 13. The debtor's current debt, after the sale is safe.
  std::optional<double> noTruoc;
  if (first.khachNo && caiDat.inDuNo() && mh.noKhach) {
    try {
      auto debt = mh.noKhach(first.khachNo->id);
      noTruoc = co_await debt;
    } catch (...) {
      noTruoc.reset();
    }
  }
  // 19. The bill.
  const bool coIn = caiDat.tuInHoaDon() || std::any_of(ketQua.cbegin(), ketQua.cend(), [](const KetQuaTra& k) { return k.inHoaDon; });
  if (coIn && mh.inBill) {
    bill.giaTriThem = thanh_toan::giaTriThem(ketQua);
    bill.dongThem = thanh_toan::dongThem(coc.dung, coc.thoi, ketQua, vao.phan, tong.total, noTruoc, TyGia::goc);
    mh.inBill(std::move(bill));
  }
  // 23. The deposit change.
  if (coc.thoi > 0 && conMo() && mh.info) {
    auto show = mh.info(ngon_ngu::tr("Return the deposit change"),
                        ngon_ngu::tr("The deposit is larger than the bill. Give {0} back to the customer.", {m2(coc.thoi)}));
    co_await show;
  }
  co_return kq;
}
