/*
 * Checks which database file a business and store pair gets, and how files left in older places
 * are taken over. The helpers build the starting state: a private home folder, and legacy
 * databases whose rows lie only in the write-ahead log. The data-driven tests then ask app_db for
 * a name, a path or an open database, and look at both the value read and the files left on disk.
 * The last tests move companions without opening a connection, and empty an old data folder in two
 * runs.
 */
#include <QFile>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "base/app_folders.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

// A private home folder, so that the documents folder lies inside the test's folder.
class TempHome {
 public:
  // XDG_CONFIG_HOME is unset because on Linux Qt looks there for the user's own documents path,
  // which could lead outside the temporary home. The documents folder is made only after HOME has
  // changed, so that it lands in dir_.
  TempHome() : oldHome_(qgetenv("HOME")), oldXdg_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", dir_.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    QDir().mkpath(app_folders::documents());
  }
  ~TempHome() {
    // The body runs before dir_ is destroyed, so HOME no longer points at the temporary folder
    // when that folder is deleted.
    qputenv("HOME", oldHome_);
    if (!oldXdg_.isEmpty()) qputenv("XDG_CONFIG_HOME", oldXdg_);
  }

 private:
  QTemporaryDir dir_;
  QByteArray oldHome_, oldXdg_;
};

// A legacy database whose last write sits only in its write-ahead log, so that it is found
// after a move only when the companions moved too. owner: the "pham_vi.quan" value, or empty.
void makeLegacy(const QString& file, const QString& owner, bool withSettings = true) {
  const QString tmp = file + ".build";
  {
    SQLite::Database db(tmp.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode = WAL");
    // Without automatic checkpoints the rows inserted below stay in the log until the copy is
    // made.
    db.exec("PRAGMA wal_autocheckpoint = 0");
    if (withSettings) {
      db.exec("CREATE TABLE app_settings (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL)");
      // Moves the table itself into the main file. A copy that lost its log would then still open
      // with an app_settings table, but with neither owner nor probe in it.
      db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
      if (!owner.isEmpty()) db.exec("INSERT INTO app_settings VALUES ('pham_vi.quan', '" + owner.toStdString() + "')");
      // The probe is the file's own name, e.g. "kelvari_pos.sqlite" for a path ending in
      // "/kelvari_pos.sqlite".
      db.exec("INSERT INTO app_settings VALUES ('probe', '" + file.section('/', -1).toStdString() + "')");
    } else {
      db.exec("CREATE TABLE other (x)");
    }
    // Copy while the connection holds the log.
    for (const char* ext : {"", "-wal", "-shm"}) QVERIFY(QFile::copy(tmp + ext, file + ext));
  }
  // Closing the last connection may already have removed the log and its index; QFile::remove on a
  // missing file just returns false.
  for (const char* ext : {"", "-wal", "-shm"}) QFile::remove(tmp + ext);
}

bool exists3(const QString& file) {
  return QFileInfo::exists(file) && QFileInfo::exists(file + "-wal") && QFileInfo::exists(file + "-shm");
}

}  // namespace

class AppDbFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void fileNames_data() {
    QTest::addColumn<int>("b");  // -1: none
    QTest::addColumn<int>("s");
    QTest::addColumn<QString>("name");
    QTest::newRow("no ids") << -1 << -1 << "kelvari_pos.sqlite";
    QTest::newRow("only business") << 12 << -1 << "kelvari_pos.sqlite";
    QTest::newRow("only store") << -1 << 3 << "kelvari_pos.sqlite";
    QTest::newRow("both") << 12 << 3 << "kelvari_12_3.sqlite";
    // 0 is a real id; only a negative number in these rows stands for a missing one.
    QTest::newRow("store 0") << 7 << 0 << "kelvari_7_0.sqlite";
  }
  void fileNames() {
    QFETCH(int, b);
    QFETCH(int, s);
    QFETCH(QString, name);
    const auto business = b < 0 ? std::nullopt : std::optional<int>(b);
    const auto store = s < 0 ? std::nullopt : std::optional<int>(s);
    TempAppData data;
    QCOMPARE(app_db::tenTepCsdl(business, store), name);
    QCOMPARE(app_db::tepCsdl(business, store), data.support() + "/" + name);
    QVERIFY(QFileInfo(data.support()).isDir());
    // This is the form of the owner mark that the adoption rows use: 12/3 is the store under test,
    // 12/4 and 9/9 are others.
    QCOMPARE(AppDb::dauChuQuan(12, 3), QString("12/3"));
  }

  void adoption_data() {
    QTest::addColumn<bool>("withIds");
    QTest::addColumn<QString>("defaultOwner");  // "-" no default file, "none" no settings table
    QTest::addColumn<QString>("docOwner");      // "-" no documents file
    QTest::addColumn<bool>("perStoreExists");
    QTest::addColumn<QString>("adopted");  // "default", "documents" or "" (new empty file)
    QTest::newRow("unmarked default") << true << "" << "-" << false << "default";
    QTest::newRow("default marked for this store") << true << "12/3" << "-" << false << "default";
    QTest::newRow("default of another store, documents file") << true << "12/4" << "" << false << "documents";
    QTest::newRow("default of another store, nothing else") << true << "12/4" << "-" << false << "";
    QTest::newRow("documents file of another store") << true << "-" << "9/9" << false << "";
    QTest::newRow("default without settings table") << true << "none" << "-" << false << "";
    QTest::newRow("per-store file exists") << true << "" << "" << true << "";
    // Without ids the owner mark does not matter: the file marked 9/9 is taken here, while the
    // same mark keeps it from store 12/3 above.
    QTest::newRow("no ids, documents file") << false << "-" << "9/9" << false << "documents";
  }
  void adoption() {
    QFETCH(bool, withIds);
    QFETCH(QString, defaultOwner);
    QFETCH(QString, docOwner);
    QFETCH(bool, perStoreExists);
    QFETCH(QString, adopted);
    TempAppData data;
    TempHome home;
    const QString def = app_db::tepCsdl(std::nullopt, std::nullopt);
    const QString doc = app_folders::documents() + "/kelvari_pos.sqlite";
    const std::optional<int> b = withIds ? std::optional<int>(12) : std::nullopt;
    const std::optional<int> s = withIds ? std::optional<int>(3) : std::nullopt;
    const QString target = app_db::tepCsdl(b, s);
    // "none" becomes an empty owner with withSettings false, whereas an empty defaultOwner gives a
    // settings table without an owner mark.
    if (defaultOwner != "-") makeLegacy(def, defaultOwner == "none" ? QString() : defaultOwner, defaultOwner != "none");
    if (docOwner != "-") makeLegacy(doc, docOwner);
    if (perStoreExists) dbt::exec(target, {"CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT)",
                                           "INSERT INTO app_settings VALUES ('probe', 'own')"});

    auto db = app_db::open(b, s);
    const std::optional<QString> probe = awaitTask(db->getSetting("probe"));
    QCOMPARE(awaitTask(db->duongDan()), target);
    if (adopted == "default") {
      QCOMPARE(probe, std::optional<QString>("kelvari_pos.sqlite"));  // read through the moved log
      QVERIFY(!QFileInfo::exists(def) && !QFileInfo::exists(def + "-wal") && !QFileInfo::exists(def + "-shm"));
    } else if (adopted == "documents") {
      // Both legacy files carry the same probe, so the value alone does not tell which one was
      // adopted; the missing documents file does.
      QCOMPARE(probe, std::optional<QString>("kelvari_pos.sqlite"));
      QVERIFY(!QFileInfo::exists(doc) && !QFileInfo::exists(doc + "-wal") && !QFileInfo::exists(doc + "-shm"));
    } else {
      // Nothing adopted: the probe is "own" from the store's existing file, or absent from a new
      // one, and the legacy files keep all three parts. Without ids the default path is the target
      // itself, hence the withIds condition.
      QCOMPARE(probe, perStoreExists ? std::optional<QString>("own") : std::nullopt);
      if (defaultOwner != "-" && withIds) QVERIFY(exists3(def));
      if (docOwner != "-") QVERIFY(exists3(doc));
    }
    awaitTask(db->close());
  }

  void companionsMoveWithTheFile() {
    TempAppData data;
    TempHome home;
    const QString def = app_db::tepCsdl(std::nullopt, std::nullopt);
    makeLegacy(def, "");
    // Only the path is chosen and no database is opened, because a SQLite connection could create
    // -wal and -shm itself and hide that they were not moved.
    const QString target = app_db::chonTep(12, 3);
    QVERIFY(exists3(target));
    QVERIFY(!QFileInfo::exists(def) && !QFileInfo::exists(def + "-wal") && !QFileInfo::exists(def + "-shm"));
  }

  void oldDataFolder() {
    TempAppData data;
    const QString old = app_db::thuMucCu();
    // The old folder must lie inside the test's root before anything is written to or moved out of
    // it.
    QVERIFY(old.startsWith(data.root() + "/"));
    const auto write = [](const QString& path, const QByteArray& body) {
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(body);
    };
    // The marker text tells a missing file from an empty one.
    const auto read = [](const QString& path) {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    // A file already in the data folder is not overwritten: it stays in the old folder.
    write(old + "/prefs.json", "old");
    write(old + "/logs/pos-1.log", "log");
    write(old + "/kelvari_pos.sqlite", "db");
    write(data.support() + "/prefs.json", "new");
    app_db::doiNhaMotLan();
    QCOMPARE(read(data.support() + "/prefs.json"), QByteArray("new"));
    QCOMPARE(read(data.support() + "/logs/pos-1.log"), QByteArray("log"));
    QCOMPARE(read(data.support() + "/kelvari_pos.sqlite"), QByteArray("db"));
    QCOMPARE(read(old + "/prefs.json"), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(old + "/logs"));
    // Once the old folder is empty, it and the organisation folder go.
    QFile::remove(old + "/prefs.json");
    // The first run had to leave prefs.json behind, which kept the old folder in place; this
    // second run finds it empty.
    app_db::doiNhaMotLan();
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(!QFileInfo::exists(QFileInfo(old).absolutePath()));
  }
};
VP_TEST(AppDbFilesTest)
#include "files_test.moc"
