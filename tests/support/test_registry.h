#pragma once
// Several Qt Test classes in one binary per area: each file registers its class.
#include <functional>
#include <memory>
#include <vector>

#include <QFloat16>  // complete: QCOMPARE on a Json probes its conversion to qfloat16
#include <QObject>

namespace test_registry {
using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<std::pair<const char*, Factory>>& all();
struct Add {
  Add(const char* name, Factory f) { all().emplace_back(name, std::move(f)); }
};
}  // namespace test_registry

#define VP_TEST(Class) \
  static test_registry::Add vp_test_add_##Class(#Class, [] { return std::unique_ptr<QObject>(new Class()); });
