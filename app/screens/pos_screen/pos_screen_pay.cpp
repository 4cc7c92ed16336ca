// Checkout from the sales screen: the table's values handed to the checkout unit (ThuBan) with
// the screen's dialogs and effects, the paid bill printed through the bill print, the start-up
// re-queue of the bill backup journal, and the printer-setting faults on the message bar.
#include <algorithm>

#include <QBoxLayout>
#include <QPointer>
#include <QTimer>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/ghi_dia.h"
#include "base/money.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/tong_don.h"
#include "lan/noi_lan_ban.h"
#include "payment/diem_khach.h"
#include "payment/so_den.h"
#include "payment/so_lieu_ca.h"
#include "payment/so_hoa_don.h"
#include "payment/thu_ban.h"
#include "payment/viec_the.h"
#include "print/in_bill.h"
#include "print/print_service.h"
#include "print/printer_config.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/payment/hop_thanh_toan.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/sync_service.h"

// The checkout's parts for the store signed in when the screen was set up.
struct PosScreenState::ThanhToanMay {
  std::shared_ptr<AppDb> db;
  std::shared_ptr<NoiLanBan> lan;  // the store server's numbering, held as long as the numbering
  std::unique_ptr<SoHoaDon> soHoaDon;
  std::unique_ptr<SoDen> soDen;
  std::unique_ptr<ThuBan> thu;
};

PosScreenState::ThanhToanMay& PosScreenState::thanhToan() {
  if (!thanhToan_) {
    auto m = std::make_shared<ThanhToanMay>();
    const Session* s = phien();
    m->lan = noiLan;
    m->soHoaDon = std::make_unique<SoHoaDon>(app::db(), s, app::api(), m->lan.get());
    QString folder;
    try {
      folder = app_db::thuMucDuLieu();
    } catch (const std::exception& e) {
      NhatKy::e(QStringLiteral("pos"), QStringLiteral("no data folder for the backup log: ") + QString::fromUtf8(e.what()));
    }
    if (!folder.isEmpty())
      m->soDen = std::make_unique<SoDen>(folder + QLatin1Char('/') +
                                         SoDen::tenTep(s ? s->businessId() : std::nullopt, s ? s->franchiseId() : std::nullopt));
    m->thu = std::make_unique<ThuBan>(*m->soHoaDon, m->soDen.get(), [] { return app::db(); }, s);
    m->thu->khoaCa = QString::fromLatin1(so_lieu_ca::kKhoaHoaDon);
    thanhToan_ = std::move(m);
  }
  return *thanhToan_;
}

DauVaoTong PosScreenState::dauVaoTong(qint64 ban) const {
  DauVaoTong v;
  v.vatQuan = DauVaoTong::vatCuaQuan(caiDatQuan);
  v.dsKhuyenMai = dsKhuyenMai;
  const DonBan* d = cac().tim(ban);
  if (!d) return v;
  v.lines = d->lines;
  v.discPct = d->disc.value_or(0);
  v.discAmt = d->discAmt.value_or(0);
  v.surcharge = d->surcharge.value_or(0);
  v.vat = d->vat;
  v.kmOff = d->kmOff;
  v.khachNhom = d->khachNhom;
  v.openedAt = d->openedAt;
  v.tienDiem = d->diem ? d->diem->tien : 0;
  return v;
}

void PosScreenState::batDauThanhToan() {
  QPointer<PosScreenState> self(this);
  PrinterConfig::khiHong = [self](const QString& msg) {
    if (self && self->hien_) self->snack(msg);
  };
}

void PosScreenState::ketThucThanhToan() { PrinterConfig::khiHong = nullptr; }

// These two hold the checkout parts while they wait: the screen may be torn down meanwhile.
QCoro::Task<> PosScreenState::xepLaiSoDen() {
  QPointer<PosScreenState> self(this);
  thanhToan();
  const std::shared_ptr<ThanhToanMay> may = thanhToan_;
  const std::shared_ptr<QPromise<void>> xong = xepLaiXong_;
  auto ca = std::make_shared<CaTuSoDen>();
  std::optional<int> n = 0;
  if (may->soDen && app::db()) {
    auto job = so_den::xepLaiNeuDuoc(*may->soDen, app::db(), ca);
    n = co_await job;
    // The store file did not take the re-queue (a full disk): the journal's numbers count as
    // handed out all the same.
    if (!n) {
      auto learn = may->soHoaDon->napSoDen(*may->soDen);
      co_await learn;
    }
  }
  if (self) {
    self->xepLaiKq_ = n;
    self->caTuSoDen_ = ca;
    // Not queued now (the disk full, the file locked): again at the push tick, until it holds.
    if (!n) self->canXepLai_ = true;
  }
  if (xong) xong->finish();
}

QCoro::Task<> PosScreenState::dichMocSoDen() {
  if (!xepLaiKq_ || canXepLai_ || !thanhToan_ || !thanhToan_->soDen || !app::db()) co_return;
  const std::shared_ptr<ThanhToanMay> may = thanhToan_;
  auto job = so_den::dichMoc(*may->soDen, app::db());
  co_await job;
}

QCoro::Task<> PosScreenState::ghiBuDia() {
  QPointer<PosScreenState> self(this);
  // The files beside the store's data try their refused writes again (each tells when it is
  // written).
  ghi_dia::thuLai();
  thanhToan();
  const std::shared_ptr<ThanhToanMay> may = thanhToan_;
  if (canXepLai_ && may->soDen && app::db()) {
    auto job = so_den::xepLaiNeuDuoc(*may->soDen, app::db());
    const std::optional<int> n = co_await job;
    if (!self) co_return;
    if (n) {
      canXepLai_ = false;
      auto recount = capNhatChuaLen();
      co_await recount;
      if (!self) co_return;
    }
  }
  if (may->soDen && (may->soDen->soGiuLai() > 0 || ghi_dia::dangLoi(ghi_dia::kSoDen))) {
    auto job = may->soDen->thuLai();
    co_await job;
    if (!self) co_return;
  }
  baoDia(true);
}

void PosScreenState::baoDia(bool lap) {
  if (!hien_ || !thanhTin_) return;
  // The call bar writes white: grounds as strong in every palette (the palettes' own soft
  // grounds are for coloured text).
  static const QColor kDo(0xC6, 0x28, 0x28);
  static const QColor kXanh(0x2E, 0x7D, 0x32);
  const std::optional<ghi_dia::TinhTrang> tt = ghi_dia::tinhTrang();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (!tt) {
    if (!daBaoDia_) return;
    // A full disk still takes a write now and then (into room a file already holds): the disk
    // is said to take writes again once it refused none for a while and nothing waits to be
    // written, after the catch-up.
    const qint64 yen = ghi_dia::lucTuChoiCuoi() + chuKy_.yenDia - now;
    if (yen > 0) {
      if (!henYenDia_) {
        henYenDia_ = true;
        QTimer::singleShot(int(std::min<qint64>(yen, chuKy_.yenDia)) + 1, this, [this] {
          henYenDia_ = false;
          baoDia();
        });
      }
      return;
    }
    const std::shared_ptr<ThanhToanMay> may = thanhToan_;
    const bool conCho = canXepLai_ || (banMo && banMo->conChuaGhi()) || (may && may->soDen && may->soDen->soGiuLai() > 0);
    if (conCho) {
      if (!lap && banMo) app::chayNen(banMo->nhipDaySau());  // now rather than at the next tick
      return;
    }
    daBaoDia_ = false;
    thanhTin_->hienGoi(QStringLiteral("There is room on the disk again: everything waiting was saved."), chuKy_.goi,
                       kXanh);
    return;
  }
  // The store's data first; then a line for each file beside it that is not written (each line
  // is translated on its own).
  const QStringList nguon = ghi_dia::nguonLoi();
  QString loi = tt->hetCho ? QStringLiteral("The disk of this terminal is full. Orders and kitchen tickets still work and stay on screen, but they are not saved and payments cannot be recorded until there is room. Free space on the disk or call support.")
                : tt->duLieu ? ngon_ngu::dien("This terminal cannot write its data folder ({0}). Orders and kitchen tickets still work and stay on screen, but they are not saved and payments cannot be recorded. Call support.",
                                              {tt->chiTiet})
                             : ngon_ngu::dien("This terminal cannot write some of its files ({0}). Sales are still saved. Call support.", {tt->chiTiet});
  const std::pair<const char*, QString> phu[] = {
      {ghi_dia::kPhien, ngon_ngu::goc("This sign-in is not kept on this terminal: after a restart, sign in online again.")},
      {ghi_dia::kMaThietBi, ngon_ngu::goc("The key of this terminal is not saved yet: if the program closes before it is, this computer signs in as a new terminal.")},
      {ghi_dia::kCaiDat, ngon_ngu::goc("A setting changed on this terminal was not saved: it holds until the program closes.")},
      {ghi_dia::kNhatKy, ngon_ngu::goc("The log of this terminal is not written: its lines wait until it can be.")}};
  for (const auto& [n, cau] : phu)
    if (nguon.contains(QLatin1String(n))) loi += QLatin1Char('\n') + cau;
  // Shown again whenever a write is refused while the bar shows something else (a message of
  // the cashier's work took its place), and by the tick at most every chuKy_.baoDia.
  const bool dangHien = thanhTin_->dangHien() == loi;
  if (daBaoDia_ && dangHien && (!lap || now - lucBaoDia_ < chuKy_.baoDia)) return;
  daBaoDia_ = true;
  lucBaoDia_ = now;
  thanhTin_->hienGoi(loi, chuKy_.goi, kDo);
}

QCoro::Task<int> PosScreenState::soDongSoDen() {
  thanhToan();
  const std::shared_ptr<ThanhToanMay> may = thanhToan_;
  if (!may->soDen) co_return 0;
  auto job = may->soDen->soDong();
  co_return co_await job;
}

qint64 PosScreenState::maDonDaCap() const {
  const Session* s = phien();
  if (!thanhToan_ || !thanhToan_->soHoaDon || !s || !s->locationId()) return 0;
  return thanhToan_->soHoaDon->daCapCua(app::maSoHoaDon(QStringLiteral("DH"), QDateTime::currentDateTime()), *s->locationId());
}

QCoro::Task<> PosScreenState::dongBoSoHoaDon() {
  thanhToan();
  const std::shared_ptr<ThanhToanMay> may = thanhToan_;
  auto job = may->soHoaDon->dongBoMocSoHoaDon();
  co_await job;
}

QCoro::Task<std::optional<KhachNo>> PosScreenState::chonKhachNo() {
  auto job = hop_thanh_toan::chonKhachNo(app::db(), QPointer<QWidget>(screen_));
  co_return co_await job;
}

QCoro::Task<> PosScreenState::ghiNoNhanh() {
  if (const DonBan* d = cac().tim(banHienTai); !d || d->lines.isEmpty()) {
    snack(ngon_ngu::tr("No items"));
    co_return;
  }
  if (caiDatQuan.bat(QStringLiteral("sell_on_credit"), false)) {
    auto job = pay(1, true);
    co_await job;
    co_return;
  }
  auto job = info(NgonNgu::dich("Not allowed"), NgonNgu::dich("This store does not sell on credit (management web ▸ Store settings)."));
  co_await job;
}

namespace {

// The question of a bill the deposit pays: Cancel (no answer), "Pay" (false), "Pay + Print" (true).
QWidget* hopTraBangCoc(const QString& text) {
  auto* body = phan_tu::chu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
  body->setXuongDong(true);
  QWidget* box = phan_tu::hopXacNhan(QStringLiteral("Paid by the deposit"), body);
  if (auto* ok = box->findChild<NutBam*>(QStringLiteral("OK"))) {
    if (auto* t = qobject_cast<Text*>(ok->noiDung())) t->setText(QStringLiteral("Pay + Print"));
    ok->setOnTap([box] { mo_nhanh::dong(box, QVariant(true)); });
    auto* pay = phan_tu::nutChu(QStringLiteral("Pay"), true, [box] { mo_nhanh::dong(box, QVariant(false)); });
    if (auto* row = ok->parentWidget() ? ok->parentWidget()->layout() : nullptr) {
      if (auto* h = qobject_cast<QBoxLayout*>(row)) h->insertWidget(h->indexOf(ok), pay);
    }
  }
  if (auto* cancel = box->findChild<NutBam*>(QStringLiteral("Cancel"))) cancel->setOnTap([box] { mo_nhanh::dong(box); });
  return box;
}

}  // namespace

QCoro::Task<> PosScreenState::pay(int chia, bool ghiNo) {
  QPointer<PosScreenState> self(this);
  {
    // No payment before the shift kept on disk is taken up, nor before a shift is started
    // where the store requires one (the start-shift dialog opens; Pay is pressed again).
    auto ready = choCa();
    co_await ready;
    if (!self || chuaMoCa()) co_return;
  }
  ThanhToanMay& may = thanhToan();
  std::shared_ptr<ThanhToanMay> giu = thanhToan_;  // outlives the screen while the sale ends
  const qint64 T = banHienTai;
  auto points = thuDiemTruoc(T);
  if (!co_await points || !self) co_return;
  ManHinhThu mh;
  thuHoi(mh);
  thuViec(mh, T);
  auto job = may.thu->pay(banThu(T), caiDatQuan, std::move(mh), chia, ghiNo);
  co_await job;
}

QCoro::Task<bool> PosScreenState::thuDiemTruoc(qint64 T) {
  QPointer<PosScreenState> self(this);
  // A redemption whose request's answer was never known is resolved before the table is paid.
  if (const DonBan* d = cac().tim(T); d && diem_khach::chuaXong(d->diem)) {
    const bool traLai = d->diem->cho == diem_khach::kChoHoan;
    auto job = giaiQuyetDiem();
    co_await job;
    if (!self) co_return false;
    if (const DonBan* x = cac().tim(T); x && diem_khach::chuaXong(x->diem)) {
      auto show = info(QStringLiteral("Points not settled"),
                       QStringLiteral("The server has not confirmed this table's points yet, so it cannot be paid. Try again in a moment."));
      co_await show;
      co_return false;
    }
    if (traLai) {
      // The bill went up again: the cashier sees it before paying.
      snack(NgonNgu::dich("The points went back to the customer — check the total and pay again."));
      co_return false;
    }
  }
  co_return true;
}

BanThu PosScreenState::banThu(qint64 T) const {
  BanThu ban;
  ban.soBan = T;
  ban.vao = dauVaoTong(T);
  if (const DonBan* d = cac().tim(T)) {
    ban.code = d->code;
    ban.customer = d->customer;
    ban.khachId = d->khachId;
    ban.note = d->note;
    ban.uuid = d->uuid;
    ban.diem = d->diem;
    ban.coc = d->coc;
    ban.tongIn = d->tongIn;
    ban.lanIn = d->lanIn.value_or(0);
  }
  // The rooms in use as last fetched (none until the first fetch); refreshed below, not awaited.
  ban.dsPhong = dsPhongDangO;
  return ban;
}

void PosScreenState::thuHoi(ManHinhThu& mh) {
  QPointer<PosScreenState> self(this);
  mh.conMo = [self] { return self && self->hien_; };
  mh.snack = [self](QString t) {
    if (self) self->snack(t);
  };
  mh.info = [self](QString title, QString text) -> QCoro::Task<> {
    if (!self) co_return;
    auto job = self->info(title, text);
    co_await job;
  };
  mh.kiemLuat = [self](bool ghiNo) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto job = self->kiemLuatHoaDon(ghiNo);
    co_return co_await job;
  };
  mh.xacNhanCoc = [self](double dung, double thoi) -> QCoro::Task<std::optional<bool>> {
    if (!self) co_return std::nullopt;
    const QString text = thoi > 0 ? ngon_ngu::tr("The deposit covers this bill ({0}). Give {1} back to the customer.", {tienHien(dung), tienHien(thoi)})
                                  : ngon_ngu::tr("The deposit covers this bill ({0}).", {tienHien(dung)});
    auto job = mo_nhanh::hopThoai(
        [text](mo_nhanh::LopHop*) -> QWidget* { return hopTraBangCoc(text); },
        self->screen_, true);
    const std::optional<QVariant> r = co_await job;
    if (!r) co_return std::nullopt;
    co_return r->toBool();
  };
  mh.hopThanhToan = [self](VaoHopThanhToan v) -> QCoro::Task<std::optional<KetQuaTra>> {
    if (!self) co_return std::nullopt;
    if (v.coTraTruoc) {
      v.api = app::api();
      v.db = app::db();
      v.tin = [self](QString t) {
        if (self) self->snack(t);
      };
    }
    auto job = hop_thanh_toan::hienHopThanhToan(std::move(v), self->screen_);
    co_return co_await job;
  };
  mh.chonKhachNo = [self]() -> QCoro::Task<std::optional<KhachNo>> {
    if (!self) co_return std::nullopt;
    auto job = self->chonKhachNo();
    co_return co_await job;
  };
  mh.hoi = [self](QString title, QString text) -> QCoro::Task<std::optional<bool>> {
    if (!self) co_return std::nullopt;
    auto job = self->dialog(title, [text]() -> QWidget* {
      auto* body = phan_tu::chu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
      body->setXuongDong(true);
      return body;
    });
    co_return co_await job;
  };
}

void PosScreenState::thuViec(ManHinhThu& mh, qint64 T) {
  QPointer<PosScreenState> self(this);
  // The store server's payment lock (without a table sync the first check says go on).
  if (const std::shared_ptr<NoiLanBan> lan = noiLan) {
    mh.khoaBan = [lan, T] { return lan->khoaBanTruocKhiThu(T); };
    mh.giuKhoaLai = [lan, T] { return lan->giuKhoaLai(T); };
    mh.moKhoa = [lan, T] { app::chayNen(lan->moKhoa(T)); };
  }
  mh.batDauPhu = [self] {
    if (!self) return;
    if (self->laKhachSan()) app::chayNen(self->taiPhongKs());
    app::chayNen(self->napTyGia());
  };
  mh.datDong = [self, T](const QList<CartLine>& doi) {
    if (!self) return;
    DonBan* d = self->cac().tim(T);
    if (!d) return;
    ThuBan::apGio(d->lines, doi);
    self->veLai();
  };
  // The store and the session the payment is made in: a charge given back goes under them, and
  // one not given back now waits in that store's file for its next start.
  const std::shared_ptr<AppDb> dbThu = app::db();
  const QPointer<PosApi> apiThu(app::api());
  const std::optional<QString> tokenThu = apiThu ? apiThu->tokenHienTai() : std::nullopt;
  mh.hoanThe = [self, dbThu, apiThu, tokenThu](const QList<KetQuaTra>& ketQua) {
    for (const KetQuaTra& k : ketQua) {
      if (!k.truThe) continue;
      app::chayNen([](QPointer<PosScreenState> self, KetQuaTruThe the, std::shared_ptr<AppDb> db, QPointer<PosApi> api,
                      std::optional<QString> token) -> QCoro::Task<> {
        auto find = viec_the::tim(db, the.maYeuCauThe);
        const viec_the::Tep tep = co_await find;
        auto back = viec_the::hoan(tep, the.maYeuCauThe, api, token);
        const bool ok = co_await back;
        if (!ok && self)
          self->snack(ngon_ngu::tr("Card {0} was charged but the bill did not close — ask the manager to refund it on the web", {the.maChe()}));
      }(self, *k.truThe, dbThu, apiThu, tokenThu));
    }
  };
  mh.noKhach = [](QString id) -> QCoro::Task<std::optional<double>> {
    PosApi* api = app::api();
    if (!api) co_return std::nullopt;
    try {
      auto job = api->noKhach(id);
      co_return co_await job;
    } catch (...) {
      co_return std::nullopt;
    }
  };
  mh.log = [self](QString action, nhat_ky_don::ChiTiet ct) {
    if (self) self->logKhongCho(std::move(action), std::move(ct));
  };
  mh.xepLaiSau = [self] {
    if (self) self->canXepLai_ = true;
  };
  mh.dayOutbox = [self] {
    const std::shared_ptr<SyncService> sync = app::sync();
    if (!sync) return;
    app::chayNen([](std::shared_ptr<SyncService> s, QPointer<PosScreenState> self) -> QCoro::Task<> {
      try {
        auto job = s->pushOutbox();
        co_await job;
      } catch (...) {
        // What was not sent stays in the outbox; the count below shows it.
      }
      if (!self) co_return;
      auto recount = self->capNhatChuaLen();
      co_await recount;
    }(sync, self));
  };
  mh.dongBan = [self, T, dbThu](const KetQuaThu& kq) {
    // The sale holds its prepaid charges: their kept jobs leave its store's file.
    for (const KetQuaTra& k : kq.ketQua)
      if (k.truThe)
        app::chayNen([](std::shared_ptr<AppDb> db, QString req) -> QCoro::Task<> {
          auto find = viec_the::tim(db, req);
          const viec_the::Tep tep = co_await find;
          auto drop = viec_the::bo(tep, req);
          co_await drop;
        }(dbThu, k.truThe->maYeuCauThe));
    if (!self) return;
    // The deposit's change handed back is in its summary (kq.cocTrongCa says it again).
    self->themBanCa(kq.caEntries);
    self->vuaThanhToan = std::make_pair(QDateTime::currentDateTime(), tienHien(kq.total) + QLatin1Char(' ') + TyGia::goc);
    // The table's JSON for the store server, read before it is cleared.
    const std::optional<Json> lanJson = self->docBanLan(T);
    const DonBan* truoc = self->cac().tim(T);
    const std::optional<QString> uuid = truoc ? truoc->uuid : std::nullopt;
    self->capNhat([&] {
      self->cac().cua(T).datLai();
      // Closed within the same update: the redraw it makes shows the table free.
      self->xongBan(T);
    });
    if (self->noiLan && uuid) self->noiLan->dongBan(T, *uuid, lanJson, QStringLiteral("paid"), kq.soHoaDon);
  };
  mh.inBill = [self](BillSauThu bill) {
    if (self) app::chayNen(self->printBillSauThu(std::move(bill)));
  };
}

void PosScreenState::xongBan(qint64 ban) {
  DonBan& d = cac().cua(ban);
  d.daInBill = false;
  d.lanIn.reset();
  d.tongIn.reset();
  d.serving = false;
  tcVeSoDo(ban);
}

QCoro::Task<> PosScreenState::printBillSauThu(BillSauThu bill) {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  // The bill's own copy of the table, taken before the table was cleared.
  BanHoaDon ban;
  ban.soBan = bill.ban.soBan;
  ban.tenBan = tenBanHien(bill.ban.soBan);
  ban.vao = bill.ban.vao;
  ban.maDon = bill.ban.code;
  ban.khach = bill.ban.customer.value_or(QString());
  ban.moLuc = bill.ban.vao.openedAt;
  ban.diem = bill.ban.diem ? bill.ban.diem->diem : 0;
  YeuCauBill yc;
  yc.sauThanhToan = true;
  yc.maHd = bill.soHoaDon;
  yc.thu = bill.thu;
  BoiCanhBill bc;
  bc.caiDat = caiDatQuan;
  bc.nhanVien = phien() ? phien()->nhanVien() : QString();
  bc.mau = MauHoaDon::tuJson(mauHoaDon);
  // Dated as the invoice is, whenever its print begins.
  if (bill.luc.isValid()) bc.clock = [ms = bill.luc.toMSecsSinceEpoch()] { return ms; };
  ManHinhBill mh;
  mh.thongBao = [self](QString t) {
    if (self && self->hien_) self->snack(t);
  };
  mh.choPhep = [](bool, QString) -> QCoro::Task<bool> { co_return true; };
  mh.hoiMatKhauDuyet = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
  mh.hoiXacNhan = [self](QString title, QString content) -> QCoro::Task<std::optional<bool>> {
    if (!self) co_return std::nullopt;
    auto job = self->dialog(title, [content]() -> QWidget* {
      return phan_tu::chu(content, 15, QFont::Normal, [] { return PosMau::chu70(); });
    });
    co_return co_await job;
  };
  mh.dangIn = [self](qint64 b) {
    if (!self) return;
    self->ttBill = PrintBtnState::printing;
    self->banTtBill = b;
  };
  mh.conMo = [self] { return self && self->hien_; };
  KetQuaBill kq;
  try {
    auto job = in_bill::printBill(ban, yc, bc, mh, PrintService::chung(), db);
    kq = co_await job;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("pos"), QStringLiteral("bill of %1 not printed: ").arg(bill.soHoaDon) + QString::fromUtf8(e.what()));
    if (self && hien_) snack(ngon_ngu::tr("Bill printer error: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self || !hien_) co_return;
  if (kq.ket != KetQuaBill::Ket::daIn && kq.ket != KetQuaBill::Ket::loi) co_return;
  const qint64 T = ban.soBan;
  ttBill = kq.loi ? PrintBtnState::error : PrintBtnState::ok;
  banTtBill = T;
  veLai();
  if (!kq.loi) nutBillVeSau(T);
  // The paid bill is recorded as the provisional one is.
  nhat_ky_don::ChiTiet ct;
  ct.ban = T;
  ct.maDon = kq.maDon;
  ct.amount = kq.tong;
  ct.newV = kq.newV;
  ct.meta = kq.meta;
  auto record = log(QStringLiteral("print_provisional"), ct);
  co_await record;
}

void PosScreenState::nutBillVeSau(qint64 ban) {
  QPointer<PosScreenState> self(this);
  QTimer::singleShot(chuKy_.nutVe, this, [self, ban] {
    if (!self || !self->hien_ || self->ttBill != PrintBtnState::ok || self->banTtBill != ban) return;
    self->ttBill = PrintBtnState::idle;
    self->veDon();
  });
}
