// The invoice rules: a customer from an amount, the customer's phone, a reason for a discount;
// the messages in order, the fixing actions, and the customer row read from the database.
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "payment/luat_hoa_don.h"
#include "services/cai_dat_quan.h"
#include "test_registry.h"

namespace {

// Expected when the rule has no usable starting amount, so that it covers every bill; kKhachTu is
// its twin for a rule with an amount, which it quotes with two decimals.
const QString kKhach = QStringLiteral("Choose a customer from the customer list.");
const QString kKhachTu = QStringLiteral("Choose a customer from the customer list (required from 100.00).");
const QString kSdt = QStringLiteral(
    "The customer has no phone number — add it on the management web (Customers), or choose another customer.");
const QString kLyDo = QStringLiteral("A discount was given — write the reason in the order note.");

// Only the phone varies: nullopt is a customer without a phone and "" or blanks a phone left
// empty, and the tests expect the same message for both.
Customer khach(std::optional<QString> mobile) { return {"c1", QString("An"), mobile, std::nullopt, std::nullopt}; }

}  // namespace

class LuatHoaDonTest : public QObject {
  Q_OBJECT
 private slots:
  // The "-" marks are needed because "" is itself a case: an empty customer id, and a customer row
  // whose phone is empty.
  void rules_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("ghiNo");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("giam");      // line discounts
    QTest::addColumn<QString>("khachId");  // "-" for none
    QTest::addColumn<QString>("mobile");   // "-" for no customer row
    QTest::addColumn<QString>("note");
    QTest::addColumn<QStringList>("loi");

    const QString tu = R"({"rule_customer":"1","rule_customer_from":"100"})";
    QTest::newRow("no rules") << "{}" << false << 500.0 << 9.0 << "-" << "-" << "" << QStringList();
    QTest::newRow("99.99 below the amount") << tu << false << 99.99 << 0.0 << "-" << "-" << "" << QStringList();
    // The total is compared after rounding, so 99.99995 reaches the 100 limit, while 99.99 in the
    // row above stays under it.
    QTest::newRow("99.99995 counts as 100") << tu << false << 99.99995 << 0.0 << "-" << "-" << "" << QStringList{kKhachTu};
    QTest::newRow("100.00 needs one") << tu << false << 100.0 << 0.0 << "-" << "-" << "" << QStringList{kKhachTu};
    // A chosen id is enough for the customer rule, even with no customer row; only the phone rule
    // looks at the row.
    QTest::newRow("chosen") << tu << false << 100.0 << 0.0 << "c1" << "-" << "" << QStringList();
    QTest::newRow("empty id is none") << tu << false << 100.0 << 0.0 << "" << "-" << "" << QStringList{kKhachTu};
    // The switch is read whatever its letter case, and without an amount even a bill of 0 needs a
    // customer.
    QTest::newRow("every bill, no amount") << R"({"rule_customer":"TRUE"})" << false << 0.0 << 0.0 << "-" << "-" << ""
                                           << QStringList{kKhach};
    // If inf were kept as the limit, no total would reach it and the rule would be silently off;
    // read as 0, it catches this bill of 5.
    QTest::newRow("an amount of inf reads as 0") << R"({"rule_customer":"1","rule_customer_from":"inf"})" << false << 5.0
                                                 << 0.0 << "-" << "-" << "" << QStringList{kKhach};
    QTest::newRow("on credit skips the customer rule") << tu << true << 500.0 << 0.0 << "-" << "-" << "" << QStringList();
    // A missing customer is left to the customer rule; with that one off, a sale without a
    // customer passes.
    QTest::newRow("phone rule without a customer") << R"({"rule_customer_phone":"1"})" << false << 5.0 << 0.0 << "-"
                                                   << "-" << "" << QStringList();
    QTest::newRow("phone present") << R"({"rule_customer_phone":"1"})" << false << 5.0 << 0.0 << "c1" << "+84 90" << ""
                                   << QStringList();
    QTest::newRow("phone blank") << R"({"rule_customer_phone":"1"})" << false << 5.0 << 0.0 << "c1" << "  " << ""
                                 << QStringList{kSdt};
    // An id whose row was not found is treated like a customer without a phone, so the bill is
    // held back.
    QTest::newRow("no customer row") << R"({"rule_customer_phone":"1"})" << false << 5.0 << 0.0 << "c1" << "-" << ""
                                     << QStringList{kSdt};
    QTest::newRow("on credit keeps the phone rule") << R"({"rule_customer_phone":"1"})" << true << 5.0 << 0.0 << "c1"
                                                    << "" << "" << QStringList{kSdt};
    QTest::newRow("discount with a reason") << R"({"rule_discount_note":"1"})" << false << 5.0 << 1.0 << "-" << "-"
                                            << "staff meal" << QStringList();
    QTest::newRow("discount, blank note") << R"({"rule_discount_note":"1"})" << false << 5.0 << 1.0 << "-" << "-"
                                          << "  " << QStringList{kLyDo};
    // 0.00004 rounds to 0, so the bill counts as having no discount and no reason is asked for.
    QTest::newRow("discount rounding to 0") << R"({"rule_discount_note":"1"})" << false << 5.0 << 0.00004 << "-" << "-"
                                            << "" << QStringList();
    // The id c1 meets the customer rule, leaving two messages; the list comparison also fixes
    // their order, phone before reason.
    QTest::newRow("all rules on, in order")
        << R"({"rule_customer":"1","rule_customer_phone":"1","rule_discount_note":"1"})" << false << 5.0 << 2.0 << "c1"
        << "" << "" << QStringList{kSdt, kLyDo};
  }
  void rules() {
    QFETCH(QString, settings);
    QFETCH(bool, ghiNo);
    QFETCH(double, total);
    QFETCH(double, giam);
    QFETCH(QString, khachId);
    QFETCH(QString, mobile);
    QFETCH(QString, note);
    QFETCH(QStringList, loi);
    // Turns "-" back into nullopt but keeps "" as a real, empty id. The whole-order discount stays
    // at its default here; the next test sets it.
    BanKiemLuat ban{.ghiNo = ghiNo, .total = total, .giamDong = giam,
                    .khachId = khachId == "-" ? std::nullopt : std::optional<QString>(khachId), .note = note};
    const std::optional<Customer> row = mobile == "-" ? std::nullopt : std::optional<Customer>(khach(mobile));
    const KetQuaLuat kq = luat_hoa_don::kiem(CaiDatQuan::tuJson(settings), ban, row);
    QCOMPARE(kq.loi, loi);
    QCOMPARE(kq.dat(), loi.isEmpty());
  }

  void allUnmetGiveOneDialogWithBothActions() {
    // No starting amount is set, so the total of 5 already needs a customer. The discount is given
    // on the whole order this time, and it calls for a reason just as line discounts do.
    const CaiDatQuan c = CaiDatQuan::tuJson(R"({"rule_customer":"1","rule_customer_phone":"1","rule_discount_note":"1"})");
    // Without a customer the phone rule does not apply: customer and reason.
    KetQuaLuat kq = luat_hoa_don::kiem(c, {.total = 5, .giamCaDon = 1}, std::nullopt);
    QCOMPARE(kq.dong(), QStringList({"• " + kKhach, "• " + kLyDo}));
    QCOMPARE(kq.nutSua(), QList<NutSua>({{"Choose customer", "khach"}, {"Order note", "note"}}));
    QCOMPARE(luat_hoa_don::tieuDe(), QStringLiteral("The invoice is not complete"));
    // Only the phone missing: the customer action alone.
    kq = luat_hoa_don::kiem(c, {.total = 5, .khachId = QString("c1")}, khach(std::nullopt));
    QVERIFY(kq.thieuSdt && !kq.canKhach && !kq.thieuLyDo);
    // A missing phone offers the same button as a missing customer, since choosing another
    // customer also settles it; canKhach is false here, so thieuSdt alone must bring the button
    // up.
    QCOMPARE(kq.nutSua(), QList<NutSua>({{"Choose customer", "khach"}}));
    // Only the reason missing: the note action alone.
    kq = luat_hoa_don::kiem(c, {.total = 5, .giamDong = 3, .khachId = QString("c1")}, khach(QString("+84")));
    QCOMPARE(kq.nutSua(), QList<NutSua>({{"Order note", "note"}}));
  }

  void readsTheCustomerRow() {
    QTemporaryDir dir;
    std::shared_ptr<AppDb> db = AppDb::overFile(dir.path() + "/luat.sqlite");
    // c1 has a phone and c2 a blank one; c9, asked for below, is never inserted.
    awaitTask(db->ghiKhach({CustomersCompanion::insert("c1", QString("An"), QString("+84 90")),
                            CustomersCompanion::insert("c2", QString("Binh"), QString(" "))}));
    const CaiDatQuan c = CaiDatQuan::tuJson(R"({"rule_customer_phone":"1"})");
    QVERIFY(awaitTask(luat_hoa_don::kiem(c, {.khachId = QString("c1")}, db)).dat());
    QCOMPARE(awaitTask(luat_hoa_don::kiem(c, {.khachId = QString("c2")}, db)).loi, QStringList{kSdt});
    QCOMPARE(awaitTask(luat_hoa_don::kiem(c, {.khachId = QString("c9")}, db)).loi, QStringList{kSdt});
    // A database that cannot be read counts as no row, and does not throw.
    awaitTask(db->close());
    // c1 passed while the database was open, so the message here comes from the failed read alone.
    QCOMPARE(awaitTask(luat_hoa_don::kiem(c, {.khachId = QString("c1")}, db)).loi, QStringList{kSdt});
  }
};
VP_TEST(LuatHoaDonTest)
#include "luat_hoa_don_test.moc"
