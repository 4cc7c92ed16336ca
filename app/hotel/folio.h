#pragma once
// The bill of one stay without widgets: the process-wide cache of folio answers (one load per
// stay under way, shared by the board's prefetch and the panel), the store of room kitchen items
// whose ticket did not print, and the panel's state with its load, its writes, the check-out and
// the provisional bill. The panel (screens/hotel/folio_phong) draws this state and opens the
// dialogs it asks for.
//
// Loads are numbered: only the newest load started by the panel changes what it shows.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "base/dong_ho.h"
#include "hotel/ghi_phong.h"
#include "hotel/so_do_phong.h"
#include "hotel/viec_tra_phong.h"
#include "order/catalog.h"

class PosApi;
class ViecGhiPhong;
struct KetQuaBepPhong;
struct KetQuaThemPhi;
struct DongThemPhi;

// One room-service item for the kitchen.
struct MonBepPhong {
  std::optional<qint64> cid;        // the stay's charge line it was booked as
  QString nhom;                     // product group (routes it to a kitchen printer)
  std::optional<qint64> productId;  // routes it through the product-to-printer map
  qint64 sl = 1;
  QString ten;
  bool khongRo = false;  // a printer took its ticket without confirming it: the kitchen may have it
  bool operator==(const MonBepPhong&) const = default;
};

// The room kitchen items whose ticket did not print, by stay (stays in the order first stored),
// of the store signed in now. A print that started before a store switch ends in the list of
// the store it started in (ghiVao), never in the one signed in since.
class BepLoiPhong {
 public:
  BepLoiPhong() = delete;
  // One store's items, with its save (the one of the store signed in now is khiLuu).
  struct Ds {
    QList<std::pair<qint64, QList<MonBepPhong>>> kho;
    std::function<void(const QString&)> luu;
  };
  // The list of the store signed in now; datHienTai binds another one (bep_phong::theoCsdl).
  static std::shared_ptr<Ds> hienTai();
  static void datHienTai(std::shared_ptr<Ds> ds);
  static QList<MonBepPhong> cua(qint64 stayId);
  // Replaces the stay's items (empty: removes the stay), then saves the whole store.
  static void ghi(qint64 stayId, const QList<MonBepPhong>& items);
  // The stay's items in ds replaced by doi of the items there, then ds saved: as ghi when ds is
  // the store's of now, else through ds's own save.
  static void ghiVao(const std::shared_ptr<Ds>& ds, qint64 stayId,
                     const std::function<QList<MonBepPhong>(const QList<MonBepPhong>&)>& doi);
  // Replaces the whole store with a saved text; an unreadable text changes nothing.
  static void napJson(const QString& text);
  // The saved form of the whole store, and of one stay's items in it.
  static QString json();
  static Json monLuu(const QList<MonBepPhong>& items);
  // For tests and sign-out: the store emptied without saving.
  static void xoaHet();
  static std::function<void(const QString&)> khiLuu;
  static std::function<void(qint64 stayId, const QString& room, const QList<MonBepPhong>& items)> khiBaoTay;
};

// The folio answers by (client, stay): stored answers with their time, and the load under way.
class NhoFolio {
 public:
  NhoFolio() = delete;
  // The load of the stay: joins the one under way, else sends GET stays/{id}.
  static QCoro::Task<Json> nap(PosApi& api, qint64 stayId);
  // The stored answer while at most 120 s old.
  static std::optional<Json> lay(PosApi& api, qint64 stayId);
  // Starts a load unless the stored answer is younger than 20 s; failures are ignored.
  static void napTruoc(PosApi& api, qint64 stayId);
  static void bo(PosApi& api, qint64 stayId);
  static void xoa();
  // The clock of the stored times (tests set one).
  static Clock dongHo;
};

// The panel's state for one stay.
class FolioPhong : public QObject {
  Q_OBJECT
 public:
  // What the sales screen gives the panel.
  struct GoiLai {
    std::function<void()> khiDoi;   // something changed on the back end
    std::function<void()> khiDong;  // close the panel
    // The invoice printed again; false when it could not be tried (the sales screen is gone).
    std::function<QCoro::Task<bool>(qint64 transactionId)> inLaiHoaDon;
    std::function<QCoro::Task<std::optional<QString>>(Folio)> inTamTinhPhong;
    // The products the add-service dialog offers.
    std::function<QCoro::Task<QList<MonDichVu>>()> monChoPhong;
    // Prints a room kitchen order: none when every item printed.
    std::function<QCoro::Task<std::optional<KetQuaBepPhong>>(Folio, QList<MonBepPhong>)> inBepPhong;
    // The short message bar (the one shown now is replaced).
    std::function<void(QString)> tin;
    // The check-outs kept on disk until their invoice printed (none: not kept).
    QPointer<ViecTraPhong> viecTra;
    // The other writes kept on disk until their outcome is told (none: not kept).
    QPointer<ViecGhiPhong> viecGhi;
  };
  // The dialogs the panel opens (each ends with nothing when closed without a result).
  struct Hop {
    std::function<QCoro::Task<>(QString title, QString text)> bao;
    std::function<QCoro::Task<std::optional<QList<qint64>>>(QList<OPhong> rooms, qint64 stayId,
                                                             std::optional<qint64> bookingId)>
        chonDoan;
    // The check-out dialog: its result map (the answer data and "print"), or none.
    std::function<QCoro::Task<std::optional<Json>>(QList<Folio>)> traPhong;
    // The payment dialog over the methods with a suggested amount: {"amount", "method", "note"}.
    std::function<QCoro::Task<std::optional<Json>>(QList<PhuongThuc>, std::optional<double>)> thuTien;
    // The discount dialog: {"type", "desc", "qty", "price"}.
    std::function<QCoro::Task<std::optional<Json>>(Folio)> giamGia;
    // The note dialog over the current note: the new note, trimmed.
    std::function<QCoro::Task<std::optional<QString>>(QString)> ghiChu;
    // The early check-in surcharge dialog: {"kind", "value"}.
    std::function<QCoro::Task<std::optional<Json>>(Folio)> nhanSom;
    std::function<QCoro::Task<std::optional<OPhong>>(QString title, QList<OPhong> rooms, bool coKhach)> chonPhong;
    // A text prompt; rows (label, value) shown above its field.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString label, bool batBuoc,
                                                      QList<std::pair<QString, QString>> dong)>
        nhapChu;
    // The add-service dialog over the products.
    std::function<QCoro::Task<std::optional<KetQuaThemPhi>>(QList<MonDichVu>)> themPhi;
    // A choice among (key, label) options ("Cancel" added): the key, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString text, QList<std::pair<QString, QString>>)> chon;
  };

  FolioPhong(PosApi& api, qint64 stayId, GoiLai goiLai, QObject* parent = nullptr);
  Hop hop;

  QCoro::Task<> tai();
  // POST /hotel/{path} with "req_id" followed by the fields of than: true when the back end took
  // it. The id is new unless the write repeats the panel's last one, which may have reached the
  // server (then the back end applies them once). Still ends its work (the cache, khiDoi) when
  // the panel goes meanwhile; kept on disk (GoiLai::viecGhi), its outcome is then told by the
  // store's next screen, in the words of moTa (none: moTaGhi's).
  QCoro::Task<bool> ghi(QString path, Json than, ghi_phong::MoTa moTa = {});
  // What a write of the panel is, for the clerk told of it later ("the payment of 70,000.00
  // (Cash) for room 101"), from its path, its body and the bill shown.
  ghi_phong::MoTa moTaGhi(const QString& path, const Json& than) const;
  QCoro::Task<> traPhong();
  QCoro::Task<> traPhongDoan();
  QCoro::Task<> xongTraPhong(QList<Folio> dsFolio);
  // The rooms in use from a fresh board, without the room of stay tru; none after a failure.
  QCoro::Task<std::optional<QList<OPhong>>> phongDangO(std::optional<qint64> tru = std::nullopt);
  QCoro::Task<> inTamTinh();
  // The folio edits (folio_sua.cpp): each asks in its dialogs, then posts one write.
  QCoro::Task<> thuTien();
  QCoro::Task<> giamGia();
  QCoro::Task<> doiPhong();
  QCoro::Task<> huyPhi(PhiPhong phi);
  QCoro::Task<> chuyenPhi(PhiPhong phi);
  QCoro::Task<> suaGhiChu();
  QCoro::Task<> nhanSom();
  // Reprints the final invoice of a stay that has left.
  QCoro::Task<> inLai();
  // Room services (folio_dich_vu.cpp): the add-service dialog, its lines posted one by one as
  // charges, then the kitchen; the failed kitchen items printed again or told in person. Once
  // the dialog has returned, every line is posted or reported, and every posted menu line is
  // printed or kept in BepLoiPhong, also when the panel goes meanwhile.
  QCoro::Task<> themPhi();
  QCoro::Task<> guiBep(QList<MonBepPhong> items);
  QCoro::Task<> xuLyBepLoi();
  QCoro::Task<> daBaoBep(QList<MonBepPhong> items);
  // "Room {0}: items did not reach the kitchen", or "... the kitchen may not have these items"
  // when a printer took a ticket of them without confirming it.
  static QString tieuDeBepLoi(const QString& room, bool khongRo);
  // Prints the items of a stay once and writes the store: the items given leave it, those not
  // printed are added. The print's result (none: all printed).
  static QCoro::Task<std::optional<KetQuaBepPhong>> inBepVaGhi(GoiLai goiLai, qint64 stayId, Folio folio,
                                                               QList<MonBepPhong> items);
  // The stay's charge line ids for each posted line with a kitchen item, matched by description
  // among the new non-discount lines in id order; posted lines without an item are skipped.
  static QList<MonBepPhong> ghepPhi(const QList<DongThemPhi>& posted, const QSet<qint64>& idCu, const Folio& moi);

  // Forgets the request ids of every stay's writes (a store switch; tests).
  static void quenMaGhi();

  // The close button: the sales screen removes the panel.
  void dongBang() {
    if (goiLai_.khiDong) goiLai_.khiDong();
  }
  // The panel is gone: later answers change nothing here.
  void dong() { hien_ = false; }
  bool hien() const { return hien_; }
  qint64 stayId() const { return stayId_; }
  PosApi& api() { return api_; }
  ViecTraPhong* viecTra() const { return goiLai_.viecTra; }
  const std::optional<Folio>& folio() const { return folio_; }
  const std::optional<QString>& loi() const { return loi_; }
  bool dangTai() const { return dangTai_; }
  bool daTai() const { return daTai_; }

  // The summary after a check-out (title, text) from the result map.
  static std::pair<QString, QString> tomTat(const QList<Folio>& dsFolio, const Json& ketQua);
  static std::pair<QString, QString> tomTat(const QStringList& rooms, const Json& ketQua);
  // The same for a check-out that the back end made while this device stopped before its end.
  // dungChuongTrinh: the program stopped before its end (else the session that made it ended).
  static std::pair<QString, QString> tomTatSauKhoiDong(const QStringList& rooms, const Json& ketQua, bool dungChuongTrinh = true);
  // The balance tile: its label and figure ("PAID IN FULL" within half a cent).
  static std::pair<QString, QString> oConLai(double balance);
  // Length of stay from check-in to the check-out (else the counted time, else now): "2 d 3 h",
  // "5 h 12 min", "45 min"; "—" when unreadable or negative.
  static QString daO(const Folio& f, const QDateTime& now);
  // The action buttons for the folio, by rows of labels.
  static QList<QStringList> cacNut(const Folio& f);
  // The rows of the move prompt: the bill now, after the move to p and the difference (none
  // when the back end did not price the move).
  static QList<std::pair<QString, QString>> dongDoiPhong(const Folio& f, const OPhong& p);
  // The row actions of a charge line ("Move to another room", "Void this line").
  static QStringList nutDong(const Folio& f, const PhiPhong& p);
  // Drops the failed kitchen items whose charge line is gone (all of them once checked out).
  static void donBepLoi(qint64 stayId, const Folio& f);

 signals:
  void doi();

 private:
  QCoro::Task<> baoHop(QString title, QString text);
  PosApi& api_;
  qint64 stayId_;
  GoiLai goiLai_;
  std::optional<Folio> folio_;
  std::optional<QString> loi_;
  bool dangTai_ = false;
  bool daTai_ = false;
  bool hien_ = true;
  quint64 luot_ = 0;
  // The request ids of the panel's writes; shared with the writes that outlive the panel.
  std::shared_ptr<ghi_phong::MaGhi> maGhi_;
};
