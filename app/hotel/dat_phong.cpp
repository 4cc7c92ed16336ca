/*
 * Runs the state behind three hotel booking dialogs (the booking list, one booking's detail and a
 * new booking) and formats the short texts they show. Reads go through PosApi, and writes through
 * ghi_phong::guiGhi, whose outcome may be done, refused or still open. The coroutines hold a
 * QPointer to their dialog and look at it and at daDong_ after a wait, because the dialog can be
 * closed or destroyed meanwhile. Loads and quotes also carry a running number, so that a late
 * answer cannot replace a newer one. In the detail dialog a write ends with a fresh load; in the
 * new-booking dialog napForm has to succeed before baoGia asks for a price.
 */
#include "hotel/dat_phong.h"

#include <algorithm>

#include <QTimer>

#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "base/money.h"
#include "hotel/nhan_phong.h"
#include "hotel/viec_ghi_phong.h"
#include "i18n/ngon_ngu.h"

using namespace so_do_phong;

namespace {

// Kept as source text and passed through ngon_ngu::tr where it is used, so it follows the language
// in force at that time.
const QString kKhongPhong = QStringLiteral("Any room");
const QString kGachNgang = QStringLiteral("—");

std::string s(const QString& t) { return t.toStdString(); }

// An absent id becomes an explicit JSON null, so the key is still present in the body.
Json soHoacNull(const std::optional<qint64>& v) { return v ? Json(*v) : Json(); }

QString thongBao(std::exception_ptr e) { return loi_api::loiDeHieu(e).thongBao(); }

}  // namespace

namespace dat_phong {

QString soLuong(double x) { return QString::number(x, 'g', 15); }

// Converts to this machine's local time first; the text carries no zone, so the reader has to take
// it as local time.
QString ngayGui(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString dem(qint64 n, const QString& mot, const QString& nhieu) { return ngon_ngu::soNhieu(double(n), mot, nhieu); }

QString soDem(qint64 n) { return dem(n, QStringLiteral("1 night"), QStringLiteral("{0} nights")); }

QString soNguoi(qint64 lon, qint64 tre) {
  return dem(lon, QStringLiteral("1 adult"), QStringLiteral("{0} adults")) + QStringLiteral(", ") +
         dem(tre, QStringLiteral("1 child"), QStringLiteral("{0} children"));
}

// The unassigned part appears from 1 up: 3 rooms with 2 unassigned read "3 rooms · 2 unassigned",
// and with 0 unassigned just "3 rooms".
QString chuPhong(const DonDat& d) {
  QString t = dem(d.soPhong, QStringLiteral("1 room"), QStringLiteral("{0} rooms"));
  if (d.chuaXep >= 1) t += QStringLiteral(" · ") + ngon_ngu::tr(QStringLiteral("{0} unassigned"), {d.chuaXep});
  return t;
}

// No discount gives an empty text; 10 gives "−10%", with the true minus sign U+2212 and not a
// hyphen.
QString chuGiam(const std::optional<double>& giam) {
  if (!giam) return {};
  return QStringLiteral("\u2212") + soLuong(*giam) + QStringLiteral("%");
}

// One warning at most: an expired hold wins over a due arrival when both flags are set.
QString chuCanhBao(const DonDat& d) {
  if (d.hetGiu) return ngon_ngu::tr(QStringLiteral("Hold expired"));
  if (d.tre) return ngon_ngu::tr(QStringLiteral("Due to arrive"));
  return {};
}

}  // namespace dat_phong

// ---- booking list ----

HopDanhSachDonState::HopDanhSachDonState(PosApi& api, QString loc, QObject* parent)
    : QObject(parent), api_(api), loc_(std::move(loc)) {}

HopDanhSachDonState::~HopDanhSachDonState() { dong(); }

// The flag makes a load still waiting for its answer drop it, and stopping the timer cancels a
// search not yet sent. The destructor calls this too, so a second call has to stay harmless.
void HopDanhSachDonState::dong() {
  daDong_ = true;
  if (hen_) hen_->stop();
}

// Loads the list for the current filter and search text. Overlapping calls are allowed: each takes
// the next number in lanTai_, and only the latest may store its result.
QCoro::Task<> HopDanhSachDonState::tai() {
  if (daDong_) co_return;
  QPointer<HopDanhSachDonState> self(this);
  const int so = ++lanTai_;
  dangTai_ = true;
  emit doi();
  // True while the dialog is alive, open and this is still the newest load. The self test comes
  // first because the other two read members. An outdated load returns without clearing dangTai_,
  // which by then belongs to the newer one.
  auto moi = [&] { return self && !self->daDong_ && so == self->lanTai_; };
  try {
    auto goi = api_.layPhong({QStringLiteral("bookings")}, {{QStringLiteral("loc"), loc_}, {QStringLiteral("q"), tim_.trimmed()}});
    const Json d = co_await goi;
    if (!moi()) co_return;
    if (!d.is_object()) throw LoiDinhDang("the bookings answer is not an object");
    // Rows are built aside and moved in only when all have parsed, so one bad row leaves the
    // previous list whole and shows an error instead.
    QList<DonDat> rows;
    for (const Json& o : so_do_phong::ds(g(d, "bookings"), "bookings")) rows.append(DonDat::tuJson(o));
    self->ds_ = std::move(rows);
    self->loi_.reset();
  } catch (...) {
    if (!moi()) co_return;
    self->loi_ = thongBao(std::current_exception());
  }
  self->dangTai_ = false;
  emit self->doi();
}

// Waits for a pause in typing: each call restarts the single-shot timer, so a quick run of keys
// causes one load, treTimMs after the last key. The timer is made on first use and belongs to this
// object.
void HopDanhSachDonState::doiTim(const QString& text) {
  tim_ = text;
  if (daDong_) return;
  if (!hen_) {
    hen_ = new QTimer(this);
    hen_->setSingleShot(true);
    connect(hen_, &QTimer::timeout, this, [this] { app::chayNen(tai()); });
  }
  hen_->start(treTimMs);
}

// A filter change loads at once, without the typing delay; the running number in tai() discards
// the answer for the previous filter.
void HopDanhSachDonState::chonLoc(const QString& key) {
  loc_ = key;
  emit doi();
  app::chayNen(tai());
}

// ---- booking detail ----

HopChiTietDonState::HopChiTietDonState(PosApi& api, qint64 donId, Hop hop, QObject* parent)
    : QObject(parent), api_(api), donId_(donId), hop_(std::move(hop)) {}

HopChiTietDonState::~HopChiTietDonState() { dong(); }

void HopChiTietDonState::dong() { daDong_ = true; }

// For booking 12, duong("confirm") gives "bookings/12/confirm". ghi() chooses its description by
// this last part.
QString HopChiTietDonState::duong(const QString& sau) const {
  return QStringLiteral("bookings/%1/%2").arg(donId_).arg(sau);
}

// Same newest-load-wins scheme as the booking list. The booking on screen is replaced only after
// the answer has parsed; a failed load keeps it and sets loi_.
QCoro::Task<> HopChiTietDonState::tai() {
  if (daDong_) co_return;
  QPointer<HopChiTietDonState> self(this);
  const int so = ++lanTai_;
  dangTai_ = true;
  emit doi();
  auto moi = [&] { return self && !self->daDong_ && so == self->lanTai_; };
  try {
    auto goi = api_.layPhong({QStringLiteral("bookings"), QString::number(donId_)});
    const Json d = co_await goi;
    if (!moi()) co_return;
    if (!d.is_object()) throw LoiDinhDang("the booking answer is not an object");
    self->apDon(ChiTietDon::tuJson(d));
  } catch (...) {
    if (!moi()) co_return;
    self->loi_ = thongBao(std::current_exception());
  }
  self->dangTai_ = false;
  emit self->doi();
}

// Takes over a freshly loaded booking without losing what the user has entered. Only lines still
// waiting (cho()) get defaults, and only where no entry exists: ticked, the suggested room or else
// the assigned one, and a blank guest name.
void HopChiTietDonState::apDon(ChiTietDon d) {
  std::optional<qint64> dau;
  bool cocConCho = false;
  for (const DongDat& l : d.dsDong) {
    if (!l.cho()) continue;
    if (!dau) dau = l.id;
    if (dongCoc_ == l.id) cocConCho = true;
    if (!chonDong_.contains(l.id)) chonDong_.insert(l.id, true);
    if (!phongNhan_.contains(l.id)) phongNhan_.insert(l.id, l.phongGoiY ? l.phongGoiY : l.phongId);
    if (!tenKhach_.contains(l.id)) tenKhach_.insert(l.id, QString());
  }
  // The deposit line is kept while it still waits; otherwise it moves to the first waiting line,
  // or to none when no line waits.
  if (!cocConCho) dongCoc_ = dau;
  don_ = std::move(d);
  loi_.reset();
}

// The common path of this dialog's writes: describe the change, send it, tell the user when it did
// not simply succeed, then reload. Returns true only for kq.xong(). It does not test dangGhi_
// itself; the callers do so before they start.
QCoro::Task<bool> HopChiTietDonState::ghi(QString path, Json than) {
  if (daDong_) co_return false;
  QPointer<HopChiTietDonState> self(this);
  dangGhi_ = true;
  emit doi();
  ghi_phong::Giu giu;
  giu.viec = viecGhi;
  {
    // Before the first load there is no booking code, so the id stands in for it.
    const QString ma = don_ ? don_->ma : QString::number(donId_);
    if (path.endsWith(QLatin1String("/checkin-group"))) {
      // The description has to be built before path and than are moved into guiGhi. It is picked
      // by the end of the path: "booking-rooms/7/assign" becomes the room chosen for a line, and
      // "/close" is a no-show when status is "vang_mat", otherwise a cancellation. A deposit
      // without a numeric amount gets the general "a change to booking" text.
      giu.moTa = {ngon_ngu::goc("the group check-in of booking {0}"), {ma}};
    } else if (path.endsWith(QLatin1String("/deposit")) && than.contains("amount") && than["amount"].is_number()) {
      giu.moTa = {ngon_ngu::goc("the deposit of {0} on booking {1}"), {tienHien(than["amount"].get<double>()), ma}};
    } else {
      const auto la = [&](const char* sau) { return path.endsWith(QLatin1String(sau)); };
      const bool vang = than.contains("status") && than["status"] == "vang_mat";
      QString mau = la("/confirm")  ? ngon_ngu::goc("the confirmation of booking {0}")
                    : la("/close")  ? (vang ? ngon_ngu::goc("the no-show of booking {0}") : ngon_ngu::goc("the cancellation of booking {0}"))
                    : la("/update") ? ngon_ngu::goc("the edit of booking {0}")
                    : la("/rooms")  ? ngon_ngu::goc("a room added to booking {0}")
                    : la("/assign") ? ngon_ngu::goc("the room chosen for a line of booking {0}")
                    : la("/remove") ? ngon_ngu::goc("a room removed from booking {0}")
                                    : ngon_ngu::goc("a change to booking {0}");
      giu.moTa = {std::move(mau), {ma}};
    }
  }
  // Holds its own QPointer by value, so it can still be asked after the dialog is gone and then
  // answers false.
  giu.conXem = [self] { return self && !self->daDong_; };
  auto goi = ghi_phong::guiGhi(api_, maGhi_, std::move(path), std::move(than), std::move(giu));
  const ghi_phong::KetQua kq = co_await goi;
  // The write is not undone by closing the dialog, so the caller still gets the real outcome even
  // though no member may be touched any more.
  if (!self) co_return kq.xong();
  using Ket = ghi_phong::KetQua::Ket;
  // truocXong also counts as a change: an earlier attempt went through, so the booking on the
  // server has changed although this call returns false.
  if (kq.ket == Ket::xong || kq.ket == Ket::truocXong) self->daDoi_ = true;
  // Only a refusal shows the error itself; the three other outcomes use the fixed texts of
  // ghi_phong.
  if (!kq.xong() && !self->daDong_ && self->hop_.bao) {
    // An open outcome is never told as "not saved".
    QString tieuDe = kq.ket == Ket::tuChoi        ? QStringLiteral("Not saved")
                     : kq.ket == Ket::truocXong   ? ghi_phong::tieuDeTruocXong()
                     : kq.ket == Ket::truocChuaRo ? ghi_phong::tieuDeTruocChuaRo()
                                                  : ghi_phong::tieuDeChuaRo();
    QString noiDung = kq.ket == Ket::tuChoi        ? thongBao(kq.loi)
                      : kq.ket == Ket::truocXong   ? ghi_phong::chuTruocXong()
                      : kq.ket == Ket::truocChuaRo ? ghi_phong::chuTruocChuaRo()
                                                   : ghi_phong::chuChuaRo();
    co_await self->hop_.bao(std::move(tieuDe), std::move(noiDung));
    if (!self) co_return kq.xong();
  }
  // Cleared only after the message has been dismissed, so actions that test dangGhi_ do nothing
  // while it is open.
  self->dangGhi_ = false;
  if (self->daDong_) co_return kq.xong();
  emit self->doi();
  // Reloads after a refused or open outcome too, so the screen shows what the server holds and not
  // what was attempted.
  co_await self->tai();
  co_return kq.xong();
}

// No room, the first entry of dsPhong(), is sent as a null room_id.
QCoro::Task<> HopChiTietDonState::gan(const DongDat& dong, std::optional<qint64> phongId) {
  if (dangGhi_) co_return;
  Json than = Json::object();
  than["room_id"] = soHoacNull(phongId);
  co_await ghi(QStringLiteral("booking-rooms/%1/assign").arg(dong.id), std::move(than));
}

QCoro::Task<> HopChiTietDonState::bo(const DongDat& dong) {
  if (dangGhi_ || !hop_.nhapChu) co_return;
  QPointer<HopChiTietDonState> self(this);
  // Copied before the wait: dong is a reference and may point into don_, which a reload replaces
  // while the reason is being typed.
  const qint64 id = dong.id;
  QString tieuDe = ngon_ngu::tr(QStringLiteral("Remove {0} from the booking"), {dong.hang});
  QString nhan = QStringLiteral("Reason *");
  const std::optional<QString> lyDo = co_await hop_.nhapChu(std::move(tieuDe), std::move(nhan));
  if (!self || self->daDong_ || !lyDo) co_return;
  Json than = Json::object();
  than["reason"] = s(*lyDo);
  co_await self->ghi(QStringLiteral("booking-rooms/%1/remove").arg(id), std::move(than));
}

QCoro::Task<> HopChiTietDonState::xacNhan() {
  if (dangGhi_) co_return;
  QString path = duong(QStringLiteral("confirm"));
  co_await ghi(std::move(path), Json::object());
}

// loai names both the sub-dialog and the last part of the path: "rooms" opens hop_.con("rooms")
// and sends its result to "bookings/<id>/rooms". A dismissed dialog or a result that is not an
// object sends nothing.
QCoro::Task<> HopChiTietDonState::conHop(QString loai) {
  if (dangGhi_ || !hop_.con) co_return;
  QPointer<HopChiTietDonState> self(this);
  auto hoi = hop_.con(loai);
  const std::optional<Json> than = co_await std::move(hoi);
  if (!self || self->daDong_ || !than || !than->is_object()) co_return;
  co_await self->ghi(self->duong(loai), *than);
}

// The booking form is fetched once and kept in form_ for later calls; a failed fetch leaves it
// empty, so the next call tries again.
QCoro::Task<> HopChiTietDonState::themPhong() {
  if (dangGhi_) co_return;
  QPointer<HopChiTietDonState> self(this);
  if (!form_) {
    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and showing the message has to wait.
    std::exception_ptr loi;
    try {
      auto goi = api_.layPhong({QStringLiteral("bookings"), QStringLiteral("form")});
      const Json d = co_await goi;
      if (!self || self->daDong_) co_return;
      if (!d.is_object()) throw LoiDinhDang("the booking form is not an object");
      self->form_ = FormDat::tuJson(d);
    } catch (...) {
      loi = std::current_exception();
    }
    if (loi) {
      if (self && !self->daDong_ && self->hop_.bao) {
        QString tieuDe = QStringLiteral("Could not load the room types");
        co_await self->hop_.bao(std::move(tieuDe), thongBao(loi));
      }
      co_return;
    }
  }
  QString loai = QStringLiteral("rooms");
  co_await self->conHop(std::move(loai));
}

// These three permissions are all false until a booking has loaded. A temporary hold (tamGiu) can
// be edited and confirmed, but changing rooms needs conHieuLuc.
bool HopChiTietDonState::duocDoiPhong() const { return don_ && don_->conHieuLuc; }
bool HopChiTietDonState::duocSua() const { return don_ && (don_->conHieuLuc || don_->tamGiu()); }
bool HopChiTietDonState::duocXacNhan() const { return don_ && don_->tamGiu(); }

QList<std::pair<std::optional<qint64>, QString>> HopChiTietDonState::dsPhong(const DongDat& d) {
  QList<std::pair<std::optional<qint64>, QString>> out{{std::nullopt, ngon_ngu::tr(kKhongPhong)}};
  // The assigned room may be absent from the choices offered; it is then added by hand, so the
  // current value can still be shown as selected.
  const bool coTrong = d.phongId && std::any_of(d.dsChon.begin(), d.dsChon.end(), [&](const PhongChon& c) { return c.id == *d.phongId; });
  if (d.phongId && !coTrong) out.append({d.phongId, d.phong});
  for (const PhongChon& c : d.dsChon)
    out.append({c.id, c.cungHang ? c.so : c.so + QStringLiteral(" (") + c.hang + QStringLiteral(")")});
  return out;
}

// Like dsPhong(), for check-in: the empty entry is a dash, and each choice carries its marks. A
// suggested, uncleaned room 305 of another type "Suite" reads "305 (Suite) · Not clean ★".
QList<std::pair<std::optional<qint64>, QString>> HopChiTietDonState::dsPhongNhan(const DongDat& d) {
  QList<std::pair<std::optional<qint64>, QString>> out{{std::nullopt, kGachNgang}};
  const bool coTrong = d.phongId && std::any_of(d.dsChon.begin(), d.dsChon.end(), [&](const PhongChon& c) { return c.id == *d.phongId; });
  if (d.phongId && !coTrong) out.append({d.phongId, d.phong});
  for (const PhongChon& c : d.dsChon) {
    QString t = c.so;
    if (!c.cungHang) t += QStringLiteral(" (") + c.hang + QStringLiteral(")");
    if (!c.sach) t += QStringLiteral(" · ") + ngon_ngu::tr(QStringLiteral("Not clean"));
    if (d.phongGoiY == c.id) t += QStringLiteral(" ★");
    out.append({c.id, t});
  }
  return out;
}

// Tries the line's own room text, then the choices offered, and last the bare id, so an unknown
// room 17 reads "#17" and not blank.
QString HopChiTietDonState::soPhong(const DongDat& d, std::optional<qint64> phongId) {
  if (!phongId) return kGachNgang;
  if (d.phongId == phongId && !d.phong.isEmpty()) return d.phong;
  for (const PhongChon& c : d.dsChon)
    if (c.id == *phongId) return c.so;
  return QStringLiteral("#") + QString::number(*phongId);
}

// The discount wording depends on an amount actually taken off (tamGiam below 0), not on a
// percentage being set.
QString HopChiTietDonState::nhanTamTinh() const {
  if (!don_ || !(don_->tamGiam < 0)) return ngon_ngu::tr(QStringLiteral("Estimated"));
  return ngon_ngu::tr(QStringLiteral("Estimated (after {0}% group discount)"), {dat_phong::soLuong(don_->giamDoan.value_or(0))});
}

// tamGiam is a negative amount, hence the plus: 1000 and −100 give 900.
double HopChiTietDonState::tienTamTinh() const { return don_ ? don_->tamTinh + don_->tamGiam : 0; }

// Tests cho() as well as the tick, because apDon() does not remove the ticks of lines that have
// stopped waiting.
QList<DongDat> HopChiTietDonState::dongDaChon() const {
  QList<DongDat> out;
  if (!don_) return out;
  for (const DongDat& l : don_->dsDong)
    if (l.cho() && daChon(l.id)) out.append(l);
  return out;
}

// One entry per ticked waiting line, with the user's room and trimmed guest name. A blank name is
// sent as it is; the confirmation in nhanDoan() tells the user that it means the booking name.
Json HopChiTietDonState::thanNhanDoan() const {
  Json rooms = Json::array();
  for (const DongDat& l : dongDaChon())
  {
    Json r = Json::object();
    r["line_id"] = l.id;
    r["room_id"] = soHoacNull(phongNhan(l.id));
    r["guest"] = s(tenKhach(l.id).trimmed());
    rooms.push_back(std::move(r));
  }
  Json b = Json::object();
  b["rooms"] = std::move(rooms);
  b["deposit_line_id"] = soHoacNull(dongCoc_);
  return b;
}

// Checks in the ticked lines as one request. Nothing is sent until each of them has a room and the
// user has confirmed; the lines lacking one are listed by room type.
QCoro::Task<> HopChiTietDonState::nhanDoan() {
  if (dangGhi_ || daDong_) co_return;
  QPointer<HopChiTietDonState> self(this);
  const QList<DongDat> chon = dongDaChon();
  if (chon.isEmpty()) co_return;
  QStringList thieu, soCacPhong;
  for (const DongDat& l : chon) {
    if (!phongNhan(l.id)) thieu.append(l.hang);
    soCacPhong.append(soPhong(l, phongNhan(l.id)));
  }
  const QString phay = QStringLiteral(", ");
  if (!thieu.isEmpty()) {
    if (hop_.bao) {
      QString tieuDe = QStringLiteral("Pick the rooms first");
      QString noiDung = ngon_ngu::tr(QStringLiteral("No room chosen for: {0}"), {thieu.join(phay)});
      co_await hop_.bao(std::move(tieuDe), std::move(noiDung));
    }
    co_return;
  }
  if (!hop_.hoi) co_return;
  const qint64 n = chon.size();
  QString tieuDe = ngon_ngu::soNhieu(double(n), QStringLiteral("Check in 1 room?"), QStringLiteral("Check in {0} rooms?"));
  QString noiDung = ngon_ngu::tr(
      QStringLiteral("Rooms {0}. Blank guest name = the booking name. One failed room = none checked in."), {soCacPhong.join(phay)});
  QString nut = QStringLiteral("Check in now");
  const bool ok = co_await hop_.hoi(std::move(tieuDe), std::move(noiDung), std::move(nut));
  if (!self || self->daDong_ || !ok) co_return;
  QString path = self->duong(QStringLiteral("checkin-group"));
  const bool xong = co_await self->ghi(std::move(path), self->thanNhanDoan());
  // Only success is told here, since ghi() has already shown its own message for the other
  // outcomes.
  if (xong && self && !self->daDong_ && self->hop_.bao) {
    QString t = QStringLiteral("Checked in");
    QString m = ngon_ngu::soNhieu(double(n), QStringLiteral("1 room checked in."), QStringLiteral("{0} rooms checked in."));
    co_await self->hop_.bao(std::move(t), std::move(m));
  }
}

// ---- new booking ----

HopTaoDonState::HopTaoDonState(PosApi& api, Clock clock, QObject* parent)
    : QObject(parent), api_(api), clock_(std::move(clock)) {
  // Starting values from the injected clock: arrival now, departure 24 hours later. They stay when
  // the form gives no readable times.
  den_ = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_));
  di_ = den_.addSecs(86400);
}

HopTaoDonState::~HopTaoDonState() { dong(); }

void HopTaoDonState::dong() {
  daDong_ = true;
  if (hen_) hen_->stop();
}

// Loads the choices, fills in the defaults and asks for the first quote. On failure form_ stays
// empty, and baoGia() then does nothing.
QCoro::Task<> HopTaoDonState::napForm() {
  QPointer<HopTaoDonState> self(this);
  try {
    auto goi = api_.layPhong({QStringLiteral("bookings"), QStringLiteral("form")});
    const Json d = co_await goi;
    if (!self || self->daDong_) co_return;
    if (!d.is_object()) throw LoiDinhDang("the booking form is not an object");
    FormDat f = FormDat::tuJson(d);
    if (auto t = gioMayChu(f.denLuc)) self->den_ = *t;
    if (auto t = gioMayChu(f.diLuc)) self->di_ = *t;
    // Starts with one line of the first room type, its people set to the type's capacity held
    // within 1..20: a capacity of 0 gives 1, and 30 gives 20.
    if (!f.dsHang.isEmpty())
      self->dsDong_.append({f.dsHang.first().id, std::nullopt, std::nullopt, int(std::clamp<qint64>(f.dsHang.first().sucChua, 1, 20))});
    // The current kind is kept if the server offers it; otherwise the first one offered replaces
    // it.
    if (!f.dsKieu.isEmpty() &&
        std::none_of(f.dsKieu.begin(), f.dsKieu.end(), [&](const auto& k) { return k.first == self->kieu_; }))
      self->kieu_ = f.dsKieu.first().first;
    if (!f.dsPhuongThuc.isEmpty()) self->cachCoc_ = f.dsPhuongThuc.first().ma;
    self->form_ = std::move(f);
    emit self->doi();
  } catch (...) {
    if (self && !self->daDong_) {
      self->loi_ = thongBao(std::current_exception());
      emit self->doi();
    }
    co_return;
  }
  co_await self->baoGia();
}

// Builds the body shared by the quote and the save, so both describe the same booking. None means
// just one thing: the deposit text could not be read. Callers have to report that and send
// nothing.
std::optional<Json> HopTaoDonState::than() const {
  const std::optional<double> tienCoc = nhan_phong::docTien(coc);
  if (!tienCoc) return std::nullopt;
  bool ok = false;
  // Adults that do not read as a whole number count as 1, and children as 0: "2.5" adults gives 1.
  // ok is reused, so each result is settled before the next parse overwrites it.
  const qint64 nl = lon.trimmed().toLongLong(&ok);
  const qint64 soLon = ok ? nl : 1;
  const qint64 tt = tre.trimmed().toLongLong(&ok);
  const qint64 soTre = ok ? tt : 0;
  Json rooms = Json::array();
  for (const DongForm& l : dsDong_)
  {
    Json r = Json::object();
    r["room_type_id"] = soHoacNull(l.hangId);
    r["room_id"] = soHoacNull(l.phongId);
    r["rate_plan_id"] = soHoacNull(l.goiGiaId);
    r["people"] = l.soNguoi;
    rooms.push_back(std::move(r));
  }
  Json b = Json::object();
  b["kind"] = s(kieu_);
  b["arrival"] = s(dat_phong::ngayGui(den_));
  b["departure"] = s(dat_phong::ngayGui(di_));
  b["guest"] = s(ten.trimmed());
  b["phone"] = s(sdt.trimmed());
  b["email"] = s(email.trimmed());
  b["nationality"] = s(qt.trimmed());
  b["adults"] = soLon;
  b["children"] = soTre;
  b["note"] = s(ghiChu.trimmed());
  b["source"] = s(nguon_);
  b["channel_code"] = s(maKenh.trimmed());
  b["hold"] = giuCho_;
  b["rooms"] = std::move(rooms);
  b["deposit"] = double(*tienCoc);
  b["deposit_method"] = s(cachCoc_);
  // Goes out as the typed text, unlike the deposit, which is sent as a number.
  b["group_discount"] = s(giam.trimmed());
  return b;
}

QCoro::Task<> HopTaoDonState::baoGia() {
  if (daDong_ || !form_ || dsDong_.isEmpty()) co_return;
  QPointer<HopTaoDonState> self(this);
  // The number is taken before the deposit is checked, so a quote still under way cannot overwrite
  // the deposit error set below.
  const int so = ++lanBaoGia_;
  const std::optional<Json> b = than();
  if (!b) {
    // An unreadable deposit is refused, never quoted as 0.
    uocTinh_ = BaoGiaDat::loiYeuCau(ngon_ngu::tr(loiCoc()));
    emit doi();
    co_return;
  }
  Json body = Json::object();
  body["req_id"] = s(maYeuCau());
  // Merges the booking keys in beside req_id; than() has no key of that name, so the id survives.
  body.update(*b);
  try {
    auto goi = api_.guiPhong({QStringLiteral("bookings"), QStringLiteral("quote")}, std::move(body));
    const Json d = co_await goi;
    if (!self || self->daDong_ || so != self->lanBaoGia_) co_return;
    if (!d.is_object()) throw LoiDinhDang("the quote is not an object");
    self->uocTinh_ = BaoGiaDat::tuJson(d);
  } catch (...) {
    // The failure of an outdated quote is dropped as well, or it would hide the newer price.
    if (!self || self->daDong_ || so != self->lanBaoGia_) co_return;
    self->uocTinh_ = BaoGiaDat::loiYeuCau(thongBao(std::current_exception()));
  }
  emit self->doi();
}

// Redraws at once but delays the price: each call restarts the timer, so several quick edits end
// in one quote, treGiaMs after the last.
void HopTaoDonState::doiThu() {
  emit doi();
  if (daDong_) return;
  if (!hen_) {
    hen_ = new QTimer(this);
    hen_->setSingleShot(true);
    connect(hen_, &QTimer::timeout, this, [this] { app::chayNen(baoGia()); });
  }
  hen_->start(treGiaMs);
}

// Saves the booking and returns its id, or none when it was not saved, the outcome is open or the
// dialog was closed meanwhile. Name, lines and deposit are checked before anything is sent, and
// the first problem found goes to loi_.
QCoro::Task<std::optional<qint64>> HopTaoDonState::luu() {
  if (dangLuu_ || daDong_) co_return std::nullopt;
  if (ten.trimmed().isEmpty()) {
    loi_ = ngon_ngu::tr(loiTen());
    emit doi();
    co_return std::nullopt;
  }
  if (dsDong_.isEmpty()) {
    loi_ = ngon_ngu::tr(loiPhong());
    emit doi();
    co_return std::nullopt;
  }
  const std::optional<Json> b = than();
  if (!b) {
    loi_ = ngon_ngu::tr(loiCoc());
    emit doi();
    co_return std::nullopt;
  }
  QPointer<HopTaoDonState> self(this);
  dangLuu_ = true;
  loi_.reset();
  emit doi();
  ghi_phong::Giu giu;
  giu.viec = viecGhi;
  giu.moTa = {ngon_ngu::goc("the new booking of {0}"), {ten.trimmed()}};
  giu.conXem = [self] { return self && !self->daDong_; };
  auto goi = ghi_phong::guiGhi(api_, maGhi_, QStringLiteral("bookings"), *b, std::move(giu));
  const ghi_phong::KetQua kq = co_await goi;
  if (!self || self->daDong_) co_return std::nullopt;
  using Ket = ghi_phong::KetQua::Ket;
  // A booking saved by an earlier attempt closes the dialog on that booking.
  if (kq.xong() || kq.ket == Ket::truocXong) {
    const Json& v = g(kq.data, "booking_id");
    // dangLuu_ stays set on this way out, so a further luu() on the same dialog returns at once
    // and sends nothing.
    if (v.is_number()) co_return qint64(v.get<double>());
  }
  self->dangLuu_ = false;
  if (kq.xong() || kq.ket == Ket::truocXong)
    self->loi_ = thongBao(std::make_exception_ptr(LoiDinhDang("missing or unexpected type of booking_id")));
  else if (kq.ket == Ket::tuChoi) self->loi_ = thongBao(kq.loi);
  // Saving again sends the same booking under the same id: it is made once.
  else self->loi_ = ngon_ngu::tr(QStringLiteral("The server did not answer, so it is not known yet whether the booking was saved. Save again: it is made only once."));
  emit self->doi();
  co_return std::nullopt;
}

void HopTaoDonState::chonKieu(const QString& k) {
  kieu_ = k;
  doiThu();
}

// Keeps the departure after the arrival: moving the arrival to Friday 14:00 with a departure on
// Thursday sets the departure 24 hours after the new arrival. A departure already later is left
// alone.
void HopTaoDonState::datDen(const QDateTime& t) {
  den_ = t;
  if (!(di_ > den_)) di_ = den_.addSecs(86400);
  doiThu();
}

void HopTaoDonState::datDi(const QDateTime& t) {
  di_ = t;
  doiThu();
}

void HopTaoDonState::doiLon(const QString& text) {
  lon = text;
  doiThu();
}

void HopTaoDonState::doiGiam(const QString& text) {
  giam = text;
  doiThu();
}

// No choice falls back to "truc_tiep". This only redraws and, unlike chonKieu(), asks for no new
// quote.
void HopTaoDonState::chonNguon(const std::optional<QString>& k) {
  nguon_ = k.value_or(QStringLiteral("truc_tiep"));
  emit doi();
}

void HopTaoDonState::chonCachCoc(const std::optional<QString>& k) {
  cachCoc_ = k.value_or(QStringLiteral("cash"));
  emit doi();
}

// Room and rate plan are cleared because both are offered by room type (see dsPhong and dsGoi), so
// the old ones would not belong to the new type. The number of people is kept.
void HopTaoDonState::chonHang(int i, std::optional<qint64> hangId) {
  if (i < 0 || i >= dsDong_.size()) return;
  dsDong_[i] = {hangId, std::nullopt, std::nullopt, dsDong_[i].soNguoi};
  doiThu();
}

void HopTaoDonState::chonPhong(int i, std::optional<qint64> phongId) {
  if (i < 0 || i >= dsDong_.size()) return;
  dsDong_[i].phongId = phongId;
  doiThu();
}

void HopTaoDonState::chonGoi(int i, std::optional<qint64> goiId) {
  if (i < 0 || i >= dsDong_.size()) return;
  dsDong_[i].goiGiaId = goiId;
  doiThu();
}

// A step that would leave 1..20 is ignored, not cut to the limit: 19 with a step of 2 stays 19.
void HopTaoDonState::doiNguoi(int i, int buoc) {
  if (i < 0 || i >= dsDong_.size()) return;
  const int n = dsDong_[i].soNguoi + buoc;
  if (n < 1 || n > 20) return;
  dsDong_[i].soNguoi = n;
  doiThu();
}

// A new line repeats the room type and people of the last one, but not its room or rate plan. If
// the last line has no type, the form's first type is used when the form is loaded.
void HopTaoDonState::themDong() {
  DongForm d;
  if (!dsDong_.isEmpty() && dsDong_.last().hangId) d.hangId = dsDong_.last().hangId;
  else if (form_ && !form_->dsHang.isEmpty()) d.hangId = form_->dsHang.first().id;
  d.soNguoi = dsDong_.isEmpty() ? 1 : dsDong_.last().soNguoi;
  dsDong_.append(d);
  doiThu();
}

// The last remaining line cannot be removed, since a booking without lines can be neither quoted
// nor saved.
void HopTaoDonState::boDong(int i) {
  if (dsDong_.size() <= 1 || i < 0 || i >= dsDong_.size()) return;
  dsDong_.removeAt(i);
  doiThu();
}

// Rooms of the line's own type after "Any room". Before the form is loaded, or for an index out of
// range, that first entry stands alone.
QList<std::pair<std::optional<qint64>, QString>> HopTaoDonState::dsPhong(int i) const {
  QList<std::pair<std::optional<qint64>, QString>> out{{std::nullopt, ngon_ngu::tr(kKhongPhong)}};
  if (!form_ || i < 0 || i >= dsDong_.size()) return out;
  for (const FormDat::Phong& p : form_->dsPhong)
    if (dsDong_[i].hangId == p.hangId) out.append({p.id, p.so});
  return out;
}

// Filtered by room type like dsPhong(); "Default rate" holds no id and is sent as a null
// rate_plan_id.
QList<std::pair<std::optional<qint64>, QString>> HopTaoDonState::dsGoi(int i) const {
  QList<std::pair<std::optional<qint64>, QString>> out{{std::nullopt, ngon_ngu::tr(QStringLiteral("Default rate"))}};
  if (!form_ || i < 0 || i >= dsDong_.size()) return out;
  for (const FormDat::Goi& p : form_->dsGoi)
    if (dsDong_[i].hangId == p.hangId) out.append({p.id, p.ten});
  return out;
}
