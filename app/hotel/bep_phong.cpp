#include "hotel/bep_phong.h"

#include <algorithm>

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db/kho_viec.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/dinh_tuyen_bep.h"
#include "kitchen/phieu_bep.h"
#include "print/print_service.h"
#include "print/printer_config.h"

namespace {

// The items routed to one printer.
struct MayPhong {
  KitchenPrinter may;
  QList<MonBepPhong> mon;
};

Json chuoiMangPhong(const QStringList& list) {
  Json a = Json::array();
  for (const QString& s : list) a.push_back(s.toStdString());
  return a;
}

QString catDuoiPhong(QString s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  s.truncate(n);
  return s;
}

// The database the store is bound to.
std::weak_ptr<AppDb>& csdlDangGan() {
  static std::weak_ptr<AppDb> d;
  return d;
}

// One entry of "bep.loi_phong": a stay's failed items {"<stay>": [item]}, or a ticket on its way
// {"in:<id>": {"stay", "phong", "mon": [item]}}.
struct MucPhong {
  QString req;
  Json items;
};
using KhoPhong = KhoViec<MucPhong>;
constexpr const char* kDangIn = "in:";

bool laDangIn(const MucPhong& m) { return m.req.startsWith(QLatin1String(kDangIn)); }

std::shared_ptr<KhoPhong> taoKhoPhong(std::shared_ptr<AppDb> db) {
  return std::make_shared<KhoPhong>(
      KhoViecGoc::Cach{QStringLiteral("bep.loi_phong"), QStringLiteral("in"), QStringLiteral("failed room-service tickets"),
                       [db] { return db; }},
      [](const QList<MucPhong>& ds) {
        Json o = Json::object();
        for (const MucPhong& m : ds) o[m.req.toStdString()] = m.items;
        return o;
      },
      [](const Json& o) {
        QList<MucPhong> ds;
        if (o.is_object())
          for (const auto& [k, v] : o.items()) ds << MucPhong{QString::fromStdString(k), v};
        return ds;
      });
}

// A ticket's job added to its store's list, in hand, and written; none when it could not be.
QCoro::Task<std::shared_ptr<TepViec<MucPhong>>> giuViec(std::shared_ptr<AppDb> db, MucPhong m) {
  if (!db) co_return std::shared_ptr<TepViec<MucPhong>>{};
  const std::shared_ptr<KhoPhong> kho = taoKhoPhong(db);
  auto nap = kho->nap();
  if (!co_await nap) co_return std::shared_ptr<TepViec<MucPhong>>{};
  const std::shared_ptr<TepViec<MucPhong>> tep = kho->tep();
  const QString req = m.req;
  tep->nhan(req);
  auto ghi = tep->themVaGhi(std::move(m));
  if (!co_await ghi) co_return std::shared_ptr<TepViec<MucPhong>>{};
  co_return tep;
}

QCoro::Task<> ghiDs(std::shared_ptr<TepViec<MucPhong>> tep) {
  auto ghi = tep->ghi();
  co_await ghi;
}

// A store's saved text written through its list (into the file it was read from), with the
// tickets still on their way; a failure is logged by the list, and the next save saves all.
QCoro::Task<> luuPhong(std::shared_ptr<KhoPhong> kho, QString text) {
  auto nap = kho->nap();
  if (!co_await nap) co_return;
  QList<MucPhong> ds;
  if (const std::optional<Json> o = doc_json::phanTich(QByteArrayView(text.toUtf8())); o && o->is_object())
    for (const auto& [k, v] : o->items()) ds << MucPhong{QString::fromStdString(k), v};
  for (const MucPhong& m : kho->ds())
    if (laDangIn(m)) ds << m;
  kho->ds() = std::move(ds);
  auto ghi = kho->ghi();
  co_await ghi;
}

}  // namespace

namespace bep_phong {

QString dongMon(const MonBepPhong& m) { return QStringLiteral("  · ") + m.ten + QStringLiteral(" ×") + QString::number(m.sl); }

QCoro::Task<std::optional<KetQuaBepPhong>> inBepPhong(ThamSo ts, Folio folio, QList<MonBepPhong> items) {
  const std::shared_ptr<AppDb> db = ts.db ? ts.db() : nullptr;
  // The printers that take part.
  auto loadK = PrinterConfig::loadKitchen(db);
  const QList<KitchenPrinter> all = co_await loadK;
  const QList<KitchenPrinter> printers = dinh_tuyen_bep::mayThamGia(all, ts.inTach);
  if (printers.isEmpty()) {
    QStringList lines;
    for (const MonBepPhong& m : items) lines << dongMon(m);
    KetQuaBepPhong kq{items, {}, ngon_ngu::tr(QStringLiteral("No kitchen printer configured — open ⚙ Printer Setting")) +
                                     QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))};
    co_return kq;
  }
  // The beep flag and the product map.
  auto loadB = PrinterConfig::loadBill(db);
  const Json bill = co_await loadB;
  auto loadP = PrinterConfig::loadProductMap(db);
  const QMap<QString, QString> productMap = co_await loadP;
  const bool beep = PrinterConfig::coBip(bill);
  // Routing: the product map by product id, else the first printer of the item's group.
  QList<MayPhong> may;
  QList<MonBepPhong> khongMay;
  for (const MonBepPhong& m : items) {
    const QString pid = m.productId ? QString::number(*m.productId) : QString();
    std::optional<QString> ten;
    if (m.productId) ten = dinh_tuyen_bep::chonMay(printers, productMap, pid, m.nhom);
    else
      for (const KitchenPrinter& p : printers)
        if (!ten && p.cats.contains(m.nhom)) ten = p.name;
    if (!ten) {
      khongMay << m;
      continue;
    }
    auto it = std::find_if(may.begin(), may.end(), [&](const MayPhong& x) { return x.may.name == *ten; });
    if (it == may.end()) {
      MayPhong x;
      for (const KitchenPrinter& p : printers)
        if (p.name == *ten) x.may = p;
      may.append(x);
      it = may.end() - 1;
    }
    it->mon << m;
  }
  // The tickets of each printer, one job per printer.
  const QString gio = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(ts.dongHo)).toLocalTime().toString(QStringLiteral("HH:mm dd/MM"));
  const QString ban = ngon_ngu::tr(QStringLiteral("Room {0}"), {folio.phong});
  QList<ViecIn> jobs;
  for (const MayPhong& m : may) {
    QList<QList<MonBepPhong>> phieu;
    if (ts.mau.motMonMotPhieu && m.mon.size() > 1)
      for (const MonBepPhong& x : m.mon) phieu.append({x});
    else
      phieu.append(m.mon);
    QByteArray bytes;
    for (qsizetype i = 0; i < phieu.size(); ++i) {
      PhieuBepIn p{ban, gio, false, QString(), m.may.name, {}, ts.nhanVien, folio.ma, int(folio.soNguoi)};
      if (phieu.size() > 1) p.gio += QStringLiteral("  %1/%2").arg(i + 1).arg(phieu.size());
      for (const MonBepPhong& x : phieu[i]) p.mon.append({x.sl, x.ten});
      auto b = mau_hoa_don::bytesPhieuBep(ts.mau, p, beep && i == 0);
      bytes += co_await b;
    }
    jobs.append({bytes, m.may.ip, m.may.name, m.may.port});
  }
  // The ticket's job goes into its store's file, in hand, before its bytes leave; a job that
  // cannot be kept is not sent.
  std::shared_ptr<TepViec<MucPhong>> tep;
  const QString req = QString::fromLatin1(kDangIn) + QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!jobs.isEmpty()) {
    QList<MonBepPhong> ra;
    for (const MayPhong& m : may) ra += m.mon;
    auto keep = giuViec(db, MucPhong{req, {{"stay", folio.id}, {"phong", folio.phong.toStdString()}, {"mon", BepLoiPhong::monLuu(ra)}}});
    tep = co_await keep;
    if (!tep) {
      QStringList lines;
      for (const MonBepPhong& m : items) lines << dongMon(m);
      KetQuaBepPhong kq{items, ra,
                        ngon_ngu::tr(QStringLiteral("The kitchen ticket was not sent: this terminal could not save its print job. The items stay unsent; press print again once the disk takes writes, or call support.")) +
                            QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))};
      co_return kq;
    }
  }
  // Copies: stop after a pass with a failure. A printer whose first copy failed did not print;
  // one whose first copy printed counts as printed (a later failure is a missing copy, named in
  // the audit record), so printing again would only print its items twice.
  PrintService& service = ts.in ? *ts.in : PrintService::chung();
  const int soLien = std::clamp(ts.soLien, 1, 5);
  QStringList hongTheoThuTu;  // printers without a copy, in the order of their failures
  QStringList thieuLien;      // printers that printed a copy, then failed
  QMap<QString, QString> loiMay;
  QSet<QString> khongRoMay;   // printers that took their ticket without confirming it
  for (int pass = 0; pass < soLien && !jobs.isEmpty(); ++pass) {
    auto send = service.sendMany(jobs);
    const QList<PrintResult> results = co_await send;
    bool failed = false;
    for (const PrintResult& r : results) {
      if (!r.error) continue;
      failed = true;
      if (pass == 0) {
        if (!hongTheoThuTu.contains(r.name)) hongTheoThuTu << r.name;
        loiMay[r.name] = *r.error;
        if (r.khongRo) khongRoMay.insert(r.name);
      } else if (!hongTheoThuTu.contains(r.name) && !thieuLien.contains(r.name)) {
        thieuLien << r.name;
      }
    }
    if (failed) break;
  }
  // Out of hand: the job leaves the file in the caller's save of what did not print (one write
  // with it), else in the write started next.
  if (tep) {
    tep->bo(req);
    QTimer::singleShot(0, [tep] { app::chayNen(ghiDs(tep)); });
  }
  // The audit record.
  if (ts.ghiLog) {
    Json meta = Json::object();
    meta["phong"] = folio.phong.toStdString();
    meta["stay_id"] = folio.id;
    QStringList tenMay;
    for (const ViecIn& j : jobs) tenMay << j.name;
    meta["may_in"] = chuoiMangPhong(tenMay);
    Json mon = Json::array();
    for (const MayPhong& m : may)
      for (const MonBepPhong& x : m.mon) mon.push_back({{"ten", x.ten.toStdString()}, {"sl", x.sl}, {"may", m.may.name.toStdString()}});
    meta["mon"] = mon;
    if (!khongMay.isEmpty()) {
      QStringList ten;
      for (const MonBepPhong& x : khongMay) ten << x.ten;
      meta["khong_co_may_in"] = chuoiMangPhong(ten);
    }
    if (!hongTheoThuTu.isEmpty() || !thieuLien.isEmpty()) meta["may_loi"] = chuoiMangPhong(hongTheoThuTu + thieuLien);
    ts.ghiLog(meta);
  }
  // Everything printed.
  if (hongTheoThuTu.isEmpty() && khongMay.isEmpty()) co_return std::nullopt;
  // What did not print, and why.
  KetQuaBepPhong kq;
  QStringList text;
  for (const QString& ten : hongTheoThuTu) {
    const bool khongRo = khongRoMay.contains(ten);
    QString dau = khongRo ? ngon_ngu::tr(QStringLiteral("Kitchen printer \"{0}\" took the ticket"), {ten})
                          : ngon_ngu::tr(QStringLiteral("Kitchen printer \"{0}\" did not print"), {ten});
    if (!loiMay.value(ten).isEmpty()) dau += QStringLiteral(" — ") + PrintService::loiHien(loiMay.value(ten), true);
    text << dau;
    for (const MayPhong& m : may)
      if (m.may.name == ten)
        for (MonBepPhong x : m.mon) {
          text << dongMon(x);
          x.khongRo = x.khongRo || khongRo;
          kq.lai << x;
        }
    text << QString();
  }
  if (!khongMay.isEmpty()) {
    text << ngon_ngu::tr(QStringLiteral("Some items have no kitchen printer"));
    for (const MonBepPhong& x : khongMay) text << dongMon(x);
    text << ngon_ngu::tr(QStringLiteral("Assign them to a printer on the admin web ▸ KITCHEN PRINT.")) << QString();
  }
  kq.hong = kq.lai + khongMay;
  kq.khongRo = std::any_of(kq.hong.cbegin(), kq.hong.cend(), [](const MonBepPhong& x) { return x.khongRo; });
  if (kq.khongRo)
    text << ngon_ngu::tr(QStringLiteral(
        "Ask the kitchen whether the ticket came out before printing again: if it did, tap \"Told the kitchen\"."));
  kq.loi = catDuoiPhong(text.join(QLatin1Char('\n')));
  co_return kq;
}

QCoro::Task<QStringList> theoCsdl(std::shared_ptr<AppDb> db) {
  if (!db || csdlDangGan().lock() == db) co_return QStringList{};
  csdlDangGan() = db;
  const std::shared_ptr<KhoPhong> kho = taoKhoPhong(db);
  auto ds = std::make_shared<BepLoiPhong::Ds>();
  ds->luu = [kho](const QString& text) { app::chayNen(luuPhong(kho, text)); };
  BepLoiPhong::datHienTai(ds);
  BepLoiPhong::khiLuu = ds->luu;
  auto nap = kho->nap();
  const bool ok = co_await nap;
  // A later switch while this read ran has the last word.
  if (!ok || BepLoiPhong::hienTai() != ds) co_return QStringList{};
  const std::shared_ptr<TepViec<MucPhong>> tep = kho->tep();
  Json o = Json::object();
  for (const MucPhong& m : tep->ds())
    if (!laDangIn(m)) o[m.req.toStdString()] = m.items;
  // A print an earlier run left on its way (killed) may be in the kitchen: its items are kept
  // as failed and not confirmed. Prints in hand in this process are left to their end.
  QList<MucPhong> dangIn;
  QStringList phong;
  bool doi = false;
  for (const MucPhong& m : tep->ds()) {
    if (!laDangIn(m)) continue;
    if (tep->dangLam(m.req)) {
      dangIn << m;
      continue;
    }
    doi = true;
    const Json* stay = doc_json::truong(m.items, "stay");
    const Json* mon = doc_json::truong(m.items, "mon");
    if (!stay || !stay->is_number_integer() || !mon || !mon->is_array()) continue;
    Json& a = o[std::to_string(stay->get<qint64>())];
    if (!a.is_array()) a = Json::array();
    for (Json x : *mon) {
      if (!x.is_object()) continue;
      x["k"] = true;
      bool co = false;
      for (Json& y : a) {
        if (!y.is_object()) continue;
        Json y2 = y;
        y2["k"] = true;
        if (y2 == x) {
          y["k"] = true;
          co = true;
          break;
        }
      }
      if (!co) a.push_back(x);
    }
    const QString room = doc_json::vanBan(m.items, "phong").value_or(QString());
    if (!phong.contains(room)) phong << room;
  }
  BepLoiPhong::napJson(QString::fromStdString(o.dump()));
  if (doi) {
    QList<MucPhong> moi;
    for (const auto& [k, v] : o.items()) moi << MucPhong{QString::fromStdString(k), v};
    tep->ds() = moi + dangIn;
    auto ghi = tep->ghi();
    co_await ghi;
  }
  co_return phong;
}

}  // namespace bep_phong
