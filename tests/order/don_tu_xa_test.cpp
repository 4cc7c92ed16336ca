// The remote orders without a screen, against the devserver over a store file of their own: a
// take whose answer is lost goes again under its request id and its lines reach the table and
// the kitchen once; a take whose outcome stayed unknown is kept on disk and finished by the next
// run under the same id; orders outside the floor plan or the keypad's bounds are refused whole,
// a staff one rejected on the back end with its reason and shown, a QR one kept waiting; a
// provisional bill or kitchen reprint taken as the screen goes is answered to its phone once.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "chu_don_tu_xa_thu.h"
#include "db/app_db.h"
#include "dev_server_test.h"
#include "order/ban_mo.h"
#include "order/don_tu_xa.h"
#include "test_registry.h"

namespace {

Json monWeb(qint64 pid, const char* name, double price, qint64 qty) {
  return {{"product_id", pid}, {"variation_id", pid * 10}, {"name", name}, {"unit_price", price}, {"qty", qty}};
}

// One terminal's remote orders over a store file: the open tables, the fake screen and the unit.
struct May {
  std::shared_ptr<AppDb> db;
  std::unique_ptr<BanMo> banMo;
  std::unique_ptr<ChuDonTuXaThu> chu;
  std::unique_ptr<DonTuXa> don;

  May(const QString& tep, PosApi& api, qint64 viTri, qint64 nguoiDung) : db(AppDb::overFile(tep)) {
    BanMo::PhuThuoc pb;
    pb.db = [d = db] { return d; };
    pb.phien = [viTri, nguoiDung] { return PhienBan{viTri, 1, nguoiDung}; };
    pb.gocMa = [](const QDateTime&) { return QStringLiteral("DH.261218.1.1."); };
    banMo = std::make_unique<BanMo>(pb);
    chu = std::make_unique<ChuDonTuXaThu>(*banMo);
    chu->viTri = viTri;
    chu->nguoiDung = nguoiDung;
    DonTuXa::PhuThuoc pt;
    pt.api = [a = &api] { return a; };
    pt.db = [d = db] { return d; };
    don = std::make_unique<DonTuXa>(*chu, pt);
    don->daNapSoDo();
  }
  ~May() {
    don.reset();
    awaitTask(db->close());
  }
  QString keptText() { return awaitTask(db->getSetting(QString::fromLatin1(DonTuXa::kDangNhan))).value_or(QString()); }
  QString owedText() { return awaitTask(db->getSetting(QString::fromLatin1(DonTuXa::kTraLoi))).value_or(QString()); }
};

}  // namespace

class DonTuXaTest : public DevServerTest {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir;  // a store file of each test's own
  qint64 loc = 0, nguoiDung = 0;

  qint64 don(const Json& rec) { return dev->donWeb(rec, loc); }
  Json trenMay(qint64 id) { return dev->donWebTrenMay(id); }
  QStringList reqIds(const std::string& path) {
    QStringList out;
    for (const Json& r : dev->requestsTo(path, "POST")) out << QString::fromStdString(r["body"].value("req_id", ""));
    return out;
  }
  std::unique_ptr<May> may(const char* ten = "store") {
    return std::make_unique<May>(dir->path() + "/" + ten + ".sqlite", khach->api, loc, nguoiDung);
  }

 private slots:
  void init() {
    DevServerTest::init();
    dir = std::make_unique<QTemporaryDir>();
    const Json me = khach->dangNhap();
    loc = me["device"]["location_id"].get<qint64>();
    nguoiDung = me["user"]["id"].get<qint64>();
  }

  // The answers of the take lost (the back end took it): its retries carry the same request id, is answered with the first result, and the order reaches its table and the
  // kitchen once; the kept take is gone from disk; the next poll adds nothing.
  void lostTakeAnswer_data() {
    QTest::addColumn<bool>("qr");
    QTest::newRow("staff phone") << false;
    QTest::newRow("QR") << true;
  }
  void lostTakeAnswer() {
    QFETCH(bool, qr);
    auto m = may();
    Json rec{{"table_number", 4}, {"customer_name", "Minh"}, {"items", {monWeb(7, "Beer", 3, 2)}}};
    if (!qr) rec["nguon"] = "staff";
    const qint64 id = don(rec);
    const std::string path = "/api/v1/web-orders/" + std::to_string(id) + "/accept";
    // Three answers lost: more than the HTTP layer's own resend of one attempt can spend, fewer
    // than the take's four attempts.
    dev->fault({{"path", path}, {"mode", "lose"}, {"times", 3}});
    awaitTask(m->don->pollWebOrders());
    if (qr) {
      QCOMPARE(m->don->donWeb.size(), 1);
      awaitTask(m->don->acceptWebOrder(m->don->donWeb[0]));
      QCOMPARE(m->chu->tinNhan.last(), QString("QR order accepted to Table 4"));
      QCOMPARE(m->chu->denBanDa, QList<qint64>{4});
    }
    QTRY_COMPARE(m->chu->inBepDa.size(), 1);
    const DonBan& d = m->banMo->cac.cua(4);
    QCOMPARE(d.lines.size(), 1);
    QCOMPARE(d.lines[0].qty, 2);
    QVERIFY(d.code);
    QCOMPARE(m->chu->inBepDa[0].ban, 4);
    QCOMPARE(m->chu->inBepDa[0].uids, QSet<QString>{d.lines[0].uid});
    QCOMPARE(m->chu->inBepDa[0].webOrderId, id);
    const QStringList ids = reqIds(path);
    QVERIFY2(ids.size() >= 2, qPrintable(ids.join(',')));
    QVERIFY(ids[0].startsWith("wo-"));
    QCOMPARE(ids.count(ids[0]), ids.size());
    QCOMPARE(trenMay(id)["status"], Json("accepted"));
    QCOMPARE(trenMay(id)["ma_don"], Json(d.code->toStdString()));
    QVERIFY(m->banMo->cac.nguonTheoMa.value(*d.code).contains(qr ? "qr" : "staff"));
    QCOMPARE(m->chu->hanhDong().count("accept_web_order"), 1);
    QVERIFY(m->don->donDangNhan().isEmpty());
    QTRY_COMPARE(m->keptText(), QString("[]"));
    QVERIFY(m->don->donWeb.isEmpty());
    awaitTask(m->don->pollWebOrders());
    QTRY_COMPARE(m->don->soViecNen(), 0);  // what the poll started has ended
    QCOMPARE(m->banMo->cac.cua(4).lines.size(), 1);
    QCOMPARE(m->chu->inBepDa.size(), 1);
  }

  // Every answer of a take lost: its outcome is not known, so the take stays on disk with its
  // request id and nothing reaches the table. The next run (a new unit over the same store
  // file) resumes it once the open tables are restored: the same id, the lines on the table
  // once, the kitchen told, the kept take gone. A run whose tables are not restored yet leaves it.
  void unknownTakeResumedByTheNextRun() {
    const qint64 id = don({{"nguon", "staff"}, {"table_number", 9}, {"customer_name", "Minh"},
                           {"items", {monWeb(7, "Beer", 3, 1), monWeb(8, "Tea", 2, 3)}}});
    const std::string path = "/api/v1/web-orders/" + std::to_string(id) + "/accept";
    // More lost answers than one take tries (the HTTP layer sends a lost request again too); what
    // is left of them is spent afterwards, so that the back end answers again.
    dev->fault({{"path", path}, {"mode", "lose"}, {"times", 12}});
    {
      auto m = may();
      awaitTask(m->don->pollWebOrders());
      QTRY_VERIFY(!m->don->dangNhan(id));  // the take gave up
      QVERIFY(m->don->daGiu(id));
      QVERIFY(m->banMo->cac.cua(9).lines.isEmpty());
      QVERIFY(!m->banMo->cac.cua(9).code);  // the code went back
      QVERIFY(m->chu->inBepDa.isEmpty());
      QVERIFY2(m->keptText().contains("\"req_id\"") && m->keptText().contains("Tea"), qPrintable(m->keptText()));
    }
    while (dev->requestsTo(path, "POST").size() < 12) {
      try {
        awaitTask(khach->api.acceptWebOrder(QString::number(id)));
      } catch (...) {
        // A lost answer: spent.
      }
    }
    const int truoc = int(dev->requestsTo(path, "POST").size());
    auto m = may();
    m->chu->banDaNap_ = false;
    awaitTask(m->don->tiepDonDangNhan());
    QTRY_COMPARE(m->don->soViecNen(), 0);  // no take was started
    QCOMPARE(int(dev->requestsTo(path, "POST").size()), truoc);
    m->chu->banDaNap_ = true;
    awaitTask(m->don->tiepDonDangNhan());
    QTRY_COMPARE(m->chu->inBepDa.size(), 1);
    const DonBan& d = m->banMo->cac.cua(9);
    QCOMPARE(d.lines.size(), 2);
    QCOMPARE(d.lines[1].qty, 3);
    QCOMPARE(trenMay(id)["status"], Json("accepted"));
    QCOMPARE(trenMay(id)["ma_don"], Json(d.code->toStdString()));
    QCOMPARE(m->chu->inBepDa[0].nhanVien, QString("Phone · Minh"));
    QTRY_COMPARE(m->keptText(), QString("[]"));
    const QStringList ids = reqIds(path);
    QVERIFY(int(ids.size()) > truoc);
    QCOMPARE(ids.count(ids[0]), ids.size() - ids.count(QString()));  // the terminal's: one id
    // A second resume finds nothing left.
    awaitTask(m->don->tiepDonDangNhan());
    QTRY_COMPARE(m->don->soViecNen(), 0);
    QCOMPARE(m->banMo->cac.cua(9).lines.size(), 2);
    QCOMPARE(m->chu->inBepDa.size(), 1);
  }

  // A provisional bill or kitchen reprint from a staff phone whose take is answered after the
  // screen went (a sign-out, a store switch): nothing prints, and the phone is answered "not
  // printed" under the session that took it; nothing stays owed. When that answer is refused
  // (the session ended meanwhile) it waits in the store's file, and the store's next screen
  // gives it once through its kitchen reports.
  void aPhoneRequestTakenAsTheScreenGoesIsAnswered_data() {
    QTest::addColumn<QString>("loai");
    QTest::addColumn<bool>("tuChoi");  // the answer after the screen went is refused (401)
    QTest::newRow("provisional bill") << "prebill" << false;
    QTest::newRow("kitchen reprint") << "reprint" << false;
    QTest::newRow("provisional bill, answer refused") << "prebill" << true;
    QTest::newRow("kitchen reprint, answer refused") << "reprint" << true;
  }
  void aPhoneRequestTakenAsTheScreenGoesIsAnswered() {
    QFETCH(QString, loai);
    QFETCH(bool, tuChoi);
    auto m = may();
    m->chu->bepLoi[2] = {CartLine("7", "70", "Beer", 2, 3.0, {.uid = "beer-2"})};
    const qint64 id = don({{"loai", loai.toStdString()}, {"table_number", 2}, {"customer_name", "Minh"}});
    const std::string accept = "/api/v1/web-orders/" + std::to_string(id) + "/accept";
    const std::string kitchen = "/api/v1/web-orders/" + std::to_string(id) + "/kitchen";
    dev->slow(accept, 300, 1);
    if (tuChoi) dev->reply(kitchen, 401, Json{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}, 1);
    awaitTask(m->don->pollWebOrders());
    QTRY_COMPARE(dev->requestsTo(accept, "POST").size(), 1);
    // The screen goes while the take is on its way.
    ChuDonTuXaThu* chu = m->chu.get();
    chu->dangHien = false;
    m->don.reset();
    QTRY_COMPARE(dev->postedTo(kitchen).size(), 1);
    QCOMPARE(trenMay(id)["status"], Json("accepted"));
    QCOMPARE(dev->postedTo(kitchen)[0], (Json{{"tt", "loi"}, {"loi", DonTuXa::kKhongIn}}));
    QVERIFY(chu->tamTinhDa.isEmpty() && chu->inBepDa.isEmpty() && chu->baoDi.isEmpty());
    if (!tuChoi) {
      QTRY_COMPARE(m->owedText(), QString("[]"));
      return;
    }
    QTRY_VERIFY2(m->owedText().contains(QString("\"id\":%1").arg(id)), qPrintable(m->owedText()));
    m.reset();
    auto next = may();
    awaitTask(next->don->tiepDonDangNhan());
    QTRY_COMPARE(next->chu->baoDi.size(), 1);
    QCOMPARE(next->chu->baoDi[0].ids, QList<qint64>{id});
    QCOMPARE(next->chu->baoDi[0].tt, QString("loi"));
    QCOMPARE(next->chu->baoDi[0].loi, std::optional<QString>(DonTuXa::kKhongIn));
    QTRY_COMPARE(next->owedText(), QString("[]"));
    awaitTask(next->don->tiepDonDangNhan());
    QTRY_COMPARE(next->don->soViecNen(), 0);
    QCOMPARE(next->chu->baoDi.size(), 1);
    QVERIFY(next->chu->tamTinhDa.isEmpty() && next->chu->inBepDa.isEmpty());
  }

  // Orders outside the floor plan (40 tables) or past the keypad's quantity are refused whole: a
  // staff one is rejected on the back end with the reason and shown; a QR one says why at the
  // accept and keeps waiting. Nothing reaches a table or the kitchen.
  void refusedWithItsReason_data() {
    QTest::addColumn<bool>("qr");
    QTest::addColumn<qint64>("table");
    QTest::addColumn<qint64>("qty");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("reason");  // sent to the back end
    QTest::newRow("staff table 41") << false << qint64(41) << qint64(1) << "Table 41 is not on the floor plan"
                                    << "Refused on POS: table 41 is not on the floor plan";
    QTest::newRow("staff counter 9000") << false << qint64(9000) << qint64(1) << "Table 9000 is not on the floor plan"
                                        << "Refused on POS: table 9000 is not on the floor plan";
    QTest::newRow("staff 10,000") << false << qint64(4) << qint64(10'000) << "\"Beer\" has no valid quantity"
                                  << "Refused on POS: item \"Beer\" has no valid quantity";
    QTest::newRow("QR table 41") << true << qint64(41) << qint64(1) << "Table 41 is not on the floor plan" << "";
    QTest::newRow("QR 10,000") << true << qint64(4) << qint64(10'000) << "\"Beer\" has no valid quantity" << "";
  }
  void refusedWithItsReason() {
    QFETCH(bool, qr);
    QFETCH(qint64, table);
    QFETCH(qint64, qty);
    QFETCH(QString, why);
    QFETCH(QString, reason);
    auto m = may();
    Json rec{{"table_number", table}, {"customer_name", "Minh"}, {"items", {monWeb(7, "Beer", 3, qty)}}};
    if (!qr) rec["nguon"] = "staff";
    const qint64 id = don(rec);
    awaitTask(m->don->pollWebOrders());
    if (qr) {
      QCOMPARE(m->don->donWeb.size(), 1);
      awaitTask(m->don->acceptWebOrder(m->don->donWeb[0]));
      QCOMPARE(m->chu->tinNhan.last(), "Could not accept the order: " + why);
      QCOMPARE(trenMay(id)["status"], Json("pending"));
      QCOMPARE(m->don->donWeb.size(), 1);
      QVERIFY(!m->don->coDangChapNhan());
    } else {
      QTRY_COMPARE(trenMay(id)["status"], Json("rejected"));
      const QString sent = QString::fromStdString(trenMay(id)["reason"].get<std::string>());
      QVERIFY2(sent.startsWith(reason), qPrintable(sent));
      QCOMPARE(m->chu->tinNhan.last(), QString::fromUtf8("📱 Minh: refused for Table %1 — %2").arg(table).arg(why));
      const QStringList ids = reqIds("/api/v1/web-orders/" + std::to_string(id) + "/reject");
      QCOMPARE(ids.size(), 1);
      QVERIFY(ids[0].startsWith("wr-"));
    }
    QVERIFY(!m->banMo->cac.tim(table) || m->banMo->cac.tim(table)->lines.isEmpty());
    QVERIFY(!m->banMo->cac.banCoMo(table));
    QVERIFY(m->chu->inBepDa.isEmpty());
    QVERIFY(m->don->donDangNhan().isEmpty());
    QCOMPARE(m->keptText(), QString());  // nothing was kept: nothing was taken
  }
};
VP_TEST(DonTuXaTest)

#include "don_tu_xa_test.moc"
