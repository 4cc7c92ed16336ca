/*
 * Takes items from the front until none is left; the outermost layout itself stays with the
 * caller.
 */
#include "screens/kit/bo_cuc.h"

#include <QLayout>
#include <QWidget>

namespace bo_cuc {

void xoaHet(QLayout* l) {
  while (QLayoutItem* it = l->takeAt(0)) {
    if (QWidget* w = it->widget()) w->deleteLater();
    if (QLayout* c = it->layout()) {
      xoaHet(c);
      delete c;
      continue;
    }
    delete it;
  }
}

}  // namespace bo_cuc
