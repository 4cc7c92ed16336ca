#pragma once
// Invoice numbers of type "BL": from the store server while the store LAN is connected, else
// from the terminal's own counter in the local database, and the start-up raise of the local
// counters ("BL" and "DH") to the last numbers the back end has seen.
//
// A number is the stem (app::maSoHoaDon: type, date, store, terminal) and a counter padded to
// 5 digits (more when it needs them): BL.250305.12.3.00007.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QString>

class AppDb;
class PosApi;
class Session;

// The store server's numbering as the store-LAN side of the terminal gives it. Until that side
// fills it in there is no store server, and every number is local.
class CapSoQuan {
 public:
  virtual ~CapSoQuan() = default;
  // Connected to the store LAN: the table sync exists, a store-server gate is set and the last
  // call to the store server did not fail as unreachable.
  virtual bool noiQuan() const = 0;
  // The next "BL" number of the date ("yyMMdd") from the store server; none when the server
  // cannot be reached or refuses (the sync then counts it as unreachable).
  virtual QCoro::Task<std::optional<QString>> capSo(QString ngay) = 0;
};

// The local counter could not give a number (database failure, no location). No number was
// handed out; the sale must not be recorded.
class LoiSoHoaDon : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace so_hoa_don {
// A counter written with at least 5 digits: 7 gives "00007", 100000 gives "100000".
QString demSo(qint64 n);
}  // namespace so_hoa_don

class SoHoaDon {
 public:
  // The stem of a type at a time (app::maSoHoaDon by default).
  using MaSo = std::function<QString(const QString& loai, const QDateTime& luc)>;

  // db: the store's database; session: the signed-in session (its location_id keys the
  // counters); api: the back end, for the start-up raise (none: no raise); quan: the store
  // server's numbering (none: no store LAN).
  SoHoaDon(std::shared_ptr<AppDb> db, const Session* session, PosApi* api = nullptr, CapSoQuan* quan = nullptr,
           MaSo maSo = {});

  // The invoice number of a sale at luc. The store server's when connected and it answers with
  // a number; otherwise the local counter's, advanced in one transaction. Throws LoiSoHoaDon
  // when the local counter fails or the session has no location: a number is never given
  // twice and never made up.
  QCoro::Task<QString> soHoaDon(QDateTime luc);

  // The two halves of soHoaDon for a sale that takes its local number in the transaction that
  // records it (AppDb::ghiThu). The store server's number when connected and it answers; none
  // means: number locally. Never throws.
  QCoro::Task<std::optional<QString>> soTuQuan(QDateTime luc);
  // The local counter of a sale at luc: its stem and location, and the highest counter this
  // numbering handed out under them (a number used by a sale whose record did not reach the
  // database still counts). Throws LoiSoHoaDon without a location or a database.
  struct DemDiaPhuong {
    QString stem;
    qint64 locationId = 0;
    qint64 daCap = 0;
  };
  DemDiaPhuong demDiaPhuong(const QDateTime& luc) const;
  // Notes that counter n of stem and location was handed out.
  void daCap(const QString& stem, qint64 locationId, qint64 n);

  // The start-up raise: for "BL" then "DH", the back end's last number under its prefix raises
  // the local counter of that prefix; a counter is never lowered. Nothing without a location
  // or a back end; a failure of one type is logged and the next is tried. Never throws.
  QCoro::Task<> dongBoMocSoHoaDon();

 private:
  std::shared_ptr<AppDb> db_;
  const Session* session_;
  PosApi* api_;
  QPointer<QObject> apiCon_;  // api_ while it exists: it may go first (at the exit) while a raise waits
  CapSoQuan* quan_;
  MaSo maSo_;
  QHash<QPair<QString, qint64>, qint64> daCap_;
};
