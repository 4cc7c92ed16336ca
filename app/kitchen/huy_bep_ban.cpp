// BepBan: the cancellation tickets. A removal of units that went to the kitchen joins its
// table's batch, which waits for the last removal of a burst and then goes to every kitchen
// printer it is not out on yet, each printer noted as it is done. From the removal until it is
// out, the batch is on disk under "bep.huy_cho" (db/kho_viec) in its store's file, in hand in
// this process; a batch an earlier run left is printed once by inHuyBepDaLuu. A batch belongs to
// the file it came from: it prints on that store's printers and leaves that file when it is
// out, also when its screen signed out meanwhile.
#include <algorithm>

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include "base/chay_nen.h"
#include "base/hen_gio.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "kitchen/dinh_tuyen_bep.h"
#include "kitchen/phieu_bep.h"
#include "print/print_service.h"
#include "print/printer_config.h"

namespace {

using TepHuy = TepViec<DotHuyBep>;

const QString kTagHuy = QStringLiteral("in");

Json dotJson(const DotHuyBep& d) {
  Json mon = Json::array();
  for (const MonHuyBep& m : d.mon)
    mon.push_back({{"category", m.category.toStdString()}, {"khach", m.khach}, {"productId", m.productId.toStdString()},
                   {"sl", m.sl}, {"soHd", m.soHd.toStdString()}, {"ten", m.ten.toStdString()}, {"uid", m.uid.toStdString()},
                   {"sent_sau", m.sentSau}});
  Json xong = Json::array();
  for (const QString& x : d.xong) xong.push_back(x.toStdString());
  return {{"id", d.req.toStdString()}, {"ban", d.ban},   {"nhan", d.nhan.toStdString()}, {"khu", d.khu.toStdString()},
          {"nv", d.nhanVien.toStdString()}, {"mon", mon}, {"xong", xong}};
}

std::optional<DotHuyBep> dotTuJson(const Json& o) {
  if (!o.is_object()) return std::nullopt;
  const auto chu = [](const Json& j, const char* k) {
    return j.contains(k) && j[k].is_string() ? QString::fromStdString(j[k].get<std::string>()) : QString();
  };
  const auto so = [](const Json& j, const char* k) -> qint64 {
    return j.contains(k) && j[k].is_number_integer() ? j[k].get<qint64>() : 0;
  };
  DotHuyBep d;
  d.req = chu(o, "id");
  if (d.req.isEmpty()) d.req = QUuid::createUuid().toString(QUuid::WithoutBraces);
  d.ban = so(o, "ban");
  d.nhan = chu(o, "nhan");
  d.khu = chu(o, "khu");
  d.nhanVien = chu(o, "nv");
  if (o.contains("mon") && o["mon"].is_array())
    for (const Json& m : o["mon"])
      if (m.is_object() && so(m, "sl") > 0)
        d.mon << MonHuyBep{chu(m, "category"), so(m, "khach"), chu(m, "productId"), so(m, "sl"),
                           chu(m, "soHd"),     chu(m, "ten"),  chu(m, "uid"),       so(m, "sent_sau")};
  if (o.contains("xong") && o["xong"].is_array())
    for (const Json& x : o["xong"])
      if (x.is_string()) d.xong << QString::fromStdString(x.get<std::string>());
  if (d.mon.isEmpty()) return std::nullopt;
  return d;
}

// The table's batch waiting in this process; none when none.
DotHuyBep* dotCho(TepHuy& tep, qint64 ban) {
  for (DotHuyBep& d : tep.ds())
    if (d.cho && d.ban == ban && tep.dangLam(d.req)) return &d;
  return nullptr;
}

QString khoaHen(const QString& id) { return QStringLiteral("huy_bep.") + id; }

// The list written in the background; a failure is logged by the store and the memory keeps it.
QCoro::Task<> ghiHuy(std::shared_ptr<TepHuy> tep) {
  auto job = tep->ghi();
  co_await job;
}

// What a cancellation ticket needs of its kitchen, copied when its batch is started.
struct BanSaoHuy {
  PrintService* in = nullptr;
  MauHoaDon mau;
  bool inTach = true;
  Clock dongHo;
};

// Prints one batch on the printers of its store it is not out on yet, noting each printer as it
// is done; the batch leaves its store's file at the end. Tells the screen (while shown) of a
// printer that failed.
QCoro::Task<> inMotDotHuy(BanSaoHuy sao, std::shared_ptr<TepHuy> tep, QString id, std::function<void(QString)> baoLoi) {
  const DotHuyBep* found = tep->tim(id);
  if (!found) co_return;
  const DotHuyBep dot = *found;
  const auto het = qScopeGuard([tep, id] {
    tep->bo(id);
    app::chayNen(ghiHuy(tep));
  });
  QList<KitchenPrinter> all;
  QMap<QString, QString> productMap;
  Json bill = PrinterConfig::billMacDinh();
  try {
    auto mo = tep->ketNoiMo();
    const std::shared_ptr<AppDb> db = co_await mo;
    auto k = PrinterConfig::loadKitchen(db);
    all = co_await k;
    auto pm = PrinterConfig::loadProductMap(db);
    productMap = co_await pm;
    auto b = PrinterConfig::loadBill(db);
    bill = co_await b;
  } catch (...) {
    app::ghiLoiBoQua(kTagHuy, QStringLiteral("read the printer settings (the defaults stand)"));
  }
  const QList<KitchenPrinter> printers = dinh_tuyen_bep::mayThamGia(all, sao.inTach);
  if (printers.isEmpty()) co_return;
  // Printer name -> totals by display text, both in order of first arrival.
  QList<std::pair<QString, QList<MonPhieuBep>>> theoMay;
  for (const MonHuyBep& it : dot.mon) {
    const std::optional<QString> ten = dinh_tuyen_bep::chonMay(printers, productMap, it.productId, it.category);
    if (!ten) continue;
    auto m = std::find_if(theoMay.begin(), theoMay.end(), [&](const auto& p) { return p.first == *ten; });
    if (m == theoMay.end()) {
      theoMay.append({*ten, {}});
      m = theoMay.end() - 1;
    }
    auto mon = std::find_if(m->second.begin(), m->second.end(), [&](const MonPhieuBep& x) { return x.ten == it.ten; });
    if (mon == m->second.end()) m->second.append({it.sl, it.ten});
    else mon->sl += it.sl;
  }
  if (theoMay.isEmpty()) co_return;
  const bool beep = PrinterConfig::coBip(bill);
  const QString gio = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(sao.dongHo)).toLocalTime().toString(QStringLiteral("HH:mm dd/MM"));
  const MonHuyBep& cuoi = dot.mon.last();
  PrintService& in = sao.in ? *sao.in : PrintService::chung();
  for (const auto& [ten, mon] : theoMay) {
    if (dot.xong.contains(ten)) continue;
    KitchenPrinter may;
    for (const KitchenPrinter& p : printers)
      if (p.name == ten) may = p;
    PhieuBepIn phieu{dot.nhan, gio, true, dot.khu, ten, mon, dot.nhanVien, cuoi.soHd, int(cuoi.khach)};
    auto bytes = mau_hoa_don::bytesPhieuBep(sao.mau, phieu, beep);
    const QByteArray b = co_await bytes;
    auto send = in.send(may.ip, may.port, b);
    const std::optional<QString> loi = co_await send;
    if (DotHuyBep* d = tep->tim(id)) {
      d->xong << ten;
      app::chayNen(ghiHuy(tep));
    }
    if (loi && baoLoi) baoLoi(ngon_ngu::tr("Cancel ticket not printed on {0}: {1}", {ten, PrintService::loiHien(*loi, true)}));
  }
}

}  // namespace

Json BepBan::goiHuy(const QList<DotHuyBep>& ds) {
  Json o{{"cho", Json::array()}, {"dang_in", Json::array()}};
  for (const DotHuyBep& d : ds) o[d.cho ? "cho" : "dang_in"].push_back(dotJson(d));
  return o;
}

QList<DotHuyBep> BepBan::docHuy(const Json& o) {
  QList<DotHuyBep> out;
  for (const char* k : {"dang_in", "cho"})
    if (o.is_object() && o.contains(k) && o[k].is_array())
      for (const Json& j : o[k])
        if (std::optional<DotHuyBep> d = dotTuJson(j)) {
          d->cho = std::string_view(k) == "cho";
          out << std::move(*d);
        }
  return out;
}

void BepBan::taoHuy() {
  huy_ = std::make_unique<KhoViec<DotHuyBep>>(
      KhoViecGoc::Cach{QString::fromLatin1(kHuyCho), kTagHuy, QStringLiteral("kitchen cancellations"), pt_.db}, &BepBan::goiHuy,
      &BepBan::docHuy);
  app::chayNen(napHuy());
}

QCoro::Task<> BepBan::napHuy() {
  if (dangNapHuy_) co_return;
  QPointer<BepBan> self(this);
  dangNapHuy_ = true;
  auto job = huy_->nap();
  const bool ok = co_await job;
  if (!self) co_return;
  dangNapHuy_ = false;
  const std::shared_ptr<TepHuy> tep = huy_->tep();
  auto cho = std::exchange(sauNapHuy_, {});
  if (!ok || !tep) {
    if (!cho.isEmpty())
      NhatKy::w(kTagHuy, QStringLiteral("%1 kitchen cancellations not noted: the store's database cannot be read").arg(cho.size()));
    co_return;
  }
  for (const auto& f : cho) f(tep);
}

void BepBan::sauKhiNapHuy(std::function<void(const std::shared_ptr<TepHuy>&)> f) {
  if (const std::shared_ptr<TepHuy> tep = huy_->tep(); tep && !dangNapHuy_) {
    f(tep);
    return;
  }
  sauNapHuy_ << std::move(f);
  app::chayNen(napHuy());
}

BepBan::HuyTheoBan BepBan::huyBepTheoBan() const {
  HuyTheoBan out;
  if (const std::shared_ptr<TepHuy> tep = huy_->tep())
    for (const DotHuyBep& d : tep->ds())
      if (d.cho && tep->dangLam(d.req)) out.insert(d.ban, d.mon);
  return out;
}

void BepBan::baoHuyBep(qint64 ban, const CartLine& line, qint64 sl) {
  const MonHuyBep mon{line.category, chu_.soKhach(ban), line.productId, sl, chu_.maDon(ban), line.display(), line.uid,
                      std::max<qint64>(line.sentQty - sl, 0)};
  const QString nhan = dinh_tuyen_bep::nhanBan(ban), khu = chu_.khu(ban), nhanVien = chu_.nhanVienIn();
  QPointer<BepBan> self(this);
  sauKhiNapHuy([self, ban, mon, nhan, khu, nhanVien](const std::shared_ptr<TepHuy>& tep) {
    if (!self) return;
    DotHuyBep* d = dotCho(*tep, ban);
    if (!d) {
      DotHuyBep moi;
      moi.req = QUuid::createUuid().toString(QUuid::WithoutBraces);
      moi.cho = true;
      moi.ban = ban;
      tep->nhan(moi.req);
      tep->ds() << std::move(moi);
      d = &tep->ds().last();
    }
    d->nhan = nhan;
    d->khu = khu;
    d->nhanVien = nhanVien;
    d->mon.append(mon);
    app::chayNen(ghiHuy(tep));
    // The delay outlives the screen: it holds the list of its store's file.
    const QString id = d->req;
    const QPointer<BepBan> bep = self;
    BanSaoHuy sao{self->pt_.in, self->chu_.mauPhieuBep(), self->chu_.inTachBep(), self->pt_.dongHo};
    self->hen().hen(khoaHen(id), self->thoiGian.huy, [tep, id, sao, bep] {
      DotHuyBep* dot = tep->tim(id);
      if (!dot || !dot->cho) return;
      dot->cho = false;
      app::chayNen(ghiHuy(tep));
      app::chayNen(inMotDotHuy(sao, tep, id, [bep](QString text) {
        if (bep && bep->chu_.hien()) bep->chu_.tin(text);
      }));
    });
  });
}

QCoro::Task<> BepBan::inHuyBep(qint64 ban) {
  QPointer<BepBan> self(this);
  const std::shared_ptr<TepHuy> tep = huy_->tep();
  if (!tep) co_return;
  DotHuyBep* d = dotCho(*tep, ban);
  if (!d) co_return;
  const QString id = d->req;
  hen().huy(khoaHen(id));
  d->cho = false;
  app::chayNen(ghiHuy(tep));
  BanSaoHuy sao{pt_.in, chu_.mauPhieuBep(), chu_.inTachBep(), pt_.dongHo};
  auto job = inMotDotHuy(sao, tep, id, [self](QString text) {
    if (self && self->chu_.hien()) self->chu_.tin(text);
  });
  co_await job;
}

QCoro::Task<> BepBan::inHuyBepDaLuu() {
  QPointer<BepBan> self(this);
  auto nap = huy_->nap();
  const bool ok = co_await nap;
  if (!self || !ok) co_return;
  const std::shared_ptr<TepHuy> tep = huy_->tep();
  if (!tep) co_return;
  QStringList ids, rong;
  for (DotHuyBep& d : tep->ds()) {
    // In hand: its own delay or print in this process ends it.
    if (!tep->nhan(d.req)) continue;
    // The removal reached the disk when the restored line no longer holds the units as sent.
    const QList<CartLine> lines = chu_.dong(d.ban);
    d.mon.erase(std::remove_if(d.mon.begin(), d.mon.end(),
                               [&](const MonHuyBep& m) {
                                 return !m.uid.isEmpty() && std::any_of(lines.cbegin(), lines.cend(), [&](const CartLine& l) {
                                   return l.uid == m.uid && l.sentQty > m.sentSau;
                                 });
                               }),
                d.mon.end());
    d.cho = false;
    (d.mon.isEmpty() ? rong : ids) << d.req;
  }
  for (const QString& id : rong) tep->bo(id);
  app::chayNen(ghiHuy(tep));
  BanSaoHuy sao{pt_.in, chu_.mauPhieuBep(), chu_.inTachBep(), pt_.dongHo};
  for (const QString& id : ids) {
    auto job = inMotDotHuy(sao, tep, id, [self](QString text) {
      if (self && self->chu_.hien()) self->chu_.tin(text);
    });
    co_await job;
  }
}
