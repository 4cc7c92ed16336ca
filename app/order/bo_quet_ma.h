#pragma once
// The barcode-scanner detector: a scanner attached as a keyboard types a code as a fast burst
// followed by Enter. Characters that follow each other within the key gap make one burst; Enter
// hands the burst out when it is long enough and comes soon enough. The caller passes the time
// in milliseconds since the epoch, the same clock for both calls.
#include <optional>

#include <QString>

class BoQuetMa {
 public:
  static constexpr qint64 kKhoangPhim = 45;  // largest pause inside one burst, ms
  static constexpr int kDoDaiToiThieu = 4;   // fewest characters of a code

  // Adds a typed character; a pause above the key gap since the last one starts a new burst
  // (the first character of a burst is always taken).
  void kyTu(QChar c, qint64 ms);
  // Enter: the burst when it holds at least 4 characters and ms is at most twice the key gap
  // after the last character (90 passes, 91 does not); else none. Empties the burst either way.
  std::optional<QString> enter(qint64 ms);

  const QString& boDem() const { return boDem_; }
  qint64 lucPhimCuoi() const { return lucPhimCuoi_; }

 private:
  QString boDem_;
  qint64 lucPhimCuoi_ = 0;
};
