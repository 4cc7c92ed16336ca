// Times picking on the sales screen over a store file of 50,000 products: each keystroke of a
// search from the key to the updated grid model, a tap on a product to the repainted order
// panel, and "Save" of the line editor on a 200-line order to the repainted panel.
// Usage: pick_bench [products]   (run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "await_task.h"
#include "bench_man_hinh.h"
#include "base/chay_nen.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "pos_app.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/pos_screen/chon_mon.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"

namespace {

// Notes the first paint of a widget inside the order panel after it is armed.
class DoVe : public QObject {
 public:
  QWidget* panel = nullptr;
  bool daVe = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Paint || !panel) return false;
    for (auto* w = qobject_cast<QWidget*>(o); w; w = w->parentWidget())
      if (w == panel) {
        daVe = true;
        break;
      }
    return false;
  }
};

void inSo(const char* ten, QList<double> ms, double muc) {
  std::sort(ms.begin(), ms.end());
  double tong = 0;
  for (double x : ms) tong += x;
  std::printf("%-34s mean %7.3f ms  median %7.3f  max %7.3f  (goal: under %.0f ms)\n", ten, tong / ms.size(),
              ms[ms.size() / 2], ms.back(), muc);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 50'000;
  QTemporaryDir tmp;
  qputenv("APPDATA", tmp.path().toUtf8());
  tai_nguyen::datThuMuc(QCoreApplication::applicationDirPath() + "/data/assets");
  tai_nguyen::napFont();
  auto db = AppDb::overFile(tmp.path() + "/store.sqlite");
  ghiMonBench(*db, n, {.tenViet = true});
  app::setDb(db);
  BenchQuay quay(tmp.path());
  quay.dangNhap();
  PosScreen* screen = BenchQuay::choMonDeBan(30'000);
  if (!screen) return 1;
  PosScreenThu thu(screen);
  auto* field = screen->findChild<QLineEdit*>("oTim");
  if (!field) return 1;
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

  // Keystrokes: each prefix typed, then erased again.
  QList<double> go;
  const QString text = QString::fromUtf8("phở 4711");
  for (int round = 0; round < 5; ++round) {
    for (int i = 1; i <= text.size(); ++i) {
      QElapsedTimer t;
      t.start();
      field->setText(text.left(i));
      go << t.nsecsElapsed() / 1e6;
      QCoreApplication::processEvents();
    }
    for (int i = text.size() - 1; i >= 0; --i) {
      QElapsedTimer t;
      t.start();
      field->setText(text.left(i));
      go << t.nsecsElapsed() / 1e6;
      QCoreApplication::processEvents();
    }
  }
  const int hits = int(thu.luoiMon()->model()->rowCount());
  // Taps on products to the repainted order panel.
  thu.capNhat([&] { thu.cac().cua(thu.banHienTai()).openedAt = QDateTime::currentDateTime(); });
  DoVe probe;
  probe.panel = thu.khuDon();
  qapp.installEventFilter(&probe);
  QList<double> tap;
  const QStringList lists = thu.catalogBan().catalog.ten();
  const QList<ProdPtr>& ds = *thu.catalogBan().catalog.tim(lists.first());
  for (int i = 0; i < 200; ++i) {
    for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
    probe.daVe = false;
    QElapsedTimer t;
    t.start();
    thu.add(ds[i % std::min<qsizetype>(ds.size(), 60)]);
    while (!probe.daVe && t.elapsed() < 1000) QCoreApplication::processEvents();
    tap << t.nsecsElapsed() / 1e6;
  }
  const qsizetype sauTap = thu.cac().cua(thu.banHienTai()).lines.size();
  // The line editor's "Save" (one unit more) on a 200-line order to the repainted panel.
  thu.capNhat([&] {
    QList<CartLine>& lines = thu.cac().cua(thu.banHienTai()).lines;
    lines.clear();
    for (int i = 0; i < 200; ++i) {
      const Prod& p = *ds[i % ds.size()];
      lines << CartLine(p.productId, p.variationId + QString::number(i), p.name, 1 + i % 3, p.price);
    }
  });
  QList<double> luu, luuDoi;
  for (int i = 0; i < 50; ++i) {
    for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
    const CartLine line = thu.cac().cua(thu.banHienTai()).lines[(i * 7) % 200];
    app::chayNen(thu.editLine(line));
    NutBam* save = nullptr;
    QElapsedTimer cho;
    cho.start();
    while (!save && cho.elapsed() < 2000) {
      QCoreApplication::processEvents();
      for (QWidget* l : mo_nhanh::hopDangMo(&quay.window))
        if (auto* b = l->findChild<NutBam*>(QStringLiteral("Save"))) save = b;
    }
    if (auto* cong = save ? save->window()->findChild<NutBam*>(QStringLiteral("congSl")) : nullptr) {
      QKeyEvent k(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
      QCoreApplication::sendEvent(cong, &k);
    }
    if (!save) return 1;
    for (int k = 0; k < 3; ++k) QCoreApplication::processEvents();
    // The panel's first paint after the state was redrawn with the change.
    bool doi = false;
    QElapsedTimer t;
    const QMetaObject::Connection c = QObject::connect(screen->state(), &PosScreenState::daVe, [&] {
      doi = true;
      probe.daVe = false;
      luuDoi << t.nsecsElapsed() / 1e6;
    });
    t.start();
    QKeyEvent k(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(save, &k);
    while (!(doi && probe.daVe) && t.elapsed() < 1000) QCoreApplication::processEvents();
    QObject::disconnect(c);
    luu << t.nsecsElapsed() / 1e6;
    while (!mo_nhanh::hopDangMo(&quay.window).isEmpty() && t.elapsed() < 2000) QCoreApplication::processEvents();
  }
  qapp.removeEventFilter(&probe);
  QList<double> ve;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer t;
    t.start();
    quay.window.repaint();
    ve << t.nsecsElapsed() / 1e6;
  }
  inSo("whole window repaint", ve, 16);
  std::printf("products in the store file         %d (search results for the empty box: %d)\n", n, hits);
  std::printf("order lines after the taps         %lld\n", (long long)sauTap);
  inSo("search keystroke to model", go, 5);
  inSo("tap on product to panel painted", tap, 16);
  inSo("edit Save (200 lines) to panel", luu, 16);
  if (!luuDoi.isEmpty()) inSo("  of which Save to the state redrawn", luuDoi, 16);
  app::setDb(nullptr);
  return 0;
}
