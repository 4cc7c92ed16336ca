/*
 * Applies the one grid set-up to a list view: the view mode for the chosen placement comes first,
 * then the settings that both modes share.
 */
#include "screens/kit/luoi_o.h"

#include <QListView>

namespace luoi_o {

void datLuoi(QListView* v, Xep xep) {
  if (xep == Xep::dongBoc) {
    v->setViewMode(QListView::ListMode);
    v->setFlow(QListView::LeftToRight);
    v->setWrapping(true);
  } else {
    v->setViewMode(QListView::IconMode);
  }
  // Icon mode by itself lets tiles be dragged about, so the movement is fixed.
  v->setMovement(QListView::Static);
  v->setResizeMode(QListView::Adjust);
  v->setUniformItemSizes(true);
  v->setSelectionMode(QAbstractItemView::NoSelection);
  v->setMouseTracking(true);
  v->setFrameShape(QFrame::NoFrame);
  v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  v->viewport()->setAutoFillBackground(false);
}

}  // namespace luoi_o
