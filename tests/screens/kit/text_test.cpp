#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "await_task.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/text.h"
#include "base/pref_store.h"
#include "test_registry.h"

namespace {
// A widget that draws a translated text itself and counts its paints.
class TuVe : public QWidget {
 public:
  int paints = 0;
  QString drawn;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    drawn = NgonNgu::dich("Invoice");
    QPainter(this).drawText(rect(), drawn);
  }
};
}  // namespace

class TextTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

  void doi(const QString& code) {
    PrefStore prefs(dir_.filePath("p.json"));
    awaitTask(NgonNgu::doi(code, prefs));
  }

 private slots:
  void cleanup() { doi("en"); }

  void switchRedrawsShownScreen() {
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    auto* close = new Text("Close");
    auto* span = Text::span("<b>Close</b>");
    auto* own = new TuVe();
    own->setMinimumSize(100, 30);
    l->addWidget(close);
    l->addWidget(span);
    l->addWidget(own);
    w.resize(300, 200);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(own->paints > 0);
    const QImage before = close->grab().toImage();
    const int paints = own->paints;
    const int widthEn = close->sizeHint().width();
    doi("vi");
    // Marked for redrawing at once: the next paint shows Vietnamese without any other change.
    QTRY_VERIFY(own->paints > paints);
    QCOMPARE(own->drawn, QString("Hoá đơn"));
    QCOMPARE(close->hienThi(), QString("Đóng"));
    QCOMPARE(span->hienThi(), QString("<b>Close</b>"));  // a span is not translated
    QVERIFY(close->sizeHint().width() != widthEn);
    QVERIFY(close->grab().toImage() != before);
    // Switching to the language in force draws nothing again.
    QCoreApplication::processEvents();
    const int settled = own->paints;
    doi("vi");
    QCoreApplication::processEvents();
    QCOMPARE(own->paints, settled);
  }

  void sizeSurvivesAppStyleSheet() {
    qApp->setStyleSheet("* { font-family: \"BeVietnamPro\"; }");
    QWidget w;
    auto* l = new QVBoxLayout(&w);
    auto* t = new Text("Close");
    t->setCo(30);
    t->setDam(QFont::Bold);
    l->addWidget(t);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(t->font().pixelSize(), 30);
    QCOMPARE(t->font().weight(), QFont::Bold);
    qApp->setStyleSheet(QString());
  }

  void overflowAndLines() {
    auto* t = new Text("Invoice\nNo.\nZebra");
    QScopedPointer<Text> keep(t);
    t->setSoDong(2);
    const QFontMetrics fm(t->font());
    QCOMPARE(t->sizeHint().height(), 2 * fm.lineSpacing());
    t->setSoDong(0);
    QCOMPARE(t->sizeHint().height(), 3 * fm.lineSpacing());
    // Without an overflow rule the text is never laid out narrower than itself.
    t->setText("Sign in as another user");
    QCOMPARE(t->minimumSizeHint().width(), t->sizeHint().width());
    t->setTran(Text::Tran::BaCham);
    QVERIFY(t->minimumSizeHint().width() < t->sizeHint().width());
    // Wrapping asks for more height when narrow.
    t->setXuongDong(true);
    QVERIFY(t->heightForWidth(60) > t->heightForWidth(1000));
  }

  // The lines and sizes a text keeps follow every change they were worked out from.
  void keptLinesFollowChanges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("change");
    QTest::newRow("text") << "Sign in as another user" << 0;
    QTest::newRow("font") << "Sign in as another user" << 1;
    QTest::newRow("line limit") << "Sign in as another user" << 2;
    QTest::newRow("language") << "Invoice" << 3;
  }
  void keptLinesFollowChanges() {
    QFETCH(QString, text);
    QFETCH(int, change);
    const int w = 90;
    Text kept(text);
    kept.setXuongDong(true);
    const int hBefore = kept.heightForWidth(w);
    const QSize sBefore = kept.sizeHint();
    kept.heightForWidth(w + 7);
    const auto apply = [&](Text& t) {
      if (change == 0) t.setText(text + " of this store now");
      if (change == 1) t.setCo(30);
      if (change == 2) t.setSoDong(1);
    };
    apply(kept);
    if (change == 3) doi("vi");
    Text fresh(change == 0 ? text + " of this store now" : text);
    fresh.setXuongDong(true);
    if (change != 0) apply(fresh);
    QCOMPARE(kept.heightForWidth(w), fresh.heightForWidth(w));
    QCOMPARE(kept.sizeHint(), fresh.sizeHint());
    QVERIFY(kept.heightForWidth(w) != hBefore || kept.sizeHint() != sBefore);
  }
};
VP_TEST(TextTest)
#include "text_test.moc"
