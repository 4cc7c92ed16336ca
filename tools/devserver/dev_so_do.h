#pragma once
// The demo chain's table layouts: named areas for every store, so that the table map shows its
// area chooser (the demo deposit books table 6 of each store). Seeded on demand (--demo-tables),
// since the tests expect the stores without a layout of their own.
class DevStore;

namespace dev_so_do {
// Stores each store's "pos_so_do_ban" configuration document, unless the store has one.
void gieoSoDo(DevStore& store);
}  // namespace dev_so_do
