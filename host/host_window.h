#pragma once
// The one top-level window of the program and the services the host registers with the
// application library (screen query, SQLite loader, window manager).
#include <string>
#include <vector>

#include <QLibrary>
#include <QPointer>
#include <QWidget>

#include "platform/host_abi.h"

struct HostProject {
  QString dataFolder;                  // "data" beside the program
  QString appLibrary;                  // data/app.so
  std::vector<std::string> arguments;  // entry-point arguments, UTF-8
};

class HostWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HostWindow(HostProject project);
  ~HostWindow() override;

  // Creates the window at origin and size in logical units; the window stays hidden.
  bool CreateWindowScaled(const QString& title, QPoint origin, QSize size);
  // Moves and sizes the window over its monitor (the primary one when on none).
  void coverMonitor();
  void ApplySystemTheme();

  bool quitOnClose = false;
  QWidget* childContent() const { return content_; }
  const VpHostServices* services() const { return &services_; }
  double scale() const { return scale_; }
  bool started() const { return started_; }

 protected:
  virtual bool OnWindowCreated();
  virtual void OnWindowDestroyed();
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void RegisterNativePlugins();
  void EmbedChildView(QWidget* view);
  void notify(int event);

  HostProject project_;
  QLibrary library_;
  QPointer<QWidget> content_;
  double scale_ = 1.0;
  bool started_ = false;
  bool destroyed_ = false;
  bool resizable_ = true;

  VpScreenQuery screens_{};
  VpSqliteLoader sqlite_{};
  VpWindowManager windows_{};
  VpHostServices services_{};
  VpWindowListener listener_ = nullptr;
  void* listenerUser_ = nullptr;

  friend struct HostOps;
};
