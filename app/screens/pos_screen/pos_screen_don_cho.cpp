// The "Pending orders" tab of the sales screen: built once, its columns' rows replaced from the
// state on every redraw while the tab is shown (order/don_web computes the order, sources and
// waiting times; don_cho_view paints).
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "api/loi_api.h"
#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "base/money.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_do.h"
#include "order/ban_mo.h"
#include "order/don_tu_xa.h"
#include "order/don_web.h"
#include "order/man_hinh_ban.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/don_cho_view.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"

using bieu_tuong::Ma;

// Handles to the tab's widgets, filled by orderView() and read by veDonCho(), so that a redraw can
// replace rows and texts without building the tab again. The pointers are plain because the
// widgets belong to their Qt parents; this struct frees nothing.
struct PosScreenState::DonChoView {
  QWidget* goc = nullptr;
  QWidget* dai = nullptr;   // the not-yet-uploaded strip
  Text* daiChu = nullptr;
  // The index has a fixed meaning that both methods rely on: 0 is the counter, 1 the staff phones,
  // 2 the QR guests.
  CotDonCho* cot[3] = {};
};

// Builds the frame of the tab: the title row, the strip for unsent records and three columns
// without rows. The rows come from the next veDonCho(). The buttons and column callbacks start
// coroutines through chayNen(), so no click waits for the network.
QWidget* PosScreenState::orderView() {
  donCho_ = std::make_shared<DonChoView>();
  auto* root = new QWidget();
  root->setObjectName(QStringLiteral("orderView"));
  donCho_->goc = root;
  auto* col = new QVBoxLayout(root);
  col->setContentsMargins(10, 8, 10, 8);
  col->setSpacing(8);
  auto* dau = new QHBoxLayout();
  dau->addWidget(phan_tu::chu(QStringLiteral("Pending orders"), 18, QFont::Bold, [] { return PosMau::chu(); }), 1);
  NutBam* lamMoi = phan_tu::iconBtn(Ma::lamMoi, QStringLiteral("Check for new QR orders now"), [this] { app::chayNen(pollWebOrders()); });
  lamMoi->setObjectName(QStringLiteral("lamMoiDonWeb"));
  dau->addWidget(lamMoi);
  col->addLayout(dau);

  // What the back end does not hold yet.
  auto* dai = new QWidget();
  dai->setObjectName(QStringLiteral("daiChuaLen"));
  auto* dl = new QHBoxLayout(dai);
  dl->setContentsMargins(10, 6, 10, 6);
  auto* ic = new QLabel();
  bieu_tuong::datNhan(ic, Ma::taiLen, QColor(0xf5, 0x9e, 0x0b), 18);
  dl->addWidget(ic);
  // Created empty; veDonCho() writes the number of unsent records into it and hides the whole
  // strip while that number is zero.
  donCho_->daiChu = phan_tu::chu(QString(), 13, QFont::Bold, [] { return QColor(0xf5, 0x9e, 0x0b); });
  dl->addWidget(donCho_->daiChu, 1);
  Text* gui = phan_tu::chu(QStringLiteral("Send now"), 13, QFont::Bold, [] { return PosMau::accent(); });
  // The underline is set on a copy of the label's font, which keeps the size and weight given just
  // above.
  QFont f = gui->font();
  f.setUnderline(true);
  gui->setFont(f);
  NutBam* guiNgay = phan_tu::nutBam(gui, [this] { app::chayNen(guiChuaLen()); }, 6);
  guiNgay->setObjectName(QStringLiteral("Send now"));
  dl->addWidget(guiNgay);
  donCho_->dai = dai;
  col->addWidget(dai);

  auto* cots = new QHBoxLayout();
  cots->setSpacing(8);
  donCho_->cot[0] = new CotDonCho(int(Ma::mayTinhTien), QStringLiteral("At the counter"), [] { return PosMau::chu60(); });
  donCho_->cot[1] = new CotDonCho(int(Ma::dienThoai), QStringLiteral("Staff phones"), [] { return PosMau::accent(); });
  donCho_->cot[2] = new CotDonCho(int(Ma::maQr), QStringLiteral("QR guests"), [] { return QColor(0xff, 0x8a, 0x00); });
  for (int i = 0; i < 3; ++i) {
    CotDonCho* c = donCho_->cot[i];
    c->setObjectName(QStringLiteral("cotDon%1").arg(i));
    // The callbacks are stored in the columns and may be called later, so they hold a guarded
    // pointer and test it instead of relying on a raw this.
    QPointer<PosScreenState> self(this);
    c->ds()->onBan = [self](qint64 ban) {
      if (!self) return;
      // This coroutine captures nothing on purpose. Its parameters are copied into the coroutine
      // frame, whereas captures would live in the local lambda object, which is gone when onBan
      // returns while the task may still be suspended.
      auto job = [](QPointer<PosScreenState> s, qint64 b) -> QCoro::Task<> {
        auto allowed = s->duocVaoBan(b);
        // The permission check can suspend for a while, so both the state's existence and the
        // screen being shown are tested again before moving to the table.
        if (co_await allowed && s && s->hien_) s->denBan(b);
      };
      app::chayNen(job(self, ban));
    };
    c->ds()->onNhan = [self](const Json& rec) {
      if (self) app::chayNen(self->acceptWebOrder(rec));
    };
    c->ds()->onTuChoi = [self](const Json& rec) {
      if (self) app::chayNen(self->rejectWebOrder(rec));
    };
    cots->addWidget(c, 1);
  }
  // The stretch gives the columns all the height left by the title and the strip.
  col->addLayout(cots, 1);
  return root;
}

// Rebuilds all rows from the open tables and the waiting requests. Open tables are first spread
// over the columns by source; the QR column is then put together again as heading, requests, open
// tables. Returns early when the tab was not built yet or another tab is shown.
void PosScreenState::veDonCho() {
  if (!donCho_ || tabHienTai != man_hinh_ban::kDonCho) return;
  const QDateTime now = QDateTime::currentDateTime();
  // Local times are converted once each: the row's own opened time, today's bounds and now.
  const QDateTime nowUtc = now.toUTC();
  const qint64 homNay = now.date().startOfDay().toMSecsSinceEpoch();
  // The upper bound is the start of tomorrow rather than today plus 24 hours, since a day with a
  // clock change is shorter or longer.
  const qint64 ngayMai = now.date().addDays(1).startOfDay().toMSecsSinceEpoch();
  // Used for the age of the requests, whose times come in the records; the age of open tables is
  // measured with this device's own clock.
  const QDateTime mayChu = don_web::bayGioMayChu(donTuXa->gioMayChu, donTuXa->gioMayLucKeo, now);
  const CacBan& c = cac();
  const QList<qint64> mo = don_web::banMoTheoThuTu(c);
  const QSet<qint64> dangMo(mo.begin(), mo.end());
  QSet<qint64> coCho;
  // A request without a readable table number enters as -1, the same fallback that its own row
  // uses for m.ban below.
  for (const Json& rec : donTuXa->donWeb) coCho.insert(don_web::soNguyen(rec, "table_number").value_or(-1));

  std::vector<MucDonCho> cot[3];
  // Turns one open table into a row and appends it to the column of its source. The lookup result
  // is dereferenced at once, so ban must come from the list made from this same c.
  auto dong = [&](qint64 ban) {
    const DonBan& d = *c.tim(ban);
    const QSet<QString> nguon = d.code ? c.nguonTheoMa.value(*d.code) : QSet<QString>();
    MucDonCho m;
    m.kieu = MucDonCho::Kieu::dong;
    m.ban = ban;
    // Marks an open table for which a request is waiting. The request's row gets the same mark
    // through dangMo, so both rows of the pair stand out.
    m.nhay = coCho.contains(ban);
    // The order of the tests matters: a table that is both billed and being served shows the bill
    // icon.
    m.icon = d.daInBill ? QStringLiteral("hoadon") : d.serving ? QStringLiteral("phucvu") : QStringLiteral("ban");
    m.tieuDe = NgonNgu::dich(tenBanHien(ban)) + QStringLiteral(" — ") + d.code.value_or(QString());
    m.the = don_web::theNguon(nguon);
    m.moLuc = d.openedAt;
    if (d.openedAt) {
      const qint64 ms = d.openedAt->toMSecsSinceEpoch();
      m.moChu = NgonNgu::dich(ban_do::daMo(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), nowUtc));
      // Compares calendar days, not durations: a table opened at 23:50 and viewed at 00:10 is
      // marked although it is 20 minutes old. A time from tomorrow on is marked too.
      m.quaNgay = ms < homNay || ms >= ngayMai;
    }
    if (d.lines.isEmpty()) {
      m.dong2 = ngon_ngu::tr("Opened — no items yet");
    } else {
      // Counts pieces, not lines: a line of 2 and a line of 3 give "5 items".
      qint64 sl = 0;
      for (const CartLine& l : d.lines) sl += l.qty;
      m.dong2 = ngon_ngu::soNhieu(double(sl), "1 item", "{0} items");
      if (d.customer && !d.customer->isEmpty()) m.dong2 += QStringLiteral(" · ") + ky_tu_dieu_khien::coLap(*d.customer);
    }
    m.tien = tienHien(don_web::tongDong(d.lines)) + QLatin1Char(' ') + TyGia::goc;
    // Column 0 is the fallback, so a source that is neither QR nor staff is listed at the counter.
    const int k = int(don_web::nguonBan(nguon)) == int(don_web::NguonBan::qr) ? 2 : int(don_web::nguonBan(nguon)) == int(don_web::NguonBan::staff) ? 1 : 0;
    cot[k].push_back(std::move(m));
  };
  int soQr = 0;
  std::vector<MucDonCho> banQr;
  for (qint64 ban : mo) dong(ban);
  soQr = int(cot[2].size());
  // The QR tables are set aside so that the heading and the requests can go in front of them.
  // Their number was taken first, and the vector is cleared because a moved-from vector has no
  // guaranteed content.
  banQr = std::move(cot[2]);
  cot[2].clear();
  if (!donTuXa->donWeb.isEmpty()) {
    MucDonCho h;
    h.kieu = MucDonCho::Kieu::tieuDe;
    h.tieuDe = ngon_ngu::tr("🔔 Order requests waiting ({0})", {qint64(donTuXa->donWeb.size())});
    cot[2].push_back(std::move(h));
    for (const Json& rec : donTuXa->donWeb) {
      MucDonCho m;
      m.kieu = MucDonCho::Kieu::the;
      // The row carries the whole record, since accepting and rejecting take a record and not an
      // id.
      m.rec = rec;
      m.banGui = ky_tu_dieu_khien::coLap(don_web::chu(rec, "table_number"));
      m.ban = don_web::soNguyen(rec, "table_number").value_or(-1);
      m.khach = ky_tu_dieu_khien::coLap(don_web::tenNguoi(rec, "customer_name"));
      m.tien = tienHien(don_web::soThuc(rec, "total")) + QLatin1Char(' ') + TyGia::goc;
      m.banDangMo = dangMo.contains(m.ban);
      m.nhay = m.banDangMo;
      m.guiLuc = don_web::docNgayGio(doc_json::giaTri(rec, "created_at"));
      const qint64 phut = don_web::phutCho(m.guiLuc, mayChu);
      // A request without a readable time cannot be late, whatever phutCho() returned for it.
      m.tre = m.guiLuc && don_web::tre(phut);
      // Zero and negative minutes, as when the clocks disagree slightly, both read "just now".
      m.choChu = phut > 0 ? NgonNgu::dich(ban_do::khoangPhut(phut)) : ngon_ngu::tr("just now");
      const Json& items = doc_json::giaTri(rec, "items");
      // A record whose items are missing or not an array still gets its row, with no item lines.
      if (items.is_array())
        for (const Json& it : items) {
          // The guest's texts as isolated runs, so that they reorder neither the line nor each other.
          QString t = ky_tu_dieu_khien::coLap(don_web::chu(it, "qty").left(12)) + QStringLiteral("× ") +
                      ky_tu_dieu_khien::coLap(don_web::chu(it, "name").left(don_web::kChuToiDa));
          // The text is cut before it is isolated; cutting afterwards could remove the closing
          // mark of the isolated run.
          const QString note = don_web::chu(it, "note").trimmed().left(don_web::kChuToiDa);
          if (!note.isEmpty()) t += QStringLiteral(" (") + ky_tu_dieu_khien::coLap(note) + QLatin1Char(')');
          m.mon << t;
        }
      m.ghiChu = ky_tu_dieu_khien::coLap(don_web::chu(rec, "note").left(don_web::kChuToiDa));
      m.dangNhan = donTuXa->dangChapNhan(don_web::soNguyen(rec, "id").value_or(0));
      cot[2].push_back(std::move(m));
    }
  }
  for (MucDonCho& m : banQr) cot[2].push_back(std::move(m));
  // Taken before the vectors are moved away in the loop below. The heading is not counted: 3
  // requests and 2 open tables make 6 rows in the QR column but a count of 5.
  const int dem[3] = {int(cot[0].size()), int(cot[1].size()), soQr + int(donTuXa->donWeb.size())};
  for (int i = 0; i < 3; ++i) donCho_->cot[i]->datMuc(std::move(cot[i]), dem[i]);

  donCho_->dai->setVisible(soChuaLen > 0);
  if (soChuaLen > 0) {
    donCho_->daiChu->setText(ngon_ngu::soNhieuGoc(double(soChuaLen), "1 invoice/table not on the system — retrying automatically",
                                                         "{0} invoices/tables not on the system — retrying automatically"));
    const std::optional<QString>& loi = banMo->loiDay();
    // The last push error explains the strip when there is one; otherwise a general text is shown.
    donCho_->dai->setToolTip(loi && !loi->isEmpty() ? *loi
                                                    : NgonNgu::dich("Not uploaded yet. The device still holds everything and will retry."));
  }
}

// Sends what is still on the device: first the outbox, then the tables whose push failed, then a
// recount that feeds the strip. Messages need the screen to be shown, but the sending goes on
// while it is hidden, as long as the state exists.
QCoro::Task<> PosScreenState::guiChuaLen() {
  QPointer<PosScreenState> self(this);
  // Every step runs even when one fails; the count is always taken again.
  if (const std::shared_ptr<SyncService> sync = app::sync()) {
    try {
      auto push = sync->pushOutbox();
      const KetQuaDay r = co_await push;
      if (r.failed > 0 && self && self->hien_)
        self->snack(ngon_ngu::soNhieuGoc(double(r.failed), "1 record could not be uploaded — the device keeps it and retries",
                                         "{0} records could not be uploaded — the device keeps them and retries"));
    } catch (...) {
      // The failure is reported and then left behind, so the tables below get their turn.
      const LoiApi e = loi_api::loiDeHieu(std::current_exception());
      if (self && self->hien_) self->snack(ngon_ngu::tr("Upload failed: ") + NgonNgu::dich(e.thongBao()));
    }
  }
  if (!self) co_return;
  // A copy, because the live list can change while a push is suspended and the loop must not walk
  // a list that is being altered.
  const QList<qint64> ds = cac().chuaDay;
  for (qint64 ban : ds) {
    try {
      auto push = dayBanDangMo(ban);
      co_await push;
    } catch (...) {
      // The table stays in the unsent list; the count below shows it.
    }
    if (!self) co_return;
  }
  auto recount = capNhatChuaLen();
  co_await recount;
  // The recount is useful even on a hidden screen; just the redraw depends on it being shown.
  if (self && self->hien_) self->veLai();
}
