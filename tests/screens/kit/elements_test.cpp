/*
 * Checks how the kit's parts draw and react, by painting them into images and reading the pixels,
 * and by sending events to buttons. The palette set with PosMau::dat is shared by the whole
 * program, so cleanup() puts the default back after each test. The background pictures and the
 * time they are held are shared as well, and the test that shortens that time restores it itself.
 * Where a part keeps its drawing between paints, the result is compared with a direct drawing or
 * with a part made fresh.
 */
#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "screens/kit/bo_cuc.h"
#include "screens/kit/text.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens_fixture.h"
#include "screens/kit/theme.h"
#include "test_registry.h"

namespace {
// Hands one mouse event straight to w, without Qt's search for the widget under the pointer, so a
// position outside w still arrives there. The first button is the one that changed (none for a
// move), and buttons are those still held after the event.
void gui(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
}  // namespace

class ElementsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { vpNapTaiNguyen(); }
  // Runs after a failed test too, when the test's own lines for switching back were skipped.
  void cleanup() { PosMau::dat(BoMau::toi()); }

  // Emptying a layout with nested layouts deletes each nested layout once and its widgets later;
  // the layout can be filled again.
  void layoutEmptiedWithNestedLayouts() {
    QWidget root;
    auto* col = new QVBoxLayout(&root);
    auto* row = new QHBoxLayout();
    auto* inner = new QVBoxLayout();
    // A QPointer turns null when its object is deleted, which shows here when each label and
    // layout goes.
    QPointer<QLabel> a = new QLabel("a"), b = new QLabel("b"), c = new QLabel("c");
    inner->addWidget(c);
    row->addWidget(b);
    row->addLayout(inner);
    col->addWidget(a);
    col->addLayout(row);
    QPointer<QLayout> rowGone = row, innerGone = inner;
    bo_cuc::xoaHet(col);
    QCOMPARE(col->count(), 0);
    QVERIFY(!rowGone && !innerGone);
    QVERIFY(a && b && c);  // deleted later
    // Delivers the pending deleteLater() calls now, without waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a && !b && !c);
    col->addWidget(new QLabel("again"));
    QCOMPARE(col->count(), 1);
  }

  // The rows fix the bounds of each step: up to 2 a radius stays as it is, 3 to 6 are doubled, 8
  // and 14 gain 6, and the sum stops at 24 (20 + 6 = 26 gives 24). 100 is left unchanged although
  // 99 is cut to 24.
  void radiusWidening_data() {
    QTest::addColumn<qreal>("r");
    QTest::addColumn<qreal>("widened");
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("2") << 2.0 << 2.0;
    QTest::newRow("3") << 3.0 << 6.0;
    QTest::newRow("4") << 4.0 << 8.0;
    QTest::newRow("6") << 6.0 << 12.0;
    QTest::newRow("8") << 8.0 << 14.0;
    QTest::newRow("14") << 14.0 << 20.0;
    QTest::newRow("20") << 20.0 << 24.0;
    QTest::newRow("99") << 99.0 << 24.0;
    QTest::newRow("100") << 100.0 << 100.0;
  }
  void radiusWidening() {
    QFETCH(qreal, r);
    QFETCH(qreal, widened);
    QCOMPARE(nen_sang::moRongBo(r), widened);
  }

  // The rounded background: the fill inside, nothing beyond the corners, and a border on the
  // rect's edge only when one is given.
  void roundedBackground() {
    // Allows 2 levels per channel, for the rounding of blended and premultiplied colours.
    const auto gan = [](QColor a, QColor b) {
      return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2 &&
             qAbs(a.alpha() - b.alpha()) <= 2;
    };
    for (const bool vien : {false, true}) {
      QImage img(40, 30, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter p(&img);
      nen_sang::veNenBo(p, QRectF(0, 0, 40, 30), 8, QColor(Qt::red), vien ? std::optional(QColor(Qt::blue)) : std::nullopt);
      p.end();
      const QColor edge = vien ? QColor(Qt::blue) : QColor(Qt::red);
      QVERIFY(gan(img.pixelColor(20, 15), Qt::red));
      // The radius leaves the corner pixels outside the shape, so they must keep the transparent
      // fill of the image.
      QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
      QCOMPARE(img.pixelColor(39, 29).alpha(), 0);
      QVERIFY2(gan(img.pixelColor(20, 0), edge), qPrintable(img.pixelColor(20, 0).name(QColor::HexArgb)));
      QVERIFY2(gan(img.pixelColor(0, 15), edge), qPrintable(img.pixelColor(0, 15).name(QColor::HexArgb)));
      // The second row already shows the fill, so the border is one pixel wide and lies inside the
      // rect.
      QVERIFY(gan(img.pixelColor(20, 1), Qt::red));
    }
  }

  void tileDecoration() {
    const QColor c = QColor::fromRgb(0xFF22C55E);
    TrangTri d = nen_sang::oDaiMau(c, 8);
    QVERIFY(d.dai);
    // The radius passed in is widened as in the test above: 8 + 6 = 14.
    QCOMPARE(d.bo, 14.0);
    QVERIFY(d.bong && d.bong->dy == 6 && d.bong->blur == 16);
    d = nen_sang::oDaiMau(c, 8, {.theoMau = true, .vien = QColor(Qt::red)});
    QVERIFY(d.dai && d.bong && d.bong->dy == 4 && d.bong->blur == 10);
    // An alpha kept in 255 steps moves by up to half of 1/255, about 0.002, so an exact comparison
    // could fail.
    QVERIFY(qAbs(d.bong->mau.alphaF() - 0.22) < 0.005);
    QCOMPARE(*d.vien, QColor(Qt::red));
    // Graphite: plain fill, no shadow.
    PosMau::dat(BoMau::thanChi());
    for (bool dam : {false, true}) {
      d = nen_sang::oDaiMau(c, 8, {.dam = dam});
      QVERIFY(!d.dai && !d.bong);
      QCOMPARE(d.nen, c);
    }
  }

  void pageBackground() {
    // 1366 at a ratio of 2 makes 2732 pixels and takes the 2x picture; 1100 at 2 and 2200 at 1
    // both make 2200, for which the plain one is enough.
    QCOMPARE(nen_sang::tenAnhNen(1366, 2), QString("glass/soft-v2-2x.webp"));
    QCOMPARE(nen_sang::tenAnhNen(1100, 2), QString("glass/soft-v2.webp"));
    QCOMPARE(nen_sang::tenAnhNen(2200, 1), QString("glass/soft-v2.webp"));
    QWidget w;
    auto* nen = new NenSang(new QWidget(), &w);
    auto* l = new QVBoxLayout(&w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(nen);
    QVERIFY(vpCuaSo(w, QSize(800, 500)));
    QImage dark = nen->grab().toImage();
    QCOMPARE(nen->anhDangDung(), QString("glass/soft-v2.webp"));
    PosMau::dat(BoMau::thanChi());
    // The same widget is grabbed again after the switch, so it has to notice the new palette by
    // itself.
    QImage flat = nen->grab().toImage();
    QVERIFY(nen->anhDangDung().isEmpty());
    // No picture: one flat colour everywhere.
    QCOMPARE(flat.pixelColor(10, 10), QColor::fromRgb(0xFF0C0D10));
    QCOMPARE(flat.pixelColor(400, 250), QColor::fromRgb(0xFF0C0D10));
    PosMau::dat(BoMau::sangBo());
    QImage light = nen->grab().toImage();
    // The margin of 80, on a scale of 0 to 255, keeps small differences within the picture from
    // deciding the result.
    QVERIFY(light.pixelColor(400, 250).lightness() > dark.pixelColor(400, 250).lightness() + 80);
  }

  // The decoded picture is held only while backgrounds are drawn; another page background of
  // the same size and palette (the sales screen after the sign-in screen) shows the same drawing
  // without decoding the picture again.
  void pageBackgroundLetsThePictureGo() {
    // Shortens the time a decoded picture is held to 50 ms, so that the test can wait for its
    // release. The guard restores the old value also when a failed check leaves the function
    // early.
    const int giu = std::exchange(nen_sang::giuAnhMs, 50);
    const auto datLai = qScopeGuard([giu] { nen_sang::giuAnhMs = giu; });
    PosMau::dat(BoMau::sangBo());
    // The layout has no margins, so the background gets exactly the window's size, on which the
    // reuse of a drawing depends.
    const auto trang = [](QWidget& w) {
      auto* nen = new NenSang(new QWidget(), &w);
      auto* l = new QVBoxLayout(&w);
      l->setContentsMargins(0, 0, 0, 0);
      l->addWidget(nen);
      return nen;
    };
    // Lives outside the block below, so that the first window is gone when the second is compared
    // with it.
    QImage truoc;
    {
      QWidget w;
      NenSang* nen = trang(w);
      // Not the 800 x 500 of the test before, so that a drawing kept from there cannot stand in
      // for the first decoding here.
      QVERIFY(vpCuaSo(w, QSize(810, 505)));
      truoc = nen->grab().toImage();
      QVERIFY(!nen->anhDangDung().isEmpty());
      QCOMPARE(nen_sang::soAnhDaDoc(), 1);
      // The release comes from a timer, so it is polled.
      QTRY_COMPARE(nen_sang::soAnhDaDoc(), 0);
      // A repaint of the same size keeps its drawing.
      QCOMPARE(nen->grab().toImage(), truoc);
      QCOMPARE(nen_sang::soAnhDaDoc(), 0);
    }
    QWidget w2;
    NenSang* nen2 = trang(w2);
    QVERIFY(vpCuaSo(w2, QSize(810, 505)));
    QCOMPARE(nen2->grab().toImage(), truoc);
    QCOMPARE(nen_sang::soAnhDaDoc(), 0);
    // The name of the picture is still reported though the drawing was reused and no decoded
    // picture is held.
    QCOMPARE(nen2->anhDangDung(), QString("glass/soft-v2.webp"));
    // Another size draws again from the picture.
    w2.resize(700, 400);
    QTRY_COMPARE(nen2->size(), QSize(700, 400));
    nen2->grab();
    QCOMPARE(nen_sang::soAnhDaDoc(), 1);
  }

  // A tap needs the press and the release with the pointer inside all the way between; once it
  // leaves, the press is dropped for good. Positions are in the button's own coordinates, 160 x
  // 56, so x = -40 and x = 400 lie outside.
  void buttonTapAndLeave() {
    QWidget w;
    int taps = 0;
    NutBam::MoTa mt;
    mt.onTap = [&] { ++taps; };
    mt.nen = [] { return PosMau::accent(); };
    auto* b = new NutBam(new Text("Save"), mt, &w);
    b->setGeometry(20, 20, 160, 56);
    QVERIFY(vpCuaSo(w, QSize(300, 200)));
    QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(taps, 1);

    // Pressed, moved out and released outside: both flags clear, no tap.
    gui(b, QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(b->dangNhan());
    QCOMPARE(b->bong(), 0.18);  // at once while pressed
    // The left button is still held during the move, which makes this a drag out of the button and
    // not a plain hover.
    gui(b, QEvent::MouseMove, QPoint(-40, 20), Qt::NoButton, Qt::LeftButton);
    QVERIFY(!b->dangNhan());
    QVERIFY(!b->dangTro());
    gui(b, QEvent::MouseButtonRelease, QPoint(-40, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(taps, 1);
    // Moving back in before release still does not fire: the press was lost.
    gui(b, QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
    gui(b, QEvent::MouseMove, QPoint(400, 20), Qt::NoButton, Qt::LeftButton);
    gui(b, QEvent::MouseMove, QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    gui(b, QEvent::MouseButtonRelease, QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(taps, 1);

    // Keyboard: focus by Tab, then Space.
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, Qt::Key_Space);
    // One tap from the mouse click and one from the Space key; the two dragged presses added none.
    QCOMPARE(taps, 2);
  }

  // With no onTap set, the button must ignore hover and press alike: no flag, no shade, the plain
  // arrow cursor and an unchanged picture.
  void inertButton() {
    QWidget w;
    NutBam::MoTa mt;
    mt.nen = [] { return PosMau::tile(); };
    auto* b = new NutBam(new Text("Close"), mt, &w);
    b->setGeometry(20, 20, 160, 56);
    QVERIFY(vpCuaSo(w, QSize(300, 200)));
    QVERIFY(b->treo());
    const QImage before = b->grab().toImage();
    // Built by hand, so that the hover does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), b->mapToGlobal(QPointF(30, 20)));
    QApplication::sendEvent(b, &enter);
    gui(b, QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!b->dangNhan());
    // Both the shade aimed at and the one shown now are checked, since an animation just begun
    // would still show 0.
    QCOMPARE(b->bongDich(), 0.0);
    QCOMPARE(b->bong(), 0.0);
    QCOMPARE(b->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(b->grab().toImage(), before);  // no shade, no hover border
  }

  void hoverShadeAnimates() {
    QWidget w;
    NutBam::MoTa mt;
    mt.onTap = [] {};
    mt.doSang = 0.8;
    mt.nen = [] { return PosMau::tile(); };
    auto* b = new NutBam(new Text("Close"), mt, &w);
    b->setGeometry(20, 20, 160, 56);
    QVERIFY(vpCuaSo(w, QSize(300, 200)));
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), b->mapToGlobal(QPointF(30, 20)));
    QApplication::sendEvent(b, &enter);
    QVERIFY(b->dangTro());
    // bongDich() is the target and jumps at once, while bong() moves towards it over time and is
    // therefore polled.
    QVERIFY(qAbs(b->bongDich() - 0.072) < 1e-9);
    QTRY_VERIFY(qAbs(b->bong() - 0.072) < 1e-9);
  }

  void saveButton() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    int saves = 0;
    NutBam* on = khung_man_hinh::nutLuu([&] { ++saves; });
    // A null handler is how a caller shows the save button disabled.
    NutBam* off = khung_man_hinh::nutLuu(nullptr);
    l->addWidget(on);
    l->addWidget(off);
    QVERIFY(vpCuaSo(w, QSize(300, 200)));
    QVERIFY(off->treo());
    // Faded: the same green at 45 %.
    const QColor a = on->grab().toImage().pixelColor(on->width() - 6, on->height() / 2);
    const QColor b = off->grab().toImage().pixelColor(off->width() - 6, off->height() / 2);
    QCOMPARE(a, QColor::fromRgb(0xFF15803D));
    QVERIFY(b != a);
    QTest::mouseClick(off, Qt::LeftButton);
    QTest::mouseClick(on, Qt::LeftButton);
    // The click on the disabled button comes first and must not count.
    QCOMPARE(saves, 1);
  }

  void paletteSwitchKeepsState() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit();
    auto* page = new KhungManHinh("Settings", field, {khung_man_hinh::nutKhung("Printers", [] {})});
    l->addWidget(page);
    QVERIFY(vpCuaSo(w, QSize(900, 500)));
    field->setText("Bàn 12 - ghi chú");
    // setText() leaves the cursor at the end, so position 3 would be lost if the switch filled the
    // field anew.
    field->setCursorPosition(3);
    const QColor before = page->grab().toImage().pixelColor(2, 300);
    PosMau::dat(BoMau::sangBo());
    // Lets the updates posted by the palette switch run before the state is read.
    QCoreApplication::processEvents();
    // The very same widget must still be there, not a copy with the same text.
    QCOMPARE(page->than(), field);
    QCOMPARE(field->text(), QString("Bàn 12 - ghi chú"));
    QCOMPARE(field->cursorPosition(), 3);
    QVERIFY(page->grab().toImage().pixelColor(2, 300) != before);
  }

  // A decoration drawn through its kept picture gives the pixels of drawing it directly, for each
  // kind (fill, gradient, border) one after another, and a half-pixel position draws directly.
  void decorationPictureMatchesDirectDrawing() {
    // The kinds differ from fill in one respect each, so a kept picture looked up by too few
    // properties would show the wrong one. fill comes again at the end, after the others had their
    // turn.
    QList<TrangTri> kinds;
    TrangTri fill;
    fill.nen = QColor(0x22, 0x88, 0xcc, 200);
    fill.bo = 12;
    TrangTri other = fill;
    other.nen = QColor(0xcc, 0x22, 0x44);
    TrangTri border = fill;
    border.vien = QColor(0xff, 0xff, 0xff, 90);
    border.doVien = 2;
    TrangTri gradient = fill;
    gradient.dai = PosMau::Dai{{{0, QColor(0x10, 0x20, 0x30)}, {1, QColor(0x90, 0xa0, 0xb0)}}};
    kinds << fill << other << border << gradient << fill;
    // The reference: the plain painter calls, with no kept picture in between.
    auto direct = [](const TrangTri& d, const QRectF& r, QPainter& q) {
      q.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(r, d.bo, d.bo);
      q.fillPath(path, d.dai ? QBrush(d.dai->tren(r)) : QBrush(d.nen));
      if (d.vien) {
        q.setPen(QPen(*d.vien, d.doVien));
        // A pen is centred on its line, so the rect is drawn in by half the width; a border of 2
        // then lies wholly inside r.
        q.drawRoundedRect(r.adjusted(d.doVien / 2, d.doVien / 2, -d.doVien / 2, -d.doVien / 2), d.bo, d.bo);
      }
    };
    // Gives the largest difference in one channel over all pixels, so a single wrong pixel is
    // enough to show. Both images must have the same size.
    auto khac = [](const QImage& a, const QImage& b) {
      int most = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
          const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
          most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                           std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
      return most;
    };
    // At 10.5 a kept picture would fall between pixels and blur, which is why that position has to
    // match the direct drawing too.
    for (const QPointF at : {QPointF(10, 6), QPointF(10.5, 6.5)})
      for (const TrangTri& d : kinds) {
        // want shares got's pixels only until the first fill, which gives each image its own.
        QImage got(160, 90, QImage::Format_ARGB32_Premultiplied), want = got;
        got.fill(QColor(0x30, 0x30, 0x30));
        want.fill(QColor(0x30, 0x30, 0x30));
        const QRectF r(at, QSizeF(120, 60));
        {
          // The painter's scope ends before the image is read, so all drawing is finished by then.
          QPainter q(&got);
          d.ve(q, r);
        }
        {
          QPainter q(&want);
          direct(d, r, q);
        }
        QVERIFY2(khac(got, want) <= 2, qPrintable(QString::number(khac(got, want))));
      }
  }

  // The card keeps its drawn decoration between paints: a palette switch or a new size draws
  // it again, exactly as a card made fresh in that palette and size.
  void glassCardRedrawsOnPaletteAndSize() {
    // Builds a new card in host, lays it out at the given size and returns its picture. The window
    // counts as shown, so layout and events run, but it does not appear on the screen.
    auto card = [](QWidget& host, QSize size) {
      auto* l = new QVBoxLayout(&host);
      l->setContentsMargins(0, 0, 0, 0);
      l->addWidget(nen_sang::theKinh(new QWidget(), [] { return PosMau::panel(); }, 18, QMargins(0, 0, 0, 14)));
      host.resize(size);
      host.setAttribute(Qt::WA_DontShowOnScreen);
      host.show();
      QCoreApplication::processEvents();
      return host.findChild<nen_sang::TheKinh*>()->grab().toImage();
    };
    QWidget a;
    const QImage dark = card(a, QSize(300, 200));
    PosMau::dat(BoMau::sangBo());
    QCoreApplication::processEvents();
    auto* theA = a.findChild<nen_sang::TheKinh*>();
    const QImage light = theA->grab().toImage();
    // Without this check, a card that ignored the switch could only be told by the comparison with
    // the fresh one.
    QVERIFY(light != dark);
    // A new host for each comparison, so that its card has no earlier drawing to keep.
    QWidget b;
    QCOMPARE(light, card(b, QSize(300, 200)));
    a.resize(340, 260);
    QCoreApplication::processEvents();
    QWidget c;
    // The card in a has now been through a switch and a resize, and must still match one that knew
    // neither.
    QCOMPARE(theA->grab().toImage(), card(c, QSize(340, 260)));
  }
};
VP_TEST(ElementsTest)
#include "elements_test.moc"
