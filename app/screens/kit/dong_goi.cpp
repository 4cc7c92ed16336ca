#include "screens/kit/dong_goi.h"

#include <QWidget>

DongGoi::DongGoi(QWidget* parent, int ngang, int doc) : QLayout(parent), ngang_(ngang), doc_(doc) {
  setContentsMargins(0, 0, 0, 0);
}

DongGoi::~DongGoi() {
  while (QLayoutItem* it = takeAt(0)) delete it;
}

void DongGoi::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* DongGoi::takeAt(int i) {
  if (i < 0 || i >= items_.size()) return nullptr;
  return items_.takeAt(i);
}

QSize DongGoi::minimumSize() const {
  QSize s;
  for (const QLayoutItem* it : items_)
    if (!it->isEmpty()) s = s.expandedTo(it->minimumSize());
  const QMargins m = contentsMargins();
  return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void DongGoi::setGeometry(const QRect& r) {
  QLayout::setGeometry(r);
  xep(r, true);
}

int DongGoi::xep(const QRect& r, bool dat) const {
  const QMargins m = contentsMargins();
  const QRect a = r.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = a.x(), y = a.y(), cao = 0;
  for (QLayoutItem* it : items_) {
    if (it->isEmpty()) continue;
    const QSize s = it->sizeHint();
    if (x > a.x() && x + s.width() > a.right() + 1) {
      x = a.x();
      y += cao + doc_;
      cao = 0;
    }
    if (dat) it->setGeometry(QRect(QPoint(x, y), s));
    x += s.width() + ngang_;
    cao = std::max(cao, s.height());
  }
  return y + cao - r.y() + m.bottom();
}
