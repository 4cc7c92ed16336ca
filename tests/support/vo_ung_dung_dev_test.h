#pragma once
// The base of the sales-screen tests that run the application shell as the program does, over
// the terminal of ManHinhBanDevTest: the shell with its first screens, and the program's
// back-end client over the devserver (the session's token; a refused token runs the test's
// on-401 function), which app::api points at.
//
// The tear-down ends the session under the shell (the screen's own tear-down runs), removes the
// shell, runs the base's tear-down, then lets the client go. A derived class that needs more
// declares the same slot and calls this one.
#include <functional>
#include <memory>

#include <QSize>

#include "api/api_client.h"
#include "api/pos_api.h"
#include "man_hinh_ban_dev_test.h"
#include "pos_app.h"

class VoUngDungDevTest : public ManHinhBanDevTest {
  Q_OBJECT

 protected:
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<PosApi> api;
  PosApp* root = nullptr;

  // The sales screen the shell shows; none while it shows another page.
  PosScreen* manHinh() const;
  // The program's client, with hetPhien run when the back end refuses the session's token.
  void datClient(std::function<void()> hetPhien);
  // The shell in a new window at that size, its first screens made by factory. False when the
  // window did not show or no sales screen got ready.
  [[nodiscard]] bool chayVo(PosApp::ScreenFactory factory, QSize size = QSize(1280, 800));
  // The session's user signed in and the shell rebuilt: false when no sales screen got ready.
  [[nodiscard]] bool vaoLai();
  // A call of the screen's session refused (the token ran out): true once the sales screen
  // has gone from the shell.
  [[nodiscard]] bool hetPhien();

 protected slots:
  void cleanup();
};
