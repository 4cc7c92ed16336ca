// A terminal that sells, for the test that kills it: opens a table, pays it in cash through the
// checkout (numbered, journaled, queued, table closed), again and again:
//   thu_ban_con <database file> <journal file> <prefs file> <sales>
// At start it queues again what the journal holds and the outbox misses ("Q <queued>"), pays
// the tables left open by the last run first, then opens new orders K<k> ("O <k> <table>",
// printed once the table is saved) and pays them ("P <k> <invoice number> <uuid>", printed once
// the checkout ended), until the outbox holds <sales> invoices; "E" at the end.
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "base/pref_store.h"
#include "db/app_db.h"
#include "payment/so_den.h"
#include "payment/so_hoa_don.h"
#include "payment/thu_ban.h"
#include "services/session.h"

namespace {

void in(const QString& line) {
  std::fputs(qPrintable(line + '\n'), stdout);
  std::fflush(stdout);
}

QCoro::Task<std::optional<KetQuaTra>> traDu(VaoHopThanhToan v) {
  co_return KetQuaTra{.cach = "cash", .tienTe = "USD", .tienNhan = v.tong, .tienThoi = 0};
}

QCoro::Task<qint64> dem(std::shared_ptr<AppDb> db) {
  auto job = db->thongKeHangDoi();
  const QMap<QString, qint64> m = co_await job;
  qint64 n = 0;
  for (auto it = m.cbegin(); it != m.cend(); ++it) n += it.value();
  co_return n;
}

QCoro::Task<> chay(std::shared_ptr<AppDb> db, SoDen& den, Session& session, qint64 tong) {
  SoHoaDon so(db, &session, nullptr, nullptr, [](const QString& loai, const QDateTime&) { return loai + QStringLiteral(".K."); });
  ThuBan thu(so, &den, [db] { return db; }, &session);
  auto requeue = so_den::xepLai(den, db);
  in(QStringLiteral("Q %1").arg(co_await requeue));
  // The next order number: above every order open or paid (a paid one is in the journal).
  qint64 k = 0;
  {
    auto lines = den.docHet();
    for (const DongSoDen& d : co_await lines)
      k = std::max(k, QString::fromStdString(d.payload.value("order_code", std::string("K0"))).mid(1).toLongLong());
  }
  auto open = db->banDangMo();
  QList<OpenOrder> left = co_await open;
  for (const OpenOrder& o : left) {
    const std::optional<Json> j = doc_json::phanTich(o.payload.toUtf8());
    if (j) k = std::max(k, QString::fromStdString(j->value("code", std::string("K0"))).mid(1).toLongLong());
  }
  ManHinhThu mh;
  mh.hopThanhToan = traDu;
  while (true) {
    auto count = dem(db);
    if (co_await count >= tong) break;
    qint64 ban = 0;
    QString code;
    if (!left.isEmpty()) {
      const OpenOrder o = left.takeFirst();
      ban = o.tableNo;
      code = QString::fromStdString(doc_json::phanTich(o.payload.toUtf8())->value("code", std::string()));
    } else {
      ++k;
      ban = 1 + k % 7;
      code = QStringLiteral("K%1").arg(k);
      const Json row{{"code", code.toStdString()}, {"lines", Json::array({Json{{"name", "Item"}, {"qty", 1}}})}};
      auto save = db->luuBan(ban, QString::fromStdString(row.dump()));
      co_await save;
      in(QStringLiteral("O %1 %2").arg(code).arg(ban));
    }
    BanThu b;
    b.soBan = ban;
    b.code = code;
    b.vao.lines = {CartLine("1", "1", "Item", 1, 1.5 + double(code.mid(1).toLongLong() % 5))};
    auto pay = thu.pay(b, CaiDatQuan(), mh);
    const KetQuaThu kq = co_await pay;
    in(QStringLiteral("P %1 %2 %3").arg(code, kq.soHoaDon, kq.uuid));
  }
  in(QStringLiteral("E"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5) return 2;
  const QString file = QString::fromLocal8Bit(argv[1]);
  SoDen den(QString::fromLocal8Bit(argv[2]));
  PrefStore prefs(QString::fromLocal8Bit(argv[3]));
  Session session(prefs);
  const qint64 tong = QByteArray(argv[4]).toLongLong();
  std::shared_ptr<AppDb> db = AppDb::overFile(file);
  QTimer::singleShot(0, &app, [&] {
    auto run = [](std::shared_ptr<AppDb> db, SoDen& den, Session& session, qint64 tong) -> QCoro::Task<> {
      co_await session.load();
      co_await chay(db, den, session, tong);
      QCoreApplication::quit();
    };
    static QCoro::Task<> task = run(db, den, session, tong);
  });
  return app.exec();
}
