/*
 * These tests run the application's root widget inside a plain host: a replaceable factory
 * supplies its screen, and a counter and the session feed the key that names one build of it. The
 * factory, theme and session pointer are shared by the whole process, so cleanup resets the first
 * two and the session test clears the third. The last test builds the palette and style sheet
 * straight from the current theme.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "main.h"
#include "base/notifier.h"
#include "pos_app.h"
#include "base/pref_store.h"
#include "services/session.h"
#include "screens/kit/theme.h"
#include "await_task.h"
#include "temp_app_data.h"
#include "test_registry.h"
#include "services/toan_cuc.h"

class PosAppTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    PosApp::setScreenFactory(nullptr);
    PosMau::dat(BoMau::toi());
  }

  void rebuildDiscardsPaletteKeeps() {
    PosApp::setScreenFactory([](QWidget* parent) { return new QLineEdit(parent); });
    QWidget host;
    PosApp* root = PosApp::chay(&host);
    auto* first = qobject_cast<QLineEdit*>(root->screen());
    QVERIFY(first);
    first->setText("typed");
    const QString key = root->identityKey();
    QVERIFY(key.startsWith("root-"));

    // A palette change redraws in the new colours and keeps the screen and its text.
    PosMau::dat(BoMau::sangBo());
    QCOMPARE(root->screen(), first);
    QCOMPARE(first->text(), QString("typed"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), PosMau::bg());
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor::fromRgb(0xFF2A65F5));

    // Raising the counter starts the screens from nothing.
    QPointer<QLineEdit> old(first);
    // The QPointer turns null when the old screen is destroyed. That may need the event loop,
    // hence the waiting check at the end; the new screen and key must be there as soon as raise
    // returns.
    app::rootRebuild().raise();
    QVERIFY(root->screen() != first);
    QVERIFY(root->identityKey() != key);
    QTRY_VERIFY(old.isNull());
  }

  void identityKeyFollowsSession() {
    TempAppData data;
    {
      // The block closes the file, which flushes it, before PrefStore gets its path.
      QFile f(data.root() + "/prefs.json");
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(R"({"user_id":7,"business_id":3})");
    }
    PrefStore prefs(data.root() + "/prefs.json");
    Session s(prefs);
    awaitTask(s.load());
    app::datSession(&s);
    QWidget host;
    PosApp* root = PosApp::chay(&host);
    const QString counter = QString::number(app::rootRebuild().value());
    QCOMPARE(root->identityKey(), "root-111c309fc0cfd2b7-" + counter);
    // The application was given the address of a local, so it has to be cleared before s goes out
    // of scope.
    app::datSession(nullptr);
    delete root;
  }

  void themeTable_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QColor>("highlightText");
    QTest::addColumn<QColor>("window");
    QTest::newRow("dark") << "toi" << QColor(Qt::black) << QColor::fromRgb(0xFF0F1A30);
    QTest::newRow("graphite") << "thanchi" << QColor(Qt::black) << QColor::fromRgb(0xFF131418);
    QTest::newRow("light") << "sang" << QColor(Qt::white) << QColor::fromRgb(0xFFDCE6FB);
  }
  void themeTable() {
    QFETCH(QString, code);
    QFETCH(QColor, highlightText);
    QFETCH(QColor, window);
    PosMau::datTheoMa(code);
    const QPalette p = PosApp::buildPalette();
    QCOMPARE(p.color(QPalette::HighlightedText), highlightText);
    QCOMPARE(p.color(QPalette::Window), window);
    QVERIFY(PosApp::buildStyleSheet().contains("BeVietnamPro"));
  }
};
VP_TEST(PosAppTest)
#include "pos_app_test.moc"
