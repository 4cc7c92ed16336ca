// A rebuild of the application discards every dialog and page over the window, and the code that
// awaits one ends without acting; a rebuild asked for while a dialog is open (a refused token)
// waits until that dialog has closed.
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "base/chay_nen.h"
#include "base/notifier.h"
#include "pos_app.h"
#include "screens/kit/khung_man_hinh.h"
#include "screens/kit/mo_nhanh.h"
#include "test_registry.h"
#include "services/toan_cuc.h"

namespace {

void xoaHoan() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// What a caller did once its dialog answered.
struct Ket {
  int lan = 0;
  QString giaTri;
};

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
    QCOMPARE(mo_nhanh::hopDangMo(&host).size(), 3);
    QPointer<QLineEdit> field = host.findChild<QLineEdit*>("ten");
    QVERIFY(field);
    field->setText("typed before the rebuild");
    QWidget* before = root->screen();

    app::rootRebuild().raise();
    QVERIFY(root->screen() != before);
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

  void refusedTokenWaitsForTheOpenDialog() {
    PosApp::setScreenFactory([](QWidget* parent) { return new QLineEdit(parent); });
    QWidget host;
    host.resize(900, 700);
    PosApp* root = PosApp::chay(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    Ket ket;
    app::chayNen(hoiTen(root->screen(), &ket));
    QWidget* before = root->screen();
    const int counter = app::rootRebuild().value();

    // The 401 arrives while the user types: nothing is rebuilt yet.
    PosApp::dungLaiKhiRanh();
    PosApp::dungLaiKhiRanh();  // a burst asks once
    xoaHoan();
    QCOMPARE(root->screen(), before);
    QLineEdit* field = host.findChild<QLineEdit*>("ten");
    QVERIFY(field);
    field->setText("kept");
    emit field->returnPressed();
    // The caller gets what was typed; then the application is rebuilt, once.
    QTRY_COMPARE(ket.lan, 1);
    QCOMPARE(ket.giaTri, QString("kept"));
    QTRY_VERIFY(root->screen() != before);
    QCOMPARE(app::rootRebuild().value(), counter + 1);

    // With no dialog open it rebuilds at once.
    before = root->screen();
    PosApp::dungLaiKhiRanh();
    QVERIFY(root->screen() != before);
    delete root;
  }
};

VP_TEST(RebuildDialogsTest)
#include "rebuild_dialogs_test.moc"
