#include <QScopeGuard>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "dev_server_test.h"
#include "hotel/folio.h"
#include "hotel/folio_sua.h"
#include "hotel/ghi_phong.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

QStringList khoa(const J& o) {
  QStringList k;
  for (const auto& [key, v] : o.items()) k << QString::fromStdString(key);
  return k;
}

// Room charge 100 with a group discount of -10, an earlier room discount of -5, services 40 and a
// whole-bill discount of -3.
Folio folioGiam() {
  return Folio::tuJson({{"stay", {{"id", 7}, {"status", "dang_o"}}},
                        {"room_total", 100},
                        {"group_discount", {{"rate", 10}, {"amount", -10}}},
                        {"charges", J::array({{{"id", 1}, {"type", "giam_gia_phong"}, {"amount", -5}},
                                              {{"id", 2}, {"type", "dich_vu"}, {"amount", 40}},
                                              {{"id", 3}, {"type", "giam_gia"}, {"amount", -3}}})}});
}

}  // namespace

class FolioSuaTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    khach->vaoKhachSan();
  }

  void paymentAmount_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("lone point") << "." << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("part payment") << " 12.5 " << true;
    QTest::newRow("rounded to 4 decimals") << "12.50004" << true;
    QTest::newRow("rounded at the cents") << "12.504" << true;
  }
  void paymentAmount() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    folio_sua::ThuTien t(std::nullopt);
    QCOMPARE(t.so, QString());
    t.so = typed;
    t.phuongThuc = "card";
    t.ghiChu = "  deposit ";
    const std::optional<J> r = t.ok();
    QCOMPARE(r.has_value(), accepted);
    if (!accepted) QCOMPARE(*t.loi, QStringLiteral("Enter an amount greater than 0."));
    else QCOMPARE(*r, (J{{"amount", 12.5}, {"method", "card"}, {"note", "deposit"}}));
    QCOMPARE(folio_sua::ThuTien(250.5).so, QStringLiteral("250.50"));
  }

  // The payment starts on cash only when the hotel offers it, else on the first method offered.
  void paymentStartsOnAnOfferedMethod_data() {
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("first");
    QTest::newRow("cash offered later") << QStringList{"card", "cash"} << "cash";
    QTest::newRow("no cash") << QStringList{"card", "bank_transfer"} << "card";
    QTest::newRow("none offered") << QStringList{} << "cash";
  }
  void paymentStartsOnAnOfferedMethod() {
    QFETCH(QStringList, offered);
    QFETCH(QString, first);
    QList<PhuongThuc> ds;
    for (const QString& m : offered) ds.append({m, m});
    QCOMPARE(folio_sua::ThuTien(std::nullopt, ds).phuongThuc, first);
    QCOMPARE(so_do_phong::cachChonDau(ds), first);
  }

  // The base after earlier discounts, the amount in cents, and the refusals in their order.
  void discountDialog() {
    folio_sua::GiamGia g(folioGiam());
    QCOMPARE(g.coSo(), 85.0);
    g.apDung = "giam_gia";
    QCOMPARE(g.coSo(), 122.0);  // 100 + 40 - 18
    g.apDung = "giam_gia_phong";
    g.giaTri = "12.5";
    QCOMPARE(g.soTien(), 10.63);  // 10.625 rounds half away from zero
    g.kieu = "tien";
    QCOMPARE(g.soTien(), 12.5);

    struct Row {
      const char* kieu;
      const char* giaTri;
      const char* lyDo;
      const char* loi;
    };
    const Row rows[] = {{"pt", "", "", "Enter the discount."},
                        {"pt", "100.5", "", "A percentage cannot be more than 100."},
                        {"tien", "85.01", "x", "The discount cannot be more than 85.00."},
                        {"tien", "85.004", "", "Enter a reason."}};
    for (const Row& r : rows) {
      g.kieu = r.kieu;
      g.giaTri = r.giaTri;
      g.lyDo = r.lyDo;
      QVERIFY(!g.ok());
      QCOMPARE(*g.loi, QString::fromLatin1(r.loi));
    }
    g.kieu = "pt";
    g.giaTri = "10";
    g.lyDo = " Regular ";
    QCOMPARE(*g.ok(), (J{{"type", "giam_gia_phong"}, {"desc", "Regular (10%)"}, {"qty", 1}, {"price", 8.5}}));
    g.giaTri = "12.5";
    QCOMPARE((*g.ok())["desc"], "Regular (12.5%)");
    g.kieu = "tien";
    QCOMPARE((*g.ok())["desc"], "Regular");
  }

  void noteAndEarlyDialogs() {
    folio_sua::GhiChu n("");
    n.text = "  " + QString(500, 'a') + " ";
    QCOMPARE(n.ok()->size(), 500);
    n.text = QString(501, 'a');
    QVERIFY(!n.ok());
    QCOMPARE(*n.loi, QStringLiteral("A note can be at most 500 characters."));

    const Folio none = Folio::tuJson({{"stay", {{"id", 7}}}, {"early", {{"applies", true}, {"daily_rate", 80}}}});
    folio_sua::NhanSom e(none);
    QCOMPARE(e.kieu, QStringLiteral("tien"));
    QCOMPARE(e.gt, QStringLiteral("0"));
    QVERIFY(e.dongLuat().isEmpty());
    e.kieu = "pt";
    e.gt = "50";
    QCOMPARE(e.thanhTien(), 40.0);
    QCOMPARE(*e.ok(), (J{{"kind", "pt"}, {"value", 50.0}}));

    const Folio set = Folio::tuJson({{"stay", {{"id", 7}}},
                                     {"early", {{"set", {{"kind", "pt"}, {"value", 50}}},
                                                {"policy", {{"kind", "pt"}, {"value", 50}, {"amount", 40}}}}}});
    folio_sua::NhanSom p(set);
    QCOMPARE(p.kieu, QStringLiteral("pt"));
    QCOMPARE(p.gt, QStringLiteral("50.00"));
    QCOMPARE(p.dongLuat(), QStringLiteral("By the hotel rules: 40.00 (50.00%) — tap to use"));
    p.kieu = "tien";
    p.dungLuat();
    QCOMPARE(p.kieu, QStringLiteral("pt"));
    QCOMPARE(p.gt, QStringLiteral("50.00"));
    const Folio other = Folio::tuJson({{"stay", {{"id", 7}}}, {"early", {{"policy", {{"kind", "gio"}, {"amount", 40}}}}}});
    folio_sua::NhanSom o(other);
    o.dungLuat();
    QCOMPARE(o.kieu, QStringLiteral("tien"));
    QCOMPARE(o.gt, QStringLiteral("40.00"));
  }

  // What the early check-in dialog sends for a typed value: an empty field is 0, an unreadable
  // text is refused (never sent as 0), a percentage stops at 100, an amount has no limit.
  void earlyValue_data() {
    QTest::addColumn<QString>("kieu");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("sent");  // -1: refused
    QTest::newRow("empty") << "tien" << "" << 0.0;
    QTest::newRow("two points") << "tien" << "1.2.3" << -1.0;
    QTest::newRow("lone point") << "pt" << "." << -1.0;
    QTest::newRow("percent 100") << "pt" << "100" << 100.0;
    QTest::newRow("percent 100.01") << "pt" << "100.01" << -1.0;
    QTest::newRow("large amount") << "tien" << "2500000" << 2500000.0;
    QTest::newRow("rounded") << "tien" << " 12.345678 " << 12.3457;
  }
  void earlyValue() {
    QFETCH(QString, kieu);
    QFETCH(QString, typed);
    QFETCH(double, sent);
    folio_sua::NhanSom e(Folio::tuJson({{"stay", {{"id", 7}}}, {"early", {{"daily_rate", 80}}}}));
    e.kieu = kieu;
    e.gt = typed;
    const std::optional<J> r = e.ok();
    QCOMPARE(r.has_value(), sent >= 0);
    if (r) QCOMPARE(*r, (J{{"kind", kieu.toStdString()}, {"value", sent}}));
    else QCOMPARE(*e.loi, QStringLiteral("Early check-in surcharge must be 0 or more (a percentage at most 100)."));
  }

  void lineActionsPerType() {
    const Folio in = Folio::tuJson({{"stay", {{"status", "dang_o"}}}});
    const Folio out = Folio::tuJson({{"stay", {{"status", "da_tra"}}}});
    auto phi = [](const char* loai) { return PhiPhong::tuJson({{"id", 1}, {"type", loai}}); };
    const QStringList both{"Move to another room", "Void this line"};
    QCOMPARE(FolioPhong::nutDong(in, phi("dich_vu")), both);
    QCOMPARE(FolioPhong::nutDong(in, phi("phu_thu")), both);
    QVERIFY(FolioPhong::nutDong(in, phi("nha_hang")).isEmpty());
    QCOMPARE(FolioPhong::nutDong(in, phi("minibar")), QStringList{"Void this line"});
    QCOMPARE(FolioPhong::nutDong(in, phi("giam_gia")), QStringList{"Void this line"});
    QVERIFY(FolioPhong::nutDong(out, phi("dich_vu")).isEmpty());
  }

  // A payment, a note and a surcharge: one POST each with a fresh request id first, the bill
  // reloaded and showing them; an unchanged note sends nothing.
  void writesReachTheBill() {
    int doi = 0;
    FolioPhong::GoiLai g;
    g.khiDoi = [&] { ++doi; };
    FolioPhong p(khach->api, 501, g);
    std::optional<double> goiY;
    p.hop.thuTien = [&](QList<PhuongThuc>, std::optional<double> s) -> QCoro::Task<std::optional<J>> {
      goiY = s;
      co_return J{{"amount", 100000}, {"method", "card"}, {"note", "front desk"}};
    };
    QString ghiChu = "Late arrival";
    p.hop.ghiChu = [&](QString) -> QCoro::Task<std::optional<QString>> {
      const QString copy = ghiChu;  // a copy: GCC 12 moves from a captured variable on co_return
      co_return copy;
    };
    p.hop.nhanSom = [&](Folio) -> QCoro::Task<std::optional<J>> { co_return J{{"kind", "pt"}, {"value", 50}}; };
    awaitTask(p.tai());
    const double balance = p.folio()->conLai;
    awaitTask(p.thuTien());
    QCOMPARE(*goiY, balance);
    QCOMPARE(p.folio()->conLai, balance - 100000);
    awaitTask(p.suaGhiChu());
    QCOMPARE(p.folio()->ghiChu, QStringLiteral("Late arrival"));
    awaitTask(p.suaGhiChu());  // the same note again
    awaitTask(p.nhanSom());
    QVERIFY(p.folio()->nhanSomDat);
    QCOMPARE(p.folio()->nhanSomDat->gt, 50.0);

    const QList<J> pay = dev->postedTo("/api/v1/hotel/stays/501/payment");
    QCOMPARE(pay.size(), 1);
    QCOMPARE(khoa(pay[0]), (QStringList{"req_id", "amount", "method", "note"}));
    QCOMPARE(pay[0]["req_id"].get<std::string>().size(), size_t(36));
    QCOMPARE(dev->postedTo("/api/v1/hotel/stays/501/note").size(), 1);
    const QList<J> early = dev->postedTo("/api/v1/hotel/stays/501/early");
    QCOMPARE(khoa(early.value(0)), (QStringList{"req_id", "kind", "value"}));
    QVERIFY(early[0]["req_id"] != pay[0]["req_id"]);
    QCOMPARE(doi, 3);
  }

  // The discount needs the manager flag; the move needs a free room; a charge goes to another
  // stay through the rooms in use without this one; a void needs its reason.
  void discountMoveVoidAndTransfer() {
    FolioPhong p(khach->api, 501, {});
    QStringList hop;
    p.hop.bao = [&](QString t, QString m) -> QCoro::Task<> {
      hop << t + ": " + m;
      co_return;
    };
    int giam = 0;
    p.hop.giamGia = [&](Folio) -> QCoro::Task<std::optional<J>> {
      ++giam;
      co_return J{{"type", "giam_gia"}, {"desc", "Regular"}, {"qty", 1}, {"price", 10000}};
    };
    QList<QString> titles;
    QList<QList<OPhong>> picked;
    p.hop.chonPhong = [&](QString t, QList<OPhong> ds, bool) -> QCoro::Task<std::optional<OPhong>> {
      titles << t;
      picked << ds;
      co_return ds.value(0);
    };
    QList<std::pair<QString, QString>> dongGia;
    p.hop.nhapChu = [&](QString t, QString, bool, QList<std::pair<QString, QString>> dong) -> QCoro::Task<std::optional<QString>> {
      titles << t;
      dongGia = dong;
      co_return QStringLiteral("wrong room");
    };
    awaitTask(p.tai());
    QVERIFY(!p.folio()->phongTrong.isEmpty());
    awaitTask(p.giamGia());
    QCOMPARE(giam, 1);
    QCOMPARE(p.folio()->tongGiam(), -30000.0);

    // Transfer the minibar line (801) to the first other stay in board order.
    const PhiPhong minibar = p.folio()->dsPhi.first();
    awaitTask(p.chuyenPhi(minibar));
    QVERIFY(!picked.last().isEmpty());
    for (const OPhong& r : picked.last()) QVERIFY(r.luot->id != 501);
    const QList<J> tr = dev->postedTo("/api/v1/hotel/charges/801/transfer");
    QCOMPARE(khoa(tr.value(0)), (QStringList{"req_id", "to_stay_id", "reason"}));
    QCOMPARE(tr[0]["to_stay_id"], picked.last().first().luot->id);
    for (const PhiPhong& c : p.folio()->dsPhi) QVERIFY(c.id != 801);

    const PhiPhong lastCharge = p.folio()->dsPhi.last();
    awaitTask(p.huyPhi(lastCharge));
    QCOMPARE(dev->postedTo("/api/v1/hotel/charges/" + std::to_string(lastCharge.id) + "/void").value(0)["reason"], "wrong room");

    const QString from = p.folio()->phong;
    const Folio truoc = *p.folio();
    awaitTask(p.doiPhong());
    // The prompt told the price of the move before it was made.
    QCOMPARE(dongGia, FolioPhong::dongDoiPhong(truoc, truoc.phongTrong.first()));
    QCOMPARE(dongGia.size(), 3);
    const QList<J> mv = dev->postedTo("/api/v1/hotel/stays/501/move");
    QCOMPARE(khoa(mv.value(0)), (QStringList{"req_id", "room_id", "reason"}));
    QVERIFY(p.folio()->cacPhong.startsWith(from + QStringLiteral(" → ")));
    QVERIFY(titles.contains(QStringLiteral("Move from room ") + from + QStringLiteral(" to…")));
    QVERIFY(hop.isEmpty());

    // Not a manager, and no free room: a message and no dialog.
    J f = {{"success", true}, {"data", {{"stay", {{"id", 501}, {"status", "dang_o"}, {"room", "101"}}}, {"can_manage", false}}}};
    dev->reply("/api/v1/hotel/stays/501", 200, f);
    awaitTask(p.tai());
    awaitTask(p.giamGia());
    awaitTask(p.doiPhong());
    QCOMPARE(giam, 1);
    QCOMPARE(hop, (QStringList{"Not allowed: Only a manager can give a discount.",
                               "No room ready: There is no vacant clean room to move to."}));
  }

  // A write whose answer is cut after its headers (it did reach the server) is sent once more
  // with its request id before anything is told: done once, nothing said. With every answer
  // cut the panel says it is not known ("Not confirmed", never "Not saved") and an identical
  // retry keeps the id; the back end applies each write once; the next write takes a new id.
  void repeatAfterALostAnswerKeepsTheId_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    for (const char* op : {"payment", "charge", "note", "early", "void", "move"})
      QTest::newRow(op) << QString(op) << (op == QString("void") ? QString("charges/801/void") : QString("stays/501/") + op);
  }
  void repeatAfterALostAnswerKeepsTheId() {
    QFETCH(QString, op);
    QFETCH(QString, path);
    FolioPhong p(khach->api, 501, {});
    QStringList hop;
    p.hop.bao = [&](QString t, QString) -> QCoro::Task<> {
      hop << t;
      co_return;
    };
    p.hop.thuTien = [](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<J>> {
      co_return J{{"amount", 70000}, {"method", "cash"}, {"note", ""}};
    };
    p.hop.giamGia = [](Folio) -> QCoro::Task<std::optional<J>> {
      co_return J{{"type", "giam_gia"}, {"desc", "Regular"}, {"qty", 1}, {"price", 10000}};
    };
    int lanGhi = 0;
    p.hop.ghiChu = [&](QString) -> QCoro::Task<std::optional<QString>> {
      const QString t = QStringLiteral("Late arrival ") + QString::number((lanGhi++ + 1) / 2);  // 0, 1, 1 (the retry), 2
      co_return t;
    };
    p.hop.nhanSom = [](Folio) -> QCoro::Task<std::optional<J>> { co_return J{{"kind", "pt"}, {"value", 50}}; };
    p.hop.nhapChu = [](QString, QString, bool, QList<std::pair<QString, QString>>) -> QCoro::Task<std::optional<QString>> {
      co_return QStringLiteral("wrong");
    };
    p.hop.chonPhong = [](QString, QList<OPhong> ds, bool) -> QCoro::Task<std::optional<OPhong>> { co_return ds.value(0); };
    awaitTask(p.tai());
    const double daThu = p.folio()->daThu;
    const PhiPhong minibar = p.folio()->dsPhi.first();
    auto chay = [&] {
      if (op == "payment") awaitTask(p.thuTien());
      else if (op == "charge") awaitTask(p.giamGia());
      else if (op == "note") awaitTask(p.suaGhiChu());
      else if (op == "early") awaitTask(p.nhanSom());
      else if (op == "void") awaitTask(p.huyPhi(minibar));
      else awaitTask(p.doiPhong());
    };
    const std::string url = "/api/v1/hotel/" + path.toStdString();
    dev->cut(url, 0, 1);
    chay();
    QVERIFY2(hop.isEmpty(), qPrintable(hop.join(" | ")));
    QList<J> sent = dev->postedTo(url);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0], sent[1]);
    if (op == "payment") QCOMPARE(p.folio()->daThu, daThu + 70000);  // on the bill once
    if (op == "void" || op == "move") return;  // the line and the room are gone
    // Every answer cut, and the reload after it fails too: the panel still shows the bill the
    // write was made on.
    dev->cut(url, 0, 2);
    dev->reply("/api/v1/hotel/stays/501", 500, J{{"success", false}, {"message", "busy"}}, 1);
    chay();
    QCOMPARE(hop, QStringList{"Not confirmed"});
    chay();
    sent = dev->postedTo(url);
    QCOMPARE(sent.size(), 5);
    QVERIFY(sent[2]["req_id"] != sent[1]["req_id"]);
    QCOMPARE(sent[2], sent[3]);
    QCOMPARE(sent[3], sent[4]);
    QCOMPARE(hop.size(), 1);
    if (op == "payment") QCOMPARE(p.folio()->daThu, daThu + 140000);  // two payments, each once
    chay();
    sent = dev->postedTo(url);
    QCOMPARE(sent.size(), 6);
    QVERIFY(sent[5]["req_id"] != sent[4]["req_id"]);
  }

  // A payment whose answer never arrives (cut after the back end recorded it, or timed out
  // before it did) is told as not known; a payment of another amount taken next finds the
  // open one out first under its id: it is on the bill once, the new amount is not sent (and
  // is told as not saved), so nothing is recorded twice; also from a new panel of the stay.
  void paymentRetriedWithAnotherAmount_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("cut after it was recorded") << "cut";
    QTest::newRow("timed out before it was") << "hang";
  }
  void paymentRetriedWithAnotherAmount() {
    QFETCH(QString, mode);
    QStringList hop;
    QList<double> soTien{100000, 90000};
    auto moPanel = [&](FolioPhong& p) {
      p.hop.bao = [&](QString t, QString) -> QCoro::Task<> {
        hop << t;
        co_return;
      };
      p.hop.thuTien = [&](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<J>> {
        co_return J{{"amount", soTien.takeFirst()}, {"method", "cash"}, {"note", ""}};
      };
    };
    const std::string url = "/api/v1/hotel/stays/501/payment";
    double daThu = 0;
    {
      FolioPhong p(khach->api, 501, {});
      moPanel(p);
      awaitTask(p.tai());
      daThu = p.folio()->daThu;
      if (mode == "cut") {
        dev->cut(url, 0, 2);
      } else {
        khach->client.receiveTimeoutMs = 300;
        dev->hang(url, 2);
      }
      awaitTask(p.thuTien());
      QCOMPARE(hop, QStringList{"Not confirmed"});
    }
    FolioPhong p(khach->api, 501, {});
    moPanel(p);
    awaitTask(p.tai());
    awaitTask(p.thuTien());
    // The new amount was not sent, and the box says it was not saved.
    QCOMPARE(hop, (QStringList{"Not confirmed", "This change was not saved"}));
    const QList<J> sent = dev->postedTo(url);
    QCOMPARE(sent.size(), 3);
    for (const J& b : sent) QCOMPARE(b, sent[0]);
    QCOMPARE(sent[0]["amount"], J(100000.0));
    QCOMPARE(p.folio()->daThu, daThu + 100000);
  }

  // A payment whose first try hangs while the terminal signs in to another store (not a hotel):
  // its repeat goes under the hotel's session it began with, so it is recorded once at the
  // hotel, and the other store's session is not ended by it.
  void aPaymentHangingAcrossAStoreSwitchIsRecordedInItsStore() {
    QStringList hop;
    FolioPhong p(khach->api, 501, {});
    p.hop.bao = [&](QString t, QString) -> QCoro::Task<> {
      hop << t;
      co_return;
    };
    p.hop.thuTien = [](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<J>> {
      co_return J{{"amount", 70000.0}, {"method", "cash"}, {"note", ""}};
    };
    awaitTask(p.tai());
    const double daThu = p.folio()->daThu;
    const QString tokenKs = khach->token;
    const std::string url = "/api/v1/hotel/stays/501/payment";
    khach->client.receiveTimeoutMs = 800;
    dev->hang(url, 1);
    bool xong = false;
    app::chayNen([](FolioPhong& p, bool& xong) -> QCoro::Task<> {
      co_await p.thuTien();
      xong = true;
    }(p, xong));
    QTRY_COMPARE(dev->postedTo(url).size(), 1);
    khach->dangNhap("cashier");  // the store switch: the client's session is another store's
    QVERIFY(khach->token != tokenKs);
    QTRY_VERIFY_WITH_TIMEOUT(xong, 10'000);
    QCOMPARE(dev->postedTo(url).size(), 2);
    QVERIFY2(hop.isEmpty(), qPrintable(hop.join(" | ")));
    QCOMPARE(khach->locks, 0);
    khach->token = tokenKs;
    NhoFolio::xoa();
    FolioPhong lai(khach->api, 501, {});
    awaitTask(lai.tai());
    QCOMPARE(lai.folio()->daThu, daThu + 70000);
  }

  // The money each hotel write moves through the drawer: a folio payment, a check-out's payments
  // with the change above the balance handed back, the deposits of a walk-in check-in, of a new
  // booking and one added to a booking; a note or a discount none.
  void drawerMoneyOfAWrite_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("money");
    QTest::newRow("folio payment") << QStringList{"stays", "501", "payment"} << R"({"req_id":"r","amount":100000,"method":"card"})"
                                   << "card 100000";
    QTest::newRow("check-out, cash with change") << QStringList{"stays", "501", "checkout"}
                                                 << R"({"req_id":"r","balance_seen":456250,"payments":[{"method":"cash","amount":500000}]})"
                                                 << "cash 456250";
    QTest::newRow("check-out on account, part paid") << QStringList{"stays", "501", "checkout"}
                                                     << R"({"req_id":"r","balance_seen":1056250,"payments":[{"method":"cash","amount":600000}],"on_account":true})"
                                                     << "cash 600000";
    QTest::newRow("group check-out by card") << QStringList{"checkout-group"}
                                             << R"({"req_id":"r","stay_ids":[1,2],"balance_seen":80,"payments":[{"method":"card","amount":80}]})"
                                             << "card 80";
    QTest::newRow("check-out, nothing to collect") << QStringList{"stays", "501", "checkout"}
                                                   << R"({"req_id":"r","balance_seen":0,"payments":[]})" << "";
    QTest::newRow("walk-in deposit") << QStringList{"checkin"} << R"({"req_id":"r","deposit":300000,"deposit_method":"bank_transfer"})"
                                     << "bank_transfer 300000";
    QTest::newRow("booking deposit") << QStringList{"bookings"} << R"({"req_id":"r","deposit":200000,"deposit_method":"cash"})"
                                     << "cash 200000";
    QTest::newRow("no booking deposit") << QStringList{"bookings"} << R"({"req_id":"r","deposit":0})" << "";
    QTest::newRow("deposit added") << QStringList{"bookings", "9", "deposit"} << R"({"req_id":"r","amount":50000,"method":"cash"})"
                                   << "cash 50000";
    QTest::newRow("a note") << QStringList{"stays", "501", "note"} << R"({"req_id":"r","note":"x"})" << "";
    QTest::newRow("a discount") << QStringList{"stays", "501", "charge"} << R"({"req_id":"r","type":"giam_gia","price":5})" << "";
    QTest::newRow("an amount beyond any drawer") << QStringList{"stays", "501", "payment"}
                                                 << R"({"req_id":"r","amount":1e300,"method":"cash"})" << "";
  }
  void drawerMoneyOfAWrite() {
    QFETCH(QStringList, path);
    QFETCH(QString, body);
    QFETCH(QString, money);
    QStringList out;
    for (const ghi_phong::TienKet& t : ghi_phong::tienKet(path, J::parse(body.toStdString())))
      out << t.cach + " " + QString::number(t.tien, 'f', 0);
    QCOMPARE(out.join(" | "), money);
  }

  // The shift hears of a write that moves money once it is done, and only then: refused before
  // it leaves while the shift is not started (nothing reaches the back end); of a payment whose
  // answer was lost and that the next change found done, the one done (its amount), once.
  void moneyWritesTellTheShift() {
    QStringList hop;
    QList<double> soTien{100000, 90000, 70000};
    QList<std::pair<QStringList, J>> daThu;
    std::optional<QString> chan = QStringLiteral("Start the shift first.");
    ghi_phong::SoCa ca;
    ca.chu = this;
    ca.chan = [&]() -> QCoro::Task<std::optional<QString>> { co_return chan; };
    ca.daXong = [&](const QStringList& path, const J& body) { daThu.append({path, body}); };
    ghi_phong::datSoCa(ca);
    const auto bo = qScopeGuard([this] { ghi_phong::boSoCa(this); });
    FolioPhong p(khach->api, 501, {});
    p.hop.bao = [&](QString t, QString text) -> QCoro::Task<> {
      hop << t + ": " + text;
      co_return;
    };
    p.hop.thuTien = [&](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<J>> {
      co_return J{{"amount", soTien.takeFirst()}, {"method", "cash"}, {"note", ""}};
    };
    awaitTask(p.tai());
    const std::string url = "/api/v1/hotel/stays/501/payment";
    awaitTask(p.thuTien());
    QCOMPARE(hop, QStringList{"Not saved: Start the shift first."});
    QVERIFY(dev->postedTo(url).isEmpty());
    QVERIFY(daThu.isEmpty());
    // Started: the next payment's answer is lost twice; the one after it finds it done.
    chan.reset();
    dev->cut(url, 0, 2);
    awaitTask(p.thuTien());
    QCOMPARE(hop.last(), QString("Not confirmed: ") + ghi_phong::chuChuaRo());
    QVERIFY(daThu.isEmpty());
    // The gate closed again (a new shift not started yet): the open payment's repeat, which may
    // have been done, is not held back by it.
    chan = QStringLiteral("Start the shift first.");
    awaitTask(p.thuTien());
    QCOMPARE(daThu.size(), 1);
    QCOMPARE(daThu[0].first, (QStringList{"stays", "501", "payment"}));
    QCOMPARE(daThu[0].second["amount"], J(90000.0));
    QCOMPARE(dev->postedTo(url).size(), 3);
    QCOMPARE(khoa(daThu[0].second).first(), QString("req_id"));
    QCOMPARE(daThu[0].second["req_id"], dev->postedTo(url)[0]["req_id"]);
    // Nor is one an earlier run kept open on disk and sends again.
    const ghi_phong::KetQua lai =
        awaitTask(ghi_phong::gui(khach->api, {"stays", "501", "payment"}, J{{"req_id", "r-earlier-run"}, {"amount", 5000}, {"method", "cash"}, {"note", ""}},
                                 std::nullopt, true));
    QVERIFY(lai.xong());
    QCOMPARE(dev->postedTo(url).size(), 4);
    QCOMPARE(daThu.size(), 2);
  }

  // The move prompt's rows: priced to the planned check-out when the bill says so, the sign of
  // the difference; none when the room carries no price.
  void movePriceRows() {
    J f{{"stay", {{"id", 7}, {"room", "103"}}},
        {"total", 585000},
        {"due_total", 1035000},
        {"free_rooms", J::array({{{"id", 7}, {"number", "107"}, {"move_total", 1305000}},
                                 {{"id", 8}, {"number", "104"}, {"move_total", 1000000}},
                                 {{"id", 9}, {"number", "105"}}})}};
    Folio a = Folio::tuJson(f);
    QCOMPARE(FolioPhong::dongDoiPhong(a, a.phongTrong[0]),
             (QList<std::pair<QString, QString>>{{"Bill at the planned check-out", "1,035,000.00"},
                                                 {"After the move to room 107", "1,305,000.00"},
                                                 {"Difference", "+270,000.00"}}));
    QCOMPARE(FolioPhong::dongDoiPhong(a, a.phongTrong[1]).last().second, QStringLiteral("\u2212") + "35,000.00");
    QVERIFY(FolioPhong::dongDoiPhong(a, a.phongTrong[2]).isEmpty());
    f.erase("due_total");
    a = Folio::tuJson(f);
    QCOMPARE(FolioPhong::dongDoiPhong(a, a.phongTrong[0]).first(), (std::pair<QString, QString>{"Bill total now", "585,000.00"}));
  }

  // A refused write: "Not saved" with the server's message, a reload, khiDoi not called.
  void refusedWriteIsReported() {
    int doi = 0;
    FolioPhong::GoiLai g;
    g.khiDoi = [&] { ++doi; };
    FolioPhong p(khach->api, 501, g);
    QStringList hop;
    p.hop.bao = [&](QString t, QString m) -> QCoro::Task<> {
      hop << t + ": " + m;
      co_return;
    };
    p.hop.thuTien = [&](QList<PhuongThuc>, std::optional<double>) -> QCoro::Task<std::optional<J>> {
      co_return J{{"amount", 5}, {"method", "cash"}, {"note", ""}};
    };
    awaitTask(p.tai());
    dev->reply("/api/v1/hotel/stays/501/payment", 409,
               J{{"success", false}, {"error", "STAY_NOT_IN_HOUSE"}, {"message", "This stay has already checked out."}});
    awaitTask(p.thuTien());
    QCOMPARE(hop, QStringList{"Not saved: This stay has already checked out."});
    QCOMPARE(doi, 0);
  }
};

VP_TEST(FolioSuaTest)
#include "folio_sua_test.moc"
