// The table layout: the reader table, the clamp of the count, the lists of a tab and the
// writer's round trip.
#include <QTest>

#include "order/so_do_ban.h"
#include "test_registry.h"

// Reads layouts with SoDoBan::tuJson and checks the table count, the tab names and the tables
// under a tab. A layout has a count, soBan, and areas, khu; tab 0 is "ALL" and the areas follow
// from tab 1. A text of the wrong shape gives the default layout as a whole, never a mix of the
// two. The last slot writes a layout, reads it again and checks that layouts do not share their
// areas.
class SoDoBanTest : public QObject {
  Q_OBJECT
 private slots:
  // A text, the count read and the tab names ("default" for the whole default layout).
  void doc_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("soBan");
    QTest::addColumn<QStringList>("tab");
    const QStringList md{"ALL", "GROUND-ONE", "GROUND-TWO", "FLOOR-ONE", "TAKEOUT"};
    QTest::newRow("empty") << "" << qint64(54) << md;
    QTest::newRow("blanks") << "   " << qint64(54) << md;
    QTest::newRow("not json") << "{soBan" << qint64(54) << md;
    QTest::newRow("array") << "[1]" << qint64(54) << md;
    QTest::newRow("zero count drops the areas") << R"({"soBan":0,"khu":[{"ten":"A","ban":[1]}]})" << qint64(54) << md;
    QTest::newRow("negative count") << R"({"soBan":-3})" << qint64(54) << md;
    QTest::newRow("count as text") << R"({"soBan":"12"})" << qint64(54) << md;
    QTest::newRow("only a count") << R"({"soBan":12})" << qint64(12) << QStringList{"ALL"};
    QTest::newRow("fraction cut") << R"({"soBan":10.9})" << qint64(10) << QStringList{"ALL"};
    // Null is not a wrong shape: the count falls back to 54, but the areas stay empty, so only
    // "ALL" is left instead of the default tabs.
    QTest::newRow("null count") << R"({"soBan":null,"khu":null})" << qint64(54) << QStringList{"ALL"};
    QTest::newRow("clamped to 8999") << R"({"soBan":20000})" << qint64(8999) << QStringList{"ALL"};
    // Unlike 20000, which is cut to 8999, a count this large gives the default layout.
    QTest::newRow("huge count clamped") << R"({"soBan":1e300})" << qint64(54) << md;
    // An area without a name is called "KHU", a number becomes text, and two areas may have the
    // same name.
    QTest::newRow("area names") << R"({"soBan":5,"khu":[{"ban":[1]},{"ten":7},{"ten":"A"},{"ten":"A"}]})" << qint64(5)
                                << QStringList{"ALL", "KHU", "7", "A", "A"};
    // A single table given as text discards the valid count of 5 too.
    QTest::newRow("table as text") << R"({"soBan":5,"khu":[{"ten":"A","ban":[1,"2"]}]})" << qint64(54) << md;
    QTest::newRow("area as array") << R"({"soBan":5,"khu":[[1]]})" << qint64(54) << md;
    QTest::newRow("areas not a list") << R"({"soBan":5,"khu":{}})" << qint64(54) << md;
    QTest::newRow("ban not a list") << R"({"soBan":5,"khu":[{"ban":3}]})" << qint64(54) << md;
  }
  void doc() {
    QFETCH(QString, text);
    QFETCH(qint64, soBan);
    QFETCH(QStringList, tab);
    const SoDoBan s = SoDoBan::tuJson(text);
    QCOMPARE(s.soBan, soBan);
    QCOMPARE(s.tenTab(), tab);
    QVERIFY(SoDoBan::tuJson(std::nullopt) == SoDoBan::macDinh());
  }

  void banCuaTab() {
    // 3.7 is cut to 3, so the later 3 is a repeat and is dropped. Tables 9, 0 and -1 are stored
    // but lie outside 1 to 5, so tab 1 shows only 1 and 3, sorted.
    const SoDoBan s = SoDoBan::tuJson(QString(R"({"soBan":5,"khu":[{"ten":"A","ban":[3.7,9,1,3,0,-1]},{"ten":"B","ban":[1,2]}]})"));
    QCOMPARE(s.khu[0].ban, (QList<qint64>{3, 9, 1, 0, -1}));  // kept as stored, repeats once
    QCOMPARE(s.banCuaTab(1), (QList<qint64>{1, 3}));
    QCOMPARE(s.banCuaTab(2), (QList<qint64>{1, 2}));
    QCOMPARE(s.banCuaTab(0), (QList<qint64>{1, 2, 3, 4, 5}));
    // An index beyond the last area, or a negative one, shows all tables, as tab 0 does.
    QCOMPARE(s.banCuaTab(3), (QList<qint64>{1, 2, 3, 4, 5}));
    QCOMPARE(s.banCuaTab(-1), (QList<qint64>{1, 2, 3, 4, 5}));
    // A holds 1 and 3, B holds 1 and 2, which leaves 4 and 5 without an area.
    QCOMPARE(s.banChuaCoKhu(), (QList<qint64>{4, 5}));
    QCOMPARE(SoDoBan::tuJson(QString(R"({"soBan":12})")).banChuaCoKhu().size(), 12);
    QCOMPARE(SoDoBan::macDinh().banCuaTab(4), (QList<qint64>{50, 51, 52, 53, 54}));
  }

  void ghiRoiDocLai() {
    const QString text = R"({"soBan":5,"khu":[{"ten":"B","ban":[9,1,3]},{"ten":"A","ban":[]}]})";
    const SoDoBan s = SoDoBan::tuJson(text);
    // The writer sorts the tables of an area but keeps the order of the areas, and it keeps table
    // 9 although the count is 5.
    QCOMPARE(s.sangJson(), QString(R"({"soBan":5,"khu":[{"ten":"B","ban":[1,3,9]},{"ten":"A","ban":[]}]})"));
    const SoDoBan lai = SoDoBan::tuJson(s.sangJson());
    QCOMPARE(lai.soBan, s.soBan);
    QCOMPARE(lai.tenTab(), s.tenTab());
    // Compared as sets because the first reading kept 9, 1, 3 and the second reads the sorted 1,
    // 3, 9.
    QCOMPARE(QSet<qint64>(lai.khu[0].ban.begin(), lai.khu[0].ban.end()), QSet<qint64>({1, 3, 9}));
    SoDoBan a = SoDoBan::macDinh(), b = SoDoBan::macDinh();
    a.khu[0].them(99);
    QCOMPARE(b.khu[0].ban.size(), 18);
    SoDoBan c = a.sao();
    c.khu[0].ten = "X";
    QCOMPARE(a.khu[0].ten, QString("GROUND-ONE"));
  }
};

VP_TEST(SoDoBanTest)
#include "so_do_ban_test.moc"
