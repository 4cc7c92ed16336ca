/*
 * Thin C++ wrappers over two operation tables supplied by the host, one for screens and one for a
 * window. Each wrapper keeps the table pointer it was constructed with, and a default-constructed
 * wrapper holds null.
 */
#pragma once
// C++ face of the host's window manager and screen query.
#include <functional>
#include <optional>

#include <QRect>

#include "platform/host_abi.h"

class QObject;

struct DisplayInfo {
  QRect bounds;
  QRect visible;
  double scale = 1.0;
};

class ScreenQuery {
 public:
  explicit ScreenQuery(const VpScreenQuery* ops = nullptr) : ops_(ops) {}
  std::optional<DisplayInfo> primary() const;
  int count() const;
  std::optional<DisplayInfo> display(int index) const;

 private:
  const VpScreenQuery* ops_;
};

class WindowManager {
 public:
  explicit WindowManager(const VpWindowManager* ops = nullptr) : ops_(ops) {}
  // Tells only that a table was given, not that a window is open or shown.
  bool valid() const { return ops_ != nullptr; }

  void waitUntilReadyToShow(bool hideTitleBar, std::function<void()> ready);
  void setTitleBarHidden(bool hidden);
  void setFrameless();
  void show();
  void focus();
  void restore();
  bool isMaximized() const;
  void unmaximize();
  void setResizable(bool resizable);
  void setBounds(const QRect& r);
  void destroy();
  // Maximised and restored events; replaces an earlier listener.
  void setListener(std::function<void(VpWindowEvent)> listener);
  void* contentView() const;

 private:
  // Borrowed: no destructor here frees the table, so it must outlive this wrapper and its copies.
  const VpWindowManager* ops_;
  std::function<void(VpWindowEvent)> listener_;
};
