#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include "main.h"
#include "base/money.h"
#include "base/pref_store.h"
#include "services/session.h"
#include "await_task.h"
#include "temp_app_data.h"
#include "test_registry.h"
#include "services/toan_cuc.h"

class MoneyTest : public QObject {
  Q_OBJECT
 private slots:
  void lamTron4Values_data() {
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("1.23456") << 1.23456 << 1.2346;
    QTest::newRow("half away from zero, negative") << -0.00005 << -0.0001;
    QTest::newRow("half away from zero, positive") << 0.00005 << 0.0001;
    QTest::newRow("2.5") << 2.5 << 2.5;
    QTest::newRow("just below a half in binary") << 0.00015 << 0.0001;
    QTest::newRow("large amount") << 123456789.123456 << 123456789.1235;
    QTest::newRow("zero") << 0.0 << 0.0;
  }
  void lamTron4Values() {
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(lamTron4(in), out);
  }

  void lamTron4Refuses_data() {
    QTest::addColumn<double>("in");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("10,000-fold overflows") << 1e305;
    QTest::newRow("beyond 64 bits") << 1e16;
  }
  void lamTron4Refuses() {
    QFETCH(double, in);
    QVERIFY_THROWS_EXCEPTION(std::domain_error, lamTron4(in));
  }

  void dangTienValues_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("soLe");
    QTest::addColumn<QString>("nhom");
    QTest::addColumn<QString>("dau");
    QTest::addColumn<QString>("out");
    const QString none, dot = QStringLiteral("."), comma = QStringLiteral(",");
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    QTest::newRow("half away, where printf gives 0.12") << 0.125 << 2 << none << dot << "0.13";
    QTest::newRow("half away, negative")          << -0.125 << 2 << none << dot << "-0.13";
    QTest::newRow("stored just below the half")   << 2.675 << 2 << none << dot << "2.67";
    QTest::newRow("1.005 is stored below")        << 1.005 << 2 << none << dot << "1.00";
    QTest::newRow("0.285 is stored below")        << 0.285 << 2 << none << dot << "0.28";
    QTest::newRow("stored just above the half")   << 999.995 << 2 << comma << dot << "1,000.00";
    QTest::newRow("2.5, not to even")             << 2.5 << 0 << none << dot << "3";
    QTest::newRow("-0.5")                         << -0.5 << 0 << none << dot << "-1";
    QTest::newRow("4 decimals, above the half")   << 0.00005 << 4 << none << dot << "0.0001";
    QTest::newRow("4 decimals, below the half")   << 0.00015 << 4 << none << dot << "0.0001";
    QTest::newRow("zero")                         << 0.0 << 2 << none << dot << "0.00";
    QTest::newRow("negative zero")                << -0.0 << 2 << none << dot << "0.00";
    QTest::newRow("rounds to zero: no sign")      << -0.004 << 2 << none << dot << "0.00";
    QTest::newRow("rounds to zero, no decimals")  << -0.4 << 0 << comma << dot << "0";
    QTest::newRow("no grouping")                  << 1234567.891 << 2 << none << dot << "1234567.89";
    QTest::newRow("commas")                       << 1234567.891 << 2 << comma << dot << "1,234,567.89";
    QTest::newRow("commas, negative")             << -1250.5 << 2 << comma << dot << "-1,250.50";
    QTest::newRow("three digits, no separator")   << 999.0 << 0 << comma << dot << "999";
    QTest::newRow("carry into a new group")       << 999999.5 << 0 << comma << dot << "1,000,000";
    QTest::newRow("points and a decimal comma")   << -1234.5 << 2 << dot << comma << "-1.234,50";
    QTest::newRow("narrow no-break space")        << 123456.0 << 0 << QStringLiteral("\u202F") << dot << "123\u202F456";
    QTest::newRow("KHR")                          << 40000.0 << 0 << comma << dot << "40,000";
    QTest::newRow("beyond 64 bits")               << 1e21 << 2 << comma << dot << "1,000,000,000,000,000,000,000.00";
    QTest::newRow("2^53")                         << 9007199254740992.0 << 0 << none << dot << "9007199254740992";
    QTest::newRow("exact digits of 0.1")          << 0.1 << 20 << none << dot << "0.10000000000000000555";
    QTest::newRow("exact digits above 1")         << 1.0000000000000002 << 20 << none << dot << "1.00000000000000022204";
    QTest::newRow("tiny")                         << 1e-300 << 4 << none << dot << "0.0000";
    QTest::newRow("subnormal")                    << 5e-324 << 2 << none << dot << "0.00";
    QTest::newRow("decimals below 0")             << 2.5 << -3 << none << dot << "3";
    QTest::newRow("decimals above 20")            << 0.1 << 40 << none << dot << "0.10000000000000000555";
    QTest::newRow("NaN")                          << std::numeric_limits<double>::quiet_NaN() << 2 << comma << dot << "nan";
    QTest::newRow("infinity")                     << inf << 2 << comma << dot << "inf";
    QTest::newRow("minus infinity")               << -inf << 2 << comma << dot << "-inf";
    // clang-format on
  }
  void dangTienValues() {
    QFETCH(double, x);
    QFETCH(int, soLe);
    QFETCH(QString, nhom);
    QFETCH(QString, dau);
    QFETCH(QString, out);
    QCOMPARE(dangTien(x, soLe, nhom, dau), out);
  }

  // The screens' amounts: two decimals, grouped by threes.
  void tienHienGroups_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("out");
    QTest::newRow("VND price") << 35000.0 << "35,000.00";
    QTest::newRow("small") << 2.5 << "2.50";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("negative") << -1234.5 << "-1,234.50";
    QTest::newRow("huge") << 123456789012.0 << "123,456,789,012.00";
    QTest::newRow("half away from zero") << 0.125 << "0.13";
  }
  void tienHienGroups() {
    QFETCH(double, x);
    QFETCH(QString, out);
    QCOMPARE(tienHien(x), out);
  }

  // Away from exact halves the result is the correctly rounded one, which the C library's
  // printf also gives here (it prints the exact value); at an exact half it goes away from zero.
  void dangTienAgreesWithExactPrintf() {
    QRandomGenerator rng(20250305);
    std::vector<char> buf(1600);
    for (int i = 0; i < 20000; ++i) {
      const int soLe = int(rng.bounded(7));
      const double scale = std::pow(10.0, double(rng.bounded(-6, 16)));
      double x = (rng.generateDouble() - 0.5) * scale;
      if (i % 4 == 0) x = std::round(x * 1000.0) / 1000.0;  // short decimals, stored near a half
      if (i % 4 == 1) x = std::round(x * 64.0) / 64.0;      // binary fractions: exact halves
      std::snprintf(buf.data(), buf.size(), "%.1100f", x);
      const std::string exact(buf.data());
      const std::size_t dot = exact.find('.');
      const std::string rest = exact.substr(dot + 1 + std::size_t(soLe));
      const bool half = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
      std::snprintf(buf.data(), buf.size(), "%.*f", soLe, x);
      QString expected = QString::fromLatin1(buf.data());
      if (half) {
        // printf goes to even: cut the exact digits and step the last one away from zero.
        std::string t = exact.substr(0, soLe > 0 ? dot + 1 + std::size_t(soLe) : dot);
        std::size_t k = t.size();
        while (k-- > 0) {
          if (t[k] == '.') continue;
          if (t[k] == '-') break;
          if (t[k] != '9') {
            ++t[k];
            break;
          }
          t[k] = '0';
        }
        if (k == std::size_t(-1) || t[k] == '-') t.insert(t.begin() + std::ptrdiff_t(k + 1), '1');
        expected = QString::fromStdString(t);
      }
      if (expected.startsWith('-') && expected.count(QRegularExpression("[1-9]")) == 0) expected.remove(0, 1);
      QCOMPARE(dangTien(x, soLe), expected);
    }
  }

  void dangTienLargest() {
    const QString s = dangTien(std::numeric_limits<double>::max(), 0);
    QCOMPARE(s.size(), 309);
    QVERIFY(s.startsWith(u"17976931348623157081"));
    QCOMPARE(dangTien(-std::numeric_limits<double>::max(), 1, u",").size(), 1 + 309 + 102 + 2);
  }

  void maSoHoaDon() {
    const QDateTime t(QDate(2025, 3, 5), QTime(23, 59));
    app::datSession(nullptr);
    QCOMPARE(app::maSoHoaDon("bl", t), QString("BL.250305.0.0."));
    TempAppData data;
    PrefStore prefs(data.root() + "/prefs.json");
    Session s(prefs);
    app::datSession(&s);
    QCOMPARE(app::maSoHoaDon("bl", t), QString("BL.250305.0.0."));
    awaitTask(s.setStore(12, 3, std::nullopt));
    QCOMPARE(app::maSoHoaDon("bl", t), QString("BL.250305.12.3."));
    QCOMPARE(app::maSoHoaDon("DH", t), QString("DH.250305.12.3."));
    app::datSession(nullptr);
  }

  // The stem's date as Qt's own "yyMMdd" writes it; a year of another width and an invalid time too.
  void stemDateAsQtWritesIt_data() {
    QTest::addColumn<QDateTime>("luc");
    QTest::newRow("new year") << QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    QTest::newRow("last day of a year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999));
    QTest::newRow("year 2000") << QDateTime(QDate(2000, 2, 29), QTime(12, 0));
    QTest::newRow("year 1000") << QDateTime(QDate(1000, 10, 9), QTime(1, 2));
    QTest::newRow("year 999") << QDateTime(QDate(999, 3, 4), QTime(5, 6));
    QTest::newRow("year 12005") << QDateTime(QDate(12005, 3, 4), QTime(5, 6));
    QTest::newRow("year before 1") << QDateTime(QDate(-44, 3, 15), QTime(5, 6));
    QTest::newRow("invalid") << QDateTime();
  }
  void stemDateAsQtWritesIt() {
    QFETCH(QDateTime, luc);
    app::datSession(nullptr);
    QCOMPARE(app::maSoHoaDon("bl", luc), "BL." + luc.toString(QStringLiteral("yyMMdd")) + ".0.0.");
  }
};
VP_TEST(MoneyTest)
#include "money_test.moc"
