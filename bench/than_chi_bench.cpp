// Draws the flat (Graphite) sales layout offscreen at 1920 x 1080 over a 500-table area with
// mixed statuses and a 150-line order: the full redraw, and the repaint after one table's change.
// Usage: than_chi_bench [rounds] [open tables] [lines]   (QT_QPA_PLATFORM=offscreen; by default
// about a third of the tables open with one line each; VP_BENCH_ANH=<folder> also saves the screen
// in Graphite, English and Vietnamese, and in the classic Dark and Light palettes)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "pos_screen_thu.h"
#include "screens/kit/theme.h"
#include "services/session.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

namespace {

void cho(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The redraw after one table's change, as a change from another terminal makes it: the state's
// redraw of that table where it has one, else the plain redraw.
template <typename T>
void veMotBan(T& t, qint64 b) {
  if constexpr (requires { t.veBan(b); }) t.veBan(b);
  else t.veLai();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int vong = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int soMo = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 499) : -1;  // -1: every third table
  const int soDong = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 500) : 1;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();
  auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
  {
    QList<ProductsCompanion> products;
    QList<VariationsCompanion> variations;
    for (int i = 0; i < 200; ++i) {
      const QString id = QString::number(100 + i);
      products << ProductsCompanion::insert(id, QString("Dish %1").arg(i), QString("Group %1").arg(i % 8));
      variations << VariationsCompanion::insert(id, id, {}, 2.0 + i % 7, QString("893%1").arg(i));
    }
    awaitTask(db->ghiSanPham(products));
    awaitTask(db->ghiBienThe(variations));
    awaitTask(db->setSetting("cai_dat_quan", QStringLiteral("{}")));
    SoDoBan sd;
    sd.soBan = 500;
    KhuVuc k;
    k.ten = QStringLiteral("Hall");
    for (qint64 b = 1; b <= 500; ++b) k.ban << b;
    sd.khu << k;
    awaitTask(db->setSetting("so_do_ban", sd.sangJson()));
  }
  app::setDb(db);
  {
    QFile f(tmp.path() + "/prefs.json");
    f.open(QIODevice::WriteOnly);
    f.write(R"({"user_id":1,"business_id":1,"location_id":1,"franchise_id":1,"pos_no":1,"ten_nhan_vien":"Bench","ma_chuoi":"VN01","ten_quan":"Riverside"})");
  }
  PrefStore prefs(tmp.path() + "/prefs.json");
  Session session(prefs);
  awaitTask(session.load());
  session.setDaDangNhap(true);
  app::datSession(&session);

  if (!PosMau::laPhang()) PosMau::doiThanChi();
  QWidget window;
  window.resize(1920, 1080);
  auto* screen = new PosScreen(&window);
  screen->resize(1920, 1080);
  window.show();
  PosScreenThu t(screen);
  for (int i = 0; i < 500 && (!t.hien() || t.dangTaiMon()); ++i) cho(10);

  // 500 tables, one area; about a third open with lines, some serving, billed, booked.
  const QDateTime now = QDateTime::currentDateTime();
  int mo = 0;
  for (int i = 0; i < 300 && t.soDoBan().soBan != 500; ++i) cho(10);
  t.capNhat([&] {
    t.khuDangChon() = 1;
    for (qint64 b = 1; b <= 500; ++b) {
      const bool open = soMo < 0 ? b % 3 == 0 && b != 3 : b != 3 && (b % 3 == 0 || b % 3 == 1) && mo < soMo;
      if (open) {
        ++mo;
        DonBan& d = t.cac().cua(b);
        d.openedAt = now.addSecs(-60 * (b % 90));
        d.guests = 1 + b % 6;
        for (int l = 0; l < soDong; ++l)
          d.lines << CartLine(QStringLiteral("1"), QString::number(101 + l % 200), QStringLiteral("Dish"), 1 + (b + l) % 4, 3.5);
        d.serving = b % 9 == 0;
        d.daInBill = b % 15 == 0;
      } else if (b % 7 == 0) {
        t.cac().datTruoc.insert(b);
      }
    }
    DonBan& cur = t.cac().cua(3);
    for (int i = 0; i < 150; ++i)
      cur.lines << CartLine(QStringLiteral("1"), QString::number(100 + i), QString("Dish %1").arg(i), 1 + i % 3, 2.0 + i % 5);
    t.banHienTai() = 3;
  });
  cho(100);

  QImage img(window.size(), QImage::Format_ARGB32_Premultiplied);
  auto veHet = [&] {
    QPainter p(&img);
    window.render(&p);
  };
  veHet();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < vong; ++i) veHet();
  const double full = clock.nsecsElapsed() / 1e6 / vong;

  // One table's change: the flag of a table on the map, as a change from another terminal
  // arrives, redrawn as the state does, then the paint of what changed.
  double mot = 0, doi = 0;
  for (int i = 0; i < vong; ++i) {
    const qint64 b = 30 + 3 * (i % 10);
    clock.restart();
    t.cac().cua(b).serving = !t.cac().cua(b).serving;
    veMotBan(t, b);
    doi += clock.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    mot += clock.nsecsElapsed() / 1e6;
  }
  mot /= vong;
  doi /= vong;
  std::printf("  of which the state's redraw   %9.2f ms\n", doi);
  std::printf("tables in the area              %6d\n", int(t.soDoBan().banCuaTab(1).size()));
  std::printf("open tables, lines each         %6d, %d\n", mo, soDong);
  std::printf("lines in the current order      %6d\n", int(t.cac().cua(3).lines.size()));
  std::printf("full redraw 1920x1080           %9.2f ms  (goal: under 16 ms)\n", full);
  std::printf("one table changed, repainted    %9.2f ms  (goal: under 4 ms)\n", mot);

  if (qEnvironmentVariableIsSet("VP_BENCH_ANH")) {
    const QString dir = qEnvironmentVariable("VP_BENCH_ANH");
    auto luu = [&](const char* ten) {
      cho(50);
      window.grab().save(dir + "/" + ten + ".png");
    };
    luu("graphite_en");
    awaitTask(NgonNgu::doi(QStringLiteral("vi"), prefs));
    t.veLai();
    luu("graphite_vi");
    t.capNhat([&] { t.tabHienTai() = 0; });
    luu("graphite_menu_vi");
    awaitTask(NgonNgu::doi(QStringLiteral("en"), prefs));
    t.capNhat([&] {
      DsPhongDangO ks;
      ks.hotel = true;
      t.dsPhongDangO() = ks;
      t.tabHienTai() = 5;
      t.coMang() = false;
      t.donWeb() = {Json::object(), Json::object(), Json::object()};
    });
    luu("graphite_hotel_offline");
    t.capNhat([&] {
      t.caiDatQuan() = CaiDatQuan::tuJson(QStringLiteral(R"({"sell_mode":"fast"})"));
      t.tabHienTai() = 1;
      t.coMang() = true;
      t.banHienTai() = 9001;
    });
    luu("graphite_fast");
    t.capNhat([&] {
      t.caiDatQuan() = CaiDatQuan::tuJson(QStringLiteral("{}"));
      t.banHienTai() = 7;
    });
    luu("graphite_booked");
    t.capNhat([&] { t.tabHienTai() = 1; });
    PosMau::doiThanChi();  // back to Dark: the classic layout
    luu("classic_dark");
    PosMau::dat(BoMau::sangBo());
    luu("classic_light");
  }
  delete screen;
  app::datSession(nullptr);
  app::setDb(nullptr);
  return 0;
}
