// The room services of the folio panel: the add-service dialog's lines posted one by one as
// charges of the stay, the posted menu lines matched to their new charge lines and sent to the
// kitchen, and the failed kitchen items printed again or marked as told in person.
#include <algorithm>

#include <QPointer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "hotel/bep_phong.h"
#include "hotel/dat_phong.h"
#include "hotel/folio.h"
#include "hotel/ghi_phong.h"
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

bool coKhongRo(const QList<MonBepPhong>& items) {
  return std::any_of(items.cbegin(), items.cend(), [](const MonBepPhong& m) { return m.khongRo; });
}

}  // namespace

QString FolioPhong::tieuDeBepLoi(const QString& room, bool khongRo) {
  const QString phong = ngon_ngu::tr(QStringLiteral("Room {0}"), {room});
  return khongRo ? ngon_ngu::tr(QStringLiteral("{0}: the kitchen may not have these items"), {phong})
                 : ngon_ngu::tr(QStringLiteral("{0}: items did not reach the kitchen"), {phong});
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
  // From here on the lines are posted and the kitchen served whether or not the panel stays:
  // what that needs is taken now, and the panel is only asked while it is still shown.
  PosApi& api = api_;
  const qint64 id = stayId_;
  const GoiLai goiLai = goiLai_;
  const std::shared_ptr<ghi_phong::MaGhi> maGhi = maGhi_;
  const std::optional<Folio> truoc = folio_;
  const std::shared_ptr<BepLoiPhong::Ds> bepLoi = BepLoiPhong::hienTai();  // this store's failed items
  auto conHien = [&self] { return self && self->hien_; };
  QSet<qint64> idCu;
  if (truoc)
    for (const PhiPhong& p : truoc->dsPhi) idCu.insert(p.id);
  // One line at a time; the first failure stops the rest.
  const QString path = QStringLiteral("stays/") + QString::number(id) + QStringLiteral("/charge");
  QList<DongThemPhi> posted;
  std::optional<QString> loi;
  bool coDoi = false;     // something changed on the back end
  bool laTuChoi = false;  // the line that stopped the rest was refused
  std::optional<QString> tieuDe;
  for (const DongThemPhi& d : kq->dong) {
    ghi_phong::Giu giu;
    giu.viec = goiLai.viecGhi;
    giu.moTa = self ? self->moTaGhi(path, d.than) : ghi_phong::MoTa{};
    giu.conXem = conHien;
    auto post = ghi_phong::guiGhi(api, maGhi, path, d.than, std::move(giu));
    const ghi_phong::KetQua r = co_await post;
    using Ket = ghi_phong::KetQua::Ket;
    if (r.xong()) {
      posted << d;
      continue;
    }
    coDoi = coDoi || r.ket == Ket::truocXong;
    laTuChoi = r.ket == Ket::tuChoi;
    tieuDe = r.ket == Ket::tuChoi        ? ngon_ngu::tr(QStringLiteral("Not saved"))
             : r.ket == Ket::truocXong   ? ghi_phong::tieuDeTruocXong()
             : r.ket == Ket::truocChuaRo ? ghi_phong::tieuDeTruocChuaRo()
                                         : ghi_phong::tieuDeChuaRo();
    loi = r.ket == Ket::tuChoi        ? loi_api::loiDeHieu(r.loi).thongBao()
          : r.ket == Ket::truocXong   ? ghi_phong::chuTruocXong()
          : r.ket == Ket::truocChuaRo ? ghi_phong::chuTruocChuaRo()
                                      : ghi_phong::chuChuaRo();
    break;
  }
  if (!posted.isEmpty() || coDoi) {
    NhoFolio::xoa();
    if (goiLai.khiDoi) goiLai.khiDoi();
  }
  // The bill after the posting: the panel's reload, else a load of its own when the kitchen
  // needs the new charge ids.
  std::optional<Folio> moi;
  if (conHien()) {
    auto reload = self->tai();
    co_await reload;
    if (conHien()) moi = self->folio_;
  }
  bool coBep = false;
  for (const DongThemPhi& d : posted) coBep = coBep || d.bep.has_value();
  if (!conHien() && coBep) {
    try {
      auto load = NhoFolio::nap(api, id);
      const Json d = co_await load;
      moi = Folio::tuJson(d);
    } catch (...) {
      // The kitchen items go without their charge ids.
    }
  }
  if (loi) {
    QString text = *loi;
    // Only a refusal says that the rest were not added.
    if (!posted.isEmpty())
      text = ngon_ngu::tr(laTuChoi ? QStringLiteral("{0} of {1} items were added to the room bill. The rest were not:")
                                   : QStringLiteral("{0} of {1} items were added to the room bill. The next one:"),
                          {posted.size(), kq->dong.size()}) +
             QStringLiteral("\n") + *loi;
    if (conHien()) {
      auto bao = self->baoHop(*tieuDe, text);
      co_await bao;
    } else if (goiLai.tin) {
      goiLai.tin(*tieuDe + QStringLiteral(" — ") + text.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
  }
  const QList<MonBepPhong> items = ghepPhi(posted, idCu, moi.value_or(Folio()));
  if (!kq->bep || items.isEmpty()) co_return;
  const std::optional<Folio> folio = moi ? moi : truoc;
  if (conHien() && self->folio_) {
    auto send = self->guiBep(items);
    co_await send;
  } else if (folio) {
    auto send = inBepVaGhi(goiLai, id, *folio, items);
    const std::optional<KetQuaBepPhong> r = co_await send;
    if (goiLai.tin)
      goiLai.tin(r ? tieuDeBepLoi(folio->phong, r->khongRo) : ngon_ngu::tr(QStringLiteral("Sent to the kitchen — room {0}"), {folio->phong}));
  } else {
    // No bill to print from: kept as failed, to be printed from the badge.
    BepLoiPhong::ghiVao(bepLoi, id, [&](const QList<MonBepPhong>& cu) { return boCacMon(cu, items) + items; });
  }
}

QCoro::Task<std::optional<KetQuaBepPhong>> FolioPhong::inBepVaGhi(GoiLai goiLai, qint64 stayId, Folio folio,
                                                                  QList<MonBepPhong> items) {
  // The list of the store the print starts in: a store switch meanwhile does not move its
  // failed items into the store signed in since.
  const std::shared_ptr<BepLoiPhong::Ds> ds = BepLoiPhong::hienTai();
  std::optional<KetQuaBepPhong> kq;
  if (goiLai.inBepPhong) {
    auto job = goiLai.inBepPhong(folio, items);
    kq = co_await job;
  } else {
    kq = KetQuaBepPhong{items, {}, QString()};
  }
  const QList<MonBepPhong> failed = kq ? kq->hong : QList<MonBepPhong>();
  BepLoiPhong::ghiVao(ds, stayId, [&](const QList<MonBepPhong>& cu) { return boCacMon(cu, items) + failed; });
  co_return kq;
}

QCoro::Task<> FolioPhong::guiBep(QList<MonBepPhong> items) {
  QPointer<FolioPhong> self(this);
  if (!folio_ || !goiLai_.inBepPhong) co_return;
  const Folio folio = *folio_;
  const QString room = folio.phong;
  const qint64 id = stayId_;
  const GoiLai goiLai = goiLai_;
  while (!items.isEmpty() && self && self->hien_) {
    // The store is written whether or not the panel is still there when the printing ends.
    auto job = inBepVaGhi(goiLai, id, folio, items);
    const std::optional<KetQuaBepPhong> kq = co_await job;
    if (!self || !self->hien_) {
      if (goiLai.tin)
        goiLai.tin(kq ? tieuDeBepLoi(room, kq->khongRo) : ngon_ngu::tr(QStringLiteral("Sent to the kitchen — room {0}"), {room}));
      co_return;
    }
    emit doi();
    if (!kq) {
      if (goiLai.tin) goiLai.tin(ngon_ngu::tr(QStringLiteral("Sent to the kitchen — room {0}"), {room}));
      co_return;
    }
    const QList<MonBepPhong> failed = kq->hong;
    QList<std::pair<QString, QString>> luaChon;
    if (!kq->lai.isEmpty()) luaChon.append({QStringLiteral("lai"), QStringLiteral("Print again")});
    if (!failed.isEmpty()) luaChon.append({QStringLiteral("tay"), QStringLiteral("Told the kitchen")});
    if (!hop.chon) co_return;
    auto ask = hop.chon(tieuDeBepLoi(room, kq->khongRo), kq->loi, luaChon);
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
  const bool khongRo = coKhongRo(items);
  const QString title = folio_ ? tieuDeBepLoi(folio_->phong, khongRo)
                        : khongRo ? ngon_ngu::tr(QStringLiteral("The kitchen may not have these items"))
                                  : ngon_ngu::tr(QStringLiteral("Items did not reach the kitchen"));
  QString body = dongCacMon(items);
  if (khongRo)
    body += QStringLiteral("\n\n") +
            ngon_ngu::tr(QStringLiteral(
                "Ask the kitchen whether the ticket came out before printing again: if it did, tap \"Told the kitchen\"."));
  const QList<std::pair<QString, QString>> luaChon{{QStringLiteral("lai"), QStringLiteral("Print again")},
                                                   {QStringLiteral("tay"), QStringLiteral("Told the kitchen")}};
  auto ask = hop.chon(title, body, luaChon);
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
  // Items a printer may have printed are not said to have no ticket.
  const QString text =
      (coKhongRo(items)
           ? ngon_ngu::tr(QStringLiteral(
                 "Mark these items as sent to the kitchen. Only do this once the kitchen has the ticket or was told in person."))
           : ngon_ngu::tr(QStringLiteral(
                 "Mark these items as sent to the kitchen without a ticket. Only do this after telling the kitchen in person."))) +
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
