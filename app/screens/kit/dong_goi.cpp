/*
 * Flows items into rows, with one pass, xep, for both measuring and placing, so heightForWidth and
 * setGeometry break the rows at the same points for the same width.
 */
#include "screens/kit/dong_goi.h"

#include <algorithm>
#include <utility>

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
  QList<std::pair<QLayoutItem*, QRect>> hang;  // the row being filled, placed once it is complete
  // Places a finished row; it waits until then because centring needs the height of the row's
  // tallest item. It must run before y and cao move on.
  auto datHang = [&] {
    if (dat)
      for (auto& [it, g] : hang) {
        if (giuaDoc_) g.moveTop(y + (cao - g.height()) / 2);
        it->setGeometry(g);
        ++soMucDat_;
      }
    hang.clear();
  };
  for (QLayoutItem* it : items_) {
    if (it->isEmpty()) continue;
    QSize s = it->sizeHint();
    s.setWidth(std::min(s.width(), std::max(0, a.width())));
    // The first item of a row never wraps. With 320 px, 150 px tiles and a gap of 8, tiles start
    // at 0 and 158; a third would reach 466 and opens a new row.
    if (x > a.x() && x + s.width() > a.right() + 1) {
      datHang();
      x = a.x();
      y += cao + doc_;
      cao = 0;
    }
    hang.append({it, QRect(QPoint(x, y), s)});
    x += s.width() + ngang_;
    cao = std::max(cao, s.height());
  }
  datHang();
  return y + cao - r.y() + m.bottom();
}
