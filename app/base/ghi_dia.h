#pragma once
// Writes to the disk that fail: the error of a file write with its system error number, whether
// it means the file cannot grow (the disk or the user's quota is full, a file-size limit), and
// the one state of the process that the write paths report to and the sales screen shows. The
// state is "failing" from a failed write until a later write reaches the disk.
#include <optional>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QString>

// A file write that failed; soLoi is the system error number (0 when not known).
class LoiGhiDia : public std::runtime_error {
 public:
  LoiGhiDia(const std::string& what, int soLoi);
  int soLoi;
  bool hetCho() const;
};

namespace ghi_dia {

// ENOSPC, EDQUOT and EFBIG: no room for the file to grow.
bool hetCho(int soLoi);

struct TinhTrang {
  bool hetCho = false;  // the disk is full (else another failure: a folder that cannot be written)
  QString chiTiet;      // the error's text, for the log and a message that has no better words
};

// Emits doi on the application's thread whenever the state starts or ends.
class Tin : public QObject {
  Q_OBJECT
 signals:
  void doi();
};
Tin& tin();

// A write that did not reach the disk, or one that did (any thread).
void baoLoi(bool hetCho, const QString& chiTiet);
void baoDuoc();
// Failing now; none when the last write reached the disk.
std::optional<TinhTrang> tinhTrang();

}  // namespace ghi_dia
