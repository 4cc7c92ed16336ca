// The add-service dialog's state: products and groups, the chosen lines with notes, the
// other-charge line, and what the dialog closes with.
#include <QTest>

#include "hotel/them_phi.h"
#include "test_registry.h"

namespace {

using J = Json;

QList<MonDichVu> thucDon() {
  return {{11, 110, "Club sandwich", "Food", 8.5, std::nullopt},
          {12, std::nullopt, "Cola", "Drinks", 2.0, std::nullopt},
          {std::nullopt, std::nullopt, "Towel", "", 3.0, std::nullopt},
          {13, 130, "Fish soup", "Food", 6.0, std::nullopt}};
}

}  // namespace

class ThemPhiTest : public QObject {
  Q_OBJECT
 private slots:
  void groupsAndSearch() {
    ThemPhi t(thucDon());
    QVERIFY(t.menu);
    QCOMPARE(t.cacNhom(), (QStringList{"Food", "Drinks"}));
    QVERIFY(t.coDaiNhom());
    QCOMPARE(t.soMonNhom(""), 4);
    QCOMPARE(t.soMonNhom("Food"), 2);
    t.nhom = "Food";
    QCOMPARE(t.monHien(), (QList<qsizetype>{0, 3}));
    // A search looks through every product whatever the group, and hides the strip.
    t.tim = "  CO ";
    QCOMPARE(t.monHien(), (QList<qsizetype>{1}));
    QVERIFY(!t.coDaiNhom());
    t.tim = "";
    QCOMPARE(t.monHien(), (QList<qsizetype>{0, 3}));
    // One group (or none) gives no strip; no products: the other-charge form only.
    QVERIFY(!ThemPhi({{1, 1, "A", "Food", 1, std::nullopt}, {2, 2, "B", "Food", 1, std::nullopt}}).coDaiNhom());
    QVERIFY(!ThemPhi({}).menu);
  }

  void chosenLinesWithNotes() {
    ThemPhi t(thucDon());
    QVERIFY(!t.ok(true));
    QCOMPARE(*t.loi, QStringLiteral("Pick an item."));
    t.them(0);
    QVERIFY(!t.loi);
    t.them(0);
    t.them(0);
    QCOMPARE(t.dsChon.size(), 1);
    QCOMPARE(t.dsChon[0].sl, 3);
    // A noted line is never added to: the next tap starts a new line.
    t.dsChon[0].ghiChu = "no onion";
    t.them(0);
    QCOMPARE(t.dsChon.size(), 2);
    QCOMPARE(t.slMon(0), 4);
    QCOMPARE(t.tongSl(), 4);
    QCOMPARE(t.tong(), 34.0);
    // 99 is the most; "−" at 1 removes the line.
    t.doiSl(1, 120);
    QCOMPARE(t.dsChon[1].sl, 99);
    t.them(0);  // the tap lands on the line without a note, already full
    QCOMPARE(t.dsChon[1].sl, 99);
    t.doiSl(1, 0);
    QCOMPARE(t.dsChon.size(), 1);
    t.xoaHet();
    QVERIFY(t.dsChon.isEmpty());
  }

  void menuResult() {
    ThemPhi t(thucDon());
    t.them(0);
    t.dsChon[0].ghiChu = "  no onion ";
    t.them(1);
    t.them(1);
    t.dsChon.append({2, 1, "   "});  // a note of blanks adds nothing to the ticket
    const KetQuaThemPhi kq = *t.ok(true);
    QVERIFY(kq.bep);
    QCOMPARE(kq.dong.size(), 3);
    QCOMPARE(kq.dong[0].than.dump(), J({{"type", "dich_vu"}, {"desc", "Club sandwich"}, {"qty", 1}, {"price", 8.5},
                                         {"product_id", 11}, {"variation_id", 110}}).dump());
    QCOMPARE(kq.dong[1].than.dump(), J({{"type", "dich_vu"}, {"desc", "Cola"}, {"qty", 2}, {"price", 2.0}, {"product_id", 12}}).dump());
    QCOMPARE(*kq.dong[0].bep, (MonBepPhong{std::nullopt, "Food", 11, 1, "Club sandwich (no onion)"}));
    QCOMPARE(*kq.dong[2].bep, (MonBepPhong{std::nullopt, "", std::nullopt, 1, "Towel"}));
    // "Add to room bill" still carries the kitchen items.
    const KetQuaThemPhi khong = *t.ok();
    QVERIFY(!khong.bep);
    QVERIFY(khong.dong[0].bep);
  }

  void otherCharge_data() {
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("error");
    QTest::newRow("blank description, no price") << "   " << "" << "Enter a description.";
    QTest::newRow("no price") << "Laundry" << "" << "Enter a price (0 or more).";
    QTest::newRow("lone point") << "Laundry" << "." << "Enter a price (0 or more).";
    QTest::newRow("negative") << "Laundry" << "-1" << "Enter a price (0 or more).";
    QTest::newRow("zero") << " Laundry " << "0" << "";
    QTest::newRow("decimal") << "Laundry" << "12.5" << "";
  }
  void otherCharge() {
    QFETCH(QString, desc);
    QFETCH(QString, price);
    QFETCH(QString, error);
    ThemPhi t(thucDon());
    t.them(0);  // chosen lines stay, but the other-charge mode closes with its one line
    t.chonCheDo(false);
    t.loai = "phu_thu";
    t.moTa = desc;
    t.gia = price;
    t.sl = 3;
    const std::optional<KetQuaThemPhi> kq = t.ok(true);
    QCOMPARE(kq.has_value(), error.isEmpty());
    if (!kq) {
      QCOMPARE(*t.loi, error);
      t.chonCheDo(true);
      QVERIFY(!t.loi);
      QCOMPARE(t.dsChon.size(), 1);
      return;
    }
    QVERIFY(!kq->bep);
    QCOMPARE(kq->dong.size(), 1);
    QVERIFY(!kq->dong[0].bep);
    QCOMPARE(kq->dong[0].than.dump(),
             J({{"type", "phu_thu"}, {"desc", "Laundry"}, {"qty", 3}, {"price", price.toDouble()}}).dump());
  }
};

VP_TEST(ThemPhiTest)
#include "them_phi_test.moc"
