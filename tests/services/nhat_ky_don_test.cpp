// The audit record: its keys in their fixed order, the defaults, and the outbox row it becomes.
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"
#include "db_fixture.h"
#include "services/nhat_ky_don.h"
#include "test_registry.h"

using nhat_ky_don::BoiCanh;
using nhat_ky_don::ChiTiet;

namespace {

BoiCanh boiCanh(qint64 ban, std::optional<QString> ma) {
  BoiCanh b;
  b.banHienTai = ban;
  b.maDonHienTai = std::move(ma);
  b.userId = 42;
  b.userName = QStringLiteral("Lan");
  b.luc = QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3));
  return b;
}

QStringList khoa(const Json& r) {
  QStringList out;
  for (auto it = r.begin(); it != r.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

}  // namespace

class NhatKyDonTest : public QObject {
  Q_OBJECT
 private slots:
  void keyOrderAndDefaults() {
    // No details: exactly the six keys that are always there; no order code on the table.
    const Json bare = nhat_ky_don::banGhi("serving_on", {}, boiCanh(3, std::nullopt));
    QCOMPARE(khoa(bare), QStringList({"action", "order_code", "table_name", "user_id", "user_name", "acted_at"}));
    QVERIFY(bare["order_code"].is_null());
    QCOMPARE(bare["table_name"], Json("Table 3"));
    QCOMPARE(bare["user_id"], Json(42));
    QCOMPARE(bare["acted_at"], Json("2025-03-05 09:07:03"));

    // Everything given: the extra entries after "invoice_code", the details at the end.
    ChiTiet all;
    all.invoiceCode = QStringLiteral("HD.250305.1.2.7");
    all.them = Json::object({{"print_state", "bep"}, {"qty_removed", 2}});
    all.item = QStringLiteral("Latte");
    all.oldV = QStringLiteral("3");
    all.newV = QStringLiteral("1");
    all.amount = 7.5;
    all.meta = Json{{"kieu", "sua_sl"}};
    const Json full = nhat_ky_don::banGhi("void_item", all, boiCanh(3, QStringLiteral("DH.7")));
    QCOMPARE(khoa(full), QStringList({"action", "order_code", "invoice_code", "print_state", "qty_removed", "table_name",
                                      "user_id", "user_name", "acted_at", "item_name", "old_value", "new_value",
                                      "amount", "meta"}));
    QCOMPARE(full["order_code"], Json("DH.7"));
    QCOMPARE(full["amount"], Json(7.5));

    // A JSON null given as meta is left out.
    ChiTiet nul;
    nul.meta = Json(nullptr);
    QVERIFY(!nhat_ky_don::banGhi("x", nul, boiCanh(1, std::nullopt)).contains("meta"));
  }

  void namedTableAndCounterTicket() {
    // A named table without an order code gives null even when the current table has one.
    ChiTiet named;
    named.ban = 9002;
    const Json r = nhat_ky_don::banGhi("open_table", named, boiCanh(1, QStringLiteral("DH.1")));
    QVERIFY(r["order_code"].is_null());
    QCOMPARE(r["table_name"], Json("Table 9002"));
    // An order code passed without a table is not used: the current table's is.
    ChiTiet stray;
    stray.maDon = QStringLiteral("DH.9");
    QCOMPARE(nhat_ky_don::banGhi("x", stray, boiCanh(1, QStringLiteral("DH.1")))["order_code"], Json("DH.1"));
    named.maDon = QStringLiteral("DH.9");
    QCOMPARE(nhat_ky_don::banGhi("x", named, boiCanh(1, QStringLiteral("DH.1")))["order_code"], Json("DH.9"));
  }

  void storedAsOutboxRowAndFailures() {
    QTemporaryDir dir;
    const QString file = dir.path() + "/store.sqlite";
    auto db = AppDb::overFile(file);
    const Json rec = nhat_ky_don::banGhi("approve_ok", {}, boiCanh(1, std::nullopt));
    awaitTask(nhat_ky_don::ghi(db, 77, rec));
    awaitTask(nhat_ky_don::ghi(db, 77, rec));
    const QStringList rows = dbt::rows(file, "SELECT sync_type, location_id, status, payload FROM sync_queue");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], "order_log,77,PENDING," + QString::fromStdString(rec.dump()));
    // Two records of the same second are told apart by their uuid.
    QCOMPARE(dbt::num(file, "SELECT COUNT(DISTINCT uuid) FROM sync_queue"), 2);

    // No location: the caller that waits gets the error.
    QVERIFY_THROWS_EXCEPTION(nhat_ky_don::KhongCoNoiGhi, awaitTask(nhat_ky_don::ghi(db, std::nullopt, rec)));
    awaitTask(db->close());

    // The caller that does not wait: the record goes to the log at level E, never silently.
    QTemporaryDir logDir;
    NhatKy::reset();
    NhatKy::setFolder(logDir.path());
    awaitTask(NhatKy::moi());
    awaitTask(nhat_ky_don::ghiKhongCho(nullptr, 77, rec));
    const Json other = nhat_ky_don::banGhi("approve_fail", {}, boiCanh(2, std::nullopt));
    awaitTask(nhat_ky_don::ghiKhongCho(db, std::nullopt, other));
    NhatKy::xa();
    QFile f(logDir.path() + "/pos-" + QDate::currentDate().toString("yyyy-MM-dd") + ".log");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    NhatKy::reset();
    NhatKy::setFolder(QString());
    QCOMPARE(text.count(" E order_log"), 2);
    QVERIFY(text.contains(QString::fromStdString(rec.dump())));
    QVERIFY(text.contains(QString::fromStdString(other.dump())));
  }
};

VP_TEST(NhatKyDonTest)
#include "nhat_ky_don_test.moc"
