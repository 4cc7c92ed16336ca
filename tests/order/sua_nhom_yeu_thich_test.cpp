// The favourite-groups editor's working copy: groups made from the categories in the order of
// their first product, the selection after adding, deleting and moving, ticking, the count of
// products in no group, the search and the filter, and the given groups left untouched.
#include <QTest>

#include "order/sua_nhom_yeu_thich.h"
#include "test_registry.h"

namespace sua_nhom_thu {

// Sorted by name as the caller gives them.
QList<MonChon> mon() {
  return {{2.5, "v1", "Drinks", "Americano"}, {3, "v2", "Food", "Bánh mì"}, {1, "v3", "Drinks", "Cola"},
          {4, "v4", "Bakery", "Croissant"}, {5, "v5", "Food", "Phở bò"}};
}

QStringList ten(const SuaNhomYeuThich& s) {
  QStringList out;
  for (const NhomMon& g : s.ds().nhom) out << g.ten + "(" + g.mon.ds().join(',') + ")";
  return out;
}

QStringList hien(const SuaNhomYeuThich& s) {
  QStringList out;
  for (int i : s.monHien()) out << s.dsMon()[i].ten;
  return out;
}

class SuaNhomYeuThichTest : public QObject {
  Q_OBJECT
 private slots:
  void fromCategoriesInFirstProductOrder() {
    SuaNhomYeuThich s(mon(), NhomYeuThich());
    QCOMPARE(s.nhomDangChon(), nullptr);  // index 0 of no group
    QCOMPARE(s.soMonNgoaiNhom(), 5);
    s.dungTuNhomHang();
    // "Drinks" first (Americano), then "Food" (Bánh mì), then "Bakery" (Croissant).
    QCOMPARE(ten(s), (QStringList{"Drinks(v1,v3)", "Food(v2,v5)", "Bakery(v4)"}));
    QCOMPARE(s.chon(), 0);
    QCOMPARE(s.soMonNgoaiNhom(), 0);
    // Without products nothing is made.
    SuaNhomYeuThich rong({}, NhomYeuThich());
    rong.dungTuNhomHang();
    QVERIFY(rong.ds().nhom.isEmpty());
  }

  void selectionAfterAddDeleteMove() {
    NhomYeuThich goc{{NhomMon{"A", TapMon{"v1"}}, NhomMon{"B", {}}, NhomMon{"C", {}}}};
    SuaNhomYeuThich s(mon(), goc);
    QVERIFY(!s.them("   "));
    QCOMPARE(s.ds().nhom.size(), 3);
    QVERIFY(s.them("  d  "));
    QCOMPARE(s.chon(), 3);
    QCOMPARE(s.nhomDangChon()->ten, QString("d"));
    // Deleting a group before the selected one: the index stays, on the group that followed.
    s.datChon(1);
    s.xoa(0);
    QCOMPARE(s.nhomDangChon()->ten, QString("C"));
    // Deleting the last, selected group selects the one before it.
    s.datChon(2);
    s.xoa(2);
    QCOMPARE(s.chon(), 1);
    // Moves: nothing past either end; otherwise the moved group is selected.
    s.chuyen(0, -1);
    s.chuyen(1, +1);
    QCOMPARE(ten(s), (QStringList{"B()", "C()"}));
    QCOMPARE(s.chon(), 1);
    s.chuyen(1, -1);
    QCOMPARE(ten(s), (QStringList{"C()", "B()"}));
    QCOMPARE(s.chon(), 0);
    // Renaming to another group's name is allowed; a blank name changes nothing.
    QVERIFY(s.doiTen(0, " B "));
    QVERIFY(!s.doiTen(1, " "));
    QCOMPARE(ten(s), (QStringList{"B()", "B()"}));
    // Deleting every group leaves nothing selected.
    s.xoa(0);
    s.xoa(0);
    QCOMPARE(s.chon(), -1);
    QCOMPARE(s.nhomDangChon(), nullptr);
    QVERIFY(!s.bam("v1"));
    // The given groups never changed.
    QCOMPARE(goc.nhom.size(), 3);
    QCOMPARE(goc.nhom[0].ten, QString("A"));
  }

  void tickingAndCounts() {
    // "gone" is pinned but no longer offered: it counts in the group, not among products.
    SuaNhomYeuThich s(mon(), NhomYeuThich{{NhomMon{"A", TapMon{"v1", "gone"}}, NhomMon{"B", TapMon{"v1"}}}});
    QCOMPARE(s.ds().tongMon(), 3);
    QCOMPARE(s.soMonNgoaiNhom(), 4);  // v1 is pinned twice and counted out once
    QVERIFY(s.bam("v2"));
    QVERIFY(s.bam("v1"));
    QCOMPARE(ten(s), (QStringList{"A(gone,v2)", "B(v1)"}));
    QCOMPARE(s.soMonNgoaiNhom(), 3);
  }

  void searchAndFilter() {
    SuaNhomYeuThich s(mon(), NhomYeuThich());
    QCOMPARE(s.cacNhom(), (QStringList{"Bakery", "Drinks", "Food"}));
    s.datTim("  CO ");
    QCOMPARE(s.tim(), QString("co"));
    QCOMPARE(hien(s), (QStringList{"Cola"}));
    s.datTim("o");
    s.datLoc(QString("Drinks"));
    QCOMPARE(hien(s), (QStringList{"Americano", "Cola"}));
    s.datLoc(QString("Bakery"));
    s.datTim("xyz");
    QCOMPARE(hien(s), QStringList{});
    // Marks: "pho" finds "Phở bò"; "phở" too; "phó" does not.
    s.datLoc(std::nullopt);
    s.datTim("pho");
    QCOMPARE(hien(s), QStringList{"Phở bò"});
    s.datTim("phở");
    QCOMPARE(hien(s), QStringList{"Phở bò"});
    s.datTim("phó");
    QCOMPARE(hien(s), QStringList{});
    s.datTim("");
    QCOMPARE(hien(s).size(), 5);
  }
};
VP_TEST(SuaNhomYeuThichTest)
}  // namespace sua_nhom_thu

#include "sua_nhom_yeu_thich_test.moc"
