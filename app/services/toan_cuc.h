#pragma once
// The process-wide services of the core, each held in one place. Start-up sets them; a store
// switch replaces the database, the outbox upload and the configuration sync. A replaced object
// lives on while a task still holds it (shared ownership) and goes with the last holder.
#include <memory>

#include <QString>

class AnhMon;
class AppDb;
class CauHinhQuan;
class ChanDuyet;
class ChanSai;
class Notifier;
class PosApi;
class QDateTime;
class Session;
class SyncService;
class TuCapNhat;

namespace app {

// The back-end endpoints over the one HTTP client (null before start-up set them).
PosApi* api();
void datApi(PosApi* api);
// The store's local database; replaced at a store switch, so read it each time and keep the
// pointer while a task uses it.
std::shared_ptr<AppDb> db();
void setDb(std::shared_ptr<AppDb> next);
// The signed-in session (null before start-up).
Session* session();
void datSession(Session* session);
// The product image cache (null before start-up).
AnhMon* anhMon();
void datAnhMon(AnhMon* anhMon);
// The outbox upload and catalog download of the current store; replaced at a store switch.
std::shared_ptr<SyncService> sync();
void datSync(std::shared_ptr<SyncService> next);
// The store configuration sync over api() and db(); replaced at a store switch.
std::shared_ptr<CauHinhQuan> cauHinh();
void setCauHinh(std::shared_ptr<CauHinhQuan> next);
// The updater (null before start-up).
TuCapNhat* capNhat();
void datCapNhat(TuCapNhat* capNhat);

// Raised to rebuild the whole application from nothing.
Notifier& rootRebuild();
// Wrong-password slow-down shared by the offline sign-in and the lock screen of this process.
ChanSai& chanSai();
// Wrong approval passwords of the sales screens of this process (a rebuild does not reset it).
ChanDuyet& chanDuyet();

// Stem of invoice numbers and order codes: PREFIX.yyMMdd.store.terminal. (0 for a missing id).
QString maSoHoaDon(const QString& prefix, const QDateTime& time);
// The log's context: "q=<store> m=<terminal> nv=<login or staff name>", "-" for what is missing.
QString boiCanhNhatKy(const Session* session);

}  // namespace app
