#include <QTest>

#include "base/money.h"
#include "nhat_ky_thu.h"
#include "services/ty_gia.h"
#include "test_registry.h"

namespace {
QString rates() {
  QStringList out;
  for (const auto& [c, r] : TyGia::bang) out << c + '=' + QString::number(r, 'g', 12);
  return out.join(',');
}
}  // namespace

class TyGiaTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { TyGia::veMacDinh(); }
  void cleanupTestCase() { TyGia::veMacDinh(); }

  void acceptsTextFieldsAndInverseRates() {
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"usd\",\n        \"currencies\": [{\"code\": \"khr\", \"decimals\": \"0\"}, {\"code\": \"THB\", \"decimals\": 5}, {\"code\": \"EUR\", \"decimals\": -1},\n                       {\"code\": \"JOD\", \"decimals\": 3}],\n        \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": \"4100\"}, {\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 4200},\n                  {\"from\": \"THB\", \"to\": \"USD\", \"rate\": 0.025}, {\"from\": \"USD\", \"to\": \"EUR\", \"rate\": 0.9},\n                  {\"from\": \"USD\", \"to\": \"XAU\", \"rate\": 0}, {\"from\": \"USD\", \"to\": \"JOD\", \"rate\": -1}]}")));
    QCOMPARE(TyGia::goc, QStringLiteral("USD"));
    // Listed codes first, then direct rates, then inverse ones; the first rate of a pair wins.
    QCOMPARE(rates(), QStringLiteral("KHR=4100,THB=40,EUR=0.9"));
    QCOMPARE(TyGia::soLe("KHR"), 0);
    QCOMPARE(TyGia::soLe("JOD"), 3);
    QCOMPARE(TyGia::soLe("THB"), 2);  // 5 is out of range: built-in rule
    QCOMPARE(TyGia::soLe("VND"), 0);
    QCOMPARE(TyGia::soLe("IDR"), 0);
    QCOMPARE(TyGia::soLe("EUR"), 2);

    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"rates\": [{\"from\": \"KHR\", \"to\": \"USD\", \"rate\": 0.00025}]}")));
    QCOMPARE(rates(), QStringLiteral("KHR=4000"));
    QCOMPARE(TyGia::soLe("JOD"), 3);  // decimals of codes not listed stay
  }

  // A rate given the other way round keeps its digits whatever its size: 8 decimals kept only 4
  // significant digits of 1 / 25400 (3.937e-05), so that 10,000,000 VND came out 0.0008 USD short.
  void inverseRatesKeepTheirDigits_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("rate");  // units of the base per unit of the code
    QTest::newRow("USD in VND") << "USD" << 25400.0;
    QTest::newRow("EUR in VND") << "EUR" << 27123.0;
    QTest::newRow("KHR in VND") << "KHR" << 6.2;
  }
  void inverseRatesKeepTheirDigits() {
    QFETCH(QString, code);
    QFETCH(double, rate);
    QVERIFY(TyGia::tuApi(Json{{"base", "VND"}, {"rates", Json::array({{{"from", code.toStdString()}, {"to", "VND"}, {"rate", rate}}})}}));
    const double r = *TyGia::cua(code);
    QVERIFY2(std::abs(r * rate - 1) < 1e-14, qPrintable(QString::number(r, 'g', 17)));
    // 10,000,000 in the base converts to the code to the last of its 4 decimals.
    QCOMPARE(lamTron4(1e7 * r), lamTron4(1e7 / rate));
  }

  void refusedReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::newRow("base of 4 letters") << "{\"base\": \"USDT\", \"rates\": [{\"from\": \"USDT\", \"to\": \"KHR\", \"rate\": 4000}]}";
    QTest::newRow("no base") << "{\"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 4000}]}";
    QTest::newRow("base not text of 3") << "{\"base\": 12, \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 4000}]}";
  }
  void refusedReplies() {
    QFETCH(QString, reply);
    const QString before = TyGia::maHoa();
    QVERIFY(!TyGia::tuApi(Json::parse(reply.toStdString())));
    QCOMPARE(TyGia::maHoa(), before);
  }

  void khrRange() {
    // Same base: an out-of-range KHR keeps the present rate and the reply is accepted.
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 40}]}")));
    QCOMPARE(rates(), QStringLiteral("KHR=4000"));
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 10000}]}")));
    QCOMPARE(rates(), QStringLiteral("KHR=10000"));
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 10001}]}")));
    QCOMPARE(rates(), QStringLiteral("KHR=10000"));
    // Without a rate to keep and nothing else usable: refused, nothing changes.
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\"}")));
    QCOMPARE(rates(), QString());
    QVERIFY(!TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 40}]}")));
    QCOMPARE(rates(), QString());
    QCOMPARE(TyGia::tienQuan(std::nullopt), QStringList{"USD"});
    QCOMPARE(TyGia::quyDoiChu(TyGia::tienQuan(std::nullopt), 10), QString());
    // A new base takes its rates as given.
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"EUR\", \"rates\": [{\"from\": \"EUR\", \"to\": \"KHR\", \"rate\": 40}]}")));
    QCOMPARE(rates(), QStringLiteral("KHR=40"));
  }

  // A rate whose amounts leave the bound (the store's largest amount or one smallest unit
  // converted either way) is refused where it is read, from the back end and from the stored
  // form, and named in the log: the code keeps the rate it had under the same base, else it is
  // left out. Rates that real stores use are taken.
  void ratesWhoseAmountsLeaveTheBound_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("rate");  // JSON text
    QTest::addColumn<bool>("taken");
    QTest::newRow("direct 1e-320") << "USD" << "USD" << "THB" << "1e-320" << false;
    QTest::newRow("direct 1e306") << "USD" << "USD" << "THB" << "1e306" << false;
    QTest::newRow("direct 1e306 as text") << "USD" << "USD" << "THB" << "\"1e306\"" << false;
    QTest::newRow("inverse 1e-320") << "VND" << "KHR" << "VND" << "1e-320" << false;
    QTest::newRow("inverse 1e306") << "VND" << "USD" << "VND" << "1e306" << false;
    QTest::newRow("direct 1e15") << "VND" << "VND" << "KHR" << "1e15" << false;
    QTest::newRow("inverse 1e-12") << "VND" << "USD" << "VND" << "1e-12" << false;
    QTest::newRow("USD in VND") << "VND" << "USD" << "VND" << "25400" << true;
    QTest::newRow("KHR in VND") << "VND" << "KHR" << "VND" << "6.2" << true;
    QTest::newRow("USD to THB") << "USD" << "USD" << "THB" << "36" << true;
  }
  void ratesWhoseAmountsLeaveTheBound() {
    QFETCH(QString, base);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, rate);
    QFETCH(bool, taken);
    const QString code = from == base ? to : from;
    const auto reply = [&](const QString& r) {
      return Json::parse(QStringLiteral(R"({"base": "%1", "rates": [{"from": "%2", "to": "%3", "rate": %4}]})")
                             .arg(base, from, to, r)
                             .toStdString());
    };
    // A rate in force under this base first.
    QVERIFY(TyGia::tuApi(reply(from == base ? "2" : "0.5")));
    QCOMPARE(TyGia::cua(code), std::optional<double>(2));
    NhatKyThu log;
    QVERIFY(TyGia::tuApi(reply(rate)));
    QCOMPARE(TyGia::cua(code).has_value(), true);
    QCOMPARE(*TyGia::cua(code) != 2, taken);
    if (!taken) {
      QVERIFY2(log.chu().contains("refused"), qPrintable(log.chu()));
      // Converting any amount up to the largest with what is in force stays finite.
      QVERIFY(std::isfinite(*TyGia::tuGoc(code, kTienNhapToiDa)));
    }
    // Under another base there is nothing to keep: the code is left out.
    TyGia::veMacDinh();
    QVERIFY(TyGia::tuApi(Json::parse(R"({"base": "EUR"})")));
    (void)TyGia::tuApi(reply(rate));
    QCOMPARE(TyGia::cua(code).has_value(), taken);

    // The stored form, as a restart reads it while the rate stays.
    TyGia::veMacDinh();
    NhatKyThu log2;
    const double inverse = 1 / doc_json::soThucHoacChu(Json::parse(rate.toStdString())).value();
    const QString kept = from == base ? rate : std::isfinite(inverse) ? QString::number(inverse, 'g', 17) : QStringLiteral("\"inf\"");
    TyGia::giaiMa(QStringLiteral(R"({"goc": "%1", "bang": {"%2": %3, "EUR": 0.9}, "so_le": {"%1": 2}})").arg(base, code, kept));
    QCOMPARE(TyGia::goc, base);
    QCOMPARE(TyGia::cua(code).has_value(), taken);
    QCOMPARE(TyGia::cua("EUR"), std::optional<double>(0.9));
    if (!taken) QVERIFY2(log2.chu().contains("stored rates"), qPrintable(log2.chu()));
  }

  // Stored decimals outside 0 to 4 are refused (the pow of 400 decimals was infinite).
  void storedDecimalsOutsideTheirBound() {
    NhatKyThu log;
    TyGia::giaiMa(QStringLiteral(R"({"goc": "USD", "bang": {"KHR": 4000}, "so_le": {"KHR": 400, "USD": -3, "JOD": 3}})"));
    QCOMPARE(TyGia::soLe("KHR"), 0);
    QCOMPARE(TyGia::soLe("USD"), 2);
    QCOMPARE(TyGia::soLe("JOD"), 3);
    QCOMPARE(TyGia::tron("KHR", 4150.5), 4151.0);
    QVERIFY2(log.chu().contains("KHR decimals 400 refused"), qPrintable(log.chu()));
  }

  void rounding_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("KHR half up") << "KHR" << 4150.5 << 4151.0;
    QTest::newRow("KHR half negative") << "KHR" << -2.5 << -3.0;
    QTest::newRow("USD 0.125") << "USD" << 0.125 << 0.13;
    QTest::newRow("USD 1.005 below the half") << "USD" << 1.005 << 1.0;
  }
  void rounding() {
    QFETCH(QString, code);
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(TyGia::tron(code, in), out);
  }

  void formatsWithEachDecimals() {
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"currencies\": [{\"code\": \"AAA\", \"decimals\": 0},\n        {\"code\": \"BBB\", \"decimals\": 1}, {\"code\": \"CCC\", \"decimals\": 3}, {\"code\": \"DDD\", \"decimals\": 4}],\n        \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 4000}]}")));
    QCOMPARE(TyGia::dang("KHR", 40000), QStringLiteral("40,000 KHR"));
    QCOMPARE(TyGia::dang("USD", 12.5), QStringLiteral("12.50 USD"));
    QCOMPARE(TyGia::dang("AAA", 1234.5), QStringLiteral("1,235 AAA"));
    QCOMPARE(TyGia::dang("BBB", 1234.56), QStringLiteral("1,234.6 BBB"));
    QCOMPARE(TyGia::dang("CCC", 1.0005), QStringLiteral("1.001 CCC"));
    QCOMPARE(TyGia::dang("DDD", 1234567.5), QStringLiteral("1,234,567.5000 DDD"));
    QCOMPARE(TyGia::coKyHieu(-1250.5), QStringLiteral("\u2212$1,250.50"));
    QCOMPARE(TyGia::coKyHieu(-0.0), QStringLiteral("$0.00"));
    // Both round as tron does, on the product: 2.675 × 100 is 267.5 in double precision.
    QCOMPARE(TyGia::dang("USD", 2.675), QStringLiteral("2.68 USD"));
    QCOMPARE(TyGia::coKyHieu(-2.675), QStringLiteral("\u2212$2.68"));
    QCOMPARE(TyGia::dang("USD", -0.001), QStringLiteral("0.00 USD"));
    QCOMPARE(TyGia::coKyHieu(-0.001), QStringLiteral("\u2212$0.00"));
    QCOMPARE(TyGia::quyDoiChu({"USD", "KHR"}, 2.5), QStringLiteral("10,000 KHR"));
    QCOMPARE(TyGia::quyDoiChu({"KHR"}, 0), QString());

    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"KHR\", \"rates\": []}")));
    QCOMPARE(TyGia::coKyHieu(12000), QStringLiteral("12,000 \u17DB"));
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"MYR\"}")));
    QCOMPARE(TyGia::coKyHieu(12), QStringLiteral("12.00 MYR"));
  }

  void storeCurrencies() {
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"rates\": [{\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 4000},\n        {\"from\": \"USD\", \"to\": \"THB\", \"rate\": 36}, {\"from\": \"USD\", \"to\": \"EUR\", \"rate\": 0.9}]}")));
    QCOMPARE(TyGia::tienQuan(QStringList{"KHR", "USD", "THB", "EUR"}), (QStringList{"USD", "KHR", "THB"}));
    QCOMPARE(TyGia::tienQuan(QStringList{"JPY", "EUR"}), (QStringList{"USD", "EUR"}));
    QCOMPARE(TyGia::cua("USD"), std::optional<double>(1.0));
    QVERIFY(!TyGia::cua("JPY"));
    QVERIFY(!TyGia::tuGoc("JPY", 5));
    QCOMPARE(TyGia::tuGoc("THB", 2), std::optional<double>(72.0));
  }

  void storedForms() {
    QVERIFY(TyGia::tuApi(Json::parse("{\"base\": \"USD\", \"currencies\": [{\"code\": \"THB\", \"decimals\": 1}],\n        \"rates\": [{\"from\": \"USD\", \"to\": \"THB\", \"rate\": 36}, {\"from\": \"USD\", \"to\": \"KHR\", \"rate\": 4100}]}")));
    TyGia::capNhatLuc = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString stored = TyGia::maHoa();
    QCOMPARE(QString::fromStdString(Json::parse(stored.toStdString())["khr"].dump()), QStringLiteral("4100.0"));
    TyGia::veMacDinh();
    TyGia::giaiMa(stored);
    QCOMPARE(rates(), QStringLiteral("THB=36,KHR=4100"));
    QCOMPARE(TyGia::soLe("THB"), 1);
    QCOMPARE(TyGia::capNhatLuc, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))));
    QCOMPARE(TyGia::maHoa(), stored);

    // Unreadable text and a bad base change nothing.
    TyGia::giaiMa(QStringLiteral("{broken"));
    TyGia::giaiMa(QStringLiteral("{\"goc\": \"EURO\", \"bang\": {}}"));
    TyGia::giaiMa(std::nullopt);
    QCOMPARE(TyGia::maHoa(), stored);

    // The older form holds only the KHR rate.
    TyGia::giaiMa(QStringLiteral("{\"khr\": 4050}"));
    QCOMPARE(rates(), QStringLiteral("THB=36,KHR=4050"));
    TyGia::giaiMa(QStringLiteral("{\"khr\": 500}"));
    QCOMPARE(rates(), QStringLiteral("THB=36,KHR=4050"));
    QCOMPARE(TyGia::goc, QStringLiteral("USD"));
  }
};

VP_TEST(TyGiaTest)
#include "ty_gia_test.moc"
