// The quick-add product form against the devserver: the preset category found ignoring case and
// the first unit, "Save & add another" keeping its choices and clearing the texts, the body sent
// in order, the local rows written at once, the close icon returning the last saved name, a
// stopped item not written, a service without unit and printer, a refusal keeping the inputs,
// and the save buttons inert while a save runs (one product, not two).
#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "dev_server_test.h"
#include "khong_cat.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/quick_add/mbh_them.h"
#include "screens/quick_add/them_mon.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

namespace them_mon_thu {

class ThemMonTest : public DevServerTest {
  Q_OBJECT

  QTemporaryDir dir;
  std::shared_ptr<AppDb> db;
  std::unique_ptr<QWidget> win;
  QString file;

  KhungThem* form() {
    KhungThem* k = nullptr;
    for (int i = 0; i < 300 && !k; ++i) {
      k = win->findChild<KhungThem*>("formMon");
      if (!k) QTest::qWait(10);
    }
    return k;
  }
  static void go(KhungThem* k, const char* name, const QString& text) { k->findChild<QLineEdit*>(name)->setText(text); }
  static void bam(KhungThem* k, const char* name) {
    auto* n = k->findChild<NutThem*>(name);
    QVERIFY2(n, name);
    QTest::mouseClick(n->nut(), Qt::LeftButton);
  }
  QStringList sanPham() const { return dbt::rows(file, "SELECT name || '|' || category_name FROM products ORDER BY name"); }

 private slots:
  void initTestCase() {
    DevServerTest::initTestCase();
    vpNapTaiNguyen();
  }
  void init() {
    DevServerTest::init();
    khach->dangNhap();
    file = dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + ".sqlite");
    db = AppDb::overFile(file);
    awaitTask(db->setSetting("-", "-"));  // the file and its tables exist from the start
    app::setDb(db);
    app::datApi(&khach->api);
    win = std::make_unique<QWidget>();
    vpCuaSo(*win);
  }
  void cleanup() {
    vpDongHopMo();
    win.reset();
    app::datApi(nullptr);
    app::setDb(nullptr);
    awaitTask(db->close());
    DevServerTest::cleanup();
  }

  void saveAndAddAnotherThenCloseIcon() {
    auto job = mbh_them::themMonMbh(win.get(), false, {"Bar", "Kitchen"}, QString("coffee"));
    KhungThem* k = form();
    QVERIFY(k);
    QCOMPARE(k->findChild<QComboBox*>("nhomMon")->currentText(), QString("Coffee"));
    QCOMPARE(k->findChild<QComboBox*>("donViMon")->currentText(), QString("cup"));
    k->findChild<QComboBox*>("mayInMon")->setCurrentIndex(1);
    emit k->findChild<QComboBox*>("mayInMon")->activated(1);
    // The name before the price.
    go(k, "giaMon", ".");
    bam(k, "luuMon");
    QCOMPARE(k->loi(), std::optional<QString>("Enter a name first."));
    go(k, "tenMon", " Flat white ");
    bam(k, "luuMon");
    QCOMPARE(k->loi(), std::optional<QString>("Enter a price — a number, for example 2.50."));
    go(k, "giaMon", "3.");
    bam(k, "luuTiepMon");
    QTRY_VERIFY(k->ghiChu());
    QCOMPARE(*k->ghiChu(), QString("Saved \"Flat white\". Enter the next one."));
    QCOMPARE(k->findChild<QLineEdit*>("tenMon")->text(), QString());
    QCOMPARE(k->findChild<QLineEdit*>("giaMon")->text(), QString());
    // The body in order; the local rows at once.
    const QList<Json> sent = dev->postedTo("/api/v1/products");
    QCOMPARE(sent.size(), 1);
    QStringList keys;
    for (const auto& [key, value] : sent[0].items()) keys << QString::fromStdString(key);
    QCOMPARE(keys, (QStringList{"name", "price", "category_id", "unit_id", "is_service", "printer_name", "is_inactive", "not_for_selling",
                                "req_id"}));
    QCOMPARE(sent[0]["printer_name"], "Bar");
    QCOMPARE(sanPham(), QStringList{"Flat white|Coffee"});
    // The next one keeps the category, unit and printer.
    go(k, "tenMon", "Mocha");
    go(k, "giaMon", "4");
    bam(k, "luuTiepMon");
    QTRY_COMPARE(dev->postedTo("/api/v1/products").size(), 2);
    const Json second = dev->postedTo("/api/v1/products")[1];
    QCOMPARE(second["category_id"], sent[0]["category_id"]);
    QCOMPARE(second["unit_id"], sent[0]["unit_id"]);
    QCOMPARE(second["printer_name"], "Bar");
    QTRY_VERIFY(k->ghiChu() && k->ghiChu()->contains("Mocha"));
    // The close icon returns the last saved name, as "Close" does.
    QTest::mouseClick(k->findChild<NutBam*>("dongThem"), Qt::LeftButton);
    const std::optional<QString> ten = awaitTask(std::move(job));
    QCOMPARE(ten, std::optional<QString>("Mocha"));
  }

  // The form grows with what it shows: a new category typed in brings its field and its note,
  // and nothing is cut or scrolled away; the one-field category form shows its help whole.
  void formsShowAllTheyHold() {
    auto job = mbh_them::themMonMbh(win.get(), false, {"Bar"}, QString("coffee"));
    KhungThem* k = form();
    QVERIFY(k);
    QTRY_VERIFY2(k->isVisible() && vpBiCat(k).isEmpty(), qPrintable(vpBiCat(k).join('\n')));
    const int cao = k->height();
    QTest::mouseClick(k->findChild<NutBam*>("doiNhom"), Qt::LeftButton);
    QVERIFY(k->findChild<QLineEdit*>("nhomMoi")->isVisible());
    QTRY_VERIFY(k->height() > cao);
    auto* cuon = k->findChild<QScrollArea*>("cuonThem");
    QTRY_VERIFY2(vpBiCat(k).isEmpty(), qPrintable(vpBiCat(k).join('\n')));
    QCOMPARE(cuon->verticalScrollBar()->maximum(), 0);
    QVERIFY(k->findChild<QWidget*>("goiYNhomMoi")->isVisible());
    vpDongHopMo();
    awaitTask(std::move(job));

    auto nhom = mbh_them::themNhomMonMbh(win.get());
    KhungThem* f = nullptr;
    for (int i = 0; i < 300 && !f; ++i) {
      f = win->findChild<KhungThem*>("formMotO");
      if (!f) QTest::qWait(10);
    }
    QVERIFY(f);
    QTRY_VERIFY(f->isVisible());
    auto* cuonNhom = f->findChild<QScrollArea*>("cuonThem");
    QTRY_COMPARE(cuonNhom->verticalScrollBar()->maximum(), 0);
    QTRY_VERIFY2(vpBiCat(f).isEmpty(), qPrintable(vpBiCat(f).join('\n')));
    vpDongHopMo();
    awaitTask(std::move(nhom));
  }

  // The mouse wheel over the form scrolls it and leaves the unit as chosen; a drop-down with the
  // focus takes the wheel.
  void wheelChangesNoChoiceWithoutFocus() {
    auto job = mbh_them::themMonMbh(win.get(), false, {}, QString("coffee"));
    KhungThem* k = form();
    QVERIFY(k);
    auto* donVi = k->findChild<QComboBox*>("donViMon");
    QTRY_VERIFY(donVi->isVisible());
    QVERIFY(!donVi->hasFocus());
    const int truoc = donVi->currentIndex();
    const QPoint giua = donVi->rect().center();
    QWheelEvent xuong(giua, donVi->mapToGlobal(giua), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(donVi, &xuong);
    QCOMPARE(donVi->currentIndex(), truoc);
    donVi->setFocus();
    QTRY_VERIFY(donVi->hasFocus());
    QWheelEvent lai(giua, donVi->mapToGlobal(giua), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(donVi, &lai);
    QVERIFY(donVi->currentIndex() != truoc);
    vpDongHopMo();
    awaitTask(std::move(job));
  }

  void stoppedServiceAndRefusal() {
    // A stopped service: created, not written locally; no unit or printer rows or keys.
    auto job = mbh_them::themMonMbh(win.get(), true, {}, std::nullopt);
    KhungThem* k = form();
    QVERIFY(k);
    QVERIFY(!k->findChild<QComboBox*>("donViMon"));
    QVERIFY(!k->findChild<QComboBox*>("mayInMon"));
    go(k, "tenMon", "Massage");
    go(k, "giaMon", "20");
    k->findChild<QWidget*>("dungMon")->findChild<QCheckBox*>()->setChecked(true);
    // A refusal keeps every input.
    dev->reply("/api/v1/products", 422, Json{{"success", false}, {"message", "No."}}, 1);
    bam(k, "luuMon");
    QTRY_VERIFY(k->loi());
    QVERIFY(!k->ban());
    QCOMPARE(k->findChild<QLineEdit*>("tenMon")->text(), QString("Massage"));
    bam(k, "luuMon");
    const std::optional<QString> ten = awaitTask(std::move(job));
    QCOMPARE(ten, std::optional<QString>("Massage"));
    const Json sent = dev->postedTo("/api/v1/products").last();
    QCOMPARE(sent["is_service"], true);
    QCOMPARE(sent["is_inactive"], true);
    QVERIFY(!sent.contains("unit_id") && !sent.contains("printer_name"));
    QCOMPARE(sanPham(), QStringList{});
  }

  void buttonsInertWhileSaving() {
    auto job = mbh_them::themMonMbh(win.get(), false, {}, std::nullopt);
    KhungThem* k = form();
    QVERIFY(k);
    go(k, "tenMon", "Once");
    go(k, "giaMon", "1");
    dev->slow("/api/v1/products", 400, 1);
    bam(k, "luuTiepMon");
    QTRY_VERIFY(k->ban());
    bam(k, "luuMon");
    bam(k, "luuTiepMon");
    QTRY_VERIFY(!k->ban());
    QCOMPARE(dev->postedTo("/api/v1/products").size(), 1);
    mo_nhanh::dong(k);
    awaitTask(std::move(job));
  }
};
VP_TEST(ThemMonTest)
}  // namespace them_mon_thu

#include "them_mon_test.moc"
