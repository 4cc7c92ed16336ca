#pragma once
// Prepaid-card charges kept on disk from before their request leaves until their outcome is
// settled: the setting "the.viec" of the store's file, a list of db/kho_viec with one job per
// request id.
// - "tru": the charge was sent and not confirmed. The payment dialog that sent it holds it in
//   hand ("Pay" again repeats it under its id); out of hand (the dialog went, the program
//   stopped) it is reversed by its id.
// - "da": confirmed and handed to the checkout. It leaves once the sale that holds it is in the
//   outbox (found at the store's next start), or when the checkout gives the charge back.
// - "hoan": its reversal was asked for and is not confirmed yet.
// The store's start (giaiQuyet) ends every job out of hand by its id: a confirmed one that a sale
// of the outbox holds leaves; any other is reversed (the back end answers a repeated reversal as
// the first, and one that comes before its charge makes that charge refused). A reversal that
// fails keeps the job for the next start. Everything runs on the UI loop; nothing raises.
// A field the file holds in a form that cannot be read (an amount that is no amount from 0 to the
// keypad's largest, a transaction id that is no integer) is kept as it is and written back so:
// such an amount is never told; a confirmed charge with such an id stays untouched (whether a
// sale holds it cannot be known) and is told at every start.
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "base/doc_json.h"
#include "db/kho_viec.h"

class AppDb;
class PosApi;

namespace viec_the {

inline const QString kKhoa = QStringLiteral("the.viec");
inline const QString kTru = QStringLiteral("tru");
inline const QString kDa = QStringLiteral("da");
inline const QString kHoan = QStringLiteral("hoan");

struct Viec {
  QString req;      // the charge's request id
  QString maThe;    // the card code
  double tien = 0;  // the card part charged, base currency
  QString trang;    // "tru", "da" or "hoan"
  qint64 gd = 0;    // the back end's transaction id, once confirmed
  Json hong = Json::object();  // the fields "tien" and "gd" as the file held them, when unreadable
  bool coTien() const { return !hong.contains("tien"); }
};
using Tep = std::shared_ptr<TepViec<Viec>>;

// The setting's form (pure).
Json goi(const QList<Viec>& ds);
QList<Viec> doc(const Json& ds);

// A charge about to be sent: kept as "tru", in hand, and written (a job of that id already kept
// keeps its place). None when it could not be written: nothing may be sent.
QCoro::Task<Tep> giu(std::shared_ptr<AppDb> db, Viec v);
// The kept job of req in db's file, none when there is none.
QCoro::Task<Tep> tim(std::shared_ptr<AppDb> db, QString req);
// Confirmed with its transaction id: "da" (unless its reversal was asked for meanwhile), written;
// still in hand. False only when the list could not be written (the file still says "tru").
QCoro::Task<bool> daTru(Tep tep, QString req, qint64 gd);
// Keeps req in hand while anything holds the answer (the confirmed charge's copies the checkout
// carries): a start's settling leaves it to its checkout, and it is released when the last goes.
std::shared_ptr<const void> giuTrongTay(Tep tep, QString req);
// Refused by the back end (nothing was charged): it leaves.
QCoro::Task<> bo(Tep tep, QString req);
// The charge given back: "hoan" written, then the reversal under token (none: the session's of
// now). Confirmed: the job leaves, true. Else the job waits out of hand for the store's next
// start, false. Without a list only the reversal is sent.
QCoro::Task<bool> hoan(Tep tep, QString req, QPointer<PosApi> api, std::optional<QString> token);

// One job the start ended or tried to.
struct DaGiai {
  Viec viec;
  bool daHoan = false;  // reversed (or found never charged); else it stays for the next start
  bool deNguyen = false;  // a confirmed charge whose transaction id is unreadable: left as it is
};
// The store's start: every job out of hand ended by its id as the file's comment says; the jobs
// reversed or still open, in order (those found in a sale are not told).
QCoro::Task<QList<DaGiai>> giaiQuyet(std::shared_ptr<AppDb> db, QPointer<PosApi> api);
// What the cashier is told of one (translated).
QString tin(const DaGiai& g);
// The message of a charge that could not be given back now (translated).
QString tinChuaHoan(const QString& maChe);

}  // namespace viec_the
