#pragma once
// The signed-in user of this terminal: token (kept protected), business, location, store and
// terminal numbers, names, chain code, permission and role sets, and the offline password.
// Stored in the preferences store; the signed-in flags are never stored.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include "base/dong_ho.h"

class PrefStore;

class Session {
 public:
  static constexpr qint64 kOfflineWindowMs = 604800LL * 1000;
  // A stored time further ahead than this counts as expired (clock set back, edited file).
  static constexpr qint64 kFutureSlackMs = 5LL * 60 * 1000;
  static constexpr int kHashRounds = 50000;

  explicit Session(PrefStore& prefs, Clock clock = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Fills the fields from the preferences store. A store error is logged and leaves an
  // empty session.
  QCoro::Task<> load();
  // Records a sign-in: token (protected), ids, store. A token that cannot be sealed (its key
  // file cannot be written) holds for this run only: the disk's state is told (ghi_dia::kPhien)
  // and the disk's catch-up seals and stores it once it can.
  QCoro::Task<> save(qint64 businessId, std::optional<qint64> franchiseId, qint64 locationId,
                     std::optional<qint64> posNo, std::optional<QString> storeName, QString token, qint64 userId);
  // Each value that is given replaces the stored one; the location is the store's own (its
  // sales are booked there).
  QCoro::Task<> setStore(std::optional<qint64> franchiseId, std::optional<qint64> posNo,
                         std::optional<QString> storeName, std::optional<qint64> locationId = std::nullopt);
  QCoro::Task<> luuQuyen(QStringList permissions, std::optional<QStringList> roles = std::nullopt);
  QCoro::Task<> luuTenNhanVien(std::optional<QString> name);
  QCoro::Task<> luuMaChuoi(QString code);
  QCoro::Task<> luuTenDangNhap(QString name);
  // Why a session ended, for the sign-in screen that follows it: the back end refused the token,
  // the user signed out (the lock page's "Sign in as another user"), or the session was closed
  // ("End Session").
  enum class HetPhien { tuChoi, dangXuat, ketCa };
  // Signed out; viSao (none: nothing to tell, as at a start) is kept until the next sign-in.
  void khoaMay(std::optional<HetPhien> viSao = std::nullopt);
  const std::optional<HetPhien>& viSaoHetPhien() const { return hetPhien_; }

  // Offline password: the password of the last online sign-in, valid for 7 days.
  QCoro::Task<> luuMatKhauOffline(QString password);
  QCoro::Task<bool> kiemMatKhauOffline(QString password);
  QCoro::Task<bool> coMatKhauOffline();
  QCoro::Task<bool> matKhauOfflineConHan();
  std::optional<int> ngayConOffline() const;
  // The stored hash form: SHA-256 of salt text + ":" + password, 50,000 times, Base64.
  static QString bam(const QString& password, const QString& salt);

  const std::optional<QString>& token() const { return token_; }
  std::optional<qint64> businessId() const { return businessId_; }
  std::optional<qint64> locationId() const { return locationId_; }
  std::optional<qint64> userId() const { return userId_; }
  std::optional<qint64> franchiseId() const { return franchiseId_; }
  std::optional<qint64> posNo() const { return posNo_; }
  const std::optional<QString>& tenQuan() const { return tenQuan_; }
  const std::optional<QString>& tenDangNhap() const { return tenDangNhap_; }
  const std::optional<QString>& maChuoi() const { return maChuoi_; }
  const std::optional<QString>& tenNhanVien() const { return tenNhanVien_; }
  const QSet<QString>& quyen() const { return quyen_; }
  const QSet<QString>& vaiTro() const { return vaiTro_; }
  std::optional<qint64> mkBamLuc() const { return mkBamLuc_; }
  bool daDangNhap() const { return daDangNhap_; }
  bool offline() const { return offline_; }
  void setDaDangNhap(bool on) {
    daDangNhap_ = on;
    if (on) hetPhien_.reset();
  }
  void setOffline(bool on) { offline_ = on; }

  QString nhanVien() const;
  QString nhanVienInDuoc() const;
  bool laQuanLy() const;
  bool duocDung(const QString& permission) const;
  QString sessionKey() const;

 private:
  QCoro::Task<std::optional<QString>> docToken();
  // bao: a token not sealed is told (a try again of the catch-up stays quiet).
  QCoro::Task<> ghiToken(QString token, bool bao);
  QCoro::Task<> loadFields();
  void clear();
  qint64 now() const;
  bool windowOpen(qint64 storedMs) const;

  PrefStore& prefs_;
  Clock clock_;
  std::optional<QString> token_;
  std::optional<qint64> businessId_, locationId_, userId_, franchiseId_, posNo_, mkBamLuc_;
  std::optional<QString> tenQuan_, tenDangNhap_, maChuoi_, tenNhanVien_;
  QSet<QString> quyen_, vaiTro_;
  bool daDangNhap_ = false;
  bool offline_ = false;
  std::optional<HetPhien> hetPhien_;
};
