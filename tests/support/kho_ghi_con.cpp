// Writes the store server's table file the way the store does, for tests that stop it mid-way:
//   kho_ghi_con loop <path>   writes documents of rising "phienBanKho", printing each after its
//                             rename, until it is killed;
//   kho_ghi_con tam <path>    writes ".tam" in full and exits before the rename;
//   kho_ghi_con ban <path>    a table store on the file opening table after table, four at a
//                             time, printing each number once its write is answered, until it
//                             is killed (a small journal limit, so the file is rewritten too).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>

#include "lan/kho_ban.h"

namespace {
QByteArray document(qint64 n) {
  // About a megabyte, so that a kill most likely lands inside a write.
  const std::string pad(1 << 20, 'x');
  Json d{{"maKho", "0123456789abcdef"}, {"phienBanKho", n},   {"luuLuc", QDateTime::currentMSecsSinceEpoch()},
         {"ban", Json::array()},        {"biaMo", Json::object()}, {"boDem", Json::object()}, {"dem", pad}};
  return QByteArray::fromStdString(d.dump());
}
QCoro::Task<> moBan(std::shared_ptr<KhoBan> kho) {
  try {
    co_await kho->nap();
    const Json lines = Json::array({Json{{"uid", "a"}, {"qty", 1}, {"note", std::string(2000, 'n')}}});
    for (qint64 n = 1;; n += 4) {
      std::vector<QCoro::Task<KetQuaGhi>> writes;
      for (qint64 so = n; so < n + 4; ++so)
        writes.push_back(kho->ghi("POS 1", std::nullopt, so, Json{{"uuid", "s" + std::to_string(so)}, {"lines", lines}}));
      for (qint64 i = 0; i < 4; ++i) {
        co_await writes[size_t(i)];
        std::printf("%lld\n", static_cast<long long>(n + i));
      }
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::_Exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (mode == "ban") {
    QCoreApplication app(argc, argv);
    auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(path), 1);
    kho->datGioiHanNhatKy(64 * 1024);
    auto task = moBan(kho);
    return QCoreApplication::exec();
  }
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
