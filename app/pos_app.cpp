/*
 * Runs the root widget, which shows one screen at a time in a stacked layout. Two notifiers drive
 * it: the rebuild counter replaces the screen through rebuild(), while a palette change goes
 * through applyTheme() and leaves the screen alone. A key made of the session key and the counter
 * decides whether a rebuild is really due. The screen comes from a factory that should be set
 * before chay() creates the root; without one, a plain title page is shown.
 */
#include "pos_app.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "build_settings.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "main.h"
#include "base/notifier.h"
#include "services/session.h"
#include "screens/kit/theme.h"
#include "services/toan_cuc.h"
#include "base/chay_nen.h"

namespace {

// Becomes null by itself when the root is destroyed, so instance() never returns a dangling
// pointer. A later root replaces an earlier one.
QPointer<PosApp> gInstance;

// A function-local static is built on first use, so the factory can be set before any root exists.
// It is empty until then.
PosApp::ScreenFactory& factory() {
  static PosApp::ScreenFactory f;
  return f;
}

// Plain first page until the sign-in screen takes its place.
QWidget* firstPage(QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName("firstPage");
  page->setAutoFillBackground(true);
  auto* col = new QVBoxLayout(page);
  col->addStretch();
  auto* title = new QLabel(QStringLiteral("Vantiro POS"), page);
  QFont f = title->font();
  f.setPointSize(28);
  f.setBold(true);
  title->setFont(f);
  title->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel(QString::fromUtf8(build_settings::kAppVersion), page);
  version->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  col->addWidget(version);
  col->addStretch();
  return page;
}

QString css(const QColor& c) { return PosMau::css(c); }

}  // namespace

PosApp::PosApp(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
  setObjectName("PosApp");
  gInstance = this;
  // With this as the context object, Qt drops both connections when the root is destroyed.
  connect(&app::rootRebuild(), &Notifier::changed, this, [this] { rebuild(); });
  connect(&PosMau::doiBo(), &Notifier::changed, this, [this] { applyTheme(); });
  // A language switch redraws every shown text at once.
  Text::theoDoiNgonNgu();
  // The colours go in before the first screen is built. The direct rebuild() call is needed
  // because the notifier reports only later changes.
  applyTheme();
  rebuild();
}

PosApp* PosApp::instance() { return gInstance.data(); }

// Takes effect at the next rebuild; a screen already shown stays.
void PosApp::setScreenFactory(ScreenFactory f) { factory() = std::move(f); }

// With a null contentView the root has no parent and becomes a window of its own, without the
// title set here.
PosApp* PosApp::chay(QWidget* contentView) {
  QWidget* window = contentView ? contentView->window() : nullptr;
  if (window) window->setWindowTitle(QStringLiteral("Vantiro POS"));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* root = new PosApp(contentView);
  if (contentView) {
    if (!contentView->layout()) {
      auto* l = new QVBoxLayout(contentView);
      l->setContentsMargins(0, 0, 0, 0);
    }
    contentView->layout()->addWidget(root);
  }
  root->show();
  return root;
}

// Session key "7" with counter 3 gives "root-7-3"; with no session it is "root--3".
QString PosApp::currentKey() const {
  const Session* s = app::session();
  return QStringLiteral("root-") + (s ? s->sessionKey() : QString()) + QStringLiteral("-") +
         QString::number(app::rootRebuild().value());
}

void PosApp::rebuild() {
  const QString key = currentKey();
  // An unchanged key keeps the screen and its state, unless the screen was destroyed elsewhere,
  // which makes screen_ null.
  if (screen_ && key == key_) return;
  // Stored before the tear-down, so a nested rebuild() with the same key returns early while the
  // old screen still exists.
  key_ = key;
  // Every dialog and page belongs to the root: none stands over the new screen, and the code
  // that awaits one ends without acting (with the old session).
  mo_nhanh::boHet(window());
  if (screen_) {
    // The screen's tear-down runs now, before it waits for its deletion.
    if (screen_->metaObject()->indexOfMethod("roiKhoi()") >= 0)
      QMetaObject::invokeMethod(screen_, "roiKhoi", Qt::DirectConnection);
    // removeWidget neither hides nor deletes the widget. Deletion is deferred because the rebuild
    // may have started inside one of the old screen's own handlers.
    stack_->removeWidget(screen_);
    screen_->hide();
    screen_->deleteLater();
  }
  screen_ = factory() ? factory()(this) : firstPage(this);
  stack_->addWidget(screen_);
  stack_->setCurrentWidget(screen_);
}

// The raised counter changes the key, so the screen is replaced even if the session key is still
// the same.
void PosApp::ketThucPhien() { app::rootRebuild().raise(); }

QPalette PosApp::buildPalette() {
  const bool light = PosMau::bo().sang;
  QPalette p;
  // Text on the accent colour: white in a light palette, black in a dark one.
  const QColor onPrimary = light ? Qt::white : Qt::black;
  p.setColor(QPalette::Window, PosMau::bg());
  p.setColor(QPalette::WindowText, light ? Qt::black : Qt::white);
  p.setColor(QPalette::Base, PosMau::oNhap());
  p.setColor(QPalette::AlternateBase, PosMau::panel2());
  p.setColor(QPalette::Text, PosMau::chu());
  p.setColor(QPalette::PlaceholderText, PosMau::chu38());
  p.setColor(QPalette::Button, PosMau::panel());
  p.setColor(QPalette::ButtonText, light ? Qt::black : Qt::white);
  p.setColor(QPalette::Highlight, PosMau::accent());
  p.setColor(QPalette::HighlightedText, onPrimary);
  p.setColor(QPalette::ToolTipBase, PosMau::nenThongDiep());
  p.setColor(QPalette::ToolTipText, PosMau::chuThongDiep());
  p.setColor(QPalette::BrightText, PosMau::loi());
  p.setColor(QPalette::Link, PosMau::accent());
  p.setColor(QPalette::Light, PosMau::nenTro());
  p.setColor(QPalette::Midlight, PosMau::nenNhan());
  return p;
}

// Colours are written into the text as values, so the sheet must be built again after each palette
// change.
QString PosApp::buildStyleSheet() {
  const QColor menuBg = PosMau::nenMenu();
  const QColor thumb = PosMau::thanhCuon();
  const QColor focus = PosMau::vienFocus();
  const QColor hover = PosMau::nenTro();
  QString s;
  s += QStringLiteral("* { font-family: \"BeVietnamPro\"; }\n");
  s += QStringLiteral("QDialog { background: %1; border: 1px solid %2; border-radius: 22px; }\n")
           .arg(css(PosMau::nenHop()), css(PosMau::vienKinh()));
  // The #title rule wins over the plain QLabel rule below it because an id selector is more
  // specific.
  s += QStringLiteral("QDialog QLabel#title { color: %1; font-size: 19pt; font-weight: bold; }\n"
                      "QDialog QLabel { color: %2; font-size: 15pt; }\n")
           .arg(css(PosMau::chu()), css(PosMau::chu70()));
  s += QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 16px; color: %3; font-size: 15pt; }\n"
                      "QMenu::item:selected { background: %4; }\n")
           .arg(css(menuBg), css(PosMau::vienKinh()), css(PosMau::chu()), css(hover));
  s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
                      " background: %1; border: 1px solid %2; border-radius: 12px; color: %3; padding: 6px 12px; }\n"
                      "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,"
                      " QComboBox:focus { border: 2px solid %4; background: %1; }\n")
           .arg(css(PosMau::oNhap()), css(PosMau::vienO()), css(PosMau::chu()), css(PosMau::vienRe()));
  s += QStringLiteral("QAbstractButton:focus { outline: 2px solid %1; }\n").arg(css(focus));
  s += QStringLiteral("QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px; min-width: 24px; }\n")
           .arg(css(thumb));
  // These ids are the object names set in the constructor and firstPage(); a rename there must be
  // made here too.
  s += QStringLiteral("QWidget#PosApp, QWidget#firstPage { background: %1; color: %2; }\n")
           .arg(css(PosMau::bg()), css(PosMau::chu()));
  return s;
}

void PosApp::applyTheme() {
  // Only colours change: every screen and its state stay as they are.
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    a->setPalette(buildPalette());
    a->setStyleSheet(buildStyleSheet());
  }
  setPalette(buildPalette());
  update();
}
