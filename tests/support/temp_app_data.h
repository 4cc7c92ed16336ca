#pragma once
// A private APPDATA for one test: the support folder lies inside a temporary folder.
#include <QTemporaryDir>
#include <QtGlobal>

#include "base/app_folders.h"

class TempAppData {
 public:
  TempAppData() : old_(qgetenv("APPDATA")) { qputenv("APPDATA", dir_.path().toUtf8()); }
  ~TempAppData() {
    if (old_.isEmpty()) qunsetenv("APPDATA");
    else qputenv("APPDATA", old_);
  }
  QString root() const { return dir_.path(); }
  QString support() const { return app_folders::support(); }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
};
