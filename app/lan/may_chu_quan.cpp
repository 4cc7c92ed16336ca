/*
 * Serves the store's tables to other terminals over signed HTTP. A request passes kiemDau on its
 * head, then xuLy, which hands off pairing and tablet requests, checks signature and replay, and
 * runs a route from the table that taoBangDuong fills. Routes act on the shared KhoBan and return
 * a KetQua, which xuLy turns into a signed answer. A request may still be waiting when the server
 * object dies, so after a wait the handlers use their own copies and reach the object only through
 * a tested QPointer.
 */
#include "lan/may_chu_quan.h"

#include <algorithm>
#include <limits>

#include <QUrlQuery>

#include "base/ghi_dia.h"
#include "lan/ghep_khoa.h"
#include "lan/tron_ban.h"
#include "platform/tep_mo.h"
#include "print/chia_may_in.h"

namespace {

using KetQua = MayChuQuan::KetQua;

using doc_json::s;

Json loi(const char* ma, const QString& lyDo) { return Json{{"ma", ma}, {"lyDo", s(lyDo)}}; }

// The write-result rule: 200 when the store took the write, 409 when it refused it.
KetQua ketQuaGhi(const KetQuaGhi& kq) { return {kq.nhan() ? 200 : 409, kq.toJson()}; }

// A signed answer: "x-vp-ky" is the signature over the request's own signature, the status,
// the time stamp and the body.
TraLoiHttp kyTraLoi(const KyLan& ky, const YeuCauHttp& yc, TraLoiHttp r) {
  // Status and body must be final here: both are signed, so changing either afterwards makes the
  // answer fail kiemTraLoi.
  const int status = r.status;
  const qint64 luc = ky.bayGio();
  // A request without a signature, such as a health probe, gets an answer signed over an empty
  // one.
  const QByteArray kyYeuCau = yc.header("x-vp-ky").value_or(QByteArray());
  r.headers.append({"x-vp-luc", QByteArray::number(luc)});
  r.headers.append({"x-vp-ky", ky.kyTraLoi(kyYeuCau, status, luc, r.body).toLatin1()});
  return r;
}

TraLoiHttp kyTraLoi(const KyLan& ky, const YeuCauHttp& yc, int status, const Json& body) {
  return kyTraLoi(ky, yc, TraLoiHttp::json(status, body));
}

// Keeps an absent header apart from an empty one: only the absent one makes kiem report "missing
// signature".
std::optional<QString> header(const YeuCauHttp& yc, QByteArrayView name) {
  const auto v = yc.header(name);
  if (!v) return std::nullopt;
  return QString::fromUtf8(*v);
}

// A whole number where the body must carry one; LoiDinhDang naming the key otherwise.
qint64 soBatBuoc(const Json& o, std::string_view key) {
  const Json* v = doc_json::truong(o, key);
  if (!v || !v->is_number()) throw LoiDinhDang("missing or unexpected type of " + std::string(key));
  // A fraction passes is_number and is truncated, 3.7 to 3. Zero and negative numbers pass too, so
  // callers that need a table number test for it themselves.
  return tron_ban::soLuong(v);
}

}  // namespace

qint64 tepMayChuQuan(std::optional<qint64> gioiHan) {
  if (!gioiHan) return std::numeric_limits<int>::max();
  const ChiaMayIn::GioiHan chia;
  const qint64 duTru = kTepDuTru + chia.tong + chia.choIn + chia.choToiDa;
  // Half the limit decides while the limit is at least twice duTru; below that the reserve does.
  // Were duTru 300, a limit of 1024 would give min(512, 724) = 512, a limit of 400 min(200, 100) =
  // 100, and a limit of 250 min(125, -50), raised to 0.
  return std::max<qint64>(0, std::min(*gioiHan / 2, *gioiHan - duTru));
}

GioiHanHttp gioiHanMayChuQuan() {
  GioiHanHttp g;
  g.ranhMs = 5'000;
  // Refused sockets are held before their answer as far as the handles allow, so that a host
  // opening idle sockets again and again waits as long for each as an honest one would.
  g.tuChoiMoToiDa = 2'048;
  // Applied last, so that the values set above are fitted into the handle budget too.
  return g.trongNganSach(tepMayChuQuan(tep_mo::gioiHan()));
}

// Members are initialised in the order the class declares them. ky_ has to follow khoa_, which it
// reads, and precede tuyChon_, which moves from the parameter whose clock ky_ copies; reordering
// the fields would break this. An unusable key throws from ky_, before any route is registered.
MayChuQuan::MayChuQuan(std::shared_ptr<KhoBan> kho, QString khoa, std::function<std::optional<QString>()> maGhep,
                       qint64 quan, TuyChon tuyChon, QObject* parent)
    : QObject(parent),
      kho_(std::move(kho)),
      khoa_(std::move(khoa)),
      ky_(std::make_shared<const KyLan>(khoa_, tuyChon.clock)),
      maGhep_(std::move(maGhep)),
      quan_(quan),
      tuyChon_(std::move(tuyChon)) {
  taoBangDuong();
}

MayChuQuan::~MayChuQuan() = default;

Json MayChuQuan::khoangJson(const KhoangBep& k) {
  // Started as an object so that no ranges are written as {} and not as null.
  Json o = Json::object();
  for (auto it = k.begin(); it != k.end(); ++it) {
    Json pair = Json::array();
    for (qint64 x : it.value()) pair.push_back(x);
    o[s(it.key())] = std::move(pair);
  }
  return o;
}

KhoangBep MayChuQuan::khoangIn(const Json* value) {
  KhoangBep out;
  if (!value || value->is_null()) return out;
  if (!value->is_object()) throw LoiDinhDang("kitchen ranges must be an object");
  for (auto it = value->begin(); it != value->end(); ++it) {
    if (!it->is_array()) throw LoiDinhDang("a kitchen range must be a list of numbers");
    QList<qint64> list;
    // Only the type of the entries is checked: a list of any length, even an empty one, is kept
    // under its key.
    for (const Json& n : *it) {
      if (!n.is_number()) throw LoiDinhDang("a kitchen range must be a list of numbers");
      list.append(tron_ban::soLuong(&n));
    }
    out.insert(QString::fromStdString(it.key()), list);
  }
  return out;
}

// The routes of the signed protocol. A route is a captureless coroutine: what it needs comes in
// its arguments, so nothing it holds dies with the server while it waits for the store.
void MayChuQuan::taoBangDuong() {
  duong_.them("GET", "/tables", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    // A missing or malformed "since" leaves ok false and counts as 0, so the terminal gets an
    // answer and not an error.
    bool ok = false;
    const qint64 since = QUrlQuery(QString::fromUtf8(nc.yc.query)).queryItemValue(QStringLiteral("since")).toLongLong(&ok);
    // {"ma":"OK"} followed by the entries of the changes document.
    co_return KetQua{200, {}, kho->thayDoiVanBan(ok ? since : 0, "\"ma\":\"OK\",")};
  });
  duong_.them("POST", "/invoice-number", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    // Absent fields become empty strings and are left to kiemSoHoaDon, which runs before capSo so
    // that a bad request never asks the store for a number.
    const QString loai = doc_json::vanBan(nc.than, "loai").value_or(QString());
    const QString ngay = doc_json::vanBan(nc.than, "ngay").value_or(QString());
    if (const auto why = KhoBan::kiemSoHoaDon(loai, ngay)) co_return KetQua{400, loi("SAI", *why)};
    const QString so = co_await kho->capSo(loai, ngay, nc.quan, doc_json::neuCo<QString>(nc.than, "maGhi"), nc.may);
    co_return KetQua{200, Json{{"ma", "OK"}, {"so", s(so)}}};
  });
  duong_.them("PUT", "/tables/*", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    std::optional<qint64> goc;
    // Absent and null both mean no base version and leave goc empty; any other value must be a
    // number.
    if (const Json* g = doc_json::truong(nc.than, "phienBanGoc"); g && !g->is_null()) goc = soBatBuoc(nc.than, "phienBanGoc");
    const Json* tt = doc_json::truong(nc.than, "trangThai");
    if (!tt || !tt->is_object()) throw LoiDinhDang("missing or unexpected type of trangThai");
    co_return ketQuaGhi(co_await kho->ghi(nc.may, goc, nc.soBan, *tt, doc_json::neuCo<QString>(nc.than, "maGhi")));
  });
  duong_.them("POST", "/tables/*/lock", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    co_return ketQuaGhi(kho->khoa(nc.soBan, nc.may));
  });
  duong_.them("POST", "/tables/*/unlock", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    // The answer does not tell whether anything was unlocked: it is 200 whenever moKhoa returns.
    kho->moKhoa(nc.soBan, nc.may);
    co_return KetQua{200, Json{{"ma", "OK"}}};
  });
  duong_.them("POST", "/tables/*/close", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    std::optional<Json> daTinh;
    // Absent and null both leave daTinh empty. A wrong type throws before the store is called, so
    // the table is not closed on a malformed total.
    if (const Json* d = doc_json::truong(nc.than, "daTinh"); d && !d->is_null()) {
      if (!d->is_object()) throw LoiDinhDang("unexpected type of daTinh");
      daTinh = tron_ban::lamSach(*d);
    }
    const QString lyDo = doc_json::vanBan(nc.than, "lyDo").value_or(QStringLiteral("paid"));
    const std::optional<QString> maHoaDon = doc_json::vanBan(nc.than, "maHoaDon");
    const QString uuid = doc_json::vanBan(nc.than, "uuidPhien").value_or(QString());
    co_return ketQuaGhi(co_await kho->dong(nc.soBan, daTinh, lyDo, maHoaDon, nc.may, uuid,
                                           doc_json::neuCo<QString>(nc.than, "maGhi")));
  });
  duong_.them("POST", "/tables/*/move", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    const qint64 den = soBatBuoc(nc.than, "den");
    // Only the destination needs this test, since xuLy has already checked soBan. Truncation comes
    // first: 0.9 becomes 0 and is refused.
    if (den < 1) co_return KetQua{400, loi("SAI", QStringLiteral("bad table number"))};
    const QString uuid = doc_json::vanBan(nc.than, "uuidPhien").value_or(QString());
    co_return ketQuaGhi(co_await kho->chuyen(nc.soBan, den, nc.may, uuid, doc_json::neuCo<QString>(nc.than, "maGhi")));
  });
  duong_.them("POST", "/tables/*/merge", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    const qint64 vao = soBatBuoc(nc.than, "vao");
    if (vao < 1) co_return KetQua{400, loi("SAI", QStringLiteral("bad table number"))};
    const QString uuid = doc_json::vanBan(nc.than, "uuidPhien").value_or(QString());
    co_return ketQuaGhi(co_await kho->gop(nc.soBan, vao, nc.may, uuid, doc_json::neuCo<QString>(nc.than, "maGhi")));
  });
  duong_.them("POST", "/tables/*/kitchen", [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
    const KhoangBep yeuCau = khoangIn(doc_json::truong(nc.than, "yeuCau"));
    // The answer carries the ranges the store returned, not the ones asked for.
    const KhoangBep duoc = co_await kho->giuLuotBep(nc.soBan, yeuCau, nc.may);
    co_return KetQua{200, Json{{"ma", "OK"}, {"duocIn", khoangJson(duoc)}}};
  });
  duong_.them("POST", "/tables/*/kitchen-release",
              [](std::shared_ptr<KhoBan> kho, const NguCanh& nc) -> QCoro::Task<KetQua> {
                const KhoangBep daGiu = khoangIn(doc_json::truong(nc.than, "daGiu"));
                co_await kho->traLuotBep(nc.soBan, daGiu, nc.may);
                co_return KetQua{200, Json{{"ma", "OK"}}};
              });
}

TraLoiHttp MayChuQuan::traJson(const YeuCauHttp& yc, int status, const Json& body) const {
  return kyTraLoi(*ky_, yc, status, body);
}

TraLoiHttp MayChuQuan::tuChoi(const YeuCauHttp& yc, int status, const char* ma, const QString& lyDo) const {
  return traJson(yc, status, loi(ma, lyDo));
}

// Returns the answer that ends the request, or none to let it go on to xuLy. It sees only the
// head, so nothing here may depend on the body.
std::optional<TraLoiHttp> MayChuQuan::kiemDau(const YeuCauHttp& yc) {
  // With no rule injected, the default applies. The conditional makes a temporary std::function,
  // which the const reference keeps alive to the end of the method.
  const auto& laNoiBo = tuyChon_.laNoiBo ? tuyChon_.laNoiBo : ky_lan::laDiaChiNoiBo;
  if (yc.peer.isNull() || !laNoiBo(yc.peer)) return tuChoi(yc, 403, "CAM", QStringLiteral("local network only"));
  // Pairing is for terminals, which send no Origin: a page of any site that a browser on the
  // store network opens cannot spend the budget of wrong codes.
  if (yc.method == "POST" && yc.path == "/pair" && (yc.header("origin") || yc.header("sec-fetch-site")))
    return tuChoi(yc, 403, "CAM", QStringLiteral("pairing is for terminals only"));
  // Answered without checking a signature, so a terminal that has no key yet can probe the server;
  // the address rule above still holds.
  if (yc.method == "GET" && yc.path == "/health")
    return traJson(yc, 200,
                   Json{{"ma", "OK"},
                        {"quan", quan_},
                        {"mayChuQuan", kho_->soMayChu()},
                        {"maKho", s(kho_->maKho())},
                        {"phienBanKho", kho_->phienBanKho()}});
  return std::nullopt;
}

QCoro::Task<TraLoiHttp> MayChuQuan::ghep(YeuCauHttp yc) {
  const qint64 now = bayGio();
  const QString peer = yc.peer.toString();
  // Failures older than the window are forgotten, and so are addresses left with none.
  for (auto it = ghepSai_.begin(); it != ghepSai_.end();) {
    it->removeIf([now](qint64 t) { return t < now - 300'000; });
    it = it->isEmpty() && it.key() != peer ? ghepSai_.erase(it) : std::next(it);
  }
  ghepSaiCaQuan_.removeIf([now](qint64 t) { return t < now - 300'000; });
  // A copy, empty for an address with no failures; it is written back only once the code proves
  // wrong.
  QList<qint64> sai = ghepSai_.value(peer);
  // Tested before the code is looked at, so even the right code is refused while a budget is
  // spent. The refused attempt is not recorded, so trying again does not lengthen the wait.
  if (sai.size() >= 5 || ghepSaiCaQuan_.size() >= kGhepSaiCaQuan)
    co_return tuChoi(yc, 429, "CHO", QStringLiteral("too many wrong pairing codes, wait 5 minutes"));
  // Asked anew for each request, so a code that was changed or closed takes effect at once; no
  // callback means pairing is closed.
  const std::optional<QString> mo = maGhep_ ? maGhep_() : std::nullopt;
  std::optional<QString> offered;
  if (!yc.body.isEmpty())
    if (const auto j = doc_json::phanTich(QByteArrayView(yc.body)); j && j->is_object())
      if (const Json* ma = doc_json::truong(*j, "ma"); ma && !ma->is_null()) offered = doc_json::vanBan(*ma);
  // An attempt while pairing is closed costs nothing from either budget. The entry kept for this
  // address by the loop above is dropped if it is empty.
  if (!mo) {
    if (sai.isEmpty()) ghepSai_.remove(peer);
    co_return tuChoi(yc, 409, "TAT", QStringLiteral("pairing is not open on the store server"));
  }
  if (offered && *offered == *mo) {
    // Clears only this address's failures; the store-wide list stays, so a successful pairing does
    // not refill that budget.
    ghepSai_.remove(peer);
    // The key goes out wrapped under the code; the derivation runs off the loop.
    const std::shared_ptr<const KyLan> ky = ky_;
    // Members are read before the wait; after co_await only locals are used, since the server may
    // be gone by then.
    Json body{{"ma", "OK"}, {"quan", quan_}, {"mayChuQuan", kho_->soMayChu()}};
    auto boc = ghep_khoa::bocNen(khoa_, *mo);
    body["khoaBoc"] = co_await boc;
    co_return kyTraLoi(*ky, yc, 200, body);
  }
  // A missing or unreadable code ends here as well and counts as a wrong one.
  sai.append(now);
  ghepSai_.insert(peer, sai);
  ghepSaiCaQuan_.append(now);
  co_return tuChoi(yc, 403, "SAI_MA", QStringLiteral("wrong pairing code"));
}

QCoro::Task<TraLoiHttp> MayChuQuan::xuLy(YeuCauHttp yc) {
  // Copies of what the answer needs: the server may be gone when the store's save completes.
  const std::shared_ptr<const KyLan> ky = ky_;
  const std::shared_ptr<KhoBan> kho = kho_;
  // Turns null when the server is destroyed, so it has to be tested after a wait before any member
  // is touched.
  const QPointer<MayChuQuan> self(this);

  if (yc.method == "POST" && yc.path == "/pair") co_return co_await ghep(yc);
  if (xuLyTablet) {
    // A local copy keeps the callable and its captures alive while its coroutine waits, even if
    // the member is replaced or the server dies.
    const XuLyTablet tablet = xuLyTablet;
    // yc is copied, not moved, because the signed routes below still need it when the tablet
    // handler returns none.
    std::optional<TraLoiHttp> answer = co_await tablet(yc);
    if (answer) co_return std::move(*answer);
    if (!self) co_return kyTraLoi(*ky, yc, 503, loi("LOI", QStringLiteral("the store server stopped")));
  }

  const std::optional<QString> may = header(yc, "x-vp-may");
  const std::optional<QString> chuKy = header(yc, "x-vp-ky");
  // A missing machine name is checked as an empty one, so a request signed with an empty name but
  // sent without the header passes and is listed as "?".
  if (const auto why = ky->kiem(yc.method, yc.target, header(yc, "x-vp-luc"), chuKy, yc.body,
                                may.value_or(QString()).toUtf8()))
    co_return kyTraLoi(*ky, yc, 401, loi("KY", *why));
  const qint64 now = bayGio();
  // Kept in the table file for what changes something, so a restart does not forget them.
  const bool doi = yc.method != "GET";
  // Asked only after kiem has passed: chuKy then surely holds a value, and signatures that do not
  // verify never reach the store.
  if (kho->daThayChuKy(*chuKy, doi)) co_return kyTraLoi(*ky, yc, 401, loi("KY", QStringLiteral("request already received")));
  const QString tenMay = may.value_or(QStringLiteral("?"));
  // Recorded after the signature check, so soMayDangNoi counts only machines that hold the key.
  lanCuoi_.insert(tenMay, now);

  try {
    Json than = duong_http::thanJson(yc.body);
    const QList<QByteArray> doan = duong_http::doan(yc.path);
    qint64 soBan = 0;
    // "/tables/12/lock" gives soBan 12; "/tables" and "/invoice-number" leave it 0, and their
    // routes do not read it.
    if (doan.size() >= 2 && doan[0] == "tables") {
      bool ok = false;
      soBan = doan[1].toLongLong(&ok);
      // Tables are numbered from 1.
      if (!ok || soBan < 1) co_return kyTraLoi(*ky, yc, 400, loi("SAI", QStringLiteral("bad table number")));
    }
    const XuLyDuong* route = duong_.tim(yc.method, yc.path);
    if (!route) co_return kyTraLoi(*ky, yc, 404, loi("SAI", QStringLiteral("no such route")));
    // nc lives in this coroutine's frame and refers to yc there. Routes take it by reference and
    // may read it after their own waits only because this frame awaits them to the end.
    const NguCanh nc{yc, doan, std::move(than), tenMay, soBan, quan_};
    const KetQua kq = co_await (*route)(kho, nc);
    // What it took is on disk before the answer goes; a refusal changed nothing to replay.
    if (doi && kq.status < 400) co_await kho->luuChuKyMoi(*chuKy);
    if (kq.vanBan.isEmpty()) co_return kyTraLoi(*ky, yc, kq.status, kq.body);
    // The empty object is a placeholder: json() sets up the answer, then the ready text replaces
    // the body. That has to happen before kyTraLoi hashes it.
    TraLoiHttp r = TraLoiHttp::json(kq.status, Json::object());
    r.body = kq.vanBan;
    co_return kyTraLoi(*ky, yc, std::move(r));
  } catch (const LoiGhiDia& e) {
    // Not on disk, so not taken: the terminal keeps the change and sends it again.
    const QString text = QString::fromUtf8(e.what());
    if (self) self->loiCuoi = text;
    co_return kyTraLoi(*ky, yc, 503,
                       loi("LOI", e.hetCho() ? QStringLiteral("The store server's disk is full: the change was not saved")
                                             : QStringLiteral("The store server could not save the change: ") + text));
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    if (self) self->loiCuoi = text;
    co_return kyTraLoi(*ky, yc, 500, loi("LOI", text));
  }
}

QCoro::Task<> MayChuQuan::batDau() {
  if (http_) co_return;
  // A child of this object, so it dies with the server and the callbacks that capture this do not
  // outlive it.
  auto* http = new MayChuHttp([this](YeuCauHttp yc) { return xuLy(std::move(yc)); }, tuyChon_.gioiHan, this);
  // The hooks are set before nghe, so no connection is taken in without the head check.
  http->kiemDau = [this](const YeuCauHttp& yc) { return kiemDau(yc); };
  const std::shared_ptr<const KyLan> ky = ky_;
  http->tuChoi = [ky](int status, const QString& lyDo, const YeuCauHttp& yc) {
    // 500 gives "LOI"; 413 and also 503 give "SAI".
    return kyTraLoi(*ky, yc, status, loi(status >= 500 && status != 503 ? "LOI" : "SAI", lyDo));
  };
  http->baoLoi = [this](const QString& text) { loiCuoi = text; };
  try {
    http->nghe(tuyChon_.diaChi, tuyChon_.cong);
  } catch (...) {
    // http_ is still null here, so after a failed bind batDau can be called again.
    delete http;
    throw;
  }
  http_ = http;
  co_return;
}

QCoro::Task<> MayChuQuan::dung() {
  if (MayChuHttp* http = http_) {
    // Cleared first, so whatever runs during dung() already sees the server as stopped.
    // deleteLater keeps the object alive until control is back in the event loop, in case one of
    // its own handlers is on the stack.
    http_ = nullptr;
    http->dung();
    http->deleteLater();
  }
  co_return;
}

bool MayChuQuan::dangPhucVu() const { return http_ != nullptr; }

quint16 MayChuQuan::congDangNghe() const { return http_ ? http_->cong() : 0; }

int MayChuQuan::soKetNoi() const { return http_ ? http_->soKetNoi() : 0; }

int MayChuQuan::soMayDangNoi() const {
  // At 100,000 a machine last seen at 70,000 counts and one seen at 69,999 does not. Machines are
  // told apart by name, so those without one count together as "?".
  const qint64 from = bayGio() - 30'000;
  int n = 0;
  for (qint64 t : lanCuoi_) n += t >= from ? 1 : 0;
  return n;
}
