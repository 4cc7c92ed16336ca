/*
 * Writes commands to a socket and picks the answers out of its byte stream in coroutines. Both
 * questions first drain and clear the shared buffer_, then send, then loop: take in what arrived,
 * look for an answer, wait for the time left. An answer is cut from buffer_ when found, so one
 * question must finish before the next starts, as its start clears the buffer. huy nulls socket_,
 * which ends a loop at its next check.
 */
#include "print/tra_loi_may_in.h"

#include <QCoro/QCoroAbstractSocket>
#include <QElapsedTimer>
#include <QTcpSocket>

TraLoiMayIn::TraLoiMayIn(QTcpSocket& socket) : socket_(&socket) {}

void TraLoiMayIn::napThem() {
  if (socket_ && socket_->bytesAvailable() > 0) buffer_.append(socket_->readAll());
}

void TraLoiMayIn::boHet() {
  // Bytes the socket still holds are pulled in first, else an old answer would be read as the
  // reply to the next command.
  napThem();
  buffer_.clear();
}

void TraLoiMayIn::gui(const QByteArray& bytes) {
  if (!socket_) return;
  socket_->write(bytes);
  socket_->flush();
}

void TraLoiMayIn::huy() {
  socket_ = nullptr;
  buffer_.clear();
}

QCoro::Task<bool> TraLoiMayIn::choThem(int ms) {
  if (!socket_ || ms <= 0) co_return false;
  if (socket_->bytesAvailable() > 0) co_return true;
  if (socket_->state() != QAbstractSocket::ConnectedState) co_return false;
  QTcpSocket* s = socket_;
  auto wait = qCoro(s).waitForReadyRead(ms);
  co_return co_await wait;
}

QCoro::Task<std::optional<quint8>> TraLoiMayIn::hoiHop(QByteArray command, int timeoutMs, Thu test) {
  boHet();
  gui(command);
  auto wait = cho(timeoutMs, test);
  co_return co_await wait;
}

QCoro::Task<std::optional<quint8>> TraLoiMayIn::cho(int timeoutMs, Thu test) {
  QElapsedTimer t;
  t.start();
  while (socket_) {
    napThem();
    for (qsizetype i = 0; i < buffer_.size(); ++i) {
      const auto b = static_cast<quint8>(buffer_[i]);
      if (test(b)) {
        // Bytes after the match stay for a later cho: with three held and a match at i = 1, two
        // are removed.
        buffer_.remove(0, i + 1);
        co_return b;
      }
    }
    buffer_.clear();
    const qint64 left = timeoutMs - t.elapsed();
    if (left <= 0) co_return std::nullopt;
    auto more = choThem(int(left));
    if (!co_await more && (!socket_ || socket_->state() != QAbstractSocket::ConnectedState))
      co_return std::nullopt;  // the connection is gone: nothing more can come
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TraLoiMayIn::hoiChuoi(QByteArray command, int timeoutMs) {
  boHet();
  gui(command);
  QElapsedTimer t;
  t.start();
  while (socket_) {
    napThem();
    const qsizetype dau = buffer_.indexOf('_');
    // A block may come in pieces, so buffer_ is kept until the NUL arrives. For "x_AB " and a NUL,
    // dau is 1, cuoi is 5 and the result is "AB".
    const qsizetype cuoi = dau < 0 ? -1 : buffer_.indexOf('\0', dau);
    if (cuoi >= 0) {
      QString text;
      for (qsizetype i = dau + 1; i < cuoi; ++i) {
        const auto b = static_cast<quint8>(buffer_[i]);
        if (b >= 32 && b <= 126) text += QChar(b);
      }
      buffer_.remove(0, cuoi + 1);
      text = text.trimmed();
      if (text.isEmpty()) co_return std::nullopt;
      co_return text;
    }
    const qint64 left = timeoutMs - t.elapsed();
    if (left <= 0) co_return std::nullopt;
    auto more = choThem(int(left));
    if (!co_await more && (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)) co_return std::nullopt;
  }
  co_return std::nullopt;
}
