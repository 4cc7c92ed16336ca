// The Hotel tab of the sales screen: the rooms in use of the store (cached in a local setting,
// fetched with a 4-second limit), the room board as the tab's content while the tab is shown,
// and the hotel pane in place of the order panel.
#include <QPointer>
#include <QVBoxLayout>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "print/mau_hoa_don.h"
#include "print/print_service.h"
#include "hotel/bep_phong.h"
#include "hotel/folio.h"
#include "hotel/folio_in.h"
#include "hotel/ghi_phong.h"
#include "hotel/han_goi.h"
#include "hotel/viec_ghi_phong.h"
#include "hotel/viec_tra_phong.h"
#include "i18n/ngon_ngu.h"
#include "order/man_hinh_ban.h"
#include "screens/hotel/folio_phong.h"
#include "screens/hotel/man_hinh_phong.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"

namespace {

constexpr int kHanPhongKsMs = 4'000;

}  // namespace

QCoro::Task<> PosScreenState::napPhongKs() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  // Items told to the kitchen in person: an audit record, uploaded at once.
  BepLoiPhong::khiBaoTay = [self](qint64 stayId, const QString& room, const QList<MonBepPhong>& items) {
    if (!self) return;
    QStringList ten;
    Json mon = Json::array();
    for (const MonBepPhong& m : items) {
      ten << m.ten + QStringLiteral(" ×") + QString::number(m.sl);
      mon.push_back({{"ten", m.ten.toStdString()}, {"sl", m.sl}});
    }
    nhat_ky_don::ChiTiet ct;
    ct.newV = ngon_ngu::tr(QStringLiteral("Room {0}"), {room}) + QStringLiteral(" • ") + ten.join(QStringLiteral(", "));
    ct.meta = Json{{"phong", room.toStdString()}, {"stay_id", stayId}, {"mon", mon}};
    self->logKhongCho(QStringLiteral("kitchen_manual"), std::move(ct));
    if (const std::shared_ptr<SyncService> sync = app::sync())
      app::chayNen([](std::shared_ptr<SyncService> sv) -> QCoro::Task<> {
        auto job = sv->pushOrderLogsNow();
        co_await job;
      }(sync));
  };
  // The failed room kitchen items follow the current store's database; tickets a stopped run
  // left printing are told as not confirmed.
  {
    auto job = bep_phong::theoCsdl(db);
    const QStringList khongRo = co_await job;
    if (!self) co_return;
    for (const QString& room : khongRo) snack(FolioPhong::tieuDeBepLoi(room, true));
  }
  const Session* s = phien();
  const QString khoa = DsPhongDangO::khoa(s ? s->franchiseId() : std::nullopt);
  if (db) {
    try {
      auto job = db->getSetting(khoa);
      const std::optional<QString> text = co_await job;
      if (!self) co_return;
      dsPhongDangO = DsPhongDangO::giaiMa(text);
      if (hien_) veLai();
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("read the occupied rooms"));
    }
  }
  if (!self) co_return;
  auto fetch = taiPhongKs();
  co_await fetch;
}

QCoro::Task<> PosScreenState::taiPhongKs() {
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  if (!api) co_return;
  const Session* s = phien();
  const QString khoa = DsPhongDangO::khoa(s ? s->franchiseId() : std::nullopt);
  const std::shared_ptr<AppDb> db = app::db();
  try {
    auto job = han_goi::trongHan(api->hotelInHouse(), kHanPhongKsMs);
    const Json data = co_await job;
    DsPhongDangO ds = DsPhongDangO::tuApi(data, QDateTime::currentDateTime());
    if (db) {
      auto save = db->setSetting(khoa, ds.maHoa());
      co_await save;
    }
    if (!self) co_return;
    dsPhongDangO = std::move(ds);
    if (hien_) veLai();
  } catch (...) {
    // The list held before stays.
  }
  // Check-outs and other writes still open are found out (or told, when the back end does not
  // answer).
  if (self) {
    app::chayNen(self->giaiQuyetTraPhong());
    app::chayNen(self->giaiQuyetGhiPhong());
  }
}

QCoro::Task<> PosScreenState::giaiQuyetGhiPhong() {
  if (!app::db()) co_return;
  if (dangGiaiGhiPhong_) {
    giaiGhiLai_ = true;
    co_return;
  }
  QPointer<PosScreenState> self(this);
  ViecGhiPhong& viec = ViecGhiPhong::chung();
  if (!daNoiGhiPhong_) {
    // A write of this store that ends after its screen went is told here at once.
    daNoiGhiPhong_ = true;
    connect(&viec, &ViecGhiPhong::coKetQua, this, [this] { app::chayNen(giaiQuyetGhiPhong()); });
  }
  dangGiaiGhiPhong_ = true;
  do {
    giaiGhiLai_ = false;
    auto settle = viec.giaiQuyet();
    const QList<ViecGhiPhong::Viec> ds = co_await settle;
    if (!self) co_return;
    // By who sent them: a run that stopped, a session that ended, this one.
    using Nguon = ViecGhiPhong::Nguon;
    QList<std::pair<Nguon, QList<ViecGhiPhong::Viec>>> nhom{{Nguon::lanTruoc, {}}, {Nguon::phienTruoc, {}}, {Nguon::phienNay, {}}};
    const std::optional<QString> tokenNay = app::api() ? app::api()->tokenHienTai() : std::nullopt;
    QStringList xong;
    for (const ViecGhiPhong::Viec& v : ds) {
      if (v.ket != ViecGhiPhong::Ket::cho) xong << v.req;
      else if (daBaoGhiCho_.contains(v.req)) continue;  // still open: told once a screen
      else if (viec.nguon(v.req, tokenNay) == Nguon::phienNay) continue;  // its panel told it
      nhom[int(viec.nguon(v.req, tokenNay))].second << v;
    }
    if (!hien_) {
      viec.deLai(xong);
      break;
    }
    if (!xong.isEmpty()) {
      NhoFolio::xoa();
      if (lamMoiPhong) lamMoiPhong->raise();
    }
    for (const auto& [nguon, cac] : nhom) {
      if (cac.isEmpty()) continue;
      for (const ViecGhiPhong::Viec& v : cac)
        if (v.ket == ViecGhiPhong::Ket::cho) daBaoGhiCho_.insert(v.req);
      const auto [title, text] = ViecGhiPhong::loiBao(cac, nguon);
      std::exception_ptr loi;
      try {
        auto shown = info(title, text);
        co_await shown;
      } catch (...) {
        loi = std::current_exception();
      }
      if (!self || loi) {
        // The screen went before they were told: they stay for the store's next screen.
        viec.deLai(xong);
        if (self) dangGiaiGhiPhong_ = false;
        if (loi) std::rethrow_exception(loi);
        co_return;
      }
    }
    auto told = viec.daBao(xong);
    co_await told;
    if (!self) co_return;
  } while (giaiGhiLai_ && hien_);
  dangGiaiGhiPhong_ = false;
}

QCoro::Task<> PosScreenState::giaiQuyetTraPhong() {
  if (!app::db()) co_return;
  ViecTraPhong& viec = ViecTraPhong::chung();
  if (!daNoiTraPhong_) {
    // A check-out of this store done after its dialog went is printed and told here at once.
    daNoiTraPhong_ = true;
    connect(&viec, &ViecTraPhong::coKetQua, this, [this] { app::chayNen(giaiQuyetTraPhong()); });
  }
  if (dangGiaiTraPhong_) {
    giaiTraLai_ = true;
    co_return;
  }
  QPointer<PosScreenState> self(this);
  dangGiaiTraPhong_ = true;
  giaiTraLai_ = false;
  auto settle = viec.giaiQuyet();
  const QList<ViecTraPhong::KetQua> ds = co_await settle;
  if (!self) co_return;
  for (const ViecTraPhong::KetQua& kq : ds) {
    for (qint64 id : kq.viec.stayIds)
      if (PosApi* api = app::api()) NhoFolio::bo(*api, id);
    if (kq.ket == ViecTraPhong::Ket::tuChoi && hien_)
      snack(ngon_ngu::tr(QStringLiteral("The check-out of room {0} was not made: {1}"),
                         {kq.viec.phong.join(QStringLiteral(", ")), NgonNgu::dich(loi_api::loiDeHieu(kq.loi).thongBao())}));
  }
  // Done and not printed: those settled now, and those a kill cut off after their answer.
  QList<ViecTraPhong::Viec> choIn;
  for (const ViecTraPhong::KetQua& kq : ds)
    if (kq.ket == ViecTraPhong::Ket::xong) choIn << kq.viec;
  auto waiting = viec.choIn();
  choIn += co_await waiting;
  if (!self) co_return;
  // Done on the back end: the check-out's money is the shift's, once for its request (also one a
  // kill cut off after its answer, before it was counted).
  for (const ViecTraPhong::Viec& v : choIn) {
    auto keep = self->ghiTienKhachSan(v.duong, v.than);
    co_await keep;
    if (!self) co_return;
  }
  auto all = viec.tatCa();
  const QList<ViecTraPhong::Viec> tatCa = co_await all;
  if (!self) co_return;
  for (const ViecTraPhong::Viec& v : tatCa)
    if (!v.xong && !daBaoTraPhongCho_ && hien_) {
      // Still open (the server does not answer): told once, finished later.
      daBaoTraPhongCho_ = true;
      snack(ngon_ngu::tr(QStringLiteral("The check-out of room {0} is not confirmed yet: it is finished once the server answers."),
                         {v.phong.join(QStringLiteral(", "))}));
    }
  bool coXong = false;
  for (qsizetype i = 0; i < choIn.size(); ++i) {
    const ViecTraPhong::Viec v = choIn[i];
    if (!self || !hien_) {
      // The screen went: the rest stay on disk for the next start.
      for (qsizetype k = i; k < choIn.size(); ++k) viec.deLai(choIn[k].req);
      if (!self) co_return;
      break;
    }
    coXong = true;
    // Done on the back end while its end here was cut off: the invoice printed, then told.
    const std::optional<qint64> gd = so_do_phong::nguyenCo(so_do_phong::g(v.ketQua, "transaction_id"));
    if (v.in && gd) {
      Json ref = Json::object();
      ref["id"] = *gd;
      ref["status"] = "final";
      auto print = self->inLaiHoaDon(std::move(ref));
      co_await print;
      if (!self) {
        for (qsizetype k = i; k < choIn.size(); ++k) viec.deLai(choIn[k].req);
        co_return;
      }
    }
    auto drop = viec.daIn(v.req);
    co_await drop;
    if (!self) {
      for (qsizetype k = i + 1; k < choIn.size(); ++k) viec.deLai(choIn[k].req);
      co_return;
    }
    if (!self->hien_) continue;
    const auto [title, text] = FolioPhong::tomTatSauKhoiDong(v.phong, v.ketQua, !viec.cuaLanChayNay(v.req));
    std::exception_ptr loi;
    try {
      auto shown = self->info(title, text);
      co_await shown;
    } catch (...) {
      loi = std::current_exception();
    }
    if (loi) {
      // Discarded with the screen: the rest stay on disk, out of hand, for the next start.
      for (qsizetype k = i + 1; k < choIn.size(); ++k) viec.deLai(choIn[k].req);
      if (self) self->dangGiaiTraPhong_ = false;
      std::rethrow_exception(loi);
    }
  }
  if (!self) co_return;
  dangGiaiTraPhong_ = false;
  if (coXong) {
    if (lamMoiPhong) lamMoiPhong->raise();
    app::chayNen(taiPhongKs());
  } else if (giaiTraLai_ && hien_) {
    app::chayNen(giaiQuyetTraPhong());
  }
}

QWidget* PosScreenState::trangKhachSan() {
  trangPhong_ = new QWidget();
  trangPhong_->setObjectName(QStringLiteral("trangKhachSan"));
  auto* l = new QVBoxLayout(trangPhong_);
  l->setContentsMargins(0, 0, 0, 0);
  return trangPhong_;
}

QWidget* PosScreenState::khuPhong() {
  khuPhong_ = new QWidget();
  khuPhong_->setObjectName(QStringLiteral("khuPhong"));
  auto* col = new QVBoxLayout(khuPhong_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(dauKhuTinhTien());
  // The placeholder while no stay is picked.
  auto* trong = new QWidget();
  trong->setObjectName(QStringLiteral("phongTrong"));
  auto* tc = new QVBoxLayout(trong);
  tc->addStretch();
  tc->addWidget(phan_tu::icon(bieu_tuong::Ma::giuong, [] { return PosMau::chu38(); }, 46), 0, Qt::AlignHCenter);
  Text* t1 = phan_tu::chu(QStringLiteral("Pick a room on the left"), 16, QFont::Bold, [] { return PosMau::chu(); });
  t1->setCanh(Qt::AlignCenter);
  tc->addWidget(t1);
  Text* t2 = phan_tu::chu(QStringLiteral("Its bill opens here: guest, charges, payments, check-out."), 13, QFont::Normal,
                          [] { return PosMau::chu54(); });
  t2->setCanh(Qt::AlignCenter);
  t2->setXuongDong(true);
  tc->addWidget(t2);
  tc->addStretch();
  col->addWidget(trong, 1);
  // The room bill panel of a picked stay (HopFolio, keyed "folio-" and the stay id) is added
  // below by veFolio.
  return khuPhong_;
}

// The room bill panel of the picked stay: a new panel for another stay, none without one.
void PosScreenState::veFolio() {
  QWidget* khu = khuPhong_;
  const std::optional<qint64> stayId = stayCanMo;
  if (!khu) return;
  const QString khoa = stayId ? QStringLiteral("folio-") + QString::number(*stayId) : QString();
  HopFolio* co = khu->findChild<HopFolio*>(QStringLiteral("hopFolio"));
  if (co && co->property("vpKhoa").toString() == khoa) return;
  if (co) delete co;
  if (!stayId || !app::api()) return;
  QPointer<PosScreenState> self(this);
  FolioPhong::GoiLai g;
  g.khiDoi = [self] {
    if (!self) return;
    if (self->lamMoiPhong) self->lamMoiPhong->raise();
    app::chayNen(self->taiPhongKs());
  };
  g.khiDong = [self] {
    if (self) self->capNhat([&] { self->stayCanMo.reset(); });
  };
  // The final invoice of a check-out, printed again by the one reprint of the sales screen.
  g.inLaiHoaDon = [self](qint64 id) -> QCoro::Task<bool> {
    if (!self) co_return false;
    Json ref = Json::object();
    ref["id"] = id;
    ref["status"] = "final";
    co_await self->inLaiHoaDon(std::move(ref));
    co_return true;
  };
  g.inTamTinhPhong = [self](Folio f) -> QCoro::Task<std::optional<QString>> {
    if (!self) co_return std::nullopt;
    const std::shared_ptr<AppDb> db = app::db();
    const QString nhanVien = self->phien() ? self->phien()->nhanVien() : QString();
    auto job = folio_in::inTamTinhPhong(f, self->caiDatQuan, nhanVien, MauHoaDon::tuJson(self->mauHoaDon),
                                        PrintService::chung(), db);
    const std::optional<QString> loi = co_await job;
    if (!loi && self) {
      nhat_ky_don::ChiTiet ct;
      ct.amount = f.tong;
      ct.item = f.ma;
      auto log = self->log(QStringLiteral("print_provisional_room"), ct);
      co_await log;
    }
    co_return loi;
  };
  g.monChoPhong = [self]() -> QCoro::Task<QList<MonDichVu>> {
    if (!self) co_return QList<MonDichVu>{};
    auto job = self->catalogBan.monChoPhong(app::anhMon());
    QList<MonDichVu> ds = co_await job;
    co_return ds;
  };
  // A ticket asked for after the screen went prints in the store and with the settings of the
  // session that opened the panel.
  bep_phong::ThamSo tsPhien;
  {
    const std::shared_ptr<AppDb> db = app::db();
    tsPhien.db = [db] { return db; };
    tsPhien.mau = MauHoaDon::tuJson(mauPhieuBep, true);
    tsPhien.inTach = caiDatQuan.inTachBep();
    tsPhien.soLien = caiDatQuan.soLienBep();
    tsPhien.nhanVien = phien() ? phien()->nhanVienInDuoc() : QString();
  }
  g.inBepPhong = [self, tsPhien](Folio f, QList<MonBepPhong> items) -> QCoro::Task<std::optional<KetQuaBepPhong>> {
    bep_phong::ThamSo ts = tsPhien;
    if (self) {
      ts.db = [] { return app::db(); };
      ts.mau = MauHoaDon::tuJson(self->mauPhieuBep, true);
      ts.inTach = self->caiDatQuan.inTachBep();
      ts.soLien = self->caiDatQuan.soLienBep();
      ts.nhanVien = self->phien() ? self->phien()->nhanVienInDuoc() : QString();
      ts.ghiLog = [self](Json meta) {
        if (!self) return;
        nhat_ky_don::ChiTiet ct;
        ct.meta = std::move(meta);
        self->logKhongCho(QStringLiteral("print_kitchen"), std::move(ct));
      };
    }
    auto job = bep_phong::inBepPhong(std::move(ts), std::move(f), std::move(items));
    std::optional<KetQuaBepPhong> kq = co_await job;
    co_return kq;
  };
  g.tin = [self](QString text) {
    if (self) self->snack(text);
  };
  g.viecTra = &ViecTraPhong::chung();
  g.viecGhi = ViecGhiPhong::cuaQuan();
  auto* p = new HopFolio(*app::api(), *stayId, std::move(g), khu);
  khu->layout()->addWidget(p);
  if (auto* box = qobject_cast<QBoxLayout*>(khu->layout())) box->setStretchFactor(p, 1);
}

// A restaurant sale charged to the room reaches the bill on the back end, not the panel: the
// bill is loaded again when its room is tapped again or the Hotel tab comes back.
void PosScreenState::taiLaiFolio() {
  if (!khuPhong_) return;
  HopFolio* p = khuPhong_->findChild<HopFolio*>(QStringLiteral("hopFolio"));
  if (p && p->trangThai().daTai() && !p->trangThai().dangTai()) app::chayNen(p->trangThai().tai());
}

void PosScreenState::veKhachSan() {
  const bool hien = hien_ && tabHienTai == man_hinh_ban::kKhachSan && laKhachSan() && app::api();
  if (!hien) {
    // The board lives only while it is on screen.
    if (manHinhPhong_) delete manHinhPhong_.data();
  } else {
    const QString tuKhoaPhong = tuKhoa.trimmed().toLower();
    if (!manHinhPhong_) {
      ManHinhPhong::ThamSo ts;
      ts.api = app::api();
      ts.tuKhoa = tuKhoaPhong;
      ts.luotOChon = stayCanMo;
      ts.lamMoi = lamMoiPhong;
      QPointer<PosScreenState> self(this);
      ts.moLuotO = [self](qint64 id) {
        if (!self) return;
        if (self->stayCanMo == id) self->taiLaiFolio();
        else self->capNhat([&] { self->stayCanMo = id; });
      };
      ts.khiDoi = [self] {
        if (self) app::chayNen(self->taiPhongKs());
      };
      const Session* s = phien();
      if (s && s->franchiseId()) ts.khoaNho = QString::number(*s->franchiseId());
      ts.bao = [self](QString text) {
        if (self) self->snack(text);
      };
      // The terminal action's own routine, at the board's target.
      ts.moWebQuanLy = [self](QString den) {
        if (self) app::chayNen(self->moWebQuanLy(den));
      };
      manHinhPhong_ = new ManHinhPhong(std::move(ts), trangPhong_);
      trangPhong_->layout()->addWidget(manHinhPhong_);
      taiLaiFolio();
    } else {
      manHinhPhong_->setTuKhoa(tuKhoaPhong);
      manHinhPhong_->setLuotOChon(stayCanMo);
      manHinhPhong_->setLamMoi(lamMoiPhong);
    }
  }
  if (khuPhong_) {
    QWidget* trong = khuPhong_->findChild<QWidget*>(QStringLiteral("phongTrong"));
    trong->setVisible(!stayCanMo);
    veFolio();
  }
}

// ---- the hotel's money in the shift --------------------------------------------------------------

void PosScreenState::noiCaKhachSan() {
  QPointer<PosScreenState> self(this);
  ghi_phong::SoCa ca;
  ca.chu = this;
  // Money taken before a shift is started where the store requires one is refused before it
  // leaves; the start-shift dialog opens, and the cashier does it again.
  // The shift kept on disk is taken up first.
  ca.chan = [self]() {
    return [](QPointer<PosScreenState> s) -> QCoro::Task<std::optional<QString>> {
      if (s) {
        auto ready = s->choCa();
        co_await ready;
      }
      if (!s || !s->chuaMoCa()) co_return std::nullopt;
      co_return ngon_ngu::tr("Start the shift first: this store takes no money before a shift is started.");
    }(self);
  };
  ca.daXong = [self](const QStringList& path, const Json& body) {
    if (self) app::chayNen(self->ghiTienKhachSan(path, body));
  };
  ghi_phong::datSoCa(std::move(ca));
}

QCoro::Task<> PosScreenState::ghiTienKhachSan(QStringList path, Json body) {
  QPointer<PosScreenState> self(this);
  const QString req = doc_json::chuoi(body, "req_id").value_or(QString());
  const QList<ghi_phong::TienKet> ds = ghi_phong::tienKet(path, body);
  for (qsizetype i = 0; i < ds.size(); ++i) {
    TienCa m;
    m.loai = QStringLiteral("phong");
    m.cach = ds[i].cach;
    m.tien = ds[i].tien;
    // Once for the request (a write without an id is counted as it comes).
    if (!req.isEmpty()) m.id = QStringLiteral("phong.") + req + QLatin1Char('.') + QString::number(i);
    auto keep = ghiTienCa(m);
    co_await keep;
    if (!self) co_return;
  }
}
