// The store configuration the sales screen edits: the favourite groups ("Edit favourites") and
// the table layout ("Edit table layout"). Each result is put in force once it is stored locally;
// one that cannot be stored is reported ("Not saved: " and the reason) and changes nothing. The
// push to the chain runs on its own (a failed push stays marked for the next one), so that a
// second edit always starts from the first one's result.
#include <stdexcept>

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

// Stores a configuration document marked unpushed, then starts its push without waiting; raises
// when it cannot be stored here.
QCoro::Task<> luuCauHinh(QString key, QString text) {
  if (const std::shared_ptr<CauHinhQuan> cauHinh = app::cauHinh()) {
    auto save = cauHinh->luu(key, text);
    co_await save;
    app::chayNen(cauHinh->dayNgam());
    co_return;
  }
  // Without the configuration sync (no back end set up) the document is kept locally, unpushed.
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) throw std::runtime_error("the store configuration is not open");
  auto w1 = db->setSetting(key, text);
  co_await w1;
  auto w2 = db->setSetting(CauHinhQuan::banCua(key), QStringLiteral("1"));
  co_await w2;
}

// Stores the document; on a failure logs it and returns the message bar's text.
QCoro::Task<std::optional<QString>> luuHoacLoi(QString key, QString text) {
  QString lyDo;
  try {
    auto save = luuCauHinh(key, std::move(text));
    co_await save;
    co_return std::nullopt;
  } catch (const std::exception& e) {
    lyDo = QString::fromUtf8(e.what());
  } catch (...) {
    lyDo = QStringLiteral("unknown");
  }
  NhatKy::e(QStringLiteral("pos"), QStringLiteral("could not store ") + key + QStringLiteral(": ") + lyDo);
  co_return ngon_ngu::dien(QStringLiteral("Not saved: {0}"), {lyDo});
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
  auto save = luuHoacLoi(QStringLiteral("mon_yeu_thich"), kq->sangJson());
  const std::optional<QString> loi = co_await save;
  if (!self || !self->hien_) co_return;
  if (loi) {
    self->snack(*loi);
    co_return;
  }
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
  auto save = luuHoacLoi(QStringLiteral("so_do_ban"), moi->sangJson());
  const std::optional<QString> loi = co_await save;
  if (!self || !self->hien_) co_return;
  if (loi) {
    self->snack(*loi);
    co_return;
  }
  self->capNhat([&] {
    ++self->lanSuaCauHinh;
    self->soDoBan = *moi;
    if (self->khuDangChon >= self->soDoBan.tenTab().size()) self->khuDangChon = 0;
  });
  self->snack(ngon_ngu::tr("Layout saved: {0} · {1}", {ngon_ngu::soNhieu(double(moi->soBan), "1 table", "{0} tables"),
                                                       ngon_ngu::soNhieu(double(moi->khu.size()), "1 area", "{0} areas")}));
}
