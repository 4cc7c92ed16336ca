// Remote requests and orders on the sales screen: the web-order poll and its dispatch, the 2 s
// order-signal check with the reachability re-check, the take with its retries, the handlers of
// table requests, bill and staff calls, provisional bills, kitchen reprints, staff-phone orders,
// the accept and reject of QR orders with the table-conflict dialog, going to a table, and the
// pull of changes made on the management web. The computing is order/don_web's.
#include <chrono>

#include <QBoxLayout>
#include <QCoro/QCoroTimer>
#include <QListView>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUuid>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "kitchen/bep_ban.h"
#include "order/ban_mo.h"
#include "order/don_web.h"
#include "order/man_hinh_ban.h"
#include "platform/am_bao.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/chon_mon.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/thanh_tin.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "services/ty_gia.h"
#include "sync/cau_hinh_quan.h"
#include "sync/sync_service.h"

namespace {

const QString kTag = QStringLiteral("don_web");

QString soChu(qint64 n) { return QString::number(n); }

void dayNhatKyNgay() {
  if (const std::shared_ptr<SyncService> sync = app::sync()) {
    auto job = [](std::shared_ptr<SyncService> s) -> QCoro::Task<> {
      try {
        auto up = s->pushOrderLogsNow();
        co_await up;
      } catch (...) {
        // Never throws: logs not accepted go with the next upload.
      }
    };
    app::chayNen(job(sync));
  }
}

// Buttons side by side, stacked top to bottom when they do not fit.
class HangNut : public QWidget {
 public:
  explicit HangNut(QList<QWidget*> nut) : box_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(8);
    box_->addStretch(1);
    for (QWidget* w : nut) box_->addWidget(w);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    int can = 0;
    for (int i = 0; i < box_->count(); ++i)
      if (QWidget* w = box_->itemAt(i)->widget()) can += w->sizeHint().width() + box_->spacing();
    box_->setDirection(can > e->size().width() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    QWidget::resizeEvent(e);
  }

 private:
  QBoxLayout* box_;
};

}  // namespace

// ---- the poll --------------------------------------------------------------------------------

QCoro::Task<> PosScreenState::pollWebOrders() {
  QPointer<PosScreenState> self(this);
  const Session* s = phien();
  PosApi* api = app::api();
  if (!s || !s->locationId() || !api) co_return;
  const quint64 lan = ++lanPoll_;
  don_web::TraLoi r;
  try {
    auto job = api->pullWebOrders(*s->locationId());
    const Json data = co_await job;
    r = don_web::docTraLoi(data);
  } catch (...) {
    const bool offline = loi_api::loiDeHieu(std::current_exception()).mangHong();
    // Only the newest poll started speaks for the back end.
    if (!self || lan != self->lanPoll_ || !self->hien_) co_return;
    if (self->coMang == offline) {
      self->coMang = !offline;
      self->veLai();
    }
    co_return;
  }
  if (!self || lan != self->lanPoll_) co_return;
  if (r.gioMayChu) {
    gioMayChu = r.gioMayChu;
    gioMayLucKeo = QDateTime::currentDateTime();
  }
  if (r.sig) sig = r.sig;
  if (r.sigM) sigM = r.sigM;
  if (r.sigMc) sigMc = r.sigMc;
  if (!hien_) co_return;
  don_web::PhanPhoi p = don_web::phanLoai(r.data);
  // A poll started after a take is the back end's word on it; an earlier one is not.
  for (auto it = qrDaLay_.begin(); it != qrDaLay_.end();) it = lan > it.value() ? qrDaLay_.erase(it) : std::next(it);
  if (!qrDaLay_.isEmpty())
    p.qr.removeIf([this](const Json& o) { return qrDaLay_.contains(don_web::soNguyen(o, "id").value_or(0)); });
  for (const Json& o : p.moBan) app::chayNen(moBanTuWeb(o));
  for (const Json& o : p.baoBan) app::chayNen(baoBan(o));
  for (const Json& o : p.tamTinh) app::chayNen(inTamTinhTuWeb(o));
  for (const Json& o : p.inLai) app::chayNen(inLaiBepTuWeb(o));
  for (const Json& o : p.nhanVien) app::chayNen(nhanDonNhanVien(o));
  app::chayNen(tiepDonDangNhan());
  const bool moi = don_web::coDonMoi(p.qr, donWeb);
  donWeb = p.qr;
  coMang = true;
  veLai();
  app::chayNen(dayAnhBan());
  if (moi) {
    AmBao::keu();
    snack(ngon_ngu::dien(QStringLiteral("🔔 {0} QR orders waiting"), {qint64(p.qr.size())}));
  }
}

QCoro::Task<> PosScreenState::ngheChuong() {
  PosApi* api = app::api();
  if (!sig || dangNgheChuong || !hien_ || !api) co_return;
  QPointer<PosScreenState> self(this);
  dangNgheChuong = true;
  const QString path = *sig;
  std::optional<QString> doc;
  {
    auto job = api->docTinHieu(path);
    doc = co_await job;
  }
  if (!self) co_return;
  xacNhanMang(doc.has_value());
  if (doc) {
    const std::optional<QString> truoc = sigDaNghe;
    sigDaNghe = doc;
    if (truoc && *truoc != *doc) {
      try {
        auto poll = pollWebOrders();
        co_await poll;
      } catch (...) {
        // The next signal or poll tick asks again.
      }
    }
  }
  if (self) self->dangNgheChuong = false;
}

void PosScreenState::xacNhanMang(bool reached) {
  if (!hien_) return;
  const QDateTime now = QDateTime::currentDateTime();
  if (!don_web::canXacNhan(reached, coMang, lucXacNhanMang, now)) return;
  lucXacNhanMang = now;
  app::chayNen(pollWebOrders());
}

// ---- the take --------------------------------------------------------------------------------

QCoro::Task<> PosScreenState::nhanYeuCau(qint64 id, std::optional<QString> code, std::optional<QString> reqId) {
  PosApi* api = app::api();
  QPointer<PosScreenState> self(this);
  if (!api || !hien_) throw std::runtime_error("the sales screen is closed");
  const std::optional<qint64> uid = phien() ? phien()->userId() : std::nullopt;
  const int buoc = chuKy_.thuNhan;
  // One id for every attempt: a repeat whose first answer was lost gets the first result.
  const QString req = reqId.value_or(QStringLiteral("wt-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
  auto goi = [api, id, code, uid, req]() { return api->acceptWebOrder(QString::number(id), code, uid, req); };
  auto cho = [buoc](int ms) -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(ms) * buoc / 1000));
  };
  auto ma = [](std::exception_ptr e) { return loi_api::loiDeHieu(e).ma(); };
  auto job = don_web::nhanCoThuLai(goi, cho, ma, [self] { return self && self->hien_; });
  co_await job;
}

QCoro::Task<bool> PosScreenState::layYeuCau(qint64 id, qint64 ban, std::optional<QString> code, bool traMa) {
  QPointer<PosScreenState> self(this);
  try {
    auto job = nhanYeuCau(id, code);
    co_await job;
    co_return true;
  } catch (...) {
    NhatKy::w(kTag, QStringLiteral("request %1 not taken: ").arg(id) + loi_api::loiDeHieu(std::current_exception()).toString());
  }
  if (self) {
    if (code && traMa) MaDon::traMaDon(self->cac(), ban, *code);
    self->yeuCauDaNhan.remove(id);
  }
  co_return false;
}

// The id and the table of a remote request: none when the id was taken already; raises when
// either is no whole number.
std::optional<std::pair<qint64, qint64>> PosScreenState::moiYeuCau(const Json& rec) {
  const std::optional<qint64> id = don_web::soNguyen(rec, "id");
  if (!id) throw LoiDinhDang("web order: \"id\" is not a whole number");
  if (yeuCauDaNhan.contains(*id)) return std::nullopt;
  yeuCauDaNhan.insert(*id);
  const std::optional<qint64> ban = don_web::soNguyen(rec, "table_number");
  if (!ban) throw LoiDinhDang(QStringLiteral("web order %1: \"table_number\" is not a whole number").arg(*id).toStdString());
  return std::pair{*id, *ban};
}

// The take of a request about a table as it stands (a bill or staff call, a provisional bill, a
// kitchen reprint), with the table's order code: its id and table once taken; none when the id
// was taken already or the take failed.
QCoro::Task<std::optional<std::pair<qint64, qint64>>> PosScreenState::layYeuCauBan(const Json& rec) {
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return std::nullopt;
  const auto [id, ban] = *yc;
  const DonBan* d = cac().tim(ban);
  auto take = layYeuCau(id, ban, d ? d->code : std::nullopt, false);
  if (!co_await take) co_return std::nullopt;
  co_return yc;
}

// ---- table requests --------------------------------------------------------------------------

QCoro::Task<> PosScreenState::moBanTuWeb(Json rec) {
  QPointer<PosScreenState> self(this);
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  if (!soDoDaNap_) {
    yeuCauDaNhan.remove(id);
    choSoDo_ = true;
    co_return;
  }
  if (const std::optional<QString> ngoai = don_web::ngoaiSoDo(ban, soDoBan.soBan)) {
    auto tuChoi = tuChoiDonNhanVien(rec, id, ban, *ngoai, ngon_ngu::tr("Table {0} is not on the floor plan", {ban}));
    co_await tuChoi;
    co_return;
  }
  const bool datCho = don_web::loai(rec) == QStringLiteral("book");
  // A booking whose time cannot be read is not taken: it stays on the back end.
  const std::optional<QDateTime> hen = datCho ? don_web::docNgayGio(doc_json::giaTri(rec, "reserve_at")) : std::nullopt;
  if (datCho && !hen) {
    NhatKy::w(kTag, QStringLiteral("booking %1 of table %2: \"reserve_at\" unreadable, not taken").arg(id).arg(ban));
    co_return;
  }
  std::optional<QString> code;
  if (!datCho) code = banMo->maDon().giuMaDon(cac(), ban);
  {
    auto take = layYeuCau(id, ban, code, true);
    if (!co_await take) co_return;
  }
  if (!self || !hien_) co_return;
  const qint64 khachDoc = don_web::soNguyen(rec, "guests").value_or(1);
  const qint64 khach = don_web::soKhach(rec);
  const QString ten = don_web::tenKhach(rec);
  const QString nguoiGui = don_web::tenNguoi(rec, "customer_name");
  if (datCho) {
    // An open table keeps its guests and customer: it only gains the booking.
    const bool daMo = cac().banCoMo(ban);
    capNhat([&] {
      cac().datTruoc.insert(ban);
      cac().henLuc.insert(ban, *hen);
      if (!daMo) {
        DonBan& d = cac().cua(ban);
        d.guests = khach;
        if (d.customer != ten) {
          d.khachId.reset();
          d.khachNhom.reset();
        }
        d.customer = ten;
      }
    });
    const DonBan* d = cac().tim(ban);
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = d ? d->code : std::nullopt;
    ct.newV = QStringLiteral("Table %1 • %2 • %3 guests • %4 • Phone · %5")
                  .arg(ban)
                  .arg(hen->toString(QStringLiteral("dd/MM HH:mm")))
                  .arg(khachDoc)
                  .arg(ten, nguoiGui);
    logKhongCho(QStringLiteral("book_table"), ct);
    snack(ngon_ngu::dien(QStringLiteral("📱 {0}: Table {1} booked {2}"), {nguoiGui, ban, hen->toString(QStringLiteral("dd/MM HH:mm"))}));
  } else {
    const bool daMo = cac().banCoMo(ban);
    capNhat([&] {
      DonBan& d = cac().cua(ban);
      if (!daMo || !d.guests) d.guests = khach;
      if (!daMo || !d.customer) d.customer = ten;
      if (!d.code) d.code = code;
      ghiNguon(ban, QStringLiteral("staff"));
      moBanLuc(ban);
      cac().datTruoc.remove(ban);
      cac().henLuc.remove(ban);
    });
    {
      auto save = luuBan(ban);
      co_await save;
    }
    if (!self) co_return;
    const DonBan& d = cac().cua(ban);
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = d.code;
    ct.newV = QStringLiteral("Table %1 • %2 guests • %3 • Phone · %4").arg(ban).arg(d.guests.value_or(1)).arg(d.customer.value_or(QString()), nguoiGui);
    logKhongCho(QStringLiteral("open_table"), ct);
    snack(ngon_ngu::dien(QStringLiteral("📱 {0}: Table {1} opened ({2} guests)"), {nguoiGui, ban, d.guests.value_or(1)}));
  }
  dayNhatKyNgay();
  app::chayNen(dayAnhBan());
}

QCoro::Task<> PosScreenState::baoBan(Json rec) {
  QPointer<PosScreenState> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self) co_return;
  const auto [id, ban] = *yc;
  const bool hoaDon = don_web::loai(rec) == QStringLiteral("bill");
  const QString nguon = don_web::chu(rec, "nguon");
  const QString ai = don_web::tuNhanVien(rec) ? don_web::tenNguoi(rec, "customer_name") : QStringLiteral("QR guest");
  nhat_ky_don::ChiTiet ct;
  ct.oldV = (nguon.isEmpty() ? QStringLiteral("qr") : nguon) + QLatin1Char('#') + soChu(id);
  ct.newV = QStringLiteral("Table %1 • %2").arg(ban).arg(ai);
  logKhongCho(hoaDon ? QStringLiteral("bill_request") : QStringLiteral("call_staff"), ct);
  dayNhatKyNgay();
  if (!hien_ || !thanhTin_) co_return;
  AmBao::keu();
  const QString aiHien = don_web::tuNhanVien(rec) ? ai : ngon_ngu::tr("QR guest");
  if (hoaDon)
    thanhTin_->hienGoi(ngon_ngu::tr("🧾 Table {0} asks for the bill — {1}", {ban, aiHien}), chuKy_.goi, QColor(0x2e, 0x7d, 0x32));
  else
    thanhTin_->hienGoi(ngon_ngu::tr("🙋 Table {0} is calling staff — {1}", {ban, aiHien}), chuKy_.goi, QColor(0xe6, 0x51, 0x00));
}

QCoro::Task<> PosScreenState::inTamTinhTuWeb(Json rec) {
  QPointer<PosScreenState> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self || !hien_) co_return;
  const auto [id, ban] = *yc;
  std::optional<QString> ketQua;
  bool daBao = false;
  {
    auto print = printBill(ban, don_web::tenNguoi(rec, "customer_name"), [&](std::optional<QString> loi) {
      ketQua = std::move(loi);
      daBao = true;
    });
    co_await print;
  }
  if (!self || !daBao) co_return;
  auto report = bep->baoBep({id}, ketQua ? QStringLiteral("loi") : QStringLiteral("ok"), ketQua);
  co_await report;
}

QCoro::Task<> PosScreenState::inLaiBepTuWeb(Json rec) {
  QPointer<PosScreenState> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self || !hien_) co_return;
  const auto [id, ban] = *yc;
  QSet<QString> uids;
  for (const CartLine& l : monBepLoi(ban)) uids.insert(l.uid);
  if (uids.isEmpty()) {
    auto report = bep->baoBep({id}, QStringLiteral("ok"));
    co_await report;
    co_return;
  }
  auto print = printKitchen(ban, uids, QStringLiteral("Phone · ") + don_web::tenNguoi(rec, "customer_name"), id);
  co_await print;
}

// ---- orders of items -------------------------------------------------------------------------

namespace {

const QString kKhoaDangNhan = QStringLiteral("don_web.dang_nhan");

// Why an order of items is refused, in English (for the log and the back end) and for the screen.
struct LyDoTuChoi {
  QString anh;
  QString hien;
};
std::optional<LyDoTuChoi> lyDoDon(qint64 ban, qint64 soBan, const don_web::KetQuaMon& mon) {
  if (const std::optional<QString> ngoai = don_web::ngoaiSoDo(ban, soBan))
    return LyDoTuChoi{*ngoai, ngon_ngu::tr("Table {0} is not on the floor plan", {ban})};
  if (!mon.loi) return std::nullopt;
  QString hien;
  switch (mon.loi->kieu) {
    case don_web::LoiMon::Kieu::soLuong: hien = ngon_ngu::tr("\"{0}\" has no valid quantity", {mon.loi->ten}); break;
    case don_web::LoiMon::Kieu::gia: hien = ngon_ngu::tr("\"{0}\" has no valid price", {mon.loi->ten}); break;
    default: hien = ngon_ngu::tr("The order's items cannot be read"); break;
  }
  return LyDoTuChoi{mon.loi->moTa(), hien};
}

}  // namespace

QCoro::Task<> PosScreenState::napDonDangNhan() {
  if (donDangNhanNap_) co_return;
  QPointer<PosScreenState> self(this);
  const std::shared_ptr<AppDb> db = app::db();
  std::optional<QString> text;
  if (db) {
    auto doc = db->getSetting(kKhoaDangNhan);
    text = co_await doc;
  }
  // The first read to finish is the one in force: entries are only added once it has.
  if (!self || donDangNhanNap_) co_return;
  donDangNhan_ = don_web::docDangNhan(text);
  donDangNhanNap_ = true;
}

QCoro::Task<> PosScreenState::ghiDonDangNhan() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) throw std::runtime_error("no database");
  auto job = db->setSetting(kKhoaDangNhan, don_web::ghiDangNhan(donDangNhan_));
  co_await job;
}

QCoro::Task<> PosScreenState::tiepDonDangNhan() {
  QPointer<PosScreenState> self(this);
  {
    auto nap = napDonDangNhan();
    co_await nap;
  }
  if (!self || !hien_ || !banDaNap_) co_return;
  for (const don_web::DonDangNhan& d : donDangNhan_) {
    if (donDangXong_.contains(d.id)) continue;
    // A QR order's acceptance of this run finishes the take it has just kept.
    if (d.qr && donWebDangNhan.contains(d.id)) continue;
    if (!d.qr) {
      // The same guard as the poll's handler of a listed staff order.
      if (yeuCauDaNhan.contains(d.id)) continue;
      yeuCauDaNhan.insert(d.id);
    }
    app::chayNen(xongDonTuXa(d.id));
  }
}

QCoro::Task<> PosScreenState::tuChoiDonNhanVien(Json rec, qint64 id, qint64 ban, QString lyDo, QString hien) {
  QPointer<PosScreenState> self(this);
  NhatKy::w(kTag, QStringLiteral("staff order %1 refused: ").arg(id) + lyDo);
  const QString nguoiGui = don_web::tenNguoi(rec, "customer_name");
  if (hien_) snack(ngon_ngu::tr("📱 {0}: refused for Table {1} — {2}", {nguoiGui, ban, hien}));
  PosApi* api = app::api();
  if (!api) co_return;
  const std::optional<qint64> uid = phien() ? phien()->userId() : std::nullopt;
  const int buoc = chuKy_.thuNhan;
  const QString req = QStringLiteral("wr-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString reason = QStringLiteral("Refused on POS: ") + lyDo;
  auto goi = [api, id, uid, reason, req]() { return api->rejectWebOrder(QString::number(id), uid, reason, req); };
  auto cho = [buoc](int ms) -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(ms) * buoc / 1000));
  };
  auto ma = [](std::exception_ptr e) { return loi_api::loiDeHieu(e).ma(); };
  try {
    auto job = don_web::nhanCoThuLai(goi, cho, ma, [self] { return self && self->hien_; });
    co_await job;
  } catch (...) {
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    NhatKy::w(kTag, QStringLiteral("staff order %1: the refusal did not reach the back end: ").arg(id) + e.toString());
    // Still pending there: a later poll refuses it again.
    if (self && don_web::thuLaiDuoc(e.ma())) self->yeuCauDaNhan.remove(id);
  }
}

QCoro::Task<> PosScreenState::nhanDonNhanVien(Json rec) {
  QPointer<PosScreenState> self(this);
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  {
    auto nap = napDonDangNhan();
    co_await nap;
  }
  if (!self) co_return;
  // A take of it already on its way (its answer lost, or the program stopped): it goes on.
  if (donDangNhan_.contains(id)) {
    auto tiep = xongDonTuXa(id);
    co_await tiep;
    co_return;
  }
  // The floor plan in force is known only once the store's configuration has been read.
  if (!soDoDaNap_) {
    yeuCauDaNhan.remove(id);
    choSoDo_ = true;
    co_return;
  }
  don_web::KetQuaMon mon = don_web::dongTuMon(rec);
  if (const std::optional<LyDoTuChoi> ly = lyDoDon(ban, soDoBan.soBan, mon)) {
    auto tuChoi = tuChoiDonNhanVien(rec, id, ban, ly->anh, ly->hien);
    co_await tuChoi;
    co_return;
  }
  don_web::DonDangNhan d;
  d.id = id;
  d.ban = ban;
  d.ma = banMo->maDon().giuMaDon(cac(), ban);
  d.reqId = QStringLiteral("wo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  d.don = rec;
  for (const CartLine& l : mon.lines) d.uids << l.uid;
  auto bat = batDauDonTuXa(std::move(d));
  if (!co_await bat) co_return;
  if (!self) co_return;
  auto tiep = xongDonTuXa(id);
  co_await tiep;
}

QCoro::Task<bool> PosScreenState::batDauDonTuXa(don_web::DonDangNhan d) {
  QPointer<PosScreenState> self(this);
  const qint64 id = d.id, ban = d.ban;
  const QString code = d.ma;
  donDangNhan_.insert(id, std::move(d));
  try {
    auto ghi = ghiDonDangNhan();
    co_await ghi;
    co_return true;
  } catch (const std::exception& e) {
    // Not on disk: not taken; the back end keeps offering it.
    NhatKy::w(kTag, QStringLiteral("web order %1 not taken, its take could not be kept: %2").arg(id).arg(QString::fromUtf8(e.what())));
  }
  if (!self) co_return false;
  donDangNhan_.remove(id);
  MaDon::traMaDon(cac(), ban, code);
  yeuCauDaNhan.remove(id);
  co_return false;
}

QCoro::Task<> PosScreenState::boDonDangNhan(qint64 id) {
  donDangNhan_.remove(id);
  try {
    auto ghi = ghiDonDangNhan();
    co_await ghi;
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("web order %1: the finished take stays on disk: %2").arg(id).arg(QString::fromUtf8(e.what())));
  }
}

QCoro::Task<> PosScreenState::xongDonTuXa(qint64 id) {
  QPointer<PosScreenState> self(this);
  if (!donDangNhan_.contains(id) || donDangXong_.contains(id)) co_return;
  const don_web::DonDangNhan d = donDangNhan_.value(id);
  const qint64 ban = d.ban;
  const Json& rec = d.don;
  donDangXong_.insert(id);
  if (d.qr && !donWebDangNhan.contains(id)) {
    donWebDangNhan.insert(id);
    veLai();
  }
  auto xong = qScopeGuard([self, id, qr = d.qr] {
    if (!self) return;
    self->donDangXong_.remove(id);
    if (qr && self->donWebDangNhan.remove(id) && self->hien_) self->veLai();
  });
  std::optional<LoiApi> loi;
  try {
    auto take = nhanYeuCau(id, d.ma, d.reqId);
    co_await take;
  } catch (...) {
    loi = loi_api::loiDeHieu(std::current_exception());
  }
  if (loi) {
    NhatKy::w(kTag, QStringLiteral("web order %1 not taken: ").arg(id) + loi->toString());
    if (!self) co_return;
    MaDon::traMaDon(cac(), ban, d.ma);
    yeuCauDaNhan.remove(id);
    // Answered with a refusal (taken elsewhere, gone): it is not ours. Otherwise its outcome is
    // not known: the take stays and goes again, with the same id, at the next poll.
    const bool biet = !don_web::thuLaiDuoc(loi->ma());
    if (biet) {
      auto bo = boDonDangNhan(id);
      co_await bo;
      if (!self) co_return;
    }
    if (d.qr && hien_) {
      snack(biet ? ngon_ngu::tr("Could not accept the order: ") + NgonNgu::dich(loi->thongBao())
                 : ngon_ngu::tr("The back end has not confirmed the order yet: it is asked again at the next check"));
      app::chayNen(pollWebOrders());
    }
    co_return;
  }
  if (!self || !hien_) co_return;
  if (!d.qr) AmBao::keu();
  const QString nguoiGui = don_web::tenNguoi(rec, "customer_name");
  const std::optional<QString> ten = doc_json::chuoi(rec, "customer_name");
  // The lines not on the table yet: a take finished before a restart adds nothing again.
  const QList<CartLine> moi = d.dong();
  QSet<QString> uids;
  capNhat([&] {
    DonBan& don = cac().cua(ban);
    const bool coMon = !don.lines.isEmpty();
    if (!don.code) don.code = d.ma;
    ghiNguon(ban, d.qr ? QStringLiteral("qr") : QStringLiteral("staff"));
    if (d.qr || !coMon) moBanLuc(ban);
    // A guest's name never replaces a registered customer's.
    if (d.qr && ten && !ten->isEmpty() && !don.khachId) don.customer = don_web::tenNguoi(rec, "customer_name");
    QSet<QString> co;
    for (const CartLine& l : std::as_const(don.lines)) co.insert(l.uid);
    for (const CartLine& l : moi) {
      uids.insert(l.uid);
      if (!co.contains(l.uid)) don.lines.append(l);
    }
    if (d.qr) {
      donWeb = don_web::boDon(donWeb, don_web::chu(rec, "id"));
      qrDaLay_.insert(id, lanPoll_);
    }
  });
  {
    auto save = luuBan(ban);
    co_await save;
  }
  if (!self) co_return;
  {
    auto bo = boDonDangNhan(id);
    co_await bo;
  }
  if (!self) co_return;
  if (d.qr && hien_ && duocXemBan(ban)) denBan(ban);
  nhat_ky_don::ChiTiet ct;
  ct.ban = ban;
  ct.maDon = cac().cua(ban).code;
  ct.amount = don_web::soThuc(rec, "total");
  if (d.qr) {
    const Json& items = doc_json::giaTri(rec, "items");
    ct.oldV = QStringLiteral("web#") + soChu(id);
    ct.newV = QStringLiteral("Table %1 • %2 items").arg(ban).arg(items.is_array() ? qint64(items.size()) : 0);
  } else {
    ct.oldV = QStringLiteral("staff#") + soChu(id);
    ct.newV = QStringLiteral("Table %1 • %2 items • %3").arg(ban).arg(moi.size()).arg(nguoiGui);
  }
  logKhongCho(QStringLiteral("accept_web_order"), ct);
  dayNhatKyNgay();
  if (!hien_) co_return;
  {
    const QString nhanVien = d.qr ? QStringLiteral("QR · ") + (ten ? don_web::tenNguoi(rec, "customer_name") : QStringLiteral("Guest"))
                                  : QStringLiteral("Phone · ") + nguoiGui;
    auto print = printKitchen(ban, uids, nhanVien, id);
    co_await print;
  }
  if (!self || !hien_) co_return;
  if (d.qr) {
    snack(ngon_ngu::dien(QStringLiteral("QR order accepted to Table {0}"), {ban}));
  } else {
    snack(ngon_ngu::dien(QStringLiteral("📱 {0} → Table {1} ({2})"), {nguoiGui, ban, qint64(moi.size())}));
    app::chayNen(dayAnhBan());
  }
}

QCoro::Task<> PosScreenState::acceptWebOrder(Json rec) {
  QPointer<PosScreenState> self(this);
  const qint64 id = don_web::soNguyen(rec, "id").value_or(0);
  if (donWebDangNhan.contains(id)) co_return;
  donWebDangNhan.insert(id);
  veLai();
  std::exception_ptr loi;
  try {
    auto job = nhanDonQr(rec, id);
    co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  donWebDangNhan.remove(id);
  if (hien_) veLai();
  if (loi) std::rethrow_exception(loi);
}

QCoro::Task<> PosScreenState::nhanDonQr(Json rec, qint64 id) {
  QPointer<PosScreenState> self(this);
  {
    auto allowed = choPhep(caiDatQuan.xacNhanDon(), QStringLiteral("confirm QR orders"));
    if (!co_await allowed) co_return;
  }
  if (!self) co_return;
  {
    auto nap = napDonDangNhan();
    co_await nap;
  }
  if (!self) co_return;
  // Accepted already, its answer lost: it goes on to the table chosen then.
  if (donDangNhan_.contains(id)) {
    auto tiep = xongDonTuXa(id);
    co_await tiep;
    co_return;
  }
  const std::optional<qint64> soBan = don_web::soNguyen(rec, "table_number");
  if (!soBan) throw LoiDinhDang("QR order: \"table_number\" is not a whole number");
  qint64 ban = *soBan;
  don_web::KetQuaMon mon = don_web::dongTuMon(rec);
  if (const std::optional<LyDoTuChoi> ly = lyDoDon(ban, soDoBan.soBan, mon)) {
    snack(ngon_ngu::tr("Could not accept the order: ") + ly->hien);
    co_return;
  }
  const DonBan* hienCo = cac().tim(ban);
  if (hienCo && !hienCo->lines.isEmpty()) {
    std::optional<QString> chon;
    {
      auto ask = resolveTableConflict(ban);
      chon = co_await ask;
    }
    if (!self || !chon) co_return;
    if (*chon == QLatin1String("other")) {
      std::optional<qint64> moi;
      {
        auto pick = pickFreeTable();
        moi = co_await pick;
      }
      if (!self || !moi) co_return;
      ban = *moi;
    }
  }
  if (donDangNhan_.contains(id)) co_return;  // taken meanwhile (a poll resumed it)
  don_web::DonDangNhan d;
  d.id = id;
  d.ban = ban;
  d.ma = banMo->maDon().giuMaDon(cac(), ban);
  d.reqId = QStringLiteral("wo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  d.qr = true;
  d.don = rec;
  for (const CartLine& l : mon.lines) d.uids << l.uid;
  {
    auto bat = batDauDonTuXa(std::move(d));
    if (!co_await bat) {
      if (self) snack(ngon_ngu::tr("Could not accept the order: ") + ngon_ngu::tr("it could not be kept on this terminal"));
      co_return;
    }
  }
  if (!self) co_return;
  auto tiep = xongDonTuXa(id);
  co_await tiep;
}

QCoro::Task<std::optional<QString>> PosScreenState::resolveTableConflict(qint64 ban) {
  const DonBan* d = cac().tim(ban);
  const double tong = d ? don_web::tongDong(d->lines) : 0.0;
  auto build = [ban, tong](mo_nhanh::LopHop*) -> QWidget* {
    auto* text = phan_tu::chu(ngon_ngu::tr("Table {0} has an open order of ${1}.", {ban, QString::number(tong, 'f', 2)}) +
                                  QLatin1Char('\n') + ngon_ngu::tr("Who is this new QR order for?"),
                              15, QFont::Normal, [] { return PosMau::chu70(); });
    text->setXuongDong(true);
    text->setMinimumWidth(360);
    auto* col = new QWidget();
    auto* l = new QVBoxLayout(col);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(16);
    auto* tieuDe = phan_tu::chu(ngon_ngu::tr("Table {0} already has an order", {ban}), 18, QFont::Bold, [] { return PosMau::chu(); });
    l->addWidget(tieuDe);
    l->addWidget(text);
    QWidget* box = phan_tu::hopTron(col);
    box->setObjectName(QStringLiteral("hopXungDot"));
    NutBam* hold = phan_tu::nutChu(QStringLiteral("Hold"), false, [box] { mo_nhanh::dong(box); });
    NutBam* other = phan_tu::nutChu(QStringLiteral("New guests — pick a free table"), false,
                                    [box] { mo_nhanh::dong(box, QVariant(QStringLiteral("other"))); });
    NutBam* merge = phan_tu::nutChu(QStringLiteral("Same guests — add to the order"), true,
                                    [box] { mo_nhanh::dong(box, QVariant(QStringLiteral("merge"))); });
    l->addWidget(new HangNut({hold, other, merge}));
    return box;
  };
  std::optional<QVariant> r;
  {
    auto dlg = mo_nhanh::hopThoai(build, ngu());
    r = co_await dlg;
  }
  if (!r) co_return std::nullopt;
  co_return r->toString();
}

QCoro::Task<> PosScreenState::rejectWebOrder(Json rec) {
  QPointer<PosScreenState> self(this);
  {
    auto allowed = choPhep(caiDatQuan.xacNhanDon(), QStringLiteral("reject QR orders"));
    if (!co_await allowed) co_return;
  }
  if (!self) co_return;
  const QString ban = don_web::chu(rec, "table_number");
  const double tong = don_web::soThuc(rec, "total");
  const QString noiDung = ngon_ngu::dien(QStringLiteral("Table {0}"), {ban}) + QStringLiteral(" • ") + m(tong) + QLatin1Char(' ') + TyGia::goc;
  std::optional<bool> ok;
  {
    auto ask = dialog(QStringLiteral("Reject this QR order?"), [noiDung] {
      auto* t = phan_tu::chu(NgonNgu::dich(noiDung), 15, QFont::Normal, [] { return PosMau::chu70(); });
      t->setObjectName(QStringLiteral("noiDung"));
      return static_cast<QWidget*>(t);
    });
    ok = co_await ask;
  }
  if (!self || ok != true) co_return;
  const QString id = don_web::chu(rec, "id");
  try {
    PosApi* api = app::api();
    if (!api) throw std::runtime_error("no back end");
    {
      auto job = api->rejectWebOrder(id, phien() ? phien()->userId() : std::nullopt);
      co_await job;
    }
    if (!self) co_return;
    capNhat([&] {
      donWeb = don_web::boDon(donWeb, id);
      qrDaLay_.insert(id.toLongLong(), lanPoll_);
    });
    nhat_ky_don::ChiTiet ct;
    ct.oldV = QStringLiteral("web#") + id;
    ct.newV = QStringLiteral("Table ") + ban;
    ct.amount = tong;
    {
      auto record = log(QStringLiteral("reject_web_order"), ct);
      co_await record;
    }
    if (!self) co_return;
    dayNhatKyNgay();
    snack(QStringLiteral("QR order rejected"));
  } catch (...) {
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    if (!self) co_return;
    snack(ngon_ngu::tr("Error: ") + NgonNgu::dich(e.thongBao()));
    app::chayNen(pollWebOrders());
  }
}

// ---- going to a table ------------------------------------------------------------------------

void PosScreenState::denBan(qint64 ban) {
  capNhat([&] {
    banHienTai = ban;
    tabHienTai = man_hinh_ban::kNhaHang;
    khuDangChon = khuChua(ban);
    locTrangThai.reset();
  });
  QPointer<PosScreenState> self(this);
  QTimer::singleShot(0, this, [self, ban] {
    if (self && self->hien_) self->cuonToiBan(ban);
  });
}

int PosScreenState::khuChua(qint64 ban) const {
  if (soDoBan.banCuaTab(khuDangChon).contains(ban)) return khuDangChon;
  for (int i = 0; i < soDoBan.khu.size(); ++i)
    if (soDoBan.khu[i].ban.contains(ban)) return i + 1;
  return 0;
}

void PosScreenState::cuonToiBan(qint64 ban) {
  const QList<qint64> hien = visibleTables();
  const int p = int(hien.indexOf(ban));
  if (p >= 0 && luoiBan_ && luoiBan_->isVisible() && rongLuoiBan > 0) {
    QScrollBar* sb = luoiBan_->verticalScrollBar();
    sb->setValue(int(don_web::cuonLuoi(p, rongLuoiBan, luoiBan_->viewport()->height(), sb->maximum())));
  }
  if (cuonKhu && cuonKhu->isVisible()) {
    const QStringList ten = soDoBan.tenTab();
    QScrollBar* sb = cuonKhu->horizontalScrollBar();
    sb->setValue(int(don_web::cuonKhu(ten.mid(0, std::min<qsizetype>(khuDangChon, ten.size())), sb->maximum())));
  }
}

// ---- the pull of changes made on the web -----------------------------------------------------

QCoro::Task<> PosScreenState::keoThayDoiTuWeb() {
  if (!hien_ || dangKeoWeb) co_return;
  QPointer<PosScreenState> self(this);
  dangKeoWeb = true;
  // The running flag is cleared on every way out.
  auto xong = qScopeGuard([self] {
    if (self) self->dangKeoWeb = false;
  });
  try {
    app::chayNen(keoTon());
    const std::shared_ptr<SyncService> sync = app::sync();
    if (!sync) co_return;
    KetQuaKeo keo;
    {
      auto pull = sync->pull();
      keo = co_await pull;
    }
    if (!self) co_return;
    lucKeoWeb = QDateTime::currentDateTime();
    if (!hien_) co_return;
    app::chayNen(napKhuyenMai());
    app::chayNen(napCoc());
    if (keo.mon + keo.bienThe > 0) {
      auto reload = loadReal();
      co_await reload;
      if (!self) co_return;
      if (hien_) snack(ngon_ngu::dien(QStringLiteral("Received {0} product updates from the management web"), {keo.mon}));
    }
    if (const std::shared_ptr<CauHinhQuan> ch = app::cauHinh()) {
      QStringList doi;
      {
        auto sync2 = ch->dongBo();
        doi = co_await sync2;
      }
      if (!self) co_return;
      if (!doi.isEmpty() && hien_) {
        auto reload = napCauHinhTuDia();
        co_await reload;
        if (!self) co_return;
        if (hien_) snack(ngon_ngu::dien(QStringLiteral("Received new store settings ({0})"), {doi.join(QStringLiteral(", "))}));
      }
    }
    if (PosApi* api = app::api()) {
      try {
        auto me = api->me();
        const Json u = co_await me;
        if (!self) co_return;
        const Json& quyen = doc_json::giaTri(u, "permissions");
        if (quyen.is_array() && phien()) {
          QStringList q, v;
          for (const Json& x : quyen)
            if (auto t = doc_json::vanBan(x)) q << *t;
          const Json& vaiTro = doc_json::giaTri(u, "roles");
          std::optional<QStringList> vt;
          if (vaiTro.is_array()) {
            for (const Json& x : vaiTro)
              if (auto t = doc_json::vanBan(x)) v << *t;
            vt = v;
          }
          auto save = phien()->luuQuyen(q, vt);
          co_await save;
        }
      } catch (...) {
        // The stored rights stand until the next tick asks again.
      }
      if (!self) co_return;
    }
    auto notices = keoThongBao();
    co_await notices;
  } catch (...) {
    // The next tick asks again.
  }
}

QCoro::Task<> PosScreenState::keoNeuCan() {
  if (dangKeoWeb) co_return;
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  std::optional<QString> gop;
  const bool coSig = sigM.has_value();
  if (coSig && api) {
    std::optional<QString> a, b;
    {
      auto job = api->docTinHieu(*sigM);
      a = co_await job;
    }
    if (!self) co_return;
    if (sigMc && a) {
      auto job = api->docTinHieu(*sigMc);
      b = co_await job;
    }
    if (!self) co_return;
    gop = don_web::gopTinHieu(a, sigMc.has_value(), b);
  }
  if (!don_web::nenKeo(coSig, gop, sigMDaKeo, lucKeoWeb, QDateTime::currentDateTime())) co_return;
  const std::optional<QDateTime> truoc = lucKeoWeb;
  {
    auto pull = keoThayDoiTuWeb();
    co_await pull;
  }
  if (!self) co_return;
  // Kept only after a good download.
  if (gop && lucKeoWeb != truoc) sigMDaKeo = gop;
}
