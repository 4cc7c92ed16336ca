/*
 * Checks what AppDb stores and gives back outside the outbox's retry rules: settings and the parts
 * sales append to them, open tables, invoice counters, and the catalog with its customers. The
 * cases write through db_ and mostly read back through it; where the stored form or the number of
 * rows matters they query the same file directly with the dbt helpers. nextInvoiceNo,
 * datMocSoHoaDon and ghiThu all move one counter per prefix and location, so the counter cases mix
 * them. init gives a new file before a case and before a data row, which is why expected numbers
 * can start from an empty table.
 */
#include <QCryptographicHash>
#include <QSet>
#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "test_registry.h"

class AppDbRowsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  dbt::Clock clock_;
  std::shared_ptr<AppDb> db_;
  // Kept beside db_ so that a case can query the file directly while db_ still has it open.
  QString file_;
  int n_ = 0;

 private slots:
  void init() {
    file_ = dir_.path() + QString("/r%1.sqlite").arg(++n_);
    db_ = AppDb::overFile(file_, clock_.fn());
  }
  void cleanup() { db_.reset(); }

  void settings() {
    // A key that was never written reads as nullopt, which is distinct from a stored empty text.
    QCOMPARE(awaitTask(db_->getSetting("never")), std::nullopt);
    awaitTask(db_->setSetting("k", "1"));
    awaitTask(db_->setSetting("k", "{\"x\": \"ạ\"}"));
    QCOMPARE(awaitTask(db_->getSetting("k")), std::optional<QString>("{\"x\": \"ạ\"}"));
    // The shop's scope is an ordinary setting, the two numbers joined by a slash, and the second
    // call replaces the first.
    awaitTask(db_->datChuQuan(12, 3));
    awaitTask(db_->datChuQuan(12, 4));
    QCOMPARE(awaitTask(db_->getSetting("pham_vi.quan")), std::optional<QString>("12/4"));
  }

  // What a sale appends to a setting is read after its stored text, in order; a new value
  // replaces both; the fingerprint is that of the whole.
  void settingWithAppendedParts() {
    // Records a small sale through ghiThu. The counter step for the stem gives n, maSo turns it
    // into the number, and noiDung and themVao build the payload and the appended line from that
    // number. Neither text can be prepared earlier, because the number is not known until the sale
    // is written.
    const auto sale = [this](const QString& uuid, const QString& key) {
      AppDb::GhiThu g;
      g.uuid = uuid;
      g.locationId = 1;
      g.stem = "BL.";
      g.maSo = [](qint64 n) { return QString("BL.%1").arg(n); };
      g.noiDung = [](const QString& so) { return "{\"invoice_code\":\"" + so.toStdString() + "\"}"; };
      g.themVaoKhoa = key;
      g.themVao = [](const QString& so) { return "{\"so\":\"" + so.toStdString() + "\"}\n"; };
      QVERIFY(awaitTask(db_->ghiThu(g)).daGhi);
    };
    awaitTask(db_->setSetting("ca", "{\"so\":\"old\"}\n"));
    sale("u1", "ca");
    sale("u2", "only-parts");
    sale("u3", "ca");
    // The sales share one stem and location, so u2 takes BL.2 although its line goes to the other
    // key. That is why the lines under ca jump from BL.1 to BL.3.
    const QString ca = "{\"so\":\"old\"}\n{\"so\":\"BL.1\"}\n{\"so\":\"BL.3\"}\n";
    QCOMPARE(awaitTask(db_->getSetting("ca")), std::optional<QString>(ca));
    QCOMPARE(awaitTask(db_->getSetting("only-parts")), std::optional<QString>("{\"so\":\"BL.2\"}\n"));
    // The hash covers the UTF-8 bytes of stored text and parts joined, so a caller can compare it
    // with a hash of what getSetting returns.
    QCOMPARE(awaitTask(db_->dauVetSetting("ca")),
             std::optional<QByteArray>(QCryptographicHash::hash(ca.toUtf8(), QCryptographicHash::Sha256)));
    QCOMPARE(awaitTask(db_->dauVetSetting("none")), std::nullopt);
    // Writing an empty text must drop the appended parts too, otherwise the old sales would
    // reappear behind it. The key then reads as empty, not as missing, and the parts of the other
    // key stay.
    awaitTask(db_->setSetting("ca", ""));
    QCOMPARE(awaitTask(db_->getSetting("ca")), std::optional<QString>(""));
    QCOMPARE(awaitTask(db_->getSetting("only-parts")), std::optional<QString>("{\"so\":\"BL.2\"}\n"));
    // Clearing a setting does not touch the invoice counter, so this sale is number 4.
    sale("u4", "ca");
    QCOMPARE(awaitTask(db_->getSetting("ca")), std::optional<QString>("{\"so\":\"BL.4\"}\n"));
  }

  void openOrders() {
    awaitTask(db_->luuBan(5, "a"));
    // Separates the two saves of table 5, so the check below sees whether the second one also
    // renewed updated_at.
    clock_.set(clock_.now() + 10);
    awaitTask(db_->luuBan(5, "b"));
    awaitTask(db_->luuBan(9001, "c"));
    awaitTask(db_->xoaBan(77));  // no row: no error
    QList<OpenOrder> all = awaitTask(db_->banDangMo());
    // The order of banDangMo is not part of what is checked, so the rows are sorted before
    // comparing.
    std::sort(all.begin(), all.end(), [](auto& x, auto& y) { return x.tableNo < y.tableNo; });
    QCOMPARE(all, (QList<OpenOrder>{{5, "b", clock_.now()}, {9001, "c", clock_.now()}}));
    awaitTask(db_->xoaBan(5));
    QCOMPARE(awaitTask(db_->banDangMo()).size(), 1);
  }

  void invoiceCounters() {
    // Reading the last issued number takes none: it is 0 before the first issue, and the next call
    // still gets 1.
    QCOMPARE(awaitTask(db_->soHoaDonDaCap("BL.240131.3.2.", 1)), 0);
    QCOMPARE(awaitTask(db_->nextInvoiceNo("BL.240131.3.2.", 1)), 1);
    QCOMPARE(awaitTask(db_->nextInvoiceNo("BL.240131.3.2.", 1)), 2);
    QCOMPARE(awaitTask(db_->nextInvoiceNo("BL.240131.3.2.", 2)), 1);  // another location counts apart
    QCOMPARE(awaitTask(db_->nextInvoiceNo("BL.240131.3.2.", 1)), 3);
    // Twenty at once: distinct and consecutive.
    std::vector<QCoro::Task<qint64>> tasks;
    // QCoro tasks start when called, so the twenty requests are under way before the first is
    // awaited. Two of them reading the same old value would hand out one number twice.
    for (int i = 0; i < 20; ++i) tasks.push_back(db_->nextInvoiceNo("DH.240131.3.2.", 1));
    // A set swallows duplicates, so a number given twice would leave fewer than twenty entries and
    // fail the comparison.
    QSet<qint64> got;
    for (auto& t : tasks) got.insert(awaitTask(std::move(t)));
    QSet<qint64> want;
    for (int i = 1; i <= 20; ++i) want.insert(i);
    QCOMPARE(got, want);
    QCOMPARE(awaitTask(db_->soHoaDonDaCap("DH.240131.3.2.", 1)), 20);
  }

  void counterFloors_data() {
    QTest::addColumn<qint64>("start");  // numbers issued first
    QTest::addColumn<qint64>("floor");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<qint64>("rows");
    // A floor says that numbers up to it are taken: 12 issued and a floor of 57 make the counter
    // 57, and the next number is 58. With 60 issued the same floor changes nothing and the next is
    // 61.
    QTest::newRow("raises 12 to 57") << qint64(12) << qint64(57) << qint64(57) << qint64(1);
    QTest::newRow("never lowers") << qint64(60) << qint64(57) << qint64(60) << qint64(1);
    QTest::newRow("new prefix") << qint64(0) << qint64(57) << qint64(57) << qint64(1);
    QTest::newRow("zero does nothing") << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("negative does nothing") << qint64(0) << qint64(-4) << qint64(0) << qint64(0);
  }
  void counterFloors() {
    QFETCH(qint64, start);
    QFETCH(qint64, floor);
    QFETCH(qint64, after);
    QFETCH(qint64, rows);
    for (qint64 i = 0; i < start; ++i) awaitTask(db_->nextInvoiceNo("BL.", 1));
    awaitTask(db_->datMocSoHoaDon("BL.", 1, floor));
    QCOMPARE(awaitTask(db_->soHoaDonDaCap("BL.", 1)), after);
    // Counted before the next number is taken, since that call would create the row. It shows that
    // a floor of zero or less leaves no empty counter behind.
    QCOMPARE(dbt::num(file_, "SELECT COUNT(*) FROM invoice_codes"), rows);
    QCOMPARE(awaitTask(db_->nextInvoiceNo("BL.", 1)), after + 1);
  }

  // A sale's own counter step (ghiThu without a number): max(the counter, tren) + 1, kept for
  // the next, apart per location; the number is made from that step and the row queued.
  void saleCounterStep_data() {
    QTest::addColumn<qint64>("start");  // numbers issued first
    QTest::addColumn<qint64>("tren");   // the highest this terminal handed out
    QTest::addColumn<qint64>("want");
    QTest::newRow("new prefix") << qint64(0) << qint64(0) << qint64(1);
    QTest::newRow("new prefix above tren") << qint64(0) << qint64(41) << qint64(42);
    QTest::newRow("counter ahead") << qint64(7) << qint64(3) << qint64(8);
    // max(7, 9) + 1 = 10: numbers the terminal has already handed out are skipped even though the
    // stored counter has not reached them.
    QTest::newRow("tren ahead") << qint64(7) << qint64(9) << qint64(10);
    QTest::newRow("equal") << qint64(7) << qint64(7) << qint64(8);
  }
  void saleCounterStep() {
    QFETCH(qint64, start);
    QFETCH(qint64, tren);
    QFETCH(qint64, want);
    for (qint64 i = 0; i < start; ++i) awaitTask(db_->nextInvoiceNo("BL.", 1));
    // Leaves location 2 at 1 under the same prefix; it must still be 1 after the sale at location
    // 1.
    awaitTask(db_->nextInvoiceNo("BL.", 2));  // another location's counter stays apart
    AppDb::GhiThu g;
    g.uuid = "u1";
    g.locationId = 1;
    g.stem = "BL.";
    g.tren = tren;
    g.maSo = [](qint64 n) { return QString("BL.%1").arg(n); };
    g.noiDung = [](const QString& so) { return "{\"invoice_code\":\"" + so.toStdString() + "\"}"; };
    const AppDb::DaGhiThu r = awaitTask(db_->ghiThu(g));
    QVERIFY(r.daGhi);
    QCOMPARE(r.dem, want);
    QCOMPARE(r.so, QString("BL.%1").arg(want));
    QCOMPARE(awaitTask(db_->soHoaDonDaCap("BL.", 1)), want);
    QCOMPARE(awaitTask(db_->soHoaDonDaCap("BL.", 2)), 1);
    QCOMPARE(dbt::num(file_, "SELECT COUNT(*) FROM sync_queue WHERE uuid = 'u1'"), 1);
    // The sale's step is stored in the counter nextInvoiceNo uses, so in the row where tren is 9
    // the sale gets 10 and this call gets 11.
    QCOMPARE(awaitTask(db_->nextInvoiceNo("BL.", 1)), want + 1);
  }

  void catalogWrites() {
    awaitTask(db_->ghiSanPham({ProductsCompanion::insert("p1", QString("Tea"), QString("Drinks"), QString("t.png")),
                               ProductsCompanion::insert("p2", std::nullopt)}));
    // A second write changes only the columns it carries.
    awaitTask(db_->ghiSanPham({ProductsCompanion::insert("p1", QString("Green tea"), {}, {}, QString("2024-01-01"))}));
    QList<Product> ps = awaitTask(db_->tatCaSanPham());
    std::sort(ps.begin(), ps.end(), [](auto& a, auto& b) { return a.productId < b.productId; });
    QCOMPARE(ps, (QList<Product>{{"p1", "Green tea", "Drinks", 0.0, "t.png", std::nullopt, "2024-01-01"},
                                 {"p2", std::nullopt, std::nullopt, 0.0, std::nullopt, std::nullopt, std::nullopt}}));
    QVERIFY(awaitTask(db_->coSanPham()));

    awaitTask(db_->ghiBienThe({VariationsCompanion::insert("v1", "p1", QString("L"), 12.5, QString("893"))}));
    // The two ways of giving no value differ: {} leaves the column out, so the name L stays, while
    // std::nullopt writes a null, so 893 is erased.
    awaitTask(db_->ghiBienThe({VariationsCompanion::insert("v1", "p1", {}, 13.0, std::nullopt)}));
    QCOMPARE(awaitTask(db_->tatCaBienThe()),
             (QList<Variation>{{"v1", "p1", "L", 13.0, std::nullopt, std::nullopt}}));

    awaitTask(db_->ghiKhach({CustomersCompanion::insert("c1", QString("An"), QString("+84 90"), qint64(4))}));
    QCOMPARE(awaitTask(db_->khachTheoId("c1")), std::optional<Customer>({"c1", "An", "+84 90", std::nullopt, 4}));
    QCOMPARE(awaitTask(db_->khachTheoId("none")), std::nullopt);
    QCOMPARE(awaitTask(db_->tatCaKhach()).size(), 1);
  }

  void pictureNames() {
    // Row order; trimmed; no blank, missing or deleted product's picture.
    awaitTask(db_->ghiSanPham({ProductsCompanion::insert("p1", QString("Tea"), {}, QString(" t.webp ")),
                               ProductsCompanion::insert("p2", QString("Old"), {}, QString("o.webp"), QString("2024-01-01")),
                               ProductsCompanion::insert("p3", QString("None")),
                               ProductsCompanion::insert("p4", QString("Blank"), {}, QString("  ")),
                               ProductsCompanion::insert("p5", QString("Cake"), {}, QString("c.webp"))}));
    QCOMPARE(awaitTask(db_->anhSanPham()), (QStringList{"t.webp", "c.webp"}));
  }

  void catalogBatchesAboveOneTransaction() {
    QVERIFY(!awaitTask(db_->coSanPham()));
    QList<VariationsCompanion> rows;
    // More than two batches, so the write has to cross the border between transactions without
    // losing or repeating rows.
    const int n = AppDb::kCatalogBatch * 2 + 17;
    for (int i = 0; i < n; ++i) rows << VariationsCompanion::insert(QString("v%1").arg(i), "p", QString::number(i), i);
    // The same key twice in one call: the later row wins, as rows apply in order.
    rows << VariationsCompanion::insert("v5", "p", QString("last"));
    awaitTask(db_->ghiBienThe(rows));
    const QList<Variation> all = awaitTask(db_->tatCaBienThe());
    QCOMPARE(all.size(), n);
    QCOMPARE(dbt::str(file_, "SELECT name || ':' || sell_price FROM variations WHERE variation_id = 'v5'"),
             QString("last:5.0"));
    // A row without its key fails the call.
    VariationsCompanion bad;
    // Only product_id is set; the missing variation_id must surface as DbError and not as a row
    // with an empty key.
    bad.productId = QString("p");
    QVERIFY_THROWS_EXCEPTION(DbError, awaitTask(db_->ghiBienThe({bad})));
  }

  void rowValueForms() {
    const Customer a{"c1", "An", std::nullopt, std::nullopt, 4};
    Customer b = a;
    // Equal rows must have equal hashes or hashed containers would lose them. The reverse is not
    // promised for hashes in general; the check below holds for this pair of values.
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.mobile = QString("1");
    QVERIFY(!(a == b));
    QVERIFY(qHash(a) != qHash(b));
    QCOMPARE(a.toString(), QString("Customer(customerId: c1, name: An, mobile: null, deletedAt: null, groupId: 4)"));
    // Null fields are written out, not dropped, and the keys keep the order of the fields, so the
    // text can be compared exactly.
    QCOMPARE(QString::fromStdString(a.toJson().dump()),
             QString(R"({"customerId":"c1","name":"An","mobile":null,"deletedAt":null,"groupId":4})"));
  }
};
VP_TEST(AppDbRowsTest)
#include "rows_test.moc"
