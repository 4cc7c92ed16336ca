#pragma once
// The kitchen tickets of room services: the items of one stay routed over the kitchen printers
// like a table's lines, printed with their copies, recorded in the audit log, and what did not
// print handed back so that the room bill panel can keep it as failed.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "hotel/folio.h"
#include "print/mau_hoa_don.h"
#include "print/nho_may_in.h"

class AppDb;
class PrintService;

// What a room kitchen print did not print. Items a printer took without confirming come back
// with khongRo set (kept once set: a later failure does not say the first ticket is not there).
struct KetQuaBepPhong {
  QList<MonBepPhong> hong;  // every item not printed: failed printers' first, then those without one
  QList<MonBepPhong> lai;   // the items of failed printers only (printing again may help)
  QString loi;              // the text of the failure dialog
  bool khongRo = false;     // some of them may have printed: a printer took their ticket unconfirmed
};

namespace bep_phong {

struct ThamSo {
  PrintService* in = nullptr;  // none: PrintService::chung()
  nho_may_in::LayCsdl db;      // the store database of the printers and the product map
  Clock dongHo;                // the ticket's local time
  MauHoaDon mau;               // the kitchen template
  bool inTach = false;         // split kitchen printing
  int soLien = 1;              // kitchen copies, held within 1..5
  QString nhanVien;            // the staff name on the ticket
  // The audit record "print_kitchen" with its meta.
  std::function<void(Json meta)> ghiLog;
};

// Prints the items of the stay; none when every item printed. A ticket whose job cannot be kept
// on disk is not sent: every item comes back.
QCoro::Task<std::optional<KetQuaBepPhong>> inBepPhong(ThamSo ts, Folio folio, QList<MonBepPhong> items);
// "  · " + name + " ×" + quantity.
QString dongMon(const MonBepPhong& m);

// Binds the failed-items store (BepLoiPhong) to a store's database: when db is not the database
// it is bound to, a new empty list of that store is bound, its save hook points at the setting
// "bep.loi_phong" of db's file (a list of db/kho_viec), and it is read back from there; the list
// of the store before stays with the prints that hold it. The same database again changes
// nothing. Never throws (an unreadable setting leaves the store empty; a failed save is logged,
// the next one saves all).
//
// A ticket is in that list, in hand, from before its bytes leave until its outcome is known
// (inBepPhong); one found there out of hand was left by a run that stopped while it printed: its
// items become failed items not confirmed (the kitchen may have them). The rooms of those.
QCoro::Task<QStringList> theoCsdl(std::shared_ptr<AppDb> db);

}  // namespace bep_phong
