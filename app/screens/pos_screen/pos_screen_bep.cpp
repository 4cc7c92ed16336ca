// The kitchen tickets of the sales screen: the state hands its tables to the kitchen unit
// (kitchen/bep_ban) through ChuBepManHinh and delegates the printing, the failure records, the
// web-order reports and the cancellation tickets to it.
#include <QPointer>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "kitchen/dinh_tuyen_bep.h"
#include "print/print_service.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "services/nhat_ky_don.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"

// The sales screen as the kitchen sees it.
class ChuBepManHinh : public QObject, public ChuBep {
 public:
  // The state is the QObject parent, so Qt deletes this adapter together with the state and nobody
  // else has to free it.
  explicit ChuBepManHinh(PosScreenState& s) : QObject(&s), s_(s) {}

  bool hien() const override { return s_.hien(); }
  qint64 banHienTai() const override { return s_.banHienTai; }
  // Hands out a copy, so the caller may keep it while the order changes; a table without an order
  // reads as an empty list.
  QList<CartLine> dong(qint64 ban) const override {
    const DonBan* d = s_.cac().tim(ban);
    return d ? d->lines : QList<CartLine>();
  }
  // Unlike dong, this points into the order itself, so edits show on the table at once. It is null
  // when the table has no order, and holds only while that order stays in place.
  QList<CartLine>* dongSua(qint64 ban) override {
    DonBan* d = s_.cac().tim(ban);
    return d ? &d->lines : nullptr;
  }
  // An empty string stands both for a table without an order and for an order that has no code
  // yet.
  QString maDon(qint64 ban) const override {
    const DonBan* d = s_.cac().tim(ban);
    return d ? d->code.value_or(QString()) : QString();
  }
  qint64 soKhach(qint64 ban) const override {
    const DonBan* d = s_.cac().tim(ban);
    return d ? d->guests.value_or(0) : 0;
  }
  QString khu(qint64 ban) const override { return dinh_tuyen_bep::khuCuaBan(s_.soDoBan, ban); }
  QString tenBanHien(qint64 ban) const override { return s_.tenBanHien(ban); }
  QString nhanVienIn() const override { return s_.phien() ? s_.phien()->nhanVienInDuoc() : QString(); }
  MauHoaDon mauPhieuBep() const override { return MauHoaDon::tuJson(s_.mauPhieuBep, true); }
  bool inTachBep() const override { return s_.caiDatQuan.inTachBep(); }
  int soLienBep() const override { return s_.caiDatQuan.soLienBep(); }
  // A reference to the screen's own field, so what the kitchen unit assigns here is what the
  // screen reads; banTtBep works the same way.
  PrintBtnState& ttBep() override { return s_.ttBep; }
  std::optional<qint64>& banTtBep() override { return s_.banTtBep; }
  void phucVu(qint64 ban) override { s_.cac().cua(ban).serving = true; }
  void capNhat(const std::function<void()>& f) override { s_.capNhat(f); }
  void veLai() override { s_.veLai(); }
  // Started in the background: the caller goes on before the save has finished.
  void luuBan(qint64 ban) override { app::chayNen(s_.luuBan(ban)); }
  void tin(const QString& text) override { s_.snack(text); }
  // Gives nullopt when the dialog closes without a value, so that a dismissal can be told from a
  // pressed button.
  QCoro::Task<std::optional<QString>> hopBepHong(QString title, QString body) override {
    auto job = mo_nhanh::hopThoai(
        [title, body](mo_nhanh::LopHop*) {
          return phan_tu::hopThongTinViec(title, body, QStringLiteral("Told the kitchen"), QStringLiteral("tay"));
        },
        s_.screen_, true);
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    co_return r->toString();
  }
  QCoro::Task<bool> xacNhan(QString title, QString text) override {
    auto job = s_.dialog(title, [text]() -> QWidget* {
      Text* t = phan_tu::chu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
      t->setObjectName(QStringLiteral("noiDung"));
      t->setXuongDong(true);
      t->setMinimumWidth(380);
      return t;
    });
    const std::optional<bool> ok = co_await job;
    // A dialog closed without an answer counts as a no.
    co_return ok.value_or(false);
  }
  QCoro::Task<> thongTin(QString title, QString text) override { return s_.info(std::move(title), std::move(text)); }
  void ghiLog(QString action, std::optional<QString> newValue, Json meta) override {
    nhat_ky_don::ChiTiet ct;
    ct.newV = std::move(newValue);
    ct.meta = std::move(meta);
    s_.logKhongCho(std::move(action), std::move(ct));
  }
  // Table, order code, location and log context are fixed when this is called, not when the entry
  // is written. The returned function does not capture this object, so a print that ends after the
  // screen has gone can still be logged.
  GhiLogIn ghiLogIn(qint64 ban, QString maDon) override {
    nhat_ky_don::BoiCanh bc = s_.boiCanhLog();
    const Session* phien = s_.phien();
    const std::optional<qint64> viTri = phien ? phien->locationId() : std::nullopt;
    // Held weakly, so that a pending log function does not keep the store open by itself.
    const std::weak_ptr<AppDb> dbNay = app::db();
    return [bc, viTri, dbNay, ban, maDon](QString action, Json meta, std::shared_ptr<AppDb> db) mutable {
      nhat_ky_don::ChiTiet ct;
      ct.ban = ban;
      if (!maDon.isEmpty()) ct.maDon = maDon;
      ct.meta = std::move(meta);
      // The context is reused for each entry, so its time is set afresh here; that change is why
      // the lambda is mutable.
      bc.luc = QDateTime::currentDateTime();
      // A store given by the caller wins; the one noted above is only the fallback, and lock()
      // gives null once it is gone.
      if (!db) db = dbNay.lock();
      app::chayNen(nhat_ky_don::ghiKhongCho(std::move(db), viTri, nhat_ky_don::banGhi(action, ct, bc)));
    };
  }
  bool banDaNap() const override { return s_.banDaNap_; }
  void dayLogNgay() override {
    // The service goes in as a parameter, not as a capture: the coroutine's frame keeps its
    // parameters, while the captures of this temporary lambda would be destroyed at its first
    // suspension.
    if (const std::shared_ptr<SyncService> sync = app::sync())
      app::chayNen([](std::shared_ptr<SyncService> s) -> QCoro::Task<> {
        auto job = s->pushOrderLogsNow();
        co_await job;
      }(sync));
  }

 private:
  PosScreenState& s_;
};

void PosScreenState::taoBep() {
  BepBan::PhuThuoc pt;
  // Looked up at each call, so the kitchen unit gets the store that is current then.
  pt.db = [] { return app::db(); };
  pt.guiBao = [](qint64 id, QString tt, std::optional<QString> loi) -> QCoro::Task<> {
    PosApi* api = app::api();
    // Thrown inside the coroutine, so it reaches the caller where the task is awaited, as a failed
    // request would.
    if (!api) throw PosApiException(QStringLiteral("OFFLINE"), QStringLiteral("no back end"));
    auto job = api->baoBepWebOrder(QString::number(id), std::move(tt), std::move(loi));
    co_await job;
  };
  auto* chu = new ChuBepManHinh(*this);
  bep = new BepBan(*chu, std::move(pt), chu);
}

QCoro::Task<> PosScreenState::printKitchen(std::optional<qint64> ban, std::optional<QSet<QString>> chiUid,
                                           std::optional<QString> nhanVien, std::optional<qint64> webOrderId,
                                           std::function<void()> daBiet) {
  QPointer<BepBan> k(bep);
  if (!k) {
    // Without a kitchen unit there is nothing to print, yet daBiet is still called so that whoever
    // waits for it can go on.
    if (daBiet) daBiet();
    co_return;
  }
  auto job = k->printKitchen(ban, std::move(chiUid), std::move(nhanVien), webOrderId, std::move(daBiet));
  co_await job;
}

// Until taoBep has made the unit, this and the queries below answer with neutral values: idle, an
// empty list or false.
PrintBtnState PosScreenState::nutBepCua(qint64 ban) const { return bep ? bep->trangThaiNut(ban) : PrintBtnState::idle; }

PrintBtnState PosScreenState::kitchTt() const { return nutBepCua(banHienTai); }

QList<CartLine> PosScreenState::monBepLoi(qint64 ban) const { return bep ? bep->monBepLoi(ban) : QList<CartLine>(); }

bool PosScreenState::dongBepLoi(qint64 ban, const QString& uid) const { return bep && bep->dongBepLoi(ban, uid); }

bool PosScreenState::bepKhongRo(qint64 ban) const { return bep && bep->bepKhongRo(ban); }

void PosScreenState::baoHuyBep(qint64 ban, const CartLine& line, qint64 sl) {
  if (bep) bep->baoHuyBep(ban, line, sl);
}

QCoro::Task<> PosScreenState::xetBepLoi() {
  QPointer<BepBan> k(bep);
  if (!k) co_return;
  auto job = k->xetBepLoi();
  co_await job;
}

QCoro::Task<> PosScreenState::dayBaoBep() {
  QPointer<BepBan> k(bep);
  if (!k) co_return;
  auto job = k->dayBaoBep();
  co_await job;
}
