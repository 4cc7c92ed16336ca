#include <QTest>

#include "await_task.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "db/kho_viec.h"
#include "db_fixture.h"
#include "nhat_ky_thu.h"
#include "test_registry.h"

#include <QFile>
#include <QSignalSpy>

namespace {

// A job of the smallest form: its id and one value.
struct ViecThu {
  QString req;
  qint64 so = 0;
};

Json goiThu(const QList<ViecThu>& ds) {
  return kho_viec::goiDs(ds, [](const ViecThu& v, Json& o) {
    o["req"] = v.req.toStdString();
    o["so"] = v.so;
  });
}

QList<ViecThu> docThu(const Json& ds) {
  return kho_viec::docDs<ViecThu>(ds, [](const Json& o) -> std::optional<ViecThu> {
    ViecThu v{doc_json::vanBan(o, "req").value_or(QString()), doc_json::soNguyen(o, "so").value_or(0)};
    if (v.req.isEmpty()) return std::nullopt;
    return v;
  });
}

const QString kKhoaThu = QStringLiteral("thu.viec");

QStringList reqs(const QList<ViecThu>& ds) {
  QStringList out;
  for (const ViecThu& v : ds) out << v.req;
  return out;
}

}  // namespace

class KhoViecTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  int n_ = 0;
  std::shared_ptr<AppDb> hienTai_;

  std::shared_ptr<AppDb> fresh() { return AppDb::overFile(dir_.path() + QString("/k%1.sqlite").arg(++n_)); }
  std::unique_ptr<KhoViec<ViecThu>> kho() {
    return std::make_unique<KhoViec<ViecThu>>(KhoViecGoc::Cach{kKhoaThu, "thu", "test jobs", [this] { return hienTai_; }},
                                              goiThu, docThu);
  }
  QString caiDat(const std::shared_ptr<AppDb>& db) { return awaitTask(db->getSetting(kKhoaThu)).value_or(QString()); }

 private slots:
  // The store file damaged where its settings lie: the new file cannot take the list from the
  // damaged one, and gets it again from memory, jobs in hand and all.
  void writtenAgainAfterTheFileIsMadeAnew() {
    hienTai_ = fresh();
    const QString f = awaitTask(hienTai_->duongDan());
    auto k = kho();
    QVERIFY(awaitTask(k->nap()));
    QVERIFY(awaitTask(k->themVaGhi({"a", 1})));
    QVERIFY(awaitTask(k->themVaGhi({"b", 2})));
    QVERIFY(k->nhan("b"));
    QVERIFY(csdl_hong::ketQua(f, 10'000).has_value());  // checked whole at its opening
    awaitTask(hienTai_->close());
    // The settings' page overwritten.
    const qint64 page = dbt::num(f, "PRAGMA page_size");
    const qint64 root = dbt::num(f, "SELECT rootpage FROM sqlite_schema WHERE name = 'app_settings'");
    QVERIFY(root > 1);
    {
      QFile file(f);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.seek((root - 1) * page));
      file.write(QByteArray(int(page), '\x7f'));
    }
    hienTai_ = AppDb::overFile(f);
    QSignalSpy spy(&csdl_hong::tin(), &csdl_hong::Tin::daDungLai);
    QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(hienTai_->getSetting(kKhoaThu)));
    QTRY_COMPARE(spy.size(), 1);
    QTRY_VERIFY(!caiDat(hienTai_).isEmpty());
    const std::optional<Json> j = doc_json::phanTich(QByteArrayView(caiDat(hienTai_).toUtf8()));
    QVERIFY(j);
    QCOMPARE(reqs(docThu(*j)), QStringList({"a", "b"}));
    QVERIFY(k->dangLam("b"));
    awaitTask(hienTai_->close());
    csdl_hong::quenHet();
  }

  // The setting's form, each way; objects without an id, other values and other kinds are passed
  // over.
  void readsAndWritesTheSettingsForm_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("read");
    QTest::newRow("two jobs") << R"([{"req":"a","so":1},{"req":"b","so":2}])" << QStringList{"a", "b"};
    QTest::newRow("no id, not an object") << R"([{"so":1},3,"x",{"req":"c"}])" << QStringList{"c"};
    QTest::newRow("not an array") << R"({"req":"a"})" << QStringList{};
    QTest::newRow("unreadable: starts empty") << R"([{"req":"a")" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void readsAndWritesTheSettingsForm() {
    QFETCH(QString, stored);
    QFETCH(QStringList, read);
    hienTai_ = fresh();
    awaitTask(hienTai_->setSetting(kKhoaThu, stored));
    auto k = kho();
    QVERIFY(awaitTask(k->nap()));
    QCOMPARE(reqs(k->ds()), read);
    QVERIFY(awaitTask(k->themVaGhi({"z", 9})));
    const std::optional<Json> j = doc_json::phanTich(QByteArrayView(caiDat(hienTai_).toUtf8()));
    QVERIFY(j);
    QCOMPARE(reqs(docThu(*j)), read + QStringList{"z"});
    QCOMPARE(docThu(*j).last().so, 9);
  }

  // Read once per file: a list read from one file is written into that file only, also once
  // the store's database changed, and the next read takes the new database's list.
  void followsTheDatabase() {
    const std::shared_ptr<AppDb> a = fresh(), b = fresh();
    awaitTask(a->setSetting(kKhoaThu, R"([{"req":"a1"}])"));
    awaitTask(b->setSetting(kKhoaThu, R"([{"req":"b1"}])"));
    hienTai_ = a;
    auto k = kho();
    QVERIFY(awaitTask(k->nap()));
    awaitTask(a->setSetting(kKhoaThu, R"([])"));
    QVERIFY(awaitTask(k->nap()));  // in memory: not read again
    QCOMPARE(reqs(k->ds()), QStringList{"a1"});
    hienTai_ = b;
    k->ds()[0].so = 7;
    QVERIFY(awaitTask(k->ghi()));
    QCOMPARE(caiDat(b), QString(R"([{"req":"b1"}])"));
    QCOMPARE(caiDat(a), QString(R"([{"req":"a1","so":7}])"));
    QVERIFY(awaitTask(k->nap()));
    QCOMPARE(reqs(k->ds()), QStringList{"b1"});
    QVERIFY(awaitTask(k->themVaGhi({"b2", 0})));
    QCOMPARE(reqs(docThu(*doc_json::phanTich(QByteArrayView(caiDat(b).toUtf8())))), (QStringList{"b1", "b2"}));
    hienTai_ = nullptr;
    QVERIFY(!awaitTask(k->nap()));
  }

  // Work that outlives its store and its database ends in the file the list came from: through
  // the newest connection over that file when the store signed in again, through one of its own
  // when the store moved to another file; the list held by the work is the list the next store
  // over that file finds, with the job still in hand.
  void aJobDoneAfterItsDatabaseClosedIsMarkedInItsOwnFile_data() {
    QTest::addColumn<bool>("cungTep");  // signed in again to the same store, or to another one
    QTest::newRow("signed in again") << true;
    QTest::newRow("another store") << false;
  }
  void aJobDoneAfterItsDatabaseClosedIsMarkedInItsOwnFile() {
    QFETCH(bool, cungTep);
    const QString tepA = dir_.path() + "/a.sqlite";
    const std::shared_ptr<AppDb> a = AppDb::overFile(tepA), b = fresh();
    awaitTask(a->setSetting(kKhoaThu, R"([{"req":"old"}])"));
    awaitTask(b->setSetting(kKhoaThu, R"([])"));
    hienTai_ = a;
    auto truoc = kho();
    QVERIFY(awaitTask(truoc->nap()));
    QVERIFY(awaitTask(truoc->themVaGhi({"p", 1})));
    QVERIFY(truoc->nhan("p"));
    // The print holds the list; its store and database go.
    const std::shared_ptr<TepViec<ViecThu>> viec = truoc->tep();
    truoc.reset();
    awaitTask(a->close());
    const std::shared_ptr<AppDb> a2 = cungTep ? AppDb::overFile(tepA) : nullptr;
    hienTai_ = cungTep ? a2 : b;
    auto sau = kho();
    QVERIFY(awaitTask(sau->nap()));
    if (cungTep) {
      QCOMPARE(sau->tep(), viec);
      QVERIFY(sau->dangLam("p"));
      QVERIFY(!sau->nhan("p"));
      QVERIFY(!sau->dangLam("old"));
    } else {
      QVERIFY(sau->ds().isEmpty());
    }
    viec->bo("p");
    QVERIFY(awaitTask(viec->ghi()));
    QCOMPARE(caiDat(b), QString("[]"));
    const std::shared_ptr<AppDb> docA = cungTep ? a2 : AppDb::overFile(tepA);
    QCOMPARE(caiDat(docA), QString(R"([{"req":"old","so":0}])"));
    QVERIFY(!viec->dangLam("p"));
    awaitTask(docA->close());
  }

  // Writes of one list run one at a time, each of the list as it is then: writes asked for while
  // one runs answer once the list with their change is on disk, and the newest list is on disk
  // last.
  void writesOneAtATimeTheNewestLast() {
    hienTai_ = fresh();
    auto k = kho();
    QVERIFY(awaitTask(k->nap()));
    std::vector<QCoro::Task<bool>> ghi;
    for (int i = 0; i < 5; ++i) {
      k->ds() << ViecThu{QString("j%1").arg(i), i};
      ghi.push_back(k->ghi());
    }
    for (auto& t : ghi) QVERIFY(awaitTask(std::move(t)));
    QCOMPARE(reqs(docThu(*doc_json::phanTich(QByteArrayView(caiDat(hienTai_).toUtf8())))),
             (QStringList{"j0", "j1", "j2", "j3", "j4"}));
  }

  // A job that cannot be written is not kept; one found by its id is dropped by it.
  void aJobNotWrittenIsDropped() {
    QTemporaryDir rieng;
    const QString tep = rieng.path() + "/gone.sqlite";
    hienTai_ = AppDb::overFile(tep);
    auto k = kho();
    QVERIFY(!awaitTask(k->themVaGhi({"x", 0})));  // nothing is written before the list was read
    QVERIFY(k->ds().isEmpty());
    QVERIFY(awaitTask(k->nap()));
    QVERIFY(awaitTask(k->themVaGhi({"a", 1})));
    // Its database closed and its file gone: there is nowhere to write.
    awaitTask(hienTai_->close());
    QVERIFY(rieng.remove());
    QVERIFY(!awaitTask(k->themVaGhi({"b", 2})));
    QCOMPARE(reqs(k->ds()), QStringList{"a"});
    QVERIFY(k->tim("a"));
    QCOMPARE(k->tim("a")->so, 1);
    k->bo("a");
    QVERIFY(!k->tim("a"));
    QVERIFY(k->ds().isEmpty());
  }

  // A store destroyed while it reads ends its read with false and touches nothing of itself.
  void destroyedWhileReading() {
    hienTai_ = fresh();
    awaitTask(hienTai_->setSetting(kKhoaThu, R"([{"req":"a"}])"));
    auto k = kho();
    auto read = k->nap();
    k.reset();
    QVERIFY(!awaitTask(std::move(read)));
  }

  // A store destroyed while a read of its closed file fails uses nothing of itself: the read ends
  // false and the log gets no line through the gone store.
  void destroyedWhileItsClosedFileFailsToRead() {
    NhatKyThu log;
    hienTai_ = fresh();
    awaitTask(hienTai_->close());
    auto k = kho();
    auto read = k->nap();
    k.reset();
    QVERIFY(!awaitTask(std::move(read)));
    QVERIFY2(!log.chu().contains(QStringLiteral("not read")), qPrintable(log.chu()));
  }
};

VP_TEST(KhoViecTest)
#include "kho_viec_test.moc"
