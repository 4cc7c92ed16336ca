// The sales screen's store-LAN hookup: the screen's side of the LAN (NoiLanBan) made with the
// open tables, its notices and questions shown as the screen's dialogs, the start and stop with
// the screen, and the LAN lamp of the top bar.
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QUuid>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "base/chay_nen.h"
#include "base/doc_json.h"
#include "base/luong_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "kitchen/bep_loi.h"
#include "lan/noi_lan_ban.h"
#include "lan/quan_ly_lan.h"
#include "order/ban_mo.h"
#include "screens/kit/theme.h"
#include "screens/kit/text.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/thanh_tin.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/lan/man_hinh_may_chu_quan.h"
#include "services/session.h"
#include "services/toan_cuc.h"

namespace {

// Glyphs of the icon font: dns (a server) and lan (networked computers).
constexpr auto kMayChu = bieu_tuong::Ma(0xe875);
constexpr auto kMangLan = bieu_tuong::Ma(0xeb2f);

// The LAN lamp: icon, label and the badge of unsent changes, redrawn from what NoiLanBan says
// each time the screen is drawn; a tap runs the given action.
class DenLanNut : public QWidget {
 public:
  DenLanNut(std::function<DenLan()> doc, std::function<void()> onTap) : doc_(std::move(doc)), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("denLan"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(6);
    icon_ = new phan_tu::IconVe([this] { return den_.mayChu ? kMayChu : kMangLan; },
                                [this] { return mau(); }, 20);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    nhan_ = phan_tu::chu(QString(), 12, QFont::DemiBold, [this] { return mau(); });
    nhan_->setObjectName(QStringLiteral("denLanChu"));
    row->addWidget(nhan_, 0, Qt::AlignVCenter);
    huyHieu_ = phan_tu::chu(QString(), 11, QFont::Bold, [] { return PosMau::chuSo(); });
    huyHieu_->setObjectName(QStringLiteral("denLanSo"));
    row->addWidget(huyHieu_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    capNhat();
  }

  void capNhat() {
    const DenLan d = doc_ ? doc_() : DenLan{};
    if (d == den_ && daVe_) return;
    den_ = d;
    daVe_ = true;
    setVisible(d.hien);
    nhan_->setText(d.nhan);
    huyHieu_->setVisible(d.huyHieu > 0);
    huyHieu_->setText(QStringLiteral(" ") + QString::number(d.huyHieu) + QStringLiteral(" "));
    setToolTip(NgonNgu::dich(d.goiY));
    icon_->update();
    nhan_->update();
  }
  const DenLan& den() const { return den_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void paintEvent(QPaintEvent*) override {
    if (den_.huyHieu <= 0 || !huyHieu_->isVisible()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PosMau::nenSo());
    const QRect r = huyHieu_->geometry().adjusted(-1, 1, 1, -1);
    p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
  }

 private:
  QColor mau() const { return den_.xanh ? PosMau::dauXacNhan() : PosMau::loi(); }

  std::function<DenLan()> doc_;
  std::function<void()> onTap_;
  DenLan den_;
  bool daVe_ = false;
  phan_tu::IconVe* icon_ = nullptr;
  Text* nhan_ = nullptr;
  Text* huyHieu_ = nullptr;
};

constexpr const char* kTabletManHinhDong = "the counter POS screen is closed";

// A task that is already done with the value.
template <typename T>
QCoro::Task<T> xongNgay(T v) {
  co_return v;
}

}  // namespace

void PosScreenState::taoNoiLan() {
  QPointer<PosScreenState> self(this);
  NoiLanBan::PhuThuoc pt;
  pt.db = [] { return app::db(); };
  pt.conHien = [self] { return self && self->hien_; };
  pt.veLai = [self] {
    if (self && self->hien_) self->veLai();
  };
  pt.veBan = [self](qint64 so) {
    if (self && self->hien_) self->veBan(so);
  };
  pt.datDoi = [self] {
    if (self && self->hien_) self->luuDatCoc();
  };
  // Each dialog copies what it needs before its first wait: the callback may be gone by the end.
  // What the store's other terminals did (a table paid, moved or merged there) is a notice at the
  // foot of the screen, each in its turn: it takes no tap, so the cashier's next tap goes where
  // it was meant.
  pt.hienBao = [self](QString text) -> QCoro::Task<> {
    const QPointer<PosScreenState> s = self;
    if (s && s->hien_) s->baoLau(text);
    co_return;
  };
  pt.info = [self](QString title, QString text) -> QCoro::Task<> {
    const QPointer<PosScreenState> s = self;
    if (!s || !s->hien_) co_return;
    auto job = s->info(title, text);
    co_await job;
  };
  pt.hoi = [self](QString title, QString text) -> QCoro::Task<std::optional<bool>> {
    const QPointer<PosScreenState> s = self;
    if (!s || !s->hien_) co_return std::nullopt;
    auto job = s->dialog(title, [text]() -> QWidget* {
      auto* body = phan_tu::chu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
      body->setXuongDong(true);
      return body;
    });
    co_return co_await job;
  };
  pt.uuidMoi = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
  // Another terminal under this one's number or device key: the red call bar says it at once.
  pt.khiTrung = [self] {
    if (self) self->baoTrung();
  };
  pt.thucDonTablet = [self]() -> QCoro::Task<QList<Json>> {
    if (!self) return xongNgay(QList<Json>());
    return self->thucDonTablet();
  };
  pt.soDoTablet = [self] { return self ? self->soDoTablet() : Json::object(); };
  pt.inBepChoTablet = [self](qint64 ban, QStringList uids, QString nhanVien) -> QCoro::Task<std::optional<QString>> {
    if (!self) return xongNgay(std::optional<QString>(QString::fromUtf8(kTabletManHinhDong)));
    return self->inBepChoTablet(ban, std::move(uids), std::move(nhanVien));
  };
  noiLan = std::make_shared<NoiLanBan>(std::move(pt));
  noiLan->nhipMs = chuKy_.lan;
  if (bep) bep->datLuot(noiLan);
}

void PosScreenState::baoTrung() {
  if (!hien_ || !thanhTin_ || !noiLan) return;
  const std::optional<QString> trung = noiLan->lan().loiTrung();
  if (!trung) return;
  // The call bar writes white: the same strong red as the disk's bar.
  thanhTin_->hienGoi(*trung, chuKy_.goi, QColor(0xC6, 0x28, 0x28));
}

QCoro::Task<> PosScreenState::batDauLan() {
  if (!noiLan || !hien_) co_return;
  const std::shared_ptr<NoiLanBan> l = noiLan;  // the screen may go while the LAN starts
  l->datBanMo(banMo);
  l->nhipMs = chuKy_.lan;
  auto job = l->batDau();
  co_await job;
}

void PosScreenState::dungLan() {
  if (!noiLan) return;
  app::chayNen([](std::shared_ptr<NoiLanBan> l) -> QCoro::Task<> {
    auto job = l->dung();
    co_await job;
  }(noiLan));
}

struct PosScreenState::ThucDonTablet {
  // What the menu was made from. The lists are held, so a catalog built or changed since has
  // lists of its own and the menu is not taken for it.
  QStringList dsNhom;
  MonTheoNhom catalog;
  std::optional<QString> tagsNote;
  QFuture<QList<Json>> menu;

  bool cua(const Catalog& c, const std::optional<QString>& tags) const {
    if (tags != tagsNote || c.dsNhom != dsNhom) return false;
    for (const QString& ten : dsNhom) {
      const QList<ProdPtr>* a = catalog.tim(ten);
      const QList<ProdPtr>* b = c.catalog.tim(ten);
      if (!a != !b || (a && (a->constData() != b->constData() || a->size() != b->size()))) return false;
    }
    return true;
  }

  // Reads nothing but its arguments (run on a pool thread; the items are read-only).
  static QList<Json> lam(QStringList dsNhom, MonTheoNhom catalog, std::optional<QString> tagsNote) {
    const QHash<QString, QStringList> tags = CaiDatQuan::tagsNoteTheoMon(tagsNote);
    QList<Json> menu;
    menu.reserve(dsNhom.size());
    for (const QString& ten : dsNhom) {
      Json mon = Json::array();
      if (const QList<ProdPtr>* ds = catalog.tim(ten))
        for (const ProdPtr& p : *ds) {
          Json t = Json::array();
          for (const QString& tag : tags.value(p->productId)) t.push_back(tag.toStdString());
          mon.push_back({{"productId", p->productId.toStdString()},
                         {"variationId", p->variationId.toStdString()},
                         {"name", p->name.toStdString()},
                         {"price", p->price},
                         {"category", p->category.toStdString()},
                         {"tags", std::move(t)}});
        }
      menu.append(Json{{"ten", ten.toStdString()}, {"mon", std::move(mon)}});
    }
    return menu;
  }
};

QCoro::Task<QList<Json>> PosScreenState::thucDonTablet() const {
  std::optional<QString> tags = caiDatQuan.tagsNoteGoc();
  if (!thucDonTablet_ || !thucDonTablet_->cua(catalogBan, tags)) {
    auto moi = std::make_shared<ThucDonTablet>(
        ThucDonTablet{catalogBan.dsNhom, catalogBan.catalog, std::move(tags), QFuture<QList<Json>>()});
    moi->menu = QtConcurrent::run(app::luongNen(), &ThucDonTablet::lam, moi->dsNhom, moi->catalog, moi->tagsNote);
    thucDonTablet_ = std::move(moi);
  }
  // Every caller of one menu gets the same list (shared, not copied).
  return [](QFuture<QList<Json>> f) -> QCoro::Task<QList<Json>> {
    QList<Json> menu = co_await f;
    co_return menu;
  }(thucDonTablet_->menu);
}

Json PosScreenState::soDoTablet() const {
  Json khu = Json::array();
  for (qsizetype i = 0; i < soDoBan.khu.size(); ++i) {
    Json ban = Json::array();
    for (qint64 so : soDoBan.banCuaTab(int(i) + 1)) ban.push_back(so);
    khu.push_back({{"ten", soDoBan.khu[i].ten.toStdString()}, {"ban", std::move(ban)}});
  }
  return {{"soBan", soDoBan.soBan}, {"khu", std::move(khu)}};
}

QCoro::Task<std::optional<QString>> PosScreenState::inBepChoTablet(qint64 ban, QStringList uids, QString nhanVien) {
  QPointer<PosScreenState> self(this);
  const QString dong = QString::fromUtf8(kTabletManHinhDong);
  // The lines the tablet has just added come with the latest table changes.
  const std::shared_ptr<NoiLanBan> l = noiLan;  // keeps the table sync while it pulls
  if (l && l->dongBo()) {
    auto pull = l->dongBo()->keo();
    co_await pull;
  }
  if (!self || !self->hien_) co_return dong;
  const QSet<QString> chi(uids.cbegin(), uids.cend());
  // The outcome goes to the tablet once it is recorded; the cashier's dialogs follow on their own.
  auto biet = std::make_shared<QPromise<void>>();
  biet->start();
  QFuture<void> daBiet = biet->future();
  // What the print gave, also when the screen goes while the ticket prints (a sign-out): the
  // tablet is told the truth, and the store's next screen marks the lines.
  const auto kq = std::make_shared<KetQuaInBep>();
  app::chayNen([](QPointer<PosScreenState> s, qint64 ban, QSet<QString> chi, QString nhanVien,
                  std::shared_ptr<QPromise<void>> biet, std::shared_ptr<KetQuaInBep> kq) -> QCoro::Task<> {
    if (s && s->bep) {
      auto job = s->bep->printKitchen(ban, chi, nhanVien, std::nullopt, [biet] { biet->finish(); }, kq);
      co_await job;
    }
    biet->finish();
  }(self, ban, chi, QStringLiteral("Tablet · ") + nhanVien, biet, kq));
  co_await daBiet;
  if (!self || !self->hien_) {
    if (!kq->daBiet) co_return dong;
    for (const QString& uid : kq->uidsLoi)
      if (chi.contains(uid)) co_return kq->loi.isEmpty() ? QStringLiteral("kitchen ticket not printed") : kq->loi;
    co_return std::nullopt;
  }
  const Json record = bep ? bep->bepLoiTheoBan.value(ban, Json()) : Json();
  bool loi = false;
  if (record.is_object())
    for (const QString& uid : bep_loi::uids(record))
      if (chi.contains(uid)) loi = true;
  if (!loi) {
    // Units another terminal holds the kitchen turn of stay unsent.
    if (const DonBan* d = cac().tim(ban))
      for (const CartLine& line : d->lines)
        if (chi.contains(line.uid) && line.qty - line.sentQty > 0)
          co_return QStringLiteral("not printed yet (another device may be printing it) \u2014 check with the counter");
    co_return std::nullopt;
  }
  const std::optional<QString> text = doc_json::chuoi(record, "loi");
  if (text && !text->isEmpty()) co_return *text;
  co_return QStringLiteral("kitchen ticket not printed");
}

bool PosScreenState::noiQuan() const { return noiLan && noiLan->noiQuan(); }

bool PosScreenState::tuDayMay() const { return !noiLan || noiLan->tuDayMay(); }

std::optional<Json> PosScreenState::docBanLan(qint64 ban) const {
  return noiLan ? noiLan->docBanLan(ban) : std::nullopt;
}

QWidget* PosScreenState::denLan() {
  QPointer<PosScreenState> self(this);
  auto* nut = new DenLanNut([self]() -> DenLan { return self && self->noiLan ? self->noiLan->den() : DenLan{}; },
                            [self] {
                              if (self && self->noiLan) app::chayNen(self->moMayChuQuan());
                            });
  connect(this, &PosScreenState::daVe, nut, [nut] { nut->capNhat(); });
  return nut;
}

// The store-server dialog over the screen; a first role that shares tables makes the table sync.
QCoro::Task<> PosScreenState::moMayChuQuan() {
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<NoiLanBan> l = noiLan;
  if (!l || !hien_) co_return;
  man_hinh_may_chu_quan::TuyChon tc;
  tc.lan = &l->lan();
  const std::weak_ptr<NoiLanBan> yeu = l;
  tc.sauDoiVai = [self, yeu](QString chon) -> QCoro::Task<> {
    return [](QPointer<PosScreenState> self, std::weak_ptr<NoiLanBan> yeu, QString chon) -> QCoro::Task<> {
      const std::shared_ptr<NoiLanBan> l = yeu.lock();
      if (!self || !l) co_return;
      if (l->dongBo() == nullptr && chon != QLatin1String("tat")) {
        auto co = l->coMangQuan();
        const bool dung = co_await co;
        if (dung && self && !l->dongBo())
          l->taoDongBo(l->lan().cong() ? l->lan().cong() : std::make_shared<CongChuaNoi>());
      }
      if (self) self->veLai();
    }(self, yeu, std::move(chon));
  };
  auto job = man_hinh_may_chu_quan::moManHinhMayChuQuan(screen_, tc);
  co_await job;
  if (self) self->veLai();
}
