#pragma once
// The replies of a receipt printer on one open connection: single status bytes and the text
// blocks of its identity ("_" text NUL). Bytes that fail a reply's test are skipped, so stray
// data on the line does not count as an answer. Waits run on the UI loop.
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class QTcpSocket;

class TraLoiMayIn {
 public:
  using Thu = bool (*)(quint8);

  // The socket must outlive the reader (or huy be called first).
  explicit TraLoiMayIn(QTcpSocket& socket);

  // Empties what was received, writes the command and waits for a byte that passes the test.
  QCoro::Task<std::optional<quint8>> hoiHop(QByteArray command, int timeoutMs, Thu test);
  // Waits for a byte that passes the test, scanning what was received first; bytes before it
  // are dropped.
  QCoro::Task<std::optional<quint8>> cho(int timeoutMs, Thu test);
  // Empties, writes the command and waits for a block "_" ... NUL: its printable ASCII trimmed,
  // or none when empty or not complete in time.
  QCoro::Task<std::optional<QString>> hoiChuoi(QByteArray command, int timeoutMs);
  // Writes bytes without waiting for anything.
  void gui(const QByteArray& bytes);
  // Drops what was received so far (answers to earlier questions).
  void boQua() { boHet(); }
  // Stops reading; later calls answer none at once.
  void huy();

  // A DLE EOT reply: bits 1 and 4 set, bits 0 and 7 clear.
  static bool hopEot(quint8 b) { return (b & 0x93) == 0x12; }
  // A GS r reply: bits 4 and 7 clear.
  static bool hopGs(quint8 b) { return (b & 0x90) == 0; }

 private:
  void napThem();
  void boHet();
  // Waits for more bytes at most ms; false when nothing more can come.
  QCoro::Task<bool> choThem(int ms);

  QTcpSocket* socket_;
  QByteArray buffer_;
};
