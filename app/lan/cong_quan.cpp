/*
 * Carries the table, invoice-number and kitchen-claim operations of a terminal to the store,
 * through one of three gates. CongMang sends them over the network with KhachQuan, CongNoiBo runs
 * them on the KhoBan in this process, and CongChuaNoi refuses them. Lost contact, a closed client
 * and a failed disk write all surface as MatMayChuQuan, so callers handle one kind of failure
 * whichever gate they hold. The cong_quan functions at the end probe a server and pair with it by
 * plain HTTP, without a KhachQuan.
 */
#include "lan/cong_quan.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroNetworkReply>

#include "base/ghi_dia.h"
#include "lan/ghep_khoa.h"
#include "lan/ky_lan.h"
#include "lan/may_chu_quan.h"
#include "lan/tron_ban.h"

using doc_json::s;

namespace {

QString lyDoCua(const TraLoiQuan& r) { return r.lyDo().value_or(QString()); }

// banDuong(5, "/close") gives "/tables/5/close".
QString banDuong(qint64 soBan, const char* tail) {
  return QStringLiteral("/tables/") + QString::number(soBan) + QLatin1String(tail);
}

// One unsigned exchange with its own client; every stage limited to choMs.
struct TraLoiTho {
  int status = 0;
  QByteArray body;
};
// Throws when no usable HTTP answer came; an answer with an error status is returned like any
// other, for the caller to judge. The network manager lives in this coroutine's frame, so the
// reply is finished and read before the function ends.
QCoro::Task<TraLoiTho> goiTho(QByteArray method, QUrl url, QByteArray body, int choMs, bool gioiHanThan) {
  QNetworkAccessManager nam;
  // The store server is on the local network, so a proxy set on the system must not get in
  // between.
  nam.setProxy(QNetworkProxy::NoProxy);
  // Zero turns Qt's own transfer timeout off; the timer below is the limit.
  nam.setTransferTimeout(0);
  QNetworkRequest req(url);
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // A redirect is not followed but comes back as its 3xx status, which both callers treat as a
  // failure.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  if (!body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
  bool hetGio = false;
  QTimer hen;
  hen.setSingleShot(true);
  // abort() finishes the reply and so wakes the wait below; hetGio then tells this timeout from
  // other network errors.
  QObject::connect(&hen, &QTimer::timeout, reply, [&hetGio, reply] {
    hetGio = true;
    reply->abort();
  });
  // Once the headers are in, the body either gets a fresh choMs or has no limit. With 3000 ms and
  // a limited body, an exchange can thus take about 6 seconds, not 3.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &hen, [&hen, choMs, gioiHanThan] {
    if (gioiHanThan) hen.start(choMs);
    else hen.stop();
  });
  hen.start(choMs);
  if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
  hen.stop();
  const QVariant st = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QString why = reply->errorString();
  const QNetworkReply::NetworkError err = reply->error();
  TraLoiTho r{st.isValid() ? st.toInt() : 0, reply->readAll()};
  reply->deleteLater();
  if (hetGio) throw std::runtime_error("no answer within " + std::to_string(choMs / 1000) + " seconds");
  // Qt numbers connection and proxy errors below 200 and HTTP content and server errors above it.
  // A 404 therefore goes back with its status and body, while a connection lost halfway through
  // the body throws even though a status had arrived.
  if (!st.isValid() || (err != QNetworkReply::NoError && err < 200)) throw std::runtime_error(why.toStdString());
  co_return r;
}

// An IPv6 address contains colons and needs brackets, or its end would be read as the port.
QUrl diaChiUrl(const QString& address, quint16 port, const char* path) {
  const QString host = address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address;
  return QUrl(QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port) + QLatin1String(path));
}

[[noreturn]] void chuaNoi() { throw MatMayChuQuan(QStringLiteral("not connected yet")); }

}  // namespace

// ---- CongMang ------------------------------------------------------------------------------

CongMang::CongMang(std::unique_ptr<KhachQuan> khach) : khach_(khach.release()) {}

// Closing here makes calls still under way fail instead of waiting on a gate that is gone.
CongMang::~CongMang() { dong(); }

// May be called more than once: the pointer is cleared first, so a repeated call finds nothing to
// do. The client is deleted later, from the event loop, because calls may still be inside it.
void CongMang::dong() {
  if (KhachQuan* k = khach_) {
    khach_ = nullptr;
    k->dong();
    k->deleteLater();
  }
}

// Every network call passes through here, so after dong() a new one fails with MatMayChuQuan
// instead of using a null pointer.
KhachQuan& CongMang::k() const {
  if (!khach_) throw MatMayChuQuan(QStringLiteral("the store LAN client is closed"));
  return *khach_;
}

// Each call starts its request before its first wait and touches nothing of the gate after it,
// so a gate dropped meanwhile leaves the call to fail through its closed client.
QCoro::Task<Json> CongMang::thayDoiTu(qint64 since) {
  // A status other than 200 is thrown here, since a list of changes has no form for a refusal. The
  // calls that return KetQuaGhi pass the answer's JSON on whatever its status.
  const TraLoiQuan r = co_await k().thayDoiTu(since);
  if (r.maHttp != 200) throw MatMayChuQuan(QString::number(r.maHttp) + QStringLiteral(": ") + lyDoCua(r));
  co_return r.json;
}

QCoro::Task<KetQuaGhi> CongMang::ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                        std::optional<QString> maGhi) {
  const TraLoiQuan r = co_await k().ghiBan(soBan, phienBanGoc, tron_ban::lamSach(trangThai), maGhi);
  co_return KetQuaGhi::tuJson(r.json);
}

QCoro::Task<KetQuaGhi> CongMang::khoa(qint64 soBan) {
  const TraLoiQuan r = co_await k().khoa(soBan);
  co_return KetQuaGhi::tuJson(r.json);
}

QCoro::Task<> CongMang::moKhoa(qint64 soBan) { co_await k().moKhoa(soBan); }

QCoro::Task<KetQuaGhi> CongMang::dongBan(qint64 soBan, QString uuidPhien, std::optional<Json> daTinh, QString lyDo,
                                         std::optional<QString> maHoaDon, std::optional<QString> maGhi) {
  Json body = Json::object();
  body["uuidPhien"] = s(uuidPhien);
  // The invoice code is always sent, as null when there is none; daTinh and maGhi are left out of
  // the body instead.
  body["maHoaDon"] = maHoaDon ? Json(s(*maHoaDon)) : Json();
  body["lyDo"] = s(lyDo);
  if (daTinh) body["daTinh"] = tron_ban::lamSach(*daTinh);
  if (maGhi) body["maGhi"] = s(*maGhi);
  const TraLoiQuan r = co_await k().goi(QByteArray("POST"), banDuong(soBan, "/close"), std::move(body));
  co_return KetQuaGhi::tuJson(r.json);
}

// The path names the table that is moved and "den" the one it goes to.
QCoro::Task<KetQuaGhi> CongMang::chuyenBan(qint64 soBan, qint64 den, QString uuidPhien, std::optional<QString> maGhi) {
  Json body = Json::object();
  body["den"] = den;
  body["uuidPhien"] = s(uuidPhien);
  if (maGhi) body["maGhi"] = s(*maGhi);
  const TraLoiQuan r = co_await k().goi(QByteArray("POST"), banDuong(soBan, "/move"), std::move(body));
  co_return KetQuaGhi::tuJson(r.json);
}

// The path names the table that is merged away and "vao" the one that takes it in.
QCoro::Task<KetQuaGhi> CongMang::gopBan(qint64 soBan, qint64 vao, QString uuidPhien, std::optional<QString> maGhi) {
  Json body = Json::object();
  body["vao"] = vao;
  body["uuidPhien"] = s(uuidPhien);
  if (maGhi) body["maGhi"] = s(*maGhi);
  const TraLoiQuan r = co_await k().goi(QByteArray("POST"), banDuong(soBan, "/merge"), std::move(body));
  co_return KetQuaGhi::tuJson(r.json);
}

QCoro::Task<QString> CongMang::capSo(QString ngay) {
  Json body = Json::object();
  body["loai"] = std::string("BL");
  body["ngay"] = s(ngay);
  // Made once, before the loop: a new id on the second try would ask for a second number.
  body["maGhi"] = s(KhachQuan::taoMaGhi());
  // Asked once more under the same write id when no answer came: the store answers a number it
  // already gave with that number, so a lost answer burns none.
  std::optional<TraLoiQuan> got;
  // Two tries at most, lan 0 and lan 1. Only MatMayChuQuan leads to the second; any other
  // exception leaves at once. The body is passed as a copy because the second try needs it whole.
  for (int lan = 0; !got; ++lan) {
    try {
      auto job = k().goi(QByteArray("POST"), QStringLiteral("/invoice-number"), body);
      got = co_await job;
    } catch (const MatMayChuQuan&) {
      if (lan >= 1) throw;
    }
  }
  const TraLoiQuan& r = *got;
  const std::optional<QString> so = doc_json::chuoi(r.json, "so");
  // The server did answer here, so a refusal or an answer without a number is not asked again.
  if (r.maHttp != 200 || !so)
    throw MatMayChuQuan(QStringLiteral("could not get an invoice number: ") + lyDoCua(r));
  co_return *so;
}

// Sends the wanted ranges and returns those under "duocIn", which can be fewer; only these may be
// printed.
QCoro::Task<KhoangBep> CongMang::giuLuotBep(qint64 soBan, KhoangBep yeuCau) {
  Json body = Json::object();
  body["yeuCau"] = MayChuQuan::khoangJson(yeuCau);
  const TraLoiQuan r = co_await k().goi(QByteArray("POST"), banDuong(soBan, "/kitchen"), std::move(body));
  if (r.maHttp != 200) throw MatMayChuQuan(QString::number(r.maHttp) + QStringLiteral(": ") + lyDoCua(r));
  co_return MayChuQuan::khoangIn(doc_json::truong(r.json, "duocIn"));
}

// The answer is not read, so a refused release ends like an accepted one.
QCoro::Task<> CongMang::traLuotBep(qint64 soBan, KhoangBep daGiu) {
  Json body = Json::object();
  body["daGiu"] = MayChuQuan::khoangJson(daGiu);
  co_await k().goi(QByteArray("POST"), banDuong(soBan, "/kitchen-release"), std::move(body));
}

// ---- CongNoiBo -----------------------------------------------------------------------------

namespace {

// A change the store could not put on disk was not taken: the caller keeps it and sends it
// again, as it does when the store cannot be reached.
[[noreturn]] void khongLuuDuoc(const LoiGhiDia& e) {
  // The type is changed on purpose: callers already keep and resend a change after MatMayChuQuan
  // and need no second path for disk errors.
  throw MatMayChuQuan(QStringLiteral("the store server could not save the change: ") + QString::fromUtf8(e.what()));
}

}  // namespace

CongNoiBo::CongNoiBo(std::shared_ptr<KhoBan> kho, qint64 quan, QString may)
    : kho_(std::move(kho)), quan_(quan), may_(std::move(may)) {}

// The result goes through JSON and back, as an answer over the network does, so the caller holds a
// rebuilt result and not the object the store returned.
KetQuaGhi CongNoiBo::sao(const KetQuaGhi& kq) { return KetQuaGhi::tuJson(tron_ban::saoSau(kq.toJson())); }

// Each call holds the store and the machine name in its own frame: the gate may go first.
QCoro::Task<Json> CongNoiBo::thayDoiTu(qint64 since) {
  const std::shared_ptr<KhoBan> kho = kho_;
  co_return tron_ban::saoSau(kho->thayDoiTu(since));
}

QCoro::Task<KetQuaGhi> CongNoiBo::ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                         std::optional<QString> maGhi) {
  const std::shared_ptr<KhoBan> kho = kho_;
  const QString may = may_;
  try {
    // The state passes through lamSach just as in CongMang, so the store receives the same form
    // from its own terminal as from the others.
    co_return sao(co_await kho->ghi(may, phienBanGoc, soBan, tron_ban::lamSach(trangThai), maGhi));
  } catch (const LoiGhiDia& e) {
    khongLuuDuoc(e);
  }
}

// No local copies are needed: the store answers without a wait, so the gate cannot go away in
// between.
QCoro::Task<KetQuaGhi> CongNoiBo::khoa(qint64 soBan) { co_return sao(kho_->khoa(soBan, may_)); }

QCoro::Task<> CongNoiBo::moKhoa(qint64 soBan) {
  kho_->moKhoa(soBan, may_);
  co_return;
}

QCoro::Task<KetQuaGhi> CongNoiBo::dongBan(qint64 soBan, QString uuidPhien, std::optional<Json> daTinh, QString lyDo,
                                          std::optional<QString> maHoaDon, std::optional<QString> maGhi) {
  const std::shared_ptr<KhoBan> kho = kho_;
  const QString may = may_;
  if (daTinh) daTinh = tron_ban::lamSach(*daTinh);
  try {
    // The store takes these arguments in another order than the gate. Reason, machine name and
    // session id are all QString, so the compiler would not notice two of them swapped.
    co_return sao(co_await kho->dong(soBan, daTinh, lyDo, maHoaDon, may, uuidPhien, maGhi));
  } catch (const LoiGhiDia& e) {
    khongLuuDuoc(e);
  }
}

QCoro::Task<KetQuaGhi> CongNoiBo::chuyenBan(qint64 soBan, qint64 den, QString uuidPhien,
                                            std::optional<QString> maGhi) {
  const std::shared_ptr<KhoBan> kho = kho_;
  const QString may = may_;
  try {
    // The machine name comes before the session id here too, and both are QString.
    co_return sao(co_await kho->chuyen(soBan, den, may, uuidPhien, maGhi));
  } catch (const LoiGhiDia& e) {
    khongLuuDuoc(e);
  }
}

QCoro::Task<KetQuaGhi> CongNoiBo::gopBan(qint64 soBan, qint64 vao, QString uuidPhien, std::optional<QString> maGhi) {
  const std::shared_ptr<KhoBan> kho = kho_;
  const QString may = may_;
  try {
    co_return sao(co_await kho->gop(soBan, vao, may, uuidPhien, maGhi));
  } catch (const LoiGhiDia& e) {
    khongLuuDuoc(e);
  }
}

QCoro::Task<QString> CongNoiBo::capSo(QString ngay) {
  const std::shared_ptr<KhoBan> kho = kho_;
  try {
    // "BL" is the same kind that CongMang sends as "loai". There is no write id and no second try,
    // because no network answer can get lost within the process.
    co_return co_await kho->capSo(QStringLiteral("BL"), ngay, quan_);
  } catch (const LoiGhiDia& e) {
    khongLuuDuoc(e);
  }
}

QCoro::Task<KhoangBep> CongNoiBo::giuLuotBep(qint64 soBan, KhoangBep yeuCau) {
  const std::shared_ptr<KhoBan> kho = kho_;
  const QString may = may_;
  try {
    // As over the network, the result is what was granted and can be less than what was asked for.
    co_return co_await kho->giuLuotBep(soBan, std::move(yeuCau), may);
  } catch (const LoiGhiDia& e) {
    khongLuuDuoc(e);
  }
}

QCoro::Task<> CongNoiBo::traLuotBep(qint64 soBan, KhoangBep daGiu) {
  const std::shared_ptr<KhoBan> kho = kho_;
  const QString may = may_;
  try {
    // Unlike the network gate's release, this one can also fail on the disk, and then reports it
    // as lost contact.
    co_await kho->traLuotBep(soBan, std::move(daGiu), may);
  } catch (const LoiGhiDia& e) {
    khongLuuDuoc(e);
  }
}

// ---- CongChuaNoi ---------------------------------------------------------------------------

QCoro::Task<Json> CongChuaNoi::thayDoiTu(qint64) { chuaNoi(); co_return Json(); }
// chuaNoi() always throws, so the co_return is never reached; it is there to make the function a
// coroutine. The exception is thereby kept in the task and appears where the caller awaits it, as
// with the other gates. The same holds for the rest of this class.
QCoro::Task<KetQuaGhi> CongChuaNoi::ghiBan(qint64, std::optional<qint64>, Json, std::optional<QString>) {
  chuaNoi();
  co_return KetQuaGhi{};
}
QCoro::Task<KetQuaGhi> CongChuaNoi::khoa(qint64) { chuaNoi(); co_return KetQuaGhi{}; }
QCoro::Task<> CongChuaNoi::moKhoa(qint64) { chuaNoi(); co_return; }
QCoro::Task<KetQuaGhi> CongChuaNoi::dongBan(qint64, QString, std::optional<Json>, QString, std::optional<QString>,
                                            std::optional<QString>) {
  chuaNoi();
  co_return KetQuaGhi{};
}
QCoro::Task<KetQuaGhi> CongChuaNoi::chuyenBan(qint64, qint64, QString, std::optional<QString>) {
  chuaNoi();
  co_return KetQuaGhi{};
}
QCoro::Task<KetQuaGhi> CongChuaNoi::gopBan(qint64, qint64, QString, std::optional<QString>) {
  chuaNoi();
  co_return KetQuaGhi{};
}
QCoro::Task<QString> CongChuaNoi::capSo(QString) { chuaNoi(); co_return QString(); }
QCoro::Task<KhoangBep> CongChuaNoi::giuLuotBep(qint64, KhoangBep) { chuaNoi(); co_return KhoangBep{}; }
QCoro::Task<> CongChuaNoi::traLuotBep(qint64, KhoangBep) { chuaNoi(); co_return; }

// ---- probe and pairing ---------------------------------------------------------------------

namespace cong_quan {

// A probe has no error to report: timeout, refused connection, a status other than 200 and a body
// that is not a JSON object all give none. The body is limited too, so a host that sends headers
// and then stalls cannot hold the probe.
QCoro::Task<std::optional<Json>> hoiSucKhoe(QString address, quint16 port, int choMs) {
  try {
    const TraLoiTho r = co_await goiTho(QByteArray("GET"), diaChiUrl(address, port, "/health"), {}, choMs, true);
    if (r.status != 200) co_return std::nullopt;
    std::optional<Json> j = doc_json::phanTich(QByteArrayView(r.body));
    if (!j || !j->is_object()) co_return std::nullopt;
    co_return j;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// Exchanges the code typed by the user for the store LAN key. The key comes wrapped and is opened
// here with the same code; each check that fails throws MatMayChuQuan, so a returned result has a
// key, a store and a server terminal. choMs limits the wait for the headers, not the body.
QCoro::Task<KetQuaGhep> ghepBangMa(QString address, QString code, quint16 port, int choMs) {
  TraLoiTho r;
  try {
    Json body = Json::object();
    body["ma"] = s(code);
    r = co_await goiTho(QByteArray("POST"), diaChiUrl(address, port, "/pair"), QByteArray::fromStdString(body.dump()),
                        choMs, false);
  } catch (const std::exception& e) {
    throw MatMayChuQuan(QString::fromUtf8(e.what()));
  }
  const std::optional<Json> j = doc_json::phanTich(QByteArrayView(r.body));
  if (!j || !j->is_object()) throw MatMayChuQuan(QStringLiteral("not a store server answer"));
  // The server's own reason is shown when it gives one, otherwise the bare status, such as "403".
  if (r.status != 200)
    throw MatMayChuQuan(doc_json::vanBan(*j, "lyDo").value_or(QString::number(r.status)));
  const Json* goi = doc_json::truong(*j, "khoaBoc");
  std::optional<QString> khoa;
  // khoa stays empty both when the answer has no wrapped key and when the code does not open it;
  // the check below treats the two alike.
  if (goi) {
    auto mo = ghep_khoa::moBocNen(*goi, code);
    khoa = co_await mo;
  }
  if (!khoa) throw MatMayChuQuan(QStringLiteral("the pairing answer does not open with this code"));
  // Called only for its exception: a key that KyLan cannot read as hex is refused now, before
  // anyone stores it or signs with it.
  try {
    (void)KyLan::hex(*khoa);
  } catch (const std::exception& e) {
    throw MatMayChuQuan(QString::fromUtf8(e.what()));
  }
  const std::optional<qint64> quan = doc_json::soNguyenCat(*j, "quan");
  const std::optional<qint64> may = doc_json::soNguyenCat(*j, "mayChuQuan");
  if (!quan || !may) throw MatMayChuQuan(QStringLiteral("not a store server answer"));
  // The server's terminal number comes before the store number; both are qint64, so a swap would
  // compile.
  co_return KetQuaGhep{*khoa, *may, *quan};
}

}  // namespace cong_quan
