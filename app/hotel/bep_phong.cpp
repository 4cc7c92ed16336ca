#include "hotel/bep_phong.h"

#include <algorithm>

#include <QDateTime>
#include <QMap>
#include <QSet>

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

}  // namespace

namespace bep_phong {

QString dongMon(const MonBepPhong& m) { return QStringLiteral("  · ") + m.ten + QStringLiteral(" ×") + QString::number(m.sl); }

QCoro::Task<std::optional<KetQuaBepPhong>> inBepPhong(ThamSo ts, Folio folio, QList<MonBepPhong> items) {
  const std::shared_ptr<AppDb> db = ts.db ? ts.db() : nullptr;
  // 1. The printers that take part.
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
  // 2. The beep flag and the product map.
  auto loadB = PrinterConfig::loadBill(db);
  const Json bill = co_await loadB;
  auto loadP = PrinterConfig::loadProductMap(db);
  const QMap<QString, QString> productMap = co_await loadP;
  const bool beep = PrinterConfig::coBip(bill);
  // 3. Routing: the product map by product id, else the first printer of the item's group.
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
  // 4. The tickets of each printer, one job per printer.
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
  // 5. Copies: stop after a pass with a failure. A printer whose first copy failed did not
  //    print; one whose first copy printed counts as printed (a later failure is a missing copy,
  //    named in the audit record), so printing again would only print its items twice.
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
  // 6. Audit.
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
  // 7. Everything printed.
  if (hongTheoThuTu.isEmpty() && khongMay.isEmpty()) co_return std::nullopt;
  // 8. What did not print, and why.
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

namespace {

// The database the store is bound to.
std::weak_ptr<AppDb>& csdlDangGan() {
  static std::weak_ptr<AppDb> d;
  return d;
}

// One stay's items as stored under "bep.loi_phong": {"<stay>": [item]}.
struct MucPhong {
  QString req;
  Json items;
};
using KhoPhong = KhoViec<MucPhong>;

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

// A store's saved text written through its list (into the file it was read from); a failure is
// logged by the list, and the next save saves all.
QCoro::Task<> luuPhong(std::shared_ptr<KhoPhong> kho, QString text) {
  auto nap = kho->nap();
  if (!co_await nap) co_return;
  QList<MucPhong> ds;
  if (const std::optional<Json> o = doc_json::phanTich(QByteArrayView(text.toUtf8())); o && o->is_object())
    for (const auto& [k, v] : o->items()) ds << MucPhong{QString::fromStdString(k), v};
  kho->ds() = std::move(ds);
  auto ghi = kho->ghi();
  co_await ghi;
}

}  // namespace

QCoro::Task<> theoCsdl(std::shared_ptr<AppDb> db) {
  if (!db || csdlDangGan().lock() == db) co_return;
  csdlDangGan() = db;
  const std::shared_ptr<KhoPhong> kho = taoKhoPhong(db);
  auto ds = std::make_shared<BepLoiPhong::Ds>();
  ds->luu = [kho](const QString& text) { app::chayNen(luuPhong(kho, text)); };
  BepLoiPhong::datHienTai(ds);
  BepLoiPhong::khiLuu = ds->luu;
  auto nap = kho->nap();
  const bool ok = co_await nap;
  // A later switch while this read ran has the last word.
  if (!ok || BepLoiPhong::hienTai() != ds) co_return;
  Json o = Json::object();
  for (const MucPhong& m : kho->ds()) o[m.req.toStdString()] = m.items;
  BepLoiPhong::napJson(QString::fromStdString(o.dump()));
}

}  // namespace bep_phong
