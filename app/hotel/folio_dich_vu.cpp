// The room services of the folio panel: the add-service dialog's lines posted one by one as
// charges of the stay, the posted menu lines matched to their new charge lines and sent to the
// kitchen, and the failed kitchen items printed again or marked as told in person.
#include <algorithm>

#include <QPointer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "hotel/bep_phong.h"
#include "hotel/folio.h"
#include "hotel/them_phi.h"
#include "i18n/ngon_ngu.h"
#include "order/catalog.h"

namespace {

QList<MonBepPhong> boCacMon(const QList<MonBepPhong>& from, const QList<MonBepPhong>& bo) {
  QList<MonBepPhong> out;
  for (const MonBepPhong& m : from)
    if (!bo.contains(m)) out << m;
  return out;
}

QString dongCacMon(const QList<MonBepPhong>& items) {
  QStringList lines;
  for (const MonBepPhong& m : items) lines << bep_phong::dongMon(m);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString FolioPhong::tieuDeBepLoi(const QString& room) {
  return ngon_ngu::tr(QStringLiteral("{0}: items did not reach the kitchen"), {ngon_ngu::tr(QStringLiteral("Room {0}"), {room})});
}

QList<MonBepPhong> FolioPhong::ghepPhi(const QList<DongThemPhi>& posted, const QSet<qint64>& idCu, const Folio& moi) {
  QList<PhiPhong> ung;
  for (const PhiPhong& p : moi.dsPhi)
    if (!idCu.contains(p.id) && !p.laGiam()) ung << p;
  std::stable_sort(ung.begin(), ung.end(), [](const PhiPhong& a, const PhiPhong& b) { return a.id < b.id; });
  QList<MonBepPhong> out;
  for (const DongThemPhi& d : posted) {
    if (!d.bep) continue;
    MonBepPhong m = *d.bep;
    m.cid.reset();
    const QString desc = QString::fromStdString(d.than.value("desc", std::string()));
    for (qsizetype i = 0; i < ung.size(); ++i)
      if (ung[i].moTa == desc) {
        m.cid = ung[i].id;
        ung.removeAt(i);
        break;
      }
    out << m;
  }
  return out;
}

QCoro::Task<> FolioPhong::themPhi() {
  QPointer<FolioPhong> self(this);
  if (!hop.themPhi) co_return;
  QList<MonDichVu> ds;
  if (goiLai_.monChoPhong) {
    auto job = goiLai_.monChoPhong();
    ds = co_await job;
    if (!self || !hien_) co_return;
  }
  auto dlg = hop.themPhi(ds);
  const std::optional<KetQuaThemPhi> kq = co_await dlg;
  if (!self || !kq || kq->dong.isEmpty()) co_return;
  // A discount needs the manager flag: nothing is posted without it.
  const bool quanLy = folio_ && folio_->quanLy;
  for (const DongThemPhi& d : kq->dong)
    if (d.than.value("type", std::string()) == "giam_gia" && !quanLy) {
      auto bao = baoHop(ngon_ngu::tr(QStringLiteral("Not allowed")), ngon_ngu::tr(QStringLiteral("Only a manager can give a discount.")));
      co_await bao;
      co_return;
    }
  QSet<qint64> idCu;
  if (folio_)
    for (const PhiPhong& p : folio_->dsPhi) idCu.insert(p.id);
  // One line at a time; the first failure stops the rest.
  PosApi& api = api_;
  const qint64 id = stayId_;
  QList<DongThemPhi> posted;
  std::optional<QString> loi;
  for (const DongThemPhi& d : kq->dong) {
    Json body = Json::object();
    body["req_id"] = so_do_phong::maYeuCau().toStdString();
    for (const auto& [k, v] : d.than.items()) body[k] = v;
    const QStringList path{QStringLiteral("stays"), QString::number(id), QStringLiteral("charge")};
    try {
      auto post = api.guiPhong(path, std::move(body));
      co_await post;
      posted << d;
    } catch (...) {
      loi = loi_api::loiDeHieu(std::current_exception()).thongBao();
      break;
    }
    if (!self) co_return;
  }
  if (!posted.isEmpty()) {
    NhoFolio::xoa();
    if (self && goiLai_.khiDoi) goiLai_.khiDoi();
  }
  if (!self || !hien_) co_return;
  {
    auto reload = tai();
    co_await reload;
  }
  if (!self || !hien_) co_return;
  if (loi) {
    QString text = *loi;
    if (!posted.isEmpty())
      text = ngon_ngu::tr(QStringLiteral("{0} of {1} items were added to the room bill. The rest were not:"),
                          {posted.size(), kq->dong.size()}) +
             QStringLiteral("\n") + *loi;
    auto bao = baoHop(ngon_ngu::tr(QStringLiteral("Not saved")), text);
    co_await bao;
    if (!self || !hien_) co_return;
  }
  const QList<MonBepPhong> items = folio_ ? ghepPhi(posted, idCu, *folio_) : QList<MonBepPhong>();
  if (kq->bep && !items.isEmpty()) {
    auto send = guiBep(items);
    co_await send;
  }
}

QCoro::Task<> FolioPhong::guiBep(QList<MonBepPhong> items) {
  QPointer<FolioPhong> self(this);
  if (!folio_ || !goiLai_.inBepPhong) co_return;
  const Folio folio = *folio_;
  const QString room = folio.phong;
  const qint64 id = stayId_;
  while (!items.isEmpty() && hien_) {
    auto job = goiLai_.inBepPhong(folio, items);
    const std::optional<KetQuaBepPhong> kq = co_await job;
    if (!self) co_return;
    const QList<MonBepPhong> failed = kq ? kq->hong : QList<MonBepPhong>();
    BepLoiPhong::ghi(id, boCacMon(BepLoiPhong::cua(id), items) + failed);
    if (!hien_) co_return;
    emit doi();
    if (!kq) {
      if (goiLai_.tin) goiLai_.tin(ngon_ngu::tr(QStringLiteral("Sent to the kitchen — room {0}"), {room}));
      co_return;
    }
    QList<std::pair<QString, QString>> luaChon;
    if (!kq->lai.isEmpty()) luaChon.append({QStringLiteral("lai"), QStringLiteral("Print again")});
    if (!failed.isEmpty()) luaChon.append({QStringLiteral("tay"), QStringLiteral("Told the kitchen")});
    if (!hop.chon) co_return;
    auto ask = hop.chon(tieuDeBepLoi(room), kq->loi, luaChon);
    const std::optional<QString> key = co_await ask;
    if (!self) co_return;
    if (key == QLatin1String("tay")) {
      auto tay = daBaoBep(failed);
      co_await tay;
      co_return;
    }
    if (key != QLatin1String("lai")) co_return;
    items = kq->lai;
  }
}

QCoro::Task<> FolioPhong::xuLyBepLoi() {
  QPointer<FolioPhong> self(this);
  const QList<MonBepPhong> items = BepLoiPhong::cua(stayId_);
  if (items.isEmpty() || !hop.chon) co_return;
  const QString title =
      folio_ ? tieuDeBepLoi(folio_->phong) : ngon_ngu::tr(QStringLiteral("Items did not reach the kitchen"));
  const QList<std::pair<QString, QString>> luaChon{{QStringLiteral("lai"), QStringLiteral("Print again")},
                                                   {QStringLiteral("tay"), QStringLiteral("Told the kitchen")}};
  auto ask = hop.chon(title, dongCacMon(items), luaChon);
  const std::optional<QString> key = co_await ask;
  if (!self) co_return;
  if (key == QLatin1String("lai")) {
    auto job = guiBep(items);
    co_await job;
  } else if (key == QLatin1String("tay")) {
    auto job = daBaoBep(items);
    co_await job;
  }
}

QCoro::Task<> FolioPhong::daBaoBep(QList<MonBepPhong> items) {
  QPointer<FolioPhong> self(this);
  if (!hop.chon) co_return;
  const QString text = ngon_ngu::tr(QStringLiteral(
                           "Mark these items as sent to the kitchen without a ticket. Only do this after telling the kitchen in person.")) +
                       QStringLiteral("\n\n") + dongCacMon(items);
  const QList<std::pair<QString, QString>> luaChon{{QStringLiteral("ok"), QStringLiteral("Told the kitchen")}};
  auto ask = hop.chon(ngon_ngu::tr(QStringLiteral("Told the kitchen directly?")), text, luaChon);
  const std::optional<QString> key = co_await ask;
  if (!self || key != QLatin1String("ok") || !hien_) co_return;
  const qint64 id = stayId_;
  BepLoiPhong::ghi(id, boCacMon(BepLoiPhong::cua(id), items));
  if (BepLoiPhong::khiBaoTay) BepLoiPhong::khiBaoTay(id, folio_ ? folio_->phong : QString(), items);
  emit doi();
}
