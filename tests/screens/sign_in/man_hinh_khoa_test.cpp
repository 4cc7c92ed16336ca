/*
 * Drives the lock screen with scripted password checks and a hand-moved clock, then reads back its
 * message, its finished signal and its layout. Each test builds a fresh fixture whose callbacks
 * and failure counter are shared with the page, so changing a fixture field changes how the next
 * attempt is answered. The interface language is not part of that fixture: it is switched for the
 * whole process, so tests that change it end by going back to English.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "await_task.h"
#include "khong_cat.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "screens/kit/nen_sang.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "screens_fixture.h"
#include "services/chan_sai.h"
#include "test_registry.h"

namespace {
// Wraps a fixed answer in a coroutine that never suspends, to stand in for the page's asynchronous
// callbacks.
QCoro::Task<bool> traVe(bool v) { co_return v; }
}  // namespace

class ManHinhKhoaTest : public QObject {
  Q_OBJECT

  struct Trang {
    // Milliseconds, read by the counter through the lambda below; adding to it makes a wait pass
    // without sleeping.
    qint64 now = 1'000'000;
    // Declared before the window, so it is destroyed after the window and the page inside it. The
    // lambda holds this object's address.
    ChanSai chan{[this] { return now; }};
    bool coMatKhau = true;
    // Counts calls to the password checker, which tells a refused attempt from a wrong one.
    int soLanKiem = 0;
    QWidget window;
    ManHinhKhoa* page;
    Trang() {
      // Only " pass", with its leading blank, is accepted, so trimming the input would break the
      // unlock. The fixed time gives the 09:05 checked below.
      page = new ManHinhKhoa(
          "Cam Cashier", "demo · Q001", [this](QString pw) { ++soLanKiem; return traVe(pw == " pass"); },
          [this] { return traVe(coMatKhau); }, chan, &window, QDateTime(QDate(2026, 3, 4), QTime(9, 5)));
      page->resize(800, 700);
      vpCuaSo(window, QSize(800, 700));
    }
    // Waits for the attempt to finish, so callers can check the outcome on the next line.
    void go(const QString& pw) {
      page->findChild<QLineEdit*>("matKhau")->setText(pw);
      awaitTask(page->moKhoa());
    }
  };

 private slots:
  void initTestCase() { vpNapTaiNguyen(); }

  void unlockAndMessages() {
    Trang t;
    QSignalSpy done(t.page, &ManHinhKhoa::xong);
    QCOMPARE(t.page->findChild<QLabel*>("khoaLuc")->text(), QString("Locked at 09:05"));
    // Empty: nothing is tried.
    t.go("");
    QCOMPARE(t.soLanKiem, 0);
    QVERIFY(t.page->loi().isEmpty());
    // Blanks are a password like any other.
    t.go("pass");
    QCOMPARE(t.page->loi(), QString("Wrong password."));
    QVERIFY(t.page->findChild<QLineEdit*>("matKhau")->text().isEmpty());
    // The same wrong entry now gets a different message, because the second callback answers
    // false.
    t.coMatKhau = false;
    t.go("pass");
    QCOMPARE(t.page->loi(), QString("This device cannot check the password — use \"Sign in as another user\"."));
    // Escape (the back action) does not close it.
    QTest::keyClick(t.page, Qt::Key_Escape);
    QCOMPARE(done.count(), 0);
    t.go(" pass");
    QCOMPARE(done.count(), 1);
    // False reports an unlock; the button for another user sends true.
    QCOMPARE(done.at(0).at(0).toBool(), false);
  }

  // The lock screen's messages are the system's own: shown in the language in force and redrawn
  // on a switch.
  void messageFollowsTheLanguage() {
    Trang t;
    // Uses up the free failures, so the correct password that follows is met by the wait.
    for (int i = 0; i < ChanSai::kMienPhi; ++i) t.go("x");
    t.go(" pass");
    auto* label = t.page->findChild<QLabel*>("loi");
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Too many wrong passwords. Wait 30 seconds, then try again."));
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("lang.json"));
    awaitTask(NgonNgu::doi("vi", prefs));
    QCOMPARE(label->text(), QString("Sai mật khẩu quá nhiều lần. Chờ 30 giây rồi thử lại."));
    t.coMatKhau = false;
    // One hour, well past the wait, so "y" is really tried and its message replaces the slow-down.
    t.now += 60 * 60'000;
    t.go("y");
    // The dictionary is keyed by the English text.
    QCOMPARE(label->text(), NgonNgu::tuDien().value(
                                "This device cannot check the password — use \"Sign in as another user\"."));
    awaitTask(NgonNgu::doi("en", prefs));
    QCOMPARE(label->text(), QString("This device cannot check the password — use \"Sign in as another user\"."));
  }

  // The glass card has room for its shadow: the corners of its widget show the page, not a
  // square dark patch under the rounded card.
  void cardCornersShowThePage() {
    Trang t;
    t.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window));
    auto* card = t.page->findChild<nen_sang::TheKinh*>();
    QVERIFY(card);
    const QImage shot = t.window.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // Turns window coordinates into image pixels: at a ratio of 2, point (3, 3) reads pixel (6,
    // 6).
    const auto at = [&](QPoint p) { return shot.pixelColor((QPointF(p) * dpr).toPoint()); };
    const QColor page = at(QPoint(3, 3));
    const QRect r(card->mapTo(&t.window, QPoint(0, 0)), card->size());
    for (const QPoint corner : {r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1),
                                r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1)}) {
      const QColor c = at(corner);
      // Sums the three channel differences, so 4 in each of red, green and blue gives 12 and still
      // passes.
      const int diff = std::abs(c.red() - page.red()) + std::abs(c.green() - page.green()) +
                       std::abs(c.blue() - page.blue());
      QVERIFY2(diff <= 12, qPrintable(QStringLiteral("corner %1,%2 differs by %3").arg(corner.x()).arg(corner.y()).arg(diff)));
    }
  }

  // A message under the password moves nothing on the card: the field and the unlock button
  // stay under the finger whichever message shows, in either language.
  void messagesMoveNothing_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void messagesMoveNothing() {
    QFETCH(QString, lang);
    QTemporaryDir dir;
    PrefStore prefs(dir.filePath("lang.json"));
    awaitTask(NgonNgu::doi(lang, prefs));
    Trang t;
    QWidget* o = t.page->findChild<QLineEdit*>("matKhau");
    QWidget* nut = t.page->findChild<QWidget*>("nutMoKhoa");
    vpChoYen(t.page);
    const QPoint oTai = o->mapTo(&t.window, QPoint(0, 0)), nutTai = nut->mapTo(&t.window, QPoint(0, 0));
    // Compares with positions taken before any message was shown.
    auto giuNguyen = [&] {
      vpChoYen(t.page);
      QCOMPARE(o->mapTo(&t.window, QPoint(0, 0)), oTai);
      QCOMPARE(nut->mapTo(&t.window, QPoint(0, 0)), nutTai);
      auto* label = t.page->findChild<QLabel*>("loi");
      // A label squeezed to keep the card still would cut its wrapped text, which positions alone
      // would not reveal.
      if (label->isVisible()) QVERIFY(label->height() >= label->heightForWidth(label->width()));
    };
    t.go("pass");  // "Wrong password."
    giuNguyen();
    t.coMatKhau = false;
    t.go("pass");  // the longer one
    giuNguyen();
    t.coMatKhau = true;
    // The first wrong entry above already counts, so the wait may begin before this loop ends; the
    // last attempt meets it either way.
    for (int i = 0; i < ChanSai::kMienPhi; ++i) t.go("x");
    t.go(" pass");  // the slow-down
    // Holds in the Vietnamese run too: loi() gives the English source text, while the label shows
    // the translation.
    QVERIFY(t.page->loi().startsWith("Too many"));
    giuNguyen();
    awaitTask(NgonNgu::doi("en", prefs));
  }

  void anotherUser() {
    Trang t;
    QSignalSpy done(t.page, &ManHinhKhoa::xong);
    t.page->findChild<QPushButton*>("nutKhacNguoi")->click();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), true);
  }

  void slowsDownRepeatedFailures() {
    Trang t;
    for (int i = 0; i < ChanSai::kMienPhi; ++i) t.go("x");
    QCOMPARE(t.soLanKiem, ChanSai::kMienPhi);
    t.go(" pass");
    QCOMPARE(t.soLanKiem, ChanSai::kMienPhi);  // not even tried
    QCOMPARE(t.page->loi(), QString("Too many wrong passwords. Wait 30 seconds, then try again."));
    // 10 of the 30 seconds pass, leaving the 20 in the message.
    t.now += 10'000;
    t.go(" pass");
    QVERIFY(t.page->loi().endsWith("Wait 20 seconds, then try again."));
    // The wait grows with every further failure and resets on success.
    t.now += 20'000;
    // 10 + 20 seconds have passed, so this entry is tried; its failure doubles the first wait.
    t.go("x");
    QCOMPARE(t.chan.conCho(), 2 * ChanSai::kChoDauMs);
    // Moves exactly to the end of the wait, where an attempt is already allowed.
    t.now += 2 * ChanSai::kChoDauMs;
    QSignalSpy done(t.page, &ManHinhKhoa::xong);
    t.go(" pass");
    QCOMPARE(done.count(), 1);
    QCOMPARE(t.chan.soLanSai(), 0);
    QCOMPARE(t.chan.conCho(), 0);
  }
};
VP_TEST(ManHinhKhoaTest)

#include "man_hinh_khoa_test.moc"
