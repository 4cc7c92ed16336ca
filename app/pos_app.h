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

  // A rebuild asked for while a dialog is open (the back end refused the token): raised once no
  // dialog or page of the window is open any more, so nothing typed into one is lost; at once
  // when none is open or no root runs. A rebuild that happens meanwhile drops it.
  static void dungLaiKhiRanh();

  // The application-wide palette and style built from the active colour palette.
  static QPalette buildPalette();
  static QString buildStyleSheet();

 private:
  void rebuild();
  void applyTheme();
  QString currentKey() const;

  Q_SLOT void kiemHop();

  QStackedLayout* stack_;
  QPointer<QWidget> screen_;
  QString key_;
  std::optional<int> choDungLai_;  // the rebuild counter when a deferred rebuild was asked for
};
