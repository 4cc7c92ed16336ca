// Writes the store server's table file the way the store does, for tests that stop it mid-way:
//   kho_ghi_con loop <path>   writes documents of rising "phienBanKho", printing each after its
//                             rename, until it is killed;
//   kho_ghi_con tam <path>    writes ".tam" in full and exits before the rename;
//   kho_ghi_con ban <path>    a table store on the file opening table after table, four at a
//                             time, printing each number once its write is answered, until it
//                             is killed (a small journal limit, so the file is rewritten too).
//   kho_ghi_con day <path> [roi]
//                             a table store whose files cannot grow: table 1 is opened, then the
//                             process's file-size limit is set just above its files (SIGXFSZ
//                             ignored, so a write past it fails as on a full disk), and table 2
//                             written, table 1 closed and an invoice number drawn under write
//                             ids, each tried again under the same id as a terminal does. Every
//                             answer is printed ("OK ghi 2", "OK dong 1", "OK so <number>"),
//                             every failure once ("LOI ghi 2"); "CHO" once each was tried twice.
//                             With "roi" the limit is lifted after that (the disk has room
//                             again) and "XONG" follows the last answer. Runs until killed.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QCoro/QCoroTask>

#include "lan/kho_ban.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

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

#ifndef _WIN32
void gioiHanTep(rlim_t bytes) {
  struct rlimit r {};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &r);
}
#endif

// One step tried until answered: prints the answer, or the failure once.
struct Buoc {
  QString ten;
  std::function<QCoro::Task<QString>()> lam;
  bool xong = false;
  bool daBaoLoi = false;
};

QCoro::Task<> dayDia(std::shared_ptr<KhoBan> kho, QString path, bool roi) {
  try {
    co_await kho->nap();
    const Json s1{{"uuid", "s1"}, {"lines", Json::array({Json{{"uid", "a"}, {"qty", 2}}})}};
    const KetQuaGhi dau = co_await kho->ghi("POS 1", std::nullopt, 1, s1, QString("w1"));
    std::printf("%s ghi 1\n", qPrintable(dau.ma));
    std::fflush(stdout);
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    const qint64 lon = std::max(QFileInfo(path).size(), QFileInfo(path + ".nhatky").size());
    gioiHanTep(rlim_t(lon + 64));
#endif
    const Json s2{{"uuid", "s2"}, {"lines", Json::array({Json{{"uid", "b"}, {"qty", 1}, {"note", std::string(4000, 'n')}}})}};
    std::vector<Buoc> buoc;
    buoc.push_back({"ghi 2", [kho, s2]() -> QCoro::Task<QString> {
                      const KetQuaGhi kq = co_await kho->ghi("POS 1", std::nullopt, 2, s2, QString("w2"));
                      co_return kq.ma;
                    }});
    buoc.push_back({"dong 1", [kho, s1]() -> QCoro::Task<QString> {
                      const KetQuaGhi kq =
                          co_await kho->dong(1, s1, "paid", QString("BL.1"), "POS 1", "s1", QString("d1"));
                      co_return kq.ma;
                    }});
    buoc.push_back({"so", [kho]() -> QCoro::Task<QString> {
                      const QString so = co_await kho->capSo("BL", "250101", 3, QString("n1"), "POS 1");
                      co_return so;
                    }});
    for (int vong = 1;; ++vong) {
      bool het = true;
      for (Buoc& b : buoc) {
        if (b.xong) continue;
        try {
          auto job = b.lam();
          const QString kq = co_await job;
          b.xong = true;
          std::printf("OK %s %s\n", qPrintable(b.ten), qPrintable(kq));
        } catch (const std::exception&) {
          het = false;
          if (!b.daBaoLoi) std::printf("LOI %s\n", qPrintable(b.ten));
          b.daBaoLoi = true;
        }
        std::fflush(stdout);
      }
      if (vong == 2) {
        std::printf("CHO\n");
        std::fflush(stdout);
#ifndef _WIN32
        if (roi) gioiHanTep(RLIM_INFINITY);
#endif
      }
      if (het && vong >= 2) {
        std::printf("XONG\n");
        std::fflush(stdout);
        break;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::_Exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (mode == "day") {
    QCoreApplication app(argc, argv);
    auto kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(path), 1);
    auto task = dayDia(kho, path, argc > 3 && QByteArray(argv[3]) == "roi");
    return QCoreApplication::exec();
  }
  if (argc != 3) return 2;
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
