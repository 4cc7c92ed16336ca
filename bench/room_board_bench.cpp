// The room board of a 300-room hotel (or of the rooms given): the time from a search keystroke to the redrawn rooms
// (filter, layout and paint of the shown tiles), over a run of keystrokes typed and erased.
// Prints the median and the slowest; exits 1 when the slowest passes 16 ms.
// Usage: room_board_bench [rooms]   (QT_QPA_PLATFORM=offscreen)
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "hotel/bang_phong.h"
#include "screens/hotel/man_hinh_phong.h"
#include "thoi_gian_cpu.h"

namespace {

// A board of n rooms on 10 floors in every state, with guests and amounts.
SoDoPhong soDoMau(int n) {
  Json rooms = Json::array();
  for (int i = 0; i < n; ++i) {
    const int tang = i % 10 + 1;
    Json r{{"id", i + 1}, {"number", std::to_string(tang * 100 + i / 10 + 1)}, {"floor", std::to_string(tang)},
           {"type", i % 3 ? "Standard" : "Deluxe"}, {"hk", i % 7 == 3 ? "ban" : "sach"}, {"hk_label", "Clean"},
           {"locked", i % 29 == 5}};
    if (i % 3 == 1)
      r["stay"] = {{"id", 1000 + i}, {"code", "ST-" + std::to_string(i)}, {"guest", "Guest " + std::to_string(i)},
                   {"kind_label", "Daily"}, {"since", "2026-01-02 10:00"}, {"due_out", "2026-01-04 12:00"},
                   {"overdue", i % 9 == 1}, {"total", 1200000.0 + i}, {"paid", i % 2 ? 200000.0 : 0.0},
                   {"balance", 1000000.0 + i}};
    if (i % 11 == 2) r["arriving"] = {{"line_id", i}, {"guest", "Arrival " + std::to_string(i)}, {"at", "2026-01-02 18:00"}};
    rooms.push_back(r);
  }
  return SoDoPhong::tuJson(Json{{"counts", {{"total", n}}}, {"rooms", rooms}});
}

double cpuMs() { return nsCpuLuong() / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 300;
  // The board shows the store's last board at once; its own load goes nowhere (port 9 refuses).
  nho_ks::soDo().insert(QStringLiteral("bench"), soDoMau(n));
  nho_ks::soDoLuc().insert(QStringLiteral("bench"), QDateTime::currentDateTime());
  ApiClient client([] {}, [] { return std::optional<QString>(); });
  PosApi api(client);
  QWidget w;
  auto* l = new QVBoxLayout(&w);
  ManHinhPhong::ThamSo ts;
  ts.api = &api;
  ts.khoaNho = QStringLiteral("bench");
  auto* board = new ManHinhPhong(ts);
  l->addWidget(board);
  w.resize(1280, 800);
  w.show();
  QCoreApplication::processEvents();

  // What a keystroke redraws: the rooms' list (the bars above and the legend do not change).
  QWidget* ds = board->findChild<QWidget*>(QStringLiteral("dsPhong"));
  QWidget* list = ds ? ds->parentWidget() : board;
  const QStringList keys{"1", "10", "101", "10", "1", "", "g", "gu", "gue", "guest 1", "guest", "", "5", "50", "", "d", "de",
                         "del", "", "a", "ar", ""};
  // Each keystroke in wall time and in the UI thread's own CPU time (what a busy machine's other
  // work does not add to), the slowest with its text.
  std::vector<double> ms, cpu;
  double cham = -1, chamCpu = -1;
  QString phimCham, phimChamCpu;
  // One round first, untimed: the glyph caches and the first layout of every tile.
  for (const QString& k : keys) {
    board->setTuKhoa(k);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    list->repaint();
  }
  for (int round = 0; round < 5; ++round)
    for (const QString& k : keys) {
      QElapsedTimer t;
      const double c0 = cpuMs();
      t.start();
      board->setTuKhoa(k);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      list->repaint();
      ms.push_back(t.nsecsElapsed() / 1e6);
      cpu.push_back(cpuMs() - c0);
      if (ms.back() > cham) {
        cham = ms.back();
        phimCham = k;
      }
      if (cpu.back() > chamCpu) {
        chamCpu = cpu.back();
        phimChamCpu = k;
      }
    }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  const double median = ms[ms.size() / 2];
  const double worst = ms.back();
  std::printf("room board, %d rooms: %zu keystrokes, median %.2f ms, slowest %.2f ms (\"%s\") (%zu tiles; goal: every "
              "keystroke under 16 ms)\n",
              n, ms.size(), median, worst, qPrintable(phimCham), size_t(board->findChildren<OPhongVe*>().size()));
  std::printf("  in the UI thread's CPU time: median %.2f ms, slowest %.2f ms (\"%s\")\n", cpu[cpu.size() / 2],
              cpu.back(), qPrintable(phimChamCpu));
  return worst < 16.0 ? 0 : 1;
}
