#pragma once
// The terminal's copy of the product pictures: one folder per business and store, filled one
// picture at a time with pauses, backing off when the server refuses.
#include <functional>
#include <optional>

#include <QByteArray>
#include <QSet>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "base/dong_ho.h"
#include "base/notifier.h"

class ApiClient;

// The result of one download run.
struct KetQuaAnh {
  int soDaTai = 0;    // pictures written
  int soConLai = 0;   // missing pictures left untried because the run stopped
  int soKhongCo = 0;  // pictures the server does not have
  bool biDung = false;  // the run stopped after refusals
  bool operator==(const KetQuaAnh&) const = default;
};

class AnhMon {
 public:
  enum class KqTai { ok, biChan, khongCo };
  static QString tenKq(KqTai k);

  using Cho = std::function<QCoro::Task<>(int ms)>;           // a wait that keeps the loop free
  using ThuMucGoc = std::function<QString()>;                 // the data folder

  explicit AnhMon(ApiClient& http, ThuMucGoc goc = {}, Clock clock = {}, Cho cho = {});

  // Opens (and creates) the picture folder of a store; the path.
  QCoro::Task<QString> mo(qint64 businessId, qint64 franchiseId);
  // The file name of a picture name: its last path piece, trimmed; none for "", "." and "..".
  // A piece with anything but ASCII letters, digits, ".", "_" and "-" is replaced by a hash.
  static std::optional<QString> tenSach(const std::optional<QString>& name);
  // The picture's file in the open folder (need not exist); none without a name or folder.
  std::optional<QString> tep(const QString& name) const;
  // Downloads the missing pictures of names; the number written. progress(done, total). A file
  // of the folder that is no whole picture (nguyenVen: cut short, emptied) is removed and counts
  // as missing.
  QCoro::Task<int> taiConThieu(qint64 businessId, qint64 franchiseId, QStringList names,
                               std::function<void(int, int)> progress = {});
  // Whether the bytes begin like a JPEG, PNG, GIF, WEBP or bitmap picture.
  static bool laAnh(const QByteArray& bytes);
  // Whether a picture of coDai bytes is whole: it begins as laAnh wants, holds at least 64 bytes
  // and ends as its format requires (JPEG's end marker, PNG's last chunk, GIF's trailer) or is as
  // long as it declares (WEBP, bitmap). dau: its first bytes (32 or all), duoi: its last kDuoiByte
  // (or all). A file cut short, emptied or overwritten at its head is not.
  static bool nguyenVen(const QByteArray& dau, const QByteArray& duoi, qint64 coDai);
  static bool nguyenVen(const QByteArray& bytes);
  static constexpr qint64 kDuoiByte = 1024;
  // One download into file; a body above kToiDaByte is dropped unread and gives khongCo, and so
  // does an answer that is no picture (a 200 that laAnh refuses, a redirect not followed) or no
  // whole one (nguyenVen): it is logged and skipped alone, while refusals (other statuses, no
  // answer) give biChan. A picture the server sent cut short is not asked for again in this run
  // of the program.
  QCoro::Task<KqTai> taiMot(QString name, QString file);

  const std::optional<KetQuaAnh>& ketQuaCuoi() const { return ketQuaCuoi_; }
  Notifier& soAnhMoi() { return soAnhMoi_; }
  bool dangTai() const { return dangTai_; }
  qint64 nghiDen() const { return nghiDen_; }

  static constexpr int kGianCachMs = 1000;
  static constexpr int kChoBiChanMs = 30000;
  static constexpr qint64 kNghiMs = 300000;
  static constexpr int kNhanMs = 20000;
  // A reply larger than this is no sane picture: it is dropped as it arrives and the picture
  // counts as one the server does not have.
  static constexpr qint64 kToiDaByte = 10LL * 1024 * 1024;

 private:
  ApiClient& http_;
  ThuMucGoc goc_;
  Clock clock_;
  Cho cho_;
  std::optional<QString> thuMuc_;
  std::optional<std::pair<qint64, qint64>> cap_;
  bool dangTai_ = false;
  qint64 nghiDen_ = 0;
  std::optional<KetQuaAnh> ketQuaCuoi_;
  QSet<QString> hongTuMayChu_;  // the file names of pictures the server sent cut short
  Notifier soAnhMoi_;
};
