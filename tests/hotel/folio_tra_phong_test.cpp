#include <QScopeGuard>
#include <QTest>
#include <QUrlQuery>

#include "cho_thu.h"
#include "dev_server_test.h"
#include "hotel/folio.h"
#include "hotel/folio_tra_phong.h"
#include "print/in_lai_hoa_don.h"
#include "services/cai_dat_quan.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {

using J = DevServerFixture::Json;

J cacCach(std::initializer_list<const char*> keys) {
  J m = J::array();
  for (const char* k : keys) m.push_back({{"key", k}, {"label", k}});
  return m;
}

Folio folio(qint64 id, const char* room, double total, double paid, double balance, J methods = cacCach({"cash", "card"}),
            bool manage = true) {
  return Folio::tuJson({{"stay", {{"id", id}, {"room", room}, {"status", "dang_o"}}},
                        {"total", total},
                        {"paid", paid},
                        {"balance", balance},
                        {"methods", methods},
                        {"can_manage", manage},
                        {"as_of", "2026-12-16 10:00:00"}});
}

OPhong phong(const char* so, qint64 stay, std::optional<qint64> don = {}, std::optional<double> con = {}) {
  J st{{"id", stay}, {"guest", "G"}};
  if (don) st["booking_id"] = *don;
  if (con) st["balance"] = *con;
  return OPhong::tuJson({{"id", stay}, {"number", so}, {"stay", st}});
}

QString tenPhong(const J& board, qint64 roomId) {
  for (const J& r : board["rooms"])
    if (r["id"] == roomId) return QString::fromStdString(r["hk"].get<std::string>());
  return {};
}

}  // namespace

class TraPhongTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void init() {
    DevServerTest::init();
    NhoFolio::xoa();
    FolioPhong::quenMaGhi();
    khach->vaoKhachSan();
  }

  // Amounts are weighed within half a cent; the balance sent back is the one shown, unrounded.
  void halfCentRules_data() {
    QTest::addColumn<double>("con");
    QTest::addColumn<QString>("dua");
    QTest::addColumn<QString>("cach");
    QTest::addColumn<bool>("coThu");
    QTest::addColumn<QString>("loi");
    QTest::addColumn<int>("soTra");
    const QString thieu = "Collect the full balance (10.00). For split payments use \"Take payment\" first.";
    const QString the = "Only cash can be more than the balance (change).";
    QTest::newRow("sub-cent balance") << 0.0049 << "" << "cash" << false << "" << 0;
    QTest::newRow("half a cent is due") << 0.005 << "" << "cash" << true
                                        << "Collect the full balance (0.01). For split payments use \"Take payment\" first." << 1;
    QTest::newRow("credit") << -0.005 << "" << "cash" << false << "" << 0;
    QTest::newRow("zero") << 0.0 << "" << "card" << false << "" << 0;
    QTest::newRow("short 0.0049") << 10.0 << "9.9951" << "cash" << true << "" << 1;
    QTest::newRow("short 0.005") << 10.0 << "9.995" << "cash" << true << thieu << 1;
    QTest::newRow("card over 0.0049") << 10.0 << "10.0049" << "card" << true << "" << 1;
    QTest::newRow("card over 0.005") << 10.0 << "10.005" << "card" << true << the << 1;
    QTest::newRow("cash over") << 10.0 << "50" << "cash" << true << "" << 1;
    QTest::newRow("unreadable") << 10.0 << "1.2.3" << "cash" << true << thieu << 1;
  }
  void halfCentRules() {
    QFETCH(double, con);
    QFETCH(QString, dua);
    QFETCH(QString, cach);
    QFETCH(bool, coThu);
    QFETCH(QString, loi);
    QFETCH(int, soTra);
    TraPhong t(khach->api, {folio(501, "101", 100, 100 - con, con)});
    QCOMPARE(t.coThu(), coThu);
    t.chonPhuongThuc(cach);
    t.datDua(dua);
    QCOMPARE(t.kiemTra().value_or(QString()), loi);
    const J b = t.than();
    QCOMPARE(b["balance_seen"].get<double>(), con);
    QCOMPARE(int(b["payments"].size()), soTra);
    if (soTra) QCOMPARE(b["payments"][0]["method"], J(cach.toStdString()));
  }

  // A typed amount is rounded at the base currency's decimals, halves away from zero.
  void typedAmountIsRounded_data() {
    QTest::addColumn<int>("soLe");
    QTest::addColumn<double>("sent");
    QTest::newRow("four decimals") << 4 << 12.3457;
    QTest::newRow("cents") << 2 << 12.35;
    QTest::newRow("dong") << 0 << 12.0;
  }
  void typedAmountIsRounded() {
    QFETCH(int, soLe);
    QFETCH(double, sent);
    const int truoc = TyGia::soLeCua.value(TyGia::goc, 2);
    TyGia::soLeCua.insert(TyGia::goc, soLe);
    const auto lai = qScopeGuard([truoc] { TyGia::soLeCua.insert(TyGia::goc, truoc); });
    TraPhong t(khach->api, {folio(501, "101", 100, 90, 10)});
    t.datDua(" 12.345678 ");
    QCOMPARE(t.than()["payments"][0]["amount"], J(sent));
  }

  // What the dialog shows of a balance: a credit is given back whole; a cash excess is change.
  void changeAndBalanceTiles() {
    TraPhong credit(khach->api, {folio(501, "101", 100, 112.5, -12.5)});
    QVERIFY(!credit.coThu());
    QCOMPARE(credit.tienThoi(), 12.5);
    QVERIFY(credit.dua().isEmpty());
    TraPhong cash(khach->api, {folio(501, "101", 100, 60, 40)});
    QCOMPARE(cash.dua(), QStringLiteral("40.00"));
    cash.datDua("50");
    QCOMPARE(cash.tienThoi(), 10.0);
    QCOMPARE(cash.nhanSoTien(), QStringLiteral("Cash received"));
    cash.chonPhuongThuc("card");
    QCOMPARE(cash.dua(), QStringLiteral("40.00"));  // a non-cash method takes the balance
    cash.datDua("12");
    cash.chonPhuongThuc("cash");
    QCOMPARE(cash.dua(), QStringLiteral("12"));  // back to cash keeps the field
  }

  // Cash is chosen first only when the hotel offers it.
  void firstMethod_data() {
    QTest::addColumn<J>("methods");
    QTest::addColumn<QString>("chon");
    QTest::newRow("cash offered") << cacCach({"card", "cash"}) << "cash";
    QTest::newRow("no cash") << cacCach({"bank_transfer", "card"}) << "bank_transfer";
    QTest::newRow("no methods: the fallback list") << J::array() << "cash";
  }
  void firstMethod() {
    QFETCH(J, methods);
    QFETCH(QString, chon);
    TraPhong t(khach->api, {folio(501, "101", 100, 0, 100, methods)});
    QCOMPARE(t.phuongThuc(), chon);
    QCOMPARE(t.than()["payments"][0]["method"], J(chon.toStdString()));
  }

  // A credit with a hotel that takes no cash is still settled.
  void creditWithoutCash() {
    TraPhong t(khach->api, {folio(501, "101", 100, 150, -50, cacCach({"card"}))});
    QVERIFY(!t.kiemTra());
    QCOMPARE(t.than()["payments"], J::array());
  }

  void companyAccountBodies() {
    const CongTy c = CongTy::tuJson({{"id", 41}, {"name", "Saigon Travel Co."}, {"tax_number", "0301"}});
    TraPhong t(khach->api, {folio(501, "101", 100, 20, 80)});
    QVERIFY(!t.moNoCongTy());
    t.datCongTy(c);
    QVERIFY(t.moNoCongTy());
    t.batNoCongTy();
    QVERIFY(t.dua().isEmpty());
    QCOMPARE(t.nhanSoTien(), QStringLiteral("Paid now (optional)"));
    QCOMPARE(t.phanCongTy(), 80.0);
    QVERIFY(!t.kiemTra());
    QCOMPARE(t.than(), (J{{"req_id", t.maYeuCau().toStdString()}, {"balance_seen", 80.0}, {"payments", J::array()},
                          {"contact_id", 41}, {"on_account", true}}));
    t.datDua("30");
    QCOMPARE(t.phanCongTy(), 50.0);
    QCOMPARE(t.than()["payments"], (J::array({{{"method", "cash"}, {"amount", 30.0}}})));
    // Back to the walk-in guest: the option goes, the field keeps its text.
    t.datDua("");
    t.boCongTy();
    QVERIFY(!t.noCongTy());
    QVERIFY(t.dua().isEmpty());
    QVERIFY(t.kiemTra()->startsWith("Collect the full balance ("));
    QVERIFY(!t.than().contains("contact_id"));
    // Not offered to a clerk who cannot manage.
    TraPhong clerk(khach->api, {folio(501, "101", 100, 20, 80, cacCach({"cash"}), false)});
    clerk.datCongTy(c);
    QVERIFY(!clerk.moNoCongTy());
    TraPhong noCompany(khach->api, {folio(501, "101", 100, 20, 80)});
    noCompany.batNoCongTy();
    QCOMPARE(*noCompany.kiemTra(), QStringLiteral("Pick the company first."));
  }

  void groupBody() {
    TraPhong t(khach->api, {folio(504, "201", 10.00004, 0, 10.00004), folio(505, "205", 5.00003, 0, 5.00003)});
    QVERIFY(t.doan());
    QCOMPARE(t.con(), 15.0001);
    QCOMPARE(t.duongDan(), QStringList{"checkout-group"});
    const J b = t.than();
    QCOMPARE(b["stay_ids"], (J::array({504, 505})));
    QCOMPARE(std::distance(b.begin(), b.find("stay_ids")), 1);
  }

  // A check-out (of one stay or of a group) whose answer is cut after its headers is asked
  // again under its request id before the clerk reads anything: done once, the dialog closes
  // with the back end's answer. With every answer cut it says that it is not known (never
  // "cannot reach"), and pressing Check out again gets the first answer: one invoice.
  void cutAnswerIsFoundOut_data() {
    QTest::addColumn<QList<qint64>>("stays");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("cuts");
    QTest::newRow("one stay, one cut") << QList<qint64>{501} << "stays/501/checkout" << 1;
    QTest::newRow("one stay, every answer cut") << QList<qint64>{501} << "stays/501/checkout" << 2;
    QTest::newRow("group, one cut") << QList<qint64>{504, 505} << "checkout-group" << 1;
    QTest::newRow("group, every answer cut") << QList<qint64>{504, 505} << "checkout-group" << 2;
  }
  void cutAnswerIsFoundOut() {
    QFETCH(QList<qint64>, stays);
    QFETCH(QString, path);
    QFETCH(int, cuts);
    QList<Folio> ds;
    for (qint64 id : stays) ds << Folio::tuJson(awaitTask(khach->api.layPhong({"stays", QString::number(id)})));
    TraPhong t(khach->api, ds);
    const std::string url = "/api/v1/hotel/" + path.toStdString();
    const qsizetype hoaDonTruoc = awaitTask(khach->api.timHoaDon(QString(), QString(), "HD-H")).size();
    dev->cut(url, 0, cuts);
    std::optional<J> kq = awaitTask(t.gui());
    if (cuts == 2) {
      QVERIFY(!kq);
      QCOMPARE(*t.loi(), TraPhong::loiChuaRo());
      QVERIFY(!t.dangGui());
      kq = awaitTask(t.gui());
    }
    QVERIFY(kq);
    QCOMPARE((*kq)["print"], J(true));
    QCOMPARE((*kq)["req_id"], J(t.maYeuCau().toStdString()));
    QVERIFY((*kq)["transaction_id"].is_number_integer());
    const QList<J> sent = dev->postedTo(url);
    QCOMPARE(sent.size(), cuts + 1);
    for (const J& b : sent) QCOMPARE(b, sent[0]);
    for (qint64 id : stays)
      QCOMPARE(Folio::tuJson(awaitTask(khach->api.layPhong({"stays", QString::number(id)}))).trangThai, QStringLiteral("da_tra"));
    QCOMPARE(qsizetype(awaitTask(khach->api.timHoaDon(QString(), QString(), "HD-H")).size()), hoaDonTruoc + 1);
  }

  // A company's check-out is invoiced to the company: its reprint names it with its tax code.
  void companyCheckoutInvoiceNamesTheCompany() {
    const J f = awaitTask(khach->api.layPhong({"stays", "501"}));
    TraPhong t(khach->api, {Folio::tuJson(f)});
    t.datCongTy(CongTy::tuJson({{"id", 41}, {"name", "Saigon Travel Co."}, {"tax_number", "0301234567"}}));
    t.batNoCongTy();
    const std::optional<J> kq = awaitTask(t.gui());
    QVERIFY(kq);
    const J d = awaitTask(khach->api.chiTietHoaDon(QString::number((*kq)["transaction_id"].get<qint64>())));
    const in_lai_hoa_don::BillInLai b = in_lai_hoa_don::billInLai(d, CaiDatQuan::tuJson(QString("{}")), MauHoaDon::macDinh());
    QCOMPARE(b.values.gia("customer"), QStringLiteral("Saigon Travel Co. · Tax code 0301234567"));
  }

  // A check-out after other writes to the hotel (a charge, a check-out of another room) takes the
  // stay out of the house and makes its room dirty.
  void checkoutAfterOtherWrites() {
    awaitTask(khach->api.guiPhong({"stays", "502", "charge"},
                                  J{{"req_id", "w-1"}, {"type", "dich_vu"}, {"desc", "Laundry"}, {"qty", 1}, {"price", 40000}}));
    for (const char* id : {"501", "503"}) {
      TraPhong t(khach->api, {Folio::tuJson(awaitTask(khach->api.layPhong({"stays", id})))});
      QVERIFY(awaitTask(t.gui()));
      QCOMPARE(Folio::tuJson(awaitTask(khach->api.layPhong({"stays", id}))).trangThai, QStringLiteral("da_tra"));
    }
    const J board = awaitTask(khach->api.layPhong({"board"}));
    QCOMPARE(tenPhong(board, 1), QStringLiteral("ban"));
    QCOMPARE(tenPhong(board, 6), QStringLiteral("ban"));
    QCOMPARE(Folio::tuJson(awaitTask(khach->api.layPhong({"stays", "502"}))).dsPhi.last().moTa, QStringLiteral("Laundry"));
  }

  // A bill that changed since it was counted is refused by the back end; the dialog shows why.
  void changedBillIsRefused() {
    J f = awaitTask(khach->api.layPhong({"stays", "501"}));
    f["balance"] = f["balance"].get<double>() - 1;
    TraPhong t(khach->api, {Folio::tuJson(f)});
    QVERIFY(!awaitTask(t.gui()));
    QVERIFY(t.loi()->contains("changed"));
  }

  void companySearchKeepsOnlyTheNewest() {
    ChonCongTy c(khach->api);
    c.treMs = 20;
    awaitTask(c.tai());
    QCOMPARE(c.dsCongTy().size(), 3);
    QCOMPARE(QUrlQuery(QString::fromStdString(dev->requestsTo("/api/v1/hotel/companies").first()["query"].get<std::string>()))
                 .queryItemValue("q"),
             QString());
    dev->fault({{"path", "/api/v1/hotel/companies"}, {"mode", "reply"}, {"status", 200},
                {"body", {{"success", true}, {"data", {{"companies", J::array()}}}}}, {"delay_ms", 300}, {"times", 1}});
    c.tim = "zzz";
    auto old = c.tai();
    c.tim = " mekong ";
    auto moi = c.tai();
    awaitTask(std::move(moi));
    awaitTask(std::move(old));
    QCOMPARE(c.dsCongTy().size(), 1);
    QCOMPARE(c.dsCongTy().first().ten, QStringLiteral("Mekong Logistics"));
    QVERIFY(!c.dangTai());
    // Typing quickly sends one search with the whole text.
    const int before = dev->requestsTo("/api/v1/hotel/companies").size();
    c.doiTim("s");
    c.doiTim("sa");
    c.doiTim("sai");
    QVERIFY(QTest::qWaitFor([&] { return dev->requestsTo("/api/v1/hotel/companies").size() == before + 1 && !c.dangTai(); }, 3000));
    QTRY_VERIFY(!henDangCho(c) && !c.dangTai());  // no search still due, none on its way
    QCOMPARE(dev->requestsTo("/api/v1/hotel/companies").size(), before + 1);
    QCOMPARE(c.dsCongTy().first().ten, QStringLiteral("Saigon Travel Co."));
  }

  // An attempt lost on the way keeps its request id for the identical retry; a changed form or
  // a refusal makes a new one.
  void companyCreationRequestIds() {
    ChonCongTy c(khach->api);
    c.tim = "  Delta Foods ";
    c.moTaoMoi();
    QCOMPARE(c.ten, QStringLiteral("Delta Foods"));
    c.ten = " ";
    QVERIFY(!awaitTask(c.luu()));
    QCOMPARE(*c.loi(), QStringLiteral("Enter the company name."));
    c.ten = "Delta Foods";
    dev->cut("/api/v1/hotel/companies", 5, 2);
    QVERIFY(!awaitTask(c.luu()));
    const QString first = c.maLuu();
    const std::optional<CongTy> made = awaitTask(c.luu());
    QVERIFY(made);
    QCOMPARE(c.maLuu(), first);
    QCOMPARE(made->ten, QStringLiteral("Delta Foods"));
    // A success closes the picker; the next picker starts afresh.
    ChonCongTy c2(khach->api);
    c2.ten = "Delta Foods";
    dev->cut("/api/v1/hotel/companies", 5, 2);
    QVERIFY(!awaitTask(c2.luu()));
    const QString second = c2.maLuu();
    QVERIFY(second != first);
    c2.diDong = "0909";
    QVERIFY(awaitTask(c2.luu()));
    QVERIFY(c2.maLuu() != second);
    ChonCongTy c3(khach->api);
    c3.ten = "Delta Foods";
    dev->reply("/api/v1/hotel/companies", 500, J{{"success", false}, {"message", "Down"}}, 1);
    QVERIFY(!awaitTask(c3.luu()));
    const QString refused = c3.maLuu();
    c3.diDong = "0909";
    QVERIFY(awaitTask(c3.luu()));
    QVERIFY(c3.maLuu() != refused);
    const QList<J> posts = [&] {
      QList<J> out;
      for (const J& r : dev->requestsTo("/api/v1/hotel/companies"))
        if (r["method"] == "POST") out.append(r);
      return out;
    }();
    QCOMPARE(posts.last()["body"],
             (J{{"req_id", c3.maLuu().toStdString()}, {"name", "Delta Foods"}, {"tax_number", ""}, {"address", ""},
                {"email", ""}, {"mobile", "0909"}}));
  }

  void groupPickerOrderAndTicks() {
    const QList<OPhong> rooms{phong("9", 1), phong("11", 2), phong("205", 5, 10, 7.5), phong("101", 3),
                              phong("201", 4, 10), phong("301", 6, 10, 2)};
    ChonDoan d(rooms, 4, 10);
    QStringList order;
    for (const OPhong& p : d.thuTu()) order << p.so;
    QCOMPARE(order, (QStringList{"201", "205", "301", "101", "11", "9"}));
    QCOMPARE(d.ketQua(), (QList<qint64>{4, 5, 6}));
    QVERIFY(d.duocTiep());
    QCOMPARE(d.tongCon(), 9.5);
    d.bam(4);  // the current stay stays ticked
    d.bam(5);
    d.bam(1);
    d.bam(5);
    QCOMPARE(d.ketQua(), (QList<qint64>{4, 6, 1, 5}));
    ChonDoan alone({phong("9", 1, {}, 3)}, 4, {});
    QCOMPARE(alone.ketQua(), QList<qint64>{4});
    QVERIFY(!alone.duocTiep());
    alone.bam(1);
    QVERIFY(alone.duocTiep());
    QCOMPARE(alone.tongCon(), 3.0);  // the current room is not on the list: counted, not summed
  }
};

VP_TEST(TraPhongTest)
#include "folio_tra_phong_test.moc"
