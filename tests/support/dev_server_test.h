#pragma once
// The base of the test classes that run against the devserver. It starts one server for the
// class (or a fresh one for each test function, where state that a reset keeps would leak from
// one to the next), resets it and points Config at it before each test function, and gives each
// test function a fresh client with no token (`khach`; `khach->dangNhap()` signs it in).
//
// A derived class that needs more set-up declares the same slot and calls this one first:
//   void init() { DevServerTest::init(); ... }
#include <memory>

#include <QObject>

#include "dev_server_fixture.h"

class DevServerTest : public QObject {
  Q_OBJECT

 public:
  using Json = DevServerFixture::Json;

 protected:
  enum class Server { PerClass, PerTest };
  explicit DevServerTest(Server server = Server::PerClass) : server_(server) {}

  std::unique_ptr<DevServerFixture> dev;
  std::unique_ptr<KhachThu> khach;

  // A further client of the same server, signed in as a demo account.
  static std::unique_ptr<KhachThu> daDangNhap(const char* user = "cashier");

 protected slots:
  void initTestCase();
  void init();
  void cleanup();
  void cleanupTestCase();

 private:
  bool startServer();
  Server server_;
};
