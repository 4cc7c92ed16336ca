#pragma once
// The sales screen: the home of the application while a session is signed in. Each creation
// makes a fresh state object (PosScreenState); the set-up runs when the screen is first shown,
// the tear-down when the root removes it (or when it is destroyed).
#include <QWidget>

class PosScreenState;

class PosScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PosScreen(QWidget* parent = nullptr);
  ~PosScreen() override;

  PosScreenState* state() const { return state_; }
  // The tear-down, run by the root when it removes the screen; a second call does nothing.
  Q_INVOKABLE void roiKhoi();

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  PosScreenState* state_;
};
