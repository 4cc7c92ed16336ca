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
class SoDen;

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
  // The highest number under this stem that the store-server side of this terminal knows was
  // handed out (its table store numbers under this terminal's own stem); 0 when none. A local
  // number is taken above it.
  virtual qint64 daCapTrenQuan(const QString& stem) const {
    (void)stem;
    return 0;
  }
  // A local number n was used under this stem: the store-server side counts on past it.
  virtual void daCapTaiMay(const QString& stem, qint64 n) {
    (void)stem;
    (void)n;
  }
  // Why this terminal must take no invoice number now (another terminal of the store runs under
  // its number), in words to show through the dictionary; none while it may.
  virtual std::optional<QString> dungCapSo() const { return std::nullopt; }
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
  // a number; otherwise the local counter's, advanced in one transaction above every number this
  // numbering knows was handed out. Throws LoiSoHoaDon when the numbering is stopped, the local
  // counter fails or the session has no location: a number is never given twice and never made
  // up.
  QCoro::Task<QString> soHoaDon(QDateTime luc);

  // The two halves of soHoaDon for a sale that takes its local number in the transaction that
  // records it (AppDb::ghiThu). The store server's number when connected and it answers; none
  // means: number locally. Never throws.
  QCoro::Task<std::optional<QString>> soTuQuan(QDateTime luc);
  // The local counter of a sale at luc: its stem and location, and the highest counter known to
  // be handed out under them beyond the database (a number used by a sale whose record did not
  // reach the database, one the journal holds, one this terminal's store server gave). Throws
  // LoiSoHoaDon without a location or a database, or while the numbering is stopped.
  struct DemDiaPhuong {
    QString stem;
    qint64 locationId = 0;
    qint64 daCap = 0;
  };
  DemDiaPhuong demDiaPhuong(const QDateTime& luc) const;
  // Notes that counter n of stem and location was handed out (the store-server side of this
  // terminal is told too).
  void daCap(const QString& stem, qint64 locationId, qint64 n);
  // The same for an invoice number as a whole (its stem and counter); nothing for another form.
  void daCapSo(const QString& so, qint64 locationId);
  // The highest counter of stem and location noted as handed out (0: none).
  qint64 daCapCua(const QString& stem, qint64 locationId) const { return daCap_.value(qMakePair(stem, locationId), 0); }
  // The numbers of every line of the bill backup journal noted as handed out, its order codes'
  // too ("DH" stems, read back by the order codes' counter): for a start whose
  // re-queue the database refused (a full disk), so that a sale kept in the journal only does
  // not lend its number to the next. Never throws (a journal that cannot be read is logged).
  QCoro::Task<> napSoDen(SoDen& soDen);
  // Why no number may be given now, in words to show through the dictionary (the store-server
  // side stopped this terminal's numbering); none while one may.
  std::optional<QString> lyDoDung() const;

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
