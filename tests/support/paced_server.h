#pragma once
// An HTTP server on 127.0.0.1 that answers every request with `status` and a body it sends at a
// set pace: `chunk` bytes every `everyMs` milliseconds (0: as fast as the client reads), after
// the first `burst` bytes sent at once, with or without a Content-Length. It counts the body bytes it handed to the socket, so a test can
// tell how much of a large body went out before the client dropped the connection.
#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class PacedServer {
 public:
  int status = 200;
  qint64 bodySize = 0;
  qint64 chunk = 1;
  int everyMs = 0;
  qint64 burst = 0;
  bool sendLength = true;
  QByteArray contentType = "application/json";
  QByteArray fill = " ";  // the body: this text repeated (a JSON body: spaces before the value)
  QByteArray tail;        // the body's last bytes
  qint64 bodySent = 0;    // over every answer

  PacedServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
          head->append(s->readAll());
          if (!head->contains("\r\n\r\n")) return;
          QObject::disconnect(s, &QTcpSocket::readyRead, nullptr, nullptr);
          answer(s);
        });
      }
    });
  }

  QString url(const QString& path = QStringLiteral("/x")) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + path;
  }

 private:
  QByteArray bytes(qint64 from, qint64 n) const {
    QByteArray out;
    out.reserve(n);
    const qint64 tailAt = bodySize - tail.size();
    for (qint64 i = from; i < from + n; ++i) out += i >= tailAt ? tail[i - tailAt] : fill[i % fill.size()];
    return out;
  }

  void answer(QTcpSocket* s) {
    QByteArray h = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType + "\r\n";
    if (sendLength) h += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    h += "Connection: close\r\n\r\n";
    s->write(h);
    // The pacing timer belongs to the socket, so it goes with it.
    auto* pace = new QTimer(s);
    pace->setSingleShot(true);
    QObject::connect(pace, &QTimer::timeout, s, [this, s, pace, sent = qint64(0)]() mutable {
      if (s->state() != QAbstractSocket::ConnectedState) return;
      if (sent >= bodySize) {
        s->disconnectFromHost();
        return;
      }
      // Only a little ahead of the client, so what went out is about what it read.
      if (s->bytesToWrite() > 256 * 1024) {
        pace->start(5);
        return;
      }
      const qint64 n = std::min(sent < burst ? std::min<qint64>(burst - sent, 64 * 1024) : chunk, bodySize - sent);
      s->write(bytes(sent, n));
      sent += n;
      bodySent += n;
      pace->start(sent < burst ? 0 : everyMs);
    });
    pace->start(everyMs);
  }

  QTcpServer server_;
};
