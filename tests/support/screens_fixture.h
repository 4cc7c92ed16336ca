#pragma once
// Shared set-up of the screen tests: the assets of the build and a shown window.
#include <QTest>
#include <QWidget>

#include "services/tai_nguyen.h"

inline void vpNapTaiNguyen() {
  tai_nguyen::datThuMuc(qEnvironmentVariable("VP_BIN_DIR") + "/data/assets");
  static bool fonts = false;
  if (!fonts) fonts = tai_nguyen::napFont() > 0;
}

// A top-level window of the given size, shown offscreen.
inline QWidget* vpCuaSo(QWidget& w, QSize size = QSize(1280, 800)) {
  w.resize(size);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return nullptr;
  return &w;
}
