/*
 * Gives each test function a devserver, its own or the class's after a reset, and a new client,
 * which is dropped before its server.
 */
#include "dev_server_test.h"

#include <QTest>

bool DevServerTest::startServer() {
  dev = std::make_unique<DevServerFixture>();
  return dev->start();
}

void DevServerTest::initTestCase() {
  if (server_ == Server::PerClass) QVERIFY(startServer());
}

void DevServerTest::init() {
  if (server_ == Server::PerTest) {
    QVERIFY(startServer());
  } else {
    QVERIFY(dev);
    dev->reset();
    // A test may have changed the address in Config, which the server's reset does not touch.
    dev->pointConfig();
  }
  khach = std::make_unique<KhachThu>();
}

void DevServerTest::cleanup() {
  khach.reset();
  if (server_ == Server::PerTest) dev.reset();
}

void DevServerTest::cleanupTestCase() {
  khach.reset();
  dev.reset();
}

std::unique_ptr<KhachThu> DevServerTest::daDangNhap(const char* user) {
  auto k = std::make_unique<KhachThu>();
  k->dangNhap(user);
  return k;
}
