#pragma once
// A group of hosts that open idle sockets to a server and send nothing: soMay loopback
// addresses (127.0.3.1, 127.0.3.2, ...), moiMay sockets each, every socket the server refuses
// or closes replaced after lapLaiMs, until the object goes. Opened host by host. A deaf flood
// (docTraLoi false) reads no answer: a refused socket stays open until the server closes it.
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

class LutKetNoi : public QObject {
 public:
  LutKetNoi(quint16 port, int soMay, int moiMay, int lapLaiMs = 20, bool docTraLoi = true)
      : port_(port), lapLaiMs_(lapLaiMs), docTraLoi_(docTraLoi) {
    for (int m = 0; m < soMay; ++m)
      for (int i = 0; i < moiMay; ++i) mo(QHostAddress(QStringLiteral("127.0.%1.%2").arg(3 + m / 250).arg(1 + m % 250)));
  }
  ~LutKetNoi() override {
    dung_ = true;
    for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
  }
  int daNoi = 0;   // sockets that connected
  int biDong = 0;  // sockets the server refused or closed

 private:
  void mo(const QHostAddress& from) {
    if (dung_) return;
    auto* s = new QTcpSocket(this);
    s->bind(from, 0);
    connect(s, &QTcpSocket::connected, this, [this] { ++daNoi; });
    const auto lai = [this, s, from] {
      if (dung_ || s->property("xong").toBool()) return;
      s->setProperty("xong", true);
      ++biDong;
      s->abort();
      s->deleteLater();
      QTimer::singleShot(lapLaiMs_, this, [this, from] { mo(from); });
    };
    if (docTraLoi_) connect(s, &QTcpSocket::readyRead, this, lai);  // a refusal
    connect(s, &QTcpSocket::disconnected, this, lai);
    connect(s, &QTcpSocket::errorOccurred, this, lai);
    s->connectToHost(QHostAddress::LocalHost, port_);
  }

  quint16 port_;
  int lapLaiMs_;
  bool docTraLoi_;
  bool dung_ = false;
};
