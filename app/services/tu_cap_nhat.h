#pragma once
// Self-update: the version feed, the resumable download of the installer and its hand-off.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include "base/notifier.h"

class ApiClient;
class QNetworkAccessManager;

// One published version, as the feed describes it.
struct BanCapNhat {
  QString phienBan;
  QString duongDan;
  QString bam;            // lower-case hex SHA-256 of the installer
  qint64 kichThuoc = 0;   // bytes; 0 when unknown
  QString ghiChu;
  QStringList duongDanPhu;
  QString banToiThieu;

  // The minimum version is newer than the running one.
  bool batBuoc() const;
  // Download addresses in the order they are tried.
  QStringList noiTai() const;
  // The record of a feed object; none without a version, an address or a digest, or with a
  // version that holds anything but [0-9A-Za-z.+-] (it becomes part of a file name).
  static std::optional<BanCapNhat> doc(const QByteArray& jsonObject);
};

class TuCapNhat : public QObject {
  Q_OBJECT
 public:
  // Waits the given milliseconds between download tries; a test records and skips them.
  using Cho = std::function<QCoro::Task<>(int ms)>;

  // http: the back-end client (not owned), used for the feed only, which goes through its
  // request steps (token only to the back end's origin, its time-outs, its 401 hook).
  // thuMuc: the private folder of the downloads. thoat: the orderly quit, run once the
  // installer has started.
  TuCapNhat(ApiClient* http, QString thuMuc, std::function<void()> thoat, QObject* parent = nullptr);

  // The per-user folder of downloaded installers, inside the application-support folder.
  static QString thuMucMacDinh();

  // -1 idle or failed, 0..100 downloading, 100 ready.
  Notifier tienDo;
  // Between download tries; real timers unless replaced.
  Cho cho;
  // Starts the installer file detached; the platform's installer unless replaced.
  std::function<bool(QString)> chayTrinhCai;
  // Why the last download gave up ("" when it did not).
  QString lyDoThatBai() const { return lyDo_; }
  // Its kind: none, its file did not match the checksum (the server offers another file), or
  // anything else (the network, the disk, no usable address).
  enum class LoiTai { khong, khac, saiBam };
  LoiTai loiTai() const { return loiTai_; }
  // When the last download gave up because this terminal's disk refused its file: whether the
  // disk is full (else the folder cannot be written). Such a download is not tried again, and
  // the part written goes.
  std::optional<bool> loiDia() const { return loiDia_; }

  // What the feed said: whether it answered at all (an unreachable or unreadable feed tells
  // nothing of what is offered), and the newer version it offers. Never raises.
  struct KetQuaKiemTra {
    bool traLoi = false;
    std::optional<BanCapNhat> ban;
  };
  QCoro::Task<KetQuaKiemTra> hoiBan();
  // The newer version of the feed, or none. Never raises.
  QCoro::Task<std::optional<BanCapNhat>> kiemTra();
  // The verified installer of that version, or none; one download per version at a time.
  QCoro::Task<std::optional<QString>> tai(BanCapNhat ban);
  // Starts the installer; when it started, runs the orderly quit and gives true. The version
  // handed off is kept on disk first (banGiaoChuaCai reads it at the next start); when that
  // record cannot be written nothing is started and the answer is false.
  QCoro::Task<bool> caiVaThoat(QString file);
  // The version last handed to the installer while the program that handed it off still runs:
  // that installation did not take (refused, or the package failed). None when nothing was
  // handed off, when that version or a newer one runs now, or when another version was
  // installed since (the record then goes).
  std::optional<QString> banGiaoChuaCai();
  // That hand-off's failure was said already (ghiDaBao): a later start says it no more.
  bool daBaoBanGiao();
  void ghiDaBao();
  // Forgets the last hand-off (its version is no longer offered).
  void quenBanGiao();

  static int soSanh(const QString& version);
  // 1, 0 or -1: a is newer than, the same as or older than b, compared as soSanh does.
  static int soSanh(const QString& a, const QString& b);
  static bool moiHon(const QString& version) { return soSanh(version) > 0; }
  // An address this updater may fetch: https, or any http(s) while the server in force is a
  // custom one on a private address.
  static bool diaChiDuocPhep(const QString& url);

  QString tepCaiDat(const QString& version) const;
  // The record of the last hand-off: the version's text.
  QString tepBanGiao() const;

 private:
  QCoro::Task<std::optional<QString>> taiNoiBo(BanCapNhat ban);
  QCoro::Task<> taiMotLuot(QNetworkAccessManager* nam, QString url, qint64 size, QString part);
  void baoTienDo(qint64 received, qint64 total);
  bool chuanBiThuMuc() const;

  ApiClient* http_;
  QString thuMuc_;
  std::function<void()> thoat_;
  std::optional<QFuture<std::optional<QString>>> dangTai_;
  QString banDangTai_;
  quint64 luotTai_ = 0;
  QString lyDo_;
  LoiTai loiTai_ = LoiTai::khong;
  std::optional<bool> loiDia_;
  bool daBao_ = false;  // the record read last says "told"
};
