#include <set>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "main.h"
#include "base/nhat_ky_app.h"
#include "base/pref_store.h"
#include "services/session.h"
#include "await_task.h"
#include "temp_app_data.h"
#include "test_registry.h"
#include "base/chay_nen.h"
#include "services/toan_cuc.h"

namespace {
QCoro::Task<> failsLater() {
  QTimer t;
  t.setSingleShot(true);
  t.start(1);
  co_await t;
  throw std::runtime_error("disk gone");
}
}  // namespace

class ErrorHooksTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  QString log() const {
    const QStringList files = QDir(dir_.path()).entryList({"pos-*.log"}, QDir::Files);
    QFile f(dir_.path() + "/" + files.value(0));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

 private slots:
  void initTestCase() {
    NhatKy::setFolder(dir_.path());
    awaitTask(NhatKy::moi());
    app::caiMocLoi();
  }
  void cleanupTestCase() {
    NhatKy::reset();
    NhatKy::setFolder(QString());
  }

  void frameworkErrorsAndUncaught() {
    QTest::ignoreMessage(QtCriticalMsg, "framework broke");
    qCritical("framework broke");
    qWarning("only a warning");
    QVERIFY(log().contains(" E loi   framework broke"));
    QVERIFY(!log().contains("only a warning"));
    app::chayNen(failsLater());
    QTRY_VERIFY(log().contains(" E loi   uncaught: disk gone\n"));
  }

  // A catch-all that goes on writes what it dropped; a discarded dialog writes nothing.
  void droppedErrors() {
    try {
      throw std::runtime_error("no disk");
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("store the theme"));
    }
    try {
      throw 7;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("count the rows"));
    }
    try {
      throw app::DaHuy();
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("the discarded dialog"));
    }
    app::ghiLoiBoQua(QStringLiteral("db"), QStringLiteral("outside a handler"));
    const QString text = log();
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral(" W db +store the theme: no disk\n"))), qPrintable(text));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral(" W db +count the rows: unknown error\n"))));
    QVERIFY(!text.contains(QStringLiteral("the discarded dialog")));
    QVERIFY(!text.contains(QStringLiteral("outside a handler")));
  }

  void context() {
    QCOMPARE(app::boiCanhNhatKy(nullptr), QString());
    TempAppData data;
    PrefStore prefs(data.root() + "/prefs.json");
    Session s(prefs);
    QCOMPARE(app::boiCanhNhatKy(&s), QString("q=- m=- nv=-"));
    awaitTask(s.luuTenNhanVien(QString("Lan")));
    QCOMPARE(app::boiCanhNhatKy(&s), QString("q=- m=- nv=Lan"));
    awaitTask(s.setStore(4, 2, std::nullopt));
    awaitTask(s.luuTenDangNhap("lan01"));
    QCOMPARE(app::boiCanhNhatKy(&s), QString("q=4 m=2 nv=lan01"));
  }
};
VP_TEST(ErrorHooksTest)

namespace {
// An object that counts itself: made, destroyed, and destroyed twice.
struct Dem {
  static inline std::set<const void*> song;
  static inline int lanHai = 0;
  int v = 1;
  Dem() { song.insert(this); }
  Dem(const Dem& o) : v(o.v) { song.insert(this); }
  Dem(Dem&& o) noexcept : v(o.v) { song.insert(this); }
  ~Dem() {
    if (!song.erase(this)) ++lanHai;
  }
};
QCoro::Task<> treo() {
  QTimer t;
  t.setSingleShot(true);
  t.start(1);
  co_await t;
}
QCoro::Task<int> theoGiaTri(Dem d) {
  co_await treo();
  co_return d.v;
}
QCoro::Task<int> theoThamChieu(const Dem& d) {
  co_await treo();
  co_return d.v;
}
QCoro::Task<int> theoChuoi(QString s) {
  co_await treo();
  co_return int(s.size());
}
template <class F>
QCoro::Task<int> theoHam(F f) {
  co_await treo();
  co_return f();
}
// The forms the coroutine rule allows inside an awaited expression (GLOSSARY.md), each awaited
// with its temporaries in it: a class made by its constructor, bound to a value or a reference,
// a text from a function, a lambda that captures by reference, and a lambda with copies passed
// as a named local.
QCoro::Task<int> dungLuat() {
  int n = 0;
  n += co_await theoGiaTri(Dem{});
  n += co_await theoThamChieu(Dem{});
  n += co_await theoChuoi(QString::number(42) + QStringLiteral("x"));
  const Dem goc;
  n += co_await theoHam([&goc] { return goc.v; });
  const auto f = [d = Dem{}] { return d.v; };
  n += co_await theoHam(f);
  co_return n;
}
}  // namespace

// The compiler destroys each temporary of the forms the coroutine rule allows once.
class AwaitedTemporariesTest : public QObject {
  Q_OBJECT
 private slots:
  void allowedFormsAreDestroyedOnce() {
    Dem::song.clear();
    Dem::lanHai = 0;
    QCOMPARE(awaitTask(dungLuat()), 7);
    QTRY_VERIFY(Dem::song.empty());  // the finished coroutines' frames are freed by the loop
    QCOMPARE(Dem::lanHai, 0);
  }
};
VP_TEST(AwaitedTemporariesTest)
#include "chay_nen_test.moc"
