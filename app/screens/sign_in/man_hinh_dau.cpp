/*
 * Chooses the root widget from the global session and services, falling back to a plain empty
 * widget rather than null when the session or the API is absent.
 */
#include "screens/sign_in/man_hinh_dau.h"

#include <QWidget>

#include "base/pref_store.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/sign_in/login_screen.h"
#include "services/session.h"
#include "services/toan_cuc.h"

QWidget* manHinhDau(QWidget* parent) {
  Session* s = app::session();
  if (s && s->daDangNhap()) return new PosScreen(parent);
  if (s && app::api()) return new LoginScreen(*s, *app::api(), PrefStore::chung(), app::capNhat(), app::chanSai(), parent);
  return new QWidget(parent);
}
