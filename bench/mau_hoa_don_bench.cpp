// Times one keystroke in the template designer: a character typed into a text line of a
// 40-line bill template, until the sheet, the property panel and the preview are drawn again,
// in text mode and in graphic K80 mode.
// Usage: mau_hoa_don_bench [keystrokes]   (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "print/mau_hoa_don.h"
#include "screens/mau_hoa_don/phan_tu_mau.h"
#include "screens/mau_hoa_don/trinh_sua_mau_hoa_don.h"
#include "services/tai_nguyen.h"

namespace {

// The default bill with user text lines up to 40 lines, every built-in line shown.
MauHoaDon mau40(const QString& cheDo) {
  MauHoaDon m = MauHoaDon::macDinh();
  m.cheDo = cheDo;
  for (DongMau& d : m.dong) d.hien = true;
  int i = 0;
  while (m.dong.size() < 40) {
    DongMau d = DongMau::moi(QStringLiteral("chu"));
    d.khoa = QStringLiteral("chu_bench%1").arg(i);
    d.chu = QStringLiteral("Free text line %1").arg(i++);
    m.dong.insert(m.dong.size() - 1, d);
  }
  return m;
}

// Milliseconds per keystroke: median and worst.
std::pair<double, double> chay(const QString& cheDo, int n) {
  MauHoaDon m = mau40(cheDo);
  QWidget win;
  win.resize(1600, 900);
  auto* ed = new TrinhSuaMauHoaDon(m, {}, [] {}, &win);
  ed->resize(1600, 900);
  win.show();
  QApplication::processEvents();
  ed->chonDong(QStringLiteral("chu_bench5"));
  auto* cell = ed->findChild<mau_hoa_don::ONhap*>(QStringLiteral("mau-chu_bench5-chu"));
  QWidget* field = cell ? cell->truong() : nullptr;
  if (!field) return {-1, -1};
  field->setFocus();
  QList<double> times;
  for (int i = 0; i < n; ++i) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(field, char('a' + i % 26));
    // Everything the keystroke invalidated is painted now.
    win.repaint();
    QApplication::processEvents();
    times << t.nsecsElapsed() / 1e6;
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.last()};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));
  tai_nguyen::napFont();
  const int n = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  const auto [chuMed, chuMax] = chay(QStringLiteral("chu"), n);
  const auto [anhMed, anhMax] = chay(QStringLiteral("anh"), n);
  std::printf("keystroke in a 40-line template, three panes redrawn (%d keystrokes)\n", n);
  std::printf("  text mode:       median %.2f ms, worst %.2f ms (budget 16 ms)\n", chuMed, chuMax);
  std::printf("  graphic K80:     median %.2f ms, worst %.2f ms (budget 33 ms)\n", anhMed, anhMax);
  return chuMed < 16 && anhMed < 33 ? 0 : 1;
}
