// Writes the store server's table file the way the store does, for tests that stop it mid-way:
//   kho_ghi_con loop <path>   writes documents of rising "phienBanKho", printing each after its
//                             rename, until it is killed;
//   kho_ghi_con tam <path>    writes ".tam" in full and exits before the rename.
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "lan/kho_ban.h"

namespace {
QByteArray document(qint64 n) {
  // About a megabyte, so that a kill most likely lands inside a write.
  const std::string pad(1 << 20, 'x');
  Json d{{"maKho", "0123456789abcdef"}, {"phienBanKho", n},   {"luuLuc", QDateTime::currentMSecsSinceEpoch()},
         {"ban", Json::array()},        {"biaMo", Json::object()}, {"boDem", Json::object()}, {"dem", pad}};
  return QByteArray::fromStdString(d.dump());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  try {
    if (mode == "tam") {
      LuuKhoTep::ghiTam(path, document(999'999));
      std::_Exit(0);
    }
    for (qint64 n = 1;; ++n) {
      LuuKhoTep::ghiTam(path, document(n));
      LuuKhoTep::thayTep(path);
      std::printf("%lld\n", static_cast<long long>(n));
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
