// Loyalty points without widgets: the request id, the redeem body, the answers read leniently
// and the dialog's entry.
#include <QTest>

#include "payment/diem_khach.h"
#include "test_registry.h"

class DiemKhachTest : public QObject {
  Q_OBJECT
 private slots:
  void maVaThan() {
    QCOMPARE(diem_khach::maYeuCau(1700000000123456, 3), QString("pt-1700000000123456-3"));
    QCOMPARE(diem_khach::maYeuCau(5, std::nullopt), QString("pt-5-0"));
    // Keys in order; a whole-number id goes as a number, any other as text.
    QCOMPARE(QString::fromStdString(diem_khach::thanDoi("42", 120, 35.5, "pt-1-2", 7).dump()),
             QString(R"({"contact_id":42,"points":120,"order_total":35.5,"req_id":"pt-1-2","table_name":"Table 7"})"));
    QCOMPARE(QString::fromStdString(diem_khach::thanDoi("C-9", 1, 2, "r", 9001).dump()),
             QString(R"({"contact_id":"C-9","points":1,"order_total":2.0,"req_id":"r","table_name":"Table 9001"})"));
  }

  void docTraLoi_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("ket");  // balance max value name reason usable
    QTest::newRow("usable") << R"({"balance":"250","max_points":100.9,"value_per_point":0.01,"customer":"An"})"
                            << "250 100 0.01 An  1";
    QTest::newRow("max 0 with a reason") << R"({"balance":40,"max_points":0,"value_per_point":0.01,"reason":"Minimum 50 points"})"
                                         << "40 0 0.01 Bich Minimum 50 points 0";
    QTest::newRow("value not a number") << R"({"balance":40,"max_points":10,"value_per_point":"x"})" << "40 10 0 Bich  0";
    QTest::newRow("nothing") << "{}" << "0 0 0 Bich  0";
    // Outside their bounds: read 0 (logged), so no points are used on such an answer.
    QTest::newRow("value beyond the keypad") << R"({"balance":40,"max_points":10,"value_per_point":1e13})" << "40 10 0 Bich  0";
    QTest::newRow("max points negative") << R"({"balance":40,"max_points":-10,"value_per_point":1})" << "40 0 1 Bich  0";
    QTest::newRow("balance NaN") << R"({"balance":"NaN","max_points":10,"value_per_point":1})" << "0 10 1 Bich  1";
  }
  void docTraLoi() {
    QFETCH(QString, json);
    QFETCH(QString, ket);
    const diem_khach::DiemKhach d = diem_khach::docDiemKhach(Json::parse(json.toStdString()), "Bich");
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(d.balance).arg(d.maxPoints).arg(d.valuePerPoint).arg(d.ten, d.reason).arg(int(d.dungDuoc())),
             ket);
    const diem_khach::DaDoi r = diem_khach::docDaDoi(Json::parse(R"({"points":"50","amount":0.5,"balance":150})"));
    QCOMPARE(r.diem, 50);
    QCOMPARE(r.tien, 0.5);
    QCOMPARE(r.balance, QString("150"));
    // A redemption whose points or money are no such value is unreadable: its outcome is not
    // known, and the redemption is given back rather than taken as worth 0.
    for (const char* bad : {R"({"points":50,"amount":"NaN"})", R"({"points":50,"amount":1e13})", R"({"points":-5,"amount":1})",
                            R"({"points":"12.345.678","amount":1})"})
      QVERIFY_THROWS_EXCEPTION(LoiDinhDang, diem_khach::docDaDoi(Json::parse(bad)));
  }

  void nhap_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<bool>("hopLe");
    QTest::newRow("max") << " 100 " << qint64(100) << true;
    QTest::newRow("one") << "1" << qint64(1) << true;
    QTest::newRow("zero") << "0" << qint64(0) << false;
    QTest::newRow("empty") << "" << qint64(0) << false;
    QTest::newRow("not whole") << "1.5" << qint64(0) << false;
    QTest::newRow("max + 1") << "101" << qint64(101) << false;
  }
  void nhap() {
    QFETCH(QString, text);
    QFETCH(qint64, n);
    QFETCH(bool, hopLe);
    QCOMPARE(diem_khach::docNhap(text), n);
    QCOMPARE(diem_khach::nhapHopLe(diem_khach::docNhap(text), 100), hopLe);
  }
};

VP_TEST(DiemKhachTest)
#include "diem_khach_test.moc"
