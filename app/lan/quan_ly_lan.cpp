/*
 * Runs this terminal's part in the store LAN under one of three roles: chu serves the tables,
 * khach looks for a server and connects to it, tat does neither. batDau reads the stored role,
 * apVai starts it, and a repeating kiem retries what failed, follows a changed key and yields to a
 * later server. The result is one gate, cong_, and one status, trangThai_, each announced by a
 * signal when it changes. tatHet ends a run and raises the_; coroutines remember that number and
 * stop after a wait once it has moved on. Invoice counters pass between the server's store, memory
 * and the database as roles change.
 */
#include "lan/quan_ly_lan.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include "base/chay_nen.h"
#include "base/ma_thiet_bi.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "lan/goi_mon_tablet.h"
#include "lan/kho_ban.h"
#include "lan/ky_lan.h"
#include "lan/may_chu_quan.h"
#include "net/may_chu_http.h"
#include "services/bao_mat_windows.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/cau_hinh_quan.h"

namespace {

std::string st(const QString& q) { return q.toStdString(); }

// 2^62: a store version no store reaches, so the answer carries no changes.
constexpr qint64 kPhienBanThu = qint64(1) << 62;

// The invoice types whose counters a server start lifts.
const QString kLoaiSo[] = {QStringLiteral("BL"), QStringLiteral("DH")};

const QString kKhongKhoa = ngon_ngu::goc("No store LAN key yet — connect to the internet once, or pair with a code");

}  // namespace

QuanLyLan::QuanLyLan(PhuThuocLan phuThuoc, QObject* parent)
    : QObject(parent), pt_(std::move(phuThuoc)), lanChay_(QString::fromLatin1([] {
        QByteArray b(8, Qt::Uninitialized);
        // The count is in quint32 values, not bytes: two of them fill the 8 bytes, and the hex
        // text has 16 characters.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), 2);
        return b.toHex();
      }())) {}

// Only what can be stopped without waiting is stopped here. Writing the invoice counters back
// needs the waits of tatHet, so dung() has to run before the object goes.
QuanLyLan::~QuanLyLan() {
  if (doTim_) doTim_->dung();
  if (cong_) cong_->dong();
}

QuanLyLan& QuanLyLan::chung() {
  // Made at the first call and not deleted here, so the environment variables below are read once
  // per process. The session callbacks ask again at each call and follow a new sign-in.
  static QuanLyLan* one = [] {
    PhuThuocLan p;
    p.db = [] { return app::db(); };
    p.dangLan = [](QString text) -> QCoro::Task<> {
      if (const auto c = app::cauHinh()) co_await c->luuVaDay(QStringLiteral("lan"), text);
      else if (const auto d = app::db()) co_await d->setSetting(QStringLiteral("lan"), text);
    };
    p.quan = [] {
      const Session* s = app::session();
      return s ? s->franchiseId().value_or(0) : 0;
    };
    p.posNo = []() -> std::optional<qint64> { return app::session() ? app::session()->posNo() : std::nullopt; };
    p.businessId = []() -> std::optional<qint64> {
      return app::session() ? app::session()->businessId() : std::nullopt;
    };
    p.locationId = []() -> std::optional<qint64> {
      return app::session() ? app::session()->locationId() : std::nullopt;
    };
    p.thuMuc = [] { return app_db::thuMucDuLieu(); };
    p.thietBi = [] { return co_mat::dauThietBi(ma_thiet_bi::daBiet()); };
    // A terminal started with its own ports (several terminals on one machine).
    bool ok = false;
    // An unset variable, or one that is not a number from 1 to 65535, leaves the default port in
    // place.
    if (const int port = qEnvironmentVariableIntValue("VP_LAN_PORT", &ok); ok && port > 0 && port < 65536)
      p.congMayChu = quint16(port);
    if (const int port = qEnvironmentVariableIntValue("VP_LAN_BEACON_PORT", &ok); ok && port > 0 && port < 65536)
      p.doTim.congNghe = quint16(port);
    const QString targets = qEnvironmentVariable("VP_LAN_BEACON_TARGETS");
    if (!targets.isEmpty()) {
      p.doTim.dich.clear();
      for (const QString& t : targets.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The last colon separates the port, since an IPv6 address has colons of its own. An entry
        // with no colon, an unreadable address or a port out of range is left out. The default
        // targets were cleared above, so they do not come back when no entry is usable.
        const int colon = t.lastIndexOf(QLatin1Char(':'));
        const QHostAddress a(t.left(colon).trimmed());
        const int port = t.mid(colon + 1).toInt(&ok);
        if (colon > 0 && !a.isNull() && ok && port > 0 && port < 65536) p.doTim.dich.append({a, quint16(port)});
      }
    }
    const QString own = qEnvironmentVariable("VP_LAN_ADDRESS");
    if (!own.isEmpty()) p.diaChiRieng = [own]() -> std::optional<QString> { return own; };
    return new QuanLyLan(std::move(p));
  }();
  return *one;
}

qint64 QuanLyLan::soMay() const { return pt_.posNo ? pt_.posNo().value_or(0) : 0; }

QString QuanLyLan::tenMay() const { return KhachQuan::tenMay(pt_.posNo ? pt_.posNo() : std::nullopt); }

QCoro::Task<std::optional<QString>> QuanLyLan::docCaiDat(QString key) {
  // The local shared_ptr keeps the database alive through the wait. Without a database the answer
  // is none, the same as for a setting that was not stored.
  const std::shared_ptr<AppDb> d = db();
  if (!d) co_return std::nullopt;
  co_return co_await d->getSetting(key);
}

QCoro::Task<> QuanLyLan::ghiCaiDat(QString key, QString value) {
  const std::shared_ptr<AppDb> d = db();
  if (d) co_await d->setSetting(key, value);
}

void QuanLyLan::dat(TrangThaiLan t) {
  // kiem builds a full status on its rounds; this test keeps an unchanged one from causing a
  // redraw.
  if (t == trangThai_) return;
  trangThai_ = std::move(t);
  emit trangThaiDoi();
}

void QuanLyLan::datCong(std::shared_ptr<CongQuan> c) {
  // Setting the current gate again must not close it, so equal pointers leave at once. Otherwise
  // the old gate is closed before the signal goes out, and a slot of congDoi already finds the new
  // one in cong().
  if (c == cong_) return;
  if (cong_) cong_->dong();
  cong_ = std::move(c);
  emit congDoi();
}

TrangThaiLan QuanLyLan::loi(const QString& text) const {
  TrangThaiLan t;
  t.vai = vai;
  t.coKhoa = khoa_.has_value();
  t.thongBao = text;
  return t;
}

// A missing, blank, unreadable or non-object document gives none in each case, so callers treat a
// damaged document like an absent one.
QCoro::Task<std::optional<Json>> QuanLyLan::cauHinhLan() {
  const std::optional<QString> text = co_await docCaiDat(QStringLiteral("lan"));
  if (!text || text->trimmed().isEmpty()) co_return std::nullopt;
  std::optional<Json> j = doc_json::phanTich(std::string_view(text->toStdString()));
  if (!j || !j->is_object()) co_return std::nullopt;
  co_return j;
}

QCoro::Task<std::optional<QString>> QuanLyLan::khoaCuaQuan() {
  // The manager may be gone after each wait (a sign-out ends it): nothing of it is used then.
  const QPointer<QuanLyLan> self(this);
  const std::optional<Json> lan = co_await cauHinhLan();
  if (!self) co_return std::nullopt;
  // The key in the published document wins over one from pairing.
  if (lan)
    if (const auto k = doc_json::chuoi(*lan, "khoa")) co_return k;
  const std::optional<QString> text = co_await docCaiDat(QStringLiteral("lan.khoa_ghep"));
  if (!self || !text) co_return std::nullopt;
  const std::optional<Json> j = doc_json::phanTich(std::string_view(text->toStdString()));
  // A paired key counts only for the store it was stored with. A terminal that now belongs to
  // another store gets none here and does not use the old key.
  if (!j || !j->is_object() || doc_json::soNguyenCat(*j, "quan") != quan()) co_return std::nullopt;
  const std::optional<QString> k = doc_json::chuoi(*j, "khoa");
  if (!k) co_return std::nullopt;
  const auto moBoc = pt_.moBoc ? pt_.moBoc : [](QString t) { return BaoMatWindows::moBoc(t); };
  co_return moBoc(*k).value_or(*k);
}

QCoro::Task<bool> QuanLyLan::coMangQuan() {
  const QPointer<QuanLyLan> self(this);
  const QString role = (co_await docCaiDat(QStringLiteral("lan.vai"))).value_or(QStringLiteral("khach"));
  if (!self || role == QLatin1String("tat")) co_return false;
  // The server role counts as a LAN in use even without a stored key, because lamChu makes one. A
  // client needs a key first. An unset role reads as khach.
  if (role == QLatin1String("chu")) co_return true;
  co_return (co_await khoaCuaQuan()).has_value();
}

QCoro::Task<> QuanLyLan::batDau() {
  // daBatDau_ stops a second start and also serves as the cancel mark: dung() clears it, and the
  // checks after the waits below end a start that was overtaken.
  if (daBatDau_) co_return;
  daBatDau_ = true;
  tu_ = bayGio();
  const QPointer<QuanLyLan> self(this);
  const std::optional<QString> role = co_await docCaiDat(QStringLiteral("lan.vai"));
  if (!self || !daBatDau_) co_return;
  vai = role.value_or(QStringLiteral("khach"));
  // What the store server of this terminal handed out, and whether another terminal with this
  // one's number stopped it, before any role starts.
  co_await napMocTep();
  if (!self || !daBatDau_) co_return;
  // A new run of the manager (a sign-in, a new number): what the last run heard starts over.
  dung_ = false;
  trung_.reset();
  trungLuu_.reset();
  trungChay_.clear();
  co_await docTrung();
  if (!self || !daBatDau_) co_return;
  batDauCoMat();
  co_await apVai();
  if (!self || !daBatDau_) co_return;
  // The timer is made once the first apVai has ended, so the periodic check does not run beside
  // the start it would try to repair.
  auto* timer = new QTimer(this);
  timer->setInterval(pt_.chuKyKiemMs);
  connect(timer, &QTimer::timeout, this, [this] { app::chayNen(kiem()); });
  hen_ = timer;
  timer->start();
}

QCoro::Task<> QuanLyLan::dung() {
  daBatDau_ = false;
  chuyenTablet(std::nullopt);
  // The timer goes before tatHet, so no new check begins to restart a role while it is being taken
  // down.
  if (hen_) {
    hen_->stop();
    hen_->deleteLater();
  }
  hen_ = nullptr;
  if (henCoMat_) henCoMat_->deleteLater();
  henCoMat_ = nullptr;
  if (coMat_) coMat_->deleteLater();
  coMat_ = nullptr;
  co_await tatHet();
}

// The order matters: forwarding is switched off, the old run is ended by tatHet, which also stops
// a server on the port, and only then does apVai start the new role. The role is stored before the
// old run ends, so the next start reads the new one.
QCoro::Task<> QuanLyLan::datVai(QString role) {
  vai = role;
  chuyenTablet(std::nullopt);
  const QPointer<QuanLyLan> self(this);
  co_await ghiCaiDat(QStringLiteral("lan.vai"), role);
  if (!self) co_return;
  co_await tatHet();
  if (!self) co_return;
  co_await apVai();
}

QCoro::Task<> QuanLyLan::apVai() {
  const QPointer<QuanLyLan> self(this);
  try {
    // dung_ goes before the role: while it is set, lamDung runs whatever vai says. A role text
    // other than chu or khach is treated as tat.
    if (dung_) {
      co_await lamDung();
    } else if (vai == QLatin1String("chu")) {
      co_await lamChu();
    } else if (vai == QLatin1String("khach")) {
      co_await lamKhach();
    } else {
      TrangThaiLan t;
      t.vai = QStringLiteral("tat");
      dat(t);
    }
  } catch (const std::exception& e) {
    // A failed start becomes a status text instead of leaving the coroutine, and the timer's later
    // checks can try again.
    if (self) dat(loi(QString::fromUtf8(e.what())));
  }
}

TuyChonDoTim QuanLyLan::tuyChonDoTim() const {
  TuyChonDoTim t = pt_.doTim;
  t.congMayChu = pt_.congMayChu;
  if (pt_.laNoiBo) t.laNoiBo = pt_.laNoiBo;
  // The terminal's own address is asked for at each call, so a new DoTim gets the current one.
  if (pt_.diaChiRieng)
    if (const std::optional<QString> own = pt_.diaChiRieng()) t.diaChiRieng = QStringList{*own};
  return t;
}

QCoro::Task<> QuanLyLan::lamChu() {
  const QPointer<QuanLyLan> self(this);
  const quint64 the = the_;
  // Tested after the waits below: a role change during one of them raises the_, and going on would
  // put up a server for a run that has ended.
  const auto conNguyen = [&] { return self && the_ == the; };

  // The key: the published one, else a new one.
  const std::optional<Json> lan = co_await cauHinhLan();
  // A khoa field that is present but not text throws instead of counting as missing, since a new
  // key made here would be published over it.
  if (!conNguyen()) co_return;
  if (lan && doc_json::truong(*lan, "khoa") && !doc_json::chuoi(*lan, "khoa"))
    throw LoiDinhDang("unexpected type of khoa");
  khoa_ = lan ? doc_json::chuoi(*lan, "khoa") : std::nullopt;
  // A new key first exists in memory only. It is published further down together with the address,
  // and khoaCuaQuan reads it from that document.
  if (!khoa_) khoa_ = KyLan::sinhKhoa();
  (void)KyLan::hex(*khoa_);

  // The table store.
  const qint64 q = quan();
  const qint64 may = soMay();
  // Business and store are both in the name, so each store has its own table file. Business 7 and
  // store 12 give may_chu_quan_7_12.json; a missing business counts as 0.
  const QString ten = QStringLiteral("may_chu_quan_") + QString::number(pt_.businessId ? pt_.businessId().value_or(0) : 0) +
                      '_' + QString::number(q) + QStringLiteral(".json");
  const QString folder = pt_.thuMuc ? pt_.thuMuc() : app_db::thuMucDuLieu();
  auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(QDir(folder).filePath(ten)), may, pt_.clock,
                                      QString::number(pt_.businessId ? pt_.businessId().value_or(0) : 0) + '/' +
                                          QString::number(q));
  co_await kho->nap();
  if (!conNguyen()) co_return;
  if (kho->thongBao()) NhatKy::w(QStringLiteral("lan"), *kho->thongBao());

  // The store's counters never below what this terminal issued today, in its database or
  //    beyond it (a sale kept in the backup log only, a stop that could not write them).
  const QString ngay = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
  const qint64 loc = pt_.locationId ? pt_.locationId().value_or(0) : 0;
  if (const std::shared_ptr<AppDb> d = db())
    for (const QString& loai : kLoaiSo) {
      // Joined by dots with one at the end: for type BL, store 12 and terminal 3 the prefix is BL,
      // the day, 12 and 3. The terminal number is part of it, so each terminal that serves counts
      // under its own prefix.
      const QString prefix = loai + '.' + ngay + '.' + QString::number(q) + '.' + QString::number(may) + '.';
      const qint64 local = co_await d->soHoaDonDaCap(prefix, loc);
      if (!conNguyen()) co_return;
      kho->nangDem(prefix, local);
    }
  for (auto it = mocSo_.cbegin(); it != mocSo_.cend(); ++it) kho->nangDem(it.key(), it.value());

  // The endpoint, on the port that may still send tablets on to a server this one yielded to.
  chuyenTablet(std::nullopt);
  TuyChonMayChuQuan tc;
  tc.diaChi = pt_.diaChiMayChu;
  tc.cong = pt_.congMayChu;
  tc.laNoiBo = pt_.laNoiBo;
  tc.clock = pt_.clock;
  // mc stays a local until it has started and this run is still current. kiem can therefore take
  // an empty mayChu_ to mean that the server is not running.
  auto* mc = new MayChuQuan(kho, *khoa_, [self]() -> std::optional<QString> {
    return self ? self->maGhepDangMo() : std::nullopt;
  }, q, tc, this);
  mc->xuLyTablet = taoTablet(kho);
  try {
    co_await mc->batDau();
  } catch (const LoiMayChuHttp& e) {
    // A busy port is told as a status and not thrown. mayChu_ stays empty, so the next kiem calls
    // apVai and tries the port again.
    delete mc;
    if (!conNguyen()) co_return;
    TrangThaiLan t;
    t.vai = QStringLiteral("chu");
    t.coKhoa = true;
    t.thongBao = ngon_ngu::dien(QStringLiteral("Port {0} is busy ({1}). Is another copy of the app running?"),
                                {pt_.congMayChu, QString::fromUtf8(e.what())});
    dat(t);
    co_return;
  } catch (...) {
    delete mc;
    throw;
  }
  if (!conNguyen()) {
    // The run ended while the server was starting. tatHet found mayChu_ still empty and could not
    // stop it, so it is stopped here; otherwise it would keep the port.
    co_await mc->dung();
    mc->deleteLater();
    co_return;
  }
  // The running server, its store and its start time.
  kho_ = kho;
  mayChu_ = mc;
  // The start time decides between two servers, so it is set before the document and the beacons
  // carry it out.
  dk_ = bayGio();

  // Publication of the key and address.
  const std::optional<QString> ip = pt_.diaChiRieng ? pt_.diaChiRieng() : do_tim::diaChiMay();
  Json doc = Json::object();
  doc["khoa"] = st(*khoa_);
  doc["may"] = pt_.posNo && pt_.posNo() ? Json(*pt_.posNo()) : Json();
  doc["ip"] = ip ? Json(st(*ip)) : Json();
  doc["cong"] = pt_.congMayChu;
  doc["dk"] = dk_;
  const QString text = QString::fromStdString(doc.dump());
  if (pt_.dangLan) co_await pt_.dangLan(text);
  else co_await ghiCaiDat(QStringLiteral("lan"), text);
  if (!conNguyen()) co_return;

  // Kept because kiem can call moPhat again later without passing through lamChu.
  ipRieng_ = ip;
  co_await moPhat();
}

// Steps 9 to 11 of the server role: beacons, then the in-process gate and the running status. A
// broadcast that cannot start leaves the endpoint serving without a gate and throws; the
// 5-second check tries again.
QCoro::Task<> QuanLyLan::moPhat() {
  const QPointer<QuanLyLan> self(this);
  const quint64 the = the_;
  const auto conNguyen = [&] { return self && the_ == the; };
  const std::shared_ptr<KhoBan> kho = kho_;
  if (!kho || !khoa_) co_return;
  const qint64 q = quan();
  const qint64 may = soMay();
  // This may be a second try after beacons that did not start, so the earlier DoTim is stopped
  // before a new one takes its place.
  if (doTim_) {
    doTim_->dung();
    doTim_->deleteLater();
  }
  auto* dt = new DoTim(q, KyLan(*khoa_, pt_.clock), tuyChonDoTim(), this);
  doTim_ = dt;
  ngheKhac(dt);
  co_await dt->batDauPhat(dk_, may);
  if (!conNguyen()) co_return;
  try {
    // The callback and the task are named before the wait: the callback captures by copy
    // (GLOSSARY.md).
    std::function<void(const TinMayChuQuan&)> nghe = [self](const TinMayChuQuan& tin) {
      if (self) self->ngheMayChuKhac(tin);
    };
    auto batDau = dt->batDauNghe(std::move(nghe));
    co_await batDau;
  } catch (const std::exception&) {
    // Without a listener the 5-second check still sees a later server through the document.
  }
  if (!conNguyen()) co_return;

  // The in-process endpoint; then the state told.
  datCong(std::make_shared<CongNoiBo>(kho, q, tenMay()));
  TrangThaiLan t;
  t.vai = QStringLiteral("chu");
  t.daNoi = true;
  t.diaChi = ipRieng_;
  t.mayChuQuan = may;
  t.coKhoa = true;
  t.thongBao = kho->thongBao();
  dat(t);
}

namespace {

// Wraps a ready answer as a finished task, for a handler that has to return one.
QCoro::Task<TraLoiHttp> xongNgay(TraLoiHttp t) { co_return t; }

// The tablets' page on a server at ip:port.
QString trangTablet(const QString& ip, qint64 port) {
  QHostAddress a;
  // A host name or a port outside 1 to 65535 gives an empty text, which callers take as no page to
  // send tablets to. IPv6 addresses get the brackets a URL needs.
  if (!a.setAddress(ip.trimmed()) || port <= 0 || port > 65535) return QString();
  const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? '[' + a.toString() + ']' : a.toString();
  return QStringLiteral("http://%1:%2/order").arg(host).arg(port);
}

}  // namespace

void QuanLyLan::ngheMayChuKhac(const TinMayChuQuan& tin) {
  if (vai != QLatin1String("chu")) return;
  // Of two servers the one that started later stays. With dk_ at 1000 and a beacon saying 2000
  // this terminal yields, while the other hears 1000 and goes on serving. Equal times make neither
  // yield.
  if (tin.may != soMay() && dk_ < tin.dk) {
    const QString moi = trangTablet(tin.ip, tin.cong);
    app::chayNen(nhuongVai(QStringLiteral("POS ") + QString::number(tin.may),
                           moi.isEmpty() ? std::nullopt : std::optional<QString>(moi),
                           QStringLiteral("its beacon from %1:%2 says it started serving at %3, after this terminal (%4)")
                               .arg(tin.ip)
                               .arg(tin.cong)
                               .arg(tin.dk)
                               .arg(dk_)));
  }
}

QCoro::Task<> QuanLyLan::nhuongVai(QString may, std::optional<QString> diaChi, QString lyDo) {
  // Both a beacon and the periodic check can ask for this. The first one does the work, and the
  // user gets one notice for it.
  if (dangNhuong_) co_return;
  dangNhuong_ = true;
  const QPointer<QuanLyLan> self(this);
  NhatKy::w(QStringLiteral("lan"), QStringLiteral("store server: %1%2 is the store server now (%3); this terminal stops serving and connects to it, and sends the tablets' page there")
                                      .arg(may, diaChi ? QStringLiteral(" at ") + *diaChi : QString(), lyDo));
  if (baoLan)
    baoLan(ngon_ngu::dien(QStringLiteral("{0} became the store server. This computer now connects to it (its open tables are kept and sent over)."),
                          {may}));
  co_await datVai(QStringLiteral("khach"));
  if (!self) co_return;
  // Unless a role was chosen meanwhile, the tablets that still open this terminal go there.
  if (vai == QLatin1String("khach")) chuyenTablet(diaChi.value_or(QString()));
  dangNhuong_ = false;
}

TraLoiHttp QuanLyLan::traLoiChuyen(const YeuCauHttp& yc) const {
  const QString moi = diaChiMoi_.value_or(QString());
  const bool laTrang = yc.path == "/order" || yc.path.startsWith("/order/");
  if (!laTrang || moi.isEmpty()) return TraLoiHttp::json(404, Json{{"ma", "SAI"}, {"lyDo", "no such route"}});
  // Answered only to the page at this terminal's own address, as the server answered it.
  if (!duong_http::hostCuaMinh(yc))
    return TraLoiHttp::json(403, Json{{"ma", "CAM"}, {"lyDo", "Open the ordering page at the address shown on the store server"}});
  // The page itself is redirected, so a tablet that reloads ends up at the new server. Other
  // requests below /order/ come from a page already open and get a 409 with the new address in
  // diaChi instead.
  if (yc.method == "GET" && (yc.path == "/order" || yc.path == "/order/")) {
    TraLoiHttp r = TraLoiHttp::chu(303, ("The store server moved to " + moi).toUtf8());
    r.headers << qMakePair(QByteArray("Location"), moi.toUtf8());
    return r;
  }
  return TraLoiHttp::json(409, Json{{"ma", "DOI_MAY"},
                                    {"lyDo", st(QStringLiteral("The store server moved to ") + moi)},
                                    {"diaChi", st(moi)}});
}

// Takes three kinds of value. None switches forwarding off and frees the port. An empty text
// switches it on with the address still to come: chuyenBat_ remembers that, and timMayChu calls
// again once it has connected. An address starts the listener or, when one is running, changes
// where it points.
void QuanLyLan::chuyenTablet(std::optional<QString> diaChi) {
  chuyenBat_ = diaChi.has_value();
  if (!diaChi) {
    diaChiMoi_.reset();
    if (MayChuHttp* m = chuyen_) {
      chuyen_ = nullptr;
      m->dung();
      m->deleteLater();
    }
    return;
  }
  if (!diaChi->isEmpty()) diaChiMoi_ = *diaChi;
  // A running listener reads diaChiMoi_ at each request, so a new address needs no restart.
  if (chuyen_ || !diaChiMoi_) return;
  const QPointer<QuanLyLan> self(this);
  GioiHanHttp g;
  g.ketNoiToiDa = 64;
  g.ketNoiMoiMayToiDa = 8;
  g.danhChoMayMoi = 8;
  g.tuChoiMoToiDa = 8;
  g.ranhMs = 5'000;
  auto* m = new MayChuHttp([self](YeuCauHttp yc) { return xongNgay(self ? self->traLoiChuyen(yc) : TraLoiHttp::json(503, Json::object())); },
                           g, this);
  const auto& laNoiBo = pt_.laNoiBo ? pt_.laNoiBo : ky_lan::laDiaChiNoiBo;
  m->kiemDau = [laNoiBo](const YeuCauHttp& yc) -> std::optional<TraLoiHttp> {
    if (yc.peer.isNull() || !laNoiBo(yc.peer)) return TraLoiHttp::json(403, Json{{"ma", "CAM"}, {"lyDo", "local network only"}});
    return std::nullopt;
  };
  m->baoLoi = [](const QString&) {};
  try {
    m->nghe(pt_.diaChiMayChu, pt_.congMayChu);
  } catch (const LoiMayChuHttp& e) {
    // chuyen_ stays empty while diaChiMoi_ and chuyenBat_ are kept, so a later call tries the port
    // again.
    delete m;
    NhatKy::w(QStringLiteral("lan"), QStringLiteral("store server: the tablets' page cannot be sent on from port %1: %2")
                                        .arg(pt_.congMayChu)
                                        .arg(QString::fromUtf8(e.what())));
    return;
  }
  chuyen_ = m;
}

QCoro::Task<> QuanLyLan::lamKhach() {
  const QPointer<QuanLyLan> self(this);
  const quint64 the = the_;
  std::optional<QString> khoa = co_await khoaCuaQuan();
  if (!self || the_ != the) co_return;
  khoa_ = std::move(khoa);
  // Without a key there is no listener and no search. kiem asks for the key on its rounds and
  // comes back here through tatHet, so a key that arrives later is picked up.
  if (!khoa_) {
    TrangThaiLan t;
    t.thongBao = kKhongKhoa;
    dat(t);
    co_return;
  }
  co_await ngheMayChu();
  if (!self || the_ != the) co_return;
  co_await timMayChu();
}

// A listener for the current key: every accepted beacon becomes tinCuoi_, presences go to
// ngheCoMat. A failure to listen is ignored (the published and manual addresses still find the
// server; the other terminal of one number still hears this one).
QCoro::Task<> QuanLyLan::ngheMayChu() {
  const QPointer<QuanLyLan> self(this);
  (void)KyLan::hex(*khoa_);
  auto* dt = new DoTim(quan(), KyLan(*khoa_, pt_.clock), tuyChonDoTim(), this);
  doTim_ = dt;
  ngheKhac(dt);
  try {
    // Named before the wait, as in lamChu.
    std::function<void(const TinMayChuQuan&)> nghe = [self](const TinMayChuQuan& tin) {
      if (self) self->tinCuoi_ = tin;
    };
    auto batDau = dt->batDauNghe(std::move(nghe));
    co_await batDau;
  } catch (const std::exception&) {
  }
}

// Tries the known addresses in order: last beacon, published document, manual entry. The first
// that belongs to this store and accepts the key becomes the gate; if none does, the gate is
// cleared.
QCoro::Task<> QuanLyLan::timMayChu() {
  const QPointer<QuanLyLan> self(this);
  const quint64 the = the_;
  const auto conNguyen = [&] { return self && the_ == the; };
  const std::optional<Json> lan = co_await cauHinhLan();
  if (!conNguyen()) co_return;
  const std::optional<QString> tay = co_await docCaiDat(QStringLiteral("lan.ip_tay"));
  if (!conNguyen()) co_return;

  QList<QPair<QString, quint16>> ds;
  const auto them = [&ds](const QString& ip, qint64 port) {
    const QString a = ip.trimmed();
    if (a.isEmpty() || port <= 0 || port > 65535) return;
    // An address already in the list keeps its first port, so the port from a beacon wins over the
    // published one for the same address.
    for (const auto& c : ds)
      if (c.first == a) return;
    ds.append({a, quint16(port)});
  };
  if (tinCuoi_) them(tinCuoi_->ip, tinCuoi_->cong);
  std::optional<QString> ipTaiLieu;
  if (lan) {
    ipTaiLieu = doc_json::chuoi(*lan, "ip");
    if (ipTaiLieu) them(*ipTaiLieu, doc_json::soNguyenCat(*lan, "cong").value_or(pt_.congMayChu));
  }
  if (tay) them(*tay, pt_.congMayChu);
  // This terminal's own old publication is not a candidate.
  if (lan && ipTaiLieu && doc_json::soNguyenCat(*lan, "may") == soMay()) {
    const QString mine = ipTaiLieu->trimmed();
    // The old address may meanwhile belong to another terminal. A beacon from there with a
    // different number keeps it in the list.
    const bool fromBeacon = tinCuoi_ && tinCuoi_->ip == mine && tinCuoi_->may != soMay();
    if (!fromBeacon) ds.removeIf([&](const auto& c) { return c.first == mine; });
  }

  for (const auto& [ip, port] : ds) {
    const std::optional<Json> health = co_await cong_quan::hoiSucKhoe(ip, port, pt_.choSucKhoeMs);
    if (!conNguyen()) co_return;
    // The health answer names the store, so a server of another store on the same network is
    // passed over before a signed request is made.
    if (!health || doc_json::soNguyenCat(*health, "quan") != quan()) continue;
    auto khach = std::make_unique<KhachQuan>(ip, port, KyLan(*khoa_, pt_.clock), tenMay());
    khach->choMs = pt_.choKhachMs;
    auto gate = std::make_shared<CongMang>(std::move(khach));
    try {
      // A server can answer the health check and still refuse this terminal. One request through
      // the new gate finds that out before the gate is handed to the rest of the app.
      co_await gate->thayDoiTu(kPhienBanThu);
    } catch (const MatMayChuQuan& e) {
      gate->dong();
      if (!conNguyen()) co_return;
      TrangThaiLan t;
      t.diaChi = ip;
      t.coKhoa = true;
      t.thongBao = e.lyDo;
      dat(t);
      continue;
    }
    if (!conNguyen()) {
      gate->dong();
      co_return;
    }
    datCong(gate);
    ipMayChu_ = ip;
    congKetNoi_ = port;
    // With forwarding on, tablets follow this terminal to the server it has just found, even if
    // the address was unknown or different when it yielded.
    if (chuyenBat_) chuyenTablet(trangTablet(ip, port));
    loiLienTiep_ = 0;
    TrangThaiLan t;
    t.daNoi = true;
    t.diaChi = ip;
    t.mayChuQuan = doc_json::soNguyenCat(*health, "mayChuQuan");
    t.coKhoa = true;
    dat(t);
    co_return;
  }
  datCong(nullptr);
  ipMayChu_.reset();
  TrangThaiLan t;
  t.coKhoa = true;
  t.thongBao = ds.isEmpty() ? ngon_ngu::goc("No store server found on this network")
                            : ngon_ngu::goc("Store server not answering");
  dat(t);
}

QCoro::Task<> QuanLyLan::tatHet() {
  // Raised before anything is taken down, so coroutines of the old run that are still waiting stop
  // at their next check.
  ++the_;
  const QPointer<QuanLyLan> self(this);
  if (doTim_) {
    doTim_->dung();
    doTim_->deleteLater();
  }
  doTim_ = nullptr;
  tinCuoi_.reset();
  // The store and the server move to locals and the members are emptied before the first wait, so
  // a role started meanwhile does not have its own server stopped here.
  const std::shared_ptr<KhoBan> kho = std::move(kho_);
  kho_.reset();
  QPointer<MayChuQuan> mc = mayChu_;
  mayChu_ = nullptr;
  datCong(nullptr);
  ipMayChu_.reset();
  // The store's counters go on in this terminal's own numbering: kept here first, so that a
  // database that refuses them (a full disk) loses none.
  if (kho)
    for (auto it = kho->boDem().cbegin(); it != kho->boDem().cend(); ++it)
      if (it.value() > mocSo_.value(it.key(), 0)) mocSo_.insert(it.key(), it.value());
  const std::optional<qint64> loc = pt_.locationId ? pt_.locationId() : std::nullopt;
  const std::shared_ptr<AppDb> d = db();
  if (mc) {
    co_await mc->dung();
    // The manager is the server's parent and may have been deleted during the wait, taking the
    // server with it; the QPointer is then null.
    if (mc) mc->deleteLater();
  }
  if (!kho || !loc || !d) co_return;
  // Read again after the server has stopped, so numbers handed out while it was stopping are
  // written too.
  const QMap<QString, qint64> dem = kho->boDem();
  for (auto it = dem.cbegin(); it != dem.cend(); ++it) {
    // One try for each counter: a write that fails does not keep the others from being written.
    try {
      co_await d->datMocSoHoaDon(it.key(), *loc, it.value());
    } catch (const std::exception& e) {
      NhatKy::w(QStringLiteral("lan"), QStringLiteral("invoice counter %1 not written (%2): kept in memory")
                                           .arg(it.key(), QString::fromUtf8(e.what())));
    }
    if (!self) co_return;
  }
}

QCoro::Task<> QuanLyLan::kiem() {
  // A check can take longer than the timer interval, since it waits for the database and the
  // network. dangKiem_ drops the rounds that fall into that time.
  if (!daBatDau_ || dangKiem_) co_return;
  dangKiem_ = true;
  const QPointer<QuanLyLan> self(this);
  const quint64 the = the_;
  hetTrung();
  try {
    if (dung_) {
      if (!doTim_) co_await lamDung();  // its listener did not start (no key then)
    } else if (vai == QLatin1String("chu")) {
      const std::optional<Json> lan = co_await cauHinhLan();
      if (!self) co_return;
      if (the_ == the && lan) {
        const std::optional<qint64> may = doc_json::soNguyenCat(*lan, "may");
        const qint64 dk = doc_json::soNguyenCat(*lan, "dk").value_or(0);
        // The same rule as for beacons, applied to the published document: another terminal with a
        // later start time makes this one yield. A document without a start time counts as 0.
        if (may && *may != soMay() && dk > dk_) {
          const QString ip = doc_json::chuoi(*lan, "ip").value_or(QString());
          const qint64 port = doc_json::soNguyenCat(*lan, "cong").value_or(pt_.congMayChu);
          const QString moi = trangTablet(ip, port);
          // Named before the wait (GLOSSARY.md): a conditional in the awaited call's arguments
          // would be destroyed twice.
          std::optional<QString> dich;
          if (!moi.isEmpty()) dich = moi;
          const QString lyDo = QStringLiteral("the store's published document names it, started serving at %1, after this terminal (%2)")
                                   .arg(dk)
                                   .arg(dk_);
          auto nhuong = nhuongVai(QStringLiteral("POS ") + QString::number(*may), dich, lyDo);
          co_await nhuong;
          if (self) dangKiem_ = false;
          co_return;
        }
      }
      // What is missing decides the repair. Without mayChu_ the whole role starts again, with a
      // server but no gate only the broadcast does, and with both the status is merely refreshed.
      if (the_ == the && !mayChu_) {
        co_await apVai();
      } else if (the_ == the && !cong_) {
        co_await moPhat();  // serving, but its beacons did not start
      } else if (the_ == the) {
        // Starts from the current status, so the address, which is not set here, is kept.
        TrangThaiLan t = trangThai_;
        t.vai = QStringLiteral("chu");
        t.daNoi = true;
        t.mayChuQuan = soMay();
        t.soMay = mayChu_->soMayDangNoi();
        t.coKhoa = true;
        t.thongBao = mayChu_->loiCuoi;
        if (!t.thongBao && kho_) t.thongBao = kho_->thongBao();
        dat(t);
      }
    } else if (vai == QLatin1String("khach")) {
      const std::optional<QString> k = co_await khoaCuaQuan();
      if (!self) co_return;
      // The role changed while the key was being read; the new run looks after itself, so this
      // round does nothing.
      if (the_ != the) {
      } else if (!khoa_ || k != khoa_) {
        // The listener and the gate were built with the old key, so the whole run ends before the
        // client starts with the new one.
        co_await tatHet();
        if (self) co_await lamKhach();
      } else if (!cong_) {
        co_await timMayChu();
      } else if (ipMayChu_) {
        const std::optional<Json> h = co_await cong_quan::hoiSucKhoe(*ipMayChu_, congKetNoi_, pt_.choSucKhoeMs);
        if (!self) co_return;
        if (the_ == the) {
          if (h && doc_json::soNguyenCat(*h, "quan") == quan()) {
            loiLienTiep_ = 0;
            // The present server is healthy, but a beacon from the last 10 seconds names another
            // address. The search tries that address first and keeps to the order of timMayChu
            // after it.
            if (tinCuoi_ && tinCuoi_->ip != *ipMayChu_ && tinCuoi_->luc >= bayGio() - 10'000) co_await timMayChu();
          } else if (++loiLienTiep_ >= 2) {
            // One failed answer is tolerated. From loiLienTiep_ 0 the first failure gives 1 and
            // the gate stays; a second in a row gives 2 and drops it. A good answer in between
            // sets the count back to 0.
            datCong(nullptr);
            co_await timMayChu();
          }
        }
      }
    }
  } catch (const std::exception& e) {
    if (self) dat(loi(QString::fromUtf8(e.what())));
  }
  if (self) dangKiem_ = false;
}

QCoro::Task<> QuanLyLan::ghep(QString address, QString code, std::optional<quint16> port) {
  const QPointer<QuanLyLan> self(this);
  const QString a = address.trimmed();
  const KetQuaGhep kq = co_await cong_quan::ghepBangMa(a, code.trimmed(), port.value_or(pt_.congMayChu), pt_.choKhachMs);
  if (!self) co_return;
  // Checked before anything is stored, so a code from another store leaves the saved key and
  // address as they were. The error goes to the caller.
  if (kq.quan != quan())
    throw MatMayChuQuan(QStringLiteral("that store server belongs to another store (#") + QString::number(kq.quan) +
                        QStringLiteral(")"));
  const auto boc = pt_.boc ? pt_.boc : [](QString t) { return BaoMatWindows::boc(t); };
  const std::optional<QString> wrapped = boc(kq.khoa);
  if (!wrapped) throw MatMayChuQuan(QStringLiteral("the store LAN key could not be protected on this computer"));
  Json saved = Json::object();
  saved["khoa"] = st(*wrapped);
  // Stored beside the key because khoaCuaQuan compares it with the current store before using the
  // key.
  saved["quan"] = kq.quan;
  co_await ghiCaiDat(QStringLiteral("lan.khoa_ghep"), QString::fromStdString(saved.dump()));
  co_await ghiCaiDat(QStringLiteral("lan.ip_tay"), a);
  if (!self) co_return;
  // A client already has the right role but must restart its run to use the new key and address.
  // Another role goes through datVai, which also stores the change to khach.
  if (vai == QLatin1String("khach")) {
    co_await tatHet();
    if (self) co_await apVai();
  } else {
    co_await datVai(QStringLiteral("khach"));
  }
}

QCoro::Task<> QuanLyLan::datIpTay(QString address) {
  const QPointer<QuanLyLan> self(this);
  co_await ghiCaiDat(QStringLiteral("lan.ip_tay"), address.trimmed());
  // The address is saved in any role, but only a client searches by it, so a server goes on
  // undisturbed. A blank address is skipped when timMayChu builds its list.
  if (!self || vai != QLatin1String("khach")) co_return;
  co_await tatHet();
  if (self) co_await apVai();
}

QCoro::Task<> QuanLyLan::datPinTablet(std::optional<QString> pin) {
  const QPointer<QuanLyLan> self(this);
  const QString p = pin.value_or(QString()).trimmed();
  QString hash;
  // A blank PIN is stored as an empty text, which coPinTablet reads as no PIN set.
  if (!p.isEmpty()) {
    auto job = goi_mon_tablet::bamPinNen(p, pt_.lapPin);
    hash = co_await job;
    if (!self) co_return;
  }
  co_await ghiCaiDat(QStringLiteral("lan.pin_tablet"), hash);
  if (!self) co_return;
  // Called after the new value is stored, so a tablet that has to sign in again meets the new PIN.
  // tablet_ is a weak pointer and gives null when the service has ended.
  if (const std::shared_ptr<GoiMonTablet> tablet = tablet_.lock()) tablet->ketThucPhien();
}

// The tablet service of one run of the server role, over its table store; the sales screen's
// callbacks are read at each request, so a screen that comes or goes later is seen.
MayChuQuan::XuLyTablet QuanLyLan::taoTablet(std::shared_ptr<KhoBan> kho) {
  const QPointer<QuanLyLan> self(this);
  GoiMonTablet::InBep inBep = [self](qint64 ban, QStringList uids,
                                     QString ten) -> std::optional<QCoro::Task<std::optional<QString>>> {
    // The plain none, without a task, is for a LAN that has no sales screen to print from; with a
    // screen its task brings the result.
    if (!self || !self->inBepChoTablet) return std::nullopt;
    return self->inBepChoTablet(ban, std::move(uids), std::move(ten));
  };
  // The coroutines take what they use as parameters: a lambda's captures would not outlive it.
  GoiMonTablet::LayPin layPin = [self]() {
    return [](QPointer<QuanLyLan> ql) -> QCoro::Task<std::optional<QString>> {
      if (!ql) co_return std::nullopt;
      auto doc = ql->docCaiDat(QStringLiteral("lan.pin_tablet"));
      std::optional<QString> v = co_await doc;
      co_return v;
    }(self);
  };
  GoiMonTablet::LaySoDo laySoDo = [self]() -> Json {
    // Without a sales screen tablets get a plan of zero tables, and an empty menu below, instead
    // of an error.
    if (self && self->soDoTablet) return self->soDoTablet();
    return Json{{"soBan", 0}};
  };
  GoiMonTablet::LayThucDon layThucDon = [self]() -> QCoro::Task<QList<Json>> {
    if (self && self->thucDonTablet) return self->thucDonTablet();
    return []() -> QCoro::Task<QList<Json>> { co_return QList<Json>{}; }();
  };
  TuyChonTablet tc;
  tc.clock = pt_.clock;
  auto tablet = std::make_shared<GoiMonTablet>(std::move(inBep), std::move(kho), std::move(layPin), std::move(laySoDo),
                                               std::move(layThucDon), tc);
  // Only a weak pointer is kept here. The returned handler owns the service, so it ends with the
  // server that holds the handler.
  tablet_ = tablet;
  return [tablet](YeuCauHttp yc) { return tablet->xuLy(std::move(yc)); };
}

QCoro::Task<bool> QuanLyLan::coPinTablet() {
  co_return !(co_await docCaiDat(QStringLiteral("lan.pin_tablet"))).value_or(QString()).isEmpty();
}

QString QuanLyLan::moMaGhep() {
  QString code;
  // Drawn digit by digit as text, so leading zeros stay: 0, 0, 4, 2, 1, 7 gives 004217 and the
  // length is always six.
  for (int i = 0; i < 6; ++i) code += QChar(QLatin1Char('0' + char(QRandomGenerator::system()->bounded(10))));
  // A new code replaces the one before it, and its time starts anew.
  maGhep_ = code;
  hetHanGhep_ = bayGio() + kGhepMs;
  return code;
}

qint64 QuanLyLan::maGhepConGiay() const {
  const qint64 left = hetHanGhep_ - bayGio();
  // Rounds up, so a code that still works shows at least 1: 1 ms left gives (1 + 999) / 1000 = 1,
  // and 2500 ms gives 3. Once the time is over the result is 0 or below.
  return left <= 0 ? left / 1000 : (left + 999) / 1000;
}

std::optional<QString> QuanLyLan::maGhepDangMo() const {
  // At the exact end time the code is already closed, which agrees with the 0 from maGhepConGiay.
  // The server asks through the callback given in lamChu, so an expired code needs no timer to
  // remove it.
  if (maGhep_ && bayGio() < hetHanGhep_) return maGhep_;
  return std::nullopt;
}
