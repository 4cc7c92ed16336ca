#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "await_task.h"
#include "i18n/ngon_ngu.h"
#include "khong_cat.h"
#include "screens/kit/text.h"
#include "base/pref_store.h"
#include "test_registry.h"
#include "thoi_gian_cpu.h"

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

  // Narrower than its text, a shrinking text is drawn whole in a smaller font; an eliding one is
  // cut with an ellipsis; with room enough both are drawn as they are.
  void shrinkToFitDrawsTheWholeText() {
    Text t("Change Table");
    t.setCo(13);
    const int rong = t.sizeHint().width();
    for (const auto tran : {Text::Tran::Thu, Text::Tran::BaCham}) {
      t.setTran(tran);
      t.resize(rong * 3 / 4, t.sizeHint().height());
      ChuDaVe hep(t.size());
      t.render(&hep);
      QCOMPARE(hep.coChu("Change Table"), tran == Text::Tran::Thu);
      QCOMPARE(hep.biCat("Change Table"), tran == Text::Tran::BaCham);
      if (tran == Text::Tran::Thu) {
        QVERIFY(hep.ds.last().font.pixelSize() < 13);
        QVERIFY(t.fontVe().pixelSize() < 13);
      }
      t.resize(rong + 4, t.sizeHint().height());
      ChuDaVe rongRai(t.size());
      t.render(&rongRai);
      QVERIFY(rongRai.coChu("Change Table"));
      QCOMPARE(rongRai.ds.last().font.pixelSize(), 13);
    }
  }

  // The measures are kept between a layout's many questions and follow every change they
  // depend on: each agrees with a new element of the same settings.
  void measuresFollowChanges() {
    Text t("Close");
    t.setXuongDong(true);
    int soDong = 0;
    const auto same = [&](int width) {
      Text fresh(t.text());
      fresh.setFont(t.font());
      fresh.setXuongDong(true);
      fresh.setSoDong(soDong);
      return t.sizeHint() == fresh.sizeHint() && t.heightForWidth(width) == fresh.heightForWidth(width);
    };
    QVERIFY(same(40));
    t.setText("Sign in as another user, then close the shift");
    QVERIFY(same(40));
    QVERIFY(same(400));
    t.setCo(31);
    QVERIFY(same(40));
    t.setDam(QFont::Bold);
    QVERIFY(same(120));
    t.setSoDong(soDong = 2);
    QVERIFY(same(40));
    const int hai = t.heightForWidth(90), rong = t.sizeHint().width();
    t.setText("Close");
    t.setSoDong(soDong = 0);
    const int closeEn = t.sizeHint().width();
    doi("vi");
    QCOMPARE(t.hienThi(), QString("Đóng"));
    QVERIFY(t.sizeHint().width() != closeEn);
    QVERIFY(same(40));
    doi("en");
    QCOMPARE(t.sizeHint().width(), closeEn);
    t.setText("Sign in as another user, then close the shift");
    t.setSoDong(soDong = 2);
    QCOMPARE(t.heightForWidth(90), hai);
    QCOMPARE(t.sizeHint().width(), rong);
  }

  // A layout asks the same measures many times, at up to three widths in turn: they are worked
  // out once.
  void measuresWorkedOutOnce_data() {
    QTest::addColumn<int>("widths");
    QTest::newRow("two widths") << 2;
    QTest::newRow("three widths") << 3;
  }
  void measuresWorkedOutOnce() {
    QFETCH(int, widths);
    QString para;
    for (int i = 0; i < 40; ++i) para += QStringLiteral("Phở bò tái chín, bánh mì và cà phê sữa đá %1. ").arg(i);
    Text t(para);
    t.setXuongDong(true);
    qint64 t0 = nsCpuLuong();
    for (int w = 200; w < 210; ++w) {
      Text fresh(para);
      fresh.setXuongDong(true);
      (void)fresh.heightForWidth(w);
      (void)fresh.sizeHint();
    }
    const qint64 ten = nsCpuLuong() - t0;  // ten new elements, measured once each
    t0 = nsCpuLuong();
    for (int i = 0; i < 2000; ++i) {
      (void)t.heightForWidth(200 + i % widths);
      (void)t.sizeHint();
    }
    const qint64 again = nsCpuLuong() - t0;
    QVERIFY2(again < 20 * ten, qPrintable(QStringLiteral("2,000 asks %1 ms, 10 new %2 ms").arg(again / 1e6).arg(ten / 1e6)));
  }
};
VP_TEST(TextTest)
#include "text_test.moc"
