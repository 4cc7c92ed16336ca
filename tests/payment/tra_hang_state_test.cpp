// The customer return form's rules: the steppers within what can still come back, the refund
// methods an invoice allows, the checks before recording and their order, the request body and
// the request id of one look-up.
#include <QTest>

#include "api/pos_api.h"
#include "nhat_ky_thu.h"
#include "payment/tra_hang_state.h"
#include "test_registry.h"

namespace {

Json hoaDon(Json dong, std::optional<Json> phuongThuc = std::nullopt) {
  Json h{{"id", 900101}, {"so", "HD-1"}, {"ngay", "2026-03-01 10:00"}, {"dong", std::move(dong)}};
  if (phuongThuc) h["phuong_thuc"] = *phuongThuc;
  return h;
}

TraHangState voi(const Json& h) {
  TraHangState s;
  if (s.batDauTim(QStringLiteral("HD-1"))) s.nhanHoaDon(h);
  s.ban = false;
  return s;
}

}  // namespace

class TraHangStateTest : public QObject {
  Q_OBJECT
 private slots:
  // Each step: the button pressed ("+", "-", "all") and what the line shows after it, with
  // whether "-" and "+" may be pressed then.
  void steppers_data() {
    QTest::addColumn<double>("con");
    QTest::addColumn<QStringList>("buoc");
    QTest::addColumn<QStringList>("sau");
    QTest::newRow("con 2") << 2.0 << QStringList{"", "+", "+", "+", "-", "all", "-", "-", "-"}
                           << QStringList{"0 -no +yes", "1 -yes +yes", "2 -yes +no", "2 -yes +no", "1 -yes +yes",
                                          "2 -yes +no", "1 -yes +yes", "0 -no +yes", "0 -no +yes"};
    QTest::newRow("con 1.5") << 1.5 << QStringList{"", "+", "+", "all", "-", "-"}
                             << QStringList{"0 -no +yes", "1 -yes +no", "1 -yes +no", "1.5 -yes +no", "0.5 -yes +yes",
                                            "0 -no +yes"};
  }
  void steppers() {
    QFETCH(double, con);
    QFETCH(QStringList, buoc);
    QFETCH(QStringList, sau);
    TraHangState s = voi(hoaDon(Json::array({{{"line_id", 7}, {"ten", "Juice"}, {"gia", 4}, {"con", con}}})));
    const Json line = s.dong().first();
    for (int i = 0; i < buoc.size(); ++i) {
      if (buoc[i] == "+") s.cong(line);
      else if (buoc[i] == "-") s.tru(line);
      else if (buoc[i] == "all") s.tatCa(line);
      const QString shown = QString::number(s.sl(line)) + (s.truDuoc(line) ? " -yes" : " -no") +
                            (s.congDuoc(line) ? " +yes" : " +no");
      QCOMPARE(shown, sau[i]);
    }
    QCOMPARE(s.uocTinh(), s.sl(line) * 4);
  }

  // The refund shown: what the guest paid for the line shared over its units as the back end
  // shares it (the net to what will have come back, less the net to what came back before, at
  // the currency's decimals); the list price only for a back end that does not say it.
  void refundOfWhatWasPaid_data() {
    QTest::addColumn<Json>("line");
    QTest::addColumn<int>("soLe");
    QTest::addColumn<double>("n");
    QTest::addColumn<double>("hoan");
    QTest::addColumn<bool>("chinhXac");
    const Json ba{{"line_id", 1}, {"ten", "Noodles"}, {"gia", 40000}, {"sl", 3}, {"thuc_tra", 100000}};
    auto con = [](Json l, double c) {
      l["con"] = c;
      return l;
    };
    QTest::newRow("the first of three") << con(ba, 3) << 0 << 1.0 << 33333.0 << true;
    QTest::newRow("the second of three") << con(ba, 2) << 0 << 1.0 << 33334.0 << true;
    QTest::newRow("the last of three") << con(ba, 1) << 0 << 1.0 << 33333.0 << true;
    QTest::newRow("all three") << con(ba, 3) << 0 << 3.0 << 100000.0 << true;
    QTest::newRow("in cents") << con(ba, 3) << 2 << 1.0 << 33333.33 << true;
    QTest::newRow("half of 1.5 kg")
        << Json{{"line_id", 2}, {"ten", "Ribs"}, {"gia", 180000}, {"sl", 1.5}, {"thuc_tra", 243000}, {"con", 1.5}} << 0 << 1.0
        << 162000.0 << true;
    QTest::newRow("no paid amount: the list price") << Json{{"line_id", 3}, {"ten", "Tea"}, {"gia", 35000}, {"con", 2}} << 0 << 1.0
                                                    << 35000.0 << false;
    QTest::newRow("a paid amount that is no number") << con(Json{{"line_id", 4}, {"ten", "Tea"}, {"gia", 35000}, {"sl", 2}, {"thuc_tra", "x"}}, 2)
                                                     << 0 << 2.0 << 70000.0 << false;
  }
  void refundOfWhatWasPaid() {
    QFETCH(Json, line);
    QFETCH(int, soLe);
    QFETCH(double, n);
    QFETCH(double, hoan);
    QFETCH(bool, chinhXac);
    TraHangState s = voi(hoaDon(Json::array({line})));
    s.soLe = soLe;
    const Json l = s.dong().first();
    while (s.sl(l) < n && s.congDuoc(l)) s.cong(l);
    if (s.sl(l) < n) s.tatCa(l);
    QCOMPARE(s.sl(l), n);
    QCOMPARE(s.hoan(l, n), hoan);
    QCOMPARE(s.uocTinh(), hoan);
    QCOMPARE(s.chinhXac(), chinhXac);
    // Before anything is chosen the figure is already the back end's when it says what was paid.
    s.tatCa(l);
    while (s.truDuoc(l)) s.tru(l);
    QCOMPARE(s.uocTinh(), 0.0);
    QCOMPARE(s.chinhXac(), chinhXac);
  }

  // The back end's numbers of a line outside their bounds: a quantity left or a price that is no
  // such value makes the line one that is not offered (nothing can be chosen, the refund is 0);
  // a paid amount or a quantity sold outside its bound falls back to the list price, as an
  // absent one; each refused value is logged once with its field when the invoice comes.
  void lineNumbersOutsideTheirBounds_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Json>("value");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<double>("refund");  // of every unit that can come back
    QTest::newRow("left 1e300") << "con" << Json(1e300) << false << 0.0;
    QTest::newRow("left as text NaN") << "con" << Json("NaN") << false << 0.0;
    QTest::newRow("left -2") << "con" << Json(-2) << false << 0.0;
    QTest::newRow("left 12.345.678") << "con" << Json("12.345.678") << false << 0.0;
    QTest::newRow("price 1e13") << "gia" << Json(1e13) << false << 0.0;
    QTest::newRow("price as text Infinity") << "gia" << Json("Infinity") << false << 0.0;
    QTest::newRow("paid 1e300") << "thuc_tra" << Json(1e300) << true << 80000.0;
    QTest::newRow("paid -5") << "thuc_tra" << Json(-5) << true << 80000.0;
    QTest::newRow("sold 1e300") << "sl" << Json(1e300) << true << 80000.0;
    QTest::newRow("inside every bound") << "con" << Json(2) << true << 66667.0;
  }
  void lineNumbersOutsideTheirBounds() {
    QFETCH(QString, field);
    QFETCH(Json, value);
    QFETCH(bool, offered);
    QFETCH(double, refund);
    NhatKyThu log;
    Json line{{"line_id", 1}, {"ten", "Noodles"}, {"gia", 40000}, {"sl", 3}, {"thuc_tra", 100000}, {"con", 2}};
    line[field.toStdString()] = value;
    TraHangState s = voi(hoaDon(Json::array({line})));
    s.soLe = 0;
    const Json l = s.dong().first();
    QCOMPARE(s.congDuoc(l), offered);
    s.tatCa(l);
    QCOMPARE(s.sl(l) > 0, offered);
    QCOMPARE(s.uocTinh(), refund);
    const QString text = log.chu();
    if (QTest::currentDataTag() == QLatin1String("inside every bound")) QVERIFY2(!text.contains("refused"), qPrintable(text));
    else QVERIFY2(text.contains(QStringLiteral("return of invoice HD-1: %1 ").arg(field)) && text.contains("refused"), qPrintable(text));
  }

  void refundMethods_data() {
    QTest::addColumn<QString>("phuongThuc");  // its JSON; "": absent
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("shown");    // "" for none
    QTest::newRow("absent: all four") << "" << QStringList{"cash", "bank_transfer", "card", "debt"} << "cash";
    QTest::newRow("transfer and an unknown key") << R"(["bank_transfer", "voucher"])" << QStringList{"bank_transfer"}
                                                 << "bank_transfer";
    QTest::newRow("none of the four") << R"(["voucher"])" << QStringList{} << "";
    QTest::newRow("an empty list") << "[]" << QStringList{} << "";
  }
  void refundMethods() {
    QFETCH(QString, phuongThuc);
    QFETCH(QStringList, allowed);
    QFETCH(QString, shown);
    const Json dong = Json::array({{{"line_id", 1}, {"ten", "Tea"}, {"gia", 3}, {"con", 2}}});
    TraHangState s = voi(phuongThuc.isEmpty() ? hoaDon(dong) : hoaDon(dong, Json::parse(phuongThuc.toStdString())));
    QCOMPARE(s.cachDuocPhep(), allowed);
    QCOMPARE(s.cachHien().value_or(QString()), shown);
    // An invoice allowing none offers no "Record the return".
    QCOMPARE(s.coGhi(), !shown.isEmpty());
    s.cong(s.dong().first());
    const Json body = s.than("Wrong size", "8888", 42);
    QCOMPARE(QString::fromStdString(body["hoan_tien"].get<std::string>()), shown);
  }

  // The missing choices are told in this order, before anything is sent.
  void checksInOrder_data() {
    QTest::addColumn<bool>("coMon");
    QTest::addColumn<QString>("lyDo");
    QTest::addColumn<QString>("matKhau");
    QTest::addColumn<QString>("loi");
    QTest::newRow("nothing chosen") << false << "" << "" << "Choose at least one item to return.";
    QTest::newRow("a reason of 2 characters after trimming") << true << "  ab  " << "" << "Enter the reason for the return.";
    QTest::newRow("3 characters, no password") << true << " abc " << "" << "Enter the approval password.";
    QTest::newRow("everything") << true << "abc" << "8888" << "";
  }
  void checksInOrder() {
    QFETCH(bool, coMon);
    QFETCH(QString, lyDo);
    QFETCH(QString, matKhau);
    QFETCH(QString, loi);
    TraHangState s = voi(hoaDon(Json::array({{{"line_id", 1}, {"ten", "Tea"}, {"gia", 3}, {"con", 2}}})));
    if (coMon) s.cong(s.dong().first());
    QCOMPARE(s.kiem(lyDo, matKhau).value_or(QString()), loi);
  }

  void bodyAndRequestId() {
    const Json dong = Json::array({{{"line_id", 1}, {"ten", "Tea"}, {"gia", 3}, {"con", 2}},
                                   {{"line_id", 2}, {"ten", "Ribs"}, {"gia", 10}, {"con", 1.5}}});
    TraHangState s = voi(hoaDon(dong));
    s.tatCa(s.dong()[1]);
    s.hangVe = QStringLiteral("huy");
    const QString id = s.maYeuCau;
    QVERIFY(!id.isEmpty());
    const Json body = s.than("  broken glass ", "88 88", std::nullopt);
    QCOMPARE(QString::fromStdString(body.dump()),
             QString(R"({"invoice_id":900101,"qty":{"2":1.5},"hoan_tien":"cash","hang_ve":"huy","ly_do":"broken glass",)"
                     R"("mat_khau":"88 88","req_id":"%1"})")
                 .arg(id));
    QCOMPARE(QString::fromStdString(s.than("abc", "1", 42)["user_id"].dump()), QStringLiteral("42"));
    // A retry after a lost answer sends the same id.
    s.baoLoi(std::make_exception_ptr(std::runtime_error("socket closed")));
    QCOMPARE(*s.loi, TraHangState::loiMang());
    QCOMPARE(s.than("abc", "1", 42)["req_id"].get<std::string>(), id.toStdString());
    // The back end's refusal is shown as its message.
    s.baoLoi(std::make_exception_ptr(PosApiException("WRONG_PASSWORD", "Wrong approval password.")));
    QCOMPARE(*s.loi, QStringLiteral("Wrong approval password."));
    // A second look-up: no quantities left, and a new id once it is answered. None starts while
    // a request runs, nor for an empty text.
    QVERIFY(!s.batDauTim("   "));
    QVERIFY(s.batDauTim("HD-2"));
    QVERIFY(!s.batDauTim("HD-3"));
    QVERIFY(s.soLuong.isEmpty());
    QVERIFY(!s.hoaDon);
    s.nhanHoaDon(hoaDon(dong));
    QVERIFY(s.maYeuCau != id);
  }

  void returnedInvoiceOffersNothing() {
    Json h = hoaDon(Json::array({{{"line_id", 1}, {"ten", "Tea"}, {"gia", 3}, {"con", 0}}}));
    h["chan"] = "Everything on this invoice was returned already.";
    const TraHangState s = voi(h);
    QCOMPARE(*s.chan(), QStringLiteral("Everything on this invoice was returned already."));
    QVERIFY(!s.coGhi());
  }
};
VP_TEST(TraHangStateTest)

#include "tra_hang_state_test.moc"
