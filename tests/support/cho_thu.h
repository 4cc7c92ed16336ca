#pragma once
// Waiting in a helper without a check inside it. A check (QVERIFY, QTRY_VERIFY) in a helper or
// in a lambda returns from that helper alone: the test goes on and uses what was not found. A
// helper waits with choDen and hands back what it found (null or false when nothing came); the
// test checks that, and stops there when it failed:
//   QVERIFY(bam(win, "OK"));
//   QLineEdit* f = choDen([&] { return win.findChild<QLineEdit*>("soLuong"); });
//   QVERIFY(f);
#include <QTest>
#include <QTimer>

// Runs the event loop until f() gives a value that is true (a pointer that is not null), at most
// ms (5 s, as QTRY_VERIFY); the last value it gave.
template <typename F>
auto choDen(F&& f, int ms = 5000) -> decltype(f()) {
  decltype(f()) v = f();
  if (v) return v;
  (void)QTest::qWaitFor([&] { return bool(v = f()); }, ms);
  return v;
}

// A timer of o (one of its direct children) is running: a delayed step of o is still to come.
// A check that o did not do something waits for this to turn false (and for o's work under
// way to end), not for a fixed time.
inline bool henDangCho(const QObject& o) {
  for (const QTimer* t : o.findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
    if (t->isActive()) return true;
  return false;
}
