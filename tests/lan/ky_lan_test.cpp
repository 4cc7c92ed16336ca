/*
 * Tests how LAN messages are signed and checked, and which network addresses count as local or
 * private. Requests go through ky and kiem, answers through kyTraLoi and kiemTraLoi; a check gives
 * std::nullopt when it passes and otherwise the reason as text. The current time is handed to
 * KyLan as a function wherever a check needs it, so no result depends on when the tests run. The
 * slots share only the two constants and may run in any order.
 */
#include <stdexcept>

#include <QHostAddress>
#include <QTest>

#include "base/doc_json.h"
#include "lan/ky_lan.h"
#include "test_registry.h"

namespace {
// 64 hex digits, which decode to 32 bytes. The fixed signatures in knownSignatures hold for this
// key only.
const QString kKhoa = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
constexpr qint64 kT = 1'700'000'000'000;
}  // namespace

class KyLanTest : public QObject {
  Q_OBJECT
 private slots:
  // Values computed with Python's hmac over the signed text of each form.
  void knownSignatures() {
    // Fixed results catch a change in the signed text that a sign-then-check test would miss,
    // because there both sides would change together.
    const KyLan ky(kKhoa);
    QCOMPARE(ky.ky("GET", "/tables?since=5", kT, {}),
             QString("2d2e523a850a275980d24f9cebcd0a60f744c1084880942bc0b40d7e31f050c5"));
    QCOMPARE(ky.ky("PUT", "/tables/3", kT, QByteArray(R"({"a":1})"), "POS 2"),
             QString("977ec98786cf4b043ff4a03900c9294c88a4564ff6b4bdcaaa92b5c33b77cab6"));
    // The text ends in the same number as kT, so the two must be changed together.
    QCOMPARE(ky.ky("UDP", "VPQ1|0|1|11386|5|1700000000000", kT, {}),
             QString("5b011bde2ad94e4734b52a435a960158b3447ab65dbcc19a24f22935ff1caed4"));
  }

  void whatChangesTheSignature() {
    const KyLan ky(kKhoa);
    const QString base = ky.ky("POST", "/tables/3/lock", kT, QByteArray("{}"), "POS 1");
    // The method is signed without regard to case, while the path on the next line is
    // case-sensitive.
    QCOMPARE(ky.ky("post", "/tables/3/lock", kT, QByteArray("{}"), "POS 1"), base);
    QVERIFY(ky.ky("POST", "/Tables/3/lock", kT, QByteArray("{}"), "POS 1") != base);
    QVERIFY(ky.ky("POST", "/tables/3/lock", kT + 1, QByteArray("{}"), "POS 1") != base);
    // The body counts byte for byte: one added space gives the same JSON but another signature.
    QVERIFY(ky.ky("POST", "/tables/3/lock", kT, QByteArray("{ }"), "POS 1") != base);
    QVERIFY(ky.ky("POST", "/tables/3/lock", kT, QByteArray("{}"), "POS 2") != base);
    QVERIFY(ky.ky("POST", "/tables/3/lock", kT, QByteArray("{}")) != base);
  }

  void clockWindow_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("receiver 300,000 behind") << qint64(-300'000) << true;
    QTest::newRow("receiver 300,000 ahead") << qint64(300'000) << true;
    // The limit itself is inside the window: 5 minutes is 300,000 ms, so 300,000 passes and
    // 300,001 is refused, in both directions.
    QTest::newRow("receiver 300,001 behind") << qint64(-300'001) << false;
    QTest::newRow("receiver 300,001 ahead") << qint64(300'001) << false;
  }
  void clockWindow() {
    QFETCH(qint64, offset);
    QFETCH(bool, accepted);
    const KyLan signer(kKhoa);
    // Only the checker's clock is moved. The signature is right in every row, so a refusal can
    // come only from the time difference.
    const KyLan checker(kKhoa, [offset] { return kT + offset; });
    const QString sig = signer.ky("GET", "/tables?since=0", kT, {}, "POS 1");
    const auto why = checker.kiem("GET", "/tables?since=0", QString::number(kT), sig, {}, "POS 1");
    if (accepted) QCOMPARE(why, std::nullopt);
    else QCOMPARE(why, QString("clocks differ by more than 5 minutes between the two devices"));
  }

  void checkReasons() {
    const KyLan ky(kKhoa, [] { return kT; });
    const QString sig = ky.ky("GET", "/health", kT, {}, "POS 1");
    // With either half absent, the signature or the time stamp, the reason is the same.
    QCOMPARE(ky.kiem("GET", "/health", QString::number(kT), std::nullopt, {}, "POS 1"), QString("missing signature"));
    QCOMPARE(ky.kiem("GET", "/health", std::nullopt, sig, {}, "POS 1"), QString("missing signature"));
    QCOMPARE(ky.kiem("GET", "/health", QString("abc"), sig, {}, "POS 1"), QString("bad timestamp"));
    // The received signature must match exactly: upper-case hex digits or 63 of the 64 characters
    // are refused.
    QCOMPARE(ky.kiem("GET", "/health", QString::number(kT), sig.toUpper(), {}, "POS 1"), QString("bad signature"));
    QCOMPARE(ky.kiem("GET", "/health", QString::number(kT), sig.left(63), {}, "POS 1"), QString("bad signature"));
    // The device name is signed too, so a signature made for POS 1 does not serve POS 9.
    QCOMPARE(ky.kiem("GET", "/health", QString::number(kT), sig, {}, "POS 9"), QString("bad signature"));
    QCOMPARE(ky.kiem("GET", "/health", QString::number(kT), sig, {}, "POS 1"), std::nullopt);
    // A time stamp at the far end of the integers is refused, not overflowed into the window.
    QCOMPARE(ky.kiem("GET", "/health", QString("-9223372036854775808"), sig, {}, "POS 1"),
             QString("clocks differ by more than 5 minutes between the two devices"));
    // Another key never passes.
    const KyLan other(QString(64, QChar('a')), [] { return kT; });
    QCOMPARE(other.kiem("GET", "/health", QString::number(kT), sig, {}, "POS 1"), QString("bad signature"));
  }

  void answersAreBoundToTheirRequest() {
    const KyLan ky(kKhoa, [] { return kT; });
    const QByteArray body = R"({"ma":"OK"})";
    // An answer's signature covers the request's identifier, the status and the body. The checks
    // below change one of these at a time, so an answer cannot be passed off as the reply to
    // another request.
    const QString sig = ky.kyTraLoi("req-a", 200, kT, body);
    QCOMPARE(ky.kiemTraLoi("req-a", 200, QString::number(kT), sig, body), std::nullopt);
    QCOMPARE(ky.kiemTraLoi("req-b", 200, QString::number(kT), sig, body), QString("bad signature"));
    QCOMPARE(ky.kiemTraLoi("req-a", 409, QString::number(kT), sig, body), QString("bad signature"));
    QCOMPARE(ky.kiemTraLoi("req-a", 200, QString::number(kT), sig, QByteArray(R"({"ma":"TRON"})")),
             QString("bad signature"));
  }

  void keys() {
    // 31 digits fall just short of the 16 bytes that 32 digits give, and 33 is an odd count.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, KyLan(QString(31, QChar('a'))));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, KyLan(QString(33, QChar('a'))));
    // The length is right here, 32 characters, but "zz" is not hex, which raises a different
    // exception type.
    QVERIFY_THROWS_EXCEPTION(LoiDinhDang, KyLan(QString(30, QChar('a')) + "zz"));
    try {
      KyLan(QString(31, QChar('a')));
    } catch (const std::invalid_argument& e) {
      QCOMPARE(QString(e.what()), QString("invalid store LAN key"));
    }
    QCOMPARE(KyLan::hex(QString(32, QChar('a'))).size(), 16);
    const KyLan lower(kKhoa), upper(kKhoa.toUpper());
    // Upper- and lower-case spellings of a key sign alike, so a key typed in either case works.
    QCOMPARE(upper.ky("GET", "/x", kT, {}), lower.ky("GET", "/x", kT, {}));

    const QString a = KyLan::sinhKhoa(), b = KyLan::sinhKhoa();
    QCOMPARE(a.size(), 64);
    QVERIFY(a != b);
    QCOMPARE(a, a.toLower());
    // Decoding and encoding again must give back the same text, which shows that a generated key
    // is pure lower-case hex.
    QCOMPARE(KyLan::hex(a).toHex(), a.toLatin1());
  }

  void localAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("local");
    const std::pair<const char*, bool> rows[] = {
        {"172.15.0.1", false},      {"172.32.0.1", false}, {"172.16.0.1", true},     {"172.31.255.255", true},
        {"10.0.0.1", true},         {"192.168.1.1", true}, {"127.0.0.1", true},      {"::1", true},
        {"169.254.3.4", true},      {"fe80::1", true},     {"192.169.0.1", false},   {"8.8.8.8", false},
        {"::ffff:192.168.1.9", true}, {"::ffff:8.8.8.8", false}, {"2001:db8::1", false}, {"fd00::1", false},
    };
    for (const auto& [a, l] : rows) QTest::newRow(a) << QString(a) << l;
  }
  void localAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, local);
    QCOMPARE(ky_lan::laDiaChiNoiBo(QHostAddress(address)), local);
  }

  void ownPrivateAddress() {
    using L = QList<QHostAddress>;
    const QHostAddress lo("127.0.0.1"), ll("169.254.1.2"), ll6("fe80::2"), pub("8.8.4.4"), priv("192.168.5.7"),
        priv2("10.1.1.1");
    // Stricter than laDiaChiNoiBo: loopback and link-local addresses count as local there but are
    // not returned here.
    QCOMPARE(ky_lan::diaChiRiengDauTien({L{lo, ll6}, L{ll}}), std::nullopt);
    QCOMPARE(ky_lan::diaChiRiengDauTien({L{pub}, L{QHostAddress("2001:db8::5")}}), std::nullopt);
    QCOMPARE(ky_lan::diaChiRiengDauTien({L{lo}, L{pub, priv}, L{priv2}}), QString("192.168.5.7"));
    QCOMPARE(ky_lan::cacDiaChiRieng({L{lo}, L{pub, priv}, L{priv2, priv}}), QStringList({"192.168.5.7", "10.1.1.1"}));
  }
};
VP_TEST(KyLanTest)
#include "ky_lan_test.moc"
