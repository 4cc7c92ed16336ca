// The files that hold sales, open tables and the database are made readable by their user only,
// whatever the process's umask lets through.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "await_task.h"
#include "db/app_db.h"
#include "lan/kho_ban.h"
#include "payment/so_den.h"
#include "test_registry.h"

class OwnerOnlyFilesTest : public QObject {
  Q_OBJECT
 private slots:
  // The kind column picks the branch below that makes the file and sets the path to be checked.
  void madeForTheOwner_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("new database") << "db";
    QTest::newRow("bill backup journal") << "journal";
    QTest::newRow("store server table file") << "tables";
    QTest::newRow("store server table journal") << "tables journal";
  }

  void madeForTheOwner() {
#ifdef Q_OS_WIN
    QSKIP("file modes are a Unix matter");
#else
    QFETCH(QString, kind);
    // Under 022 a file created in the ordinary way comes out as 0644, so 0600 at the end can only
    // be the doing of the code under test. The umask belongs to the whole process, hence the old
    // value is kept and put back.
    const mode_t old = ::umask(022);
    QTemporaryDir dir;
    QString path;
    if (kind == "db") {
      path = dir.path() + "/kelvari_pos.sqlite";
      AppDb db([path] { return path; });
      // The database file is made by the first statement, not by the constructor, so one write is
      // needed before there is a mode to check.
      awaitTask(db.setSetting("k", "v"));
    } else if (kind == "journal") {
      path = dir.path() + "/kelvari_hoa_don_sao_luu.jsonl";
      SoDen journal(path);
      QVERIFY(journal.ghiDong("2026-12-17T08:00:00", "BL.1", "u1", "{}"));
    } else if (kind == "tables journal") {
      auto file = std::make_shared<LuuKhoTep>(dir.path() + "/may_chu_quan_1_7.json");
      awaitTask(file->ghi("{}", "{}\n"));
      awaitTask(file->noi("{}\n"));
      // The journal has its own name beside the table file, so the path is asked of the object
      // that wrote it.
      path = file->duongDanNhatKy();
    } else {
      path = dir.path() + "/may_chu_quan_1_7.json";
      auto file = std::make_shared<LuuKhoTep>(path);
      awaitTask(file->ghi("{}"));
      // A ".tam" left by a crash with wider rights is tightened on the next save.
      QFile stale(path + ".tam");
      // The mode given at creation has no effect on a file that already exists, so a leftover must
      // be narrowed explicitly.
      QVERIFY(stale.open(QIODevice::WriteOnly));
      stale.close();
      QVERIFY(stale.setPermissions(stale.permissions() | QFileDevice::ReadOther));
      awaitTask(file->ghi("{\"a\":1}"));
    }
    ::umask(old);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
#endif
  }
};
VP_TEST(OwnerOnlyFilesTest)
#include "owner_only_files_test.moc"
