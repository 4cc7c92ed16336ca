// Times the catalog tools over 20,000 products: a search keystroke on the sales screen's
// Products tab and in the favourite-groups editor, and a tap on the table layout editor's grid
// of 400 tables, each to the next frame and to its whole list or grid drawn again.
// Usage: catalog_tools_bench [products]   (run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "await_task.h"
#include "base/notifier.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/sign_in/man_hinh_dau.h"
#include "screens/nhom_yeu_thich/nhom_yeu_thich.h"
#include "screens/so_do_ban/so_do_ban.h"
#include "services/session.h"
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
  {
    QList<ProductsCompanion> products;
    QList<VariationsCompanion> variations;
    const char* const words[] = {"Phở", "Bún", "Cà phê", "Trà", "Cơm", "Bánh", "Sinh tố", "Nước"};
    for (int i = 0; i < n; ++i) {
      const QString id = QString::number(100000 + i);
      products << ProductsCompanion::insert(id, QString::fromUtf8(words[i % 8]) + QString(" %1").arg(i),
                                            QString("Group %1").arg(i % 40), std::nullopt, std::nullopt);
      variations << VariationsCompanion::insert(id, id, QString("Size %1").arg(i % 3), 1000.0 + i, std::nullopt, std::nullopt);
    }
    awaitTask(db->ghiSanPham(products));
    awaitTask(db->ghiBienThe(variations));
  }
  app::setDb(db);
  {
    QFile f(tmp.path() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":1,"business_id":1,"location_id":1,"franchise_id":1,"pos_no":1,"ten_nhan_vien":"Bench"})");
  }
  PrefStore prefs(tmp.path() + "/prefs.json");
  Session session(prefs);
  awaitTask(session.load());
  app::datSession(&session);
  QWidget window;
  window.resize(1280, 800);
  PosApp::setScreenFactory(manHinhDau);
  PosApp::chay(&window);
  window.show();
  session.setDaDangNhap(true);
  app::rootRebuild().raise();
  QElapsedTimer guard;
  guard.start();
  PosScreen* screen = nullptr;
  while (guard.elapsed() < 30'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    screen = qobject_cast<PosScreen*>(PosApp::instance()->screen());
    if (screen && !PosScreenThu(screen).dangTaiMon() && PosScreenThu(screen).catalogBan().coMonDeBan()) break;
  }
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
  PosApp::setScreenFactory(nullptr);
  app::datSession(nullptr);
  app::setDb(nullptr);
  return 0;
}
