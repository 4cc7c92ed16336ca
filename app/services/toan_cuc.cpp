/*
 * Keeps the process's shared services in file-level pointers behind getters and setters, and
 * writes the invoice number stem and the log context from a session. The raw pointers are not
 * owned: a setter only swaps the pointer, so the caller decides how long the object lives. The
 * shared ones are returned by value, so a copy held by a task outlasts a replacement.
 */
#include "services/toan_cuc.h"

#include <QDateTime>

#include "base/notifier.h"
#include "services/chan_sai.h"
#include "services/duyet_quan_ly.h"
#include "services/session.h"

namespace app {

namespace {
PosApi* gApi = nullptr;
std::shared_ptr<AppDb> gDb;
Session* gSession = nullptr;
AnhMon* gAnhMon = nullptr;
std::shared_ptr<SyncService> gSync;
std::shared_ptr<CauHinhQuan> gCauHinh;
TuCapNhat* gCapNhat = nullptr;
}  // namespace

PosApi* api() { return gApi; }
void datApi(PosApi* api) { gApi = api; }
std::shared_ptr<AppDb> db() { return gDb; }
void setDb(std::shared_ptr<AppDb> next) { gDb = std::move(next); }
Session* session() { return gSession; }
void datSession(Session* session) { gSession = session; }
AnhMon* anhMon() { return gAnhMon; }
void datAnhMon(AnhMon* anhMon) { gAnhMon = anhMon; }
std::shared_ptr<SyncService> sync() { return gSync; }
void datSync(std::shared_ptr<SyncService> next) { gSync = std::move(next); }
std::shared_ptr<CauHinhQuan> cauHinh() { return gCauHinh; }
void setCauHinh(std::shared_ptr<CauHinhQuan> next) { gCauHinh = std::move(next); }
TuCapNhat* capNhat() { return gCapNhat; }
void datCapNhat(TuCapNhat* capNhat) { gCapNhat = capNhat; }

// Created on first use and never deleted, as are the two objects below, so no destructor runs for
// them at exit while something still refers to them.
Notifier& rootRebuild() {
  static Notifier* n = new Notifier();
  return *n;
}

ChanSai& chanSai() {
  static ChanSai* c = new ChanSai();
  return *c;
}

ChanDuyet& chanDuyet() {
  static ChanDuyet* c = new ChanDuyet();
  return *c;
}

namespace {
// The date as time.toString("yyMMdd") writes it, from its fields without the format parser; a
// year not of four digits or an invalid time is left to toString.
QString ngayNgan(const QDateTime& time) {
  const QDate d = time.date();
  if (!time.isValid() || d.year() < 1000 || d.year() > 9999) return time.toString(QStringLiteral("yyMMdd"));
  char16_t b[6];
  // 7 March 2025 gives 25, 3 and 7, and the loop pads each to two digits: 250307.
  const int so[3] = {d.year() % 100, d.month(), d.day()};
  for (int i = 0; i < 3; ++i) {
    b[2 * i] = char16_t(u'0' + so[i] / 10);
    b[2 * i + 1] = char16_t(u'0' + so[i] % 10);
  }
  // The length is passed because b has no terminating zero; QString copies the six characters.
  return QString(reinterpret_cast<const QChar*>(b), 6);
}
}  // namespace

QString maSoHoaDon(const QString& prefix, const QDateTime& time) {
  const Session* s = session();
  const qint64 store = s ? s->franchiseId().value_or(0) : 0;
  const qint64 pos = s ? s->posNo().value_or(0) : 0;
  // Prefix "hd", store 12 and terminal 3 on 7 March 2025 give "HD.250307.12.3.", with the closing
  // dot.
  return prefix.toUpper() + '.' + ngayNgan(time) + '.' + QString::number(store) + '.' + QString::number(pos) + '.';
}

QString boiCanhNhatKy(const Session* s) {
  if (!s) return QString();
  const auto id = [](std::optional<qint64> v) { return v ? QString::number(*v) : QStringLiteral("-"); };
  // The login name comes first; when absent or blank after trimming, it gives way to the staff
  // name, then to a dash.
  QString who = s->tenDangNhap() ? s->tenDangNhap()->trimmed() : QString();
  if (who.isEmpty()) who = s->tenNhanVien() ? s->tenNhanVien()->trimmed() : QString();
  if (who.isEmpty()) who = QStringLiteral("-");
  return QStringLiteral("q=") + id(s->franchiseId()) + QStringLiteral(" m=") + id(s->posNo()) + QStringLiteral(" nv=") + who;
}

}  // namespace app
