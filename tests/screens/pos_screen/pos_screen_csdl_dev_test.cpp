// A store file cut to half while the terminal was off (a power cut, a bad disk), against the
// devserver: the next start finds it damaged and sets it aside, the sales screen opens on a new
// file, the sale that was waiting in the outbox reaches the back end once from the bill backup
// journal, the open table comes back from the back end's open orders, and the words say so.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QRegularExpression>
#include <QUuid>

#include "await_task.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "man_hinh_ban_dev_test.h"
#include "payment/so_den.h"
#include "pos_screen_thu.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "services/toan_cuc.h"
#include "test_registry.h"

namespace {

QWidget* hopThongTin() {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QWidget* w : mo_nhanh::hopDangMo(top)) {
      if (w->objectName() == QLatin1String("hopThongTin")) return w;
      if (auto* c = w->findChild<QWidget*>(QStringLiteral("hopThongTin"))) return c;
    }
  return nullptr;
}

QString noiDung() {
  if (QWidget* box = hopThongTin())
    if (auto* t = box->findChild<Text*>(QStringLiteral("noiDung"))) return t->text();
  return QString();
}

}  // namespace

class PosScreenCsdlDevTest : public ManHinhBanDevTest {
  Q_OBJECT
 private slots:
  void cleanup() {
    csdl_hong::sauKhiDungLai = nullptr;
    csdl_hong::quenHet();
    ManHinhBanDevTest::cleanup();
  }

  void cutFileRebuiltFromTheJournalAndTheBackEnd() {
    chuanBi();
    const QString journal = app_db::thuMucDuLieu() + "/" + SoDen::tenTep(1, 1);
    // Table 7 is open on the back end (its draft went up before the power cut).
    const QString table7 = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Json draft{{"uuid", table7.toStdString()},
                     {"location_id", q->viTri},
                     {"invoice_code", "DH.260101.1.1.00007"},
                     {"payload",
                      {{"invoice_code", "DH.260101.1.1.00007"},
                       {"status", "draft"},
                       {"table_name", "Table 7"},
                       {"items", Json::array({{{"product_id", 1}, {"variation_id", 1}, {"unit_price", 30000}, {"quantity", 2}}})}}}};
    awaitTask(khach->api.pushInvoices(Json::array({draft})));
    // A day's outbox already sent, then the sale still waiting: journaled and queued, never sent.
    const QString pad(1200, QLatin1Char('x'));
    for (int i = 0; i < 600; ++i) {
      const QString u = QStringLiteral("sent-%1").arg(i);
      awaitTask(q->db->enqueue(u, "invoice", QStringLiteral(R"({"pad":"%1"})").arg(pad), q->viTri));
      awaitTask(q->db->ghiKetQua(u, true));
    }
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString code = QStringLiteral("BL.260101.1.1.00042");
    const Json sale{{"invoice_code", code.toStdString()}, {"location_id", q->viTri}, {"status", "final"},
                    {"table_name", "Table 3"},          {"final_total", 60000},      {"items", Json::array()}};
    {
      SoDen den(journal);
      QVERIFY(den.ghiDong(den.bayGio(), code, uuid, sale.dump()));
    }
    awaitTask(q->db->enqueue(uuid, "invoice", QString::fromStdString(sale.dump()), q->viTri));
    awaitTask(q->db->close());
    {
      QFile f(q->file);
      QVERIFY(f.resize(f.size() / 2));
    }
    // The next start: a new database over the file, checked at its opening.
    csdl_hong::quenHet();
    csdl_hong::sauKhiDungLai = [journal](const QString& file, csdl_hong::DungLai& dl) {
      dl.soDen = so_den::xepLaiTep(journal, file);
    };
    q->db = AppDb::overFile(q->file);
    q->sync = std::make_shared<SyncService>(khach->api, q->db, *q->session, nullptr);
    app::setDb(q->db);
    app::datSync(q->sync);
    QVERIFY(moManHinh());
    PosScreenThu t(screen);
    // Told what happened and what was rebuilt.
    QTRY_VERIFY(hopThongTin());
    const QString text = noiDung();
    QVERIFY2(text.contains("set aside for support as store.sqlite.hong-"), qPrintable(text));
    QVERIFY2(text.contains("Sales queued again from the bill backup journal: 1 "), qPrintable(text));
    QCOMPARE(QDir(q->dir.path()).entryList({"store.sqlite.hong-*"}, QDir::Files).filter(QRegularExpression("hong-[0-9-]+$")).size(), 1);
    // The waiting sale reached the back end, once.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          int n = 0;
          for (const Json& body : dev->postedTo("/api/v1/invoices"))
            for (const Json& it : body["invoices"])
              if (it.value("uuid", std::string()) == uuid.toStdString()) ++n;
          return n == 1;
        }(),
        15'000);
    // The open table came back from the back end's open orders.
    QTRY_VERIFY(t.cac().banCoMo(7));
    QCOMPARE(t.cac().tim(7)->lines.size(), 1);
    mo_nhanh::dong(hopThongTin());
  }
};
VP_TEST(PosScreenCsdlDevTest)
#include "pos_screen_csdl_dev_test.moc"
