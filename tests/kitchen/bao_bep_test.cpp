// The queue of kitchen reports of web orders: one report per order, network failures keep the
// rest in order, refusals drop one; a report that replaced the one being sent survives the run;
// and the devserver's side of the reports.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <QCoro/QCoroNetworkReply>

#include "api/pos_api.h"
#include "await_task.h"
#include "dev_server_test.h"
#include "kitchen/bao_bep.h"
#include "test_registry.h"

namespace {

struct Hang {
  QList<Json> gui;           // reports as sent
  QStringList loiTheoLuot;   // error code of each call in turn ("" for success)
  std::function<void()> khiGui;  // runs during the first send
  int luu = 0;
  std::shared_ptr<BaoBep> q = std::make_shared<BaoBep>(
      [this](qint64 id, QString tt, std::optional<QString> loi) -> QCoro::Task<> {
        Json r{{"id", id}, {"tt", tt.toStdString()}};
        if (loi) r["loi"] = loi->toStdString();
        gui.append(r);
        if (khiGui) std::exchange(khiGui, {})();
        const QString ma = loiTheoLuot.isEmpty() ? QString() : loiTheoLuot.takeFirst();
        if (!ma.isEmpty()) throw PosApiException(ma, "no");
        co_return;
      },
      [this]() -> QCoro::Task<> {
        ++luu;
        co_return;
      });
};

}  // namespace

class BaoBepTest : public DevServerTest {
  Q_OBJECT
 private slots:
  void queueReplacesAndKeepsOrderOffline() {
    Hang h;
    h.loiTheoLuot = {"OFFLINE", "OFFLINE"};
    awaitTask(h.q->bao({7}, "loi", QString("Bar: off")));
    h.loiTheoLuot = {"TIMEOUT"};
    awaitTask(h.q->bao({8, 9, 8}, "ok", QString()));
    QCOMPARE(h.q->cho.size(), 3);
    QCOMPARE(h.q->cho[0]["id"], Json(7));
    QCOMPARE(h.q->cho[2]["id"], Json(9));
    QVERIFY(!h.q->cho[1].contains("loi"));  // an empty error gives no "loi"
    // The reprint of order 7 succeeded meanwhile: only its "ok" stays, last.
    h.loiTheoLuot = {"SERVER_ERROR"};
    awaitTask(h.q->bao({7}, "ok"));
    QCOMPARE(h.q->cho.size(), 3);
    QCOMPARE(h.q->cho[2], (Json{{"id", 7}, {"tt", "ok"}}));
    QVERIFY(h.luu >= 3);
    // Back online: all sent in order.
    h.gui.clear();
    awaitTask(h.q->day());
    QVERIFY(h.q->cho.isEmpty());
    QCOMPARE(h.gui.size(), 3);
    QCOMPARE(h.gui[2]["id"], Json(7));
  }

  void refusalDropsOneAndGoesOn() {
    Hang h;
    h.q->cho = {Json{{"id", 1}, {"tt", "ok"}}, Json{{"id", 2}, {"tt", "ok"}}};
    h.loiTheoLuot = {"VALIDATION"};
    awaitTask(h.q->day());
    QVERIFY(h.q->cho.isEmpty());
    QCOMPARE(h.gui.size(), 2);
  }

  void newerReportQueuedDuringTheRunSurvives() {
    Hang h;
    h.q->cho = {Json{{"id", 5}, {"tt", "loi"}, {"loi", "x"}}};
    // While the "loi" report is on its way, the reprint queues "ok" for the same order.
    h.khiGui = [&h] {
      h.q->cho.removeIf([](const Json& r) { return r["id"] == Json(5); });
      h.q->cho.append(Json{{"id", 5}, {"tt", "ok"}});
    };
    awaitTask(h.q->day());
    QCOMPARE(h.q->cho.size(), 1);
    QCOMPARE(h.q->cho[0]["tt"], Json("ok"));
    QVERIFY(!h.q->dangDay);
    awaitTask(h.q->day());
    QVERIFY(h.q->cho.isEmpty());
  }

  void devServerRecordsReports() {
    khach->dangNhap();
    awaitTask(khach->api.baoBepWebOrder("41", "loi", QString("Bar: paper out")));
    const Json req = dev->last("/api/v1/web-orders/41/kitchen");
    QCOMPARE(req["body"], (Json{{"tt", "loi"}, {"loi", "Bar: paper out"}}));
    awaitTask(khach->api.baoBepWebOrder("41", "ok"));
    // The latest report is what the back end shows.
    QNetworkAccessManager nam;
    QNetworkRequest r(QUrl(dev->url() + "/api/v1/web-orders/41/kitchen"));
    r.setRawHeader("Authorization", "Bearer " + khach->token.toUtf8());
    auto get = [](QNetworkAccessManager& n, QNetworkRequest rq) -> QCoro::Task<QByteArray> {
      std::unique_ptr<QNetworkReply> reply(n.get(rq));
      co_await reply.get();
      co_return reply->readAll();
    };
    const Json got = Json::parse(awaitTask(get(nam, r)).toStdString());
    QCOMPARE(got["data"]["tt"], Json("ok"));
    QVERIFY(got["data"]["loi"].is_null());
    // A status the back end does not know is refused; so the queue drops it.
    bool refused = false;
    try {
      awaitTask(khach->api.baoBepWebOrder("41", "maybe"));
    } catch (const std::exception&) {
      refused = true;
    }
    QVERIFY(refused);
    auto q = std::make_shared<BaoBep>([this](qint64 id, QString tt, std::optional<QString> loi) {
      return khach->api.baoBepWebOrder(QString::number(id), tt, loi);
    }, nullptr);
    q->cho = {Json{{"id", 42}, {"tt", "maybe"}}, Json{{"id", 43}, {"tt", "tay"}, {"loi", "told"}}};
    awaitTask(q->day());
    QVERIFY(q->cho.isEmpty());
    QCOMPARE(dev->last("/api/v1/web-orders/43/kitchen")["body"], (Json{{"tt", "tay"}, {"loi", "told"}}));
  }
};
VP_TEST(BaoBepTest)

#include "bao_bep_test.moc"
