#include "lan/goi_mon_tablet.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QPointer>
#include <QRandomGenerator>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QtConcurrent/QtConcurrentRun>

#include "base/chay_nen.h"
#include "base/ky_tu_dieu_khien.h"
#include "lan/kho_ban.h"
#include "lan/tron_ban.h"

using doc_json::s;

namespace {

constexpr char kPbkdf2[] = "pbkdf2-sha256";

TraLoiHttp tra(int status, Json body) { return TraLoiHttp::json(status, body); }

// A 200 answer of JSON text made already (as TraLoiHttp::json sends it).
TraLoiHttp jsonVanBan(QByteArray body) {
  TraLoiHttp r = TraLoiHttp::json(200, Json::object());
  r.body = std::move(body);
  return r;
}

TraLoiHttp loi(int status, const char* ma, const QString& lyDo) {
  return tra(status, Json{{"ma", ma}, {"lyDo", s(lyDo)}});
}

bool bangNhauHang(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (qsizetype i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::optional<QByteArray> tuHex(const QString& t) {
  const QByteArray raw = t.toLatin1();
  if (raw.isEmpty() || raw.size() % 2) return std::nullopt;
  for (char c : raw)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return QByteArray::fromHex(raw);
}

QByteArray pbkdf2(const QString& pin, const QByteArray& muoi, int lap) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), muoi, lap, 32);
}

// Text of a JSON value, "" when absent.
QString vanBanHoacRong(const Json& o, std::string_view key) { return doc_json::vanBan(o, key).value_or(QString()); }

bool chiChuSo(QByteArrayView t) {
  if (t.isEmpty() || t.size() > 18) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

namespace goi_mon_tablet {

QString bamPin(const QString& pin, int lap) {
  QByteArray muoi(16, Qt::Uninitialized);
  for (auto& b : muoi) b = char(QRandomGenerator::system()->bounded(256));
  const QByteArray khoa = pbkdf2(pin, muoi, lap);
  return QString::fromLatin1(kPbkdf2) + '$' + QString::number(lap) + '$' + QString::fromLatin1(muoi.toHex()) + '$' +
         QString::fromLatin1(khoa.toHex());
}

bool khopPin(const QString& pin, const QString& luu) {
  const QStringList phan = luu.split(QLatin1Char('$'));
  if (phan.size() == 4 && phan[0] == QLatin1String(kPbkdf2)) {
    bool ok = false;
    const int lap = phan[1].toInt(&ok);
    const auto muoi = tuHex(phan[2]);
    const auto khoa = tuHex(phan[3]);
    if (!ok || lap < 1 || lap > 10'000'000 || !muoi || !khoa || khoa->size() != 32) return false;
    return bangNhauHang(pbkdf2(pin, *muoi, lap), *khoa);
  }
  // The form written before salted hashes: SHA-256 of a fixed prefix and the PIN.
  if (const auto cu = tuHex(luu); cu && cu->size() == 32)
    return bangNhauHang(
        QCryptographicHash::hash((QStringLiteral("vp-kiosk:#") + pin).toUtf8(), QCryptographicHash::Sha256), *cu);
  return false;
}

QString uidDong(const QString& id, int i) {
  const QByteArray bytes = "vp-tablet-line\n" + id.toUtf8() + '\n' + QByteArray::number(i);
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
}

QCoro::Task<QString> bamPinNen(QString pin, int lap) {
  auto job = QtConcurrent::run(&goi_mon_tablet::bamPin, pin, lap);
  QString out = co_await job;
  co_return out;
}

QCoro::Task<bool> khopPinNen(QString pin, QString luu) {
  auto job = QtConcurrent::run(&goi_mon_tablet::khopPin, pin, luu);
  const bool ok = co_await job;
  co_return ok;
}

}  // namespace goi_mon_tablet

GoiMonTablet::GoiMonTablet(InBep inBep, std::shared_ptr<KhoBan> khoBan, LayPin layPin, LaySoDo laySoDo,
                           LayThucDon layThucDon, TuyChonTablet tuyChon)
    : inBep_(std::move(inBep)),
      kho_(std::move(khoBan)),
      layPin_(std::move(layPin)),
      laySoDo_(std::move(laySoDo)),
      layThucDon_(std::move(layThucDon)),
      tc_(std::move(tuyChon)) {}

GoiMonTablet::~GoiMonTablet() = default;

QString GoiMonTablet::ngauNhien(int n) const {
  QByteArray b;
  if (tc_.ngauNhien) {
    b = tc_.ngauNhien(n);
  } else {
    b.resize(n);
    for (auto& c : b) c = char(QRandomGenerator::system()->bounded(256));
  }
  return QString::fromLatin1(b.left(n).toHex());
}

QCoro::Task<QList<Json>> GoiMonTablet::thucDon() {
  const std::shared_ptr<GoiMonTablet> giu = shared_from_this();
  QList<Json> m;
  if (layThucDon_) {
    auto job = layThucDon_();
    m = co_await job;
  }
  co_return m;
}

const QHash<QString, const Json*>& GoiMonTablet::chiMucCua(const QList<Json>& menu) {
  if (menu.constData() == menuChiMuc_.constData() && menu.size() == menuChiMuc_.size() && !menu.isEmpty())
    return chiMuc_;
  menuChiMuc_ = menu;
  chiMuc_.clear();
  for (const Json& g : std::as_const(menuChiMuc_))
    if (const Json* ds = doc_json::truong(g, "mon"); ds && ds->is_array())
      for (const Json& item : *ds)
        if (const Json* v = item.is_object() ? doc_json::truong(item, "variationId") : nullptr; v && !v->is_null()) {
          // Integers, the common case, without the general text form.
          const std::optional<QString> key =
              v->is_number_integer() ? std::optional<QString>(QString::number(v->get<qint64>())) : doc_json::vanBan(*v);
          if (key) chiMuc_.insert(*key, &item);  // a later duplicate replaces an earlier one
        }
  return chiMuc_;
}

QCoro::Task<std::optional<TraLoiHttp>> GoiMonTablet::xuLy(YeuCauHttp yc) {
  const QByteArray& path = yc.path;
  if (path != "/order" && !path.startsWith("/order/")) co_return std::nullopt;
  const std::shared_ptr<GoiMonTablet> giu = shared_from_this();

  // Only the page at this server's own address: a page reached under another name (a rebound
  // one) gets nothing, and what changes something comes from that page alone. Such a request
  // is answered before any PIN, token or budget is looked at.
  if (!duong_http::hostCuaMinh(yc))
    co_return loi(403, "CAM", QStringLiteral("Open the ordering page at the address shown on the store server"));
  if (yc.method != "GET" && yc.method != "HEAD" && !duong_http::tuTrangMinh(yc))
    co_return loi(403, "CAM", QStringLiteral("Only the ordering page of this store server can do this"));

  if (yc.method == "GET" && (path == "/order" || path == "/order/")) {
    TraLoiHttp r;
    r.status = 200;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"},
                 {"Cache-Control", "no-store"},
                 {"X-Frame-Options", "DENY"},
                 {"Content-Security-Policy", goi_mon_tablet::chinhSachTrang()}};
    r.body = goi_mon_tablet::trang();
    co_return r;
  }
  try {
    Json than = duong_http::thanJson(yc.body);
    if (yc.method == "POST" && path == "/order/login") {
      const QString diaChi = yc.peer.isNull() ? QStringLiteral("?") : yc.peer.toString();
      auto job = dangNhap(std::move(than), diaChi);
      TraLoiHttp r = co_await job;
      co_return r;
    }

    const QString token = QString::fromUtf8(yc.header("x-vp-tablet").value_or(QByteArray()));
    const auto p = phien_.constFind(token);
    if (token.isEmpty() || p == phien_.cend() || p->het < bayGio())
      co_return loi(401, "PHIEN", QStringLiteral("Please sign in again"));
    const QString ten = p->ten;

    const QList<QByteArray> doan = duong_http::doan(path);
    if (yc.method == "GET" && doan.size() == 2 && doan[1] == "data") {
      auto job = duLieu();
      TraLoiHttp r = co_await job;
      co_return r;
    }
    if (yc.method == "GET" && doan.size() == 2 && doan[1] == "tables")
      co_return jsonVanBan(QByteArrayLiteral("{\"ma\":\"OK\",\"ban\":") + vanBanBan() + '}');
    if (yc.method == "GET" && doan.size() == 3 && doan[1] == "print") {
      const auto it = cacLuotIn().constFind(QString::fromUtf8(doan[2]));
      if (it == cacLuotIn().cend()) co_return tra(200, Json{{"ma", "OK"}, {"tt", "mat"}, {"loi", nullptr}});
      co_return tra(200, Json{{"ma", "OK"}, {"tt", s(it->tt)}, {"loi", it->loi ? Json(s(*it->loi)) : Json()}});
    }
    if (doan.size() >= 3 && doan[1] == "tables") {
      if (const auto why = kiemSoBan(doan[2])) co_return loi(400, "SAI", *why);
      const qint64 soBan = doan[2].toLongLong();
      if (yc.method == "GET" && doan.size() == 3) {
        const BanQuan* b = kho_->timBan(soBan);
        const Json* lines = b ? doc_json::truong(b->trangThai, "lines") : nullptr;
        co_return tra(200, Json{{"ma", "OK"}, {"mon", lines && lines->is_array() ? *lines : Json::array()}});
      }
      if (yc.method == "POST" && doan.size() == 4 && doan[3] == "send") {
        auto job = goiMotLan(soBan, std::move(than), ten);
        TraLoiHttp r = co_await job;
        co_return r;
      }
    }
    co_return loi(404, "SAI", QStringLiteral("Not found"));
  } catch (const std::exception& e) {
    co_return loi(500, "LOI", QString::fromUtf8(e.what()));
  }
}

void GoiMonTablet::ketThucPhien() {
  phien_.clear();
  ++theHePin_;
}

std::optional<QString> GoiMonTablet::kiemSoBan(const QByteArray& doan) const {
  const QString sai = QStringLiteral("Bad table number");
  if (!chiChuSo(doan)) return sai;
  const qint64 n = doan.toLongLong();
  if (n < 1 || n >= kBanQuay) return sai;
  const qint64 soBan = laySoDo_ ? doc_json::soNguyenCat(laySoDo_(), "soBan").value_or(0) : 0;
  if (soBan > 0 && n > soBan) return sai;
  return std::nullopt;
}

QCoro::Task<TraLoiHttp> GoiMonTablet::dangNhap(Json than, QString diaChi) {
  const std::shared_ptr<GoiMonTablet> giu = shared_from_this();
  qint64 now = bayGio();
  // Old entries go first: expired tokens, and the wrong PINs of every address beyond the window.
  phien_.removeIf([now](const auto& it) { return it.value().het < now; });
  for (auto it = saiPin_.begin(); it != saiPin_.end();) {
    it->removeIf([now](qint64 t) { return now - t > kSaiPinMs; });
    it = it->isEmpty() && it.key() != diaChi ? saiPin_.erase(it) : std::next(it);
  }
  saiPinCaQuan_.removeIf([now](qint64 t) { return now - t > kSaiPinMs; });
  if (saiPin_.value(diaChi).size() >= kSaiPinMoiMay || saiPinCaQuan_.size() >= kSaiPinCaQuan)
    co_return loi(429, "CHO", QStringLiteral("Too many wrong PINs. Wait 5 minutes."));
  // Every PIN check costs a key derivation, right or wrong: an address has kDangNhapMoiPhut of
  // them a minute.
  for (auto it = dangNhapLuc_.begin(); it != dangNhapLuc_.end();) {
    it->removeIf([now](qint64 t) { return now - t >= kDangNhapMs; });
    it = it->isEmpty() && it.key() != diaChi ? dangNhapLuc_.erase(it) : std::next(it);
  }
  if (dangNhapLuc_.value(diaChi).size() >= kDangNhapMoiPhut)
    co_return loi(429, "CHO", QStringLiteral("Too many sign-ins from this device. Wait a minute."));

  // The attempt takes its place in both budgets before anything is awaited, so attempts running
  // side by side see each other and no more are checked than the budgets allow; it counts as a
  // wrong PIN unless it turns out to be none (ordering off, a bad name) or the right one.
  const qint64 lucThu = now;
  saiPin_[diaChi].append(lucThu);
  saiPinCaQuan_.append(lucThu);
  dangNhapLuc_[diaChi].append(lucThu);
  const auto boCho = [this, diaChi, lucThu] {
    if (const auto it = saiPin_.find(diaChi); it != saiPin_.end()) it->removeOne(lucThu);
    saiPinCaQuan_.removeOne(lucThu);
  };
  // An attempt that checks no PIN (ordering off, a bad name) does not count a minute's either.
  const auto khongKiem = [this, diaChi, lucThu, boCho] {
    boCho();
    if (const auto it = dangNhapLuc_.find(diaChi); it != dangNhapLuc_.end()) it->removeOne(lucThu);
  };

  const Json* tenJ = doc_json::truong(than, "ten");
  const QString ten =
      ky_tu_dieu_khien::bo(tenJ && !tenJ->is_null() ? doc_json::vanBan(*tenJ).value_or(QString()) : QString())
          .trimmed();
  const Json* pinJ = doc_json::truong(than, "pin");
  const QString pin = pinJ && !pinJ->is_null() ? doc_json::vanBan(*pinJ).value_or(QString()) : QString();
  // The stored PIN is read first (ordering off answers before the name is looked at); one that
  // changed while it was being checked is read and checked again.
  bool dung = false;
  quint64 theHe = 0;
  do {
    theHe = theHePin_;
    std::optional<QString> luu;
    if (layPin_) {
      auto doc = layPin_();
      luu = co_await doc;
    }
    if (!luu || luu->isEmpty()) {
      khongKiem();
      co_return loi(409, "TAT", QStringLiteral("Tablet ordering is not turned on at the store server"));
    }
    if (ten.isEmpty() || ten.size() > kTenToiDa) {
      khongKiem();
      co_return loi(400, "SAI", QStringLiteral("Enter your name"));
    }
    auto kiem = goi_mon_tablet::khopPinNen(pin, *luu);
    dung = co_await kiem;
  } while (theHe != theHePin_);
  now = bayGio();
  if (!dung) co_return loi(403, "SAI_PIN", QStringLiteral("Wrong PIN"));
  boCho();
  saiPin_.remove(diaChi);
  const QString token = ngauNhien(24);
  phien_.insert(token, Phien{now + kPhienMs, ten});
  co_return tra(200, Json{{"ma", "OK"}, {"token", s(token)}, {"ten", s(ten)}});
}

QCoro::Task<TraLoiHttp> GoiMonTablet::duLieu() {
  const std::shared_ptr<GoiMonTablet> giu = shared_from_this();
  const Json soDo = laySoDo_ ? laySoDo_() : Json{{"soBan", 0}};
  auto doc = thucDon();
  const QList<Json> thucDon = co_await doc;
  // The same text as the object {"ma", "soDo", "thucDon", "ban"} dumps to.
  if (thucDon.isEmpty() || thucDon.constData() != menuVanBanCua_.constData() || thucDon.size() != menuVanBanCua_.size()) {
    Json menu = Json::array();
    for (const Json& g : thucDon) menu.push_back(g);
    menuVanBan_ = QByteArray::fromStdString(menu.dump(-1, ' ', false, Json::error_handler_t::replace));
    menuVanBanCua_ = thucDon;
    chiMucCua(thucDon);  // the sends' index of this menu, made now rather than at the first send
  }
  QByteArray body = QByteArrayLiteral("{\"ma\":\"OK\",\"soDo\":");
  const QByteArray& ban = vanBanBan();
  body.reserve(body.size() + menuVanBan_.size() + ban.size() + 256);
  body += QByteArray::fromStdString(soDo.dump(-1, ' ', false, Json::error_handler_t::replace));
  body += QByteArrayLiteral(",\"thucDon\":") + menuVanBan_ + QByteArrayLiteral(",\"ban\":") + ban + '}';
  co_return jsonVanBan(std::move(body));
}

const QByteArray& GoiMonTablet::vanBanBan() {
  if (banPhienBan_ != kho_->phienBanKho() || banMaKho_ != kho_->maKho()) {
    banVanBan_ = QByteArray::fromStdString(tomTatBan().dump(-1, ' ', false, Json::error_handler_t::replace));
    banPhienBan_ = kho_->phienBanKho();
    banMaKho_ = kho_->maKho();
  }
  return banVanBan_;
}

Json GoiMonTablet::tomTatBan() const {
  Json out = Json::array();
  for (const qint64 n : kho_->soBanMo()) {
    const BanQuan* b = kho_->timBan(n);
    if (!b) continue;
    qint64 soMon = 0;
    for (const Json* line : tron_ban::dong(b->trangThai)) soMon += tron_ban::soLuong(*line, "qty");
    const Json* daIn = doc_json::truong(b->trangThai, "daInBill");
    out.push_back(Json{{"soBan", n}, {"soMon", soMon}, {"daInBill", daIn && daIn->is_boolean() && daIn->get<bool>()}});
  }
  return out;
}

// A send with an id is run once: a repeat waits for a running first and answers what an
// accepted first answered; the id with other items is refused while the first runs or once it
// was accepted; a first that was refused leaves the id free.
QCoro::Task<TraLoiHttp> GoiMonTablet::goiMotLan(qint64 soBan, Json than, QString ten) {
  const std::shared_ptr<GoiMonTablet> giu = shared_from_this();
  const Json* idJ = doc_json::truong(than, "req_id");
  const std::optional<QString> id = idJ ? doc_json::chuoi(*idJ) : std::nullopt;
  if (!id || id->isEmpty() || id->size() > 64) {
    auto job = goi(soBan, std::move(than), ten);
    TraLoiHttp r = co_await job;
    co_return r;
  }
  const QByteArray dau = QCryptographicHash::hash(
      QByteArray::number(soBan) + '|' + QByteArray::fromStdString(doc_json::giaTri(than, "mon").dump()),
      QCryptographicHash::Sha256);
  const qint64 now = bayGio();
  daGui_.removeIf([now](const auto& it) { return now - it.value().luc > kGiuLuotMs; });
  while (dangGui_.value(*id) == dau) {
    auto cho = qCoro(this, &GoiMonTablet::guiXong, std::chrono::milliseconds(60'000));
    co_await cho;
  }
  // One id is one cart: an id accepted, or still running, with other items is refused.
  const auto it = daGui_.constFind(*id);
  if (it != daGui_.cend() && it->dau == dau) co_return tra(200, it->traLoi);
  if (it != daGui_.cend() || dangGui_.contains(*id))
    co_return loi(409, "SAI", QStringLiteral("These items were not sent: this send was already made with other items"));

  // Applied before the first result was forgotten (a restart, or past kGiuLuotMs): its lines
  // are in the store; answered as accepted, the kitchen asked for what of them is not printed.
  if (kho_->coDong(goi_mon_tablet::uidDong(*id, 0))) {
    QStringList uids;
    qint64 tong = 0;
    const Json mon = doc_json::giaTri(than, "mon");
    for (int i = 0; mon.is_array() && i < int(mon.size()); ++i) {
      const QString uid = goi_mon_tablet::uidDong(*id, i);
      if (kho_->coDong(uid)) uids << uid;
      if (mon[size_t(i)].is_object()) tong += std::clamp<qint64>(doc_json::soNguyenCat(mon[size_t(i)], "qty").value_or(0), 0, 99);
    }
    const Json traLoi{{"ma", "OK"}, {"soMon", tong}, {"luot", s(batDauIn(soBan, uids, ten))}};
    daGui_.insert(*id, DaGui{dau, traLoi, bayGio()});
    co_return tra(200, traLoi);
  }
  dangGui_.insert(*id, dau);
  TraLoiHttp r;
  try {
    auto job = goi(soBan, std::move(than), ten, id);
    r = co_await job;
  } catch (...) {
    dangGui_.remove(*id);
    emit guiXong(*id);
    throw;
  }
  if (r.status == 200)
    if (auto j = doc_json::phanTich(QByteArrayView(r.body))) daGui_.insert(*id, DaGui{dau, std::move(*j), bayGio()});
  dangGui_.remove(*id);
  emit guiXong(*id);
  co_return r;
}

QCoro::Task<TraLoiHttp> GoiMonTablet::goi(qint64 soBan, Json than, QString ten, std::optional<QString> id) {
  const std::shared_ptr<GoiMonTablet> giu = shared_from_this();
  // The items.
  const Json* monJ = doc_json::truong(than, "mon");
  if (monJ && !monJ->is_null() && !monJ->is_array()) throw LoiDinhDang("\"mon\" is not a list");
  const Json mon = monJ && monJ->is_array() ? *monJ : Json::array();
  for (const Json& m : mon)
    if (!m.is_object()) throw LoiDinhDang("an item of \"mon\" is not an object");
  if (mon.empty()) co_return loi(400, "SAI", QStringLiteral("No items"));
  if (mon.size() > size_t(kMonMoiLanToiDa)) co_return loi(400, "SAI", QStringLiteral("Too many items in one send"));

  // The menu, indexed by variation id; the index is kept while the same menu comes back.
  auto doc = thucDon();
  const QList<Json> thucDon = co_await doc;  // holds the items the index points to
  const QHash<QString, const Json*>& theoBienThe = chiMucCua(thucDon);

  // The new lines; the first bad item refuses the whole send.
  Json moi = Json::array();
  QStringList uids;
  qint64 tong = 0;
  for (const Json& m : mon) {
    const Json* vJ = doc_json::truong(m, "variationId");
    const std::optional<QString> v = vJ && !vJ->is_null() ? doc_json::vanBan(*vJ) : std::nullopt;
    const Json* found = v ? theoBienThe.value(*v, nullptr) : nullptr;
    if (!found) co_return loi(409, "SAI", QStringLiteral("An item is no longer on the menu — reload the page"));
    const qint64 sl = doc_json::soNguyenCat(m, "qty").value_or(0);
    if (sl < 1 || sl > 99) co_return loi(400, "SAI", QStringLiteral("Bad quantity"));
    if (tong + sl > kDonViMoiLanToiDa) co_return loi(400, "SAI", QStringLiteral("Too many items in one send"));
    const Json* nJ = doc_json::truong(m, "note");
    const QString note = ky_tu_dieu_khien::bo(
                             nJ && !nJ->is_null() ? doc_json::vanBan(*nJ).value_or(QString()) : QString())
                             .trimmed()
                             .left(kGhiChuToiDa);
    const Json& item = *found;
    const QString uid = id ? goi_mon_tablet::uidDong(*id, int(uids.size())) : ngauNhien(16);
    Json line = Json::object();
    line["uid"] = s(uid);
    line["productId"] = s(vanBanHoacRong(item, "productId"));
    line["variationId"] = s(vanBanHoacRong(item, "variationId"));
    line["name"] = s(ky_tu_dieu_khien::bo(vanBanHoacRong(item, "name")));
    line["category"] = s(vanBanHoacRong(item, "category"));
    line["price"] = doc_json::soThuc(item, "price").value_or(0.0);
    line["qty"] = sl;
    line["reduction"] = 0;
    line["note"] = s(note);
    line["sentQty"] = 0;
    line["kitchenSent"] = false;
    moi.push_back(std::move(line));
    uids << uid;
    tong += sl;
  }

  // Read and write with no wait in between.
  const BanQuan* b = kho_->timBan(soBan);
  Json state;
  std::optional<qint64> goc;
  if (!b) {
    const qint64 khach = std::clamp<qint64>(doc_json::soNguyenCat(than, "khach").value_or(1), 1, 99);
    state = Json::object();
    state["uuid"] = s(ngauNhien(16));
    state["openedAt"] = bayGio();
    state["guests"] = khach;
    state["customer"] = "Walk-in";
    state["lines"] = Json::array();
  } else {
    state = tron_ban::saoSau(b->trangThai);
    goc = b->phienBan;
    if (!state.contains("lines") || !state["lines"].is_array()) state["lines"] = Json::array();
  }
  for (Json& line : moi) state["lines"].push_back(std::move(line));
  auto ghi = kho_->ghi(QStringLiteral("Tablet (") + ten + ')', goc, soBan, std::move(state));
  const KetQuaGhi kq = co_await ghi;
  if (!kq.nhan())
    co_return tra(409, Json{{"ma", s(kq.ma)}, {"lyDo", s(kq.lyDo.value_or(QStringLiteral("The store server refused this order")))}});

  // The print run and the kitchen ticket.
  const QString luot = batDauIn(soBan, uids, ten);
  // The answer: the count of items and the print run.
  co_return tra(200, Json{{"ma", "OK"}, {"soMon", tong}, {"luot", s(luot)}});
}

QString GoiMonTablet::batDauIn(qint64 soBan, const QStringList& uids, const QString& ten) {
  // The print run.
  const QString luot = ngauNhien(8);
  const qint64 now = bayGio();
  cacLuotIn().removeIf([now](const auto& it) { return now - it.value().luc > kGiuLuotMs; });
  cacLuotIn().insert(luot, KetQuaIn{std::nullopt, now, QStringLiteral("cho")});

  // The kitchen ticket, reported later through the run.
  std::optional<QCoro::Task<std::optional<QString>>> job;
  std::optional<QString> hong;
  try {
    if (inBep_) job = inBep_(soBan, uids, ten);
  } catch (const std::exception& e) {
    hong = QString::fromUtf8(e.what());
  }
  if (hong) {
    datKetQuaIn(luot, hong);
  } else if (!job) {
    datKetQuaIn(luot, QStringLiteral("the counter POS is not ready to print kitchen tickets"));
  } else {
    // Its outcome is kept also when this service has gone meanwhile.
    app::chayNen([](QCoro::Task<std::optional<QString>> task, QString luot) -> QCoro::Task<> {
      std::optional<QString> ketQua;
      try {
        ketQua = co_await task;
      } catch (const std::exception& e) {
        ketQua = QString::fromUtf8(e.what());
      } catch (...) {
        ketQua = QStringLiteral("kitchen ticket not printed");
      }
      datKetQuaIn(luot, ketQua);
    }(std::move(*job), luot));
  }
  return luot;
}

QHash<QString, GoiMonTablet::KetQuaIn>& GoiMonTablet::cacLuotIn() {
  static QHash<QString, KetQuaIn> runs;
  return runs;
}

void GoiMonTablet::datKetQuaIn(const QString& luot, std::optional<QString> loi) {
  const auto it = cacLuotIn().find(luot);
  if (it == cacLuotIn().end()) return;
  it->tt = loi ? QStringLiteral("loi") : QStringLiteral("ok");
  it->loi = std::move(loi);
}
