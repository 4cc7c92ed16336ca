// The customer display's snapshot and its answer: a 100-line table's snapshot built as the
// sales screen builds it (totals, rows, other currencies), then "/s" asked 1,000 times over one
// kept-alive loopback connection, each answer timed from the request to its last byte (goals:
// snapshot under 0.5 ms, answer median under 3 ms). Usage: man_hinh_khach_bench [lines] [rounds]
#include <QCoreApplication>
#include <QCoro/QCoroIODevice>
#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "order/anh_khach.h"
#include "print/man_hinh_khach.h"
#include "services/ty_gia.h"

namespace {

// Takes a copy, so the caller's times keep their order. An even count gives the upper middle:
// index 500 of 1,000.
double trungVi(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One answer read whole from the connection: its headers, then Content-Length bytes.
QCoro::Task<QByteArray> docTraLoi(QTcpSocket& s, QByteArray& du) {
  // Bytes already in du are tried before waiting for more, and a partial answer stays there until
  // the rest arrives.
  for (;;) {
    const qsizetype het = du.indexOf("\r\n\r\n");
    if (het >= 0) {
      const QByteArray dau = du.left(het).toLower();
      const qsizetype at = dau.indexOf("content-length:");
      // 15 is the length of "content-length:", so the number is cut from after the colon up to the
      // end of that header line. Without the header the body counts as empty.
      const qsizetype len = at < 0 ? 0 : dau.mid(at + 15, dau.indexOf('\r', at) - at - 15).trimmed().toLongLong();
      // The 4 is the blank line after the headers: with het 100 and len 50 the answer is whole at
      // 154 bytes. Just those are removed, so anything after them stays for the next call.
      if (du.size() >= het + 4 + len) {
        const QByteArray body = du.mid(het + 4, len);
        du.remove(0, het + 4 + len);
        co_return body;
      }
    }
    auto ready = qCoro(s).waitForReadyRead(5000);
    // A timeout or a closed connection gives an empty array, which the caller takes as a failure.
    if (!co_await ready) co_return QByteArray();
    du += s.readAll();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int soDong = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const int soLan = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
  TyGia::goc = QStringLiteral("USD");
  TyGia::bang = {{QStringLiteral("KHR"), 4100.0}, {QStringLiteral("THB"), 36.0}};

  DauVaoTong vao;
  for (int i = 0; i < soDong; ++i)
    vao.lines << CartLine(QString::number(i), QString::number(i), QStringLiteral("Phở bò tái chín số %1").arg(i + 1), 1 + i % 3, 2.5 + i % 7,
                          CartLine::Them{.giamPt = i % 10 == 0 ? 10.0 : 0.0, .note = i % 4 == 0 ? QStringLiteral("no onion") : QString()});
  vao.discPct = 5;
  vao.surcharge = 2;
  vao.vat = 10;
  auto anh = [&vao] {
    DauVaoAnhKhach v;
    v.tenQuan = QStringLiteral("Riverside Cafe");
    v.tenBan = QStringLiteral("Table 12");
    v.bayGio = QDateTime::currentDateTime();
    v.lines = vao.lines;
    // The totals work on a copy of the input that carries the snapshot's own time, so both are
    // computed for the same moment and vao stays unchanged.
    DauVaoTong t = vao;
    t.bayGio = v.bayGio;
    v.tong = TongDon::tinh(t).value();
    v.tienGoc = TyGia::goc;
    v.quyDoi = QStringList{QStringLiteral("KHR"), QStringLiteral("THB")};
    return anh_khach::lap(v);
  };

  std::vector<double> lap;
  for (int i = 0; i < soLan; ++i) {
    QElapsedTimer t;
    t.start();
    const Json a = anh();
    lap.push_back(double(t.nsecsElapsed()) / 1e6);
    // Checked after the time is taken, so it does not count in the measure; a snapshot that lacks
    // lines ends the run.
    if (a["mon"].size() != size_t(soDong)) return 1;
  }

  ManHinhKhach k;
  k.timUngDung = [] { return std::optional<QString>(QStringLiteral("/bin/true")); };
  k.hoiManHinh = [] { return std::optional<ManHinhKhach::DsManHinh>(); };
  k.layAnh = [&anh]() -> std::optional<Json> { return anh(); };
  std::vector<double> traLoi;
  qsizetype byte = 0;
  int loi = 0;
  // Captures main's locals by reference. This is sound because chay itself is a local of main and
  // app.exec() returns only after the coroutine has ended.
  auto chay = [&]() -> QCoro::Task<> {
    try {
      auto on = k.bat();
      co_await on;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cannot start the display: %s\n", e.what());
      loi = 1;
      co_return;
    }
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, k.cong());
    auto connected = qCoro(s).waitForConnected(5000);
    if (!co_await connected) {
      loi = 1;
      co_return;
    }
    QByteArray du;
    // HTTP/1.1 keeps the connection open unless told otherwise, so one socket serves every round.
    // The request is built once, outside the timing.
    const QByteArray yeuCau = "GET /s HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(k.cong()) + "\r\n\r\n";
    for (int i = 0; i < soLan; ++i) {
      QElapsedTimer t;
      t.start();
      s.write(yeuCau);
      // The next request is not written until this answer is read whole, so du never holds two
      // answers and each time covers one round trip.
      auto job = docTraLoi(s, du);
      const QByteArray body = co_await job;
      traLoi.push_back(double(t.nsecsElapsed()) / 1e6);
      // Leaves the loop but not the coroutine, so the display is still stopped below.
      if (body.isEmpty()) {
        loi = 1;
        break;
      }
      byte = body.size();
    }
    auto off = k.tat();
    co_await off;
  };
  // Started from the event loop, because a quit() called before exec() would be lost. The wrapper
  // quits after chay on its early returns too, so a failed start does not hang the program.
  QTimer::singleShot(0, &app, [&] {
    [](decltype(chay)& c, QCoreApplication& a) -> QCoro::Task<> {
      co_await c();
      a.quit();
    }(chay, app);
  });
  app.exec();
  // Must come before the printing: a failed connection leaves traLoi empty, and max_element would
  // then give end(), which must not be dereferenced.
  if (loi) return 1;
  std::printf("customer display, %d lines, %lld-byte snapshot\n", soDong, static_cast<long long>(byte));
  std::printf("snapshot: median %.3f ms, worst %.3f ms over %d (goal: under 0.5 ms)\n", trungVi(lap), *std::max_element(lap.begin(), lap.end()),
              soLan);
  std::printf("answer of /s: median %.3f ms, worst %.3f ms over %zu (goal: median under 3 ms)\n", trungVi(traLoi),
              *std::max_element(traLoi.begin(), traLoi.end()), traLoi.size());
  // The goals are only printed; missing them does not change the exit code.
  return 0;
}
