#pragma once
// The per-terminal table sync: keeps the tables open on this terminal in step with the store
// server's table store through the current gate (CongQuan). It pushes tables changed here with
// the version they started from (the store merges three ways), pulls what changed on the store
// and merges it into unsent local changes, queues the closes of paid tables until the store has
// them, and asks for payment locks, invoice numbers and kitchen claims. Its bookkeeping lives in
// the local setting "lan.dong_bo", so a restart or a lost store server loses nothing.
//
// It reaches the sales screen only through its callbacks and never raises an unreachable store
// (MatMayChuQuan) to its callers: the sync goes offline (ngoaiTuyen), keeps the message as the
// last error, and calls that return a value return none.
//
// Beyond the plain sync:
// - A push whose answer was lost (the store unreachable after sending) is sent again first, with
//   the same base, state and write id, before any newer state of that table: the store answers
//   it with its first result when it took it, so a change is never counted twice.
// - A push refused because the store no longer holds its base ("MAT_GOC", after a restart of the
//   store server) is merged here against that base, which this terminal keeps, into the table
//   the store answered, and sent again from it: a line removed here never comes back.
// - day() waits for the push under way of the table and then its own one when asked through
//   dayVaCho (kitchen claims, moves, merges and the payment lock use it), so a claim or a lock
//   check is judged against the table as it is here now.
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "lan/cong_quan.h"

class AppDb;

// Reads and writes the text of "lan.dong_bo".
struct LuuDongBo {
  std::function<QCoro::Task<std::optional<QString>>()> doc;
  std::function<QCoro::Task<>(QString)> ghi;
};

namespace dong_bo_lan {
inline constexpr const char* kKhoa = "lan.dong_bo";
// The setting in the local database.
LuuDongBo luuCsdl(std::shared_ptr<AppDb> db);
}  // namespace dong_bo_lan

class DongBoBan : public QObject {
  Q_OBJECT

 public:
  struct PhuThuoc {
    // Show and store a state, or clear the table (none).
    std::function<void(qint64, std::optional<Json>)> apBan;
    std::function<QSet<qint64>()> banMoTrenMay;
    std::function<void(QString)> baoLan;
    // The local state of a table, none when it is not open here.
    std::function<std::optional<Json>(qint64)> docBan;
    LuuDongBo luu;
    std::function<QString()> uuidMoi;  // none: a random version-4 UUID
    Clock clock;
  };

  DongBoBan(std::shared_ptr<CongQuan> cong, PhuThuoc phuThuoc, QObject* parent = nullptr);
  ~DongBoBan() override;

  // The current gate; the sales screen replaces it when the LAN manager's gate changes.
  std::shared_ptr<CongQuan> cong;

  QCoro::Task<> nap();
  QCoro::Task<> day(qint64 soBan);
  // day, then waits until no push of the table is under way.
  QCoro::Task<> dayVaCho(qint64 soBan);
  QCoro::Task<> dayHet();
  QCoro::Task<> keo();
  QCoro::Task<std::optional<KetQuaGhi>> khoa(qint64 soBan);
  QCoro::Task<> moKhoa(qint64 soBan);
  QCoro::Task<> dong(qint64 soBan, QString uuid, std::optional<Json> daTinh, QString lyDo,
                     std::optional<QString> maHoaDon = {});
  QCoro::Task<std::optional<KetQuaGhi>> chuyen(qint64 tu, qint64 den);
  QCoro::Task<std::optional<KetQuaGhi>> gop(qint64 tu, qint64 vao);
  QCoro::Task<std::optional<QString>> capSo(QString ngay);
  QCoro::Task<std::optional<KhoangBep>> giuLuotBep(qint64 soBan, KhoangBep yeuCau);
  QCoro::Task<> traLuotBep(qint64 soBan, KhoangBep daGiu);

  int soChuaLen() const { return int(chuaLen_.size() + choDong_.size()); }
  bool ngoaiTuyen = false;
  std::optional<QString> loiCuoi;

  // Read by tests and the status views.
  const std::optional<QString>& maKho() const { return maKho_; }
  qint64 moc() const { return moc_; }
  bool coGoc(qint64 soBan) const { return goc_.contains(soBan); }
  std::optional<qint64> phienBanGoc(qint64 soBan) const;
  const QSet<qint64>& chuaLen() const { return chuaLen_; }
  const QList<Json>& choDong() const { return choDong_; }
  // No pull, push or close of a paid table under way.
  bool ranh() const { return !dangKeo_ && dangDay_.isEmpty() && !dangGuiDong_; }

 signals:
  void daDayXong(qint64 soBan);

 private:
  struct Goc {
    qint64 pb = 0;
    Json s;
  };
  // A push sent without an answer: sent again as it was before anything newer.
  struct ChoXacNhan {
    std::optional<qint64> pb;
    Json s;
    QString maGhi;
  };

  qint64 bayGio() const { return dong_ho::bayGio(pt_.clock); }
  std::optional<Json> docBan(qint64 so) const;
  void apBan(qint64 so, std::optional<Json> s);
  void bao(const QString& text);
  bool ban(qint64 so) const;
  bool xemMaKho(const std::optional<QString>& mk);
  void luu();
  void datGoc(const BanQuan& b);
  bool coChoDong(qint64 so, const QString& uuid) const;
  // A move (gop false) or merge of table tu onto dich: tu pushed (for a merge dich too), then
  // sent with the session uuid tu then has under a new write id, and the answer applied. None
  // when tu is not here or the store server cannot be reached.
  QCoro::Task<std::optional<KetQuaGhi>> ghiDoiBan(qint64 tu, qint64 dich, bool gop);
  // The answer to a move or merge of table tu: online again; when taken, tu is no longer ours to
  // push and the table the server returns becomes the base.
  void nhanDoiBan(qint64 tu, const KetQuaGhi& kq);

  QCoro::Task<> xuLyKetQua(qint64 so, Json sent, std::optional<Goc> base, KetQuaGhi kq);
  QCoro::Task<> banDaDong(qint64 so, Json sent, std::optional<Goc> base, QString lyDo, std::optional<qint64> denBan,
                          std::optional<Json> daTinhSl);
  void baoXungDot(qint64 so, const QStringList& msgs);
  QCoro::Task<> guiChoDong();
  Json taiLieu() const;

  PhuThuoc pt_;
  std::optional<QString> maKho_;
  qint64 moc_ = 0;
  QMap<qint64, Goc> goc_;
  QSet<qint64> chuaLen_;
  QList<Json> choDong_;
  QMap<qint64, ChoXacNhan> choXacNhan_;
  QSet<qint64> dangDay_;
  QSet<qint64> dayLai_;
  QSet<qint64> daBaoKhoa_;
  bool dangKeo_ = false;
  bool dangGuiDong_ = false;
  QString vanBanLuu_;
};
