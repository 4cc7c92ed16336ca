/*
 * Chooses the first screen and provides a signed-in page that a lock screen can cover.
 * manHinhDau() decides from the session and the API. The page copies its texts from the session in
 * the constructor, so a later change shows only on a new page. When the lock screen reports a
 * change of user, the session is locked and a rebuild of the root is raised.
 */
#include "screens/trang_da_dang_nhap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "main.h"
#include "base/notifier.h"
#include "screens/sign_in/login_screen.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "base/pref_store.h"
#include "services/session.h"
#include "screens/kit/theme.h"
#include "services/toan_cuc.h"
#include "base/chay_nen.h"

// Without a name, id 12 gives "Store 12" and no id gives "Store ?"; a chain code AB makes the
// first "AB · Store 12".
QString dongQuan(const Session& s) {
  const QString ten = s.tenQuan() && !s.tenQuan()->isEmpty()
                          ? *s.tenQuan()
                          : NgonNgu::dich("Store ") + (s.franchiseId() ? QString::number(*s.franchiseId()) : QStringLiteral("?"));
  const QString ma = s.maChuoi().value_or(QString());
  return ma.isEmpty() ? ten : ma + " · " + ten;
}

TrangDaDangNhap::TrangDaDangNhap(Session& session, ChanSai& chanSai, QWidget* parent)
    : QWidget(parent), session_(session), chanSai_(chanSai) {
  setObjectName("TrangDaDangNhap");
  auto* col = new QVBoxLayout(this);
  col->addStretch();
  auto add = [&](const QString& text, const char* name, int pt, bool bold) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt; %3")
                         .arg(PosMau::chu().name(), QString::number(pt), QString::fromLatin1(bold ? "font-weight: bold;" : "")));
    col->addWidget(l);
  };
  add(dongQuan(session), "quan", 22, true);
  add(ngon_ngu::tr("Signed in as {0}", {session.nhanVien()}), "nhanVien", 16, false);
  add(ngon_ngu::tr("Terminal {0}", {session.posNo() ? QString::number(*session.posNo()) : QStringLiteral("-")}),
      "mayBan", 14, false);
  if (session.offline()) add(NgonNgu::dich("Offline: sales are sent once the network is back."), "offline", 13, false);
  auto* row = new QHBoxLayout();
  row->addStretch();
  auto* lock = new QPushButton(NgonNgu::dich("Lock"), this);
  lock->setObjectName("nutKhoa");
  auto* exit = new QPushButton(NgonNgu::dich("Exit"), this);
  exit->setObjectName("nutThoat");
  row->addWidget(lock);
  row->addWidget(exit);
  row->addStretch();
  col->addSpacing(20);
  col->addLayout(row);
  col->addStretch();
  connect(lock, &QPushButton::clicked, this, [this] { khoa(); });
  connect(exit, &QPushButton::clicked, this, [] { app::chayNen(app::dongApp()); });
}

ManHinhKhoa* TrangDaDangNhap::khoa() {
  // A second call while the page is covered returns the same lock screen instead of stacking
  // another.
  if (khoa_) return khoa_;
  Session* s = &session_;
  khoa_ = new ManHinhKhoa(
      session_.nhanVien(), dongQuan(session_), [s](QString pw) { return s->kiemMatKhauOffline(pw); },
      [s] { return s->coMatKhauOffline(); }, chanSai_, this);
  khoa_->setGeometry(rect());
  khoa_->show();
  khoa_->raise();
  connect(khoa_, &ManHinhKhoa::xong, this, [this, s](bool khacNguoi) {
    // Deleted later, not at once, because the lock screen is still emitting this signal.
    if (khoa_) khoa_->deleteLater();
    if (!khacNguoi) return;
    // The session is locked before the rebuild is raised, so the rebuild does not meet it
    // unlocked.
    s->khoaMay();
    app::rootRebuild().raise();
  });
  return khoa_;
}

void TrangDaDangNhap::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The lock screen is in no layout; without this a larger window would uncover part of the page.
  if (khoa_) khoa_->setGeometry(rect());
}

QWidget* manHinhDau(QWidget* parent) {
  Session* s = app::session();
  if (s && s->daDangNhap()) return new TrangDaDangNhap(*s, app::chanSai(), parent);
  if (s && app::api()) return new LoginScreen(*s, *app::api(), PrefStore::chung(), app::capNhat(), app::chanSai(), parent);
  // With neither a signed-in session nor an API the caller still gets a widget, an empty one.
  return new QWidget(parent);
}
