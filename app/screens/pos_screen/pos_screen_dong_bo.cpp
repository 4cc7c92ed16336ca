// The synchronisation dialogs of the sales screen: "Sync setup" (the push period),
// "Synchronize everything" with its result, and the status dialog ("Statistics"). The rows are
// made by order/so_lieu_dong_bo; this file gathers the numbers and draws them.
#include <algorithm>

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/loi_api.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "lan/noi_lan_ban.h"
#include "order/ban_mo.h"
#include "order/man_hinh_ban.h"
#include "order/so_lieu_dong_bo.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/anh_mon.h"
#include "sync/cau_hinh_quan.h"
#include "sync/sync_service.h"

using bieu_tuong::Ma;

namespace {

// The screen went while "Synchronize everything" waited: the steps stop.
struct ManHinhDaDi {};

// Orange for values that warn and for records still waiting; the green below stands for a
// connection with nothing left to send.
QColor cam() { return QColor(0xFFFB8C00); }
QColor xanh() { return QColor(0xFF43A047); }

// The name a table is shown by: "Table N", this terminal's counter ticket "Counter", another
// terminal's "Counter N".
QString tenBan(qint64 so, std::optional<qint64> posNo) {
  // Numbers below kBanQuay are ordinary tables, the rest are counters. The terminal's own counter
  // is tested before the general form, so it shows without a number, while kBanQuay + 3 of another
  // terminal reads "Counter 3".
  if (so < man_hinh_ban::kBanQuay) return NgonNgu::dich("Table ") + QString::number(so);
  if (so == man_hinh_ban::banQuay(posNo)) return NgonNgu::dich("Counter");
  return NgonNgu::dich("Counter ") + QString::number(so - man_hinh_ban::kBanQuay);
}

// One line of the status dialog: label left, value right (bold and orange when it warns).
QWidget* dongTrangThai(const DongTrangThai& d) {
  auto* w = new QWidget();
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 4, 0, 4);
  l->addWidget(phan_tu::chu(d.nhan, 14, QFont::Normal, [] { return PosMau::chu70(); }), 1);
  Text* v = d.canhBao ? phan_tu::chu(d.giaTri, 14, QFont::Bold, [] { return cam(); })
                      : phan_tu::chu(d.giaTri, 14, QFont::Normal, [] { return PosMau::chu(); });
  v->setObjectName(QStringLiteral("giaTri"));
  v->setCanh(Qt::AlignRight | Qt::AlignVCenter);
  l->addWidget(v);
  return w;
}

// Used for the first fill and for each refresh, so it empties the column before adding rows;
// otherwise a refresh would append a second set.
void veTrangThai(QVBoxLayout* col, const QList<DongTrangThai>& rows) {
  bo_cuc::xoaHet(col);
  for (const DongTrangThai& d : rows) col->addWidget(dongTrangThai(d));
}

}  // namespace

// Reads the stored push period, offers the choices, and on OK saves the new one and restarts the
// timer with it. Without a database there is nowhere to keep the setting, so the dialog does not
// open.
QCoro::Task<> PosScreenState::caiDongBo() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  // Stays empty when nothing was stored or reading failed; chuKyHopThoai() turns either case into
  // a choice that the dialog can show.
  std::optional<QString> stored;
  try {
    auto job = db->getSetting(QString::fromLatin1(so_lieu_dong_bo::kKhoaChuKy));
    stored = co_await job;
  } catch (...) {
    app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("read the sync interval (the default is offered)"));
  }
  if (!self || !hien_) co_return;
  // The choice is shared between the dialog's callbacks and this coroutine, which reads it after
  // the dialog has gone. A local variable captured by reference would tie the widgets to this
  // frame.
  auto chon = std::make_shared<int>(so_lieu_dong_bo::chuKyHopThoai(stored));
  auto ask = dialog(QStringLiteral("Sync setup"), [chon]() -> QWidget* {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("caiDongBo"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    Text* dau = phan_tu::chu(QStringLiteral("Send paid invoices and logs to the server every"), 15, QFont::Normal,
                             [] { return PosMau::chu70(); });
    dau->setXuongDong(true);
    col->addWidget(dau);
    // All the radio icons, so that a tap can repaint the whole group: one icon gains the mark and
    // another loses it. The guarded pointers skip icons that no longer exist.
    auto icons = std::make_shared<QList<QPointer<QWidget>>>();
    for (int giay : so_lieu_dong_bo::kChon) {
      auto* hang = new QWidget();
      auto* r = new QHBoxLayout(hang);
      r->setContentsMargins(8, 8, 8, 8);
      r->setSpacing(10);
      // Shape and colour are functions of the shared choice, evaluated when asked for, so changing
      // *chon and repainting is enough; no icon stores a state of its own.
      auto* icon = new phan_tu::IconVe([chon, giay] { return *chon == giay ? Ma::radioChon : Ma::radioTrong; },
                                       [chon, giay] { return *chon == giay ? PosMau::accent() : PosMau::chu54(); }, 22);
      icons->append(icon);
      r->addWidget(icon);
      r->addWidget(phan_tu::chu(ngon_ngu::tr("{0} seconds", {giay}), 15, QFont::Normal, [] { return PosMau::chu(); }), 1);
      NutBam* b = phan_tu::nutBam(hang, [chon, giay, icons] {
        *chon = giay;
        for (const QPointer<QWidget>& i : *icons)
          if (i) i->update();
      }, 10, 0.6);
      b->setObjectName(QStringLiteral("chon%1").arg(giay));
      col->addWidget(b);
    }
    Text* goiY = phan_tu::chu(QStringLiteral("Changes made on the web (prices, items, accounts) are checked every minute."),
                              12, QFont::Normal, [] { return PosMau::chu54(); });
    goiY->setXuongDong(true);
    col->addWidget(goiY);
    box->setMinimumWidth(380);
    return box;
  });
  const std::optional<bool> ok = co_await ask;
  // Cancelling and closing without an answer end here alike. Until now just the shared number has
  // changed, so nothing has to be restored.
  if (!self || ok != true) co_return;
  const int giay = *chon;
  // Saved before the timer is touched: if writing fails, the exception leaves the method and the
  // old period keeps running, in step with what is stored.
  auto save = db->setSetting(QString::fromLatin1(so_lieu_dong_bo::kKhoaChuKy), QString::number(giay));
  co_await save;
  // When the screen has gone during the save, the setting is kept but the timer is not restarted
  // from here.
  if (!self || !hien_) co_return;
  henDaySau(giay);
  snack(QStringLiteral("Saved."));
}

// Gathers the numbers for the status dialog into one struct and lets so_lieu_dong_bo make the
// rows. What belongs to the screen or the session is read before the first wait, so nothing of the
// state is touched after a suspension.
QCoro::Task<QList<DongTrangThai>> PosScreenState::soLieuDongBo() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  const Session* s = phien();
  SoLieuVao v;
  v.banChuaDay = cac().chuaDay.size();
  v.banDangMo = soBanDangMo();
  // Without a finished image download the two fields keep their defaults.
  if (const AnhMon* anh = app::anhMon(); anh && anh->ketQuaCuoi()) {
    v.anhConLai = anh->ketQuaCuoi()->soConLai;
    v.anhBiDung = anh->ketQuaCuoi()->biDung;
  }
  // The store-LAN backlog only with a table sync.
  if (noiLan && noiLan->coDongBo()) v.lanChuaLen = noiLan->soChuaLen();
  auto lines = soDongSoDen();  // read on the journal's worker, awaited last
  // A missing id becomes empty text. Business 7 at location 3 gives the key
  // "sync.lastSync.catalog.7.3"; without a session both places are empty and the key ends in two
  // dots.
  const auto id = [](std::optional<qint64> x) { return x ? QString::number(*x) : QString(); };
  const QString khoaMon = QStringLiteral("sync.lastSync.catalog.") + id(s ? s->businessId() : std::nullopt) +
                          QLatin1Char('.') + id(s ? s->locationId() : std::nullopt);
  if (db) {
    // One try covers the three queries, so a failure in a later one keeps the values already read.
    try {
      auto counts = db->thongKeHangDoi();
      const QMap<QString, qint64> n = co_await counts;
      // A status with no rows is absent from the map, and value() then returns 0.
      v.choGui = n.value(QStringLiteral("PENDING"));
      v.loiGui = n.value(QStringLiteral("FAILED"));
      auto mon = db->getSetting(khoaMon);
      v.capNhatMon = co_await mon;
      auto last = db->lanDayCuoi();
      v.lanDayCuoi = co_await last;
    } catch (...) {
      // What could not be counted shows as nothing pending.
    }
  }
  // Awaited outside the database block, so this count is filled in even when there is no database
  // or its queries failed.
  v.soDen = co_await lines;
  co_return so_lieu_dong_bo::soLieuDongBo(v);
}

// Shows the synchronisation status after a permission check. The numbers are gathered before the
// dialog opens, so it appears already filled.
QCoro::Task<> PosScreenState::statistics() {
  QPointer<PosScreenState> self(this);
  {
    auto allowed = choPhep(caiDatQuan.xemBaoCao(), QStringLiteral("view reports"));
    if (!co_await allowed || !self) co_return;
  }
  QList<DongTrangThai> rows;
  {
    auto job = soLieuDongBo();
    rows = co_await job;
  }
  if (!self || !hien_) co_return;
  auto dialogJob = mo_nhanh::hopThoai(
      [self, rows](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("thongKe"));
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        auto* head = new QHBoxLayout();
        head->setSpacing(10);
        // The connection state as the band and the lamp show it: red while the back end is not
        // reached, orange while records wait, else green.
        const bool mat = self && !self->coMang;
        // The icon's shape is picked once, when the dialog is built, while its colour comes from a
        // function that looks at the state each time it is called.
        head->addWidget(phan_tu::icon(mat ? Ma::matMang : Ma::mang,
                                      [self] {
                                        // No connection outranks waiting records: with both, the
                                        // icon is red and not orange.
                                        if (self && !self->coMang) return PosMau::loi();
                                        return self && self->soChuaLen != 0 ? cam() : xanh();
                                      },
                                      26));
        head->addWidget(phan_tu::chu(QStringLiteral("Vantiro POS"), 19, QFont::Bold, [] { return PosMau::chu(); }), 1);
        head->addWidget(phan_tu::nutChu(QStringLiteral("Close"), false, [content] { mo_nhanh::dong(content); }));
        col->addLayout(head);
        auto* list = new QWidget();
        list->setObjectName(QStringLiteral("dongThongKe"));
        auto* rowsCol = new QVBoxLayout(list);
        rowsCol->setContentsMargins(0, 0, 0, 0);
        rowsCol->setSpacing(0);
        veTrangThai(rowsCol, rows);
        col->addWidget(list);
        // Refresh: upload, push the pending tables, count again and redraw the rows.
        QPointer<QWidget> listPtr(list);
        auto* refresh = new QWidget();
        auto* rr = new QHBoxLayout(refresh);
        rr->setContentsMargins(14, 8, 14, 8);
        rr->setSpacing(8);
        rr->addWidget(phan_tu::icon(Ma::lamMoi, [] { return PosMau::accent(); }, 20));
        rr->addWidget(phan_tu::chu(QStringLiteral("Refresh"), 15, QFont::DemiBold, [] { return PosMau::accent(); }));
        // The button captures the list through a guarded pointer and its layout as a plain one.
        // The layout belongs to the list, so testing the list is enough to know that the layout
        // can still be used.
        NutBam* nut = phan_tu::nutBam(refresh, [self, listPtr, rowsCol] {
          // Called on the spot with its captures passed as parameters. They are copied into the
          // coroutine frame, so the work can go on after the dialog and this lambda object are
          // destroyed.
          app::chayNen([](QPointer<PosScreenState> s, QPointer<QWidget> l, QVBoxLayout* c) -> QCoro::Task<> {
            if (!s) co_return;
            if (const std::shared_ptr<SyncService> sync = app::sync()) {
              try {
                auto push = sync->pushOutbox();
                co_await push;
              } catch (...) {
                // The list below shows what is still unsent.
              }
            }
            if (!s) co_return;
            // A copy, since pushing a table can change the live list while the loop is suspended.
            const QList<qint64> cho = s->cac().chuaDay;
            for (qint64 so : cho) {
              auto day = s->dayBanDangMo(so);
              co_await day;
              if (!s) co_return;
            }
            auto job = s->soLieuDongBo();
            const QList<DongTrangThai> moi = co_await job;
            // The dialog may have been closed during the upload; the sending is complete all the
            // same, and just the redraw is dropped.
            if (l) veTrangThai(c, moi);
          }(self, listPtr, rowsCol));
        }, 12, 0.8);
        nut->setObjectName(QStringLiteral("Refresh"));
        auto* bar = new QHBoxLayout();
        bar->addStretch();
        bar->addWidget(nut);
        col->addLayout(bar);
        QWidget* box = phan_tu::hopTron(content);
        box->setMaximumWidth(540);
        box->setMinimumWidth(440);
        return box;
      },
      screen_, true);
  co_await dialogJob;
}

// Runs the full synchronisation behind a progress dialog and then shows its result. The steps fill
// a DongBoVao, which is turned into result lines; an error on the way is turned into a result as
// well. After each wait the steps check that the state still exists before using it.
QCoro::Task<> PosScreenState::syncNow() {
  QPointer<PosScreenState> self(this);
  if (!hien_) co_return;
  // The progress dialog, which a tap outside does not close.
  auto progressLayer = std::make_shared<QPointer<mo_nhanh::LopHop>>();
  // The task is started here and awaited near the end, so the dialog is up while the steps run.
  // Its layer is handed out through a shared guarded pointer, which becomes null if the user
  // closes the dialog first.
  auto progress = mo_nhanh::hopThoai(
      [progressLayer](mo_nhanh::LopHop* layer) -> QWidget* {
        *progressLayer = layer;
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("dangDongBo"));
        auto* r = new QHBoxLayout(content);
        r->setContentsMargins(0, 4, 0, 4);
        r->setSpacing(14);
        r->addWidget(new VongXoay(PosMau::accent(), 28));
        r->addWidget(phan_tu::chu(QStringLiteral("Synchronizing data…"), 16, QFont::DemiBold, [] { return PosMau::chu(); }), 1);
        // The sync goes on behind it, however long the network takes; its result still comes.
        auto* dong = phan_tu::nutChu(QStringLiteral("Close"), false, [content] { mo_nhanh::dong(content); });
        dong->setObjectName(QStringLiteral("dongDongBo"));
        r->addWidget(dong);
        return phan_tu::hopTron(content);
      },
      screen_, false);

  KetQuaDongBo kq;
  // Compared with coMang at the end: if the two differ, a poll is started to bring the connection
  // display up to date.
  bool toiMayChu = true;  // the sync reached the back end (its result counts as an answer)
  try {
    const std::shared_ptr<AppDb> db = app::db();
    const std::shared_ptr<SyncService> sync = app::sync();
    DongBoVao v;
    // a.-b. Failed rows due at once, then the upload (after the one running, if any).
    if (db) {
      // Has to come before the upload: failed rows still waiting for their retry time would
      // otherwise not be due when the push selects its rows.
      auto due = db->thuLaiNgay();
      co_await due;
    }
    if (sync) {
      auto push = sync->dayVaCho();
      const KetQuaDay r = co_await push;
      v.done = r.done;
      v.failed = r.failed;
    }
    // Thrown instead of returning, so that each step leaves through the same exit: the progress
    // dialog is closed and awaited before the method ends.
    if (!self) throw ManHinhDaDi();
    // c. The tables whose draft push failed, one after another.
    const QList<qint64> cho = cac().chuaDay;
    for (qint64 so : cho) {
      auto day = dayBanDangMo(so);
      co_await day;
      if (!self) throw ManHinhDaDi();
    }
    // d. The store configuration, reloaded when keys changed here.
    if (const std::shared_ptr<CauHinhQuan> cauHinh = app::cauHinh()) {
      auto job = cauHinh->dongBo();
      const QStringList keys = co_await job;
      if (!self) throw ManHinhDaDi();
      v.soKhoaDoi = keys.size();
      // With no changed keys, the settings already in use are current and are not read from disk
      // again.
      if (!keys.isEmpty()) {
        auto reload = napCauHinhTuDia();
        co_await reload;
        if (!self) throw ManHinhDaDi();
      }
    }
    // e.-f. The catalog (after the download running, if any), then the screen's catalog from
    //       the local tables.
    if (sync) {
      auto pull = sync->keoVaCho();
      const KetQuaKeo k = co_await pull;
      v.mon = k.mon;
      v.bienThe = k.bienThe;
      v.khach = k.khach;
    }
    if (!self) throw ManHinhDaDi();
    {
      // Runs whether or not the pull brought anything, and without a sync service too, so the
      // screen ends up matching the local tables.
      auto load = loadReal();
      co_await load;
      if (!self) throw ManHinhDaDi();
    }
    // g.-h. The counts.
    {
      // Comes after all the pushes, so the number shown on the screen reflects what they managed
      // to send.
      auto recount = capNhatChuaLen();
      co_await recount;
      if (!self) throw ManHinhDaDi();
    }
    if (sync) {
      auto unsent = sync->soHoaDonChuaLen();
      v.hoaDonChuaLen = co_await unsent;
      if (!self) throw ManHinhDaDi();
    }
    // Without a table sync on the store network these fields keep their defaults.
    if (noiLan && noiLan->coDongBo()) {
      v.lanChuaLen = noiLan->soChuaLen();
      v.loiLan = noiLan->loiCuoi();
    }
    // What is left.
    QList<qint64> pending = cac().chuaDay;
    // Sorting the copy lists the names in table order and puts the counters last, since their
    // numbers start at kBanQuay. The live list keeps its own order.
    std::sort(pending.begin(), pending.end());
    const std::optional<qint64> posNo = phien() ? phien()->posNo() : std::nullopt;
    for (qint64 so : pending) v.banChuaDay << tenBan(so, posNo);
    // The last push error is added just when tables are left over; with none pending, an old error
    // would mislead.
    if (!pending.isEmpty()) v.loiDay = banMo->loiDay().value_or(QString());
    // The reasons are looked up when invoices remain unsent, and each stored error is converted to
    // a readable sentence by cauLyDo().
    if (v.hoaDonChuaLen > 0 && db) {
      auto reasons = db->lyDoHoaDonLoi();
      const QList<LyDoLoi> ds = co_await reasons;
      for (const LyDoLoi& l : ds) v.lyDoHoaDon << qMakePair(l.so, SyncService::cauLyDo(l.loi));
    }
    kq = so_lieu_dong_bo::ketQua(v);
  } catch (const ManHinhDaDi&) {
  } catch (...) {
    // A cancellation is passed on to the caller and not presented to the user as a failed
    // synchronisation.
    if (app::laDaHuy(std::current_exception())) throw;
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    // An error may still be an answer from the server. The connection counts as missing just when
    // the error says that the server was not reached.
    toiMayChu = !e.khongToiMayChu();
    kq = so_lieu_dong_bo::ketQuaLoi(e.thongBao());
  }
  // The band and the lamp agree with what the sync found: a poll settles them at once.
  if (self && hien_ && toiMayChu != coMang) app::chayNen(pollWebOrders());
  // The progress goes, then the result.
  if (*progressLayer) (*progressLayer)->dong();
  // Waits until the progress dialog has really closed, so the two dialogs do not overlap. If the
  // user closed it earlier, this continues at once.
  co_await progress;
  if (!self || !hien_) co_return;
  // The result is captured by value, so the dialog's builder does not depend on this coroutine's
  // variables.
  auto result = mo_nhanh::hopThoai(
      [kq](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("ketQuaDongBo"));
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        Text* t = phan_tu::chu(kq.tieuDe, 19, QFont::Bold, [] { return PosMau::chu(); });
        t->setObjectName(QStringLiteral("tieuDe"));
        col->addWidget(t);
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const DongKetQua& d : kq.dong) {
          // Long values go on a wrapped line of their own under the label. A value of 40
          // characters still shares the row with its label; one of 41 does not.
          if (d.giaTri.size() > 40) {
            rows->addWidget(phan_tu::chu(d.nhan, 12, QFont::Normal, [] { return PosMau::chu54(); }));
            Text* val = phan_tu::chu(d.giaTri, 13, QFont::Normal, [] { return PosMau::chu(); });
            val->setXuongDong(true);
            rows->addWidget(val);
          } else {
            auto* w = new QWidget();
            auto* l = new QHBoxLayout(w);
            l->setContentsMargins(0, 2, 0, 2);
            l->addWidget(phan_tu::chu(d.nhan, 13, QFont::Normal, [] { return PosMau::chu54(); }), 1);
            Text* val = phan_tu::chu(d.giaTri, 13, QFont::DemiBold, [] { return PosMau::chu(); });
            val->setCanh(Qt::AlignRight | Qt::AlignVCenter);
            l->addWidget(val);
            rows->addWidget(w);
          }
        }
        // Takes up spare height, so that a short list stays at the top instead of being spread
        // out.
        rows->addStretch();
        auto* scroll = new QScrollArea();
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the dialog box show through the scroll area, which would otherwise paint its own
        // background.
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setWidget(list);
        scroll->setFixedWidth(400);
        // Computed after all rows are in, because it depends on their height. A list 200 high
        // gives 204, so it fits without scrolling; one of 900 is held at 420 and scrolls.
        scroll->setMinimumHeight(std::min(list->sizeHint().height() + 4, 420));
        col->addWidget(scroll);
        auto* bar = new QHBoxLayout();
        bar->addStretch();
        bar->addWidget(phan_tu::nutChu(QStringLiteral("Close"), false, [content] { mo_nhanh::dong(content); }));
        col->addLayout(bar);
        return phan_tu::hopTron(content);
      },
      screen_, true);
  co_await result;
}
