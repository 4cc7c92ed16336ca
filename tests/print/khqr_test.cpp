// The KHQR payment payload: its fields byte for byte with an injected clock, the check value,
// and the payloads a banking app would refuse, which are never made.
#include <QRegularExpression>
#include <QTest>

#include "print/khqr.h"
#include "test_registry.h"

namespace {

// A fixed time in milliseconds, without which the time stamps and the check value would change on
// each run.
const Clock kLuc = [] { return qint64(1'700'000'000'000); };

// Puts the values that vary first, with a fixed bank and account; Khqr::tao() takes them in
// another order.
QString tao(const QString& currency, double amount, const std::optional<QString>& bill = std::nullopt,
            const QString& purpose = QString(), const QString& merchant = "Pho 24") {
  return Khqr::tao("ABA Bank", purpose, bill, "vantiro@aba", merchant, currency, amount, kLuc);
}

// The value of a top-level field of a payload, or none.
std::optional<QString> truong(const QString& p, const QString& tag) {
  // Each field is a two-digit tag, a two-digit decimal length and its value: "5802KH" is tag 58,
  // length 2, value "KH", and the next field starts 6 further on. Stepping over whole values keeps
  // digits inside one from passing for a tag. Nested fields come back unsplit.
  for (qsizetype i = 0; i + 4 <= p.size();) {
    const QString t = p.mid(i, 2);
    const int n = p.mid(i + 2, 2).toInt();
    if (t == tag) return p.mid(i + 4, n);
    i += 4 + n;
  }
  // None means the field is absent; a field of length 00 gives an empty string instead.
  return std::nullopt;
}

}  // namespace

class KhqrTest : public QObject {
  Q_OBJECT
 private slots:
  void checkValue() {
    // 29B1 is the published check value of CRC-16 with polynomial 1021 and start FFFF; an empty
    // text leaves the start value as it is.
    QCOMPARE(Khqr::crc16("123456789"), QString("29B1"));
    QCOMPARE(Khqr::crc16(""), QString("FFFF"));
    QCOMPARE(Khqr::tlv("58", "KH"), QString("5802KH"));
  }

  // The lengths of nested fields count their headers too: field 29 holds 15 characters of account
  // and 12 of bank, so 27; field 62 holds 10 of bill and 11 of purpose, so 21.
  void goldenPayload() {
    QCOMPARE(tao("USD", 12.5, QString("DH-001"), "Table 5"),
             QString("00020101021229270011vantiro@aba0208ABA Bank520459995303840540512.505802KH5906Pho 246010Phnom Penh"
                     "62210106DH-0010807Table 599340013170000000000001131700086400000630402C7"));
  }

  void amountsAndCurrencies_data() {
    QTest::addColumn<QString>("currency");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("USD") << "USD" << 12.5 << "840" << "12.50";
    QTest::newRow("KHR whole, half away from zero") << "KHR" << 50000.5 << "116" << "50001";
    QTest::newRow("khr in lower case is riel") << " khr " << 41000.0 << "116" << "41000";
    QTest::newRow("any other code is dollars") << "EUR" << 3.0 << "840" << "3.00";
    // 0.125 is exact in binary, so this is a true tie: rounding half to even would give 0.12.
    QTest::newRow("usd in lower case") << "usd" << 0.125 << "840" << "0.13";
  }
  void amountsAndCurrencies() {
    QFETCH(QString, currency);
    QFETCH(double, amount);
    QFETCH(QString, code);
    QFETCH(QString, text);
    const QString p = tao(currency, amount);
    QCOMPARE(truong(p, "53"), code);
    QCOMPARE(truong(p, "54"), text);
    // The amount shown elsewhere through soTienKhqr() must be the text inside the payload.
    QCOMPARE(Khqr::soTienKhqr(currency, amount), text);
  }

  void optionalAndCutFields() {
    // With no bill and a blank purpose, field 62 is left out whole, not written empty.
    const QString none = tao("USD", 1, std::nullopt, "   ");
    QCOMPARE(truong(none, "62"), std::nullopt);
    // A blank bill drops only its own sub-field; the purpose stays.
    QCOMPARE(truong(tao("USD", 1, QString("  "), "x"), "62"), QString("0801x"));
    // An input made only of characters that cannot be written keeps its sub-field, empty.
    QCOMPARE(truong(tao("USD", 1, std::nullopt, QStringLiteral("ភាសា")), "62"), QString("0800"));
    QCOMPARE(truong(tao("USD", 1, std::nullopt, QString(), QString(30, 'M')), "59"), QString(25, 'M'));
    QCOMPARE(truong(tao("USD", 1, std::nullopt, QStringLiteral("Phở bò tái")), "62"), QString("0810Pho bo tai"));
    QCOMPARE(truong(tao("USD", 1, std::nullopt, QString(), QStringLiteral("Quán Phở")), "59"), QString("Quan Pho"));
    // Marks are folded before the cut, so 3 counts written letters: "Dang" gives "Dan". The letter
    // Đ has no Unicode decomposition and needs a mapping of its own.
    QCOMPARE(Khqr::cat(QStringLiteral("Đặng\t€x"), 3), QString("Dan"));
  }

  void timeStampsAndTheClosingCheck() {
    const QString p = tao("USD", 12.5);
    // Two stamps of 13 digits, the second 86,400,000 ms, one day, after the first. With their
    // headers of 4 they make the length 34.
    QCOMPARE(truong(p, "99"), QString("00131700000000000" "01131700086400000"));
    QVERIFY(p.contains("9934"));
    static const QRegularExpression end(QStringLiteral("6304[0-9A-F]{4}$"));
    QVERIFY(end.match(p).hasMatch());
    // The check covers everything before its four digits, its own header "6304" included.
    QCOMPARE(Khqr::crc16(p.left(p.size() - 4)), p.right(4));
    // Made at another time, the payload differs only in its time stamps and check value.
    const QString later = Khqr::tao("ABA Bank", "", std::nullopt, "vantiro@aba", "Pho 24", "USD", 12.5,
                                    [] { return qint64(1'700'000'000'001); });
    QCOMPARE(truong(later, "99"), QString("00131700000000001" "01131700086400001"));
  }

  void refusedPayloadsAreNeverMade_data() {
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("merchant");
    QTest::addColumn<QString>("why");
    QTest::newRow("blank bank") << "  " << "vantiro@aba" << "Pho 24" << "bank";
    QTest::newRow("blank merchant") << "ABA" << "vantiro@aba" << " " << "account name";
    QTest::newRow("merchant of unwritable characters") << "ABA" << "vantiro@aba" << QStringLiteral("ភាសា") << "account name";
    QTest::newRow("account without its bank part") << "ABA" << "vantiro" << "Pho 24" << "name@bank";
    QTest::newRow("account ending at @") << "ABA" << "vantiro@" << "Pho 24" << "name@bank";
    // These are 34 characters. Cut to 32, the account would end in "@a" and name another bank
    // part.
    QTest::newRow("account that cutting would break") << "ABA" << QString(30, 'a') + "@aba" << "Pho 24" << "32 characters";
  }
  void refusedPayloadsAreNeverMade() {
    QFETCH(QString, bank);
    QFETCH(QString, account);
    QFETCH(QString, merchant);
    QFETCH(QString, why);
    // QFAIL returns from the test when no exception comes. Only LoiKhqr is caught, so an exception
    // of another type does not count as a refusal.
    try {
      Khqr::tao(bank, "", std::nullopt, account, merchant, "USD", 1, kLuc);
      QFAIL("a payload was made");
    } catch (const LoiKhqr& e) {
      QVERIFY2(QString::fromUtf8(e.what()).contains(why), e.what());
    }
  }
};
VP_TEST(KhqrTest)

#include "khqr_test.moc"
