#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTest>

#include "main.h"
#include "await_task.h"
#include "test_registry.h"

namespace {
quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}
// A raw socket on 127.0.0.1:port: bound only, or listening without ever accepting.
int rawSocket(quint16 port, bool listening) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  if (listening && ::listen(fd, 4) != 0) return -1;
  return fd;
}
}  // namespace

class GuardTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { app::closeGuard(); }

  void secondCopyFindsTheFirstAndWakesIt() {
    const quint16 port = freePort();
    int wakes = 0;
    QCOMPARE(awaitTask(app::giuChoMotBan(port, [&] { ++wakes; })), app::GuardResult::Guarded);
    QVERIFY(app::guardServer());
    // A second guard on the same port cannot bind, connects, and sees the first close.
    QCOMPARE(awaitTask(app::giuChoMotBan(port, nullptr)), app::GuardResult::OtherCopyRuns);
    QTRY_COMPARE(wakes, 1);
  }

  void portHeldByOthers_data() {
    QTest::addColumn<bool>("listening");
    QTest::newRow("bound, not listening") << false;
    QTest::newRow("listening, never accepting") << true;
  }
  void portHeldByOthers() {
    QFETCH(bool, listening);
    const quint16 port = freePort();
    const int fd = rawSocket(port, listening);
    QVERIFY(fd >= 0);
    QElapsedTimer t;
    t.start();
    // A short time-out keeps the test quick; the program uses 2 s.
    QCOMPARE(awaitTask(app::giuChoMotBan(port, nullptr, 300)), app::GuardResult::NoGuard);
    QVERIFY(t.elapsed() < 2000);
    ::close(fd);
  }
};
VP_TEST(GuardTest)
#include "guard_test.moc"
