#include "order/don_tu_xa.h"

#include <algorithm>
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

DonTuXa::DonTuXa(ChuDonTuXa& chu, PhuThuoc pt, QObject* parent)
    : QObject(parent),
      chu_(chu),
      pt_(std::move(pt)),
      giu_({QString::fromLatin1(kDangNhan), kTag, QStringLiteral("kept remote takes"), pt_.db}, &don_web::goiDangNhan,
           &don_web::docDangNhan) {}

DonTuXa::~DonTuXa() = default;

void DonTuXa::chayNen(QCoro::Task<> task) { app::chayNen(demViecNen(std::move(task))); }

QCoro::Task<> DonTuXa::demViecNen(QCoro::Task<> task) {
  QPointer<DonTuXa> self(this);
  ++viecNen_;
  const auto het = qScopeGuard([self] {
    if (self) --self->viecNen_;
  });
  co_await task;
}

CacBan& DonTuXa::cac() { return chu_.banMo().cac; }

QDateTime DonTuXa::bayGio() const { return QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(pt_.dongHo)); }

PosApi* DonTuXa::api() const { return pt_.api ? pt_.api() : nullptr; }

void DonTuXa::sua(qint64 id, const std::function<void(Nhan&)>& f) {
  Nhan& n = nhan_[id];
  f(n);
  if (n.rong()) nhan_.remove(id);
}

bool DonTuXa::coDangChapNhan() const {
  return std::any_of(nhan_.cbegin(), nhan_.cend(), [](const Nhan& n) { return n.chapNhan; });
}

bool DonTuXa::daGiu(qint64 id) const {
  const QList<don_web::DonDangNhan>& ds = giu_.ds();
  return std::any_of(ds.cbegin(), ds.cend(), [id](const don_web::DonDangNhan& d) { return d.id == id; });
}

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
    // Not reached: no answer, or one that is not the back end's (a Wi-Fi sign-in page).
    const LoiApi e = loi_api::loiDeHieu(std::current_exception());
    const bool offline = e.khongToiMayChu();
    const bool la = offline && e.traLoiLa();
    // Only the newest poll started speaks for the back end.
    if (!self || lan != self->lanPoll_ || !self->chu_.hien()) co_return;
    if (self->chu_.coMang() == offline || self->chu_.traLoiLa() != la) {
      self->chu_.datCoMang(!offline);
      self->chu_.datTraLoiLa(la);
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
  for (auto it = nhan_.begin(); it != nhan_.end();) {
    if (it->layLuc && lan > *it->layLuc) it->layLuc.reset();
    it = it->rong() ? nhan_.erase(it) : std::next(it);
  }
  p.qr.removeIf([this](const Json& o) { return nhan_.value(don_web::soNguyen(o, "id").value_or(0)).layLuc.has_value(); });
  for (const Json& o : p.moBan) chayNen(moBanTuWeb(o));
  for (const Json& o : p.baoBan) chayNen(baoBan(o));
  for (const Json& o : p.tamTinh) chayNen(inTamTinhTuWeb(o));
  for (const Json& o : p.inLai) chayNen(inLaiBepTuWeb(o));
  for (const Json& o : p.nhanVien) chayNen(nhanDonNhanVien(o));
  chayNen(tiepDonDangNhan());
  const bool moi = don_web::coDonMoi(p.qr, donWeb);
  donWeb = p.qr;
  chu_.datCoMang(true);
  chu_.datTraLoiLa(false);
  chu_.veLai();
  chu_.dayAnhBan();
  if (moi) {
    chu_.keu();
    chu_.tin(ngon_ngu::dien(QStringLiteral("🔔 {0} QR orders waiting"), {qint64(p.qr.size())}));
  }
}

QCoro::Task<> DonTuXa::ngheChuong() {
  PosApi* api = this->api();
  if (!sig && api && chu_.hien() && !chu_.coMang()) {
    // No signal file known yet (no poll has answered since the start): while the back end is
    // thought unreachable, a poll asks again at most every 15 s, so that the "no connection"
    // state ends soon after the back end answers, not at the next 2-minute poll.
    xacNhanMang(true);
    co_return;
  }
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
  chayNen(pollWebOrders());
}

void DonTuXa::daNapSoDo() {
  soDoDaNap_ = true;
  if (!choSoDo_ || !chu_.hien()) return;
  // Staff requests that came before the floor plan was read.
  choSoDo_ = false;
  chayNen(pollWebOrders());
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
    self->sua(id, [](Nhan& n) { n.chay = false; });
  }
  co_return false;
}

// The id and the table of a remote request: none when the id was taken already; raises when
// either is no whole number.
std::optional<std::pair<qint64, qint64>> DonTuXa::moiYeuCau(const Json& rec) {
  const std::optional<qint64> id = don_web::soNguyen(rec, "id");
  if (!id) throw LoiDinhDang("web order: \"id\" is not a whole number");
  if (dangNhan(*id)) return std::nullopt;
  sua(*id, [](Nhan& n) { n.chay = true; });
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
    sua(id, [](Nhan& n) { n.chay = false; });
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
  // The store and the session the request comes to.
  const std::shared_ptr<AppDb> db = pt_.db ? pt_.db() : nullptr;
  const QPointer<PosApi> api(this->api());
  const std::optional<QString> token = api ? api->tokenHienTai() : std::nullopt;
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  // Taken: the phone gets an answer, printed or not.
  TraLoiCho tl{QString::number(id), id, QStringLiteral("loi"), QString::fromLatin1(kKhongRo)};
  auto keep = noTraLoi(db, tl);
  const std::shared_ptr<TepViec<TraLoiCho>> tep = co_await keep;
  tl.loi = QString::fromLatin1(kKhongIn);
  if (self && chu_.hien()) {
    std::optional<QString> ketQua;
    bool daBao = false;
    auto print = chu_.inTamTinh(ban, don_web::tenNguoi(rec, "customer_name"), [&](std::optional<QString> loi) {
      ketQua = std::move(loi);
      daBao = true;
    });
    co_await print;
    if (daBao) {
      tl.tt = ketQua ? QStringLiteral("loi") : QStringLiteral("ok");
      tl.loi = ketQua;
    }
  }
  if (!self || !chu_.hien()) {
    auto send = traLoiSauManHinh(tep, api, token, tl);
    co_await send;
    co_return;
  }
  auto report = chu_.baoBep({id}, tl.tt, tl.loi);
  co_await report;
  auto drop = daTraLoi(tep, tl.req);
  co_await drop;
}

QCoro::Task<> DonTuXa::inLaiBepTuWeb(Json rec) {
  QPointer<DonTuXa> self(this);
  const std::shared_ptr<AppDb> db = pt_.db ? pt_.db() : nullptr;
  const QPointer<PosApi> api(this->api());
  const std::optional<QString> token = api ? api->tokenHienTai() : std::nullopt;
  auto take = layYeuCauBan(rec);
  const auto yc = co_await take;
  if (!yc) co_return;
  const auto [id, ban] = *yc;
  TraLoiCho tl{QString::number(id), id, QStringLiteral("loi"), QString::fromLatin1(kKhongRo)};
  auto keep = noTraLoi(db, tl);
  const std::shared_ptr<TepViec<TraLoiCho>> tep = co_await keep;
  if (!self || !chu_.hien()) {
    tl.loi = QString::fromLatin1(kKhongIn);
    auto send = traLoiSauManHinh(tep, api, token, tl);
    co_await send;
    co_return;
  }
  QSet<QString> uids;
  for (const CartLine& l : chu_.monBepLoi(ban)) uids.insert(l.uid);
  if (uids.isEmpty()) {
    auto report = chu_.baoBep({id}, QStringLiteral("ok"));
    co_await report;
  } else {
    // The kitchen print reports the web order itself, also after the screen went.
    auto print = chu_.inBep(ban, uids, QStringLiteral("Phone · ") + don_web::tenNguoi(rec, "customer_name"), id);
    co_await print;
  }
  auto drop = daTraLoi(tep, tl.req);
  co_await drop;
}

namespace {

KhoViec<DonTuXa::TraLoiCho> khoTraLoi(std::shared_ptr<AppDb> db) {
  return KhoViec<DonTuXa::TraLoiCho>(
      {QString::fromLatin1(DonTuXa::kTraLoi), kTag, QStringLiteral("answers owed to staff phones"), [db] { return db; }},
      [](const QList<DonTuXa::TraLoiCho>& ds) {
        return kho_viec::goiDs(ds, [](const DonTuXa::TraLoiCho& t, Json& o) {
          o["id"] = t.id;
          o["tt"] = t.tt.toStdString();
          if (t.loi) o["loi"] = t.loi->toStdString();
        });
      },
      [](const Json& ds) {
        return kho_viec::docDs<DonTuXa::TraLoiCho>(ds, [](const Json& o) -> std::optional<DonTuXa::TraLoiCho> {
          const std::optional<qint64> id = don_web::soNguyen(o, "id");
          const std::optional<QString> tt = doc_json::vanBan(o, "tt");
          if (!id || !tt) return std::nullopt;
          return DonTuXa::TraLoiCho{QString::number(*id), *id, *tt, doc_json::vanBan(o, "loi")};
        });
      });
}

}  // namespace

QCoro::Task<std::shared_ptr<TepViec<DonTuXa::TraLoiCho>>> DonTuXa::noTraLoi(std::shared_ptr<AppDb> db, TraLoiCho tl) {
  using Tep = std::shared_ptr<TepViec<TraLoiCho>>;
  if (!db) co_return Tep{};
  KhoViec<TraLoiCho> kho = khoTraLoi(db);
  auto nap = kho.napTep();
  const Tep tep = co_await nap;
  if (!tep) co_return Tep{};
  const QString req = tl.req;
  tep->datVaNhan(std::move(tl));  // taken again after an earlier take went unanswered: its place
  auto ghi = tep->ghi();
  if (!co_await ghi) NhatKy::w(kTag, QStringLiteral("request %1: its answer could not be kept on disk").arg(req));
  co_return tep;
}

QCoro::Task<> DonTuXa::daTraLoi(std::shared_ptr<TepViec<TraLoiCho>> tep, QString req) {
  if (!tep) co_return;
  tep->bo(req);
  auto ghi = tep->ghi();
  co_await ghi;
}

QCoro::Task<> DonTuXa::traLoiSauManHinh(std::shared_ptr<TepViec<TraLoiCho>> tep, QPointer<PosApi> api,
                                        std::optional<QString> token, TraLoiCho tl) {
  bool ok = false;
  if (api) {
    try {
      auto job = api->baoBepWebOrder(QString::number(tl.id), tl.tt, tl.loi, token);
      co_await job;
      ok = true;
    } catch (...) {
      NhatKy::w(kTag, QStringLiteral("request %1: the answer after the screen went did not reach the back end: ").arg(tl.id) +
                          loi_api::loiDeHieu(std::current_exception()).toString());
    }
  }
  if (ok) {
    auto drop = daTraLoi(tep, tl.req);
    co_await drop;
    co_return;
  }
  if (!tep) co_return;
  // Left for the store's next screen.
  if (TraLoiCho* v = tep->tim(tl.req)) *v = tl;
  else tep->ds() << tl;
  tep->tha(tl.req);
  auto ghi = tep->ghi();
  co_await ghi;
}

QCoro::Task<> DonTuXa::traLoiConNo() {
  QPointer<DonTuXa> self(this);
  const std::shared_ptr<AppDb> db = pt_.db ? pt_.db() : nullptr;
  if (!db) co_return;
  KhoViec<TraLoiCho> kho = khoTraLoi(db);
  auto nap = kho.nap();
  if (!co_await nap || !self || !chu_.hien()) co_return;
  const std::shared_ptr<TepViec<TraLoiCho>> tep = kho.tep();
  QList<TraLoiCho> no;
  for (const TraLoiCho& t : tep->ds())
    if (tep->nhan(t.req)) no << t;
  for (const TraLoiCho& t : no) {
    if (!self || !chu_.hien()) {
      tep->tha(t.req);
      continue;
    }
    auto report = chu_.baoBep({t.id}, t.tt, t.loi);
    co_await report;
    auto drop = daTraLoi(tep, t.req);
    co_await drop;
  }
}

// ---- orders of items -------------------------------------------------------------------------

QCoro::Task<bool> DonTuXa::napDonDangNhan() {
  auto job = giu_.nap();
  co_return co_await job;
}

QCoro::Task<> DonTuXa::tiepDonDangNhan() {
  QPointer<DonTuXa> self(this);
  {
    auto nap = napDonDangNhan();
    co_await nap;
  }
  if (!self || !chu_.hien() || !chu_.banDaNap()) co_return;
  chayNen(traLoiConNo());
  QList<qint64> tiep;
  for (const don_web::DonDangNhan& d : giu_.ds()) {
    const Nhan n = nhan_.value(d.id);
    if (n.xong) continue;
    // A QR order's acceptance of this run finishes the take it has just kept.
    if (d.qr && n.chapNhan) continue;
    if (!d.qr) {
      // The same guard as the poll's handler of a listed staff order.
      if (n.chay) continue;
      sua(d.id, [](Nhan& r) { r.chay = true; });
    }
    tiep << d.id;
  }
  for (qint64 id : tiep) chayNen(xongDonTuXa(id));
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
    if (self && don_web::thuLaiDuoc(e.ma())) self->sua(id, [](Nhan& n) { n.chay = false; });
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
    sua(id, [](Nhan& n) { n.chay = false; });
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
  auto ghi = giu_.themVaGhi(std::move(d));
  if (co_await ghi) co_return true;
  // Not on disk: not taken; the back end keeps offering it.
  NhatKy::w(kTag, QStringLiteral("web order %1 not taken, its take could not be kept").arg(id));
  if (!self) co_return false;
  MaDon::traMaDon(cac(), ban, code);
  sua(id, [](Nhan& n) { n.chay = false; });
  co_return false;
}

QCoro::Task<> DonTuXa::boDonDangNhan(qint64 id) {
  giu_.bo(QString::number(id));
  auto ghi = giu_.ghi();
  if (!co_await ghi) NhatKy::w(kTag, QStringLiteral("web order %1: the finished take stays on disk").arg(id));
}

// Running a kept take to its end, in its steps: 1. the take marked as being run; 2. the take
// again under its request id, and what a failure leaves; 3. the lines not on the table yet put
// on it; 4. the table saved, then the kept take dropped (a stop in between adds nothing again);
// 5. the audit record; 6. the kitchen ticket and the message.
QCoro::Task<> DonTuXa::xongDonTuXa(qint64 id) {
  QPointer<DonTuXa> self(this);
  const don_web::DonDangNhan* giu = giu_.tim(QString::number(id));
  if (!giu || nhan_.value(id).xong) co_return;
  const don_web::DonDangNhan d = *giu;
  auto bat = xong1BatDau(id, d);
  const bool nhan = co_await bat;
  if (!self) co_return;
  const auto het = qScopeGuard([self, id, qr = d.qr] {
    if (self) self->xong1Het(id, qr);
  });
  if (!nhan || !chu_.hien()) co_return;
  if (!d.qr) chu_.keu();
  const QSet<QString> uids = xong3LenBan(d);
  const qint64 soDong = uids.size();
  {
    auto save = chu_.luuBan(d.ban);
    co_await save;
  }
  if (!self) co_return;
  {
    auto bo = boDonDangNhan(id);
    co_await bo;
  }
  if (!self) co_return;
  if (d.qr && chu_.hien() && chu_.duocXemBan(d.ban)) chu_.denBan(d.ban);
  xong5NhatKy(d, soDong);
  if (!chu_.hien()) co_return;
  auto print = xong6InBepVaBao(d, uids, soDong);
  co_await print;
}

// 1.-2. The take marked as being run (a QR order's row shows it), then sent again under its
//       request id: true when it was taken; on a failure, what it leaves is settled (step 2).
QCoro::Task<bool> DonTuXa::xong1BatDau(qint64 id, const don_web::DonDangNhan& d) {
  QPointer<DonTuXa> self(this);
  const bool hien = d.qr && !nhan_.value(id).chapNhan;
  sua(id, [qr = d.qr](Nhan& n) {
    n.xong = true;
    if (qr) n.chapNhan = true;
  });
  if (hien) chu_.veLai();
  std::optional<LoiApi> loi;
  try {
    auto take = nhanYeuCau(id, d.ma, d.reqId);
    co_await take;
  } catch (...) {
    loi = loi_api::loiDeHieu(std::current_exception());
  }
  if (!loi) co_return true;
  NhatKy::w(kTag, QStringLiteral("web order %1 not taken: ").arg(id) + loi->toString());
  if (!self) co_return false;
  auto khong = xong2KhongNhan(d, *loi);
  co_await khong;
  co_return false;
}

// The end of a run, whatever happened: no longer being run; a QR order's row back to waiting.
void DonTuXa::xong1Het(qint64 id, bool qr) {
  bool doi = false;
  sua(id, [&](Nhan& n) {
    n.xong = false;
    if (qr && n.chapNhan) {
      n.chapNhan = false;
      doi = true;
    }
  });
  if (doi && chu_.hien()) chu_.veLai();
}

// 2. Not taken: the code goes back and the request is free again. Answered with a refusal (taken
//    elsewhere, gone), it is not ours and the kept take goes; otherwise its outcome is not known
//    and it goes again, with the same id, at the next poll. The cashier of a QR order is told.
QCoro::Task<> DonTuXa::xong2KhongNhan(const don_web::DonDangNhan& d, const LoiApi& loi) {
  QPointer<DonTuXa> self(this);
  MaDon::traMaDon(cac(), d.ban, d.ma);
  sua(d.id, [](Nhan& n) { n.chay = false; });
  const bool biet = !don_web::thuLaiDuoc(loi.ma());
  if (biet) {
    auto bo = boDonDangNhan(d.id);
    co_await bo;
    if (!self) co_return;
  }
  if (d.qr && chu_.hien()) {
    chu_.tin(biet ? ngon_ngu::tr("Could not accept the order: ") + NgonNgu::dich(loi.thongBao())
                  : ngon_ngu::tr("The back end has not confirmed the order yet: it is asked again at the next check"));
    chayNen(pollWebOrders());
  }
}

// 3. The lines not on the table yet, with the order code, the source, the opened time and a
//    QR guest's name (never over a registered customer's); a QR order leaves the waiting list.
//    The uids of the order's lines.
QSet<QString> DonTuXa::xong3LenBan(const don_web::DonDangNhan& d) {
  const Json& rec = d.don;
  const std::optional<QString> ten = doc_json::chuoi(rec, "customer_name");
  // The lines not on the table yet: a take finished before a restart adds nothing again.
  const QList<CartLine> moi = d.dong();
  QSet<QString> uids;
  chu_.capNhat([&] {
    DonBan& don = cac().cua(d.ban);
    const bool coMon = !don.lines.isEmpty();
    if (!don.code) don.code = d.ma;
    chu_.banMo().ghiNguon(d.ban, d.qr ? QStringLiteral("qr") : QStringLiteral("staff"));
    if (d.qr || !coMon) chu_.banMo().moBanLuc(d.ban);
    if (d.qr && ten && !ten->isEmpty() && !don.khachId) don.customer = don_web::tenNguoi(rec, "customer_name");
    QSet<QString> co;
    for (const CartLine& l : std::as_const(don.lines)) co.insert(l.uid);
    for (const CartLine& l : moi) {
      uids.insert(l.uid);
      if (!co.contains(l.uid)) don.lines.append(l);
    }
    if (d.qr) {
      donWeb = don_web::boDon(donWeb, don_web::chu(rec, "id"));
      sua(d.id, [lan = lanPoll_](Nhan& n) { n.layLuc = lan; });
    }
  });
  return uids;
}

// 5. The audit record "accept_web_order".
void DonTuXa::xong5NhatKy(const don_web::DonDangNhan& d, qint64 soDong) {
  const Json& rec = d.don;
  nhat_ky_don::ChiTiet ct;
  ct.ban = d.ban;
  ct.maDon = cac().cua(d.ban).code;
  ct.amount = don_web::soThuc(rec, "total");
  if (d.qr) {
    const Json& items = doc_json::giaTri(rec, "items");
    ct.oldV = QStringLiteral("web#") + soChu(d.id);
    ct.newV = QStringLiteral("Table %1 • %2 items").arg(d.ban).arg(items.is_array() ? qint64(items.size()) : 0);
  } else {
    ct.oldV = QStringLiteral("staff#") + soChu(d.id);
    ct.newV = QStringLiteral("Table %1 • %2 items • %3").arg(d.ban).arg(soDong).arg(don_web::tenNguoi(rec, "customer_name"));
  }
  chu_.ghiLog(QStringLiteral("accept_web_order"), ct);
  chu_.dayLogNgay();
}

// 6. The kitchen ticket of the order's lines under the sender's label, then the message (and,
//    for a staff phone, the snapshot of the tables).
QCoro::Task<> DonTuXa::xong6InBepVaBao(const don_web::DonDangNhan& d, QSet<QString> uids, qint64 soDong) {
  QPointer<DonTuXa> self(this);
  const Json& rec = d.don;
  const QString nguoiGui = don_web::tenNguoi(rec, "customer_name");
  {
    const bool coTen = doc_json::chuoi(rec, "customer_name").has_value();
    const QString nhanVien = d.qr ? QStringLiteral("QR · ") + (coTen ? nguoiGui : QStringLiteral("Guest")) : QStringLiteral("Phone · ") + nguoiGui;
    auto print = chu_.inBep(d.ban, uids, nhanVien, d.id);
    co_await print;
  }
  if (!self || !chu_.hien()) co_return;
  if (d.qr) {
    chu_.tin(ngon_ngu::dien(QStringLiteral("QR order accepted to Table {0}"), {d.ban}));
  } else {
    chu_.tin(ngon_ngu::dien(QStringLiteral("📱 {0} → Table {1} ({2})"), {nguoiGui, d.ban, soDong}));
    chu_.dayAnhBan();
  }
}

// ---- QR orders -------------------------------------------------------------------------------

QCoro::Task<> DonTuXa::acceptWebOrder(Json rec) {
  QPointer<DonTuXa> self(this);
  const qint64 id = don_web::soNguyen(rec, "id").value_or(0);
  if (dangChapNhan(id)) co_return;
  sua(id, [](Nhan& n) { n.chapNhan = true; });
  chu_.veLai();
  std::exception_ptr loi;
  try {
    auto job = nhanDonQr(rec, id);
    co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  sua(id, [](Nhan& n) { n.chapNhan = false; });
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
  if (!daGiu(id)) co_return false;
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
  if (daGiu(id)) co_return;  // taken meanwhile (a poll resumed it)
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
      sua(id.toLongLong(), [lan = lanPoll_](Nhan& n) { n.layLuc = lan; });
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
    chayNen(pollWebOrders());
  }
}
