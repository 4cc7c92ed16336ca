// The template editor's state: the default selection and sections, one report per edit and
// none for selecting, the add and delete selection rules, reordering, and the stepper runs
// with their bounds.
#include <QTest>

#include "print/trinh_sua_mau.h"
#include "test_registry.h"

namespace {

// Lists the line keys in template order, so that a reorder can be compared as plain strings.
QStringList khoa(const MauHoaDon& m) {
  QStringList out;
  for (const DongMau& d : m.dong) out << d.khoa;
  return out;
}

// A template and an editor that counts its reports.
struct SuaThu {
  MauHoaDon mau;
  int bao = 0;
  // Declared after mau and bao because it is built on mau and its callback counts in bao. The
  // callback captures this, so a SuaThu must stay where it was constructed: a copy would still
  // report to the old object.
  TrinhSuaMau sua;
  explicit SuaThu(MauHoaDon m) : mau(std::move(m)), sua(mau, [this] { ++bao; }) {}
};

// The values a stepper shows pressed n times in one direction until its button is inert.
QStringList chay(TrinhSuaMau& sua, SoMau so, int n, const QString& khoa = {}) {
  // The list opens with the value before any press, so a run of k presses yields k + 1 values.
  QStringList out{sua.buoc(so, khoa).giaTri};
  // Caps the run at 60 presses, so a stepper that never becomes inert fails the comparison instead
  // of hanging the test.
  for (int guard = 0; guard < 60; ++guard) {
    const NutBuoc b = sua.buoc(so, khoa);
    // The sign of n picks the button to watch: minus for a negative n, plus otherwise.
    if (n < 0 ? !b.tru : !b.cong) break;
    sua.bam(so, n, khoa);
    out << sua.buoc(so, khoa).giaTri;
  }
  return out;
}

}  // namespace

// The tests act through the editor and read the result back from the same MauHoaDon it was given.
// Changing t.mau directly is not counted, which lets a test set up values without disturbing bao.
class TrinhSuaMauTest : public QObject {
  Q_OBJECT
 private slots:
  void startsOnItsDefaultLineAndSections() {
    SuaThu hd(MauHoaDon::macDinh());
    QCOMPARE(hd.sua.chon(), QString("store"));
    QCOMPARE(hd.sua.phanMo(), QString("dong"));
    QCOMPARE(hd.sua.cacPhan().size(), 3);
    SuaThu bep(MauHoaDon::bepMacDinh());
    QCOMPARE(bep.sua.chon(), QString("khu_ban"));
    QCOMPARE(bep.sua.cacPhan(), (QList<std::pair<QString, QString>>{{"dong", "Line"}, {"trang", "Page"}}));
    // Selecting and switching sections are not reported; "Columns…" selects the items line.
    hd.sua.moPhan("trang");
    // Selecting a line leaves the open section alone, while moCot() below changes both the
    // selection and the section.
    hd.sua.chonDong("date");
    QCOMPARE(hd.sua.phanMo(), QString("trang"));
    hd.sua.moCot();
    QCOMPARE(hd.sua.chon(), QString("items"));
    QCOMPARE(hd.sua.phanMo(), QString("bang"));
    QCOMPARE(hd.bao, 0);
  }

  void everyEditReportsOnceAndInertPressesNone() {
    SuaThu t(MauHoaDon::macDinh());
    // doi() runs the given change and then reports once. It does not compare before and after, as
    // the repeated cheDo value further down shows.
    t.sua.doi([&] { t.mau.tim("store")->chu = "Pho 24"; });
    QCOMPARE(t.bao, 1);
    // "customer" starts hidden in the default template, so one toggle shows it.
    t.sua.batTatDong("customer");
    QVERIFY(t.mau.tim("customer")->hien);
    QCOMPARE(t.bao, 2);
    // A required line cannot be hidden: nothing changes, nothing is reported.
    t.sua.batTatDong("items");
    QVERIFY(t.mau.tim("items")->hien);
    QCOMPARE(t.bao, 2);
    // A segment tap that sets the value it already has is still an edit.
    t.sua.doi([&] { t.mau.cheDo = "anh"; });
    QCOMPARE(t.bao, 3);
    // Spacing starts at 0: its minus is inert.
    t.sua.bam(SoMau::tren, -1, "store");
    QCOMPARE(t.bao, 3);
    // The title of the "ten" column is kept as the label of the items line, not in a column table.
    t.sua.datTieuDeCot("ten", "Mon");
    QCOMPARE(t.mau.tim("items")->nhan, QString("Mon"));
    QCOMPARE(t.bao, 4);
  }

  void addGoesAfterTheSelectionOrLast() {
    SuaThu t(MauHoaDon::macDinh());
    // Opening the page section first shows that adding a line switches back to the line section.
    t.sua.moPhan("trang");
    t.sua.themDong("qr");
    QCOMPARE(t.mau.dong.size(), MauHoaDon::macDinh().dong.size() + 1);
    // "store" is the third default line, index 2, so the new line lands at index 3 and becomes the
    // selection.
    QCOMPARE(t.mau.dong[3].khoa, t.sua.chon());  // right after "store"
    QVERIFY(t.sua.chon().startsWith("qr_"));
    QCOMPARE(t.sua.phanMo(), QString("dong"));
    QCOMPARE(t.bao, 1);
    // chonDong() accepts a key that no line has. With no place to insert after, the next line goes
    // to the end.
    t.sua.chonDong("gone");
    t.sua.themDong("ke");
    QCOMPARE(t.mau.dong.last().khoa, t.sua.chon());
    QCOMPARE(t.mau.dong.last().chu, QString("dut"));
  }

  void deleteMovesTheSelectionBack_data() {
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("after");
    // The lines are b, c, chu_a, keep, so the selection falls back to c, just before the deleted
    // line. In the next row nothing precedes it and the new first line, b, is selected.
    QTest::newRow("third, selected") << 2 << true << "c";
    QTest::newRow("first, selected") << 0 << true << "b";
    QTest::newRow("third, not selected") << 2 << false << "keep";
  }
  void deleteMovesTheSelectionBack() {
    QFETCH(int, at);
    QFETCH(bool, selected);
    QFETCH(QString, after);
    MauHoaDon m = MauHoaDon::macDinh();
    DongMau a = DongMau::moi("chu"), b = m.dong[0], c = m.dong[1], keep = m.dong[2];
    a.khoa = "chu_a";
    b.khoa = "b";
    c.khoa = "c";
    keep.khoa = "keep";
    QList<DongMau> lines{b, c, keep};
    lines.insert(at, a);
    m.dong = lines;
    SuaThu t(m);
    t.sua.chonDong(selected ? "chu_a" : "keep");
    t.sua.xoaDong("chu_a");
    QVERIFY(!t.mau.tim("chu_a"));
    QCOMPARE(t.sua.chon(), after);
    QCOMPARE(t.bao, 1);
    // A built-in line is never deleted.
    t.sua.xoaDong("b");
    QVERIFY(t.mau.tim("b"));
    QCOMPARE(t.bao, 1);
  }

  // The target is a gap in the list as it stands before the line is taken out. Moving 0 to gap 3
  // therefore ends at index 2, between the old third and fourth lines.
  void dragCountsTheDropBeforeRemoval() {
    SuaThu t(MauHoaDon::macDinh());
    const QStringList before = khoa(t.mau);
    t.sua.keoDong(2, 0);
    QCOMPARE(khoa(t.mau).mid(0, 3), (QStringList{before[2], before[0], before[1]}));
    // Restores the starting order directly, without a report, so the final count of 2 covers just
    // the two drags.
    t.mau.dong = MauHoaDon::macDinh().dong;
    t.sua.keoDong(0, 3);
    QCOMPARE(khoa(t.mau).mid(0, 3), (QStringList{before[1], before[2], before[0]}));
    // The selection is held by key, so it stays on "store" even though both drags moved that
    // line's position.
    QCOMPARE(t.sua.chon(), QString("store"));
    QCOMPARE(t.bao, 2);
  }

  void stepperRuns_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("so");
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("values");
    const auto s = [](SoMau x) { return int(x); };
    // Text sizes follow uneven stops, 80, 100, 125, 150 and 200 percent, whereas the logo moves by
    // 20 points between 60 and 200.
    QTest::newRow("text size up") << "K80" << s(SoMau::co) << 1 << QStringList{"100%", "125%", "150%", "200%"};
    QTest::newRow("text size down") << "K80" << s(SoMau::co) << -1 << QStringList{"100%", "80%"};
    QTest::newRow("logo down") << "K80" << s(SoMau::logoCo) << -1 << QStringList{"100%", "80%", "60%"};
    QTest::newRow("logo up") << "K80" << s(SoMau::logoCo) << 1
                             << QStringList{"100%", "120%", "140%", "160%", "180%", "200%"};
    QStringList roll{"0.0 mm"};
    // On a roll, spacing grows by 0.5 mm per press: 30 presses lead from 0.0 to 15.0 mm, giving 31
    // values.
    for (int i = 1; i <= 30; ++i) roll << QString::number(i * 0.5, 'f', 1) + " mm";
    QTest::newRow("space above, roll") << "K80" << s(SoMau::tren) << 1 << roll;
    QTest::newRow("feed lines up") << "K80" << s(SoMau::dongCuoi) << 1
                                   << QStringList{"3", "4", "5", "6", "7", "8", "9", "10"};
    QTest::newRow("feed lines down") << "K80" << s(SoMau::dongCuoi) << -1 << QStringList{"3", "2", "1", "0"};
    QTest::newRow("left margin, roll") << "K58" << s(SoMau::leTrai) << -1
                                       << QStringList{"2.0 mm", "1.5 mm", "1.0 mm", "0.5 mm", "0.0 mm"};
  }
  void stepperRuns() {
    QFETCH(QString, paper);
    QFETCH(int, so);
    QFETCH(int, n);
    QFETCH(QStringList, values);
    MauHoaDon m = MauHoaDon::macDinh();
    m.khoGiay = paper;
    // Fixes the starting size at 100% so that the text size rows do not depend on the default
    // template's value for this line.
    m.tim("store")->co = 1.0;
    SuaThu t(m);
    QCOMPARE(chay(t.sua, SoMau(so), n, "store"), values);
    // Each press that changes a value reports once, so the 31 spacing values must come with 30
    // reports.
    QCOMPARE(t.bao, values.size() - 1);
  }

  void pageStepsAndBounds() {
    MauHoaDon m = MauHoaDon::macDinh();
    m.khoGiay = "A4";
    SuaThu t(m);
    // The same press moves spacing by a different amount on a page: the label reads 0.7 mm here,
    // against 0.5 mm on a roll.
    t.sua.bam(SoMau::tren, 1, "store");
    QCOMPARE(t.sua.buoc(SoMau::tren, "store").giaTri, QString("0.7 mm"));
    QCOMPARE(chay(t.sua, SoMau::tren, 1, "store").last(), QString("20.3 mm"));
    QCOMPARE(t.sua.buoc(SoMau::leTren).giaTri, QString("12.0 mm"));
    t.sua.bam(SoMau::leTren, 1);
    // The margin is optional in the template; the press fills it in, going from the shown 12.0 mm
    // by the page step of 2 mm.
    QCOMPARE(*t.mau.leTren, 14.0);
    // A stored value off the grid steps to the bound, never past it.
    t.mau.tim("store")->duoi = 118;
    t.sua.bam(SoMau::duoi, 1, "store");
    QCOMPARE(t.mau.tim("store")->duoi, 120.0);
    // One step of 2 from 39 would give 41, so the result is held at 40. The logo cases work alike:
    // 1.9 + 0.2 stops at 2.0, and 0.7 - 0.2 stops at 0.6.
    t.mau.leTrai = 39;
    t.sua.bam(SoMau::leTrai, 1);
    QCOMPARE(*t.mau.leTrai, 40.0);
    t.mau.logoCo = 1.9;
    t.sua.bam(SoMau::logoCo, 1);
    QCOMPARE(t.mau.logoCo, 2.0);
    t.mau.logoCo = 0.7;
    t.sua.bam(SoMau::logoCo, -1);
    QCOMPARE(t.mau.logoCo, 0.6);
    // Choosing a paper brings back its default margins.
    t.sua.datGiay("K80");
    QCOMPARE(QList<double>({t.mau.leTrenMm(), t.mau.leDuoiMm(), t.mau.leTraiMm(), t.mau.lePhaiMm()}),
             QList<double>({1.0, 1.5, 2.0, 2.0}));
  }

  void columns() {
    SuaThu t(MauHoaDon::macDinh());
    t.mau.rongCot["sl"] = 1.0;
    QStringList down{t.sua.buocCot("sl").giaTri};
    // Walks down in steps of 0.2 until the minus button is inert, which happens at 0.4. The upper
    // bound is 8.0, so 7.9 is cut there below.
    while (t.sua.buocCot("sl").tru) {
      t.sua.bamCot("sl", -1);
      down << t.sua.buocCot("sl").giaTri;
    }
    QCOMPARE(down, (QStringList{"1.0", "0.8", "0.6", "0.4"}));
    t.mau.rongCot["sl"] = 7.9;
    t.sua.bamCot("sl", 1);
    QCOMPARE(t.mau.rongCot["sl"], 8.0);
    QVERIFY(!t.sua.buocCot("sl").cong);
    // A column without a stored width counts as 1.0.
    QCOMPARE(t.sua.buocCot("new").giaTri, QString("1.0"));
    // The first column cannot move left; the one after "ten" moves before it.
    const int before = t.bao;
    t.sua.dichCot("stt", -1);
    QCOMPARE(t.bao, before);
    t.sua.dichCot("sl", -1);
    QCOMPARE(t.mau.thuTuCot, (QStringList{"stt", "sl", "ten", "gia", "giam", "tien"}));
    // "Item name" and "Amount" are always printed; Discount can be unticked and keeps its title.
    t.sua.batTatCot("ten");
    t.sua.batTatCot("giam");
    QVERIFY(t.mau.hienGiam);
    QCOMPARE(t.sua.tieuDeCot("giam"), QString("Disc."));
    // Without the items line there is no label to read, so the title of "ten" falls back to the
    // default "Item".
    t.mau.dong.removeIf([](const DongMau& d) { return d.khoa == "items"; });
    QCOMPARE(t.sua.tieuDeCot("ten"), QString("Item"));
  }

  void sectionEntries() {
    MauHoaDon m = MauHoaDon::macDinh();
    m.cheDo = "chu";
    const MucTrang text = trinh_sua_mau::mucTrang(m);
    // These flags say which settings the page section offers. Text mode on a roll swaps the font
    // and print width for the column count.
    QVERIFY(!text.font && !text.rongIn && text.soCot && text.dongCuoi && text.cheDo);
    QVERIFY(trinh_sua_mau::mucDong(m, *m.tim("store")).goiYCo);
    DongMau qr = DongMau::moi("qr");
    QVERIFY(trinh_sua_mau::mucDong(m, qr).ghiChuQr);
    m.khoGiay = "A4";
    const MucTrang page = trinh_sua_mau::mucTrang(m);
    // cheDo is still "chu", but a page overrides it: the mode choice, column count and feed lines
    // go, and the font returns.
    QVERIFY(!page.cheDo && !page.rongIn && !page.dongCuoi && page.goiYTrang && page.font && !page.soCot);
    // The margin step offered here matches the 12.0 to 14.0 press in pageStepsAndBounds.
    QCOMPARE(page.buocLe, 2.0);
    QVERIFY(!trinh_sua_mau::mucDong(m, *m.tim("store")).goiYCo);
    QVERIFY(!trinh_sua_mau::mucDong(m, qr).ghiChuQr);
    const MucTrang bep = trinh_sua_mau::mucTrang(MauHoaDon::bepMacDinh());
    QCOMPARE(bep.giay, (QStringList{"K80", "K58"}));
    QVERIFY(!bep.dinhDang && bep.motMon && bep.rongIn);
    const MucDong logo = trinh_sua_mau::mucDong(m, *m.tim("logo"));
    QVERIFY(logo.logo && !logo.kieu && !logo.xoa);
    // Stored values are translated for display: a font name that is not offered shows the
    // fallback, and a stored width of 600 shows as 576.
    QCOMPARE(trinh_sua_mau::fontHien("Comic Sans"), QString("Segoe UI"));
    QCOMPARE(trinh_sua_mau::coChuHien("Vua"), QString("Medium"));
    QCOMPARE(trinh_sua_mau::rongInHien(600), QString("576"));
  }

  void itemsMockUp() {
    MauHoaDon m = MauHoaDon::macDinh();
    m.hienStt = true;
    m.hienSl = m.hienGia = m.hienGiam = false;
    // "ten" and "tien" have no flag cleared here and remain, so hiding the other three leaves them
    // beside the number column.
    QCOMPARE(trinh_sua_mau::cotMau(m), (QStringList{"stt", "ten", "tien"}));
    m.rongCot["stt"] = 0.2;
    m.rongCot["ten"] = 9;
    // Widths of 0.2 and 9 lie outside the stepper's 0.4 to 8.0, yet a stored template may hold
    // them; the shares still come out as the whole numbers 3 and 80.
    QCOMPARE(trinh_sua_mau::phanCot(m, "stt"), 3);
    QCOMPARE(trinh_sua_mau::phanCot(m, "ten"), 80);
    // The enlarged size is not the plain product, which would be 15.
    QCOMPARE(trinh_sua_mau::coTrenTo(10, 1.5), 14.5);
    QCOMPARE(trinh_sua_mau::loaiO(*m.tim("thanks")), OMau::motO);
    QCOMPARE(trinh_sua_mau::loaiO(*m.tim("date")), OMau::nhanGiaTri);
    // tim() points into a temporary template that lives until the end of this expression; keeping
    // the pointer for a later statement would leave it dangling.
    QCOMPARE(trinh_sua_mau::loaiO(*MauHoaDon::bepMacDinh().tim("so_hd")), OMau::giuCho);
  }
};
VP_TEST(TrinhSuaMauTest)
#include "trinh_sua_mau_test.moc"
