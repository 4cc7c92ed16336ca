// The alert sound: at most once per 2.5 s, and the system alert when the chime cannot play.
#include <QTemporaryDir>
#include <QTest>

#include "platform/am_bao.h"
#include "platform/am_thanh.h"
#include "test_registry.h"

class AmBaoTest : public QObject {
  Q_OBJECT
  qint64 now_ = 1'000'000;
  int chuong_ = 0;
  int heThong_ = 0;

 private slots:
  void init() {
    AmBao::quen();
    AmBao::dongHo = [this] { return now_; };
    AmBao::heThong = [this] { ++heThong_; };
    chuong_ = heThong_ = 0;
  }
  void cleanup() {
    AmBao::dongHo = {};
    AmBao::phat = {};
    AmBao::heThong = {};
    am_thanh::setFile({});
    AmBao::quen();
  }

  void onceWithinTheGap() {
    AmBao::phat = [this] {
      ++chuong_;
      return true;
    };
    AmBao::keu();
    now_ += 400;
    AmBao::keu();
    now_ += 500;
    AmBao::keu();
    QCOMPARE(chuong_, 1);
    now_ += 2600 - 900;  // 2.6 s after the first
    AmBao::keu();
    QCOMPARE(chuong_, 2);
    QCOMPARE(heThong_, 0);
  }

  void missingChimeSoundsTheSystemAlert() {
    QTemporaryDir dir;
    am_thanh::setFile((dir.path() + "/chuong.wav").toStdString());  // not there
    QVERIFY(!am_thanh::phatChuong());
    AmBao::keu();
    now_ += 1000;
    AmBao::keu();  // dropped
    now_ += 2000;
    AmBao::keu();
    QCOMPARE(heThong_, 2);
  }
};
VP_TEST(AmBaoTest)

#include "am_bao_test.moc"
