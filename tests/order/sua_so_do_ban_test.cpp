// The table layout editor's working copy: the count kept within 1..400 (a stored larger one
// stays), lowered counts taking tables out of their areas, a table moved between areas and
// unassigned, the selection after adding and deleting areas, capital names, and the refusal of
// a count that leaves open tables out (counter tickets never counted).
#include <QTest>

#include "order/sua_so_do_ban.h"
#include "test_registry.h"

namespace so_do_thu {

QStringList khu(const SoDoBan& s) {
  QStringList out;
  for (const KhuVuc& k : s.khu) {
    QStringList ban;
    for (qint64 b : k.ban) ban << QString::number(b);
    out << k.ten + ":" + ban.join(',');
  }
  return out;
}

class SuaSoDoBanTest : public QObject {
  Q_OBJECT
 private slots:
  void countWithinOneTo400() {
    SuaSoDoBan s(SoDoBan::macDinh());
    QVERIFY(!s.doiSoBan(0));
    QVERIFY(!s.doiSoBan(401));
    QVERIFY(s.doiSoBan(400));
    QVERIFY(s.doiSoBan(1));
    QCOMPARE(s.soDo().soBan, 1);
    // Lowering 54 to 40 takes 41-54 out of their areas; raising again gives them no area.
    SuaSoDoBan t(SoDoBan::macDinh());
    QVERIFY(t.doiSoBan(40));
    QVERIFY(t.doiSoBan(54));
    QCOMPARE(khu(t.soDo()).last(), QString("TAKEOUT:"));
    QCOMPARE(t.soDo().khu[2].ban.last(), 40);
    QCOMPARE(t.soDo().banChuaCoKhu().size(), 14);
    QCOMPARE(t.khuTheoBan()[40], 2);
    QCOMPARE(t.khuTheoBan()[41], -1);
    // A stored layout of 450 tables: both steps are refused.
    SoDoBan lon = SoDoBan::macDinh();
    lon.soBan = 450;
    SuaSoDoBan u(lon);
    QVERIFY(!u.doiSoBan(449));
    QVERIFY(!u.doiSoBan(451));
    QCOMPARE(u.soDo().soBan, 450);
  }

  void tablesBetweenAreas() {
    SuaSoDoBan s(SoDoBan::macDinh());
    s.chonKhu(1);      // GROUND-TWO
    s.bamBan(3);       // from GROUND-ONE into GROUND-TWO
    QVERIFY(!s.soDo().khu[0].ban.contains(3));
    QVERIFY(s.soDo().khu[1].ban.contains(3));
    QCOMPARE(s.khuTheoBan()[3], 1);
    s.bamBan(3);       // again: in no area
    QCOMPARE(s.khuTheoBan()[3], -1);
    QVERIFY(s.soDo().banChuaCoKhu().contains(3));
    // A table listed in two areas (a stored layout) leaves both and joins the selected one.
    SoDoBan hai = SoDoBan::macDinh();
    hai.khu[0].them(20);
    SuaSoDoBan t(hai);
    QCOMPARE(t.khuTheoBan()[20], 0);  // the first area holding it
    t.chonKhu(3);
    t.bamBan(20);
    QCOMPARE(t.khuTheoBan()[20], 3);
    QVERIFY(!t.soDo().khu[0].ban.contains(20) && !t.soDo().khu[1].ban.contains(20));
    // Without any area a tap does nothing.
    SoDoBan rong;
    rong.soBan = 5;
    SuaSoDoBan r(rong);
    r.bamBan(2);
    QVERIFY(r.soDo().khu.isEmpty());
    QCOMPARE(r.khuDangChon(), nullptr);
  }

  void areas() {
    SoDoBan sd;
    sd.soBan = 10;
    sd.khu = {KhuVuc{"A", {1, 2}}, KhuVuc{"B", {3}}};
    SuaSoDoBan s(sd);
    QVERIFY(!s.themKhu("   "));
    QVERIFY(s.themKhu("  garden 2 "));
    QVERIFY(s.themKhu("a"));  // the same name twice is allowed
    QCOMPARE(khu(s.soDo()), (QStringList{"A:1,2", "B:3", "GARDEN 2:", "A:"}));
    QCOMPARE(s.khuChon(), 3);
    QVERIFY(s.doiTenKhu(1, " bar "));
    QVERIFY(!s.doiTenKhu(1, ""));
    QCOMPARE(s.soDo().khu[1].ten, QString("BAR"));
    // Deleting the selected last area selects the new last; the tables return to no area.
    s.xoaKhu(3);
    QCOMPARE(s.khuChon(), 2);
    s.chonKhu(1);
    s.xoaKhu(0);  // before the selection: the index stays, naming the area now there
    QCOMPARE(s.khuDangChon()->ten, QString("GARDEN 2"));
    QCOMPARE(s.khuTheoBan()[1], -1);
    s.xoaKhu(1);
    s.xoaKhu(0);
    QCOMPARE(s.khuChon(), -1);
    QVERIFY(s.themKhu("new"));
    QCOMPARE(s.khuChon(), 0);
    // The given layout is untouched.
    QCOMPARE(khu(sd), (QStringList{"A:1,2", "B:3"}));
  }

  void openTablesOutsideTheCount() {
    QCOMPARE(sua_so_do_ban::banNgoai({50, 3, 9002, 41, 50, 9000}, 40), (QList<qint64>{41, 50}));
    QCOMPARE(sua_so_do_ban::banNgoai({40, 9002}, 40), QList<qint64>{});
    QCOMPARE(sua_so_do_ban::loiNgoai({41, 50}, 40),
             QString("Tables 41, 50 are occupied but fall outside 40 tables.\n\nPay or close those tables first, then reduce the table count."));
  }
};
VP_TEST(SuaSoDoBanTest)
}  // namespace so_do_thu

#include "sua_so_do_ban_test.moc"
