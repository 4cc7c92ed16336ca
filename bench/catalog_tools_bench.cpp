// Times the catalog tools over 20,000 products: a search keystroke on the sales screen's
// Products tab and in the favourite-groups editor, and a tap on the table layout editor's grid
// of 400 tables, each to the next frame and to its whole list or grid drawn again.
// Usage: catalog_tools_bench [products]   (run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "await_task.h"
#include "bench_man_hinh.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/nhom_yeu_thich/nhom_yeu_thich.h"
#include "screens/so_do_ban/so_do_ban.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

namespace {

void inSo(const char* ten, QList<double> ms, double muc) {
  std::sort(ms.begin(), ms.end());
  double tong = 0;
  for (double x : ms) tong += x;
  std::printf("%-40s mean %7.3f ms  median %7.3f  max %7.3f  (goal: under %.0f ms)\n", ten, tong / ms.size(),
              ms[ms.size() / 2], ms.back(), muc);
}

// Each prefix of the text typed into the field, then erased again: the time from the change to
// the frame drawn (every posted event and paint handled), and to the list alone drawn again.
struct Lan {
  QList<double> khung, ds;
};
Lan go(QLineEdit* field, QWidget* list, const QString& text, int rounds) {
  Lan out;
  for (int round = 0; round < rounds; ++round)
    for (int step = 1; step < 2 * text.size(); ++step) {
      const int n = step <= text.size() ? step : 2 * text.size() - step;
      QElapsedTimer t;
      t.start();
      field->setText(text.left(n));
      QCoreApplication::processEvents();
      out.khung << t.nsecsElapsed() / 1e6;
      field->setText(text.left(n) + QLatin1Char('#'));
      QCoreApplication::processEvents();
      t.restart();
      field->setText(text.left(n));
      list->repaint();
      out.ds << t.nsecsElapsed() / 1e6;
      QCoreApplication::processEvents();
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 20'000;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();
  auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
  ghiMonBench(*db, n, {.tenViet = true, .maVach = false});
  app::setDb(db);
  BenchQuay quay(tmp.path());
  quay.dangNhap();
  PosScreen* screen = BenchQuay::choMonDeBan(30'000);
  if (!screen) return 1;
  PosScreenThu thu(screen);
  auto* field = screen->findChild<QLineEdit*>("oTim");
  if (!field) return 1;
  thu.capNhat([&] { thu.tabHienTai() = 0; });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const QString text = QString::fromUtf8("phở 4711");
  const Lan tab = go(field, thu.tabSp()->luoiDong()->viewport(), text, 5);
  // The same keystrokes on the Restaurant tab, whose grid they filter: the frame's own share.
  thu.capNhat([&] { thu.tabHienTai() = 1; });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const Lan nhaHang = go(field, thu.luoiMon()->viewport(), text, 5);

  // The favourites editor over the same products, in a window of its own.
  QList<MonChon> ds = SuaNhomYeuThich::tuCatalog(thu.catalogBan().monTheoNhom);
  NhomYeuThich nhom;
  nhom.nhom << NhomMon{"A", {}};
  QWidget w2;
  w2.resize(900, 620);
  auto* sua = new SuaNhomView(ds, nhom, &w2);
  sua->resize(900, 620);
  w2.show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const Lan yeuThich = go(sua->oTim(), sua->dsMon()->viewport(), text, 5);

  // The layout editor's grid of 400 tables in two areas: a tap moves a table between them.
  SoDoBan sd;
  sd.soBan = 400;
  sd.khu = {KhuVuc{"A", {}}, KhuVuc{"B", {}}};
  for (qint64 b = 1; b <= 400; ++b) sd.khu[b % 2].them(b);
  QWidget w3;
  w3.resize(1280, 800);
  auto* luoi = new SuaSoDoBanView(sd, &w3);
  luoi->resize(1280, 800);
  w3.show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  QList<double> bam, bamLuoi;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer t;
    t.start();
    luoi->bamBan(1 + (i * 37) % 400);
    QCoreApplication::processEvents();
    bam << t.nsecsElapsed() / 1e6;
    t.restart();
    luoi->bamBan(1 + (i * 37) % 400);
    luoi->luoi()->viewport()->repaint();
    bamLuoi << t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
  }
  std::printf("products in the store file               %d\n", n);
  inSo("Products tab: keystroke to frame", tab.khung, 16);
  inSo("Products tab: keystroke to list drawn", tab.ds, 16);
  inSo("(Restaurant tab: keystroke to frame)", nhaHang.khung, 16);
  inSo("favourites editor: keystroke to frame", yeuThich.khung, 16);
  inSo("favourites editor: keystroke to list drawn", yeuThich.ds, 16);
  inSo("layout grid of 400: tap to frame", bam, 16);
  inSo("layout grid of 400: tap to whole grid drawn", bamLuoi, 16);
  app::setDb(nullptr);
  return 0;
}
