#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "await_task.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "screens_fixture.h"
#include "services/chan_sai.h"
#include "test_registry.h"

namespace {
QCoro::Task<bool> traVe(bool v) { co_return v; }
}  // namespace

class ManHinhKhoaTest : public QObject {
  Q_OBJECT

  struct Trang {
    qint64 now = 1'000'000;
    ChanSai chan{[this] { return now; }};
    bool coMatKhau = true;
    int soLanKiem = 0;
    QWidget window;
    ManHinhKhoa* page;
    Trang() {
      page = new ManHinhKhoa(
          "Cam Cashier", "demo · Q001", [this](QString pw) { ++soLanKiem; return traVe(pw == " pass"); },
          [this] { return traVe(coMatKhau); }, chan, &window, QDateTime(QDate(2026, 3, 4), QTime(9, 5)));
      page->resize(800, 700);
      vpCuaSo(window, QSize(800, 700));
    }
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
    t.coMatKhau = false;
    t.go("pass");
    QCOMPARE(t.page->loi(), QString("This device cannot check the password — use \"Sign in as another user\"."));
    // Escape (the back action) does not close it.
    QTest::keyClick(t.page, Qt::Key_Escape);
    QCOMPARE(done.count(), 0);
    t.go(" pass");
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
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
    t.now += 10'000;
    t.go(" pass");
    QVERIFY(t.page->loi().endsWith("Wait 20 seconds, then try again."));
    // The wait grows with every further failure and resets on success.
    t.now += 20'000;
    t.go("x");
    QCOMPARE(t.chan.conCho(), 2 * ChanSai::kChoDauMs);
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
