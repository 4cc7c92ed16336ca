// The equipment dialogs of the quick-access launcher show all they hold, in both languages and the
// three palettes: the pole display's drop-down and "Test", the printer-sharing note; a change
// inside a dialog the cashier touched ("Use default" bringing its note) keeps the dialog's top
// where it was. Their pictures go to VP_SHOT_DIR (man_hinh_gia-*.png, chia_may_in-*.png).
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/pref_store.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "khong_cat.h"
#include "pos_app.h"
#include "print/chia_may_in.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/theme.h"
#include "screens/thiet_bi/mbh_thiet_bi.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

class MbhThietBiTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::shared_ptr<AppDb> db_;
  QWidget win_;

  QWidget* hop(const char* loai) {
    for (QWidget* l : mo_nhanh::hopDangMo(&win_))
      if (auto* lop = qobject_cast<mo_nhanh::LopHop*>(l); lop && lop->noiDung() &&
                                                            lop->noiDung()->property("vpHop").toString() == QLatin1String(loai))
        return lop->noiDung();
    return nullptr;
  }

 private slots:
  void initTestCase() {
    vpNapTaiNguyen();
    vpCuaSo(win_, QSize(1280, 800));
    db_ = AppDb::overFile(dir_.path() + QStringLiteral("/thiet_bi.sqlite"));
    app::setDb(db_);
  }
  void cleanupTestCase() {
    app::setDb(nullptr);
    awaitTask(db_->close());
    db_.reset();
  }
  void cleanup() {
    vpDongHopMo();
    qApp->setStyleSheet(QString());
    PosMau::dat(BoMau::toi());
  }

  void nothingCut_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("lang");
    for (const char* p : {"toi", "sang", "thanchi"})
      for (const char* l : {"en", "vi"}) QTest::newRow(qPrintable(QString("%1-%2").arg(p, l))) << p << l;
  }
  void nothingCut() {
    QFETCH(QString, palette);
    QFETCH(QString, lang);
    PosMau::datTheoMa(palette);
    qApp->setPalette(PosApp::buildPalette());
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    PrefStore prefs(dir_.filePath("p.json"));
    awaitTask(NgonNgu::doi(lang, prefs));

    auto tb = mbh_thiet_bi::thietBiNgoaiMbh(&win_, [] { return QStringList{"COM3", "COM10"}; });
    QTRY_VERIFY(win_.findChild<QComboBox*>("oCong"));
    QWidget* shell = hop("thietBi");
    QVERIFY(shell);
    QTRY_VERIFY2(vpBiCat(shell).isEmpty(), qPrintable(vpBiCat(shell).join('\n')));
    vpChoYen(shell);
    QVERIFY2(vpBiCat(shell).isEmpty(), qPrintable(vpBiCat(shell).join('\n')));
    // "Use default" brings its note under the drop-down: the dialog grows downwards, its top
    // and the row tapped stay where they were.
    const int top = shell->mapTo(&win_, QPoint(0, 0)).y();
    NutBam* macDinh = win_.findChild<NutBam*>("Use default");
    const int hangY = macDinh->mapTo(&win_, QPoint(0, 0)).y();
    QTest::mouseClick(macDinh, Qt::LeftButton, {}, macDinh->rect().center());
    QTRY_VERIFY(win_.findChild<NutBam*>("Use default") && win_.findChild<NutBam*>("Use default")->property("vpChon").toBool());
    QTRY_VERIFY2(vpBiCat(shell).isEmpty(), qPrintable(vpBiCat(shell).join('\n')));
    vpChoYen(shell);
    QCOMPARE(shell->mapTo(&win_, QPoint(0, 0)).y(), top);
    QCOMPARE(win_.findChild<NutBam*>("Use default")->mapTo(&win_, QPoint(0, 0)).y(), hangY);
    QVERIFY(shell->grab().save(vpThuMucAnh() + "/man_hinh_gia-" + palette + "-" + lang + ".png"));
    vpDongHopMo();
    awaitTask(std::move(tb));

    ChiaMayIn::PhuThuoc p;
    p.db = [this] { return db_; };
    p.diaChiNghe = QHostAddress::LocalHost;
    p.cong = 0;
    p.diaChiLan = [] { return std::optional<QString>("192.168.1.20"); };
    ChiaMayIn relay(std::move(p));
    auto chia = mbh_thiet_bi::chiaMayInMbh(&win_, &relay);
    QTRY_VERIFY(hop("chiaMayIn"));
    QWidget* chiaShell = hop("chiaMayIn");
    QTRY_VERIFY(chiaShell->findChild<QWidget*>("diaChi"));
    QTRY_VERIFY2(vpBiCat(chiaShell).isEmpty(), qPrintable(vpBiCat(chiaShell).join('\n')));
    // The note's rows are shown a moment after they are made: judged once they are in place.
    vpChoYen(chiaShell);
    QVERIFY2(vpBiCat(chiaShell).isEmpty(), qPrintable(vpBiCat(chiaShell).join('\n')));
    QVERIFY(chiaShell->grab().save(vpThuMucAnh() + "/chia_may_in-" + palette + "-" + lang + ".png"));
    vpDongHopMo();
    awaitTask(std::move(chia));
    awaitTask(NgonNgu::doi("en", prefs));
  }
};
VP_TEST(MbhThietBiTest)
#include "mbh_thiet_bi_test.moc"
