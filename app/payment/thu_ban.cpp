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

// What a checkout that ends without its record gives back (the cards charged, the timers stopped
// for it, the store server's lock): once, at whichever exit, or before a message with lam().
struct HoanThu {
  std::function<void()> viec;
  bool xong = false;
  void lam() {
    if (xong) return;
    xong = true;
    if (viec) viec();
  }
  ~HoanThu() { lam(); }
};

// at: the invoice time as "HH:mm".
Json mucCa(const QString& code, double total, const KetQuaTra& k, bool dau, const TongDon& t, double surcharge,
           const std::string& at) {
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
  o["at"] = at;
  return o;
}

bool conMoThu(const ManHinhThu& mh) { return !mh.conMo || mh.conMo(); }

void snackThu(const ManHinhThu& mh, const QString& t) {
  if (mh.snack) mh.snack(t);
}

// The lines, the invoice rules and the points against the bill; false stops the checkout.
QCoro::Task<bool> kiemTruocKhiThu(const BanThu& ban, ManHinhThu& mh, bool ghiNo) {
  // Lines.
  if (ban.vao.lines.isEmpty()) {
    if (mh.snack) mh.snack(ngon_ngu::tr("No items"));
    co_return false;
  }
  // Invoice rules.
  if (mh.kiemLuat) {
    auto rules = mh.kiemLuat(ghiNo);
    if (!co_await rules || !conMoThu(mh)) co_return false;
  }
  // Points against the bill. A redemption whose request's answer is not known is never paid.
  if (diem_khach::chuaXong(ban.diem)) {
    if (mh.info) {
      auto show = mh.info(ngon_ngu::tr("Points not settled"),
                          ngon_ngu::tr("The server has not confirmed this table's points yet, so it cannot be paid. Try again in a moment."));
      co_await show;
    }
    co_return false;
  }
  {
    const std::optional<TongDon> t0 = TongDon::tinh(ban.vao);
    if (!t0) {
      if (mh.snack) mh.snack(ngon_ngu::tr("The amount of this order is too large."));
      co_return false;
    }
    if (ban.diem && ban.diem->tien > t0->tongTruocDiem + 0.00005) {
      if (mh.info) {
        auto show = mh.info(ngon_ngu::tr("Points larger than the bill"),
                            ngon_ngu::soNhieu(double(ban.diem->diem), "1 point (−{1}) is more than this bill ({2}). Remove the points and use them again.",
                                              "{0} points (−{1}) are more than this bill ({2}). Remove the points and use them again.",
                                              {m2(ban.diem->tien), m2(t0->tongTruocDiem)}));
        co_await show;
      }
      co_return false;
    }
  }
  co_return true;
}

// The lock, then the rooms and rates started (not awaited): whether the table is locked;
// none when the lock was refused or the screen went (a lock taken is given back then).
QCoro::Task<std::optional<bool>> khoaBanVaBatDauPhu(ManHinhThu& mh) {
  std::optional<bool> locked = false;
  if (mh.khoaBan) {
    auto lock = mh.khoaBan();
    locked = co_await lock;
  }
  if (!locked) co_return std::nullopt;
  if (mh.batDauPhu) mh.batDauPhu();
  if (!conMoThu(mh)) {
    if (*locked && mh.moKhoa) mh.moKhoa();
    co_return std::nullopt;
  }
  co_return locked;
}

// The lock again, when the table is locked: false when it was lost.
QCoro::Task<bool> giuKhoaLai(ManHinhThu& mh, bool locked) {
  if (!locked || !mh.giuKhoaLai) co_return true;
  auto again = mh.giuKhoaLai();
  co_return co_await again;
}

// Paid wholly by the deposit: its payment ("Pay + Print" prints the bill), none when
// cancelled or the screen went.
QCoro::Task<std::optional<KetQuaTra>> traBangCoc(ManHinhThu& mh, const thanh_toan::PhanCoc& coc) {
  std::optional<bool> tl;
  if (mh.xacNhanCoc) {
    auto ask = mh.xacNhanCoc(coc.dung, coc.thoi);
    tl = co_await ask;
  }
  if (!tl || !conMoThu(mh)) co_return std::nullopt;
  co_return KetQuaTra{.cach = QStringLiteral("deposit"), .tienTe = TyGia::goc, .tienNhan = 0, .tienThoi = 0, .inHoaDon = *tl};
}

// The running timed lines stop now; the indexes of those it stopped. The screen is
// told only the timed lines this changed.
QList<qsizetype> dungGioTinh(QList<CartLine>& lines, const Clock& clock, const ManHinhThu& mh) {
  QList<qsizetype> dung;
  if (std::none_of(lines.cbegin(), lines.cend(), [](const CartLine& l) { return l.coTinhGio(); })) return dung;
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock));
  QList<CartLine> doi;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    CartLine& l = lines[i];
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
  return dung;
}

// The timers dungGioTinh stopped run again (a checkout that ends without a sale).
void chayLaiGioTinh(QList<CartLine>& lines, const QList<qsizetype>& dung, const Clock& clock, const ManHinhThu& mh) {
  if (dung.isEmpty()) return;
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock));
  QList<CartLine> doi;
  for (const qsizetype i : dung) {
    lines[i].gioKetThuc.reset();
    lines[i].capNhatGio(now);
    doi << lines[i];
  }
  if (mh.datDong) mh.datDong(doi);
}

// What the payment dialog of payer i (of soNguoi) shows.
VaoHopThanhToan vaoHopNguoiTra(const BanThu& ban, const CaiDatQuan& caiDat, const ManHinhThu& mh, const QList<double>& phan,
                               qsizetype i, int soNguoi, bool ghiNo) {
  VaoHopThanhToan v;
  v.tong = phan[i];
  if (soNguoi > 1) v.nhanChia = ngon_ngu::tr(QStringLiteral("Guest {0} of {1}"), {int(i + 1), soNguoi});
  v.ghiNoNgay = ghiNo && soNguoi == 1;
  v.coChuyenKhoan = caiDat.nhanChuyenKhoan() && caiDat.coQrThanhToan();
  v.coTraTruoc = caiDat.bat(QStringLiteral("pay_prepaid"), false);
  v.tienMacDinh = caiDat.chu(QStringLiteral("currency")).isEmpty() ? QStringLiteral("USD") : caiDat.chu(QStringLiteral("currency"));
  v.dsTien = TyGia::tienQuan(caiDat.quyDoi());
  v.dsPhong = ban.dsPhong;
  v.maHoaDon = ban.code && !ban.code->isEmpty() ? *ban.code : QStringLiteral("Table %1").arg(ban.soBan);
  if (soNguoi == 1 && caiDat.bat(QStringLiteral("sell_on_credit"), false)) v.chonKhachNo = mh.chonKhachNo;
  return v;
}

// The payers not yet in ketQua, one dialog each, appended to it; false when the checkout is
// abandoned (a dialog cancelled, a split stopped), with what was paid left in ketQua.
QCoro::Task<bool> thuCacNguoiTra(const BanThu& ban, const CaiDatQuan& caiDat, ManHinhThu& mh, const QList<double>& phan,
                                 int soNguoi, bool ghiNo, QList<KetQuaTra>& ketQua) {
  while (ketQua.size() < soNguoi) {
    const qsizetype i = ketQua.size();
    const VaoHopThanhToan v = vaoHopNguoiTra(ban, caiDat, mh, phan, i, soNguoi, ghiNo);
    std::optional<KetQuaTra> r;
    if (mh.hopThanhToan) {
      auto dialog = mh.hopThanhToan(v);
      r = co_await dialog;
    }
    if (r) {
      ketQua << *r;
      continue;
    }
    if (!ketQua.isEmpty() && conMoThu(mh) && mh.hoi) {
      auto ask = mh.hoi(ngon_ngu::tr("Stop the split payment?"),
                        ngon_ngu::tr("{0} of {1} guests have already paid.", {int(ketQua.size()), soNguoi}) +
                            QStringLiteral("\n\n") +
                            ngon_ngu::tr("OK = cancel the WHOLE payment: give their money back (prepaid cards are refunded automatically).") +
                            QStringLiteral("\n") + ngon_ngu::tr("Cancel = go back and collect from guest {0}.", {int(i + 1)}));
      const std::optional<bool> stop = co_await ask;
      if (stop == std::optional<bool>(true)) co_return false;
      continue;
    }
    co_return false;
  }
  co_return true;
}

// The invoice number: the store server's, else the local counter's (its step is taken in the
// sale's transaction), and the store's database; loi when the counter cannot give a number or
// there is no database.
struct SoCuaThu {
  std::optional<QString> soQuan;
  std::optional<SoHoaDon::DemDiaPhuong> dem;
  std::optional<QString> loi;
  std::shared_ptr<AppDb> db;
};
QCoro::Task<SoCuaThu> laySoHoaDon(SoHoaDon& soHoaDon, const QDateTime& t, const std::function<std::shared_ptr<AppDb>()>& db) {
  SoCuaThu n;
  {
    auto fromServer = soHoaDon.soTuQuan(t);
    n.soQuan = co_await fromServer;
  }
  n.db = db ? db() : nullptr;
  if (!n.soQuan) {
    try {
      n.dem = soHoaDon.demDiaPhuong(t);
    } catch (const std::exception& e) {
      n.loi = QString::fromUtf8(e.what());
    }
  }
  if (!n.loi && !n.db) n.loi = QStringLiteral("no database");
  co_return n;
}

// The checkout abandoned with nothing recorded: the cashier is told why (hetCho: the
// disk had no room for the sale).
QCoro::Task<> baoKhongGhi(ManHinhThu& mh, const QString& why, bool hetCho = false, bool coSo = false) {
  if (!mh.info || !conMoThu(mh)) co_return;
  const QString text =
      hetCho ? ngon_ngu::tr("The disk of this terminal is full, so this payment could not be saved. Give the money back; the table stays open with its items. Free space on the disk (or call support), then press Pay again.")
      : coSo ? ngon_ngu::tr("This payment could not be saved ({0}). Give the money back; the table stays open with its items. Press Pay again, or call support if it fails again.", {why})
             : ngon_ngu::tr("No invoice number could be given ({0}). Give the money back and press Pay again.", {why});
  auto show = mh.info(ngon_ngu::tr("Payment NOT recorded"), text);
  co_await show;
}

// The record's input; a local number is written into the record when the counter gives it.
DauVaoHoaDon dauVaoHoaDon(const BanThu& ban, const Session* session, const QDateTime& t, const std::optional<QString>& soQuan,
                          const TongDon& tong, const thanh_toan::PhanCoc& coc, const QList<KetQuaTra>& ketQua,
                          const QList<double>& phan) {
  DauVaoHoaDon vao;
  vao.soHoaDon = soQuan.value_or(QString());
  vao.luc = t;
  vao.locationId = session && session->locationId() ? *session->locationId() : 0;
  vao.franchiseId = session ? session->franchiseId() : std::nullopt;
  vao.soBan = ban.soBan;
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
  return vao;
}

// The record, none when it cannot be built (logged).
std::optional<Json> lapHoaDon(const DauVaoHoaDon& vao) {
  try {
    return hoa_don::taoHoaDon(vao);
  } catch (const std::exception& e) {
    // Amounts beyond the rounding's range: nothing can be recorded.
    NhatKy::e(QStringLiteral("thu_ban"), QStringLiteral("table %1: record not built: %2").arg(vao.soBan).arg(QString::fromUtf8(e.what())));
    return std::nullopt;
  }
}

// The invoice time as "HH:mm", as QDateTime::toString(u"HH:mm") gives it.
std::string gioPhut(const QDateTime& t) {
  const QTime g = t.time();
  if (!g.isValid()) return t.toString(QStringLiteral("HH:mm")).toStdString();
  const int h = g.hour(), m = g.minute();
  return {char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10), char('0' + m % 10)};
}

// The shift's summaries of this sale, made from its number (in the sale's transaction when
// the shift is kept on disk, and again for the screen's list).
// The deposit's summary carries the part of a deposit larger than the bill that was handed back
// in cash ("deposit_change"), so that the drawer's change is the sale's, once, with it.
std::function<QList<Json>(const QString&)> mucCaCuaBan(const QList<KetQuaTra>& ketQua, double dung, double thoi, const QList<double>& phan,
                                                       const TongDon& tong, double surcharge, const QDateTime& t, const QString& cach) {
  return [ketQua, dung, thoi, phan, tong, surcharge, at = gioPhut(t), cach](const QString& so) {
    QList<Json> out;
    for (qsizetype i = 0; i < ketQua.size(); ++i) {
      const KetQuaTra& k = ketQua[i];
      const bool coc = k.cach == QLatin1String("deposit");
      const double share = coc ? dung : phan.value(i);
      out << mucCa(so, share, k, i == 0, tong, surcharge, at);
      if (coc && thoi > 0) out.last()["deposit_change"] = thoi;
    }
    if (dung > 0 && cach != QLatin1String("deposit")) {
      Json o = Json::object();
      o["code"] = so.toStdString();
      o["total"] = dung;
      o["method"] = "deposit";
      o["currency"] = TyGia::goc.toStdString();
      for (const char* k : {"surcharge", "reduction", "vat", "cash", "change"}) o[k] = 0;
      if (thoi > 0) o["deposit_change"] = thoi;
      o["at"] = at;
      out << o;
    }
    return out;
  };
}

// The shift's summaries of this sale, made once from its number and written as text once (on
// the store's worker, where the journal line and the sale's transaction want them, the screen's
// list taking the same afterwards): as the part the shift keeps (JSON lines) and as the journal
// line's array.
struct CaCuaBan {
  std::function<QList<Json>(const QString&)> caCua;
  QString so;
  QList<Json> muc;
  std::vector<std::string> chu;  // each summary's text
  bool co = false;
  const QList<Json>& cua(const QString& s) {
    if (!co || s != so) {
      muc = caCua(s);
      chu.clear();
      so = s;
      co = true;
    }
    return muc;
  }
  const std::vector<std::string>& chuCua(const QString& s) {
    cua(s);
    if (chu.empty())
      for (const Json& e : muc) {
        std::string t;
        doc_json::themGon(t, e);
        chu.push_back(std::move(t));
      }
    return chu;
  }
  // As so_lieu_ca::dongHoaDon writes them.
  std::string dong(const QString& s) {
    std::string out;
    for (const std::string& e : chuCua(s)) {
      out += e;
      out += '\n';
    }
    return out;
  }
  // As a Json array of them dumps.
  std::string mang(const QString& s) {
    std::string out = "[";
    for (const std::string& e : chuCua(s)) {
      if (out.size() > 1) out += ',';
      out += e;
    }
    out += ']';
    return out;
  }
};
std::shared_ptr<CaCuaBan> giuMucCa(std::function<QList<Json>(const QString&)> caCua) {
  auto c = std::make_shared<CaCuaBan>();
  c->caCua = std::move(caCua);
  return c;
}

// The sale's write: the store server's number, or the local counter's step taken in the
// transaction; the journal line before its commit; the shift's summaries when kept on disk.
// The record's text with the number put in, as `record["invoice_code"] = so; record.dump()` makes it.
// The record begins with "invoice_code": its text is made here once and the number put in
// front of the rest, with no copy of the record. A record of another form is copied as before.
std::function<std::string(const QString&)> noiDungCoSo(const Json& record) {
  static const std::string kDau = "{\"invoice_code\":";
  try {
    const auto it = record.find("invoice_code");
    if (record.is_object() && it != record.end() && it == record.begin()) {
      std::string text;
      text.reserve(1024);
      doc_json::themGon(text, record);
      std::string head = kDau;
      doc_json::themGon(head, *it);
      if (text.compare(0, head.size(), head) == 0)
        return [rest = text.substr(head.size())](const QString& so) {
          const std::string number = so.toStdString();
          std::string out;
          out.reserve(kDau.size() + number.size() + 2 + rest.size());
          out += kDau;
          doc_json::themChuoi(out, number);
          out += rest;
          return out;
        };
    }
  } catch (const std::exception&) {
    // Not writable as text: the copy below fails the same way where the sale is written.
  }
  return [record = Json(record)](const QString& so) mutable {
    record["invoice_code"] = so.toStdString();
    return record.dump();
  };
}

AppDb::GhiThu yeuCauGhiThu(const QString& uuid, const DauVaoHoaDon& vao, const std::optional<QString>& soQuan,
                           const std::optional<SoHoaDon::DemDiaPhuong>& dem, const Json& record, SoDen* soDen,
                           const QString& khoaCa, const std::shared_ptr<CaCuaBan>& themCa) {
  AppDb::GhiThu g;
  g.uuid = uuid;
  g.locationId = vao.locationId;
  g.tableNo = vao.soBan;
  if (soQuan) {
    g.so = *soQuan;
  } else {
    g.stem = dem->stem;
    g.tren = dem->daCap;
    g.maSo = [stem = dem->stem](qint64 n) { return stem + so_hoa_don::demSo(n); };
  }
  g.noiDung = noiDungCoSo(record);
  // The journal line carries the sale's shift summaries, so that a sale the store file refuses
  // is still the shift's (after a restart too).
  if (SoDen* den = soDen)
    g.truocKhiGhi = [den, luc = den->bayGio(), uuid, ca = khoaCa.isEmpty() ? nullptr : themCa](const QString& so, const std::string& noiDung) {
      return den->ghiDong(luc, so, uuid, noiDung, ca ? ca->mang(so) : std::string());
    };
  if (!khoaCa.isEmpty()) {
    g.themVaoKhoa = khoaCa;
    g.themVao = [themCa](const QString& so) { return themCa->dong(so); };
  }
  return g;
}

// The sale's write; none when it failed before anything was used (loi: why). One
// transaction of the store's database takes the counter step, writes the journal line before its
// commit, queues the record and deletes the table's row. A kill before the commit leaves at most
// the journal line, which the next start queues again with its counter and table (so_den::xepLai).
QCoro::Task<std::optional<AppDb::DaGhiThu>> ghiGiaoDichBan(AppDb& db, AppDb::GhiThu g, QString& loi, bool& hetCho) {
  try {
    auto write = db.ghiThu(std::move(g));
    AppDb::DaGhiThu r = co_await write;
    co_return r;
  } catch (const std::exception& e) {
    loi = QString::fromUtf8(e.what());
    hetCho = app_db::laHetCho(e);
    co_return std::nullopt;
  }
}

// The queue again with the same number (its counter raised to it) until it holds, up to
// lanThu attempts in all; whether it holds, and whether the last failure was a full disk. When
// it does not, the failure is logged (ok: the journal line was written).
struct XepLaiThu {
  bool xep = false;
  bool hetCho = false;
  QString loi;
};
QCoro::Task<XepLaiThu> xepLaiHangDoi(const std::function<std::shared_ptr<AppDb>()>& db, int lanThu, const QString& uuid,
                                     const DauVaoHoaDon& vao, const std::optional<SoHoaDon::DemDiaPhuong>& dem,
                                     const AppDb::DaGhiThu& r, const QString& khoaCa,
                                     const std::shared_ptr<CaCuaBan>& themCa, bool ok) {
  const QString so = r.so;
  bool xep = r.daGhi;
  bool hetCho = r.hetCho;
  QString loiXep = r.loi;
  if (!xep) NhatKy::w(QStringLiteral("thu_ban"), QStringLiteral("invoice %1 not queued (attempt 1): %2").arg(so, loiXep));
  for (int lan = 1; lan < std::max(1, lanThu) && !xep; ++lan) {
    AppDb::GhiThu again;
    again.uuid = uuid;
    again.locationId = vao.locationId;
    again.tableNo = vao.soBan;
    again.so = so;
    if (dem) {
      again.stem = dem->stem;
      again.moc = r.dem;
    }
    again.noiDung = [payload = r.noiDung](const QString&) { return payload; };
    if (!khoaCa.isEmpty()) {
      again.themVaoKhoa = khoaCa;
      again.themVao = [themCa](const QString& so) { return themCa->dong(so); };
    }
    try {
      const std::shared_ptr<AppDb> now = db ? db() : nullptr;
      if (!now) throw std::runtime_error("no database");
      auto write = now->ghiThu(again);
      const AppDb::DaGhiThu r2 = co_await write;
      xep = r2.daGhi;
      if (!xep) {
        loiXep = r2.loi;
        hetCho = r2.hetCho;
      }
    } catch (const std::exception& e) {
      loiXep = QString::fromUtf8(e.what());
      hetCho = app_db::laHetCho(e);
    }
    if (!xep) NhatKy::w(QStringLiteral("thu_ban"), QStringLiteral("invoice %1 not queued (attempt %2): %3").arg(so).arg(lan + 1).arg(loiXep));
  }
  if (!xep) {
    const QString payload = QString::fromStdString(r.noiDung);
    NhatKy::e(QStringLiteral("thu_ban"), QStringLiteral("invoice %1 (%2) not queued: %3; %4").arg(so, uuid, loiXep,
                                                                                                   ok ? QStringLiteral("queued again from the backup log once the database takes it")
                                                                                                      : QStringLiteral("not recorded, record: ") + payload));
  }
  co_return XepLaiThu{xep, hetCho, loiXep};
}

// What the screen records of the sale recorded under number so.
KetQuaThu daGhiThu(const QString& so, const QString& uuid, Json record, const QList<KetQuaTra>& ketQua,
                   const QList<double>& phan, const thanh_toan::PhanCoc& coc, double total, const QDateTime& t) {
  KetQuaThu kq;
  kq.soHoaDon = so;
  kq.uuid = uuid;
  kq.record = std::move(record);
  kq.ketQua = ketQua;
  kq.phan = phan;
  kq.cocDung = coc.dung;
  kq.cocThoi = coc.thoi;
  kq.total = total;
  kq.luc = t;
  kq.daGhi = true;
  return kq;
}

// After the sale is recorded (kq): the upload (xep: the record is queued), the audit
// records, the table cleared, the debtor's debt, the bill and the deposit change.
QCoro::Task<> sauKhiGhi(const BanThu& ban, const CaiDatQuan& caiDat, ManHinhThu& mh, KetQuaThu& kq, bool xep,
                        const TongDon& tong, const thanh_toan::PhanCoc& coc, CaCuaBan& ca) {
  const qint64 T = ban.soBan;
  const QString so = kq.soHoaDon;
  const QList<KetQuaTra>& ketQua = kq.ketQua;
  const KetQuaTra first = ketQua.first();
  // The upload, not awaited.
  if (xep && mh.dayOutbox) mh.dayOutbox();
  // Paid below a provisional bill.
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
  // The payment's audit record.
  if (mh.log) {
    nhat_ky_don::ChiTiet ct;
    ct.ban = T;
    ct.maDon = ban.code;
    ct.amount = tong.total;
    ct.invoiceCode = so;
    ct.newV = ThuBan::moTaThanhToan(ketQua, kq.phan, coc.dung, coc.thoi, ban.coc);
    mh.log(QStringLiteral("payment"), ct);
  }
  // Shift entries (those the sale's write made, when it made them for this number).
  kq.caEntries = ca.cua(so);
  if (coc.thoi > 0) kq.cocTrongCa = -coc.thoi;
  // The table cleared in memory and closed on the store server (its row went with the
  // sale's transaction).
  if (mh.dongBan) mh.dongBan(kq);
  // The debtor's current debt, after the sale is safe.
  std::optional<double> noTruoc;
  if (first.khachNo && caiDat.inDuNo() && mh.noKhach) {
    try {
      auto debt = mh.noKhach(first.khachNo->id);
      noTruoc = co_await debt;
    } catch (...) {
      noTruoc.reset();
    }
  }
  // The bill.
  const bool coIn = caiDat.tuInHoaDon() || std::any_of(ketQua.cbegin(), ketQua.cend(), [](const KetQuaTra& k) { return k.inHoaDon; });
  if (coIn && mh.inBill) {
    // The table as it was (its customer text is the bill's to rewrite).
    BillSauThu bill;
    bill.ban = ban;
    bill.soHoaDon = so;
    bill.luc = kq.luc;
    bill.thu = thanh_toan::thuTrenBill(coc.dung, coc.thoi, ketQua, kq.phan, tong.total, noTruoc);
    mh.inBill(std::move(bill));
  }
  // The deposit change.
  if (coc.thoi > 0 && conMoThu(mh) && mh.info) {
    auto show = mh.info(ngon_ngu::tr("Return the deposit change"),
                        ngon_ngu::tr("The deposit is larger than the bill. Give {0} back to the customer.", {tienHien(coc.thoi)}));
    co_await show;
  }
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

QCoro::Task<KetQuaThu> ThuBan::pay(BanThu ban, CaiDatQuan caiDat, ManHinhThu mh, int chia, bool ghiNo) {
  KetQuaThu kq;
  if (dangThu_) {
    snackThu(mh, ngon_ngu::tr("A payment is already in progress"));
    co_return kq;
  }
  CoThu co(dangThu_);

  // Lines, invoice rules, points against the bill.
  auto checks = kiemTruocKhiThu(ban, mh, ghiNo);
  if (!co_await checks) co_return kq;
  // A terminal that may take no invoice number takes no payment: nothing is charged for a sale
  // it could not record.
  if (const std::optional<QString> why = soHoaDon_.lyDoDung()) {
    NhatKy::w(QStringLiteral("thu_ban"), QStringLiteral("table %1: payment refused, numbering stopped").arg(ban.soBan));
    if (mh.info && conMoThu(mh)) {
      auto show = mh.info(ngon_ngu::tr("Payments stopped on this terminal"), NgonNgu::dich(*why));
      co_await show;
    }
    co_return kq;
  }
  auto lock = khoaBanVaBatDauPhu(mh);
  const std::optional<bool> l = co_await lock;
  if (!l) co_return kq;
  bool locked = *l;
  // Timed lines stopped for the bill.
  const QList<qsizetype> dung = dungGioTinh(ban.vao.lines, clock_, mh);
  QList<KetQuaTra> ketQua;
  // Every exit before the record gives back what was taken for it.
  HoanThu hoan{[&] {
    if (!ketQua.isEmpty() && mh.hoanThe) mh.hoanThe(ketQua);
    chayLaiGioTinh(ban.vao.lines, dung, clock_, mh);
    if (locked && mh.moKhoa) mh.moKhoa();
  }};
  const std::optional<TongDon> tongCo = TongDon::tinh(ban.vao);
  if (!tongCo) {
    hoan.lam();
    snackThu(mh, ngon_ngu::tr("The amount of this order is too large."));
    co_return kq;
  }
  const TongDon& tong = *tongCo;
  // The deposit, and the equal shares of what is left.
  const thanh_toan::PhanCoc coc = thanh_toan::apCoc(tong.total, ban.coc ? std::optional<double>(ban.coc->tien) : std::nullopt);
  const int soNguoi = coc.duTra() ? 1 : std::clamp(chia, 1, 20);
  const QList<double> phan = thanh_toan::chiaDeuTien(soNguoi, coc.conLai);
  if (coc.duTra()) {
    auto byDeposit = traBangCoc(mh, coc);
    const std::optional<KetQuaTra> k = co_await byDeposit;
    if (!k) co_return kq;
    ketQua << *k;
  }
  auto payers = thuCacNguoiTra(ban, caiDat, mh, phan, soNguoi, ghiNo, ketQua);
  if (!co_await payers) co_return kq;
  // The lock again; when it is lost there is nothing to release.
  auto again = giuKhoaLai(mh, locked);
  if (!co_await again) {
    locked = false;
    co_return kq;
  }
  // The invoice number. A counter that cannot give one abandons the checkout: no number,
  // nothing recorded.
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_));
  auto number = laySoHoaDon(soHoaDon_, t, db_);
  const SoCuaThu n = co_await number;
  auto boSo = [&](const QString& why, bool hetCho = false, bool coSo = false) -> QCoro::Task<> {
    NhatKy::e(QStringLiteral("thu_ban"), QStringLiteral("table %1: %2: %3")
                                             .arg(ban.soBan)
                                             .arg(coSo ? QStringLiteral("sale not recorded") : QStringLiteral("no invoice number"), why));
    hoan.lam();
    auto show = baoKhongGhi(mh, why, hetCho, coSo);
    co_await show;
  };
  if (n.loi) {
    auto abandon = boSo(*n.loi);
    co_await abandon;
    co_return kq;
  }
  DauVaoHoaDon vao = dauVaoHoaDon(ban, session_, t, n.soQuan, tong, coc, ketQua, phan);
  std::optional<Json> built = lapHoaDon(vao);
  if (!built) co_return kq;
  Json record = std::move(*built);
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const std::shared_ptr<CaCuaBan> themCa =
      giuMucCa(mucCaCuaBan(ketQua, coc.dung, coc.thoi, vao.phan, tong, ban.vao.surcharge, t, ketQua.first().cach));
  // Number, journal and queue in one transaction.
  QString loiGhi;
  bool hetChoGhi = false;
  auto write = ghiGiaoDichBan(*n.db, yeuCauGhiThu(uuid, vao, n.soQuan, n.dem, record, soDen_, khoaCa, themCa), loiGhi, hetChoGhi);
  const std::optional<AppDb::DaGhiThu> ghi = co_await write;
  if (!ghi) {
    auto abandon = boSo(loiGhi, hetChoGhi);
    co_await abandon;
    co_return kq;
  }
  const AppDb::DaGhiThu& r = *ghi;
  auto requeue = xepLaiHangDoi(db_, lanThuHangDoi, uuid, vao, n.dem, r, khoaCa, themCa, r.truocOk);
  const XepLaiThu xl = co_await requeue;
  const bool xep = xl.xep;
  // Neither the store's database nor the journal holds the sale: it is not recorded, and the
  // checkout ends as one that never took a number.
  if (!xep && !r.truocOk) {
    auto abandon = boSo(xl.loi, xl.hetCho, true);
    co_await abandon;
    co_return kq;
  }
  hoan.xong = true;  // recorded: nothing is given back from here on
  if (n.dem) soHoaDon_.daCap(n.dem->stem, n.dem->locationId, r.dem);
  if (!r.truocOk) {
    // Recorded in the database; its second copy waits for the journal to take lines again.
    const bool day = soDen_ && soDen_->hetCho();
    if (soDen_) soDen_->giuLai(r.so, uuid, r.noiDung, khoaCa.isEmpty() ? std::string() : themCa->mang(r.so));
    snackThu(mh, day ? ngon_ngu::tr("Invoice {0} is saved, but the disk is full: its copy in the backup log is written once there is room. Free space on the disk or call support.", {r.so})
                     : ngon_ngu::tr("Invoice {0} is saved, but its copy in the backup log could not be written — report to support", {r.so}));
  }
  if (!xep) {
    // In the journal only: queued from it as soon as the database takes it, at the latest at
    // the next start.
    if (mh.xepLaiSau) mh.xepLaiSau();
    snackThu(mh, xl.hetCho ? ngon_ngu::tr("Invoice {0} is kept in the backup log, but the disk is full: it is queued for upload once there is room. Free space on the disk or call support.", {r.so})
                           : ngon_ngu::tr("Invoice {0} could not be queued for upload — it is kept in the backup log and queued again at the next start", {r.so}));
  }
  record["invoice_code"] = r.so.toStdString();
  vao.soHoaDon = r.so;
  kq = daGhiThu(r.so, uuid, std::move(record), ketQua, vao.phan, coc, tong.total, t);
  // Upload, audit, table cleared, debt, bill, deposit change.
  auto after = sauKhiGhi(ban, caiDat, mh, kq, xep, tong, coc, *themCa);
  co_await after;
  co_return kq;
}
