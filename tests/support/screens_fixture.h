#pragma once
// Shared set-up of the screen tests: the assets of the build and a shown window.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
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

// Closes the in-window dialogs a test left open on any window (so the next test starts clean).
inline void vpDongHopMo() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (QWidget* l : mo_nhanh::hopDangMo(w))
      if (auto* lop = qobject_cast<mo_nhanh::LopHop*>(l)) lop->dong();
}

// Taps the button of that name in the in-window dialogs open on win, the topmost first (a NutBam
// of that name, or the NutBam inside a widget of that name); false when none is there.
inline bool vpBamTrongHop(QWidget* win, const QString& name) {
  const QList<QWidget*> hop = mo_nhanh::hopDangMo(win);
  for (auto it = hop.crbegin(); it != hop.crend(); ++it)
    for (QWidget* w : (*it)->findChildren<QWidget*>(name)) {
      NutBam* b = qobject_cast<NutBam*>(w);
      if (!b) b = w->findChild<NutBam*>();
      if (!b) continue;
      QTest::mouseClick(b, Qt::LeftButton);
      return true;
    }
  return false;
}

// The folder a gallery writes to (pictures to look at; nothing in them is checked): VP_SHOT_DIR
// when it is set, else a temporary folder that goes when the test binary ends.
inline QString vpThuMucAnh() {
  if (const QString dir = qEnvironmentVariable("VP_SHOT_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    return dir;
  }
  static QTemporaryDir tam;
  return tam.path();
}

// The row of a customer id in an open customer picker's list ("dsChonKhach"), or an invalid
// index; its rows carry the id in the role after Qt::UserRole.
inline QModelIndex vpHangKhach(QWidget* win, const QString& id) {
  for (QWidget* l : mo_nhanh::hopDangMo(win))
    if (auto* list = l->findChild<QAbstractItemView*>(QStringLiteral("dsChonKhach"))) {
      const QModelIndexList hit = list->model()->match(list->model()->index(0, 0), Qt::UserRole + 1, id, 1, Qt::MatchExactly);
      if (!hit.isEmpty()) return hit.first();
    }
  return {};
}

// Taps that row (scrolled into view first).
inline bool vpChonKhach(QWidget* win, const QString& id) {
  const QModelIndex i = vpHangKhach(win, id);
  if (!i.isValid()) return false;
  for (QWidget* l : mo_nhanh::hopDangMo(win))
    if (auto* list = l->findChild<QAbstractItemView*>(QStringLiteral("dsChonKhach"))) {
      list->scrollTo(i);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
      return true;
    }
  return false;
}
