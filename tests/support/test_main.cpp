// Runs every registered test class. Extra arguments go to each class (e.g. -v2);
// "-class Name" runs only that class, "-class A,B" those classes in the registry's order.
#include <QApplication>
#include <QTest>

#include "test_registry.h"

// Qt Test keeps the skip of a class's initTestCase for the next class run in the same process,
// which then leaves out every function silently (Qt 6.4); it is cleared before each class. The
// class is Qt Test's own, exported from its library.
class QTestResult {
 public:
  static void setSkipCurrentTest(bool value);
};

namespace test_registry {
std::vector<std::pair<const char*, Factory>>& all() {
  static std::vector<std::pair<const char*, Factory>> list;
  return list;
}
}  // namespace test_registry

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  QStringList only;
  const qsizetype at = args.indexOf("-class");
  if (at > 0 && at + 1 < args.size()) {
    only = args[at + 1].split(QLatin1Char(','), Qt::SkipEmptyParts);
    args.remove(at, 2);
  }
  int failed = 0;
  for (auto& [name, make] : test_registry::all()) {
    if (!only.isEmpty() && !only.contains(QLatin1String(name))) continue;
    auto obj = make();
    QTestResult::setSkipCurrentTest(false);
    failed += QTest::qExec(obj.get(), args);
  }
  return failed == 0 ? 0 : 1;
}
