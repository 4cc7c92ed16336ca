#pragma once
// The devserver's HTTP side: the back-end endpoints, signal files, the version feed and,
// when enabled, the test controls under "/__dev/" (captured requests, scripted faults).
#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QList>

#include "dev_store.h"

class QTcpSocket;

class DevServer : public QAbstractHttpServer {
 public:
  DevServer(DevStore& store, bool control) : store_(store), control_(control) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;  // a redirect target
  };
  struct Fault {
    QString path;  // exact path, or a prefix when it ends with "*"
    QString mode;  // "reply", "hang", "drop", "slow"
    int status = 500;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;
    int delayMs = 0;
    int times = -1;  // -1: until reset
  };

  Reply route(const QHttpServerRequest& req, const QString& path, const Json& body);
  Reply api(const QHttpServerRequest& req, const QString& path, const Json& body);
  Reply control(const QHttpServerRequest& req, const QString& path, const Json& body);
  void send(QTcpSocket* socket, const Reply& r, int delayMs);
  std::optional<Json> authed(const QHttpServerRequest& req);

  DevStore& store_;
  bool control_;
  QList<Fault> faults_;
  Json captured_ = Json::array();
};
