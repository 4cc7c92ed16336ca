#include "payment/so_den.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "base/nhat_ky_app.h"
#include "base/serial_worker.h"
#include "db/app_db.h"

namespace {

QList<DongSoDen> docTep(const QString& path) {
  QList<DongSoDen> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  while (!f.atEnd()) {
    const QByteArray line = f.readLine();
    if (!line.endsWith('\n')) break;  // torn by a kill: never a whole sale
    const std::optional<Json> j = doc_json::phanTich(QByteArrayView(line).chopped(1));
    if (!j || !j->is_object()) continue;
    DongSoDen d;
    d.ghiLuc = doc_json::chuoi(*j, "ghi_luc").value_or(QString());
    d.maHoaDon = doc_json::chuoi(*j, "ma_hoa_don").value_or(QString());
    d.uuid = doc_json::chuoi(*j, "uuid").value_or(QString());
    d.payload = doc_json::giaTri(*j, "payload");
    if (d.uuid.isEmpty() || !d.payload.is_object()) continue;
    out << std::move(d);
  }
  return out;
}

}  // namespace

SoDen::SoDen(QString path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)), worker_(std::make_unique<SerialWorker>()) {}

SoDen::~SoDen() = default;

QString SoDen::tenTep(std::optional<qint64> businessId, std::optional<qint64> franchiseId) {
  if (!businessId || !franchiseId) return QStringLiteral("kelvari_hoa_don_sao_luu.jsonl");
  return QStringLiteral("kelvari_hoa_don_sao_luu_%1_%2.jsonl").arg(*businessId).arg(*franchiseId);
}

QCoro::Task<bool> SoDen::ghi(QString maHoaDon, Json payload, QString uuid) {
  Json line = Json::object();
  line["ghi_luc"] = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_)).toString(Qt::ISODateWithMs).toStdString();
  line["ma_hoa_don"] = maHoaDon.toStdString();
  line["uuid"] = uuid.toStdString();
  line["payload"] = std::move(payload);
  QByteArray bytes;
  try {
    bytes = QByteArray::fromStdString(line.dump()) + '\n';
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("journal line of %1 not written: %2").arg(maHoaDon, QString::fromUtf8(e.what())));
    co_return false;
  }
  const QString path = path_;
  QFuture<bool> job = worker_->run([path, bytes]() -> bool {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
    const qint64 n = f.write(bytes);
    f.close();
    return n == bytes.size();
  });
  const bool ok = co_await job;
  if (!ok) NhatKy::e(QStringLiteral("so_den"), QStringLiteral("journal line of %1 not written to %2").arg(maHoaDon, path_));
  co_return ok;
}

QCoro::Task<QList<DongSoDen>> SoDen::docHet() {
  const QString path = path_;
  QFuture<QList<DongSoDen>> job = worker_->run([path] { return docTep(path); });
  co_return co_await job;
}

QCoro::Task<int> SoDen::xepLaiVao(QString file) {
  const QString path = path_;
  QFuture<int> job = worker_->run([path, file]() -> int {
    const QList<DongSoDen> lines = docTep(path);
    if (lines.isEmpty()) return 0;
    // One transaction of its own connection: the store's worker may run meanwhile (WAL).
    SQLite::Database conn(file.toStdString(), SQLite::OPEN_READWRITE);
    conn.setBusyTimeout(10'000);
    SQLite::Transaction tx(conn);
    SQLite::Statement them(conn,
                           "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) "
                           "VALUES (?, 'invoice', ?, ?, ?) ON CONFLICT(uuid) DO NOTHING");
    SQLite::Statement dong(conn, "DELETE FROM open_orders WHERE table_no = ? AND json_extract(payload, '$.code') = ?");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int n = 0;
    for (const DongSoDen& d : lines) {
      them.bind(1, d.uuid.toStdString());
      them.bind(2, d.payload.dump());
      them.bind(3, static_cast<int64_t>(doc_json::soNguyen(d.payload, "location_id").value_or(0)));
      them.bind(4, static_cast<int64_t>(now));
      n += them.exec();
      them.reset();
      // A table still open under the order this sale paid was paid, not reopened.
      const std::optional<qint64> ban = so_den::soBan(d.payload);
      const std::optional<QString> code = doc_json::chuoi(d.payload, "order_code");
      if (!ban || !code || code->isEmpty()) continue;
      dong.bind(1, static_cast<int64_t>(*ban));
      dong.bind(2, code->toStdString());
      dong.exec();
      dong.reset();
    }
    tx.commit();
    return n;
  });
  co_return co_await job;
}

QCoro::Task<int> SoDen::soDong() {
  auto all = docHet();
  co_return int((co_await all).size());
}

namespace so_den {

std::optional<qint64> soBan(const Json& record) {
  const std::optional<QString> ten = doc_json::chuoi(record, "table_name");
  if (!ten || !ten->startsWith(QLatin1String("Table "))) return std::nullopt;
  bool ok = false;
  const qint64 n = ten->mid(6).toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

QCoro::Task<int> xepLai(SoDen& soDen, std::shared_ptr<AppDb> db) {
  try {
    // The store file as the database opened it (a first statement opens it).
    auto open = db->getSetting(QStringLiteral("so_den.xep_lai"));
    co_await open;
    auto where = db->duongDan();
    const QString file = co_await where;
    auto job = soDen.xepLaiVao(file);
    const int n = co_await job;
    if (n > 0) NhatKy::w(QStringLiteral("so_den"), QStringLiteral("%1 invoices of the backup log queued again").arg(n));
    co_return n;
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("re-queue from the backup log failed: ") + QString::fromUtf8(e.what()));
  }
  co_return 0;
}

}  // namespace so_den
