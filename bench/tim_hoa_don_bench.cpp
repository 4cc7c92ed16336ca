// The "Find invoice" tab with a 5,000-row answer: from the answer on the wire to the drawn list
// (the reply read and unwrapped by the back-end client, the rows put in the list's model, the
// list laid out and painted), served by a tiny HTTP server on 127.0.0.1. Prints the median and
// the slowest of the runs and the share of each step; exits 1 when the median passes 100 ms.
// Usage: tim_hoa_don_bench [rows] [runs]   (QT_QPA_PLATFORM=offscreen)
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "api/config.h"
#include "api/pos_api.h"
#include "await_task.h"
#include "base/pref_store.h"
#include "screens/pos_screen/tim_hoa_don_view.h"

namespace {

QByteArray traLoi(int n) {
  Json rows = Json::array();
  static const char* khach[] = {"Nguyễn Văn An", "Trần Thị Hoà", "", "Công ty Mekong", "Lê & Co."};
  const QDate d0 = QDate::currentDate();
  for (int i = 0; i < n; ++i) {
    const QDateTime t(d0.addDays(-(i / 40)), QTime(8 + i % 12, i % 60));
    rows.push_back({{"id", 100000 + i},
                    {"invoice_no", "BL." + t.toString("yyMMdd").toStdString() + ".1.1." + std::to_string(10000 + i)},
                    {"date", t.toString("yyyy-MM-dd HH:mm:ss").toStdString()},
                    {"customer", khach[i % 5]},
                    {"table_name", "Table " + std::to_string(1 + i % 30)},
                    {"total", 125000.0 + i},
                    {"discount", i % 7 ? 0.0 : 5000.0},
                    {"paid", 125000.0 + i},
                    {"status", i % 53 ? "paid" : "cancelled"}});
  }
  const QByteArray body = QByteArray::fromStdString(Json{{"success", true}, {"data", {{"invoices", rows}}}}.dump());
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  const QByteArray answer = traLoi(n);

  // The back end: every request gets the same answer.
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) return 2;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      auto buf = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::readyRead, s, [s, buf, &answer] {
        *buf += s->readAll();
        if (!buf->contains("\r\n\r\n")) return;
        s->write(answer);
        s->disconnectFromHost();
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  });
  QTemporaryDir tmp;
  PrefStore prefs(tmp.path() + "/prefs.json");
  Config::setPrefs(&prefs);
  awaitTask(Config::dat(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()), QString()));
  ApiClient client([] {}, [] { return std::optional<QString>(QStringLiteral("bench")); });
  PosApi api(client);

  QWidget w;
  auto* l = new QVBoxLayout(&w);
  l->setContentsMargins(0, 0, 0, 0);
  auto* view = new TimHoaDonView({});
  l->addWidget(view);
  w.resize(860, 640);
  w.show();
  QCoreApplication::processEvents();
  QListView* list = view->ds();

  std::vector<double> tong, cho, ve;
  QList<Json> rows;
  quint64 phien = 0;
  for (int run = 0; run < runs + 1; ++run) {
    // Each run starts from an empty list, as a new search of other dates would.
    rows.clear();
    TimHoaDonView::TrangThai t;
    t.dong = &rows;
    t.phienBan = ++phien;
    t.dangTim = true;
    view->capNhat(t);
    list->repaint();
    QElapsedTimer clock;
    clock.start();
    Json ds = awaitTask(api.timHoaDon("2026-01-01", "2026-12-31", ""));
    const double msTra = clock.nsecsElapsed() / 1e6;
    QElapsedTimer draw;
    draw.start();
    // As the screen keeps them: moved out of the answer, not copied.
    rows.reserve(qsizetype(ds.size()));
    for (Json& r : ds) rows.append(std::move(r));
    t.phienBan = ++phien;
    t.dangTim = false;
    view->capNhat(t);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    list->repaint();
    const double msVe = draw.nsecsElapsed() / 1e6;
    if (run == 0) continue;  // the first run warms the caches
    cho.push_back(msTra);
    ve.push_back(msVe);
    tong.push_back(msTra + msVe);
  }
  const double worst = *std::max_element(tong.begin(), tong.end());
  const double med = median(tong);
  std::printf("invoice search, %d rows (%lld bytes) to the drawn list: median %.1f ms, slowest %.1f ms over %d runs\n", n,
              static_cast<long long>(answer.size()), med, worst, runs);
  std::printf("  request and reply read (loopback): median %.1f ms; rows to model and paint: median %.1f ms\n", median(cho),
              median(ve));
  std::printf("  rows in the list: %d\n", list->model()->rowCount());
  Config::setPrefs(nullptr);
  return med < 100.0 && list->model()->rowCount() == n ? 0 : 1;
}
