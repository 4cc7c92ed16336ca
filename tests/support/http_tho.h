#pragma once
// Raw HTTP/1.1 over a loopback socket, for tests that must send what no client library would
// (a head without its body, broken requests, replays): KhachTho sends bytes and reads answers
// on the event loop; guiTho waits for one answer.
#include <functional>
#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

struct TraLoiTho {
  int status = 0;  // 0: no answer
  QByteArray head;
  QByteArray body;
  bool dong = false;  // the server closed the connection
  qint64 ms = 0;      // from the first byte sent to the answer
  QByteArray header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
    }
    return {};
  }
};

// One connection: writes the bytes, collects answers (interim 100 skipped) until `want` answers
// arrived, the server closes, or the time limit passes; then calls xong once.
class KhachTho : public QObject {
 public:
  KhachTho(quint16 port, QByteArray bytes, int want, int timeoutMs, std::function<void(QList<TraLoiTho>)> xong,
           QHostAddress from = {})
      : want_(want), xong_(std::move(xong)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { ket(); });
    QObject::connect(&sock_, &QTcpSocket::connected, this, [this, bytes] {
      clock_.start();
      sock_.write(bytes);
    });
    QObject::connect(&sock_, &QTcpSocket::readyRead, this, [this] {
      buf_ += sock_.readAll();
      doc();
    });
    QObject::connect(&sock_, &QTcpSocket::disconnected, this, [this] {
      buf_ += sock_.readAll();
      doc();
      dong_ = true;
      ket();
    });
    QObject::connect(&sock_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
      if (e == QAbstractSocket::RemoteHostClosedError) return;
      dong_ = true;
      ket();
    });
    if (!from.isNull()) sock_.bind(from, 0);
    timer_.start(timeoutMs);
    sock_.connectToHost(QHostAddress::LocalHost, port);
  }
  ~KhachTho() override { QObject::disconnect(&sock_, nullptr, this, nullptr); }
  QTcpSocket& socket() { return sock_; }

 private:
  void doc() {
    while (true) {
      const qsizetype end = buf_.indexOf("\r\n\r\n");
      if (end < 0) return;
      TraLoiTho r;
      r.head = buf_.left(end);
      r.status = r.head.split(' ').value(1).toInt();
      const qint64 len = r.header("content-length").toLongLong();
      if (buf_.size() < end + 4 + len) return;
      r.body = buf_.mid(end + 4, len);
      buf_.remove(0, end + 4 + len);
      r.ms = clock_.isValid() ? clock_.elapsed() : 0;
      if (r.status == 100) continue;
      answers_ << r;
      if (answers_.size() >= want_) {
        ket();
        return;
      }
    }
  }
  void ket() {
    if (done_) return;
    done_ = true;
    timer_.stop();
    if (dong_ && !answers_.isEmpty()) answers_.last().dong = true;
    if (answers_.isEmpty() && dong_) answers_ << TraLoiTho{0, {}, {}, true, 0};
    auto xong = std::move(xong_);
    QTimer::singleShot(0, this, [this] { deleteLater(); });
    if (xong) xong(answers_);
  }

  QTcpSocket sock_;
  QTimer timer_;
  QElapsedTimer clock_;
  QByteArray buf_;
  QList<TraLoiTho> answers_;
  int want_;
  bool dong_ = false;
  bool done_ = false;
  std::function<void(QList<TraLoiTho>)> xong_;
};

// Sends the bytes on a new connection and waits for `want` answers (or the close, or the limit).
inline QList<TraLoiTho> guiThoNhieu(quint16 port, const QByteArray& bytes, int want, int timeoutMs = 5000,
                                    QHostAddress from = {}) {
  QEventLoop loop;
  QList<TraLoiTho> out;
  bool done = false;
  new KhachTho(port, bytes, want, timeoutMs,
               [&](QList<TraLoiTho> r) {
                 out = std::move(r);
                 done = true;
                 loop.quit();
               },
               from);
  if (!done) loop.exec();
  return out;
}

inline TraLoiTho guiTho(quint16 port, const QByteArray& bytes, int timeoutMs = 5000, QHostAddress from = {}) {
  return guiThoNhieu(port, bytes, 1, timeoutMs, from).value(0);
}
