#pragma once
// An HTTP server on 127.0.0.1 for the updater's tests: answers the version feed and serves
// files with "Range" support; a file can be set to cut the connection after some body bytes.
#include <memory>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

class FakeUpdateServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  };
  struct Route {
    QByteArray body;
    int status = 200;          // a status other than 200 is sent as it is, with the body
    bool ignoreRange = false;  // answers 200 with the whole body even to a range request
    QList<qint64> cuts;        // per answer, in order: body bytes sent before the connection is cut
    QByteArray location;       // sent as "Location" with a status other than 200
    bool hold = false;         // the connection stays open after what was sent: the client ends it
  };

  FakeUpdateServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          QObject::disconnect(s, &QTcpSocket::readyRead, nullptr, nullptr);
          answer(s, buffer->left(end));
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }

  quint16 port() const { return server_.serverPort(); }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
  QString url(const QByteArray& path) const { return base() + QString::fromLatin1(path); }

  Route& route(const QByteArray& path) { return routes_[path]; }
  QList<Request> requests;
  QList<Request> requestsFor(const QByteArray& path) const {
    QList<Request> out;
    for (const auto& r : requests)
      if (r.path == path) out << r;
    return out;
  }

 private:
  static QByteArray reason(int status) {
    switch (status) {
      case 200: return "OK";
      case 206: return "Partial Content";
      case 302: return "Found";
      case 401: return "Unauthorized";
      case 404: return "Not Found";
      case 416: return "Range Not Satisfiable";
      default: return "Status";
    }
  }

  void answer(QTcpSocket* s, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    Request req;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    requests << req;

    auto it = routes_.find(req.path);
    if (it == routes_.end()) {
      send(s, 404, {}, "no such path", -1);
      return;
    }
    Route& r = *it;
    const qint64 cut = r.cuts.isEmpty() ? -1 : r.cuts.takeFirst();
    if (r.status != 200) {
      send(s, r.status, r.location.isEmpty() ? QByteArray() : "Location: " + r.location + "\r\n", r.body, cut, r.hold);
      return;
    }
    const QByteArray range = req.header("Range");
    if (!r.ignoreRange && range.startsWith("bytes=") && range.endsWith("-")) {
      const qint64 from = range.mid(6, range.size() - 7).toLongLong();
      const qint64 total = r.body.size();
      if (from >= total) {
        send(s, 416, "Content-Range: bytes */" + QByteArray::number(total) + "\r\n", {}, -1);
        return;
      }
      send(s, 206,
           "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(total - 1) + "/" +
               QByteArray::number(total) + "\r\n",
           r.body.mid(from), cut, r.hold);
      return;
    }
    send(s, 200, {}, r.body, cut, r.hold);
  }

  // Sends the full length in the headers; with cut >= 0 only that much body goes before the close
  // (or before the connection is held open).
  static void send(QTcpSocket* s, int status, const QByteArray& extra, const QByteArray& body, qint64 cut,
                   bool hold = false) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n" +
                     "Content-Type: application/octet-stream\r\nConnection: close\r\n" + extra +
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += cut >= 0 ? body.left(cut) : body;
    s->write(out);
    if (!hold) s->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QByteArray, Route> routes_;
};
