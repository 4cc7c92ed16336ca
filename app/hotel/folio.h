#pragma once
// The bill of one stay without widgets: the process-wide cache of folio answers (one load per
// stay under way, shared by the board's prefetch and the panel), the store of room kitchen items
// whose ticket did not print, and the panel's state with its load, its writes, the check-out and
// the provisional bill. The panel (screens/hotel/folio_phong) draws this state and opens the
// dialogs it asks for.
//
// Loads are numbered: only the newest load started by the panel changes what it shows.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "base/dong_ho.h"
#include "hotel/so_do_phong.h"

class PosApi;

// One room-service item for the kitchen.
struct MonBepPhong {
  std::optional<qint64> cid;        // the stay's charge line it was booked as
  QString nhom;                     // product group (routes it to a kitchen printer)
  std::optional<qint64> productId;  // routes it through the product-to-printer map
  qint64 sl = 1;
  QString ten;
  bool operator==(const MonBepPhong&) const = default;
};

// The room kitchen items whose ticket did not print, by stay (stays in the order first stored).
class BepLoiPhong {
 public:
  BepLoiPhong() = delete;
  static QList<MonBepPhong> cua(qint64 stayId);
  // Replaces the stay's items (empty: removes the stay), then saves the whole store.
  static void ghi(qint64 stayId, const QList<MonBepPhong>& items);
  // Replaces the whole store with a saved text; an unreadable text changes nothing.
  static void napJson(const QString& text);
  // The saved form of the whole store.
  static QString json();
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
    std::function<QCoro::Task<>(qint64 transactionId)> inLaiHoaDon;
    std::function<QCoro::Task<std::optional<QString>>(Folio)> inTamTinhPhong;
  };
  // The dialogs the panel opens (each ends with nothing when closed without a result).
  struct Hop {
    std::function<QCoro::Task<>(QString title, QString text)> bao;
    std::function<QCoro::Task<std::optional<QList<qint64>>>(QList<OPhong> rooms, qint64 stayId,
                                                             std::optional<qint64> bookingId)>
        chonDoan;
    // The check-out dialog: its result map (the answer data and "print"), or none.
    std::function<QCoro::Task<std::optional<Json>>(QList<Folio>)> traPhong;
  };

  FolioPhong(PosApi& api, qint64 stayId, GoiLai goiLai, QObject* parent = nullptr);
  Hop hop;

  QCoro::Task<> tai();
  // POST /hotel/{path}: true when the back end took it.
  QCoro::Task<bool> ghi(QString path, Json body);
  QCoro::Task<> traPhong();
  QCoro::Task<> traPhongDoan();
  QCoro::Task<> xongTraPhong(QList<Folio> dsFolio);
  // The rooms in use from a fresh board, without the room of stay tru; none after a failure.
  QCoro::Task<std::optional<QList<OPhong>>> phongDangO(std::optional<qint64> tru = std::nullopt);
  QCoro::Task<> inTamTinh();

  // The close button: the sales screen removes the panel.
  void dongBang() {
    if (goiLai_.khiDong) goiLai_.khiDong();
  }
  // The panel is gone: later answers change nothing here.
  void dong() { hien_ = false; }
  bool hien() const { return hien_; }
  qint64 stayId() const { return stayId_; }
  PosApi& api() { return api_; }
  const std::optional<Folio>& folio() const { return folio_; }
  const std::optional<QString>& loi() const { return loi_; }
  bool dangTai() const { return dangTai_; }
  bool daTai() const { return daTai_; }

  // The summary after a check-out (title, text) from the result map.
  static std::pair<QString, QString> tomTat(const QList<Folio>& dsFolio, const Json& ketQua);
  // The balance tile: its label and figure ("PAID IN FULL" within half a cent).
  static std::pair<QString, QString> oConLai(double balance);
  // The action buttons for the folio, by rows of labels.
  static QList<QStringList> cacNut(const Folio& f);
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
};
