#pragma once
// The application log written to a folder of the test's own while this object lives, and read
// back as text (every line written so far).
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "await_task.h"
#include "base/nhat_ky_app.h"

class NhatKyThu {
 public:
  NhatKyThu() {
    NhatKy::setFolder(dir_.path());
    awaitTask(NhatKy::moi());
  }
  ~NhatKyThu() {
    NhatKy::xa();
    NhatKy::reset();
    NhatKy::setFolder(QString());
  }
  NhatKyThu(const NhatKyThu&) = delete;
  NhatKyThu& operator=(const NhatKyThu&) = delete;

  // What the log holds now.
  QString chu() const {
    NhatKy::xa();
    QString out;
    for (const QString& f : QDir(dir_.path()).entryList({QStringLiteral("pos-*.log")}, QDir::Files)) {
      QFile file(QDir(dir_.path()).filePath(f));
      if (file.open(QIODevice::ReadOnly)) out += QString::fromUtf8(file.readAll());
    }
    return out;
  }

 private:
  QTemporaryDir dir_;
};
