#pragma once
// The root element: rebuilds every screen when the rebuild counter rises, and only
// redraws in the new colours when the palette changes.
#include <functional>
#include <optional>

#include <QPalette>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

class PosApp : public QWidget {
  Q_OBJECT
 public:
  using ScreenFactory = std::function<QWidget*(QWidget* parent)>;

  explicit PosApp(QWidget* parent = nullptr);

  // Creates the root inside the host's content view (or as its own window) and shows it.
  static PosApp* chay(QWidget* contentView);
  static PosApp* instance();

  // The first screen: the sales screen when signed in, else the sign-in screen.
  // Until those exist, a plain first page.
  static void setScreenFactory(ScreenFactory factory);

  QString identityKey() const { return key_; }
  QWidget* screen() const { return screen_; }

  // The session ended under the screen (the back end refused the token): the application is
  // rebuilt at once, so every dialog, page and editor opened under the session closes before
  // anything else can be pressed, and the code that awaits one ends without acting.
  static void ketThucPhien();

  // The application-wide palette and style built from the active colour palette.
  static QPalette buildPalette();
  static QString buildStyleSheet();

 private:
  void rebuild();
  void applyTheme();
  QString currentKey() const;


  QStackedLayout* stack_;
  QPointer<QWidget> screen_;
  QString key_;
};
