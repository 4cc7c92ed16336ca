/*
 * Drives the application shell through a test: datClient sets up the back-end client that hetPhien
 * later calls through, chayVo opens the shell, and cleanup takes both down.
 */
#include "vo_ung_dung_dev_test.h"

#include <QCoreApplication>
#include <QTest>

#include "await_task.h"
#include "base/notifier.h"
#include "pos_screen_thu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens_fixture.h"
#include "services/toan_cuc.h"

PosScreen* VoUngDungDevTest::manHinh() const { return root ? qobject_cast<PosScreen*>(root->screen()) : nullptr; }

void VoUngDungDevTest::datClient(std::function<void()> hetPhien) {
  // The token is looked up through q at each call of this function, so a later sign-in needs no
  // new client.
  client = std::make_unique<ApiClient>(std::move(hetPhien), [this] { return q ? q->session->token() : std::nullopt; });
  api = std::make_unique<PosApi>(*client);
  app::datApi(api.get());
}

bool VoUngDungDevTest::chayVo(PosApp::ScreenFactory factory, QSize size) {
  PosApp::setScreenFactory(std::move(factory));
  win = std::make_unique<QWidget>();
  root = PosApp::chay(win.get());
  if (!vpCuaSo(*win, size)) return false;
  return manHinh() && PosScreenThu(manHinh()).choSanSang();
}

bool VoUngDungDevTest::vaoLai() {
  q->session->setDaDangNhap(true);
  app::rootRebuild().raise();
  return manHinh() && PosScreenThu(manHinh()).choSanSang();
}

bool VoUngDungDevTest::hetPhien() {
  PosScreen* truoc = manHinh();
  dev->reply("/api/v1/me", 401, Json{{"success", false}, {"error", "UNAUTHENTICATED"}, {"message", "Token expired."}}, 1);
  try {
    awaitTask(api->me());
  } catch (...) {
  }
  // A changed screen is not enough: a rebuilt sales screen would also differ from truoc.
  return QTest::qWaitFor([&] { return root->screen() != truoc && !manHinh(); });
}

void VoUngDungDevTest::cleanup() {
  if (root) {
    if (q) q->session->khoaMay();
    PosApp::ketThucPhien();
    // Runs pending deleteLater deletions now, while the shell and client still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete root;
    root = nullptr;
  }
  PosApp::setScreenFactory(nullptr);
  ManHinhBanDevTest::cleanup();
  // api was built on *client, so it goes first.
  api.reset();
  client.reset();
}
