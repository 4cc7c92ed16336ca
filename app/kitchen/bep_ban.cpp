#include "kitchen/bep_ban.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include "base/chay_nen.h"
#include "api/pos_api.h"
#include "base/hen_gio.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_loi.h"
#include "kitchen/dinh_tuyen_bep.h"
#include "kitchen/phieu_bep.h"
#include "platform/am_bao.h"
#include "print/print_service.h"
#include "print/printer_config.h"

// One turn of the chain of kitchen prints: complete once the next print may start.
class LuotInBep : public QObject {
  Q_OBJECT
 public:
  bool xong = false;
  void hoanTat() {
    if (xong) return;
    xong = true;
    emit daXong();
  }
 signals:
  void daXong();
};

namespace {

Json mangChu(const QStringList& list) {
  Json a = Json::array();
  for (const QString& s : list) a.push_back(s.toStdString());
  return a;
}

QString gioPhieu(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm dd/MM"));
}

// Trailing blanks and new lines cut.
QString catCuoi(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  s.truncate(n);
  return s;
}

QString chuCuaBanGhi(const Json& o, const char* key) {
  return o.is_object() && o.contains(key) && o[key].is_string() ? QString::fromStdString(o[key].get<std::string>()) : QString();
}

}  // namespace

BepBan::BepBan(ChuBep& chu, PhuThuoc pt, QObject* parent)
    : QObject(parent), chu_(chu), pt_(std::move(pt)) {
  QPointer<BepBan> self(this);
  taoHuy();
  // "bep.loi": {"<table>": record}; "bep.bao_cho": [report].
  loiKho_ = std::make_unique<KhoViec<MucLuu>>(
      KhoViecGoc::Cach{QStringLiteral("bep.loi"), QStringLiteral("in"), QStringLiteral("failed kitchen tickets"), pt_.db},
      [](const QList<MucLuu>& ds) {
        Json o = Json::object();
        for (const MucLuu& m : ds) o[m.req.toStdString()] = m.o;
        return o;
      },
      [](const Json& o) {
        QList<MucLuu> ds;
        if (o.is_object())
          for (const auto& [k, v] : o.items()) {
            bool ok = false;
            QString::fromStdString(k).toLongLong(&ok);
            if (ok && v.is_object()) ds << MucLuu{QString::fromStdString(k), v};
          }
        return ds;
      });
  baoKho_ = std::make_unique<KhoViec<MucLuu>>(
      KhoViecGoc::Cach{QStringLiteral("bep.bao_cho"), QStringLiteral("in"), QStringLiteral("kitchen reports of web orders"), pt_.db},
      [](const QList<MucLuu>& ds) {
        Json a = Json::array();
        for (const MucLuu& m : ds) a.push_back(m.o);
        return a;
      },
      [](const Json& a) {
        QList<MucLuu> ds;
        if (a.is_array())
          for (const Json& r : a)
            if (r.is_object()) ds << MucLuu{QString::fromStdString(r.value("id", Json()).dump()), r};
        return ds;
      });
  dangIn_ = std::make_unique<KhoViec<ViecInBep>>(
      KhoViecGoc::Cach{QString::fromLatin1(kDangIn), QStringLiteral("in"), QStringLiteral("kitchen prints on their way"), pt_.db},
      &BepBan::goiDangIn, &BepBan::docDangIn);
  cacBep().append(this);
  BaoBep::Gui gui = pt_.guiBao;
  bao = std::make_shared<BaoBep>(
      [gui](qint64 id, QString tt, std::optional<QString> loi) -> QCoro::Task<> {
        if (!gui) throw PosApiException(QStringLiteral("OFFLINE"), QStringLiteral("no back end"));
        auto job = gui(id, std::move(tt), std::move(loi));
        co_await job;
      },
      [self]() -> QCoro::Task<> {
        if (!self) co_return;
        auto save = self->luuBepLoi();
        co_await save;
      });
}

BepBan::~BepBan() { cacBep().removeAll(this); }

PrintService& BepBan::in() const { return pt_.in ? *pt_.in : PrintService::chung(); }

HenGio& BepBan::hen() const { return pt_.hen ? *pt_.hen : HenGio::chung(); }

// ---- Printing --------------------------------------------------------------------------------

QCoro::Task<> BepBan::printKitchen(std::optional<qint64> banOpt, std::optional<QSet<QString>> chiUid,
                                   std::optional<QString> nhanVien, std::optional<qint64> webOrderId,
                                   std::function<void()> daBiet, std::shared_ptr<KetQuaInBep> kq) {
  QPointer<BepBan> self(this);
  // Told once: when the outcome is recorded, else when the print ends.
  const auto baoMotLan = std::make_shared<std::function<void()>>(std::move(daBiet));
  const std::function<void()> bao = [baoMotLan, kq] {
    if (kq) kq->daBiet = true;
    if (!*baoMotLan) return;
    const std::function<void()> f = std::move(*baoMotLan);
    *baoMotLan = nullptr;
    f();
  };
  const qint64 ban = banOpt.value_or(chu_.banHienTai());
  const std::shared_ptr<LuotInBep> truoc = duoiChuoi_;
  auto luot = std::make_shared<LuotInBep>();
  duoiChuoi_ = luot;
  if (truoc && !truoc->xong) {
    auto wait = qCoro(truoc.get(), &LuotInBep::daXong);
    co_await wait;
  }
  if (self) {
    auto other = choViecKhac(ban);
    co_await other;
  }
  if (!self) {
    luot->hoanTat();
    bao();
    co_return;
  }
  std::exception_ptr loi;
  try {
    auto job = inBepTrongKhoa(ban, luot, std::move(chiUid), std::move(nhanVien), webOrderId, bao, kq);
    co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  luot->hoanTat();
  if (self) banDangIn_.remove(ban);
  bao();
  if (loi) std::rethrow_exception(loi);
}

// The steps of a table's kitchen print, numbered as the print runs them.

struct BepBan::MayIn {
  QList<KitchenPrinter> printers;  // those that take part, in stored order
  QMap<QString, QString> productMap;
  bool beep = false;               // the bill printer's beep flag
};

namespace {

// The lines that take part, each with its range, and the lines another terminal is printing.
struct PhanIn {
  QList<DongInBep> dong;
  QStringList khacDangIn;  // their display texts
};

// What the copies of the jobs gave. A printer whose first copy failed did not print; one whose
// first copy printed counts as printed, and a later failure is a missing copy.
struct KetQuaLien {
  QMap<QString, std::optional<QString>> loiLan1;     // printer -> error of its first copy
  QMap<QString, std::pair<int, QString>> thieuLien;  // printer -> copies printed, error of a later one
  QList<PrintResult> ketQuaLoi;                      // the failed results of the first copy
  QSet<QString> mayHong;                             // printers that did not print
  QSet<QString> khongRo;                             // of those, the ones that may have printed
};

// The failure record of a print: the uids still unsent, its error (none: a success), and
// whether the kitchen may have some of them.
struct LoiInBep {
  QStringList uids;
  std::optional<QString> text;
  bool khongRo = false;
};

// The claim map that gives back the ranges of these lines.
BanDoLuotBep khoangTra(const QList<DongInBep>& ds) {
  BanDoLuotBep tra;
  for (const DongInBep& d : ds) tra.insert(d.line.uid, {d.tu, d.den});
  return tra;
}

// Without a grant every pending line prints from its sent quantity; with one, only the lines
// it grants, each with its granted range.
PhanIn phanMinhIn(const QList<CartLine>& pending, const std::optional<BanDoLuotBep>& cap) {
  PhanIn phan;
  for (const CartLine& l : pending) {
    if (!cap) {
      phan.dong.append({l, l.sentQty, l.qty});
    } else if (const auto it = cap->constFind(l.uid); it != cap->cend() && it->second > it->first) {
      phan.dong.append({l, it->first, it->second});
    } else {
      phan.khacDangIn << l.display();
    }
  }
  return phan;
}

// The copies: a pass after one with a failure is not sent.
QCoro::Task<KetQuaLien> inCacLien(PrintService& service, const QList<ViecIn>& jobs, int soLien) {
  KetQuaLien kq;
  for (int pass = 0; pass < soLien; ++pass) {
    auto send = service.sendMany(jobs);
    const QList<PrintResult> results = co_await send;
    bool failed = false;
    for (const PrintResult& r : results) {
      if (pass == 0) {
        if (r.error) kq.loiLan1[r.name] = r.error;
        else if (!kq.loiLan1.contains(r.name)) kq.loiLan1[r.name] = std::nullopt;
      }
      if (r.error) {
        failed = true;
        if (pass == 0) {
          kq.ketQuaLoi.append(r);
          if (r.khongRo) kq.khongRo.insert(r.name);
        } else if (!kq.loiLan1.value(r.name)) kq.thieuLien[r.name] = {pass, *r.error};
      }
    }
    if (failed) break;
  }
  for (auto it = kq.loiLan1.cbegin(); it != kq.loiLan1.cend(); ++it)
    if (it.value()) kq.mayHong.insert(it.key());
  co_return kq;
}

// The printers of the jobs newly found not to answer status requests.
QStringList mayMoiImLang(PrintService& service, const QList<ViecIn>& jobs) {
  QStringList imLang;
  for (const ViecIn& j : jobs)
    if (service.khongBaoMoi.remove(MocMayIn::khoaMang(j.ip, j.port))) imLang << j.name;
  return imLang;
}

// The audit record's meta.
Json nhatKyIn(const QList<ViecIn>& jobs, const TuyenBep& tuyen, const QStringList& khongMayTen,
              const KetQuaLien& lien, const QStringList& khacDangIn) {
  Json meta = Json::object();
  QStringList tenMay;
  for (const ViecIn& j : jobs) tenMay << j.name;
  meta["may_in"] = mangChu(tenMay);
  Json mon = Json::array();
  for (const MayNhanBep& m : tuyen.may)
    for (const DongInBep& d : m.dong)
      mon.push_back({{"ten", d.line.display().toStdString()}, {"sl", d.sl()}, {"may", m.may.name.toStdString()}});
  meta["mon"] = mon;
  if (!khongMayTen.isEmpty()) meta["khong_co_may_in"] = mangChu(khongMayTen);
  QStringList loiTen;
  for (const PrintResult& r : lien.ketQuaLoi) loiTen << r.name;
  for (auto it = lien.thieuLien.cbegin(); it != lien.thieuLien.cend(); ++it) loiTen << it.key();
  if (!loiTen.isEmpty()) meta["may_loi"] = mangChu(loiTen);
  if (!khacDangIn.isEmpty()) meta["may_khac_dang_in"] = mangChu(khacDangIn);
  return meta;
}

// The lines of failed printers and those without a printer, and the error naming them.
LoiInBep loiCacDong(const TuyenBep& tuyen, const KetQuaLien& lien, const QStringList& khongMayTen) {
  LoiInBep loi;
  for (const MayNhanBep& m : tuyen.may)
    if (lien.mayHong.contains(m.may.name))
      for (const DongInBep& d : m.dong) loi.uids << d.line.uid;
  for (const DongInBep& d : tuyen.khongMay) loi.uids << d.line.uid;
  if (!loi.uids.isEmpty()) {
    QStringList parts;
    for (const PrintResult& r : lien.ketQuaLoi) parts << r.name + QStringLiteral(": ") + r.error.value_or(QString());
    if (!khongMayTen.isEmpty()) parts << QStringLiteral("not assigned to a printer: ") + khongMayTen.join(QStringLiteral(", "));
    loi.text = parts.join(QStringLiteral(" · "));
    loi.khongRo = !lien.khongRo.isEmpty();
  }
  return loi;
}

// The failure dialog's lines: each failed printer with its lines, then the lines without a
// printer. A printer that took its ticket without confirming it may have printed: the
// kitchen is asked before anything is printed again.
QStringList noiDungHopLoi(const QList<PrintResult>& ketQuaLoi, const TuyenBep& tuyen) {
  QStringList body;
  bool khongRo = false;
  for (const PrintResult& r : ketQuaLoi) {
    khongRo = khongRo || r.khongRo;
    QString head = r.khongRo ? ngon_ngu::tr("Kitchen printer \"{0}\" took the ticket", {r.name})
                             : ngon_ngu::tr("Kitchen printer \"{0}\" did not print", {r.name});
    if (r.error && !r.error->isEmpty()) head += QStringLiteral(" — ") + PrintService::loiHien(*r.error, true);
    body << head;
    for (const MayNhanBep& m : tuyen.may)
      if (m.may.name == r.name)
        for (const DongInBep& d : m.dong) body << bep_loi::dongMon(d.line.display(), d.sl());
    body << QString();
  }
  if (!tuyen.khongMay.isEmpty()) {
    body << NgonNgu::dich(QStringLiteral("Some items have no kitchen printer"));
    for (const DongInBep& d : tuyen.khongMay) body << bep_loi::dongMon(d.line.display(), d.sl());
    body << NgonNgu::dich(QStringLiteral("Assign them to a printer on the admin web ▸ KITCHEN PRINT.")) << QString();
  }
  if (khongRo)
    body << NgonNgu::dich(QStringLiteral(
        "Ask the kitchen whether the ticket came out before printing again: if it did, tap \"Told the kitchen\"."));
  return body;
}

}  // namespace

QCoro::Task<> BepBan::inBepTrongKhoa(qint64 ban, std::shared_ptr<LuotInBep> luot, std::optional<QSet<QString>> chiUid,
                                     std::optional<QString> nhanVien, std::optional<qint64> webOrderId,
                                     std::function<void()> daBiet, std::shared_ptr<KetQuaInBep> kq) {
  QPointer<BepBan> self(this);
  const std::optional<QList<CartLine>> pending = dongChuaGui(ban, chiUid);
  if (!pending) co_return;
  auto mayJob = napMayIn(ban, luot, *pending, webOrderId.has_value() || chiUid.has_value(), nhanVien, webOrderId);
  const std::optional<MayIn> may = co_await mayJob;
  if (!self || !may) co_return;
  const std::shared_ptr<LuotBep> luotMayChu = luot_;  // the store server's claims, kept past the screen
  auto luotJob = xinLuotBep(ban, *pending);
  const std::optional<BanDoLuotBep> cap = co_await luotJob;
  if (!self || !chu_.hien()) {
    // The screen went before anything printed: the claims go back.
    if (cap && luotMayChu && !cap->isEmpty()) luotMayChu->traLuotBep(ban, *cap);
    co_return;
  }
  const PhanIn phan = phanMinhIn(*pending, cap);
  // Every line is another terminal's.
  if (phan.dong.isEmpty()) {
    chu_.tin(NgonNgu::dich(QStringLiteral("These items are already being sent to the kitchen from another device")));
    co_return;
  }
  // The button shows the print.
  banDangIn_.insert(ban);
  chu_.capNhat([&] {
    chu_.ttBep() = PrintBtnState::printing;
    chu_.banTtBep() = ban;
  });
  // Routing.
  const TuyenBep tuyen = dinh_tuyen_bep::xep(may->printers, may->productMap, phan.dong);
  QStringList khongMayTen;
  for (const DongInBep& d : tuyen.khongMay) khongMayTen << d.line.name;
  // The audit record names this table and its order code, under the session of now.
  const ChuBep::GhiLogIn ghiLogIn = chu_.ghiLogIn(ban, chu_.maDon(ban));
  auto viecJob = lapViecIn(ban, tuyen, may->beep, nhanVien);
  const QList<ViecIn> jobs = co_await viecJob;
  if (!self || !chu_.hien()) {
    if (cap && luotMayChu) luotMayChu->traLuotBep(ban, khoangTra(phan.dong));
    co_return;
  }
  if (jobs.isEmpty()) {
    auto none = baoKhongMayNao(ban, luot, phan.dong, cap.has_value(), nhanVien, webOrderId);
    co_await none;
    co_return;
  }
  const int soLien = chu_.soLienBep();
  PrintService& service = in();
  // The print is on disk, in hand, before its bytes leave: a screen that goes meanwhile leaves
  // its outcome to the store's next screen.
  ViecInBep viec;
  viec.req = QUuid::createUuid().toString(QUuid::WithoutBraces);
  viec.ban = ban;
  viec.nhanVien = nhanVien;
  viec.webOrderId = webOrderId;
  for (const DongInBep& d : phan.dong) viec.uids << d.line.uid;
  std::shared_ptr<TepViec<ViecInBep>> tepDangIn;
  bool khongGhiDuoc = false;
  {
    auto nap = dangIn_->nap();
    if (co_await nap && self) {
      tepDangIn = dangIn_->tep();
      tepDangIn->nhan(viec.req);
      cuaMinh_.insert(viec.req);
      auto ghi = tepDangIn->themVaGhi(viec);
      khongGhiDuoc = !co_await ghi;
      if (khongGhiDuoc) {
        cuaMinh_.remove(viec.req);
        tepDangIn.reset();
      }
    }
  }
  if (khongGhiDuoc && self && chu_.hien()) {
    // The job is not on disk, so nothing is sent: the lines stay unsent for a later press.
    if (cap && luotMayChu) luotMayChu->traLuotBep(ban, khoangTra(phan.dong));
    chu_.capNhat([&] { chu_.ttBep() = PrintBtnState::idle; });
    banDangIn_.remove(ban);
    chu_.tin(NgonNgu::dich(QStringLiteral("The kitchen ticket was not sent: this terminal could not save its print job. The items stay unsent; press print again once the disk takes writes, or call support.")));
    luot->hoanTat();
    QStringList uids;
    for (const DongInBep& d : phan.dong) uids << d.line.uid;
    const QString loiViec = QStringLiteral("the print job could not be saved on this terminal, so it was not sent");
    if (kq) {
      kq->uidsLoi = uids;
      kq->loi = loiViec;
    }
    auto rec = ghiBepLoi(ban, loiViec, uids, nhanVien, webOrderId);
    co_await rec;
    co_return;
  }
  if (!self || !chu_.hien()) {
    if (tepDangIn) {
      tepDangIn->bo(viec.req);
      app::chayNen(ghiDangIn(tepDangIn));
    }
    if (cap && luotMayChu) luotMayChu->traLuotBep(ban, khoangTra(phan.dong));
    co_return;
  }
  auto lienJob = inCacLien(service, jobs, soLien);
  const KetQuaLien lien = co_await lienJob;
  const Json nhatKy = nhatKyIn(jobs, tuyen, khongMayTen, lien, phan.khacDangIn);
  const LoiInBep loi = loiCacDong(tuyen, lien, khongMayTen);
  if (!self || !chu_.hien()) {
    // The screen went while the ticket printed: the outcome is kept in its own store's file for
    // that store's next screen, and the claims of what did not print go back.
    for (const MayNhanBep& m : tuyen.may)
      if (!lien.mayHong.contains(m.may.name))
        for (const DongInBep& d : m.dong) viec.daIn.insert(d.line.uid, std::max(viec.daIn.value(d.line.uid), d.den));
    viec.xong = true;
    viec.uidsLoi = loi.uids;
    viec.loi = loi.text.value_or(QString());
    viec.khongRo = loi.khongRo;
    viec.phucVu = lien.mayHong.isEmpty();
    if (kq) {
      kq->uidsLoi = viec.uidsLoi;
      kq->loi = viec.loi;
    }
    if (cap && luotMayChu) {
      QList<DongInBep> tra;
      for (const MayNhanBep& m : tuyen.may)
        if (lien.mayHong.contains(m.may.name) && !lien.khongRo.contains(m.may.name)) tra.append(m.dong);
      tra.append(tuyen.khongMay);
      if (!tra.isEmpty()) luotMayChu->traLuotBep(ban, khoangTra(tra));
    }
    auto giu = ketThucSauManHinh(tepDangIn, std::move(viec), ghiLogIn, nhatKy);
    co_await giu;
    daBiet();
    co_return;
  }
  const QStringList imLang = mayMoiImLang(service, jobs);
  apKetQuaLenDong(ban, tuyen, lien.mayHong, lien.khongRo, cap.has_value());
  if (tepDangIn) {
    tepDangIn->bo(viec.req);
    cuaMinh_.remove(viec.req);
    app::chayNen(ghiDangIn(tepDangIn));
  }
  luot->hoanTat();
  if (ghiLogIn) ghiLogIn(QStringLiteral("print_kitchen"), nhatKy, nullptr);
  if (kq) {
    kq->uidsLoi = loi.uids;
    kq->loi = loi.text.value_or(QString());
  }
  {
    auto rec = ghiBepLoi(ban, loi.text, loi.uids, nhanVien, webOrderId, loi.khongRo);
    co_await rec;
    if (!self) co_return;
  }
  daBiet();
  // Copies missing on printers whose first copy printed: said once, never printed again.
  for (auto it = lien.thieuLien.cbegin(); it != lien.thieuLien.cend(); ++it)
    chu_.tin(ngon_ngu::tr("Kitchen printer \"{0}\" printed {1} of {2} copies: {3}",
                          {it.key(), it.value().first, soLien, it.value().second}));
  if (!loi.uids.isEmpty()) {
    auto dlg = hopLoiHoacCho(ban, lien.ketQuaLoi, tuyen);
    co_await dlg;
    if (!self) co_return;
  }
  // What another terminal prints.
  if (!phan.khacDangIn.isEmpty())
    chu_.tin(ngon_ngu::tr("{0} item(s) are being sent to the kitchen from another device", {phan.khacDangIn.size()}));
  auto info = baoMayImLang(imLang);
  co_await info;
}

// The table's lines with an unsent quantity (only those of chiUid when given), or none when
// there is nothing to print.
std::optional<QList<CartLine>> BepBan::dongChuaGui(qint64 ban, const std::optional<QSet<QString>>& chiUid) {
  const QList<CartLine> lines = chu_.dong(ban);
  if (lines.isEmpty()) {
    chu_.tin(NgonNgu::dich(QStringLiteral("No items")));
    return std::nullopt;
  }
  QList<CartLine> pending;
  for (const CartLine& l : lines)
    if (l.qty - l.sentQty >= 1 && (!chiUid || chiUid->contains(l.uid))) pending << l;
  if (pending.isEmpty()) {
    if (!chiUid) chu_.tin(NgonNgu::dich(QStringLiteral("Nothing new for the kitchen")));
    return std::nullopt;
  }
  return pending;
}

// The printers that take part, the beep flag and the product map; none when no printer is set
// up (a remote call, ghiLoi, records the failure for the pending lines).
QCoro::Task<std::optional<BepBan::MayIn>> BepBan::napMayIn(qint64 ban, std::shared_ptr<LuotInBep> luot,
                                                           const QList<CartLine>& pending, bool ghiLoi,
                                                           std::optional<QString> nhanVien,
                                                           std::optional<qint64> webOrderId) {
  QPointer<BepBan> self(this);
  QStringList pendingUids;
  for (const CartLine& l : pending) pendingUids << l.uid;
  const std::shared_ptr<AppDb> db = pt_.db ? pt_.db() : nullptr;
  QList<KitchenPrinter> all;
  {
    auto k = PrinterConfig::loadKitchen(db);
    all = co_await k;
    if (!self) co_return std::nullopt;
  }
  MayIn may;
  may.printers = dinh_tuyen_bep::mayThamGia(all, chu_.inTachBep());
  if (may.printers.isEmpty()) {
    chu_.tin(NgonNgu::dich(QStringLiteral("No kitchen printer configured — open ⚙ Printer Setting")));
    if (ghiLoi) {
      luot->hoanTat();
      auto rec = ghiBepLoi(ban, QStringLiteral("no kitchen printer is set up on this POS"), pendingUids, nhanVien, webOrderId);
      co_await rec;
    }
    co_return std::nullopt;
  }
  Json bill = PrinterConfig::billMacDinh();
  {
    auto b = PrinterConfig::loadBill(db);
    bill = co_await b;
    auto pm = PrinterConfig::loadProductMap(db);
    may.productMap = co_await pm;
    if (!self) co_return std::nullopt;
  }
  may.beep = PrinterConfig::coBip(bill);
  co_return may;
}

// The kitchen turn: with a store server, the unsent range of every pending line claimed after
// the table is pushed; none without one or when it cannot be reached.
QCoro::Task<std::optional<BanDoLuotBep>> BepBan::xinLuotBep(qint64 ban, const QList<CartLine>& pending) {
  if (!luot_ || !luot_->coMayChu()) co_return std::nullopt;
  BanDoLuotBep xin;
  for (const CartLine& l : pending) xin.insert(l.uid, {l.sentQty, l.qty});
  const std::shared_ptr<LuotBep> giu = luot_;
  auto claim = giu->giuLuotBep(ban, xin);
  co_return co_await claim;
}

// The tickets of each printer (one per line when the template asks for it and the printer has
// more than one), one job per printer; only a printer's first ticket beeps.
QCoro::Task<QList<ViecIn>> BepBan::lapViecIn(qint64 ban, const TuyenBep& tuyen, bool beep,
                                             std::optional<QString> nhanVien) {
  const MauHoaDon mau = chu_.mauPhieuBep();
  const QString gio = gioPhieu(bayGio());
  const QString nhan = dinh_tuyen_bep::nhanBan(ban);
  const QString khu = chu_.khu(ban);
  const QString nv = nhanVien.value_or(chu_.nhanVienIn());
  const QString soHd = chu_.maDon(ban);
  const qint64 soKhach = chu_.soKhach(ban);
  QList<ViecIn> jobs;
  for (const MayNhanBep& m : tuyen.may) {
    QList<QList<DongInBep>> phieu;
    if (mau.motMonMotPhieu && m.dong.size() > 1)
      for (const DongInBep& d : m.dong) phieu.append({d});
    else
      phieu.append(m.dong);
    QByteArray bytes;
    for (qsizetype i = 0; i < phieu.size(); ++i) {
      PhieuBepIn p{nhan, gio, false, khu, m.may.name, {}, nv, soHd, int(soKhach)};
      if (phieu.size() > 1) p.gio += QStringLiteral("  %1/%2").arg(i + 1).arg(phieu.size());
      for (const DongInBep& d : phieu[i]) p.mon.append({d.sl(), d.line.display()});
      auto b = mau_hoa_don::bytesPhieuBep(mau, p, beep && i == 0);
      bytes += co_await b;
    }
    jobs.append({bytes, m.may.ip, m.may.name, m.may.port});
  }
  co_return jobs;
}

// Nothing could be routed: the claims go back and every line is recorded as failed.
QCoro::Task<> BepBan::baoKhongMayNao(qint64 ban, std::shared_ptr<LuotInBep> luot, QList<DongInBep> parts, bool coCap,
                                     std::optional<QString> nhanVien, std::optional<qint64> webOrderId) {
  chu_.capNhat([&] { chu_.ttBep() = PrintBtnState::idle; });
  banDangIn_.remove(ban);
  if (coCap && luot_) luot_->traLuotBep(ban, khoangTra(parts));
  chu_.tin(NgonNgu::dich(QStringLiteral("No product is assigned to a printer — use web ▸ KITCHEN PRINT")));
  luot->hoanTat();
  QStringList uids;
  for (const DongInBep& d : parts) uids << d.line.uid;
  auto rec = ghiBepLoi(ban, QStringLiteral("items not assigned to any kitchen printer"), uids, nhanVien, webOrderId);
  co_await rec;
}

// The results, by table and uid on the lines as they are now: the lines of printers that
// printed marked sent, the ranges of the others and of the lines without a printer given back
// (coCap: the store server granted them). The lines of a printer that may have printed
// (khongRo) stay unsent, and their ranges stay this terminal's, so that no other terminal
// prints them while the kitchen is asked.
void BepBan::apKetQuaLenDong(qint64 ban, const TuyenBep& tuyen, const QSet<QString>& mayHong, const QSet<QString>& khongRo,
                             bool coCap) {
  QList<DongInBep> tra;
  chu_.capNhat([&] {
    chu_.ttBep() = mayHong.isEmpty() ? PrintBtnState::ok : PrintBtnState::error;
    chu_.banTtBep() = ban;
    QList<CartLine>* live = chu_.dongSua(ban);
    for (const MayNhanBep& m : tuyen.may) {
      if (mayHong.contains(m.may.name)) {
        if (!khongRo.contains(m.may.name)) tra.append(m.dong);
        continue;
      }
      if (!live) continue;
      for (const DongInBep& d : m.dong)
        for (CartLine& l : *live)
          if (l.uid == d.line.uid) l.sentQty = std::max(l.sentQty, d.den);
    }
    if (mayHong.isEmpty()) chu_.phucVu(ban);
  });
  banDangIn_.remove(ban);
  if (mayHong.isEmpty()) hetMauInXong();
  if (ban != chu_.banHienTai()) chu_.luuBan(ban);
  tra.append(tuyen.khongMay);
  if (coCap && luot_ && !tra.isEmpty()) luot_->traLuotBep(ban, khoangTra(tra));
}

// The failure dialog, or the table queued for the one that is open.
QCoro::Task<> BepBan::hopLoiHoacCho(qint64 ban, const QList<PrintResult>& ketQuaLoi, const TuyenBep& tuyen) {
  if (dangHopBepHong) {
    if (!banBepLoiCho.contains(ban)) banBepLoiCho.append(ban);
    co_return;
  }
  if (!chu_.hien()) co_return;
  auto dlg = hopBepHong(ban, noiDungHopLoi(ketQuaLoi, tuyen));
  co_await dlg;
}

// The printers that cannot confirm printing.
QCoro::Task<> BepBan::baoMayImLang(QStringList imLang) {
  if (imLang.isEmpty() || !chu_.hien()) co_return;
  auto info = chu_.thongTin(
      NgonNgu::dich(QStringLiteral("Kitchen printer cannot confirm printing")),
      // clang-format off
      ngon_ngu::tr("{0} does not answer status requests. The POS can only confirm that tickets reach the printer, not that they print — check the kitchen has the ticket. Turn on \"real-time commands\" (or ASB) in the printer settings, then use ⚙ Printer Setting ▸ Check.",
                   {imLang.join(QStringLiteral(", "))}));
      // clang-format on
  co_await info;
}

void BepBan::hetMauInXong() {
  QPointer<BepBan> self(this);
  QTimer::singleShot(thoiGian.hetOk, this, [self] {
    if (!self || !self->chu_.hien() || self->chu_.ttBep() != PrintBtnState::ok) return;
    self->chu_.capNhat([self] { self->chu_.ttBep() = PrintBtnState::idle; });
  });
}

// ---- Failed tickets -------------------------------------------------------------------------

QList<CartLine> BepBan::monBepLoi(qint64 ban) const {
  const auto it = bepLoiTheoBan.constFind(ban);
  if (it == bepLoiTheoBan.cend()) return {};
  return bep_loi::monLoi(chu_.dong(ban), *it);
}

bool BepBan::bepKhongRo(qint64 ban) const {
  return bep_loi::khongRo(bepLoiTheoBan.value(ban)) && !monBepLoi(ban).isEmpty();
}

bool BepBan::dongBepLoi(qint64 ban, const QString& uid) const {
  for (const CartLine& l : monBepLoi(ban))
    if (l.uid == uid) return true;
  return false;
}

PrintBtnState BepBan::trangThaiNut(qint64 ban) const {
  if (banDangIn_.contains(ban)) return PrintBtnState::printing;
  if (!monBepLoi(ban).isEmpty()) return PrintBtnState::error;
  if (chu_.banTtBep() == ban) return chu_.ttBep();
  return PrintBtnState::idle;
}

void BepBan::datBanGhi(const std::function<void()>& f) {
  if (chu_.hien()) chu_.capNhat(f);
  else f();
}

QCoro::Task<> BepBan::ghiBepLoi(qint64 ban, std::optional<QString> loi, QStringList uids, std::optional<QString> nhanVien,
                                std::optional<qint64> webOrderId, bool khongRo) {
  QPointer<BepBan> self(this);
  if (!loi) {
    if (webOrderId) {
      auto r = baoBep({*webOrderId}, QStringLiteral("ok"));
      co_await r;
      if (!self) co_return;
    }
    auto check = xetBepLoi();
    co_await check;
    co_return;
  }
  std::optional<Json> cu;
  if (const auto it = bepLoiTheoBan.constFind(ban); it != bepLoiTheoBan.cend()) cu = *it;
  const Json rec = bep_loi::ghep(cu, *loi, uids, nhanVien, webOrderId, QDateTime::fromMSecsSinceEpoch(bayGio()), khongRo);
  datBanGhi([&] { bepLoiTheoBan[ban] = rec; });
  if (pt_.keu) pt_.keu();
  else AmBao::keu();
  {
    auto save = luuBepLoi();
    co_await save;
    if (!self) co_return;
  }
  if (webOrderId) {
    auto r = baoBep({*webOrderId}, QStringLiteral("loi"), loi);
    co_await r;
  }
}

QCoro::Task<> BepBan::xetBepLoi() {
  QPointer<BepBan> self(this);
  if (bepLoiTheoBan.isEmpty()) co_return;
  QList<qint64> xoa, daIn, tay;
  for (auto it = bepLoiTheoBan.cbegin(); it != bepLoiTheoBan.cend(); ++it) {
    const QList<CartLine> lines = chu_.dong(it.key());
    if (!bep_loi::monLoi(lines, it.value()).isEmpty()) continue;
    xoa << it.key();
    (bep_loi::conDuDong(lines, it.value()) ? daIn : tay) << bep_loi::wo(it.value());
  }
  if (xoa.isEmpty()) co_return;
  datBanGhi([&] {
    for (qint64 b : xoa) bepLoiTheoBan.remove(b);
  });
  {
    auto save = luuBepLoi();
    co_await save;
    if (!self) co_return;
  }
  if (!daIn.isEmpty()) {
    auto r = baoBep(daIn, QStringLiteral("ok"));
    co_await r;
    if (!self) co_return;
  }
  if (!tay.isEmpty()) {
    auto r = baoBep(tay, QStringLiteral("tay"), QStringLiteral("removed or closed on the POS without a kitchen ticket"));
    co_await r;
  }
}

QCoro::Task<> BepBan::hopBepHong(qint64 ban, QStringList lines) {
  QPointer<BepBan> self(this);
  dangHopBepHong = true;
  banBepLoiCho.removeAll(ban);
  // Never "did not reach" while the kitchen may have them.
  const QString title = bep_loi::khongRo(bepLoiTheoBan.value(ban))
                            ? ngon_ngu::tr("{0}: the kitchen may not have these items", {dinh_tuyen_bep::nhanBan(ban)})
                            : ngon_ngu::tr("{0}: items did not reach the kitchen", {dinh_tuyen_bep::nhanBan(ban)});
  std::optional<QString> answer;
  try {
    auto dlg = chu_.hopBepHong(title, catCuoi(lines.join(QLatin1Char('\n'))));
    answer = co_await dlg;
  } catch (...) {
    // No answer (the dialog was discarded): the items stay marked as not sent.
  }
  if (!self) co_return;
  dangHopBepHong = false;
  if (answer == QLatin1String("tay") && chu_.hien()) {
    auto told = daBaoBep(ban);
    co_await told;
    if (!self) co_return;
  }
  while (!banBepLoiCho.isEmpty() && chu_.hien() && !dangHopBepHong) {
    const qint64 next = banBepLoiCho.takeFirst();
    const QList<CartLine> mon = monBepLoi(next);
    if (mon.isEmpty()) continue;
    QStringList body{chuCuaBanGhi(bepLoiTheoBan.value(next), "loi")};
    for (const CartLine& l : mon) body << bep_loi::dongMon(l.display(), bep_loi::chuaGui(l));
    auto dlg = hopBepHong(next, body);
    co_await dlg;
    if (!self) co_return;
  }
}

QCoro::Task<> BepBan::daBaoBep(qint64 ban) {
  QPointer<BepBan> self(this);
  if (!bepLoiTheoBan.contains(ban)) co_return;
  const QList<CartLine> mon = monBepLoi(ban);
  if (mon.isEmpty()) co_return;
  // clang-format off
  QStringList text{bep_loi::khongRo(bepLoiTheoBan.value(ban))
                       ? NgonNgu::dich(QStringLiteral("Mark these items as sent to the kitchen. Only do this once the kitchen has the ticket or was told in person."))
                       : NgonNgu::dich(QStringLiteral("Mark these items as sent to the kitchen without a ticket. Only do this after telling the kitchen in person.")),
                   QString()};
  // clang-format on
  for (const CartLine& l : mon) text << bep_loi::dongMon(l.display(), bep_loi::chuaGui(l));
  bool ok = false;
  {
    auto ask = chu_.xacNhan(NgonNgu::dich(QStringLiteral("Told the kitchen directly?")), text.join(QLatin1Char('\n')));
    ok = co_await ask;
  }
  if (!self || !ok || !chu_.hien()) co_return;
  // The lines as they are now.
  const Json rec = bepLoiTheoBan.value(ban);
  const QList<CartLine> now = monBepLoi(ban);
  Json items = Json::array();
  QStringList shown;
  QSet<QString> uids;
  for (const CartLine& l : now) {
    items.push_back({{"ten", l.display().toStdString()}, {"sl", bep_loi::chuaGui(l)}});
    shown << l.display() + QStringLiteral(" ×") + QString::number(bep_loi::chuaGui(l));
    uids.insert(l.uid);
  }
  const QList<qint64> wos = bep_loi::wo(rec);
  const QString loi = chuCuaBanGhi(rec, "loi");
  chu_.capNhat([&] {
    if (QList<CartLine>* live = chu_.dongSua(ban))
      for (CartLine& l : *live)
        if (uids.contains(l.uid)) l.sentQty = l.qty;
    bepLoiTheoBan.remove(ban);
  });
  chu_.luuBan(ban);
  chu_.ghiLog(QStringLiteral("kitchen_manual"), chu_.tenBanHien(ban) + QStringLiteral(" • ") + shown.join(QStringLiteral(", ")),
              Json{{"mon", items}, {"loi", loi.toStdString()}});
  chu_.dayLogNgay();
  {
    auto save = luuBepLoi();
    co_await save;
    if (!self) co_return;
  }
  if (!wos.isEmpty()) {
    auto r = baoBep(wos, QStringLiteral("tay"), loi);
    co_await r;
  }
}

namespace {

// One of the two lists replaced by ds and written; false when it could not be (logged). A store
// destroyed meanwhile answers false from its read and is not touched again.
QCoro::Task<bool> luuMotDs(KhoViec<BepBan::MucLuu>* kho, QList<BepBan::MucLuu> ds) {
  auto nap = kho->nap();
  if (!co_await nap) co_return false;
  kho->ds() = std::move(ds);
  auto ghi = kho->ghi();
  co_return co_await ghi;
}

}  // namespace

QCoro::Task<> BepBan::luuBepLoi() {
  QPointer<BepBan> self(this);
  // Both lists are taken now: a wait below does not mix in a later change of either.
  QList<MucLuu> loi, baoCho;
  for (auto it = bepLoiTheoBan.cbegin(); it != bepLoiTheoBan.cend(); ++it) loi << MucLuu{QString::number(it.key()), it.value()};
  for (const Json& r : bao->cho) baoCho << MucLuu{QString::fromStdString(r.value("id", Json()).dump()), r};
  {
    auto job = luuMotDs(loiKho_.get(), std::move(loi));
    co_await job;
  }
  if (!self) co_return;
  auto job = luuMotDs(baoKho_.get(), std::move(baoCho));
  co_await job;
}

QCoro::Task<> BepBan::napBepLoi() {
  QPointer<BepBan> self(this);
  auto napLoi = loiKho_->nap();
  const bool coLoi = co_await napLoi;
  if (!self) co_return;
  if (coLoi && !loiKho_->ds().isEmpty()) {
    bepLoiTheoBan.clear();
    for (const MucLuu& m : loiKho_->ds()) bepLoiTheoBan.insert(m.req.toLongLong(), m.o);
  }
  auto napBao = baoKho_->nap();
  const bool coBao = co_await napBao;
  if (!self) co_return;
  if (coBao && !baoKho_->ds().isEmpty()) {
    bao->cho.clear();
    for (const MucLuu& m : baoKho_->ds()) bao->cho.append(m.o);
  }
  daNapLoi_ = true;
  if (chu_.hien()) chu_.veLai();
  app::chayNen(dayBaoBep());
  // Prints that outlived an earlier screen of this store, once the tables are there too.
  app::chayNen(apBepDaLuu());
}

// ---- Web-order reports ------------------------------------------------------------------------

QCoro::Task<> BepBan::baoBep(QList<qint64> ids, QString tt, std::optional<QString> loi) {
  const std::shared_ptr<BaoBep> q = bao;
  auto job = q->bao(std::move(ids), std::move(tt), std::move(loi));
  co_await job;
}

QCoro::Task<> BepBan::dayBaoBep() {
  const std::shared_ptr<BaoBep> q = bao;
  auto job = q->day();
  co_await job;
}

#include "bep_ban.moc"
