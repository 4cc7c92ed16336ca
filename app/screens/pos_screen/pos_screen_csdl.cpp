// The store file made anew: a damaged file was set aside (never deleted) and a new one made from
// what could still be read, the bill backup journal and, through the loaders, the store LAN and
// the back end. The cashier and the manager are told what happened and what was rebuilt; mid-day
// what the screen holds goes to the new file first.
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"

void PosScreenState::ngheDungLai() {
  connect(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai, this,
          [this](const QString& file) { app::chayNen(khiDungLai(file)); });
  app::chayNen(baoDungLai(std::nullopt));
}

QCoro::Task<> PosScreenState::khiDungLai(QString file) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db || !hien_) co_return;
  QString duong;
  try {
    auto where = db->duongDan();
    duong = co_await where;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("db"), QStringLiteral("the store file made anew, its path not read: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // Another store's file (a store switch under way): not this screen's.
  if (!self || QFileInfo(duong).absoluteFilePath() != QFileInfo(file).absoluteFilePath()) co_return;
  // Made anew while the screen was still taking up what the disk holds (its first reads met the
  // damage): it takes up the new file, and what it holds is not newer than the disk.
  const bool dangNap = !caNap_ || !caNap_->future().isFinished();
  if (dangNap) {
    auto ready = choCa();
    co_await ready;
    if (!self) co_return;
  }
  // What this screen holds is newer than what was read back: its open tables and its shift.
  std::optional<int> ban;
  if (BanMo* b = banMo; b && !dangNap) {
    auto job = b->ghiLaiHet();
    ban = co_await job;
    if (!self) co_return;
  }
  if (loiDocCa_) {
    // The shift could not be read from the damaged file: taken up from the new one, which the
    // rebuild gave the journal's summaries.
    loiDocCa_.reset();
    hoaDonTrongCa = TongHoaDonCa{};
    caTom_ = TongHoaDonCa{};
    caDen_ = 0;
    caChuaGop_ = 0;
    caNap_ = std::make_shared<QPromise<void>>();
    caNap_->start();
    auto job = napCa();
    co_await job;
    if (!self) co_return;
  } else if (!dangNap) {
    auto job = ghiLaiCa();
    co_await job;
    if (!self) co_return;
  }
  if (dangNap) {
    auto tell = baoDungLai(std::nullopt);
    co_await tell;
    co_return;
  }
  // The counters take the back end's last invoice numbers (the journal raised them to its own).
  try {
    auto job = dongBoSoHoaDon();
    co_await job;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("db"), QStringLiteral("the back end's last invoice numbers not read: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  auto tell = baoDungLai(ban);
  co_await tell;
}

QString PosScreenState::loiDungLai(const csdl_hong::DungLai& dl, std::optional<int> banGhiLai, bool quanLy) {
  const QString luc = QDateTime::fromMSecsSinceEpoch(dl.luc).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
  QStringList p;
  p << ngon_ngu::tr("The store file of this terminal was found damaged on {0}. It was set aside for support as {1} (nothing was deleted), and the terminal goes on with a new file made from what could still be read, the bill backup journal, the store LAN and the back end.",
                    {luc, dl.tepCu});
  p << ngon_ngu::tr("Kept from the damaged file: {0} open tables, {1} outbox records, {2} settings.",
                    {dl.cuu.value(QStringLiteral("open_orders")), dl.cuu.value(QStringLiteral("sync_queue")),
                     dl.cuu.value(QStringLiteral("app_settings"))});
  if (dl.soDen >= 0)
    p << ngon_ngu::tr("Sales queued again from the bill backup journal: {0} (the back end takes each sale once).", {dl.soDen});
  if (banGhiLai)
    p << ngon_ngu::tr("The open tables on this screen were written to the new file: {0}.", {*banGhiLai});
  else
    p << ngon_ngu::tr("Open tables that were lost come back from the store LAN or the back end.");
  p << (dl.coCa || banGhiLai ? ngon_ngu::tr("The shift was kept.")
                             : ngon_ngu::tr("The shift could not be read from the damaged file: a new one starts. Its earlier sales are in the bill backup journal and on the back end (Find invoice)."));
  p << ngon_ngu::tr("The menu is downloaded again.");
  p << (quanLy ? ngon_ngu::tr("Check the open tables and the shift. Support can read the damaged file.")
               : ngon_ngu::tr("Check the open tables and the shift, and tell your manager."));
  return p.join(QStringLiteral("\n\n"));
}

QCoro::Task<> PosScreenState::baoDungLai(std::optional<int> banGhiLai) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  std::optional<csdl_hong::DungLai> dl;
  try {
    auto job = db->getSetting(QString::fromLatin1(csdl_hong::kKhoa));
    dl = csdl_hong::DungLai::tuJson(co_await job);
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("db"), QStringLiteral("the record of the rebuild not read: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // Told once per rebuild on this screen; at a sign-in until a manager has read it.
  if (!self || !hien_ || !dl || dl->luc == daBaoDungLai_) co_return;
  if (dl->quanLyDaXem && !banGhiLai) co_return;
  daBaoDungLai_ = dl->luc;
  const Session* s = phien();
  const bool quanLy = s && s->laQuanLy();
  auto box = info(NgonNgu::dich("The store file was damaged"), loiDungLai(*dl, banGhiLai, quanLy));
  co_await box;
  if (!self || !quanLy || dl->quanLyDaXem) co_return;
  dl->quanLyDaXem = true;
  try {
    auto job = db->setSetting(QString::fromLatin1(csdl_hong::kKhoa), QString::fromStdString(dl->toJson().dump()));
    co_await job;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("db"), QStringLiteral("the rebuild's notice not marked as read: ") + QString::fromUtf8(e.what()));
  }
}
