// A damaged store file: real SQLite files cut short or with a page overwritten, found by the
// check at the opening, by a later check, or by a read that fails mid-day; the file is set aside
// and a new one made with what was still readable.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Transaction.h>

#include "await_task.h"
#include "base/ghi_dia.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "db_fixture.h"
#include "gioi_han_tep.h"
#include "sqlite_day.h"
#include "temp_app_data.h"
#include "test_registry.h"

namespace {

// A store file of a day's work: its settings (a shift with two sales), two open tables, 600
// sales in the outbox (the last 5 not sent) and a counter; about 1 MB, so that its middle page
// holds sales.
void lamTep(const QString& f) {
  auto db = AppDb::overFile(f);
  awaitTask(db->setSetting("ca.phien", R"({"nv":7,"bat_dau":1,"mo_ca":true,"tien_dau_ca":0})"));
  awaitTask(db->setSetting("lan.vai", "chu"));
  awaitTask(db->setSetting("so_den.xep_lai", R"({"dau":0,"cuoi":10,"bam":"ab"})"));
  awaitTask(db->setSetting("sync.lastSync.catalog.1.2", "2026-01-01"));
  awaitTask(db->luuBan(3, R"({"lines":[],"uuid":"u3"})"));
  awaitTask(db->luuBan(5, R"({"lines":[],"uuid":"u5"})"));
  awaitTask(db->datMocSoHoaDon("BL.261225.1.1.", 1, 600));
  const QString pad(1200, QLatin1Char('x'));
  for (int i = 1; i <= 600; ++i) {
    const QString u = QStringLiteral("sale-%1").arg(i, 4, 10, QLatin1Char('0'));
    awaitTask(db->enqueue(u, "invoice", QStringLiteral(R"({"n":%1,"pad":"%2"})").arg(i).arg(pad), 1));
    if (i <= 595) awaitTask(db->ghiKetQua(u, true));
  }
  awaitTask(db->setSetting("ui.cuoi", "last"));
  awaitTask(db->close());
  csdl_hong::quenHet();  // the file is checked at its next opening, as in a new run
}

qint64 trang(const QString& f) { return dbt::num(f, "PRAGMA page_size"); }

void catNua(const QString& f) {
  QFile file(f);
  QVERIFY(file.resize(file.size() / 2));
}

// 4 KB of other bytes over the page in the middle of the file.
void deTrangGiua(const QString& f) {
  const qint64 p = trang(f);
  QFile file(f);
  QVERIFY(file.open(QIODevice::ReadWrite));
  const qint64 pages = file.size() / p;
  QVERIFY(pages > 40);
  QVERIFY(file.seek((pages / 2) * p));
  QByteArray rac(4096, '\0');
  for (int i = 0; i < rac.size(); ++i) rac[i] = char((i * 131 + 17) & 0xff);
  QCOMPARE(file.write(rac), qint64(rac.size()));
}

// A long note written last (its end on the file's last pages), then the file cut inside its last
// page: the note's end reads as zeros, which SQLite's own check does not see.
void catDuoi(const QString& f) {
  {
    SQLite::Database raw(f.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("INSERT INTO app_settings (key, value) VALUES ('ui.ghi_chu', '" + std::string(20000, 'n') + "')");
  }
  QFile file(f);
  QVERIFY(file.resize(file.size() - 100));
}

// Beside f, the write-ahead log of another store file (of other sales, its latest ones not yet
// checkpointed), as a file copied over a store file without its log leaves it.
void walKhac(const QString& f) {
  const QString g = f + ".khac";
  {
    auto db = AppDb::overFile(g);
    awaitTask(db->setSetting("lan.vai", "khach"));
    awaitTask(db->close());
  }
  SQLite::Database other(g.toStdString(), SQLite::OPEN_READWRITE);
  const auto them = [&](int from, int to) {
    SQLite::Statement q(other, "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) VALUES (?, 'invoice', ?, 1, 0)");
    for (int i = from; i < to; ++i) {
      q.bind(1, "other-" + std::to_string(i));
      q.bind(2, std::string(700 + i % 300, 'o'));
      q.exec();
      q.reset();
    }
  };
  {
    SQLite::Transaction tx(other);
    them(0, 900);
    tx.commit();
  }
  other.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  other.exec("PRAGMA wal_autocheckpoint = 0");
  them(900, 1000);
  other.exec("DELETE FROM sync_queue WHERE id % 7 = 0");
  QFile::remove(f + "-wal");
  QFile::remove(f + "-shm");
  QVERIFY(QFile::copy(g + "-wal", f + "-wal"));
}

// The damaged files set aside (their companions beside them).
QStringList tepCu(const QString& dir) {
  QStringList out;
  for (const QString& n : QDir(dir).entryList({"*.hong-*"}, QDir::Files, QDir::Name))
    if (!n.endsWith("-wal") && !n.endsWith("-shm")) out << n;
  return out;
}

}  // namespace

class CsdlHongTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    csdl_hong::quenHet();
    csdl_hong::choMoMs = 500;
    csdl_hong::sauKhiDungLai = nullptr;
    ghi_dia::xoaHet();
  }

  void check_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("loai");
    QTest::newRow("whole") << "" << int(csdl_hong::KetQuaKiem::Loai::nguyen);
    QTest::newRow("cut to half") << "cut" << int(csdl_hong::KetQuaKiem::Loai::hong);
    QTest::newRow("a page overwritten") << "page" << int(csdl_hong::KetQuaKiem::Loai::hong);
    QTest::newRow("not a database") << "text" << int(csdl_hong::KetQuaKiem::Loai::hong);
    QTest::newRow("no file") << "none" << int(csdl_hong::KetQuaKiem::Loai::chuaRo);
    QTest::newRow("cut inside its last page") << "tail" << int(csdl_hong::KetQuaKiem::Loai::hong);
    QTest::newRow("empty beside its write-ahead log") << "empty+wal" << int(csdl_hong::KetQuaKiem::Loai::hong);
    QTest::newRow("empty, no log (a new file)") << "empty" << int(csdl_hong::KetQuaKiem::Loai::nguyen);
    QTest::newRow("a write-ahead log of another file") << "wal" << int(csdl_hong::KetQuaKiem::Loai::hong);
  }
  void check() {
    QFETCH(QString, how);
    QFETCH(int, loai);
    QTemporaryDir dir;
    const QString f = dir.path() + "/s.sqlite";
    lamTep(f);
    if (how == "cut") catNua(f);
    if (how == "page") deTrangGiua(f);
    if (how == "none") QVERIFY(QFile::remove(f));
    if (how == "tail") catDuoi(f);
    if (how.startsWith("empty")) QVERIFY(QFile(f).resize(0));
    if (how == "wal" || how == "empty+wal") walKhac(f);
    if (how == "text") {
      QFile t(f);
      QVERIFY(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
      t.write(QByteArray(8192, 'a'));
    }
    const csdl_hong::KetQuaKiem k = csdl_hong::kiemTraTep(f, 60'000);
    QCOMPARE(int(k.loai), loai);
    if (loai == int(csdl_hong::KetQuaKiem::Loai::hong)) QVERIFY(!k.chiTiet.isEmpty());
    // Bounded: a check given no time ends unknown, never damaged.
    if (how.isEmpty()) QCOMPARE(int(csdl_hong::kiemTraTep(f, -1).loai), int(csdl_hong::KetQuaKiem::Loai::chuaRo));
  }

  // Found at the opening (the check, or the opening's own reads): set aside whole, a new file
  // with every row still readable, the record, the word to the application, and the rebuild's own
  // step run on the new file before the first statement.
  void rebuiltAtOpening_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("choMs");
    QTest::newRow("cut to half, found by the check") << "cut" << 5000;
    QTest::newRow("cut to half, found by the opening") << "cut" << 0;
    QTest::newRow("a page overwritten, found by the check") << "page" << 5000;
    QTest::newRow("cut inside its last page, found by the check") << "tail" << 5000;
  }
  void rebuiltAtOpening() {
    QFETCH(QString, how);
    QFETCH(int, choMs);
    QTemporaryDir dir;
    const QString f = dir.path() + "/kelvari_1_2.sqlite";
    lamTep(f);
    if (how == "cut") catNua(f);
    else if (how == "tail") catDuoi(f);
    else deTrangGiua(f);
    QFile goc(f);
    QVERIFY(goc.open(QIODevice::ReadOnly));
    const QByteArray truoc = goc.readAll();
    goc.close();
    csdl_hong::choMoMs = choMs;
    int buoc = 0;
    QString buocTren;
    csdl_hong::sauKhiDungLai = [&](const QString& file, csdl_hong::DungLai& dl) {
      ++buoc;
      buocTren = file;
      dl.soDen = 4;
    };
    QSignalSpy spy(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai);
    auto db = AppDb::overFile(f);
    // The statement runs on the new file.
    QCOMPARE(awaitTask(db->getSetting("lan.vai")), std::optional<QString>("chu"));
    QCOMPARE(buoc, 1);
    QCOMPARE(buocTren, f);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toString(), f);
    // The damaged file is kept as it was.
    const QStringList cu = tepCu(dir.path());
    QCOMPARE(cu.size(), 1);
    QVERIFY(cu.first().startsWith("kelvari_1_2.sqlite.hong-"));
    QFile kept(dir.path() + "/" + cu.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), truoc);
    // What could be read came over; the marks that the new file would contradict did not.
    QCOMPARE(awaitTask(db->getSetting("ca.phien")).has_value(), true);
    QCOMPARE(awaitTask(db->getSetting("so_den.xep_lai")), std::nullopt);
    QCOMPARE(awaitTask(db->getSetting("sync.lastSync.catalog.1.2")), std::nullopt);
    QCOMPARE(awaitTask(db->banDangMo()).size(), 2);
    QVERIFY(awaitTask(db->soHoaDonDaCap("BL.261225.1.1.", 1)) == 600);
    QCOMPARE(awaitTask(db->getSetting("ui.cuoi")), std::optional<QString>("last"));
    const std::optional<csdl_hong::DungLai> dl = csdl_hong::DungLai::tuJson(awaitTask(db->getSetting(csdl_hong::kKhoa)));
    QVERIFY(dl.has_value());
    // The sales: forward up to the damage; past an overwritten page, backward from the last one
    // down to it (the unsent five among them).
    const qint64 sales = dl->cuu.value("sync_queue");
    if (how == "tail") QCOMPARE(sales, 600);
    else QVERIFY2(sales > 200 && sales < 600, qPrintable(QString::number(sales)));
    // No row whose end was read as zeros came over (the journal queues such a sale again).
    QCOMPARE(dbt::num(f, "SELECT count(*) FROM sync_queue WHERE instr(payload, char(0)) > 0"), 0);
    if (how == "tail") QCOMPARE(awaitTask(db->getSetting("ui.ghi_chu")), std::nullopt);
    if (how == "page") {
      QVERIFY2(sales > 300, qPrintable(QString::number(sales)));
      QCOMPARE(awaitTask(db->soChuaGui()), 5);
    }
    QCOMPARE(dl->tepCu, cu.first());
    QCOMPARE(dl->soDen, 4);
    QCOMPARE(dl->cuu.value("open_orders"), 2);
    QVERIFY(!dl->lyDo.isEmpty());
    awaitTask(db->close());
    QCOMPARE(int(csdl_hong::kiemTraTep(f, 60'000).loai), int(csdl_hong::KetQuaKiem::Loai::nguyen));
  }

  // A read that fails as damaged mid-day: that statement fails, the file is rebuilt at once and
  // the next statement reads the new file; a second connection over the same file follows it.
  void damageFoundMidDay() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/kelvari_1_2.sqlite";
    lamTep(f);
    auto db = AppDb::overFile(f);
    auto other = AppDb::overFile(f);
    QCOMPARE(awaitTask(db->getSetting("lan.vai")), std::optional<QString>("chu"));
    QCOMPARE(awaitTask(other->getSetting("lan.vai")), std::optional<QString>("chu"));
    QVERIFY(csdl_hong::ketQua(f, 10'000).has_value());  // checked whole at the opening
    QSignalSpy spy(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai);
    deTrangGiua(f);
    // A read of every sale (the order codes the outbox holds) meets the damaged page.
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->maDonDaThu()));
    QTRY_COMPARE(spy.size(), 1);  // before the next statement, not at a restart
    QCOMPARE(tepCu(dir.path()).size(), 1);
    QCOMPARE(awaitTask(db->getSetting("ca.phien")).has_value(), true);
    QVERIFY(awaitTask(db->hoaDonGanDay()).size() > 0);
    awaitTask(db->setSetting("sau", "1"));
    // The other connection writes to the new file, never to the one set aside.
    awaitTask(other->setSetting("sau2", "2"));
    QCOMPARE(awaitTask(db->getSetting("sau2")), std::optional<QString>("2"));
    awaitTask(other->close());
    awaitTask(db->close());
    QCOMPARE(spy.size(), 1);
  }

  // Damage met while the disk is full: the damaged file is set aside, the new one cannot be made
  // yet; no statement answers from an empty file meanwhile, and once there is room the next one
  // makes it with the rows still readable, once.
  void damageFoundWhileTheDiskIsFull() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/kelvari_1_2.sqlite";
    lamTep(f);
    auto db = AppDb::overFile(f);
    QCOMPARE(awaitTask(db->getSetting("lan.vai")), std::optional<QString>("chu"));
    QVERIFY(csdl_hong::ketQua(f, 10'000).has_value());
    QSignalSpy spy(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai);
    deTrangGiua(f);
    {
      DiaDaySqlite day;
      QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->maDonDaThu()));
      QCOMPARE(tepCu(dir.path()).size(), 1);
      QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->getSetting("ca.phien")));
      QVERIFY(ghi_dia::tinhTrang() && ghi_dia::tinhTrang()->hetCho);
      QCOMPARE(spy.size(), 0);
    }
    QCOMPARE(awaitTask(db->getSetting("lan.vai")), std::optional<QString>("chu"));
    QCOMPARE(awaitTask(db->getSetting("ca.phien")).has_value(), true);
    QVERIFY(awaitTask(db->hoaDonGanDay()).size() > 0);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(tepCu(dir.path()).size(), 1);
    awaitTask(db->close());
    QCOMPARE(int(csdl_hong::kiemTraTep(f, 60'000).loai), int(csdl_hong::KetQuaKiem::Loai::nguyen));
  }

  // The disk fills up while the rows of the damaged file are copied (a file-size limit): the
  // new file is not taken as made and nothing answers from it; once there is room the next
  // statement finishes the copy, and the new file holds every readable row.
  void diskFullDuringTheRebuild() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/kelvari_1_2.sqlite";
    lamTep(f);
    deTrangGiua(f);
    csdl_hong::choMoMs = 10'000;
    QSignalSpy spy(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai);
    auto db = AppDb::overFile(f);
    {
      GioiHanTep han(200'000);
      QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->getSetting("lan.vai")));
      QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db->banDangMo()));
      QVERIFY(ghi_dia::tinhTrang().has_value());
      QCOMPARE(spy.size(), 0);
    }
    QCOMPARE(tepCu(dir.path()).size(), 1);
    QCOMPARE(awaitTask(db->getSetting("lan.vai")), std::optional<QString>("chu"));
    QCOMPARE(awaitTask(db->getSetting("ui.cuoi")), std::optional<QString>("last"));
    QCOMPARE(awaitTask(db->banDangMo()).size(), 2);
    const std::optional<csdl_hong::DungLai> dl = csdl_hong::DungLai::tuJson(awaitTask(db->getSetting(csdl_hong::kKhoa)));
    QVERIFY(dl.has_value());
    const qint64 sales = dbt::num(f, "SELECT count(*) FROM sync_queue");
    QVERIFY2(sales > 300, qPrintable(QString::number(sales)));
    QCOMPARE(dl->cuu.value("sync_queue"), sales);
    QTRY_COMPARE(spy.size(), 1);
    awaitTask(db->close());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(tepCu(dir.path()).size(), 1);
  }

  // A check that ends after the opening (the opening did not wait for it) rebuilds the open file
  // before the next statement runs.
  void laterCheckRebuildsTheOpenFile() {
    QTemporaryDir dir;
    const QString f = dir.path() + "/kelvari_1_2.sqlite";
    lamTep(f);
    deTrangGiua(f);
    csdl_hong::choMoMs = 0;
    QSignalSpy spy(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai);
    auto db = AppDb::overFile(f);
    QCOMPARE(awaitTask(db->getSetting("lan.vai")), std::optional<QString>("chu"));
    QVERIFY(csdl_hong::ketQua(f, 10'000).has_value());
    // The check found it after the opening: the next statement runs on the new file.
    QCOMPARE(awaitTask(db->getSetting("ui.cuoi")), std::optional<QString>("last"));
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(tepCu(dir.path()).size(), 1);
    QVERIFY(awaitTask(db->getSetting(csdl_hong::kKhoa)).has_value());
    awaitTask(db->close());
  }

  // No room and no rights are the disk's state, tried again at the next statement: once the
  // disk takes writes, the same database goes on without a restart.
  void diskFailuresAreTriedAgain() {
    TempAppData data;
    // The data folder cannot be made (a file stands where it goes).
    QFile block(data.root() + "/blocked");
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    QString where = data.root() + "/blocked/db.sqlite";
    AppDb db([&where]() -> QString {
      if (!QDir().mkpath(QFileInfo(where).absolutePath())) throw LoiGhiDia("cannot create the data folder", ENOTDIR);
      return where;
    });
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(db.getSetting("k")));
    QVERIFY(ghi_dia::tinhTrang().has_value());
    where = data.root() + "/ok/db.sqlite";
    awaitTask(db.setSetting("k", "v"));
    QCOMPARE(awaitTask(db.getSetting("k")), std::optional<QString>("v"));
    QVERIFY(!ghi_dia::tinhTrang().has_value());
    awaitTask(db.close());
    // A new file on a full disk: not made, then made once there is room.
    const QString f = data.root() + "/full.sqlite";
    auto full = AppDb::overFile(f);
    {
      DiaDaySqlite day;
      QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(full->setSetting("k", "v")));
      QVERIFY(ghi_dia::tinhTrang() && ghi_dia::tinhTrang()->hetCho);
    }
    awaitTask(full->setSetting("k", "v"));
    QCOMPARE(awaitTask(full->getSetting("k")), std::optional<QString>("v"));
    awaitTask(full->close());
  }
};
VP_TEST(CsdlHongTest)
#include "csdl_hong_test.moc"
