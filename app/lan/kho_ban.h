#pragma once
// The store server's table store: every open table of the store with its version, the last
// versions of each table (for three-way merges), payment locks, the tombstones of closed
// sessions (48 hours), the store-wide invoice counters and the kitchen claims of each line.
//
// Every operation changes memory without waiting and then awaits its save, so operations never
// interleave inside their changes and no lock is needed; all run on one event loop. The durable
// part goes to disk after every change, before the change is answered: a journal line with what
// changed (the tables, tombstones, counters, write ids and signatures it touched), and once the
// journal outgrows the file, the whole store through ".tam" and a rename. Saves run one after
// another on a worker thread in the order asked, those asked together flushed as one; a crash
// leaves the file whole and the journal up to its last whole line. Loading reads the file and
// then the journal's lines that follow it; a journal read to its end goes on, else loading
// writes the whole store.
//
// Beyond the plain protocol:
// - A write id (maGhi) makes a retried operation safe: an accepted operation remembers its result
//   under (machine, id), and the same id with the same request answers that result again
//   instead of merging or counting a second time. The same id with another request is a new one.
//   A result is answered again only once the change it made is on disk: when its save failed
//   (a full disk), the retry saves the whole store first and fails while that fails, so that no
//   answer ever says done what a restart would not hold.
//   The ids of the last 600 s are kept in the file (a table's result by its table and version,
//   answered after a reload with the table as it then is), so a restart does not apply a retry
//   again.
// - Signatures seen (daThayChuKy): the store server's replay cache lives here, so that the
//   signatures of requests that change something, seen in the last 600 s, are kept in the file
//   and a request captured before a restart is still refused after it.
// - Claims are clamped on every accepted write to the line's current quantity (never below their
//   start) and dropped with their line; a claim is granted only within the line's quantity.
// - A merge keeps every line: a source line whose uid the target already has gets a new uid.
// - A write whose base version the history no longer holds (a restart, more than kLichSuToiDa
//   versions ago) is not merged without a base: it is refused with "MAT_GOC" and the current
//   table. A load puts each table's loaded state into the history as the base of its version.
// - Invoice-number types are "BL" or "DH" and dates six digits (yyMMdd).
// - Loading: an unreadable file is moved aside with a time stamp and the store starts empty; a
//   file last saved more than 48 hours ago, or saved by another store (its "chu"), is moved aside
//   likewise and its tables are not reopened (the counters of an old file of this store are
//   kept). thongBao() then says what happened.
// - A loaded table counts as changed at the loaded store version, not at every later version, so
//   after a restart pulls do not carry the whole store until every table has been written again.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "base/dong_ho.h"

class SerialWorker;

// One shared open table.
struct BanQuan {
  qint64 soBan = 0;
  qint64 phienBan = 0;
  Json trangThai = Json::object();
  QString suaBoi;
  qint64 suaLuc = 0;
  Json luotBep = Json::object();  // line uid -> {"tu", "den", "may"}
  // toJson() as compact text, kept by the store whenever it changes the table: pulls and saves
  // are put together from these texts instead of encoding every table again.
  QByteArray vanBan;

  QString uuidPhien() const;
  void lamMoiVanBan();
  // Throws LoiDinhDang unless "soBan", "phienBan" and "suaLuc" are numbers and "trangThai" an object.
  static BanQuan tuJson(const Json& j);
  Json toJson() const;
};

// The result of a table operation.
struct KetQuaGhi {
  // "OK", "TRON", "DANG_KHOA", "DA_DONG", "SAI", or "MAT_GOC": refused, the write's base version
  // is no longer held; "ban" is the current table, which the writer merges into against its base.
  QString ma;
  std::optional<BanQuan> ban;
  QStringList xungDot;
  std::optional<QString> lyDo;
  std::optional<qint64> denBan;
  std::optional<Json> daTinhSl;  // line uid -> quantity
  std::optional<QString> maKho;

  bool nhan() const { return ma == QLatin1String("OK") || ma == QLatin1String("TRON"); }
  static KetQuaGhi tuJson(const Json& j);
  Json toJson() const;
};

// Kitchen ranges: line uid -> [from, to).
using KhoangBep = QMap<QString, QList<qint64>>;

// The store file and its journal. The file is the whole store, replaced through ".tam" and a
// rename; the journal (path + ".nhatky") holds, one JSON line each, what changed since: its
// first line names the file it follows ({"nhatKy": id}, the file's "nhatKy"), so a journal left
// from before the last rewrite of the file is told apart and ignored.
//
// Writes run one after another on a worker thread. What is handed over while one runs waits and
// goes to disk with one flush: lines for the journal are put together, and a whole store text
// replaces what waits (it holds all of it). Every call completes when its data is on disk.
class LuuKhoTep {
 public:
  struct Doc {
    bool coTep = false;          // the file exists
    std::optional<Json> json;    // its object, when it decodes to one
    QString loi;                 // why it does not
    qint64 suaLuc = 0;           // its modification time, ms since the epoch
    QByteArray nhatKy;           // the journal's bytes, empty when there is none
    qint64 kichThuoc = 0;        // the file's size
  };

  explicit LuuKhoTep(QString path);
  ~LuuKhoTep();
  const QString& duongDan() const { return path_; }
  QString duongDanNhatKy() const { return path_ + QStringLiteral(".nhatky"); }

  QCoro::Task<Doc> doc();
  // Completes when this text, or a newer one handed over before its write began, is on disk;
  // fails with that write's error. The journal then starts over with dauNhatKy as its first line
  // (none: empty).
  QCoro::Task<> ghi(QByteArray text, QByteArray dauNhatKy = {});
  // Appends the line (ending in '\n') to the journal; completes when it is on disk, with the
  // lines handed over beside it. An empty line completes after everything handed over before it.
  QCoro::Task<> noi(QByteArray dong);
  // Renames the file to its path followed by the suffix and answers the new name; throws on
  // failure. A journal goes with it (the new name + ".nhatky").
  QCoro::Task<QString> datSangBen(QString suffix);
  // Flushes to disk done so far (file and journal), for tests and benchmarks.
  int soLanDongBo() const;

  // The two steps of a write, on the calling thread: the text in full to path + ".tam", flushed
  // to disk, then the rename onto path. Both throw std::runtime_error.
  static void ghiTam(const QString& path, const QByteArray& text);
  static void thayTep(const QString& path);

 private:
  struct TrangThai;
  static QCoro::Task<> chayGhi(std::shared_ptr<TrangThai> st);
  QCoro::Task<> gui(std::optional<QByteArray> text, QByteArray dauNhatKy, QByteArray dong);

  QString path_;
  std::shared_ptr<TrangThai> st_;
};

class KhoBan {
 public:
  // chuTep: the owner written into the file (business and store); a file of another owner is
  // not loaded. Empty: not checked.
  KhoBan(std::shared_ptr<LuuKhoTep> tep, qint64 soMayChu, Clock clock = {}, QString chuTep = {});

  QCoro::Task<> nap();

  QCoro::Task<KetQuaGhi> ghi(QString may, std::optional<qint64> phienBanGoc, qint64 soBan, Json trangThai,
                             std::optional<QString> maGhi = {});
  Json thayDoiTu(qint64 since);
  // The same document as compact JSON text, put together from the kept texts of the tables;
  // truoc, when given, is written first inside the object (members and a trailing comma).
  QByteArray thayDoiVanBan(qint64 since, QByteArrayView truoc = {});
  KetQuaGhi khoa(qint64 soBan, const QString& may);
  void moKhoa(qint64 soBan, const QString& may);
  // Throws std::invalid_argument with kiemSoHoaDon's reason.
  QCoro::Task<QString> capSo(QString loai, QString ngay, qint64 quan, std::optional<QString> maGhi = {},
                             QString may = {});
  QCoro::Task<KhoangBep> giuLuotBep(qint64 soBan, KhoangBep yeuCau, QString may);
  QCoro::Task<> traLuotBep(qint64 soBan, KhoangBep daGiu, QString may);

  QCoro::Task<KetQuaGhi> dong(qint64 soBan, std::optional<Json> daTinh, QString lyDo, std::optional<QString> maHoaDon,
                              QString may, QString uuidPhien, std::optional<QString> maGhi = {});
  QCoro::Task<KetQuaGhi> chuyen(qint64 soBan, qint64 den, QString may, QString uuidPhien,
                                std::optional<QString> maGhi = {});
  QCoro::Task<KetQuaGhi> gop(qint64 soBan, qint64 vao, QString may, QString uuidPhien,
                             std::optional<QString> maGhi = {});

  // The lines of the current state beyond the billed quantities (copies with new uids).
  static Json phanDu(const Json& daTinh, const Json& hienTai);
  // Null when the type is "BL" or "DH" (any case) and the date six digits of a real yyMMdd day,
  // else the reason.
  static std::optional<QString> kiemSoHoaDon(const QString& loai, const QString& ngay);
  // The invoice counters that a table file and its journal hold, every readable part of them
  // taken (the highest of each prefix), also when the file itself is damaged; none of a file
  // whose owner is not chuTep (when given). For a start that does not serve: this terminal's
  // numbering counts on above what its store server handed out.
  static QCoro::Task<QMap<QString, qint64>> boDemTrongTep(QString path, QString chuTep = {});
  // A counter raised to n (never lowered); it goes to disk with the next save.
  void nangDem(const QString& prefix, qint64 n);
  static QString khoaBiaMo(const QString& uuid, qint64 soBan);

  const QString& maKho() const { return maKho_; }
  qint64 phienBanKho() const { return phienBanKho_; }
  qint64 soMayChu() const { return soMayChu_; }
  // The open tables in the order they were opened.
  QList<qint64> soBanMo() const { return thuTu_; }
  const BanQuan* timBan(qint64 soBan) const;
  // Whether an open table holds a line of that uid, or a session closed, moved or merged in the
  // last 48 hours counted one.
  bool coDong(const QString& uid) const;
  QMap<QString, qint64>& boDem() { return boDem_; }
  // What loading did beyond the plain case (a file moved aside), or none.
  const std::optional<QString>& thongBao() const { return thongBao_; }

  // Whether the signature was seen in the last kThayLaiMs, recording it when not. giu: the
  // request changes something, so its signature goes into the file with the next save.
  bool daThayChuKy(const QString& chuKy, bool giu);
  // Completes when that signature, recorded as kept, is on disk: saves it when no save has
  // taken it yet, else waits for the save that did.
  QCoro::Task<> luuChuKyMoi(QString chuKy);
  // The journal size past which the whole file is written again; 0: the default,
  // max(kNhatKyToiThieu, four times the file).
  void datGioiHanNhatKy(qint64 bytes) { gioiHanNhatKy_ = bytes; }

  static constexpr qint64 kThayLaiMs = 600'000;
  static constexpr qint64 kKhoaMs = 120'000;
  static constexpr qint64 kBiaMoMs = 172'800'000;
  static constexpr int kLichSuToiDa = 20;
  static constexpr int kMaGhiToiDa = 4096;
  static constexpr qint64 kNhatKyToiThieu = 4 << 20;

 private:
  struct Khoa {
    QString may;
    qint64 het = 0;
  };
  struct DaGhi {
    QByteArray dau;
    Json ketQua;  // after a reload a table's result holds "banGon": {"soBan", "phienBan"}
    qint64 luc = 0;
    qint64 luot = 0;  // the save that takes the change it made (loaded ones: 0, on disk)
  };
  struct ChuKy {
    qint64 luc = 0;
    bool giu = false;
    qint64 luot = 0;  // the save that takes it (kept ones); at most luuXong_: on disk
  };

  qint64 bayGio() const { return dong_ho::bayGio(clock_); }
  BanQuan* tim(qint64 soBan);
  void datBan(qint64 soBan, Json trangThai, const QString& may, std::optional<Json> luotBep = {});
  std::optional<KetQuaGhi> biChan(qint64 soBan, const QString& may);
  const Khoa* khoaConHieuLuc(qint64 soBan);
  std::optional<KetQuaGhi> daDong(const QString& uuid, qint64 soBan);
  // The answer for a table the session does not hold: told as closed when that session closed
  // it, else as not open (khongMoTren: not open, without the session).
  KetQuaGhi khongMo(qint64 soBan, const QString& uuid);
  static KetQuaGhi khongMoTren(qint64 soBan);
  // The open table soBan ends (lyDo, its session uuid) and its order stands at table dich as
  // trangThai with the kitchen claims luotBep: the answer with the table dich.
  KetQuaGhi datSang(qint64 soBan, qint64 dich, Json trangThai, Json luotBep, const QString& lyDo, const QString& may,
                    const QString& uuid, bool& doi);
  void donBiaMo();
  void boBan(qint64 soBan, Json soLuong, const QString& lyDo, const QString& may, const QString& uuid,
             std::optional<qint64> denBan, std::optional<QString> maHoaDon);
  KetQuaGhi dau(KetQuaGhi kq) const;
  QCoro::Task<> luu();
  // The whole store as the file holds it; luuLuc: the time written as its save, else now.
  QByteArray taiLieu(std::optional<qint64> luuLuc = {});
  QByteArray dongNhatKy();
  void xoaDoi();
  QByteArray ghiNhoVanBan(const QByteArray& key) const;
  void doiBiaMo() { biaMoVanBan_.reset(); }
  const std::pair<QByteArray, QByteArray>& vanBanBiaMo() const;

  // Completes when the save numbered luot, or a later one, is on disk: waits for it when it is
  // on its way, else saves again (after a failure the whole store); throws when that fails.
  QCoro::Task<> choTrenDia(qint64 luot);
  // The remembered result of (machine, write id) for this request digest, or none.
  QCoro::Task<KetQuaGhi> ghiMotLan(const QString& may, const std::optional<QString>& maGhi, const QByteArray& dauYc,
                                    const std::function<KetQuaGhi(bool&)>& lam);
  // luot, when given, gets the save that takes the change the result answers.
  std::optional<Json> nhoLai(const QString& may, const std::optional<QString>& maGhi, const QByteArray& dau,
                             qint64* luot = nullptr) const;
  void donChuKy();
  QByteArray vanBanGhiNho() const;
  // The load's steps: a file that cannot be loaded moved aside (true, the store started
  // empty), else what the file and its journal hold put in place.
  struct DocKho;
  QCoro::Task<bool> boSangBen(const DocKho& k, const LuuKhoTep::Doc& d, qint64 now);
  void apDungKho(const DocKho& k, const Json& file, qint64 now);
  void napGhiNho(const Json& file);
  void napMotGhiNho(const Json& e, qint64 limit);
  void nho(const QString& may, const std::optional<QString>& maGhi, const QByteArray& dau, Json ketQua);

  KetQuaGhi ghiNgay(const QString& may, std::optional<qint64> phienBanGoc, qint64 soBan, const Json& trangThai,
                    bool& doi);
  KetQuaGhi dongNgay(qint64 soBan, const std::optional<Json>& daTinh, const QString& lyDo,
                     const std::optional<QString>& maHoaDon, const QString& may, const QString& uuid, bool& doi);
  KetQuaGhi chuyenNgay(qint64 soBan, qint64 den, const QString& may, const QString& uuid, bool& doi);
  KetQuaGhi gopNgay(qint64 soBan, qint64 vao, const QString& may, const QString& uuid, bool& doi);

  std::shared_ptr<LuuKhoTep> tep_;
  qint64 soMayChu_;
  Clock clock_;
  QString chuTep_;
  QString maKho_;
  qint64 phienBanKho_ = 0;
  QList<qint64> thuTu_;
  QHash<qint64, BanQuan> ban_;
  QHash<qint64, QMap<qint64, Json>> lichSu_;
  Json biaMo_ = Json::object();
  // biaMo_ as text: the object for the file, the list of its records for pulls.
  mutable std::optional<std::pair<QByteArray, QByteArray>> biaMoVanBan_;
  QHash<qint64, Khoa> khoa_;
  QMap<QString, qint64> boDem_;
  QHash<qint64, qint64> doiLuc_;
  QHash<QByteArray, DaGhi> daGhi_;
  QList<QByteArray> thuTuGhi_;
  QHash<QByteArray, ChuKy> chuKy_;
  QList<QPair<qint64, QByteArray>> thuTuChuKy_;
  std::optional<QString> thongBao_;
  // What changed since the last save was asked for, for its journal line.
  QSet<qint64> banDoi_, banBo_;
  QSet<QString> biaMoMoi_, boDemDoi_;
  QList<QByteArray> ghiNhoMoi_, chuKyMoiDs_;
  QString nhatKyId_;        // the journal generation the file names
  bool canGhiDay_ = true;   // the next save writes the whole file
  qint64 nhatKyBytes_ = 0;  // journal bytes since the file was written
  qint64 dayBytes_ = 0;     // size of the file last written
  qint64 gioiHanNhatKy_ = 0;
  qint64 soLuu_ = 0, luuXong_ = 0;  // saves asked for, and the last one on disk
  bool truocDia_ = false;           // a save failed and none succeeded since: memory is ahead of the disk
  // Set by a rewrite of the whole store after an answer when it fails: the next save writes it all.
  std::shared_ptr<bool> hongNen_ = std::make_shared<bool>(false);
};

namespace kho_ban {

// Line uid -> whole quantity ("qty" truncated, absent 0); a later line of the same uid counts.
Json soLuongTheoUid(const Json& state);
// 16 lower-case hex characters from 8 secure random bytes.
QString ngauNhien();
// The store's JSON pieces, shared by its sources: a number truncated toward zero (none for
// anything else), compact text (invalid UTF-8 replaced) and a text as a JSON string.
std::optional<qint64> soCat(const Json& o, std::string_view key);
QByteArray jsonBytes(const Json& j);
QByteArray chuJson(const QString& text);

}  // namespace kho_ban
