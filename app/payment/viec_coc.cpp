/*
 * Takes table deposits and closes them as jobs that are written to a list before they are sent and
 * that stay there until their work is done. nhan and dong pick up a matching open job or store a
 * new one through ghiRoiGui, and both end in gui, the one place that sends and records the
 * outcome. giaiQuyet passes the jobs still open through gui again, choIn lists those waiting for a
 * slip, and inPhieu prints one and ends it. The object may be destroyed during a co_await, so self
 * is tested before its members are used again.
 */
#include "payment/viec_coc.h"

#include <QPointer>

#include "api/api_client.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/gioi_han.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "hotel/han_goi.h"
#include "print/print_service.h"
#include "print/printer_config.h"

namespace {

const QString kTag = QStringLiteral("coc");
const QString kGio = QStringLiteral("yyyy-MM-dd HH:mm:ss");

Json cocJson(const CocBan& c) {
  return Json{{"id", c.id}, {"tien", c.tien}, {"cach", c.cach.toStdString()}, {"ma", c.ma.toStdString()}};
}

CocBan cocTu(const Json& o) {
  CocBan c;
  c.id = doc_json::soNguyen(o, "id").value_or(0);
  // The store's file may be damaged: an amount that is no deposit reads as none, as a reply's does.
  c.tien = gioi_han::doc(o, "tien", gioi_han::kTienCoc, u"deposit jobs").value_or(0);
  c.cach = doc_json::vanBan(o, "cach").value_or(QString());
  c.ma = doc_json::vanBan(o, "ma").value_or(QString());
  return c;
}

QString chuLoi(std::exception_ptr e) { return loi_api::loiDeHieu(e).toString(); }

// Refused before it was sent: nothing was done.
ViecCoc::KetQua tuChoiTruocKhiGui(const char* why) {
  ViecCoc::KetQua kq;
  kq.ket = ViecCoc::Ket::tuChoi;
  kq.loi = std::make_exception_ptr(std::runtime_error(why));
  return kq;
}

}  // namespace

// kho_ is built from pt_.db, so pt_ has to be declared before kho_ in the class: members are
// initialised in the order of declaration.
ViecCoc::ViecCoc(PhuThuoc pt, QObject* parent)
    : QObject(parent), pt_(std::move(pt)), kho_({kKhoa, kTag, QStringLiteral("deposit jobs"), pt_.db}, &ViecCoc::goi, &ViecCoc::doc) {}

Json ViecCoc::goi(const QList<Viec>& ds) {
  return kho_viec::goiDs(ds, [](const Viec& v, Json& o) {
    o["req"] = v.req.toStdString();
    o["loai"] = v.dong ? "dong" : "nhan";
    o["hoan"] = v.hoan;
    o["xong"] = v.xong;
    o["ban"] = v.ban;
    o["than"] = v.than;
    o["coc"] = cocJson(v.coc);
    o["ten_khach"] = v.tenKhach.toStdString();
    o["hen"] = v.hen ? Json(v.hen->toString(kGio).toStdString()) : Json();
    o["so_khach"] = v.soKhach ? Json(*v.soKhach) : Json();
    o["ten_quan"] = v.tenQuan.toStdString();
    o["nhan_vien_in"] = v.nhanVienIn.toStdString();
    o["luc"] = v.luc;
    o["ma_hoan"] = v.maHoan.toStdString();
  });
}

QList<ViecCoc::Viec> ViecCoc::doc(const Json& ds) {
  return kho_viec::docDs<Viec>(ds, [](const Json& o) -> std::optional<Viec> {
    using namespace doc_json;
    Viec v;
    v.req = vanBan(o, "req").value_or(QString());
    if (v.req.isEmpty()) return std::nullopt;
    // Any kind other than "dong", a missing one included, is read as a take.
    v.dong = vanBan(o, "loai").value_or(QString()) == QLatin1String("dong");
    v.hoan = bat(o, "hoan").value_or(false);
    v.xong = bat(o, "xong").value_or(false);
    v.ban = soNguyen(o, "ban").value_or(0);
    v.than = giaTri(o, "than");
    if (const Json& c = giaTri(o, "coc"); c.is_object()) v.coc = cocTu(c);
    v.tenKhach = vanBan(o, "ten_khach").value_or(QString());
    if (const std::optional<QString> h = chuoi(o, "hen")) {
      const QDateTime d = QDateTime::fromString(*h, kGio);
      // A date that does not parse leaves the booking time empty and keeps the rest of the job.
      if (d.isValid()) v.hen = d;
    }
    v.soKhach = soNguyen(o, "so_khach");
    v.tenQuan = vanBan(o, "ten_quan").value_or(QString());
    v.nhanVienIn = vanBan(o, "nhan_vien_in").value_or(QString());
    v.luc = soNguyen(o, "luc").value_or(0);
    v.maHoan = vanBan(o, "ma_hoan").value_or(QString());
    return v;
  });
}

PhieuCoc ViecCoc::phieu(const Viec& v) {
  PhieuCoc p;
  p.tenQuan = v.tenQuan.trimmed().isEmpty() ? QStringLiteral("Vantiro POS") : v.tenQuan.trimmed();
  // The slip carries the time the job was made, even if it prints after a later start; only a job
  // without that time gets the current one.
  p.ngay = (v.luc > 0 ? QDateTime::fromMSecsSinceEpoch(v.luc) : QDateTime::currentDateTime()).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
  p.nhanVien = v.nhanVienIn;
  p.ban = QString::number(v.ban);
  p.khach = v.tenKhach;
  if (v.hen) p.gioHen = v.hen->toString(QStringLiteral("dd/MM HH:mm"));
  if (v.soKhach) p.soKhach = int(*v.soKhach);
  p.hinhThuc = v.coc.cach;
  p.soTien = v.coc.tien;
  // Both numbers come from the back end's reply, which gui stores in the job, so a slip can be
  // built only once the job is done.
  p.soPhieu = v.dong ? v.maHoan : v.coc.ma;
  // Every close counts as a refund here, because gui drops a close that keeps the deposit before
  // it could reach printing.
  p.hoan = v.dong;
  return p;
}

QCoro::Task<ViecCoc::KetQua> ViecCoc::nhan(coc_ban::YeuCauCoc y, QString tenQuan, QString nhanVienIn) {
  QPointer<ViecCoc> self(this);
  auto nap = kho_.nap();
  const bool coNap = co_await nap;
  if (!self) co_return KetQua{};
  if (!coNap) co_return tuChoiTruocKhiGui("the local database cannot be read");
  QString req;
  for (const Viec& v : kho_.ds())
    if (!v.dong && !v.xong && v.ban == y.ban && doc_json::soThucHoacChu(v.than, "amount") == std::optional<double>(y.tien) &&
        doc_json::vanBan(v.than, "method") == std::optional<QString>(y.cach))
      req = v.req;
  if (req.isEmpty()) {
    Viec v;
    v.than = coc_ban::thanNhanCoc(y);
    // The job takes its id from the body itself, so the list key and the id the back end sees are
    // the same.
    v.req = doc_json::vanBan(v.than, "req_id").value_or(QString());
    v.ban = y.ban;
    v.tenKhach = y.tenKhach;
    if (y.hen.isValid()) v.hen = y.hen;
    v.soKhach = y.soKhach;
    v.tenQuan = tenQuan;
    v.nhanVienIn = nhanVienIn;
    // From microseconds to the milliseconds that phieu reads: 1,700,000,000,123,456 becomes
    // 1,700,000,000,123.
    v.luc = y.micro / 1000;
    auto job = ghiRoiGui(std::move(v), "the deposit could not be written to the local database");
    co_return co_await job;
  }
  co_return co_await gui(req);
}

QCoro::Task<ViecCoc::KetQua> ViecCoc::dong(qint64 ban, CocBan coc, bool hoan, QString nhanVien, QString tenKhach,
                                           QString tenQuan, QString nhanVienIn, qint64 micro, qint64 posNo) {
  QPointer<ViecCoc> self(this);
  auto nap = kho_.nap();
  const bool coNap = co_await nap;
  if (!self) co_return KetQua{};
  if (!coNap) co_return tuChoiTruocKhiGui("the local database cannot be read");
  QString req;
  for (const Viec& v : kho_.ds())
    if (v.dong && !v.xong && v.coc.id == coc.id && v.hoan == hoan) req = v.req;
  if (req.isEmpty()) {
    Viec v;
    // Calls in the same microsecond still get different ids when their posNo differs, for example
    // dc-1700000000123456-1 and dc-1700000000123456-2.
    v.req = QStringLiteral("dc-%1-%2").arg(micro).arg(posNo);
    v.dong = true;
    v.hoan = hoan;
    v.ban = ban;
    v.coc = coc;
    v.than = Json{{"action", hoan ? "refund" : "forfeit"}, {"staff", nhanVien.toStdString()}, {"req_id", v.req.toStdString()}};
    v.tenKhach = tenKhach;
    v.tenQuan = tenQuan;
    v.nhanVienIn = nhanVienIn;
    v.luc = micro / 1000;
    auto job = ghiRoiGui(std::move(v), "the close could not be written to the local database");
    co_return co_await job;
  }
  co_return co_await gui(req);
}

QCoro::Task<ViecCoc::KetQua> ViecCoc::ghiRoiGui(Viec v, const char* why) {
  QPointer<ViecCoc> self(this);
  // Copied first, because v is moved into the list on the way to gui.
  const QString req = v.req;
  // On disk before it leaves.
  auto them = kho_.themVaGhi(std::move(v));
  const bool daGhi = co_await them;
  if (!self) co_return KetQua{};
  if (!daGhi) co_return tuChoiTruocKhiGui(why);
  auto send = gui(req);
  co_return co_await send;
}

// Sends one stored job and moves it to its next state. A job already done is answered from the
// list without a request, so a repeated call does not send it again.
QCoro::Task<ViecCoc::KetQua> ViecCoc::gui(QString req) {
  QPointer<ViecCoc> self(this);
  KetQua kq;
  Viec* v = kho_.tim(req);
  if (!v) co_return kq;
  kq.viec = *v;
  if (v->xong) {
    kq.ket = Ket::xong;
    co_return kq;
  }
  if (dangGui_.contains(req)) co_return kq;  // being sent: its sender tells the outcome
  // A take whose kept amount is no deposit (a damaged file) is never sent: its outcome stays open
  // and the job stays in the file as it is.
  if (!v->dong && !gioi_han::doc(v->than, "amount", gioi_han::kTienCoc, u"deposit jobs")) {
    NhatKy::w(kTag, QStringLiteral("%1: the kept deposit's amount is no amount, not sent").arg(req));
    kq.ket = Ket::chuaRo;
    kq.loi = std::make_exception_ptr(std::runtime_error("the kept deposit's amount could not be read"));
    co_return kq;
  }
  // No co_await lies between the test of dangGui_ and this insert, so another coroutine on the
  // same thread cannot slip in and send the same job.
  dangGui_.insert(req);
  // The list can change while a request runs, which may leave v dangling; the tries use this copy,
  // and v is looked up again after them.
  const Viec goc = *v;
  std::optional<Json> data;
  std::exception_ptr loi;
  // Sent, and once more when the outcome is open: the same body, the same id.
  for (int lan = 0; lan < 2 && !data; ++lan) {
    // Asked for at each try, since the back end may have changed or gone during the first wait.
    PosApi* api = pt_.api ? pt_.api() : nullptr;
    try {
      if (!api) throw std::runtime_error("no back end");
      QCoro::Task<Json> call = goc.dong ? api->dongCoc(QString::number(goc.coc.id), doc_json::vanBan(goc.than, "action").value_or(QString()),
                                                       doc_json::vanBan(goc.than, "staff").value_or(QString()), goc.req)
                                        : api->nhanCoc(goc.than);
      auto job = han_goi::trongHan(std::move(call), hanMs);
      data = co_await job;
    } catch (...) {
      loi = std::current_exception();
    }
    if (!self) co_return kq;
    // A clear refusal or a missing back end ends the tries; any other error leaves the outcome
    // open and earns the one repeat.
    if (!data && (loi_api::biTuChoi(loi) || !api)) break;
    if (!data && lan == 0) NhatKy::w(kTag, QStringLiteral("%1: outcome open, sent again: ").arg(goc.req) + chuLoi(loi));
  }
  // Cleared before the job is looked up, so the mark does not remain when the job has left the
  // list meanwhile.
  dangGui_.remove(req);
  v = kho_.tim(req);
  if (!v) co_return kq;
  if (data) {
    kq.ket = Ket::xong;
    v->xong = true;
    if (v->dong) v->maHoan = doc_json::vanBan(*data, "refund_code").value_or(QString());
    else v->coc = coc_ban::tuTraLoi(*data);
    // The result takes its copy before kho_.bo below can remove the entry v points to.
    kq.viec = *v;
    // A kept deposit prints nothing: the job ends here.
    if (v->dong && !v->hoan) kho_.bo(req);
    auto ghi = kho_.ghi();
    co_await ghi;
    co_return kq;
  }
  kq.loi = loi;
  kq.viec = *v;
  if (loi_api::biTuChoi(loi) || !(pt_.api && pt_.api())) {
    kq.ket = Ket::tuChoi;
    kho_.bo(req);
    auto ghi = kho_.ghi();
    co_await ghi;
    co_return kq;
  }
  // The job stays in the list with xong false, where nhan, dong or giaiQuyet finds it and sends
  // the same id again.
  kq.ket = Ket::chuaRo;
  co_return kq;
}

QCoro::Task<QList<ViecCoc::KetQua>> ViecCoc::giaiQuyet() {
  QPointer<ViecCoc> self(this);
  QList<KetQua> out;
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return out;
  // The ids are gathered first, because gui can remove jobs from the list while this loop is
  // suspended.
  QStringList mo;
  for (const Viec& v : kho_.ds())
    if (!v.xong && !dangGui_.contains(v.req)) mo << v.req;
  for (const QString& req : mo) {
    auto job = gui(req);
    KetQua kq = co_await job;
    if (!self) co_return out;
    // Jobs still open are left out: there is nothing to tell about them yet, and they remain in
    // the list.
    if (kq.ket != Ket::chuaRo) out << kq;
  }
  co_return out;
}

// Prints the slip of a finished job and ends the job. None is the answer after success, but also
// when there was nothing to print, another call holds the job or no bill printer is set; a text is
// the reason printing failed.
QCoro::Task<std::optional<QString>> ViecCoc::inPhieu(QString req) {
  QPointer<ViecCoc> self(this);
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return std::nullopt;
  // The list of the job's store: once its slip is sent, the job ends there, also when this
  // object (its screen) went meanwhile.
  const std::shared_ptr<TepViec<Viec>> tep = kho_.tep();
  const Viec* v = kho_.tim(req);
  // tep->nhan stands last, so the hold is taken only when the job can really be printed, and a
  // second call for the same slip stops here.
  if (!tep || !v || !v->xong || !tep->nhan(req)) co_return std::nullopt;
  // A copy, as v may not outlive the waits below.
  const Viec job = *v;
  PrintService& may = pt_.may ? *pt_.may : PrintService::chung();
  std::optional<QString> loi;
  try {
    auto mo = tep->ketNoiMo();
    const std::shared_ptr<AppDb> db = co_await mo;
    auto readConfig = PrinterConfig::loadBill(db);
    const Json config = co_await readConfig;
    // Gone while the settings were read: the job stays on disk and prints at the next start.
    if (!self) {
      tep->tha(req);
      co_return std::nullopt;
    }
    if (PrinterConfig::billDaDat(config)) {
      auto send = may.sendBill(config, PrintService::buildDepositSlip(phieu(job)));
      loi = co_await send;
    }
  } catch (const std::exception& e) {
    loi = QString::fromUtf8(e.what());
  }
  if (loi) NhatKy::w(kTag, QStringLiteral("%1: slip not printed: ").arg(req) + *loi);
  // The job ends after a failed print too: the error goes to the log and the caller, and the slip
  // is not tried again at the next start.
  tep->bo(req);
  auto ghi = tep->ghi();
  co_await ghi;
  co_return loi;
}

QCoro::Task<QList<ViecCoc::Viec>> ViecCoc::choIn() {
  QPointer<ViecCoc> self(this);
  QList<Viec> out;
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return out;
  for (const Viec& v : kho_.ds())
    if (v.xong && !kho_.dangLam(v.req)) out << v;
  co_return out;
}

QCoro::Task<QList<ViecCoc::Viec>> ViecCoc::tatCa() {
  QPointer<ViecCoc> self(this);
  auto nap = kho_.nap();
  if (!co_await nap || !self) co_return QList<Viec>{};
  // A copy: co_return of a member would move it away.
  QList<Viec> out = kho_.ds();
  co_return out;
}
