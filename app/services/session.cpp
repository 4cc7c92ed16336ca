/*
 * Holds the signed-in user's data in memory, backed by the preferences store, and answers
 * questions about names, roles and the offline password. load reads the fields back, and the save
 * and luu methods update both the store and memory. The token takes its own path: docToken opens
 * the sealed value, and ghiToken seals and writes it or, when sealing fails, registers a retry
 * with ghi_dia. The offline password is kept as salt, hash and time, and a check needs all three.
 * Signed-in state, offline state and the reason a session ended stay in memory only.
 */
#include "services/session.h"

#include <cmath>
#include <cstring>

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include "api/config.h"
#include "base/chay_nen.h"
#include "base/ghi_dia.h"
#include "base/luong_nen.h"
#include "services/bao_mat_windows.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#ifndef _WIN32
#include "platform/bao_ve_du_lieu.h"
#endif

namespace {

// Sealed and clear tokens have separate keys, so docToken knows which form it has read.
const QString kTokenDp = QStringLiteral("device_token_dp");
const QString kTokenPlain = QStringLiteral("device_token");
const QString kSalt = QStringLiteral("mk_muoi");
const QString kHash = QStringLiteral("mk_bam");
const QString kHashAt = QStringLiteral("mk_bam_luc");

// Pieces are trimmed, and blanks and duplicates drop out: "a, ,b,a" gives a and b. No text gives
// an empty set.
QSet<QString> splitSet(const std::optional<QString>& text) {
  QSet<QString> out;
  if (!text) return out;
  for (const QString& piece : text->split(',')) {
    const QString p = piece.trimmed();
    if (!p.isEmpty()) out.insert(p);
  }
  return out;
}

// A set holding just an empty string would not count as empty in duocDung and laQuanLy, yet would
// come back empty from splitSet after a restart.
QSet<QString> nonEmpty(const QStringList& list) {
  QSet<QString> out;
  for (const QString& s : list)
    if (!s.isEmpty()) out.insert(s);
  return out;
}

// The dash keeps a missing number apart from a real 0 in the log.
QString idText(std::optional<qint64> v) { return v ? QString::number(*v) : QStringLiteral("-"); }
}  // namespace

Session::Session(PrefStore& prefs, Clock clock) : prefs_(prefs), clock_(std::move(clock)) {}

qint64 Session::now() const { return dong_ho::bayGio(clock_); }

QCoro::Task<> Session::load() {
  try {
    co_await loadFields();
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("auth"), QStringLiteral("session load failed: ") + QString::fromUtf8(e.what()));
    // loadFields may stop halfway, so everything is dropped rather than leaving, say, a token
    // without its ids.
    clear();
  } catch (...) {
    NhatKy::e(QStringLiteral("auth"), QStringLiteral("session load failed"));
    clear();
  }
}

// Leaves daDangNhap_, offline_ and hetPhien_ as they are, because loadFields does not fill them
// either.
void Session::clear() {
  token_.reset();
  businessId_.reset();
  locationId_.reset();
  userId_.reset();
  franchiseId_.reset();
  posNo_.reset();
  mkBamLuc_.reset();
  tenQuan_.reset();
  tenDangNhap_.reset();
  maChuoi_.reset();
  tenNhanVien_.reset();
  quyen_.clear();
  vaiTro_.clear();
}

QCoro::Task<> Session::loadFields() {
  mkBamLuc_ = co_await prefs_.getInt(kHashAt);
  token_ = co_await docToken();
  businessId_ = co_await prefs_.getInt(QStringLiteral("business_id"));
  locationId_ = co_await prefs_.getInt(QStringLiteral("location_id"));
  userId_ = co_await prefs_.getInt(QStringLiteral("user_id"));
  franchiseId_ = co_await prefs_.getInt(QStringLiteral("franchise_id"));
  posNo_ = co_await prefs_.getInt(QStringLiteral("pos_no"));
  tenQuan_ = co_await prefs_.getString(QStringLiteral("ten_quan"));
  tenDangNhap_ = co_await prefs_.getString(QStringLiteral("ten_dang_nhap"));
  const auto code = co_await prefs_.getString(QStringLiteral("ma_chuoi"));
  if (code) {
    const QString normal = Config::chuanMa(*code);
    // The normalised code is written back only when it differs, so later loads find it in order
    // and skip the write.
    if (normal != *code) co_await prefs_.setString(QStringLiteral("ma_chuoi"), normal);
    maChuoi_ = normal;
  } else {
    maChuoi_.reset();
  }
  tenNhanVien_ = co_await prefs_.getString(QStringLiteral("ten_nhan_vien"));
  quyen_ = splitSet(co_await prefs_.getString(QStringLiteral("quyen_pos")));
  vaiTro_ = splitSet(co_await prefs_.getString(QStringLiteral("vai_tro_pos")));
}

QCoro::Task<std::optional<QString>> Session::docToken() {
  const auto sealed = co_await prefs_.getString(kTokenDp);
  if (sealed && !sealed->isEmpty()) {
    const auto open = BaoMatWindows::moBoc(*sealed);
    if (open && !open->isEmpty()) co_return open;
  }
  // Unreadable here (another machine or user, damaged): drop it.
  if (sealed) co_await prefs_.remove(kTokenDp);
  const auto plain = co_await prefs_.getString(kTokenPlain);
  if (!plain || plain->isEmpty()) co_return std::nullopt;
  // A token of an older version, kept in the clear: move it to the protected key.
  const auto protectedToken = BaoMatWindows::boc(*plain);
  // The clear copy goes only after the sealed one is stored, so a failure between the two steps
  // still leaves a readable token. If sealing fails, the clear copy stays and the next load tries
  // again.
  if (protectedToken) {
    co_await prefs_.setString(kTokenDp, *protectedToken);
    co_await prefs_.remove(kTokenPlain);
  }
  co_return plain;
}

// Stores the token sealed, or not at all: it is never written in the clear. It does not set
// token_, which is left to save.
QCoro::Task<> Session::ghiToken(QString token, bool bao) {
  const auto protectedToken = BaoMatWindows::boc(token);
  if (!protectedToken) {
    // Not sealed (its key file cannot be written): kept in memory for this run only. Told (the
    // red bar says the sign-in is not kept), and sealed again by the disk's catch-up while it is
    // the session's.
    if (!bao) co_return;
    // Stays 0 on Windows, where no error number is read, so the message there carries no system
    // text.
    int loi = 0;
#ifndef _WIN32
    loi = bao_ve_du_lieu::loiGhiKhoa();
#endif
    NhatKy::w(QStringLiteral("auth"), QStringLiteral("the session token is not sealed (its key file cannot be written): "
                                                     "kept for this run only, sealed again once the disk takes it"));
    ghi_dia::baoLoi(ghi_dia::kPhien, ghi_dia::hetCho(loi),
                    loi > 1 ? QStringLiteral("the key file of the sign-in cannot be written: ") + QString::fromLocal8Bit(strerror(loi))
                            : QStringLiteral("the key file of the sign-in cannot be written"));
    // The retry keeps its own copy of the token and compares it with the current one. If another
    // sign-in or a clear has replaced it meanwhile, the retry does nothing instead of storing an
    // outdated token.
    ghi_dia::datThuLai(ghi_dia::kPhien, this, [this, token] {
      if (token_ == token) app::chayNen(ghiToken(token, false));
    });
    co_return;
  }
  co_await prefs_.setString(kTokenDp, *protectedToken);
  co_await prefs_.remove(kTokenPlain);
  // The token is on disk now, so a retry left from an earlier failure must not run again.
  ghi_dia::boThuLai(this, ghi_dia::kPhien);
  ghi_dia::baoDuoc(ghi_dia::kPhien);
}

// A pending retry holds this, so it has to be withdrawn before the object goes away.
Session::~Session() { ghi_dia::boThuLai(this); }

QCoro::Task<> Session::save(qint64 businessId, std::optional<qint64> franchiseId, qint64 locationId,
                            std::optional<qint64> posNo, std::optional<QString> storeName, QString token,
                            qint64 userId) {
  co_await ghiToken(token, true);
  co_await prefs_.setInt(QStringLiteral("business_id"), businessId);
  co_await prefs_.setInt(QStringLiteral("location_id"), locationId);
  co_await prefs_.setInt(QStringLiteral("user_id"), userId);
  // Memory follows the writes: if one of those above throws, these four fields keep their previous
  // values.
  token_ = token;
  businessId_ = businessId;
  locationId_ = locationId;
  userId_ = userId;
  co_await setStore(franchiseId, posNo, storeName);
  NhatKy::i(QStringLiteral("auth"), QStringLiteral("signed in: business=%1 location=%2 user=%3 store=%4 pos=%5")
                                        .arg(businessId)
                                        .arg(locationId)
                                        .arg(userId)
                                        .arg(idText(franchiseId), idText(posNo)));
}

QCoro::Task<> Session::setStore(std::optional<qint64> franchiseId, std::optional<qint64> posNo,
                                std::optional<QString> storeName, std::optional<qint64> locationId) {
  if (locationId) {
    co_await prefs_.setInt(QStringLiteral("location_id"), *locationId);
    locationId_ = locationId;
  }
  if (franchiseId) {
    co_await prefs_.setInt(QStringLiteral("franchise_id"), *franchiseId);
    franchiseId_ = franchiseId;
  }
  if (storeName) {
    // A blank name counts as not given and leaves the stored one in place.
    const QString name = storeName->trimmed();
    if (!name.isEmpty()) {
      co_await prefs_.setString(QStringLiteral("ten_quan"), name);
      tenQuan_ = name;
    }
  }
  if (posNo) {
    co_await prefs_.setInt(QStringLiteral("pos_no"), *posNo);
    posNo_ = posNo;
  }
}

QCoro::Task<> Session::luuQuyen(QStringList permissions, std::optional<QStringList> roles) {
  const QSet<QString> p = nonEmpty(permissions);
  // Set before the write, so the new permissions apply at once, even while the store is still
  // busy.
  quyen_ = p;
  co_await prefs_.setString(QStringLiteral("quyen_pos"), QStringList(p.begin(), p.end()).join(','));
  // None leaves the roles untouched, whereas an empty list clears them.
  if (roles) {
    const QSet<QString> r = nonEmpty(*roles);
    vaiTro_ = r;
    co_await prefs_.setString(QStringLiteral("vai_tro_pos"), QStringList(r.begin(), r.end()).join(','));
  }
}

QCoro::Task<> Session::luuTenNhanVien(std::optional<QString> name) {
  // A missing or blank name removes the stored one, and nhanVien then falls back to the login
  // name.
  const QString n = name ? name->trimmed() : QString();
  if (!n.isEmpty()) {
    co_await prefs_.setString(QStringLiteral("ten_nhan_vien"), n);
    tenNhanVien_ = n;
  } else {
    co_await prefs_.remove(QStringLiteral("ten_nhan_vien"));
    tenNhanVien_.reset();
  }
}

QCoro::Task<> Session::luuMaChuoi(QString code) {
  co_await prefs_.setString(QStringLiteral("ma_chuoi"), code);
  maChuoi_ = code;
}

QCoro::Task<> Session::luuTenDangNhap(QString name) {
  co_await prefs_.setString(QStringLiteral("ten_dang_nhap"), name);
  tenDangNhap_ = name;
}

// Only the signed-in flag and the reason change. Token, ids and the offline password remain, and a
// call without a reason erases an earlier one.
void Session::khoaMay(std::optional<HetPhien> viSao) {
  daDangNhap_ = false;
  hetPhien_ = viSao;
  NhatKy::i(QStringLiteral("auth"), QStringLiteral("locked"));
}

QString Session::bam(const QString& password, const QString& salt) {
  // The first round hashes the joined text, each later one the 32 raw bytes before it; only the
  // final digest becomes Base64. Changing the separator, the encoding or the round count makes
  // stored hashes stop matching.
  QByteArray bytes = (salt + QLatin1Char(':') + password).toUtf8();
  for (int i = 0; i < kHashRounds; ++i) bytes = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  return QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<> Session::luuMatKhauOffline(QString password) {
  QByteArray raw(8, '\0');
  for (auto& b : raw) b = char(QRandomGenerator::system()->bounded(256));
  // Eight random bytes become 12 characters of Base64. It is this text, not the raw bytes, that is
  // stored and fed to bam, so both sides hash the same input.
  const QString salt = QString::fromLatin1(raw.toBase64());
  co_await prefs_.setString(kSalt, salt);
  // The many rounds run on a pool thread so that the awaiting thread stays free. bam is static and
  // gets copies, so the job does not touch the session.
  auto job = QtConcurrent::run(app::luongNen(), &Session::bam, password, salt);
  const QString hash = co_await job;
  co_await prefs_.setString(kHash, hash);
  const qint64 at = now();
  mkBamLuc_ = at;
  co_await prefs_.setInt(kHashAt, at);
}

bool Session::windowOpen(qint64 storedMs) const {
  const qint64 t = now();
  // A time exactly 7 days old is already closed, while one exactly 5 minutes ahead is still open.
  // Stored 3 days ago passes; stored 6 minutes ahead fails.
  return t - storedMs < kOfflineWindowMs && storedMs - t <= kFutureSlackMs;
}

QCoro::Task<bool> Session::matKhauOfflineConHan() {
  const auto at = co_await prefs_.getInt(kHashAt);
  co_return at && windowOpen(*at);
}

QCoro::Task<bool> Session::kiemMatKhauOffline(QString password) {
  const auto salt = co_await prefs_.getString(kSalt);
  const auto hash = co_await prefs_.getString(kHash);
  if (!salt || !hash || hash->isEmpty()) co_return false;
  // The expiry test comes before the hashing, so an expired password is refused without the cost
  // of the rounds.
  if (!(co_await matKhauOfflineConHan())) co_return false;
  auto job = QtConcurrent::run(app::luongNen(), &Session::bam, password, *salt);
  const QString typed = co_await job;
  co_return typed == *hash;
}

QCoro::Task<bool> Session::coMatKhauOffline() {
  const auto hash = co_await prefs_.getString(kHash);
  if (!hash || hash->isEmpty()) co_return false;
  co_return co_await matKhauOfflineConHan();
}

// Works from the time held in memory, so it needs no await. None means no offline password time is
// known; 0 means the window is closed.
std::optional<int> Session::ngayConOffline() const {
  if (!mkBamLuc_) return std::nullopt;
  // This also catches a time too far ahead, for which the subtraction below would give more than 7
  // days.
  if (!windowOpen(*mkBamLuc_)) return 0;
  const qint64 left = *mkBamLuc_ + kOfflineWindowMs - now();
  if (left <= 0) return 0;
  const qint64 hours = left / (3600LL * 1000);
  // Rounds whole hours up to days: 25 hours give 48 / 24 = 2, and 24 hours give 47 / 24 = 1.
  return int((hours + 23) / 24);
}

// Takes the first that is not blank: staff name, login name, then the user id as "NV 12", or "NV
// ?" without an id.
QString Session::nhanVien() const {
  const QString staff = tenNhanVien_ ? tenNhanVien_->trimmed() : QString();
  if (!staff.isEmpty()) return staff;
  const QString login = tenDangNhap_ ? tenDangNhap_->trimmed() : QString();
  if (!login.isEmpty()) return login;
  return QStringLiteral("NV ") + (userId_ ? QString::number(*userId_) : QStringLiteral("?"));
}

QString Session::nhanVienInDuoc() const {
  const QString name = nhanVien();
  // Characters from 256 up fall outside Latin-1: "Lê" passes (ê is 234), "Nguyễn" does not (ễ is
  // 7877) and gives way to the login name. The login name itself is not tested, and without one
  // the original name is returned.
  bool latin1 = true;
  for (QChar c : name)
    if (c.unicode() >= 256) latin1 = false;
  if (latin1) return name;
  const QString login = tenDangNhap_ ? tenDangNhap_->trimmed() : QString();
  return login.isEmpty() ? name : login;
}

// An empty role set counts as manager; once there are roles, "quan_ly" must be among them.
bool Session::laQuanLy() const { return vaiTro_.isEmpty() || vaiTro_.contains(QStringLiteral("quan_ly")); }

bool Session::duocDung(const QString& permission) const {
  // An empty set permits every action, so the lookup matters only once permissions are recorded.
  return quyen_.isEmpty() || quyen_.contains(permission);
}

QString Session::sessionKey() const {
  // Missing ids count as 0, so user 12 of business 3 hashes "12:3". The token plays no part, and a
  // new sign-in of the same user keeps the key.
  const QString text = QString::number(userId_.value_or(0)) + ':' + QString::number(businessId_.value_or(0));
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex()).left(16);
}
