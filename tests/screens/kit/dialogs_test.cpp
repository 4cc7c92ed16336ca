/*
 * Opens dialogs, menus and framed pages over real windows and checks where they lie, how they
 * close and what result they give back. Opening one returns a task at once. The test then finds
 * the layer on top with LopHop::tren, acts on it, and only afterwards moves the task into
 * awaitTask. The result holds the value the layer was closed with, and is empty when it was
 * dismissed or its window went away. An action that fails to close the layer leaves its task
 * unfinished, so the close has to come before the wait.
 */
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "await_task.h"
#include "screens/kit/text.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens_fixture.h"
#include "screens/kit/theme.h"
#include "test_registry.h"

using mo_nhanh::LopHop;
using mo_nhanh::MucMenu;

namespace {
// Counts the presses, double clicks and releases it gets.
struct DemCham : QWidget {
  // Qt sends a double tap as press, release, double click, release, so one double tap adds 1 to
  // nhan, 1 to doi and 2 to nha.
  int nhan = 0, doi = 0, nha = 0;
  using QWidget::QWidget;
  void mousePressEvent(QMouseEvent*) override { ++nhan; }
  // QWidget's own handler would pass a double click on to mousePressEvent and count it in nhan as
  // well.
  void mouseDoubleClickEvent(QMouseEvent*) override { ++doi; }
  void mouseReleaseEvent(QMouseEvent*) override { ++nha; }
};

// Makes n entries with the keys k0 to k(n-1), so that a test can tell from the result which one
// was chosen.
QList<MucMenu> mucs(int n) {
  QList<MucMenu> out;
  for (int i = 0; i < n; ++i) {
    const QString key = QStringLiteral("k%1").arg(i);
    // The key is captured by value, because the builder can run after this turn of the loop has
    // ended.
    out << MucMenu{key, [key] {
                     auto* t = new Text(key);
                     t->setContentsMargins(16, 12, 16, 12);
                     return t;
                   },
                   true};
  }
  return out;
}
}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void dialogResult() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto task = mo_nhanh::hopThoai([](LopHop* d) { return new Text("Close", d); }, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    QCOMPARE(lop->geometry(), w.rect());
    QVERIFY(lop->noiDung()->geometry().center().x() - w.width() / 2 <= 1);
    // The close is asked for through the content, which finds its own layer; the value travels in
    // a QVariant to the task's result.
    mo_nhanh::dong(lop->noiDung(), QVariant(42));
    QCOMPARE(awaitTask(std::move(task)).value_or(QVariant()).toInt(), 42);
    // The task may finish before the layer has left the window, so its going is polled.
    QTRY_VERIFY(!LopHop::tren(&w));
  }

  // The content's size is followed as it changes. Until the dialog is touched it is centred;
  // after a press in it, a change keeps its top where it is (moved up only as far as the
  // window needs), so that nothing above the change moves.
  void followsItsContentKeepingTheTopOnceTouched() {
    QWidget w;
    QVERIFY(vpCuaSo(w, QSize(800, 600)));
    QWidget* than = nullptr;
    auto task = mo_nhanh::hopThoai(
        [&than](LopHop*) {
          auto* box = new QWidget();
          auto* col = new QVBoxLayout(box);
          auto* nut = new DemCham();
          nut->setObjectName("nut");
          nut->setFixedSize(200, 40);
          col->addWidget(nut);
          than = box;
          return box;
        },
        &w);
    LopHop* lop = LopHop::tren(&w);
    // Both are set as soon as hopThoai returns: the content is built within the call, with no turn
    // of the event loop.
    QVERIFY(lop && than);
    // Makes the open content taller by adding a widget of height h to its layout, and returns the
    // widget so that the caller can delete it to shrink the content again.
    auto them = [&](int h) {
      auto* x = new QWidget();
      x->setFixedSize(200, h);
      than->layout()->addWidget(x);
      return x;
    };
    // Untouched: a taller content is centred again.
    const QRect truoc = than->geometry();
    them(100);
    QTRY_VERIFY(than->height() > truoc.height());
    QCOMPARE(than->height(), than->sizeHint().height());
    // One pixel is allowed for the rounding of odd heights.
    QVERIFY(qAbs(than->geometry().center().y() - w.height() / 2) <= 1);
    QVERIFY(!lop->daCham());
    // Touched: the top stays.
    QWidget* nut = than->findChild<QWidget*>("nut");
    // Taken before the click, in window coordinates, so that a move of the dialog as well as one
    // inside it would show.
    const QPoint nutO = nut->mapTo(&w, QPoint(0, 0));
    QTest::mouseClick(nut, Qt::LeftButton);
    QVERIFY(lop->daCham());
    const int top = than->y(), cao = than->height();
    QWidget* them2 = them(60);
    QTRY_VERIFY(than->height() > cao);
    QCOMPARE(than->height(), than->sizeHint().height());
    QCOMPARE(than->y(), top);
    QCOMPARE(nut->mapTo(&w, QPoint(0, 0)), nutO);
    // Shrinking keeps it too.
    delete them2;
    QTRY_COMPARE(than->height(), cao);
    QCOMPARE(than->y(), top);
    // Past the window's bottom: up just as far as needed.
    them(w.height() - than->height() / 2);
    // QRect::bottom() is top + height - 1, so flush with the end of a 600 high window means 599.
    QTRY_COMPARE(than->geometry().bottom(), w.height() - 1);
    mo_nhanh::dong(than);
    awaitTask(std::move(task));
  }

  void barrier_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
  }
  // Both rows get the same Escape and the same tap outside. These end the task with no value when
  // the dialog is dismissible; otherwise the dialog must still be open and is closed from code
  // with a value.
  void barrier() {
    QFETCH(bool, dismissible);
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto task = mo_nhanh::hopThoai([](LopHop*) { return new Text("Close"); }, &w, dismissible);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    // A tap on the content never closes it.
    QTest::mouseClick(lop, Qt::LeftButton, {}, lop->noiDung()->geometry().center());
    QVERIFY(!lop->daDong());
    QTest::keyClick(lop, Qt::Key_Escape);
    QTest::mouseClick(lop, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(lop->daDong(), dismissible);
    // Nothing else would end the task in this row, and the wait below would not finish.
    if (!dismissible) lop->dong(QVariant("x"));
    const auto r = awaitTask(std::move(task));
    QCOMPARE(bool(r), !dismissible);
  }

  // A quick double tap on a dialog's button (or on its barrier): the first tap closes it, the
  // second, which arrives as a double click, does not reach what lay under the dialog. A fresh
  // tap right after does, and so does a double click that starts after the close.
  void doubleTapThatClosesStaysWithTheDialog_data() {
    QTest::addColumn<bool>("onBarrier");
    QTest::newRow("button") << false;
    QTest::newRow("barrier") << true;
  }
  void doubleTapThatClosesStaysWithTheDialog() {
    QFETCH(bool, onBarrier);
    QWidget w;
    // Made before the dialog, so the dialog's layer is stacked above it.
    auto* under = new DemCham(&w);
    QVERIFY(vpCuaSo(w, QSize(400, 300)));
    under->setGeometry(w.rect());
    auto task = mo_nhanh::hopThoai(
        [](LopHop* d) {
          auto* b = new NutBam(new Text("Close"), {.onTap = [d] { d->dong(QVariant(1)); }});
          b->setFixedSize(120, 48);
          return b;
        },
        &w, true);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    const QPoint p = onBarrier ? QPoint(5, 5) : lop->noiDung()->geometry().center();
    // Sent to the window rather than to a widget, so that Qt picks the receiver for each event by
    // what lies at p at that moment, as with a real tap.
    QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, {}, p);
    // The ! applies to the result first: a tap on the barrier gives an empty one, the button gives
    // 1.
    QVERIFY(!awaitTask(std::move(task)) == onBarrier);
    QCOMPARE(under->nhan + under->doi + under->nha, 0);
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, p);
    QCOMPARE(under->nhan, 1);
    QCOMPARE(under->nha, 1);
    // Waits until the tap above can no longer count as the first half of the next double click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, {}, p);
    QCOMPARE(under->doi, 1);
  }

  // The dialog is not dismissible, so only the deletion of its window can end the task. The window
  // is on the heap so that it can go while the task is open.
  void windowGoneEndsDialog() {
    auto* w = new QWidget();
    QVERIFY(vpCuaSo(*w));
    auto task = mo_nhanh::hopThoai([](LopHop*) { return new Text("Close"); }, w, false);
    delete w;
    QVERIFY(!awaitTask(std::move(task)));
  }

  // The menu is 260 wide, its right edge on the anchor's and its top 2 below it. For "middle", x =
  // 600 + 80 - 260 = 420 and y = 100 + 40 + 2 = 142. Past the right edge, 1250 + 100 - 260 = 1090
  // is pulled back to 1280 - 260 = 1020; at the left, 40 - 260 = -220 becomes 0. The height stops
  // 16 above the window's bottom: 900 becomes 800 - 642 - 16 = 142.
  void menuPosition_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<int>("content");
    QTest::addColumn<QRect>("expected");
    const QSize win(1280, 800);
    QTest::newRow("right edge") << QRect(1180, 10, 100, 40) << 300 << QRect(1020, 52, 260, 300);
    QTest::newRow("past the right edge") << QRect(1250, 10, 100, 40) << 300 << QRect(1020, 52, 260, 300);
    QTest::newRow("middle") << QRect(600, 100, 80, 40) << 200 << QRect(420, 142, 260, 200);
    QTest::newRow("left edge stays on screen") << QRect(0, 100, 40, 40) << 200 << QRect(0, 142, 260, 200);
    QTest::newRow("tall: capped") << QRect(600, 600, 80, 40) << 900 << QRect(420, 642, 260, 800 - 642 - 16);
  }
  void menuPosition() {
    QFETCH(QRect, anchor);
    QFETCH(int, content);
    QFETCH(QRect, expected);
    QCOMPARE(mo_nhanh::viTriMenu(QSize(1280, 800), anchor, content), expected);
    // Without an anchor the menu sits at the top, 8 from the right edge.
    QCOMPARE(mo_nhanh::viTriMenu(QSize(1280, 800), std::nullopt, 100), QRect(1280 - 8 - 260, 0, 260, 100));
  }

  void menuChoosesAndScrolls() {
    QWidget w;
    auto* anchor = new QWidget(&w);
    anchor->setGeometry(1230, 8, 48, 48);  // near the right edge
    QVERIFY(vpCuaSo(w));
    QList<MucMenu> entries = mucs(30);
    // The separator shifts the entries after it by one, so entries[3] below is k2. It makes no
    // button, so among the buttons k2 is still buttons[2].
    entries.insert(1, MucMenu::ngan());
    entries[3].bat = false;
    auto task = mo_nhanh::menuNhanh(&w, entries, PosMau::panel2(), anchor, PosMau::line());
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    QWidget* panel = lop->noiDung();
    QCOMPARE(panel->geometry().right(), anchor->geometry().right());
    // The anchor's top 8, its height 48 and the gap of 2.
    QCOMPARE(panel->geometry().top(), 58);
    QVERIFY(w.rect().contains(panel->geometry()));
    QCOMPARE(panel->height(), 800 - 58 - 16);
    auto* scroll = panel->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    const auto buttons = panel->findChildren<NutBam*>();
    QCOMPARE(buttons.size(), 30);
    QVERIFY(buttons[2]->treo());  // the disabled entry
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QVERIFY(!lop->daDong());
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QCOMPARE(awaitTask(std::move(task)).value_or(""), QString("k1"));

    auto again = mo_nhanh::menuNhanh(&w, mucs(2), PosMau::panel2(), nullptr, PosMau::line());
    lop = LopHop::tren(&w);
    // topRight() is the last pixel inside the panel: 1012 + 260 - 1 = 1271.
    QCOMPARE(lop->noiDung()->geometry().topRight(), QPoint(1280 - 8 - 1, 0));
    QTest::mouseClick(lop, Qt::LeftButton, {}, QPoint(10, 700));
    QVERIFY(!awaitTask(std::move(again)));
  }

  // A framed page covers the whole window, so it has no barrier to tap. Its close button ends the
  // task with no value, while dong() called from code hands its value over.
  void framedPage() {
    QWidget w;
    QVERIFY(vpCuaSo(w));
    auto* page = new KhungManHinh("Settings", new QWidget());
    auto task = khung_man_hinh::moManHinh(page, &w);
    LopHop* lop = LopHop::tren(&w);
    QVERIFY(lop);
    QCOMPARE(page->geometry(), w.rect());
    QCOMPARE(page->tieuDe()->text(), QString("Settings"));
    QTest::mouseClick(page->nutDong(), Qt::LeftButton);
    QVERIFY(!awaitTask(std::move(task)));

    auto* second = new KhungManHinh("Settings", new QWidget());
    auto task2 = khung_man_hinh::moManHinh(second, &w);
    second->dong(QVariant("saved"));
    QCOMPARE(awaitTask(std::move(task2)).value_or(QVariant()).toString(), QString("saved"));
  }
};
VP_TEST(DialogsTest)
#include "dialogs_test.moc"
