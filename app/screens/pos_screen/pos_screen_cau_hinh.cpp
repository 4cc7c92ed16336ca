// The store configuration the sales screen edits: the favourite groups ("Edit favourites") and
// the table layout ("Edit table layout"). Each result is stored locally and put in force at once;
// its push to the chain runs on its own (a failed push stays marked for the next one), so that a
// second edit always starts from the first one's result.
#include <QPointer>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "base/nhat_ky_app.h"
#include "order/ban_mo.h"
#include "order/sua_nhom_yeu_thich.h"
#include "order/sua_so_do_ban.h"
#include "screens/nhom_yeu_thich/nhom_yeu_thich.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/so_do_ban/so_do_ban.h"
#include "services/toan_cuc.h"
#include "sync/cau_hinh_quan.h"

namespace {

// Stores a configuration document marked unpushed, then starts its push without waiting.
QCoro::Task<> luuCauHinh(QString key, QString text) {
  if (const std::shared_ptr<CauHinhQuan> cauHinh = app::cauHinh()) {
    try {
      auto save = cauHinh->luu(key, text);
      co_await save;
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("pos"), QStringLiteral("could not store ") + key + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    app::chayNen(cauHinh->dayNgam());
    co_return;
  }
  // Without the configuration sync (no back end set up) the document is kept locally, unpushed.
  if (const std::shared_ptr<AppDb> db = app::db()) {
    try {
      auto w1 = db->setSetting(key, text);
      co_await w1;
      auto w2 = db->setSetting(CauHinhQuan::banCua(key), QStringLiteral("1"));
      co_await w2;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("cau_hinh"), QStringLiteral("store the settings document"));
    }
  }
}

}  // namespace

QCoro::Task<> PosScreenState::suaYeuThich() {
  QPointer<PosScreenState> self(this);
  if (!catalogBan.coMonDeBan()) {
    auto shown = info(NgonNgu::dich("No product list yet"), NgonNgu::dich("Press Synchronize to pull the product list first, then set up groups."));
    co_await shown;
    co_return;
  }
  auto edit = nhom_yeu_thich::hienSuaNhomYeuThich(screen_, nhomYeuThich, SuaNhomYeuThich::tuCatalog(catalogBan.monTheoNhom));
  const std::optional<NhomYeuThich> kq = co_await edit;
  if (!self || !self->hien_ || !kq) co_return;
  auto save = luuCauHinh(QStringLiteral("mon_yeu_thich"), kq->sangJson());
  co_await save;
  if (!self || !self->hien_) co_return;
  self->capNhat([&] {
    ++self->lanSuaCauHinh;
    self->nhomYeuThich = *kq;
    self->apDungYeuThich();
    self->nhomDangChon = 0;
  });
  self->snack(kq->nhom.isEmpty() ? NgonNgu::dich("All groups removed")
                                 : QString::number(kq->nhom.size()) + NgonNgu::dich(" group(s) · ") + QString::number(kq->tongMon()) +
                                       NgonNgu::dich(" item(s) pinned"));
}

QCoro::Task<> PosScreenState::suaSoDoBan() {
  QPointer<PosScreenState> self(this);
  auto edit = so_do_ban::hienSuaSoDoBan(screen_, soDoBan);
  const std::optional<SoDoBan> moi = co_await edit;
  if (!self || !self->hien_ || !moi) co_return;
  // Tables with lines or an opening time that the new count would leave out refuse the save.
  QList<qint64> dangDung;
  for (auto it = self->cac().ban.cbegin(); it != self->cac().ban.cend(); ++it)
    if (!it->lines.isEmpty() || it->openedAt) dangDung << it.key();
  const QList<qint64> ngoai = sua_so_do_ban::banNgoai(dangDung, moi->soBan);
  if (!ngoai.isEmpty()) {
    auto shown = self->info(NgonNgu::dich("Layout not saved"), sua_so_do_ban::loiNgoai(ngoai, moi->soBan));
    co_await shown;
    co_return;
  }
  auto save = luuCauHinh(QStringLiteral("so_do_ban"), moi->sangJson());
  co_await save;
  if (!self || !self->hien_) co_return;
  self->capNhat([&] {
    ++self->lanSuaCauHinh;
    self->soDoBan = *moi;
    if (self->khuDangChon >= self->soDoBan.tenTab().size()) self->khuDangChon = 0;
  });
  self->snack(ngon_ngu::tr("Layout saved: {0} tables · {1} areas", {moi->soBan, moi->khu.size()}));
}
