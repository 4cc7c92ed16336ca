#include <QTest>

#include "await_task.h"
#include "lan/cong_quan.h"
#include "lan/noi_lan_ban.h"
#include "may_lan_thu.h"
#include "order/ban_json.h"
#include "order/ban_mo.h"
#include "quan_ly_lan_thu.h"
#include "sqlite_day.h"
#include "test_registry.h"

namespace {

// A terminal's sales-screen side without widgets: its LAN manager, its open tables (BanMo on
// its own database) and its NoiLanBan, with the dialogs it was asked to show and the answer it
// gives to the OK/Cancel question.
struct ManHinhLan {
  MayQL may;
  std::unique_ptr<BanMo> banMo;
  std::unique_ptr<NoiLanBan> noi;
  QStringList hop;  // "title|text" of every message and question
  std::optional<bool> traLoi = true;
  int datDoi = 0;   // the booked tables changed

  ManHinhLan(qint64 pos, QList<MayQL*>* quan) : may(pos, quan) {
    BanMo::PhuThuoc b;
    b.db = [this] { return may.db; };
    banMo = std::make_unique<BanMo>(std::move(b));
    NoiLanBan::PhuThuoc p;
    p.lan = may.ql.get();
    p.db = [this] { return may.db; };
    p.hienBao = [this](QString text) -> QCoro::Task<> {
      hop << QStringLiteral("Store server|") + text;
      co_return;
    };
    p.info = [this](QString title, QString text) -> QCoro::Task<> {
      hop << title + '|' + text;
      co_return;
    };
    p.hoi = [this](QString title, QString text) -> QCoro::Task<std::optional<bool>> {
      hop << title + '|' + text;
      co_return traLoi;
    };
    p.datDoi = [this] { ++datDoi; };
    noi = std::make_unique<NoiLanBan>(std::move(p));
    noi->nhipMs = 3'600'000;  // the tests tick themselves
    noi->datBanMo(banMo.get());
  }
  ~ManHinhLan() { awaitTask(noi->dung()); }

  // Opens the table here with a line of tea, and a line of cake when banh > 0.
  void mo(qint64 so, qint64 qty, qint64 banh = 0) {
    Json lines = Json::array({Json{{"uid", "a"}, {"name", "Tea"}, {"price", 2.5}, {"qty", qty}}});
    if (banh > 0) lines.push_back(Json{{"uid", "b"}, {"name", "Cake"}, {"price", 4}, {"qty", banh}});
    ban_json::dungBan(banMo->cac, so, Json{{"uuid", "s" + std::to_string(so)}, {"openedAt", 1}, {"lines", lines}});
  }
  qint64 sl(qint64 so) const {
    const DonBan* d = banMo->cac.tim(so);
    return d && !d->lines.isEmpty() ? d->lines.first().qty : -1;
  }
};

struct QuanMan {
  QList<MayQL*> may;
  std::vector<std::unique_ptr<ManHinhLan>> own;
  ManHinhLan& them(qint64 pos) {
    own.push_back(std::make_unique<ManHinhLan>(pos, &may));
    may.append(&own.back()->may);
    return *own.back();
  }
};

}  // namespace

class NoiLanBanTest : public QObject {
  Q_OBJECT
 private slots:
  // The server terminal's screen side starts the manager, makes the table sync on the
  // in-process gate, and its lamp, pushes and numbers follow the store server.
  void serverScreenStartsTheLan() {
    QuanMan q;
    ManHinhLan& a = q.them(1);
    awaitTask(a.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.noi->batDau());
    QVERIFY(a.noi->dongBo());
    QVERIFY(dynamic_cast<CongNoiBo*>(a.noi->dongBo()->cong.get()));
    QVERIFY(a.noi->noiQuan());
    QVERIFY(a.noi->tuDayMay());  // the server pushes the drafts of every table
    QVERIFY(a.noi->coMayChu());
    const DenLan den = a.noi->den();
    QVERIFY(den.hien && den.xanh && den.mayChu);
    QCOMPARE(den.nhan, QStringLiteral("Store server \u00b7 0"));
    // A table saved here reaches the store; invoice numbers come from the store's counter.
    a.mo(3, 2);
    awaitTask(a.noi->dongBo()->dayVaCho(3));
    QVERIFY(a.may.ql->kho()->timBan(3));
    QVERIFY(awaitTask(a.noi->capSo(QStringLiteral("260101"))).has_value());
    // Kitchen claims: the unsent range goes to this terminal; another terminal gets none of it
    // until it is given back.
    MayLanThu b(QStringLiteral("B"), std::make_shared<CongNoiBo>(a.may.ql->kho(), 7, QStringLiteral("POS 9")));
    b.keo();
    const BanDoLuotBep xin{{QStringLiteral("a"), {0, 2}}};
    const std::optional<BanDoLuotBep> duoc = awaitTask(a.noi->giuLuotBep(3, xin));
    QVERIFY(duoc);
    QCOMPARE(duoc->value(QStringLiteral("a")), std::make_pair(qint64(0), qint64(2)));
    const KhoangBep bXin{{QStringLiteral("a"), {0, 2}}};
    QCOMPARE(awaitTask(b.dongBo->giuLuotBep(3, bXin)), std::optional<KhoangBep>(KhoangBep{}));
    a.noi->traLuotBep(3, *duoc);
    QTRY_COMPARE(awaitTask(b.dongBo->giuLuotBep(3, bXin)), std::optional<KhoangBep>(bXin));
  }

  // The payment lock: granted on a current table; refused while another terminal pays; a table
  // changed elsewhere a moment ago is updated and the payment stopped.
  void lockMatrix() {
    QuanMan q;
    ManHinhLan& a = q.them(1);
    awaitTask(a.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.noi->batDau());
    MayLanThu b(QStringLiteral("B"), std::make_shared<CongNoiBo>(a.may.ql->kho(), 7, QStringLiteral("POS 9")));
    a.mo(3, 2);
    awaitTask(a.noi->dongBo()->dayVaCho(3));
    b.keo();
    QCOMPARE(b.sl(3, "a"), 2);

    // Granted, and held again before recording.
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::optional<bool>(true));
    QVERIFY(awaitTask(a.noi->giuKhoaLai(3)));
    QVERIFY(a.hop.isEmpty());
    // B cannot write the table while A holds its lock, and cannot take it.
    const std::optional<KetQuaGhi> bKhoa = awaitTask(b.dongBo->khoa(3));
    QVERIFY(bKhoa && !bKhoa->nhan());
    awaitTask(a.noi->moKhoa(3));

    // Refused: B pays the table now.
    QVERIFY(awaitTask(b.dongBo->khoa(3))->nhan());
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::nullopt);
    QCOMPARE(a.hop.size(), 1);
    QVERIFY(a.hop[0].startsWith(QStringLiteral("Table 3 is busy|")));
    awaitTask(b.dongBo->moKhoa(3));

    // Changed: B made it five teas, which A has not pulled yet, while A adds a cake.
    b.datSl(3, "a", 5);
    b.day(3);
    a.mo(3, 2, 1);
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::nullopt);
    QCOMPARE(a.hop.size(), 2);
    QCOMPARE(a.hop[1], QStringLiteral("Table 3 was just updated|Another device changed this table a moment ago.\n\n"
                                      "Check the items and the total, then press Pay again."));
    QCOMPARE(a.sl(3), 5);  // the push merged B's change in
    QCOMPARE(a.banMo->cac.tim(3)->lines.size(), 2);
    // The lock was given back: B can take it.
    QVERIFY(awaitTask(b.dongBo->khoa(3))->nhan());
  }

  // The lock before a void: refused while another terminal pays (with the server's reason);
  // granted otherwise, and kept; without a table sync or a way to the server the void goes on
  // unasked.
  void voidLock() {
    QuanMan q;
    ManHinhLan& a = q.them(1);
    QVERIFY(awaitTask(a.noi->khoaTruocKhiHuy(3)));  // no table sync
    a.noi->taoDongBo(std::make_shared<CongChuaNoi>());
    QVERIFY(awaitTask(a.noi->khoaTruocKhiHuy(3)));  // no way to the server: nothing asked
    QVERIFY(a.hop.isEmpty());

    ManHinhLan& s = q.them(2);
    awaitTask(s.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(s.noi->batDau());
    MayLanThu b(QStringLiteral("B"), std::make_shared<CongNoiBo>(s.may.ql->kho(), 7, QStringLiteral("POS 9")));
    s.mo(3, 2);
    awaitTask(s.noi->dongBo()->dayVaCho(3));
    QVERIFY(awaitTask(b.dongBo->khoa(3))->nhan());
    QVERIFY(!awaitTask(s.noi->khoaTruocKhiHuy(3)));
    QCOMPARE(s.hop, QStringList{QStringLiteral("Table 3 is busy|Table 3 is being paid on POS 9")});
    awaitTask(b.dongBo->moKhoa(3));
    QVERIFY(awaitTask(s.noi->khoaTruocKhiHuy(3)));
    QCOMPARE(s.hop.size(), 1);
    // The void keeps the lock: B cannot take it.
    QVERIFY(!awaitTask(b.dongBo->khoa(3))->nhan());
  }

  // No store server reachable: the cashier is asked once until a gate comes back; without a
  // table sync, and with the LAN off, nothing is asked.
  void unreachableAsksOnce() {
    QuanMan q;
    ManHinhLan& a = q.them(1);
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::optional<bool>(false));  // no table sync
    a.noi->taoDongBo(std::make_shared<CongChuaNoi>());
    a.traLoi = std::nullopt;  // the question closed without an answer stops the payment
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::nullopt);
    a.traLoi = true;
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::optional<bool>(false));
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::optional<bool>(false));
    QCOMPARE(a.hop.size(), 2);
    QVERIFY(a.hop[0].startsWith(QStringLiteral("Store server not reachable|")));
    QVERIFY(a.noi->boQuaMayChu);
    QVERIFY(!a.noi->noiQuan());
    QVERIFY(a.noi->tuDayMay());  // lost the server: this terminal pushes its own drafts
    QVERIFY(!a.noi->coMayChu());  // the kitchen prints unguarded
    const DenLan den = a.noi->den();
    QVERIFY(den.hien && !den.xanh);
    QCOMPARE(den.nhan, QStringLiteral("No store server"));
    a.may.ql->vai = QStringLiteral("tat");
    a.noi->boQuaMayChu = false;
    QCOMPARE(awaitTask(a.noi->khoaBanTruocKhiThu(3)), std::optional<bool>(false));
    QCOMPARE(a.hop.size(), 2);
  }

  // Paid on a client: the close is queued with the invoice number and reaches the store, which
  // closes the table on the server terminal's screen.
  void paidOnAClientClosesOnTheServer() {
    QuanMan q;
    ManHinhLan& a = q.them(1);
    awaitTask(a.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.noi->batDau());
    MayLanThu c(QStringLiteral("C"), std::make_shared<CongNoiBo>(a.may.ql->kho(), 7, QStringLiteral("POS 3")));
    a.mo(4, 1);
    awaitTask(a.noi->dongBo()->dayVaCho(4));
    c.keo();
    QVERIFY(c.ban.contains(4));
    const Json daTinh = c.ban.value(4);
    c.ban.remove(4);
    awaitTask(c.dongBo->dong(4, QStringLiteral("s4"), daTinh, QStringLiteral("paid"), QStringLiteral("BL.1")));
    QCOMPARE(c.dongBo->soChuaLen(), 0);
    awaitTask(a.noi->nhip());
    QVERIFY(!a.banMo->cac.banCoMo(4));
  }

  // A booking opened and paid on another terminal ends here too: table 6, booked for 19:00 with
  // a deposit on this terminal (the server's), opened by the guest on POS 3 and paid there
  // with its deposit, is neither booked while open nor after it is paid; a booking of a table
  // the other terminal only used (no deposit, never open here) ends when it opens there, as an
  // opening here would end it.
  void aBookingOpenedAndPaidElsewhereEnds() {
    QuanMan q;
    ManHinhLan& a = q.them(1);
    awaitTask(a.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.noi->batDau());
    CacBan& cac = a.banMo->cac;
    const CocBan coc{"cash", 1, "DP-1", 200000};
    cac.datTruoc.insert(6);
    cac.henLuc.insert(6, QDateTime(QDate::currentDate().addDays(1), QTime(19, 0)));
    cac.cua(6).customer = "Nguyen An";
    cac.cua(6).coc = coc;
    MayLanThu c(QStringLiteral("C"), std::make_shared<CongNoiBo>(a.may.ql->kho(), 7, QStringLiteral("POS 3")));
    c.keo();
    // The guest arrives at POS 3: the table opens there with its deposit.
    c.mo(6, QStringLiteral("u6"), 2);
    c.ban[6]["openedAt"] = QDateTime::currentMSecsSinceEpoch();
    c.ban[6]["lines"][0]["price"] = 150000;
    c.ban[6]["coc"] = Json{{"cach", "cash"}, {"id", 1}, {"ma", "DP-1"}, {"tien", 200000}};
    awaitTask(c.dongBo->dayVaCho(6));
    awaitTask(a.noi->nhip());
    QVERIFY(cac.banCoMo(6));
    QVERIFY(!cac.datTruoc.contains(6) && !cac.henLuc.contains(6));
    QCOMPARE(a.datDoi, 1);
    // Paid there with its deposit.
    const Json daTinh = c.ban.value(6);
    c.ban.remove(6);
    awaitTask(c.dongBo->dong(6, QStringLiteral("u6"), daTinh, QStringLiteral("paid"), QStringLiteral("BL.6")));
    awaitTask(a.noi->nhip());
    QVERIFY(!cac.banCoMo(6) && !cac.datTruoc.contains(6) && (!cac.tim(6) || !cac.tim(6)->coc));
    QCOMPARE(a.datDoi, 2);  // the deposit left with the table
    // A booking without a deposit ends when its table opens on another terminal.
    cac.datTruoc.insert(8);
    c.mo(8, QStringLiteral("u8"), 1);
    c.ban[8]["openedAt"] = QDateTime::currentMSecsSinceEpoch();
    c.ban[8]["lines"][0]["price"] = 30000;
    awaitTask(c.dongBo->dayVaCho(8));
    awaitTask(a.noi->nhip());
    QVERIFY(cac.banCoMo(8) && !cac.datTruoc.contains(8));
    QCOMPARE(a.datDoi, 3);
  }

  // The server terminal's disk refuses the deletion of the row of a table closed elsewhere: the
  // push tick deletes it once there is room, so a restart does not bring the paid table back.
  void closedElsewhereWhileTheDiskIsFull() {
    sqlite_day::caiDat();
    QuanMan q;
    ManHinhLan& a = q.them(1);
    awaitTask(a.may.db->setSetting(QStringLiteral("lan.vai"), QStringLiteral("chu")));
    awaitTask(a.noi->batDau());
    MayLanThu c(QStringLiteral("C"), std::make_shared<CongNoiBo>(a.may.ql->kho(), 7, QStringLiteral("POS 3")));
    a.mo(4, 1);
    awaitTask(a.banMo->luuBan(4));
    awaitTask(a.noi->dongBo()->dayVaCho(4));
    c.keo();
    const Json daTinh = c.ban.take(4);
    awaitTask(c.dongBo->dong(4, QStringLiteral("s4"), daTinh, QStringLiteral("paid"), QStringLiteral("BL.1")));
    {
      const DiaDaySqlite full;
      awaitTask(a.noi->nhip());
      QVERIFY(!a.banMo->cac.banCoMo(4));
      awaitTask(a.may.db->banDangMo());  // after the deletion that failed
    }
    QCOMPARE(awaitTask(a.may.db->banDangMo()).size(), 1);
    awaitTask(a.banMo->nhipDaySau());
    QCOMPARE(awaitTask(a.may.db->banDangMo()).size(), 0);
  }
};

VP_TEST(NoiLanBanTest)
#include "noi_lan_ban_test.moc"
