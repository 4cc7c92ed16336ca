// xem_man_hinh_gia: a pole display without hardware. It opens a pseudo-terminal pair, prints the
// path the terminal should write to, and draws the two 20-character lines of every update it
// receives, so that the pole display can be watched following the sale.
//   xem_man_hinh_gia [--db STORE.sqlite]
// With --db the store's local setting "vfd.port" is set to the path (the terminal reads it at
// the start of the sales screen).
#include <sqlite3.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include "pty_doi.h"

namespace {

bool datCong(const QString& db, const QString& path) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return false;
  }
  sqlite3_busy_timeout(h, 3000);
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(h, "INSERT INTO app_settings (key, value) VALUES ('vfd.port', ?) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                               -1, &st, nullptr) == SQLITE_OK;
  const QByteArray p = path.toUtf8();
  ok = ok && sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  sqlite3_close(h);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("xem_man_hinh_gia");
  QCommandLineParser p;
  p.setApplicationDescription("A pole display on a pseudo-terminal: shows the two lines of each update.");
  p.addHelpOption();
  p.addOption({"db", "Set \"vfd.port\" of this store database to the display's path.", "file"});
  p.process(app);
  QTextStream out(stdout);
  PtyDoi pty;
  if (!pty.moDuoc()) {
    QTextStream(stderr) << "cannot open a pseudo-terminal\n";
    return 1;
  }
  out << "pole display on " << pty.duongDan() << Qt::endl;
  if (p.isSet("db")) {
    if (!datCong(p.value("db"), pty.duongDan())) {
      QTextStream(stderr) << "could not set vfd.port in " << p.value("db") << "\n";
      return 1;
    }
    out << "vfd.port set in " << p.value("db") << Qt::endl;
  }
  QObject::connect(&pty, &PtyDoi::coKhung, &app, [&out](const PtyDoi::Khung& k) {
    out << QDateTime::currentDateTime().toString("HH:mm:ss.zzz") << "\n"
        << "+--------------------+\n|" << k.dong1 << "|\n|" << k.dong2 << "|\n+--------------------+" << Qt::endl;
  });
  return app.exec();
}
