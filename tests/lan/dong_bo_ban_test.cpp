#include <QTest>

#include "lan/cong_quan.h"
#include "lan/dong_bo_ban.h"
#include "gioi_han_tep.h"
#include "may_chu_quan_fixture.h"
#include "may_lan_thu.h"
#include "test_registry.h"

namespace {

// The in-process gate whose next writes are taken by the store but whose answers are lost.
class CongMatTraLoi : public CongNoiBo {
 public:
  using CongNoiBo::CongNoiBo;
  int matLan = 0;
  QCoro::Task<KetQuaGhi> ghiBan(qint64 soBan, std::optional<qint64> goc, Json s, std::optional<QString> maGhi) override {
    KetQuaGhi kq = co_await CongNoiBo::ghiBan(soBan, goc, std::move(s), maGhi);
    if (matLan > 0) {
      --matLan;
      throw MatMayChuQuan(QStringLiteral("no answer within 3 seconds"));
    }
    co_return kq;
  }
};

// A store server (the fixture's) and three terminals: A on the server terminal itself through the
// in-process gate, B and C through signed requests.
struct Quan3 {
  QuanThu quan;
  MayLanThu a{QStringLiteral("A"), std::make_shared<CongNoiBo>(quan.kho, 7, QStringLiteral("POS 4"))};
  MayLanThu b{QStringLiteral("B"), std::make_shared<CongMang>(quan.khach(QStringLiteral("POS 2")))};
  MayLanThu c{QStringLiteral("C"), std::make_shared<CongMang>(quan.khach(QStringLiteral("POS 3")))};

  // Table 3 opened on A with two teas, on every terminal.
  void moBan3() {
    a.mo(3, QStringLiteral("s3"), 2);
    a.day(3);
    b.keo();
    c.keo();
  }
};

}  // namespace

class DongBoBanTest : public QObject {
  Q_OBJECT
 private slots:
  void openedOnAShowsOnEveryTerminal() {
    Quan3 q;
    q.moBan3();
    QCOMPARE(q.b.sl(3, "a"), 2);
    QCOMPARE(q.c.sl(3, "a"), 2);
    QVERIFY(q.b.dongBo->coGoc(3));
    QCOMPARE(q.b.dongBo->soChuaLen(), 0);
    QVERIFY(!q.b.dongBo->ngoaiTuyen);
    QVERIFY(q.b.bao.isEmpty());
  }

  void concurrentAddsMerge() {
    Quan3 q;
    q.moBan3();
    q.a.datSl(3, "a", 3);  // one more tea on A
    q.b.datSl(3, "a", 4);  // two more on B
    q.b.them(3, "k", 1);
    q.a.day(3);
    q.b.day(3);
    QCOMPARE(q.b.sl(3, "a"), 5);
    q.a.keo();
    q.c.keo();
    for (MayLanThu* m : {&q.a, &q.b, &q.c}) {
      QCOMPARE(m->sl(3, "a"), 5);
      QCOMPARE(m->sl(3, "k"), 1);
    }
    QCOMPARE(q.quan.kho->timBan(3)->phienBan, 3);
  }

  void payingOnCClosesOnAll() {
    Quan3 q;
    q.moBan3();
    const Json billed = q.c.ban.take(3);
    awaitTask(q.c.dongBo->dong(3, QStringLiteral("s3"), billed, QStringLiteral("paid"), QStringLiteral("BL.250101.7.3.00001")));
    QCOMPARE(q.c.dongBo->soChuaLen(), 0);
    QVERIFY(!q.quan.kho->timBan(3));
    q.a.keo();
    q.b.keo();
    QVERIFY(!q.a.ban.contains(3));
    QVERIFY(!q.b.ban.contains(3));
    QCOMPARE(q.b.bao, QStringList{QStringLiteral("Table 3 was paid on POS 3 (invoice BL.250101.7.3.00001)")});
  }

  void paidElsewhereWhileAddingReopensAsNewOrder() {
    Quan3 q;
    q.moBan3();
    q.b.them(3, "k", 2);  // added on B, not yet pushed
    const Json billed = q.c.ban.take(3);
    awaitTask(q.c.dongBo->dong(3, QStringLiteral("s3"), billed, QStringLiteral("paid"), QStringLiteral("BL.1")));
    q.b.day(3);
    QCOMPARE(q.b.tongSl(3), 2);
    QCOMPARE(q.b.ban[3]["uuid"].get<std::string>(), "B-moi-1");
    QCOMPARE(q.b.ban[3]["guests"].get<qint64>(), 2);
    QCOMPARE(q.b.bao.size(), 1);
    QVERIFY2(q.b.bao[0].contains(QStringLiteral("The 2 item(s) you added after that were NOT on that bill \u2014 they "
                                                 "were kept as a NEW order on Table 3.")),
             qPrintable(q.b.bao[0]));
    // Pushed as a new session.
    QTRY_VERIFY(q.quan.kho->timBan(3) && q.quan.kho->timBan(3)->uuidPhien() == QLatin1String("B-moi-1"));
    QCOMPARE(q.quan.kho->timBan(3)->phienBan, 1);
  }

  void movedWhileAddingLandsOnTheNewTable() {
    Quan3 q;
    q.moBan3();
    const std::optional<KetQuaGhi> moved = awaitTask(q.a.dongBo->chuyen(3, 8));
    QVERIFY(moved && moved->nhan());
    q.a.ban[8] = q.a.ban.take(3);
    q.b.them(3, "k", 1);
    q.b.day(3);
    QVERIFY(!q.b.ban.contains(3));
    QCOMPARE(q.b.bao.size(), 1);
    QVERIFY2(q.b.bao[0].endsWith(QStringLiteral(". The 1 item(s) you just added were moved to Table 8.")),
             qPrintable(q.b.bao[0]));
    const BanQuan* t8 = q.quan.kho->timBan(8);
    QVERIFY(t8);
    qint64 total = 0;
    for (const Json& l : t8->trangThai["lines"]) total += tron_ban::soLuong(l, "qty");
    QCOMPARE(total, 3);  // two teas and the cake
    q.a.keo();
    QCOMPARE(q.a.tongSl(8), 3);
  }

  // A merge pushes both tables first (the target may not be on the store server yet): what was
  // just added on either lands on the target once, and the source is closed.
  void mergePushesBothTablesFirst() {
    Quan3 q;
    q.moBan3();
    q.a.them(3, "k", 1);
    q.a.mo(8, QStringLiteral("s8"), 1, "b", "Coffee");
    const std::optional<KetQuaGhi> merged = awaitTask(q.a.dongBo->gop(3, 8));
    QVERIFY(merged && merged->nhan());
    QVERIFY(!q.quan.kho->timBan(3));
    const BanQuan* t8 = q.quan.kho->timBan(8);
    QVERIFY(t8);
    QStringList uids;
    for (const Json& l : t8->trangThai["lines"]) uids << tron_ban::uidCua(l);
    QCOMPARE(uids, (QStringList{"b", "a", "k"}));
    QVERIFY(!q.a.dongBo->coGoc(3));
    QCOMPARE(q.a.dongBo->phienBanGoc(8), std::optional<qint64>(t8->phienBan));
  }

  // Paying while the store cannot be reached queues the close; the next pull sends it first. A
  // queued close that meets a payment lock stays queued.
  void offlinePayQueuesTheClose() {
    Quan3 q;
    q.moBan3();
    const std::shared_ptr<CongQuan> real = q.b.dongBo->cong;
    q.b.dongBo->cong = std::make_shared<CongChuaNoi>();
    const Json billed = q.b.ban.take(3);
    awaitTask(q.b.dongBo->dong(3, QStringLiteral("s3"), billed, QStringLiteral("paid"), QStringLiteral("BL.9")));
    QVERIFY(q.b.dongBo->ngoaiTuyen);
    QCOMPARE(q.b.dongBo->loiCuoi, QStringLiteral("not connected yet"));
    QCOMPARE(q.b.dongBo->soChuaLen(), 1);
    QVERIFY(q.quan.kho->timBan(3));
    // The queue survives a restart of the terminal.
    MayLanThu b2(QStringLiteral("B"), real);
    b2.log = q.b.log;
    awaitTask(b2.dongBo->nap());
    QCOMPARE(b2.dongBo->soChuaLen(), 1);
    QVERIFY(awaitTask(q.a.dongBo->khoa(3))->nhan());
    b2.keo();
    QCOMPARE(b2.dongBo->soChuaLen(), 1);  // locked on A: kept
    QVERIFY(!b2.dongBo->ngoaiTuyen);
    awaitTask(q.a.dongBo->moKhoa(3));
    b2.keo();
    QCOMPARE(b2.dongBo->soChuaLen(), 0);
    QVERIFY(!q.quan.kho->timBan(3));
    QVERIFY(!b2.ban.contains(3));
  }

  // The store server's disk is full: a change it could not save is not taken, on either gate,
  // however often it is sent; each terminal keeps it pending, and once there is room again the
  // next sends put it on the store's disk.
  void fullStoreDiskKeepsChangesPending() {
#ifdef Q_OS_WIN
    QSKIP("the file-size limit is a POSIX one");
#endif
    Quan3 q;
    q.moBan3();
    q.b.mo(5, QStringLiteral("s5"), 1);
    q.b.day(5);
    const QString note(4000, 'n');
    {
      const GioiHanTep full(q.quan.tepBytes().size() + 64);
      q.a.them(3, "k", 1);
      q.a.ban[3]["lines"].back()["note"] = note.toStdString();
      const Json billed = q.b.ban.take(5);
      for (int lan = 0; lan < 2; ++lan) {
        q.a.day(3);
        if (lan == 0) awaitTask(q.b.dongBo->dong(5, QStringLiteral("s5"), billed, QStringLiteral("paid"), QStringLiteral("BL.5")));
        else awaitTask(q.b.dongBo->dayHet());
        QVERIFY(q.a.dongBo->ngoaiTuyen);
        QVERIFY2(q.a.dongBo->loiCuoi && q.a.dongBo->loiCuoi->contains("could not save"), qPrintable(q.a.dongBo->loiCuoi.value_or("")));
        QCOMPARE(q.a.dongBo->soChuaLen(), 1);
        QVERIFY(q.b.dongBo->ngoaiTuyen);
        QVERIFY2(q.b.dongBo->loiCuoi && q.b.dongBo->loiCuoi->contains("disk is full"), qPrintable(q.b.dongBo->loiCuoi.value_or("")));
        QCOMPARE(q.b.dongBo->soChuaLen(), 1);
      }
    }
    q.a.day(3);
    awaitTask(q.b.dongBo->dayHet());
    QCOMPARE(q.a.dongBo->soChuaLen(), 0);
    QCOMPARE(q.b.dongBo->soChuaLen(), 0);
    KhoBan onDisk(std::make_shared<LuuKhoTep>(q.quan.tep()), 4);
    awaitTask(onDisk.nap());
    QCOMPARE(onDisk.soBanMo(), (QList<qint64>{3}));
    QCOMPARE(onDisk.timBan(3)->trangThai["lines"].size(), 2u);
  }

  // The sync's own log could not be written (a full disk): the next save writes it, though
  // nothing changed since.
  void logWrittenAgainAfterAFailedWrite() {
    MayLanThu m(QStringLiteral("M"), std::make_shared<CongChuaNoi>());
    m.mo(3, QStringLiteral("s3"), 1);
    m.loiGhi = 100;
    m.day(3);  // the store cannot be reached: table 3 pending, its log writes fail
    QVERIFY(!m.log);
    m.loiGhi = 0;
    m.day(3);  // sent again, still pending: the same log
    QVERIFY(m.log);
    QVERIFY2(m.log->contains("\"chuaLen\":[3]"), qPrintable(*m.log));
  }

  // Kitchen units of one line are granted to exactly one terminal.
  void kitchenUnitsOnce() {
    Quan3 q;
    q.a.mo(3, QStringLiteral("s3"), 4);
    q.a.day(3);
    q.b.keo();
    KhoangBep ask;
    ask.insert(QStringLiteral("a"), {0, 4});
    auto ta = q.a.dongBo->giuLuotBep(3, ask);
    auto tb = q.b.dongBo->giuLuotBep(3, ask);
    const std::optional<KhoangBep> ga = awaitTask(std::move(ta));
    const std::optional<KhoangBep> gb = awaitTask(std::move(tb));
    QVERIFY(ga && gb);
    const auto units = [](const std::optional<KhoangBep>& g) {
      const QList<qint64> r = g->value(QStringLiteral("a"));
      return r.size() == 2 ? r[1] - r[0] : 0;
    };
    QCOMPARE(units(ga) + units(gb), 4);
    if (units(ga) && units(gb)) QCOMPARE(ga->value(QStringLiteral("a"))[1], gb->value(QStringLiteral("a"))[0]);
  }

  // A write the store took but whose answer was lost is sent again with its write id before the
  // newer state: the store does not count the first change twice.
  void lostAnswerIsNotCountedTwice() {
    Quan3 q;
    auto lossy = std::make_shared<CongMatTraLoi>(q.quan.kho, 7, QStringLiteral("POS 2"));
    const std::shared_ptr<CongQuan> real = q.b.dongBo->cong;
    q.moBan3();
    q.b.dongBo->cong = lossy;
    lossy->matLan = 1;
    q.b.datSl(3, "a", 3);
    q.b.day(3);
    QVERIFY(q.b.dongBo->ngoaiTuyen);
    QCOMPARE(tron_ban::soLuong(q.quan.kho->timBan(3)->trangThai["lines"][0], "qty"), 3);
    q.b.datSl(3, "a", 5);
    q.b.dongBo->cong = real;
    q.b.day(3);
    QCOMPARE(tron_ban::soLuong(q.quan.kho->timBan(3)->trangThai["lines"][0], "qty"), 5);
    QCOMPARE(q.b.sl(3, "a"), 5);
    QCOMPARE(q.b.dongBo->soChuaLen(), 0);
  }

  // Two writes around a restart of the store server: C's before it, then B's removal of the cake
  // from the version before C's. The restarted store no longer holds B's base; B merges its
  // removal into C's table against that base, and the cake stays gone on every terminal.
  void removalSurvivesAStoreRestart() {
    Quan3 q;
    q.a.mo(3, QStringLiteral("s3"), 2);
    q.a.them(3, "b", 1);
    q.a.day(3);
    q.b.keo();
    q.c.keo();
    q.c.datSl(3, "a", 3);
    q.c.day(3);
    q.quan.khoiDongLai();
    q.a.dongBo->cong = std::make_shared<CongNoiBo>(q.quan.kho, 7, QStringLiteral("POS 4"));
    q.b.dongBo->cong = std::make_shared<CongMang>(q.quan.khach(QStringLiteral("POS 2")));
    q.c.dongBo->cong = std::make_shared<CongMang>(q.quan.khach(QStringLiteral("POS 3")));
    q.b.ban[3]["lines"].erase(1);
    q.b.day(3);
    QCOMPARE(q.b.sl(3, "b"), 0);
    QCOMPARE(q.b.sl(3, "a"), 3);
    QCOMPARE(q.b.dongBo->soChuaLen(), 0);
    QCOMPARE(q.b.dongBo->phienBanGoc(3), q.quan.kho->timBan(3)->phienBan);
    QCOMPARE(tron_ban::dong(q.quan.kho->timBan(3)->trangThai).size(), size_t(1));
    q.a.keo();
    q.c.keo();
    for (const MayLanThu* m : {&q.a, &q.c}) {
      QCOMPARE(m->sl(3, "b"), 0);
      QCOMPARE(m->sl(3, "a"), 3);
    }
    QVERIFY(q.b.bao.isEmpty());
  }

  // A new store (another server took over without the old file): bases are dropped and the
  // tables kept on the terminals are sent to it, so none is lost.
  void newStoreGetsEveryTable() {
    Quan3 q;
    q.moBan3();
    q.b.mo(5, QStringLiteral("s5"), 1, "x", "Soup");
    q.b.day(5);
    QuanThu moi;
    q.b.dongBo->cong = std::make_shared<CongMang>(moi.khach(QStringLiteral("POS 2")));
    q.c.dongBo->cong = std::make_shared<CongMang>(moi.khach(QStringLiteral("POS 3")));
    q.b.keo();
    q.c.keo();
    QTRY_VERIFY(moi.kho->timBan(3) && moi.kho->timBan(5));
    QCOMPARE(moi.kho->timBan(3)->uuidPhien(), QStringLiteral("s3"));
    QCOMPARE(q.b.dongBo->maKho(), moi.kho->maKho());
    q.c.keo();
    QTRY_COMPARE(q.c.sl(5, "x"), 1);
  }

  void unreadableLogKeepsWhatWasRead() {
    QuanThu quan;
    MayLanThu m(QStringLiteral("M"), std::make_shared<CongNoiBo>(quan.kho, 7, QStringLiteral("POS 4")));
    m.log = QStringLiteral("{\"maKho\":\"abc\",\"moc\":4,\"goc\":{\"x\":{}}}");
    awaitTask(m.dongBo->nap());
    QCOMPARE(m.dongBo->maKho(), QStringLiteral("abc"));
    QCOMPARE(m.dongBo->moc(), 4);
    QVERIFY(m.dongBo->loiCuoi && m.dongBo->loiCuoi->startsWith(QStringLiteral("store-sync log unreadable: ")));
  }
};

VP_TEST(DongBoBanTest)
#include "dong_bo_ban_test.moc"
