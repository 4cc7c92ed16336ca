// The template designer as a user works it: typing keeps the field and its cursor while the
// preview follows, hiding, "Columns…", the logo, the library bar and its dialogs, the one test
// print at a time, Save and Close; the preview's views; and a gallery of the designer in both
// palettes and languages (mau_hoa_don-*.png under VP_SHOT_DIR).
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include "await_task.h"
#include "base/pref_store.h"
#include "i18n/ngon_ngu.h"
#include "khong_cat.h"
#include "platform/chon_tep.h"
#include "pos_app.h"
#include "print/anh_logo.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/mau_hoa_don/phan_tu_mau.h"
#include "screens/mau_hoa_don/thiet_ke_hoa_don.h"
#include "screens/mau_hoa_don/trinh_sua_mau_hoa_don.h"
#include "screens/mau_hoa_don/xem_truoc.h"
#include "screens_fixture.h"
#include "test_registry.h"

using namespace mau_hoa_don;

namespace {

ThuVienMau thuVienThu(int n) {
  ThuVienMau tv;
  for (int i = 1; i <= n; ++i) {
    MauHoaDon m = MauHoaDon::macDinh();
    m.id = "m" + QString::number(i);
    m.ten = "Template " + QString::number(i);
    tv.ds << m;
  }
  tv.dung = "m1";
  return tv;
}

QString pngLogo(const QString& path) {
  QImage img(120, 60, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int x = 10; x < 110; ++x)
    for (int y = 10; y < 50; ++y) img.setPixel(x, y, qRgb(20, 20, 20));
  img.save(path, "PNG");
  return path;
}

void nhanVao(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// The test print the designer awaits until the test lets it answer.
class ChoIn : public QObject {
  Q_OBJECT
 public:
  int goi = 0;
  std::optional<QString> loi;
  InThuFn fn() {
    return [this](MauHoaDon) -> QCoro::Task<std::optional<QString>> {
      ++goi;
      co_await qCoro(this, &ChoIn::xong);
      co_return loi;
    };
  }
 signals:
  void xong();
};

// A designer page in a window, as the sales screen opens it.
struct ManHinh {
  QWidget win;
  ManHinh() {
    vpNapTaiNguyen();
    vpCuaSo(win, QSize(1400, 860));
  }
  ~ManHinh() { vpDongHopMo(); }
};

}  // namespace

class ThietKeHoaDonTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;

 private slots:
  void cleanup() {
    vpDongHopMo();
    chon_tep::hop() = {};
  }

  void typingKeepsTheFieldWhileThePreviewFollows() {
    ManHinh s;
    MauHoaDon m = MauHoaDon::macDinh();
    m.cheDo = "chu";
    int reports = 0;
    auto* ed = new TrinhSuaMauHoaDon(m, {}, [&] { ++reports; }, &s.win);
    ed->resize(1400, 800);
    ed->show();
    QApplication::processEvents();
    auto* cell = ed->findChild<ONhap*>("mau-date-nhan");
    QVERIFY(cell && cell->motDong());
    QLineEdit* field = cell->motDong();
    field->setFocus();
    field->setCursorPosition(2);
    QTest::keyClicks(field, "XY");
    QCOMPARE(ed->findChild<ONhap*>("mau-date-nhan")->motDong(), field);  // the same field
    QCOMPARE(field->text(), QString("DaXYte:"));
    QCOMPARE(field->cursorPosition(), 4);
    QCOMPARE(m.tim("date")->nhan, QString("DaXYte:"));
    QCOMPARE(reports, 2);  // one per keystroke
    QVERIFY(ed->xemTruoc()->dongChu().join('\n').contains("DaXYte:"));
    // Selecting another line is not reported; the Page section stays open.
    ed->moPhan("trang");
    nhanVao(ed->dongTo("table"));
    QCOMPARE(ed->trangThai().chon(), QString("table"));
    QCOMPARE(ed->trangThai().phanMo(), QString("trang"));
    QCOMPARE(reports, 2);
    delete ed;
  }

  // A label cell in a large, bold style ("GRAND TOTAL:" at 150 %) is as wide as its text, in
  // both languages; typing a longer label widens it, the others keep their width.
  void labelCellsShowTheirWholeText_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("en") << "en";
    QTest::newRow("vi") << "vi";
  }
  void labelCellsShowTheirWholeText() {
    QFETCH(QString, lang);
    PrefStore prefs(dir_.filePath("lang.json"));
    awaitTask(NgonNgu::doi(lang, prefs));
    const auto en = qScopeGuard([&prefs] { awaitTask(NgonNgu::doi("en", prefs)); });
    ManHinh s;
    MauHoaDon m = MauHoaDon::macDinh();
    auto* ed = new TrinhSuaMauHoaDon(m, {}, [] {}, &s.win);
    ed->resize(1400, 800);
    ed->show();
    QApplication::processEvents();
    auto* tong = ed->findChild<ONhap*>("mau-grand_total-nhan");
    QVERIFY(tong && tong->motDong());
    QVERIFY(tong->motDong()->font().pixelSize() > 15);
    QVERIFY2(vpVuaO(tong->motDong(), tong->motDong()->text()), qPrintable(tong->motDong()->text()));
    auto* ngay = ed->findChild<ONhap*>("mau-date-nhan");
    const int rongNgay = ngay->width();
    QCOMPARE(rongNgay, 150);
    QLineEdit* f = ngay->motDong();
    f->setFocus();
    f->setCursorPosition(f->text().size());
    QTest::keyClicks(f, " and time of the sale");
    QApplication::processEvents();
    f = ed->findChild<ONhap*>("mau-date-nhan")->motDong();
    QVERIFY(ed->findChild<ONhap*>("mau-date-nhan")->width() > rongNgay);
    QVERIFY2(vpVuaO(f, f->text()), qPrintable(f->text()));
    delete ed;
  }

  void draggingTheHandleReorders() {
    ManHinh s;
    MauHoaDon m = MauHoaDon::macDinh();
    int reports = 0;
    auto* ed = new TrinhSuaMauHoaDon(m, {}, [&] { ++reports; }, &s.win);
    ed->resize(1400, 800);
    ed->show();
    QApplication::processEvents();
    // Drags a row's handle to a point of the list (in the list's coordinates).
    const auto keo = [&](const QString& khoa, int y) {
      QWidget* row = ed->dongTo(khoa);
      QWidget* handle = row->childAt(QPoint(8, row->height() / 2));
      QVERIFY(handle && handle->toolTip() == "Drag to move this line");
      const QPoint from(8, handle->height() / 2);
      const QPoint to = handle->mapFrom(row->parentWidget(), QPoint(8, y));
      QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
      QApplication::sendEvent(handle, &press);
      for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at, handle->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
      }
      QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
      QApplication::sendEvent(handle, &release);
      QApplication::processEvents();
    };
    // The third line to the top.
    keo("store", ed->dongTo("welcome")->geometry().top() + 2);
    QCOMPARE(m.dong[0].khoa, QString("store"));
    QCOMPARE(m.dong[1].khoa, QString("welcome"));
    QCOMPARE(reports, 1);
    QCOMPARE(ed->trangThai().chon(), QString("store"));
    // The first line below the third: the drop counts before it is taken out.
    const QRect third = ed->dongTo(m.dong[2].khoa)->geometry();
    keo("store", third.center().y() + 2);
    QCOMPARE(m.dong[2].khoa, QString("store"));
    QCOMPARE(m.dong[0].khoa, QString("welcome"));
    QCOMPARE(reports, 2);
    QApplication::processEvents();
    QVERIFY(ed->dongTo("store")->geometry().top() > ed->dongTo("logo")->geometry().top());
    delete ed;
  }

  void hidingColumnsAndSteppers() {
    ManHinh s;
    MauHoaDon m = MauHoaDon::macDinh();
    int reports = 0;
    auto* ed = new TrinhSuaMauHoaDon(m, {}, [&] { ++reports; }, &s.win);
    ed->resize(1400, 800);
    ed->show();
    QApplication::processEvents();
    auto* customer = ed->findChild<OChon*>("hien-customer");
    QVERIFY(customer && !customer->chon());
    customer->bam();
    QVERIFY(m.tim("customer")->hien);
    QVERIFY(customer->chon());
    QCOMPARE(reports, 1);
    QVERIFY(!ed->findChild<OChon*>("hien-items"));  // required: no box
    // The store line at 150 %: plus gives 200 % and is then inert.
    auto* size = ed->findChild<Buoc*>("buoc-co");
    QVERIFY(size);
    QCOMPARE(size->giaTri(), QString("150%"));
    nhanVao(size->cong());
    QCOMPARE(m.tim("store")->co, 2.0);
    QCOMPARE(ed->findChild<Buoc*>("buoc-co"), size);  // updated in place
    QVERIFY(size->cong()->treo());
    QCOMPARE(reports, 2);
    nhanVao(size->cong());
    QCOMPARE(reports, 2);
    // "Columns…" opens the Items table section on the items line, untold.
    ed->dongTo("items")->findChild<QWidget*>("vpCotBang");
    nhanVao(ed->dongTo("items")->findChild<QWidget*>("vpCotBang"));
    QCOMPARE(ed->trangThai().phanMo(), QString("bang"));
    QCOMPARE(ed->trangThai().chon(), QString("items"));
    QCOMPARE(reports, 2);
    QVERIFY(ed->findChild<QWidget*>("the-giam"));
    // A tap on the highlighted segment is an edit.
    auto* rules = ed->findChild<PhanDoan*>("phan-kebang");
    QVERIFY(rules);
    QTest::mouseClick(rules, Qt::LeftButton, {}, rules->oCua("khong").center());
    QCOMPARE(reports, 3);
    // Added after the selection, then deleted from the sheet.
    ed->menuThem()->actions().at(2)->trigger();
    const QString qr = ed->trangThai().chon();
    QVERIFY(qr.startsWith("qr_"));
    QCOMPARE(m.dong[m.dong.indexOf(*m.tim("items")) + 1].khoa, qr);
    QVERIFY(ed->dongTo(qr));
    nhanVao(ed->findChild<NutIcon*>("xoa-" + qr));
    QVERIFY(!m.tim(qr));
    QCOMPARE(ed->trangThai().chon(), QString("items"));
    QCOMPARE(reports, 5);
    delete ed;
    // A kitchen ticket offers Line and Page only.
    MauHoaDon bep = MauHoaDon::bepMacDinh();
    TrinhSuaMauHoaDon kitchen(bep, {}, [] {});
    QCOMPARE(kitchen.trangThai().chon(), QString("khu_ban"));
    QVERIFY(kitchen.findChild<PhanDoan*>("vpPhanMo")->oCua("bang").isNull());
  }

  void logoChosenUnreadableAndRemoved() {
    ManHinh s;
    MauHoaDon m = MauHoaDon::macDinh();
    int reports = 0;
    auto* ed = new TrinhSuaMauHoaDon(m, {}, [&] { ++reports; }, &s.win);
    ed->show();
    QString bao;
    ed->datBao([&](const QString& t) { bao = t; });
    QString path = dir_.filePath("not-an-image.png");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("hello");
    }
    chon_tep::hop() = [&](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return path; };
    awaitTask(ed->chonLogo());
    QCOMPARE(bao, QString("This image cannot be read."));
    // One only too tall is refused with that bound.
    path = dir_.filePath("tall.png");
    QImage tall(100, 330, QImage::Format_RGB32);
    tall.fill(Qt::black);
    QVERIFY(tall.save(path, "PNG"));
    awaitTask(ed->chonLogo());
    QCOMPARE(bao, QString("A logo is at most 3 times as tall as it is wide."));
    QVERIFY(m.logo.isEmpty());
    QCOMPARE(reports, 0);
    path = pngLogo(dir_.filePath("logo.png"));
    awaitTask(ed->chonLogo());
    QVERIFY(!m.logo.isEmpty());
    QVERIFY(m.tim("logo")->hien);
    QCOMPARE(reports, 1);
    QTRY_VERIFY(ed->anhLogo().has_value());
    QTRY_VERIFY(ed->xemTruoc()->coLogo());
    ed->boLogo();
    QVERIFY(m.logo.isEmpty());
    QVERIFY(!m.tim("logo")->hien);
    QVERIFY(!ed->xemTruoc()->coLogo());
    QCOMPARE(reports, 2);
    // A cancelled dialog changes nothing.
    chon_tep::hop() = [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    awaitTask(ed->chonLogo());
    QCOMPARE(reports, 2);
    delete ed;
  }

  // "Choose image…" through the program's own file dialog: a PNG, a JPEG, a BMP and a 4000 x 3000
  // photograph become the logo (at most 240 pixels wide), in the sheet and in the preview; a
  // file that is not an image says so and changes nothing.
  void fileDialogChoice_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rong");  // the logo's width; 0: refused; -1: one of the four widths
    QTest::newRow("png") << "logo.png" << QSize(300, 150) << 240;
    QTest::newRow("jpeg") << "logo.jpg" << QSize(64, 64) << 240;
    QTest::newRow("bmp") << "logo.bmp" << QSize(200, 100) << 240;
    QTest::newRow("4000 x 3000 photograph") << "photo.jpg" << QSize(4000, 3000) << -1;
    QTest::newRow("not an image") << "text.png" << QSize() << 0;
  }
  void fileDialogChoice() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, rong);
    const QString path = dir_.filePath(name);
    if (size.isValid()) {
      QImage img(size, QImage::Format_RGB32);
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) img.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x + y) / 16) & 255));
      QVERIFY(img.save(path));
    } else {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("hello");
    }
    ManHinh s;
    ThuVienMau tv = thuVienThu(1);
    auto open = hienThietKeHoaDon(&s.win, MauHoaDon::bepMacDinh(), {}, {}, false, tv);
    ThietKeHoaDon* page = nullptr;
    QTRY_VERIFY((page = s.win.findChild<ThietKeHoaDon*>()));
    TrinhSuaMauHoaDon* ed = page->trinhSua();
    auto choose = ed->chonLogo();
    QFileDialog* d = nullptr;
    QTRY_VERIFY([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) d = f;
      return d != nullptr;
    }());
    d->selectFile(path);
    QVERIFY(QMetaObject::invokeMethod(d, "accept"));
    // The dialog deletes itself as it closes; on a busy loop that happens before the choice is
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    awaitTask(std::move(choose));
    const MauHoaDon& m = page->trangThai().mau();
    if (rong == 0) {
      QCOMPARE(page->tinNhan(), QString("This image cannot be read."));
      QVERIFY(m.logo.isEmpty());
    } else {
      QVERIFY(!m.logo.isEmpty());
      const int w = AnhLogo::giaiMa(m.logo)->width();
      if (rong > 0) QCOMPARE(w, rong);
      else QVERIFY2(QList<int>({240, 180, 140, 110}).contains(w), qPrintable(QString::number(w)));
      QVERIFY(m.tim("logo")->hien);
      QTRY_VERIFY(ed->anhLogo().has_value());
      QTRY_VERIFY(ed->xemTruoc()->coLogo());
    }
    nhanVao(s.win.findChild<QWidget*>("vpNutDong"));
    awaitTask(std::move(open));
  }

  void libraryBar() {
    ManHinh s;
    auto* page = new ThietKeHoaDon(thuVienThu(3), MauHoaDon::bepMacDinh(), {}, {}, false, &s.win);
    page->resize(1400, 800);
    page->show();
    // New: "Template 4" proposed; a blank name makes nothing.
    auto task = page->moi(false);
    QTRY_VERIFY(mo_nhanh::coHopMo(&s.win));
    auto* name = s.win.findChild<QLineEdit*>("vpTenMau");
    QVERIFY(name);
    QCOMPARE(name->text(), QString("Template 4"));
    QCOMPARE(name->maxLength(), 40);
    name->setText("   ");
    QTest::keyClick(name, Qt::Key_Return);
    awaitTask(std::move(task));
    QCOMPARE(page->trangThai().tv.ds.size(), 3);
    // Duplicate with a name: it is shown next; the template used for printing stays.
    auto dup = page->moi(true);
    QTRY_VERIFY((name = s.win.findChild<QLineEdit*>("vpTenMau")));
    QCOMPARE(name->text(), QString("Template 1 (2)"));
    QTest::keyClick(name, Qt::Key_Return);
    awaitTask(std::move(dup));
    QCOMPARE(page->trangThai().tv.ds.size(), 4);
    QCOMPARE(page->trangThai().mau().ten, QString("Template 1 (2)"));
    QCOMPARE(page->trangThai().tv.dung, QString("m1"));
    QCOMPARE(page->dsMau()->currentText(), QString("Template 1 (2)"));
    QVERIFY(page->nutDungDeIn()->isVisibleTo(page));
    // Use it for printing: the badge shows and the list marks it.
    page->dungDeIn();
    QVERIFY(page->huyHieu()->isVisibleTo(page) && !page->nutDungDeIn()->isVisibleTo(page));
    QVERIFY(page->dsMau()->itemData(3, Qt::UserRole + 2).toBool());
    QVERIFY(!page->dsMau()->itemData(0, Qt::UserRole + 2).toBool());
    // The template used for printing cannot be deleted: no question is asked.
    awaitTask(page->xoa());
    QCOMPARE(page->tinNhan(), QString("This template is used for printing — choose another one for printing first."));
    QVERIFY(!mo_nhanh::coHopMo(&s.win));
    // Another one after confirmation: the one used for printing shows next.
    page->chonMau("m2");
    auto del = page->xoa();
    QTRY_VERIFY(s.win.findChild<QWidget*>("vpXacNhanXoa"));
    nhanVao(s.win.findChild<QWidget*>("vpXacNhanXoa"));
    awaitTask(std::move(del));
    QCOMPARE(page->trangThai().tv.ds.size(), 3);
    QCOMPARE(page->trangThai().mau().id, page->trangThai().tv.dung);
    // Another template and back starts the editor afresh.
    page->trinhSua()->chonDong("date");
    page->chonMau("m1");
    page->chonMau(page->trangThai().tv.dung);
    QCOMPARE(page->trinhSua()->trangThai().chon(), QString("store"));
    // Eight templates: the limit before any dialog.
    while (page->trangThai().themDuoc()) page->trangThai().them("x", false);
    awaitTask(page->moi(true));
    QCOMPARE(page->tinNhan(), QString("At most 8 templates."));
    QVERIFY(!mo_nhanh::coHopMo(&s.win));
    // A narrow page puts the template's part of the bar on a row of its own.
    QVERIFY(!page->xuongDong());
    page->resize(600, 800);
    QVERIFY(page->xuongDong());
    page->resize(1400, 800);
    QVERIFY(!page->xuongDong());
    // The kitchen ticket: no template bar, no "Print test".
    page->chonLoai(true);
    QVERIFY(!page->dsMau()->isVisibleTo(page));
    QVERIFY(!page->nutInThu()->isVisibleTo(page));
    QCOMPARE(page->trinhSua()->trangThai().chon(), QString("khu_ban"));
    delete page;
  }

  void oneTestPrintAtATime() {
    ManHinh s;
    ChoIn cho;
    auto* page = new ThietKeHoaDon(thuVienThu(1), MauHoaDon::bepMacDinh(), {}, cho.fn(), false, &s.win);
    page->show();
    auto first = page->inThu();
    auto second = page->inThu();
    awaitTask(std::move(second));
    QCOMPARE(cho.goi, 1);
    QCOMPARE(qobject_cast<Text*>(page->nutInThu()->noiDung())->text(), QString("Printing…"));
    cho.loi = "printer is offline";
    emit cho.xong();
    awaitTask(std::move(first));
    QCOMPARE(qobject_cast<Text*>(page->nutInThu()->noiDung())->text(), QString("Print test"));
    QCOMPARE(page->tinNhan(), QString("Printer error: printer is offline"));
    delete page;
  }

  void saveLimitAndClose() {
    ManHinh s;
    ThuVienMau tv = thuVienThu(2);
    auto open = hienThietKeHoaDon(&s.win, MauHoaDon::bepMacDinh(), {}, {}, false, tv);
    ThietKeHoaDon* page = nullptr;
    QTRY_VERIFY((page = s.win.findChild<ThietKeHoaDon*>()));
    const int base = int(page->trangThai().tv.sangJson().size());
    page->trangThai().mau().ten += QString(ThietKeMau::kDaiToiDa - base + 1, 'x');
    nhanVao(page->nutLuu());
    QCOMPARE(page->tinNhan(), QString("Too many templates to sync — delete one first."));
    QVERIFY(mo_nhanh::coHopMo(&s.win));
    page->trangThai().mau().ten.chop(1);
    page->trangThai().bep.dongCuoi = 7;
    nhanVao(page->nutLuu());
    const std::optional<KetQuaThietKe> saved = awaitTask(std::move(open));
    QVERIFY(saved);
    QCOMPARE(saved->thuVien.ds.size(), 2);
    QCOMPARE(saved->phieuBep.dongCuoi, 7);
    // Close after edits answers none.
    auto again = hienThietKeHoaDon(&s.win, MauHoaDon::bepMacDinh(), {}, {}, true, tv);
    QTRY_VERIFY((page = s.win.findChild<ThietKeHoaDon*>()));
    QVERIFY(page->trangThai().laBep);
    page->trangThai().bep.dongCuoi = 9;
    nhanVao(s.win.findChild<QWidget*>("vpNutDong"));
    QCOMPARE(awaitTask(std::move(again)).has_value(), false);
  }

  // The text views keep the printer's 42 columns whatever the size: a one-character value in
  // the last column is drawn at every pane width, and the sample bill keeps its own totals under
  // an empty table's zero amounts.
  // The editor keeps a template within its bounds: "Add line" past 100 lines says so and adds
  // nothing; a text field takes at most 1,000 characters, also when pasted.
  void editorKeepsTheBounds() {
    ManHinh s;
    MauHoaDon m = MauHoaDon::macDinh();
    while (m.dong.size() < mau_hoa_don::kDongToiDa - 1) m.dong << DongMau::moi("ke");
    int reports = 0;
    auto* ed = new TrinhSuaMauHoaDon(m, {}, [&] { ++reports; }, &s.win);
    ed->resize(1400, 800);
    ed->show();
    QString bao;
    ed->datBao([&](const QString& t) { bao = t; });
    ed->themDong("chu");
    QCOMPARE(m.dong.size(), mau_hoa_don::kDongToiDa);
    QCOMPARE(reports, 1);
    ed->themDong("qr");
    QCOMPARE(m.dong.size(), mau_hoa_don::kDongToiDa);
    QCOMPARE(reports, 1);
    QCOMPARE(bao, QString("A template holds at most 100 lines."));
    QApplication::processEvents();
    QLineEdit* field = ed->findChild<ONhap*>("mau-date-nhan")->motDong();
    field->setFocus();
    field->selectAll();
    QApplication::clipboard()->setText(QString(2000, 'x'));
    field->paste();
    QCOMPARE(m.tim("date")->nhan.size(), mau_hoa_don::kChuToiDa);
    QCOMPARE(mau_hoa_don::loiGioiHan(m), std::nullopt);
    delete ed;
  }

  void textPreviewKeepsTheLastColumn() {
    ManHinh s;
    auto* xem = new XemTruoc(&s.win);
    xem->show();
    MauHoaDon m = MauHoaDon::macDinh();
    m.cheDo = "chu";
    DongMau d = DongMau::moi("chu");
    d.chu = "H";
    d.can = "phai";
    m.dong = {d};
    QStringList thieu;
    for (int w = 300; w <= 420; w += 6) {
      xem->resize(w, 300);
      xem->dat(m, {}, std::nullopt);
      QApplication::processEvents();
      QCOMPARE(xem->dongChu(), QStringList{QString(41, ' ') + "H"});
      const QImage img = xem->findChild<QScrollArea*>()->widget()->grab().toImage();
      bool den = false;
      for (int y = 0; y < img.height() && !den; ++y)
        for (int x = 0; x < img.width() && !den; ++x) den = qGray(img.pixel(x, y)) < 100;
      if (!den) thieu << QString::number(w);
    }
    QVERIFY2(thieu.isEmpty(), qPrintable("the last column is cut at pane widths " + thieu.join(", ")));
    // An empty table's totals ("0.00 VND") do not stand under the sample's lines.
    const GiaTriHoaDon v = mau_hoa_don::giaTriXemTruoc(
        {{"grand_total", "0.00 VND"}, {"product_amount", "0.00"}, {"total_qty", "0"}, {"customer", "Lan"}, {"change", "0.50 VND"}});
    QCOMPARE(v.gia("grand_total"), QString("8.80 USD"));
    QCOMPARE(v.gia("product_amount"), QString("8.00"));
    QCOMPARE(v.gia("total_qty"), QString("4"));
    QCOMPARE(v.gia("customer"), QString("Lan"));
    QCOMPARE(v.gia("change"), QString("0.50 VND"));
  }

  void previewViews() {
    ManHinh s;
    auto* xem = new XemTruoc(&s.win);
    xem->resize(400, 700);
    xem->show();
    MauHoaDon m = MauHoaDon::macDinh();
    m.khoGiay = "A5";
    m.cheDo = "chu";
    xem->dat(m, {}, std::nullopt);
    QCOMPARE(xem->kieu(), xem_truoc_mau::Kieu::trang);
    QCOMPARE(xem->tieuDe(), QString("PREVIEW — A5 page(s) as printed"));
    QCOMPARE(xem->nhanTrang(), QStringList());
    QCOMPARE(xem->chuThichTrang(), QStringList{"Page 1/1"});
    // A long A4 bill: every page labelled i/n and captioned.
    m.khoGiay = "A4";
    DongMau text = DongMau::moi("chu");
    text.chu = QStringList(QList<QString>(260, "Line of text")).join('\n');
    m.dong.insert(3, text);
    xem->dat(m, {}, std::nullopt);
    const int n = int(xem->chuThichTrang().size());
    QVERIFY(n >= 2);
    QCOMPARE(xem->nhanTrang().first(), QString("1/%1").arg(n));
    QCOMPARE(xem->nhanTrang().last(), QString("%1/%1").arg(n));
    QCOMPARE(xem->chuThichTrang().last(), QString("Page %1/%1").arg(n));
    // Text views: 32 characters on K58, the size kept within 7 and 12.5.
    MauHoaDon k58 = MauHoaDon::macDinh();
    k58.khoGiay = "K58";
    k58.cheDo = "chu";
    xem->dat(k58, {}, std::nullopt);
    QCOMPARE(xem->tieuDe(), QString("PREVIEW — exactly what the printer prints"));
    QVERIFY(xem->dongChu().contains(QString(32, '-')));
    QVERIFY(!xem->dongChu().join('\n').contains(QString(33, '-')));
    xem->resize(60, 500);
    QApplication::processEvents();
    QCOMPARE(xem->coKyTu(), 7.0);
    xem->resize(2000, 500);
    QApplication::processEvents();
    QCOMPARE(xem->coKyTu(), 12.5);
    // Graphic: never enlarged; a hidden logo line draws no logo.
    MauHoaDon g = MauHoaDon::macDinh();
    g.tim("logo")->hien = false;
    QImage logo(40, 40, QImage::Format_RGB32);
    xem->dat(g, {}, logo);
    QCOMPARE(xem->tyLe(), 1.0);
    QVERIFY(!xem->coLogo());
    g.tim("logo")->hien = true;
    xem->dat(g, {}, logo);
    QVERIFY(xem->coLogo());
    delete xem;
    // XemTruocMau decodes its logo once per logo text.
    MauHoaDon withLogo = MauHoaDon::macDinh();
    withLogo.logo = *AnhLogo::maHoaTep(pngLogo(dir_.filePath("l2.png")));
    XemTruocMau own(withLogo, {});
    QCOMPARE(own.soLanNap(), 1);
    withLogo.dongCuoi = 5;
    own.datMau(withLogo);
    QCOMPARE(own.soLanNap(), 1);
    withLogo.logo.clear();
    own.datMau(withLogo);
    QCOMPARE(own.soLanNap(), 2);
  }

  // The designer in both palettes and languages, to look at (VP_SHOT_DIR); nothing in the
  // pictures is checked.
  void gallery_data() {
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("lang");
    for (const char* p : {"toi", "sang"})
      for (const char* l : {"en", "vi"}) QTest::newRow(qPrintable(QString("%1-%2").arg(p, l))) << p << l;
  }
  void gallery() {
    QFETCH(QString, palette);
    QFETCH(QString, lang);
    vpNapTaiNguyen();
    PosMau::datTheoMa(palette);
    qApp->setPalette(PosApp::buildPalette());
    qApp->setStyleSheet(PosApp::buildStyleSheet());
    PrefStore prefs(dir_.filePath("p.json"));
    awaitTask(NgonNgu::doi(lang, prefs));
    const QString out = vpThuMucAnh();
    ThuVienMau tv = thuVienThu(2);
    tv.ds[0].logo = *AnhLogo::maHoaTep(pngLogo(dir_.filePath("shot.png")));
    tv.ds[0].tim("logo")->hien = true;
    tv.ds[1].khoGiay = "A4";
    {
      ManHinh s;
      auto open = hienThietKeHoaDon(&s.win, MauHoaDon::bepMacDinh(), {}, {}, false, tv);
      ThietKeHoaDon* page = nullptr;
      QTRY_VERIFY((page = s.win.findChild<ThietKeHoaDon*>()));
      QTRY_VERIFY(page->trinhSua()->anhLogo().has_value());
      QApplication::processEvents();
      QVERIFY(s.win.grab().save(out + "/mau_hoa_don-" + palette + "-" + lang + "-k80.png"));
      page->trinhSua()->moPhan("trang");
      page->chonMau("m2");
      page->trinhSua()->moPhan("trang");
      QApplication::processEvents();
      QVERIFY(s.win.grab().save(out + "/mau_hoa_don-" + palette + "-" + lang + "-a4.png"));
      page->chonLoai(true);
      QApplication::processEvents();
      QVERIFY(s.win.grab().save(out + "/mau_hoa_don-" + palette + "-" + lang + "-bep.png"));
      nhanVao(s.win.findChild<QWidget*>("vpNutDong"));
      awaitTask(std::move(open));
    }
    qApp->setStyleSheet(QString());
    PosMau::dat(BoMau::toi());
    awaitTask(NgonNgu::doi("en", prefs));
  }
};
VP_TEST(ThietKeHoaDonTest)
#include "thiet_ke_hoa_don_test.moc"
