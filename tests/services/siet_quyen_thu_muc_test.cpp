/*
 * Checks on POSIX file modes how a data folder is closed to other users and opened again. The
 * tests build small trees with known modes, run the restricting code and read the modes back from
 * the disk. The identifier search works on plain text and runs no command. SietQuyenThuMuc::ap
 * acts once in a process, so the other tests call folder_permissions directly and leave that
 * single run to the last one.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/folder_permissions.h"
#include "services/siet_quyen_thu_muc.h"
#include "await_task.h"
#include "test_registry.h"

namespace {

// lstat reports on a link itself, not on its target. The mask drops the file type and keeps the
// mode bits; a path that cannot be read gives 0, which matches no expected mode.
mode_t modeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

void makeTree(const QString& root) {
  QDir().mkpath(root + "/logs/old");
  for (const QString& f : {root + "/pos.db", root + "/logs/pos-2026-12-15.log", root + "/logs/old/a.log"}) {
    QFile file(f);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.close();
    ::chmod(QFile::encodeName(f).constData(), 0644);
  }
  // Modes are set by chmod, not left to creation, so the umask of the machine running the test
  // does not matter.
  for (const QString& d : {root, root + "/logs", root + "/logs/old"}) ::chmod(QFile::encodeName(d).constData(), 0755);
}

}  // namespace

class SietQuyenThuMucTest : public QObject {
  Q_OBJECT
 private slots:
  void findsTheQuotedIdentifier_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("sid");
    // The account name is quoted too but is passed over, as it is no identifier.
    QTest::newRow("whoami csv") << "\"till-01\\cashier\",\"S-1-5-21-1004336348-1177238915-682003330-1001\"\r\n"
                                << "S-1-5-21-1004336348-1177238915-682003330-1001";
    QTest::newRow("not quoted") << "till\\cashier S-1-5-21-1-2" << "";
    QTest::newRow("quote not closed") << "\"S-1-5-21-7" << "";
    // A quoted candidate with letters in it does not end the search; the next one is taken.
    QTest::newRow("letters inside") << "\"S-1-5-x\",\"S-1-5-18\"" << "S-1-5-18";
    QTest::newRow("empty") << "" << "";
  }
  void findsTheQuotedIdentifier() {
    QFETCH(QString, output);
    QFETCH(QString, sid);
    const auto got = folder_permissions::findSid(output.toStdString());
    QCOMPARE(got ? QString::fromStdString(*got) : QString(), sid);
  }

  void readCheck() {
    QTemporaryDir dir;
    QVERIFY(SietQuyenThuMuc::docDuoc(dir.path()));  // empty: nothing to open counts as readable
    QDir().mkpath(dir.path() + "/only-folders/inner");
    QVERIFY(SietQuyenThuMuc::docDuoc(dir.path()));
    QFile f(dir.path() + "/a.json");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(SietQuyenThuMuc::docDuoc(dir.path()));
    QVERIFY(!SietQuyenThuMuc::docDuoc(dir.path() + "/missing"));
  }

  void undoGivesTheOldModesBack() {
    QTemporaryDir dir;
    const QString root = dir.path() + "/data";
    makeTree(root);
    const std::string path = root.toStdString();
    QVERIFY(folder_permissions::restrictFolder(path, "uid:0"));
    folder_permissions::resetContents(path);
    // A file two folders down shows that the contents are handled at every level, not just the
    // top.
    QCOMPARE(modeOf(root + "/logs/old/a.log"), mode_t(0600));
    folder_permissions::undo(path);
    QCOMPARE(modeOf(root), mode_t(0755));
    QCOMPARE(modeOf(root + "/logs/old"), mode_t(0755));
    QCOMPARE(modeOf(root + "/pos.db"), mode_t(0644));
    // A missing folder is answered with false, not with an exception.
    QVERIFY(!folder_permissions::restrictFolder((root + "/missing").toStdString(), "uid:0"));
  }

  // The only test that runs ap: it applies once per process.
  void appliesOncePerProcess() {
    QTemporaryDir dir;
    const QString a = dir.path() + "/a", b = dir.path() + "/b";
    makeTree(a);
    makeTree(b);
    // A link inside is left alone, and so is what it points to.
    QFile outside(dir.path() + "/outside.txt");
    // Were the link followed, this file would go from 0644 to 0600.
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    ::chmod(QFile::encodeName(outside.fileName()).constData(), 0644);
    QVERIFY(QFile::link(outside.fileName(), a + "/link.txt"));

    // Holds only if nothing earlier in this process has called ap.
    QVERIFY(!SietQuyenThuMuc::daChay());
    awaitTask(SietQuyenThuMuc::ap(a));
    QVERIFY(SietQuyenThuMuc::daChay());
    QCOMPARE(modeOf(a), mode_t(0700));
    QCOMPARE(modeOf(a + "/logs"), mode_t(0700));
    QCOMPARE(modeOf(a + "/logs/old"), mode_t(0700));
    QCOMPARE(modeOf(a + "/pos.db"), mode_t(0600));
    QCOMPARE(modeOf(a + "/logs/old/a.log"), mode_t(0600));
    QCOMPARE(modeOf(outside.fileName()), mode_t(0644));

    awaitTask(SietQuyenThuMuc::ap(b));  // a second call, even for another folder, does nothing
    QCOMPARE(modeOf(b), mode_t(0755));
    QCOMPARE(modeOf(b + "/pos.db"), mode_t(0644));
  }
};
VP_TEST(SietQuyenThuMucTest)
#include "siet_quyen_thu_muc_test.moc"
