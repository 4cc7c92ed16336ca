#pragma once
// Layout helpers shared by the screens.
class QLayout;

namespace bo_cuc {

// Empties a layout: its widgets are deleted later (they may be the sender of the running slot),
// its nested layouts are emptied and deleted at once. A nested layout is its own item, so it is
// deleted once.
void xoaHet(QLayout* l);

}  // namespace bo_cuc
