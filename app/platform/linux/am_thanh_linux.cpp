// The alert chime on Linux: Qt Multimedia's QSoundEffect, silent when the machine has no sound
// output.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "platform/am_thanh.h"

namespace {

std::string gChuongFile;

QString duongDan() {
  if (!gChuongFile.empty()) return QString::fromStdString(gChuongFile);
  return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/chuong.wav");
}

}  // namespace

namespace am_thanh {

void setFile(const std::string& path) { gChuongFile = path; }

bool phatChuong() {
  if (!QCoreApplication::instance()) return false;
  const QString file = duongDan();
  if (!QFileInfo(file).isFile()) return false;
  if (QMediaDevices::audioOutputs().isEmpty()) return false;
  // One effect for the process, parented to the application so it goes before the toolkit.
  static QSoundEffect* effect = nullptr;
  if (!effect) effect = new QSoundEffect(QCoreApplication::instance());
  const QUrl url = QUrl::fromLocalFile(file);
  if (effect->source() != url) effect->setSource(url);
  effect->play();
  return effect->status() != QSoundEffect::Error;
}

}  // namespace am_thanh
