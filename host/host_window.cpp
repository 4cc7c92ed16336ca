/*
 * Owns the main window and runs the application library inside it. Creating the window loads the
 * library, embeds an empty content widget and calls the library's entry with tables of C
 * callbacks, through which the library queries screens, loads SQLite and drives the window. Window
 * state changes flow the other way, to the one listener the library sets. Closing drops that
 * listener and deletes the content, while the window object stays for its owner to delete.
 */
#include "host_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "host_platform.h"

namespace {

// Falls back in steps: the native window's screen, the screen under the widget's centre, then the
// primary one. A widget without a native handle has only the last two; the result is null when
// there is no screen at all.
QScreen* screenOf(const QWidget* w) {
  QScreen* s = w && w->windowHandle() ? w->windowHandle()->screen() : nullptr;
  if (!s && w) s = QGuiApplication::screenAt(w->geometry().center());
  return s ? s : QGuiApplication::primaryScreen();
}

void fill(const QScreen* s, VpDisplay* out) {
  const QRect g = s->geometry(), v = s->availableGeometry();
  *out = VpDisplay{g.x(), g.y(), g.width(), g.height(), v.x(), v.y(), v.width(), v.height(), s->devicePixelRatio()};
}

}  // namespace

// C callbacks of the registered services; ctx is the HostWindow.
struct HostOps {
  static HostWindow* w(void* ctx) { return static_cast<HostWindow*>(ctx); }

  static int primaryDisplay(void*, VpDisplay* out) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s || !out) return 0;
    fill(s, out);
    return 1;
  }
  static int displayCount(void*) { return int(QGuiApplication::screens().size()); }
  static int display(void*, int index, VpDisplay* out) {
    const auto list = QGuiApplication::screens();
    if (index < 0 || index >= list.size() || !out) return 0;
    fill(list[index], out);
    return 1;
  }

  static int sqliteEnsureLoaded(void*) {
    // -1 means not tried yet. The first outcome is kept, so a failed load is reported as 0 from
    // then on and not tried again.
    static int loaded = -1;
    if (loaded < 0) {
      // Destroying a QLibrary does not unload it, so SQLite stays mapped after this local goes.
      // The export hint lets libraries loaded separately resolve its symbols.
      QLibrary lib(QStringLiteral("sqlite3"), 0);
      lib.setLoadHints(QLibrary::ExportExternalSymbolsHint);
      loaded = lib.load() ? 1 : 0;
    }
    return loaded;
  }
  static const char* sqliteVersion(void*) {
    using Fn = const char* (*)();
    static Fn fn = reinterpret_cast<Fn>(QLibrary::resolve(QStringLiteral("sqlite3"), 0, "sqlite3_libversion"));
    return fn ? fn() : "";
  }

  static void waitUntilReadyToShow(void* ctx, int hideTitleBar, void (*ready)(void*), void* user) {
    QPointer<HostWindow> self = w(ctx);
    if (hideTitleBar) setTitleBarHidden(ctx, 1);
    // The ready callback runs from the event loop, after this function has returned. The window
    // may be gone by then, hence the QPointer.
    QTimer::singleShot(0, self, [self, ready, user] {
      if (!self) return;
      if (self->isFullScreen()) self->showNormal();
      if (ready) ready(user);
    });
  }
  static void setTitleBarHidden(void* ctx, int hidden) {
    // Qt hides a visible window when its flags change, so it has to be shown again afterwards.
    w(ctx)->setWindowFlag(Qt::FramelessWindowHint, hidden != 0);
  }
  static void setFrameless(void* ctx) { w(ctx)->setWindowFlag(Qt::FramelessWindowHint, true); }
  static void show(void* ctx) {
    HostWindow* self = w(ctx);
    if (!self->isVisible()) self->showNormal();
    else self->show();
  }
  static void focus(void* ctx) {
    w(ctx)->raise();
    w(ctx)->activateWindow();
    if (w(ctx)->childContent()) w(ctx)->childContent()->setFocus();
  }
  static void restore(void* ctx) {
    HostWindow* self = w(ctx);
    self->setWindowState(self->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  }
  static int isMaximized(void* ctx) { return w(ctx)->isMaximized() ? 1 : 0; }
  static void unmaximize(void* ctx) {
    HostWindow* self = w(ctx);
    self->setWindowState(self->windowState() & ~Qt::WindowMaximized);
  }
  static void setResizable(void* ctx, int resizable) {
    HostWindow* self = w(ctx);
    self->resizable_ = resizable != 0;
    if (self->resizable_) {
      self->setMinimumSize(0, 0);
      self->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
      self->setFixedSize(self->size());
    }
  }
  static void setBounds(void* ctx, int x, int y, int width, int height) {
    HostWindow* self = w(ctx);
    // A fixed window has equal minimum and maximum sizes, and setGeometry clamps to them: one
    // fixed at 1280x720 and asked for 800x600 would stay 1280x720. The limits are lifted first,
    // then set again at the new size.
    if (!self->resizable_) {
      self->setMinimumSize(0, 0);
      self->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    self->setGeometry(x, y, width, height);
    if (!self->resizable_) self->setFixedSize(width, height);
  }
  // Goes through closeEvent, which deletes the content and may end the event loop. The HostWindow
  // itself survives, since WA_DeleteOnClose is off.
  static void destroy(void* ctx) { w(ctx)->close(); }
  static void setListener(void* ctx, VpWindowListener listener, void* user) {
    w(ctx)->listener_ = listener;
    w(ctx)->listenerUser_ = user;
  }
  static void* contentView(void* ctx) { return w(ctx)->childContent(); }
};

HostWindow::HostWindow(HostProject project) : project_(std::move(project)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The tables carry this as ctx, and services_ points at the member tables, so the library may
  // use them only while this window lives.
  screens_ = VpScreenQuery{this, &HostOps::primaryDisplay, &HostOps::displayCount, &HostOps::display};
  sqlite_ = VpSqliteLoader{this, &HostOps::sqliteEnsureLoaded, &HostOps::sqliteVersion};
  windows_ = VpWindowManager{this,
                             &HostOps::waitUntilReadyToShow,
                             &HostOps::setTitleBarHidden,
                             &HostOps::setFrameless,
                             &HostOps::show,
                             &HostOps::focus,
                             &HostOps::restore,
                             &HostOps::isMaximized,
                             &HostOps::unmaximize,
                             &HostOps::setResizable,
                             &HostOps::setBounds,
                             &HostOps::destroy,
                             &HostOps::setListener,
                             &HostOps::contentView};
  services_ = VpHostServices{VP_HOST_ABI_VERSION, &screens_, &sqlite_, &windows_};
}

HostWindow::~HostWindow() { OnWindowDestroyed(); }

bool HostWindow::CreateWindowScaled(const QString& title, QPoint origin, QSize size) {
  // Qt works in logical units; the scale is that of the monitor nearest the origin.
  QScreen* s = QGuiApplication::screenAt(origin);
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return false;
  // 96 dots per inch counts as 1.0, so 120 gives 1.25.
  scale_ = s->logicalDotsPerInch() / 96.0;
  setWindowTitle(title);
  setGeometry(QRect(origin, size));
  ApplySystemTheme();
  // winId() creates the native window if there is none yet, so the setting can be applied while
  // the window is still hidden.
  host_platform::disableTransitions(reinterpret_cast<void*>(winId()));
  return OnWindowCreated();
}

void HostWindow::coverMonitor() {
  QScreen* s = screenOf(this);
  if (!s) return;
  setGeometry(s->geometry());
}

void HostWindow::ApplySystemTheme() {
  const auto light = host_platform::appsUseLightTheme();
  // With no known preference, the title bar and palette keep their defaults.
  if (!light) return;
  host_platform::setDarkTitleBar(reinterpret_cast<void*>(winId()), !*light);
  QPalette p = palette();
  p.setColor(QPalette::Window, *light ? QColor(0xF3, 0xF3, 0xF3) : QColor(0x20, 0x20, 0x20));
  setPalette(p);
  setAutoFillBackground(true);
}

bool HostWindow::OnWindowCreated() {
  library_.setFileName(project_.appLibrary);
  if (!library_.load()) return false;
  auto entry = reinterpret_cast<VpAppEntry>(library_.resolve(VP_APP_ENTRY_NAME));
  if (!entry) return false;
  auto* view = new QWidget(this);
  view->setObjectName("contentView");
  view->setFocusPolicy(Qt::StrongFocus);
  // The content must exist before the entry call, because the library can ask for it through
  // contentView at once.
  EmbedChildView(view);
  RegisterNativePlugins();
  // The pointers borrow from project_.arguments, and the array itself lives only until this
  // function returns. The count leaves out the closing null: two arguments give three entries and
  // a count of 2. The program name is not among them.
  std::vector<const char*> argv;
  for (const auto& a : project_.arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  if (entry(int(project_.arguments.size()), argv.data(), &services_) != 0) return false;
  started_ = true;
  update();
  return true;
}

void HostWindow::RegisterNativePlugins() {
  // Screen query, SQLite loader and window manager are handed to the library with the entry call.
  HostOps::sqliteEnsureLoaded(this);
}

void HostWindow::EmbedChildView(QWidget* view) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  content_ = view;
  view->setFocus();
}

void HostWindow::OnWindowDestroyed() {
  if (destroyed_) return;
  // Reached from closeEvent and again from the destructor; the flag makes the second call do
  // nothing. The listener is cleared before the content is deleted, so no window event reaches the
  // library during teardown. content_ is a QPointer and turns null by itself.
  destroyed_ = true;
  listener_ = nullptr;
  delete content_.data();
}

void HostWindow::notify(int event) {
  if (listener_) listener_(listenerUser_, event);
}

void HostWindow::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) {
    auto* sc = static_cast<QWindowStateChangeEvent*>(e);
    const bool was = sc->oldState() & Qt::WindowMaximized;
    const bool now = windowState() & Qt::WindowMaximized;
    // Only crossings are reported. Normal to maximized sends MAXIMIZED; maximized or minimized to
    // normal sends RESTORED. Minimized back to maximized sends nothing if the old state still had
    // the maximized bit, and leaving full screen for normal sends nothing either.
    if (now && !was) notify(VP_WINDOW_MAXIMIZED);
    else if (!now && (was || (sc->oldState() & Qt::WindowMinimized))) notify(VP_WINDOW_RESTORED);
  } else if (e->type() == QEvent::ActivationChange && isActiveWindow() && content_) {
    content_->setFocus();
  }
}

bool HostWindow::event(QEvent* e) {
  // A window that is not resizable gets its current size as the limit, so changing monitors does
  // not let it grow.
  if (e->type() == QEvent::ScreenChangeInternal) {
    // Keep the largest size to the new monitor.
    if (QScreen* s = screenOf(this)) setMaximumSize(resizable_ ? s->geometry().size() : size());
  }
  return QWidget::event(e);
}

void HostWindow::closeEvent(QCloseEvent* e) {
  OnWindowDestroyed();
  e->accept();
  // Needed because host_run turns off quitting on the last closed window. exec() then returns 0
  // and host_run deletes this object.
  if (quitOnClose) QCoreApplication::exit(0);
}
