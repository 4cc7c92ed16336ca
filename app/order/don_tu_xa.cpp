#include "order/don_tu_xa.h"

#include <chrono>

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "order/ban_mo.h"
#include "order/ma_don.h"

namespace {

const QString kTag = QStringLiteral("don_web");

QString soChu(qint64 n) { return QString::number(n); }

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

// The retries' wait: the given milliseconds scaled by the step (1000: as given).
std::function<QCoro::Task<>(int)> choThuLai(int buoc) {
  return [buoc](int ms) -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(ms) * buoc / 1000));
  };
}

QString maLoi(std::exception_ptr e) { return loi_api::loiDeHieu(e).ma(); }

}  // namespace

DonTuXa::DonTuXa(ChuDonTuXa& chu, PhuThuoc pt, QObject* parent) : QObject(parent), chu_(chu), pt_(std::move(pt)) {}

DonTuXa::~DonTuXa() = default;

CacBan& DonTuXa::cac() { return chu_.banMo().cac; }

QDateTime DonTuXa::bayGio() const { return QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(pt_.dongHo)); }

PosApi* DonTuXa::api() const { return pt_.api ? pt_.api() : nullptr; }

// ---- the poll --------------------------------------------------------------------------------

QCoro::Task<> DonTuXa::pollWebOrders() {
  QPointer<DonTuXa> self(this);
  const std::optional<qint64> loc = chu_.locationId();
  PosApi* api = this->api();
  if (!loc || !api) co_return;
  const quint64 lan = ++lanPoll_;
  don_web::TraLoi r;
  try {
    auto job = api->pullWebOrders(*loc);
    const Json data = co_await job;
    r = don_web::docTraLoi(data);
  } catch (...) {
    const bool offline = loi_api::loiDeHieu(std::current_exception()).mangHong();
    // Only the newest poll started speaks for the back end.
    if (!self || lan != self->lanPoll_ || !self->chu_.hien()) co_return;
    if (self->chu_.coMang() == offline) {
      self->chu_.datCoMang(!offline);
      self->chu_.veLai();
    }
    co_return;
  }
  if (!self || lan != lanPoll_) co_return;
  if (r.gioMayChu) {
    gioMayChu = r.gioMayChu;
    gioMayLucKeo = bayGio();
  }
  if (r.sig) sig = r.sig;
  if (r.sigM) sigM = r.sigM;
  if (r.sigMc) sigMc = r.sigMc;
  if (!chu_.hien()) co_return;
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
  chu_.datCoMang(true);
  chu_.veLai();
  chu_.dayAnhBan();
  if (moi) {
    chu_.keu();
    chu_.tin(ngon_ngu::dien(QStringLiteral("🔔 {0} QR orders waiting"), {qint64(p.qr.size())}));
  }
}

QCoro::Task<> DonTuXa::ngheChuong() {
  PosApi* api = this->api();
  if (!sig || dangNgheChuong || !chu_.hien() || !api) co_return;
  QPointer<DonTuXa> self(this);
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

void DonTuXa::xacNhanMang(bool reached) {
  if (!chu_.hien()) return;
  const QDateTime now = bayGio();
  if (!don_web::canXacNhan(reached, chu_.coMang(), lucXacNhanMang, now)) return;
  lucXacNhanMang = now;
  app::chayNen(pollWebOrders());
}

void DonTuXa::daNapSoDo() {
  soDoDaNap_ = true;
  if (!choSoDo_ || !chu_.hien()) return;
  // Staff requests that came before the floor plan was read.
  choSoDo_ = false;
  app::chayNen(pollWebOrders());
}

// ---- the take --------------------------------------------------------------------------------

QCoro::Task<> DonTuXa::nhanYeuCau(qint64 id, std::optional<QString> code, std::optional<QString> reqId) {
  PosApi* api = this->api();
  QPointer<DonTuXa> self(this);
  if (!api || !chu_.hien()) throw std::runtime_error("the sales screen is closed");
  const std::optional<qint64> uid = chu_.userId();
  // One id for every attempt: a repeat whose first answer was lost gets the first result.
  const QString req = reqId.value_or(QStringLiteral("wt-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
  auto goi = [api, id, code, uid, req]() { return api->acceptWebOrder(QString::number(id), code, uid, req); };
  auto job = don_web::nhanCoThuLai(goi, choThuLai(chu_.buocThuLai()), maLoi, [self] { return self && self->chu_.hien(); });
  co_await job;
}

QCoro::Task<bool> DonTuXa::layYeuCau(qint64 id, qint64 ban, std::optional<QString> code, bool traMa) {
  QPointer<DonTuXa> self(this);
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
std::optional<std::pair<qint64, qint64>> DonTuXa::moiYeuCau(const Json& rec) {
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
QCoro::Task<std::optional<std::pair<qint64, qint64>>> DonTuXa::layYeuCauBan(const Json& rec) {
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return std::nullopt;
  const auto [id, ban] = *yc;
  const DonBan* d = cac().tim(ban);
  auto take = layYeuCau(id, ban, d ? d->code : std::nullopt, false);
  if (!co_await take) co_return std::nullopt;
  co_return yc;
}

// ---- table requests --------------------------------------------------------------------------

QCoro::Task<> DonTuXa::moBanTuWeb(Json rec) {
  QPointer<DonTuXa> self(this);
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  if (!soDoDaNap_) {
    yeuCauDaNhan.remove(id);
    choSoDo_ = true;
    co_return;
  }
  if (const std::optional<QString> ngoai = don_web::ngoaiSoDo(ban, chu_.soBan())) {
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
  if (!datCho) code = chu_.banMo().maDon().giuMaDon(cac(), ban);
  {
    auto take = layYeuCau(id, ban, code, true);
    if (!co_await take) co_return;
  }
  if (!self || !chu_.hien()) co_return;
  const qint64 khachDoc = don_web::soNguyen(rec, "guests").value_or(1);
  const qint64 khach = don_web::soKhach(rec);
  const QString ten = don_web::tenKhach(rec);
  const QString nguoiGui = don_web::tenNguoi(rec, "customer_name");
  if (datCho) {
    // An open table keeps its guests and customer: it only gains the booking.
    const bool daMo = cac().banCoMo(ban);
    chu_.capNhat([&] {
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
    chu_.ghiLog(QStringLiteral("book_table"), ct);
    chu_.tin(ngon_ngu::dien(QStringLiteral("📱 {0}: Table {1} booked {2}"),
                            {nguoiGui, ban, hen->toString(QStringLiteral("dd/MM HH:mm"))}));
  } else {
    const bool daMo = cac().banCoMo(ban);
    chu_.capNhat([&] {
      DonBan& d = cac().cua(ban);
      if (!daMo || !d.guests) d.guests = khach;
      if (!daMo || !d.customer) d.customer = ten;
      if (!d.code) d.code = code;
      chu_.banMo().ghiNguon(ban, QStringLiteral("staff"));
      chu_.banMo().moBanLuc(ban);
      cac().datTruoc.remove(ban);
      cac().henLuc.remove(ban);
    });
    {
      auto save = chu_.luuBan(ban);
      co_await save;
    }
    if (!self) co_return;
    const DonBan& d = cac().cua(ban);
    nhat_ky_don::ChiTiet ct;
    ct.ban = ban;
    ct.maDon = d.code;
    ct.newV = QStringLiteral("Table %1 • %2 guests • %3 • Phone · %4")
                  .arg(ban)
                  .arg(d.guests.value_or(1))
                  .arg(d.customer.value_or(QString()), nguoiGui);
    chu_.ghiLog(QStringLiteral("open_table"), ct);
    chu_.tin(ngon_ngu::dien(QStringLiteral("📱 {0}: Table {1} opened ({2} guests)"), {nguoiGui, ban, d.guests.value_or(1)}));
  }
  chu_.dayLogNgay();
  chu_.dayAnhBan();
}

QCoro::Task<> DonTuXa::baoBan(Json rec) {
  QPointer<DonTuXa> self(this);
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
  chu_.ghiLog(hoaDon ? QStringLiteral("bill_request") : QStringLiteral("call_staff"), ct);
  chu_.dayLogNgay();
  if (!chu_.hien()) co_return;
  const QString aiHien = don_web::tuNhanVien(rec) ? ai : ngon_ngu::tr("QR guest");
  if (hoaDon)
    chu_.goiBan(ngon_ngu::tr("🧾 Table {0} asks for the bill — {1}", {ban, aiHien}), QColor(0x2e, 0x7d, 0x32));
  else
    chu_.goiBan(ngon_ngu::tr("🙋 Table {0} is calling staff — {1}", {ban, aiHien}), QColor(0xe6, 0x51, 0x00));
}

QCoro::Task<> DonTuXa::inTamTinhTuWeb(Json rec) {
  QPointer<DonTuXa> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self || !chu_.hien()) co_return;
  const auto [id, ban] = *yc;
  std::optional<QString> ketQua;
  bool daBao = false;
  {
    auto print = chu_.inTamTinh(ban, don_web::tenNguoi(rec, "customer_name"), [&](std::optional<QString> loi) {
      ketQua = std::move(loi);
      daBao = true;
    });
    co_await print;
  }
  if (!self || !daBao) co_return;
  auto report = chu_.baoBep({id}, ketQua ? QStringLiteral("loi") : QStringLiteral("ok"), ketQua);
  co_await report;
}

QCoro::Task<> DonTuXa::inLaiBepTuWeb(Json rec) {
  QPointer<DonTuXa> self(this);
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc || !self || !chu_.hien()) co_return;
  const auto [id, ban] = *yc;
  QSet<QString> uids;
  for (const CartLine& l : chu_.monBepLoi(ban)) uids.insert(l.uid);
  if (uids.isEmpty()) {
    auto report = chu_.baoBep({id}, QStringLiteral("ok"));
    co_await report;
    co_return;
  }
  auto print = chu_.inBep(ban, uids, QStringLiteral("Phone · ") + don_web::tenNguoi(rec, "customer_name"), id);
  co_await print;
}

// ---- orders of items -------------------------------------------------------------------------

QCoro::Task<> DonTuXa::napDonDangNhan() {
  if (donDangNhanNap_) co_return;
  QPointer<DonTuXa> self(this);
  const std::shared_ptr<AppDb> db = pt_.db ? pt_.db() : nullptr;
  std::optional<QString> text;
  if (db) {
    auto doc = db->getSetting(QString::fromLatin1(kDangNhan));
    text = co_await doc;
  }
  // The first read to finish is the one in force: entries are only added once it has.
  if (!self || donDangNhanNap_) co_return;
  donDangNhan_ = don_web::docDangNhan(text);
  donDangNhanNap_ = true;
}

QCoro::Task<> DonTuXa::ghiDonDangNhan() {
  const std::shared_ptr<AppDb> db = pt_.db ? pt_.db() : nullptr;
  if (!db) throw std::runtime_error("no database");
  auto job = db->setSetting(QString::fromLatin1(kDangNhan), don_web::ghiDangNhan(donDangNhan_));
  co_await job;
}

QCoro::Task<> DonTuXa::tiepDonDangNhan() {
  QPointer<DonTuXa> self(this);
  {
    auto nap = napDonDangNhan();
    co_await nap;
  }
  if (!self || !chu_.hien() || !chu_.banDaNap()) co_return;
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

QCoro::Task<> DonTuXa::tuChoiDonNhanVien(Json rec, qint64 id, qint64 ban, QString lyDo, QString hien) {
  QPointer<DonTuXa> self(this);
  NhatKy::w(kTag, QStringLiteral("staff order %1 refused: ").arg(id) + lyDo);
  const QString nguoiGui = don_web::tenNguoi(rec, "customer_name");
  if (chu_.hien()) chu_.tin(ngon_ngu::tr("📱 {0}: refused for Table {1} — {2}", {nguoiGui, ban, hien}));
  PosApi* api = this->api();
  if (!api) co_return;
  const std::optional<qint64> uid = chu_.userId();
  const QString req = QStringLiteral("wr-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString reason = QStringLiteral("Refused on POS: ") + lyDo;
  auto goi = [api, id, uid, reason, req]() { return api->rejectWebOrder(QString::number(id), uid, reason, req); };
  try {
    auto job = don_web::nhanCoThuLai(goi, choThuLai(chu_.buocThuLai()), maLoi, [self] { return self && self->chu_.hien(); });
    co_await job;
  } catch (...) {
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    NhatKy::w(kTag, QStringLiteral("staff order %1: the refusal did not reach the back end: ").arg(id) + e.toString());
    // Still pending there: a later poll refuses it again.
    if (self && don_web::thuLaiDuoc(e.ma())) self->yeuCauDaNhan.remove(id);
  }
}

QCoro::Task<> DonTuXa::nhanDonNhanVien(Json rec) {
  QPointer<DonTuXa> self(this);
  const auto yc = moiYeuCau(rec);
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  {
    auto dangNhan = tiepDonDangNhan(id);
    if (co_await dangNhan) co_return;
  }
  // The floor plan in force is known only once the store's configuration has been read.
  if (!soDoDaNap_) {
    yeuCauDaNhan.remove(id);
    choSoDo_ = true;
    co_return;
  }
  don_web::KetQuaMon mon = don_web::dongTuMon(rec);
  if (const std::optional<LyDoTuChoi> ly = lyDoDon(ban, chu_.soBan(), mon)) {
    auto tuChoi = tuChoiDonNhanVien(rec, id, ban, ly->anh, ly->hien);
    co_await tuChoi;
    co_return;
  }
  don_web::DonDangNhan d;
  d.id = id;
  d.ban = ban;
  d.ma = chu_.banMo().maDon().giuMaDon(cac(), ban);
  d.reqId = QStringLiteral("wo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  d.don = rec;
  for (const CartLine& l : mon.lines) d.uids << l.uid;
  auto bat = batDauDonTuXa(std::move(d));
  if (!co_await bat) co_return;
  if (!self) co_return;
  auto tiep = xongDonTuXa(id);
  co_await tiep;
}

QCoro::Task<bool> DonTuXa::batDauDonTuXa(don_web::DonDangNhan d) {
  QPointer<DonTuXa> self(this);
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

QCoro::Task<> DonTuXa::boDonDangNhan(qint64 id) {
  donDangNhan_.remove(id);
  try {
    auto ghi = ghiDonDangNhan();
    co_await ghi;
  } catch (const std::exception& e) {
    NhatKy::w(kTag, QStringLiteral("web order %1: the finished take stays on disk: %2").arg(id).arg(QString::fromUtf8(e.what())));
  }
}

QCoro::Task<> DonTuXa::xongDonTuXa(qint64 id) {
  QPointer<DonTuXa> self(this);
  if (!donDangNhan_.contains(id) || donDangXong_.contains(id)) co_return;
  const don_web::DonDangNhan d = donDangNhan_.value(id);
  const qint64 ban = d.ban;
  const Json& rec = d.don;
  donDangXong_.insert(id);
  if (d.qr && !donWebDangNhan.contains(id)) {
    donWebDangNhan.insert(id);
    chu_.veLai();
  }
  auto xong = qScopeGuard([self, id, qr = d.qr] {
    if (!self) return;
    self->donDangXong_.remove(id);
    if (qr && self->donWebDangNhan.remove(id) && self->chu_.hien()) self->chu_.veLai();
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
    if (d.qr && chu_.hien()) {
      chu_.tin(biet ? ngon_ngu::tr("Could not accept the order: ") + NgonNgu::dich(loi->thongBao())
                    : ngon_ngu::tr("The back end has not confirmed the order yet: it is asked again at the next check"));
      app::chayNen(pollWebOrders());
    }
    co_return;
  }
  if (!self || !chu_.hien()) co_return;
  if (!d.qr) chu_.keu();
  const QString nguoiGui = don_web::tenNguoi(rec, "customer_name");
  const std::optional<QString> ten = doc_json::chuoi(rec, "customer_name");
  // The lines not on the table yet: a take finished before a restart adds nothing again.
  const QList<CartLine> moi = d.dong();
  QSet<QString> uids;
  chu_.capNhat([&] {
    DonBan& don = cac().cua(ban);
    const bool coMon = !don.lines.isEmpty();
    if (!don.code) don.code = d.ma;
    chu_.banMo().ghiNguon(ban, d.qr ? QStringLiteral("qr") : QStringLiteral("staff"));
    if (d.qr || !coMon) chu_.banMo().moBanLuc(ban);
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
    auto save = chu_.luuBan(ban);
    co_await save;
  }
  if (!self) co_return;
  {
    auto bo = boDonDangNhan(id);
    co_await bo;
  }
  if (!self) co_return;
  if (d.qr && chu_.hien() && chu_.duocXemBan(ban)) chu_.denBan(ban);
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
  chu_.ghiLog(QStringLiteral("accept_web_order"), ct);
  chu_.dayLogNgay();
  if (!chu_.hien()) co_return;
  {
    const QString nhanVien = d.qr ? QStringLiteral("QR · ") + (ten ? don_web::tenNguoi(rec, "customer_name") : QStringLiteral("Guest"))
                                  : QStringLiteral("Phone · ") + nguoiGui;
    auto print = chu_.inBep(ban, uids, nhanVien, id);
    co_await print;
  }
  if (!self || !chu_.hien()) co_return;
  if (d.qr) {
    chu_.tin(ngon_ngu::dien(QStringLiteral("QR order accepted to Table {0}"), {ban}));
  } else {
    chu_.tin(ngon_ngu::dien(QStringLiteral("📱 {0} → Table {1} ({2})"), {nguoiGui, ban, qint64(moi.size())}));
    chu_.dayAnhBan();
  }
}

// ---- QR orders -------------------------------------------------------------------------------

QCoro::Task<> DonTuXa::acceptWebOrder(Json rec) {
  QPointer<DonTuXa> self(this);
  const qint64 id = don_web::soNguyen(rec, "id").value_or(0);
  if (donWebDangNhan.contains(id)) co_return;
  donWebDangNhan.insert(id);
  chu_.veLai();
  std::exception_ptr loi;
  try {
    auto job = nhanDonQr(rec, id);
    co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  donWebDangNhan.remove(id);
  if (chu_.hien()) chu_.veLai();
  if (loi) std::rethrow_exception(loi);
}

QCoro::Task<bool> DonTuXa::tiepDonDangNhan(qint64 id) {
  QPointer<DonTuXa> self(this);
  {
    auto nap = napDonDangNhan();
    co_await nap;
  }
  if (!self) co_return true;
  if (!donDangNhan_.contains(id)) co_return false;
  auto tiep = xongDonTuXa(id);
  co_await tiep;
  co_return true;
}

QCoro::Task<> DonTuXa::nhanDonQr(Json rec, qint64 id) {
  QPointer<DonTuXa> self(this);
  {
    auto allowed = chu_.choPhepXacNhan(QStringLiteral("confirm QR orders"));
    if (!co_await allowed) co_return;
  }
  if (!self) co_return;
  {
    // Accepted already, its answer lost: it goes on to the table chosen then.
    auto dangNhan = tiepDonDangNhan(id);
    if (co_await dangNhan) co_return;
  }
  const std::optional<qint64> soBan = don_web::soNguyen(rec, "table_number");
  if (!soBan) throw LoiDinhDang("QR order: \"table_number\" is not a whole number");
  qint64 ban = *soBan;
  don_web::KetQuaMon mon = don_web::dongTuMon(rec);
  if (const std::optional<LyDoTuChoi> ly = lyDoDon(ban, chu_.soBan(), mon)) {
    chu_.tin(ngon_ngu::tr("Could not accept the order: ") + ly->hien);
    co_return;
  }
  const DonBan* hienCo = cac().tim(ban);
  if (hienCo && !hienCo->lines.isEmpty()) {
    std::optional<QString> chon;
    {
      auto ask = chu_.hoiXungDot(ban);
      chon = co_await ask;
    }
    if (!self || !chon) co_return;
    if (*chon == QLatin1String("other")) {
      std::optional<qint64> moi;
      {
        auto pick = chu_.chonBanTrong();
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
  d.ma = chu_.banMo().maDon().giuMaDon(cac(), ban);
  d.reqId = QStringLiteral("wo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  d.qr = true;
  d.don = rec;
  for (const CartLine& l : mon.lines) d.uids << l.uid;
  {
    auto bat = batDauDonTuXa(std::move(d));
    if (!co_await bat) {
      if (self) chu_.tin(ngon_ngu::tr("Could not accept the order: ") + ngon_ngu::tr("it could not be kept on this terminal"));
      co_return;
    }
  }
  if (!self) co_return;
  auto tiep = xongDonTuXa(id);
  co_await tiep;
}

QCoro::Task<> DonTuXa::rejectWebOrder(Json rec) {
  QPointer<DonTuXa> self(this);
  {
    auto allowed = chu_.choPhepXacNhan(QStringLiteral("reject QR orders"));
    if (!co_await allowed) co_return;
  }
  if (!self) co_return;
  const QString ban = don_web::chu(rec, "table_number");
  const double tong = don_web::soThuc(rec, "total");
  {
    auto ask = chu_.xacNhanTuChoi(ban, tong);
    const bool ok = co_await ask;
    if (!self || !ok) co_return;
  }
  const QString id = don_web::chu(rec, "id");
  try {
    PosApi* api = this->api();
    if (!api) throw std::runtime_error("no back end");
    {
      auto job = api->rejectWebOrder(id, chu_.userId());
      co_await job;
    }
    if (!self) co_return;
    chu_.capNhat([&] {
      donWeb = don_web::boDon(donWeb, id);
      qrDaLay_.insert(id.toLongLong(), lanPoll_);
    });
    nhat_ky_don::ChiTiet ct;
    ct.oldV = QStringLiteral("web#") + id;
    ct.newV = QStringLiteral("Table ") + ban;
    ct.amount = tong;
    {
      auto record = chu_.ghiLogCho(QStringLiteral("reject_web_order"), ct);
      co_await record;
    }
    if (!self) co_return;
    chu_.dayLogNgay();
    chu_.tin(QStringLiteral("QR order rejected"));
  } catch (...) {
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    if (!self) co_return;
    chu_.tin(ngon_ngu::tr("Error: ") + NgonNgu::dich(e.thongBao()));
    app::chayNen(pollWebOrders());
  }
}
