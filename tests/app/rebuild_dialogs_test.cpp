// A rebuild of the application discards every dialog and page over the window, and the code that
// awaits one ends without acting; a refused token does it at once, whatever is open.
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "api/pos_api.h"
#include "base/chay_nen.h"
#include "db/app_db.h"
#include "dev_server_fixture.h"
#include "print/luu_mau.h"
#include "screens/mau_hoa_don/thiet_ke_hoa_don.h"
#include "screens/printer_setting/printer_setting_screen.h"
#include "base/notifier.h"
#include "pos_app.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "test_registry.h"
#include "services/toan_cuc.h"

namespace {

// processEvents alone leaves deferred deletions posted at this loop level, so they are sent by
// hand. One deletion can post another, which is why the pair runs three times.
void xoaHoan() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// What a caller did once its dialog answered.
struct Ket {
  // Counts the times the caller got past its co_await; 0 means it was ended there or still waits.
  int lan = 0;
  QString giaTri;
};

// Enter closes the dialog with the text of the field as its value. The count goes up for an empty
// answer too, so a dialog that merely closes without a value would also show in lan.
QCoro::Task<> hoiTen(QWidget* context, Ket* ket) {
  auto job = mo_nhanh::hopThoai([](mo_nhanh::LopHop*) {
    auto* field = new QLineEdit();
    field->setObjectName("ten");
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { mo_nhanh::dong(field, field->text()); });
    return field;
  }, context, false);
  const std::optional<QVariant> r = co_await job;
  ++ket->lan;
  if (r) ket->giaTri = r->toString();
}

QCoro::Task<> moTrang(QWidget* context, Ket* ket) {
  auto job = khung_man_hinh::moManHinh(new QWidget(), context);
  co_await job;
  ++ket->lan;
}

// Covers a plain QDialog that was opened first and is only then awaited, unlike the other two
// helpers, whose call opens what they wait for.
QCoro::Task<> moHop(QWidget* context, Ket* ket) {
  auto* dialog = new QDialog(context->window());
  dialog->open();
  auto job = mo_nhanh::choHop(dialog);
  co_await job;
  ++ket->lan;
}

}  // namespace

class RebuildDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { PosApp::setScreenFactory(nullptr); }

  void rebuildDiscardsDialogsAndPages() {
    PosApp::setScreenFactory([](QWidget* parent) { return new QLineEdit(parent); });
    QWidget host;
    host.resize(900, 700);
    PosApp* root = PosApp::chay(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    Ket dialog, page, qdialog;
    app::chayNen(hoiTen(root->screen(), &dialog));
    app::chayNen(moTrang(root->screen(), &page));
    app::chayNen(moHop(root->screen(), &qdialog));
    // Checked without waiting: each coroutine must have opened its dialog by the time chayNen
    // returns.
    QCOMPARE(mo_nhanh::hopDangMo(&host).size(), 3);
    QPointer<QLineEdit> field = host.findChild<QLineEdit*>("ten");
    QVERIFY(field);
    field->setText("typed before the rebuild");
    QWidget* before = root->screen();

    app::rootRebuild().raise();
    QVERIFY(root->screen() != before);
    // The screen is replaced during raise, but the dialogs may still be waiting for deletion, so
    // the queue is emptied before they are looked for.
    xoaHoan();
    // Nothing stands over the new screen, and no caller went on.
    QVERIFY(mo_nhanh::hopDangMo(&host).isEmpty());
    QVERIFY(field.isNull());
    QVERIFY(host.findChildren<QDialog*>().isEmpty());
    QCOMPARE(dialog.lan, 0);
    QCOMPARE(page.lan, 0);
    QCOMPARE(qdialog.lan, 0);
    delete root;
  }

  // A 401 from the back end while the Printer Setting page and the template designer are open
  // over the screen: both close at once with the session, and neither saves nor prints (their
  // callers end without acting).
  void refusedTokenClosesTheSessionsPagesAtOnce() {
    DevServerFixture dev;
    QVERIFY(dev.start());
    dev.pointConfig();
    PosApp::setScreenFactory([](QWidget* parent) { return new QLineEdit(parent); });
    QWidget host;
    host.resize(1280, 800);
    PosApp* root = PosApp::chay(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTemporaryDir dir;
    const std::shared_ptr<AppDb> db = AppDb::overFile(dir.filePath("store.sqlite"));
    app::setDb(db);
    // Runs on every way out, including the early return of a failed QVERIFY. The lambda holds its
    // own shared_ptr, so the database outlives setDb(nullptr) and can still be closed.
    const auto boDb = qScopeGuard([db] {
      app::setDb(nullptr);
      awaitTask(db->close());
    });
    // The callbacks below do nothing but count, so any save or print made while the pages are torn
    // down shows as a number other than 0.
    int luu = 0, inThu = 0;
    luu_mau::VaoCaiDatMayIn vao;
    {
      MauHoaDon m = MauHoaDon::macDinh();
      vao.thuVien.khopDangDung(m);
    }
    vao.mauBep = MauHoaDon::bepMacDinh();
    vao.luuThuVien = [&luu](ThuVienMau) -> QCoro::Task<> {
      ++luu;
      co_return;
    };
    vao.luuMauBep = [&luu](MauHoaDon) -> QCoro::Task<> {
      ++luu;
      co_return;
    };
    vao.inThuMau = [&inThu](MauHoaDon) -> QCoro::Task<std::optional<QString>> {
      ++inThu;
      co_return std::nullopt;
    };
    Ket caiDat, thietKe;
    // This lambda captures nothing on purpose. Parameters are copied into the coroutine frame,
    // whereas captures would stay in the lambda object, a temporary that is gone at the end of
    // this statement while the coroutine still waits.
    app::chayNen([](QWidget* c, luu_mau::VaoCaiDatMayIn v, Ket* ket) -> QCoro::Task<> {
      auto job = printer_setting::moCaiDatMayIn(c, std::move(v));
      co_await job;
      ++ket->lan;
    }(root->screen(), vao, &caiDat));
    app::chayNen([](QWidget* c, Ket* ket, int* inThu) -> QCoro::Task<> {
      mau_hoa_don::InThuFn f = [inThu](MauHoaDon) -> QCoro::Task<std::optional<QString>> {
        ++*inThu;
        co_return std::nullopt;
      };
      auto job = mau_hoa_don::hienThietKeHoaDon(c, MauHoaDon::bepMacDinh(), HoaDonThu(), f, false, ThuVienMau());
      const auto kq = co_await job;
      // Counts only an answer that holds a value, so for the designer 0 also covers a close
      // without one.
      if (kq) ++ket->lan;
    }(root->screen(), &thietKe, &inThu));
    QTRY_COMPARE(mo_nhanh::hopDangMo(&host).size(), 2);
    QPointer<QWidget> trangMayIn = host.findChild<QWidget*>("vpKhungMayIn");
    QPointer<QWidget> trangThietKe = host.findChild<QWidget*>("vpKhungThietKe");
    QVERIFY(trangMayIn && trangThietKe);
    QWidget* before = root->screen();
    // Read before the request so that the end of the test can ask for exactly one raise: a single
    // 401 must not rebuild twice.
    const int counter = app::rootRebuild().value();
    // The client of the program: a 401 ends the session.
    ApiClient client([] { PosApp::ketThucPhien(); }, [] { return std::optional<QString>(QStringLiteral("tok")); });
    PosApi api(client);
    dev.reply("/api/v1/me", 401, Json{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}});
    // Whether the call throws is not the point here; the test looks at what the 401 does to the
    // windows.
    try {
      awaitTask(api.me());
    } catch (...) {
    }
    // The rebuild may come after the call has ended, so the loop is given time to run it.
    QTRY_VERIFY(root->screen() != before);
    xoaHoan();
    QVERIFY(mo_nhanh::hopDangMo(&host).isEmpty());
    QVERIFY(trangMayIn.isNull());
    QVERIFY(trangThietKe.isNull());
    QCOMPARE(caiDat.lan, 0);
    QCOMPARE(thietKe.lan, 0);
    QCOMPARE(luu, 0);
    QCOMPARE(inThu, 0);
    QCOMPARE(app::rootRebuild().value(), counter + 1);
    delete root;
  }
};

VP_TEST(RebuildDialogsTest)
#include "rebuild_dialogs_test.moc"
