#include "payment/so_den.h"

#include <cerrno>

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <functional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "base/ghi_dia.h"
#include "base/nhat_ky_app.h"
#include "base/serial_worker.h"
#include "db/app_db.h"
#include "db/csdl_hong.h"
#include "payment/so_lieu_ca.h"

namespace {

// How far the journal was last re-queued: the end of the last whole line checked, where that
// line starts and the SHA-256 of its bytes (a journal replaced or cut since does not match).
struct MocSoDen {
  qint64 dau = 0;
  qint64 cuoi = 0;
  QByteArray bam;  // hex
};

QByteArray bamDong(QByteArrayView line) { return QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex(); }

// The uuid of a line as ghiDong writes it (after "ghi_luc" and "ma_hoa_don"), read without
// parsing the line; empty when the line has another form.
QString uuidNhanh(const QByteArray& line) {
  static const QByteArray truoc = QByteArrayLiteral(",\"uuid\":\"");
  const qsizetype i = line.indexOf(truoc);
  if (i < 0 || line.lastIndexOf(QByteArrayLiteral("\"payload\":"), i) >= 0) return QString();
  const qsizetype dau = i + truoc.size();
  const qsizetype cuoi = line.indexOf('"', dau);
  if (cuoi <= dau || line.mid(dau, cuoi - dau).contains('\\')) return QString();
  return QString::fromUtf8(line.mid(dau, cuoi - dau));
}

// The whole lines of the journal from byte tu on; cuoi (when given) gets the mark of the last
// whole line read (unchanged when there is none). A line whose uuid boQua names is skipped
// without being parsed.
QList<DongSoDen> docTep(const QString& path, qint64 tu = 0, MocSoDen* cuoi = nullptr,
                        const std::function<bool(const QString&)>& boQua = {}) {
  QList<DongSoDen> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  if (tu > 0 && !f.seek(tu)) return out;
  while (!f.atEnd()) {
    const qint64 dau = f.pos();
    const QByteArray line = f.readLine();
    if (!line.endsWith('\n')) break;  // torn by a kill: never a whole sale
    if (cuoi) *cuoi = MocSoDen{dau, f.pos(), bamDong(line)};
    if (boQua) {
      const QString uuid = uuidNhanh(line);
      if (!uuid.isEmpty() && boQua(uuid)) continue;
    }
    const std::optional<Json> j = doc_json::phanTich(QByteArrayView(line).chopped(1));
    if (!j || !j->is_object()) continue;
    DongSoDen d;
    d.ghiLuc = doc_json::chuoi(*j, "ghi_luc").value_or(QString());
    d.maHoaDon = doc_json::chuoi(*j, "ma_hoa_don").value_or(QString());
    d.uuid = doc_json::chuoi(*j, "uuid").value_or(QString());
    d.payload = doc_json::giaTri(*j, "payload");
    if (const Json* ca = doc_json::truong(*j, "ca"); ca && ca->is_array()) d.ca = *ca;
    if (d.uuid.isEmpty() || !d.payload.is_object()) continue;
    out << std::move(d);
  }
  return out;
}

std::optional<MocSoDen> docMoc(const std::optional<QString>& text) {
  const std::optional<Json> j = text ? doc_json::phanTich(text->toUtf8()) : std::nullopt;
  if (!j || !j->is_object()) return std::nullopt;
  MocSoDen m;
  m.dau = doc_json::soNguyen(*j, "dau").value_or(-1);
  m.cuoi = doc_json::soNguyen(*j, "cuoi").value_or(-1);
  m.bam = doc_json::chuoi(*j, "bam").value_or(QString()).toLatin1();
  if (m.dau < 0 || m.cuoi <= m.dau || m.bam.isEmpty()) return std::nullopt;
  return m;
}

QString ghiMoc(const MocSoDen& m) {
  return QString::fromStdString(Json{{"dau", m.dau}, {"cuoi", m.cuoi}, {"bam", m.bam.toStdString()}}.dump());
}

// Where the lines not yet checked begin: after the mark when the journal still holds its line
// there, else at the start.
qint64 batDauTu(const QString& path, const std::optional<MocSoDen>& moc) {
  if (!moc) return 0;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() < moc->cuoi || !f.seek(moc->dau)) return 0;
  const QByteArray line = f.read(moc->cuoi - moc->dau);
  if (!line.endsWith('\n') || bamDong(line) != moc->bam) return 0;
  return moc->cuoi;
}

constexpr const char* kKhoaMoc = "so_den.xep_lai";

}  // namespace

SoDen::SoDen(QString path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)), worker_(std::make_unique<SerialWorker>()) {}

SoDen::~SoDen() = default;

QString SoDen::tenTep(std::optional<qint64> businessId, std::optional<qint64> franchiseId) {
  if (!businessId || !franchiseId) return QStringLiteral("kelvari_hoa_don_sao_luu.jsonl");
  return QStringLiteral("kelvari_hoa_don_sao_luu_%1_%2.jsonl").arg(*businessId).arg(*franchiseId);
}

QString SoDen::canhTep(const QString& storeFile) {
  static const QRegularExpression re(QStringLiteral("^kelvari_(\\d+)_(\\d+)\\.sqlite$"));
  const QFileInfo fi(storeFile);
  const QRegularExpressionMatch m = re.match(fi.fileName());
  const QString ten = m.hasMatch() ? tenTep(m.captured(1).toLongLong(), m.captured(2).toLongLong())
                                   : tenTep(std::nullopt, std::nullopt);
  return fi.absolutePath() + QLatin1Char('/') + ten;
}

QString SoDen::bayGio() const {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(dong_ho::bayGio(clock_));
  // As toString(Qt::ISODateWithMs) writes a local time, without its format parser.
  char16_t b[23];
  if (!dong_ho::vietLuc(t, u'T', true, b)) return t.toString(Qt::ISODateWithMs);
  return QString(reinterpret_cast<const QChar*>(b), 23);
}

namespace {

// The line as Json{"ghi_luc", "ma_hoa_don", "uuid", "payload"}.dump() writes it, without parsing
// the payload again; empty when it cannot be made.
std::string dongCua(const QString& ghiLuc, const QString& maHoaDon, const QString& uuid, const std::string& payload,
                    const std::string& ca) {
  std::string line;
  try {
    line.reserve(payload.size() + ca.size() + 168);
    line += "{\"ghi_luc\":";
    doc_json::themChuoi(line, ghiLuc.toStdString());
    line += ",\"ma_hoa_don\":";
    doc_json::themChuoi(line, maHoaDon.toStdString());
    line += ",\"uuid\":";
    doc_json::themChuoi(line, uuid.toStdString());
    line += ",\"payload\":";
    line += payload;
    if (!ca.empty()) {
      line += ",\"ca\":";
      line += ca;
    }
    line += "}\n";
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("journal line of %1 not written: %2").arg(maHoaDon, QString::fromUtf8(e.what())));
    line.clear();
  }
  return line;
}

// Whether the file's last byte is a line feed (an empty or missing file counts as one); none
// when it cannot be read.
std::optional<bool> hetDong(const QString& path) {
  QFile f(path);
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = f.size();
  if (size == 0) return true;
  if (!f.seek(size - 1)) return std::nullopt;
  char c = 0;
  if (f.read(&c, 1) != 1) return std::nullopt;
  return c == '\n';
}

}  // namespace

bool SoDen::ghiDong(const QString& ghiLuc, const QString& maHoaDon, const QString& uuid, const std::string& payload,
                    const std::string& ca) {
  const std::string line = dongCua(ghiLuc, maHoaDon, uuid, payload, ca);
  if (line.empty()) return false;
  std::lock_guard<std::mutex> lock(ghiKhoa_);
  return ghiKhoa(line, maHoaDon);
}

bool SoDen::dongDuoiRachKhoa() {
  // Reopened when the file went away under the open handle.
  if (tep_ && !QFileInfo::exists(path_)) {
    tep_.reset();
    duoiChuaRo_ = true;
  }
  if (!tep_) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    auto f = std::make_unique<QFile>(path_);
    // Sales are the owner's alone: a new journal is made readable by its user only.
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      hetCho_ = ghi_dia::hetCho(errno);
      return false;
    }
    tep_ = std::move(f);
    duoiChuaRo_ = true;
  }
  if (!duoiChuaRo_) return true;
  const std::optional<bool> whole = hetDong(path_);
  if (!whole) return false;
  if (!*whole && tep_->write("\n", 1) != 1) {
    hetCho_ = ghi_dia::hetCho(errno);
    tep_.reset();
    return false;
  }
  if (!*whole) NhatKy::w(QStringLiteral("so_den"), QStringLiteral("a line cut short in %1 was closed").arg(path_));
  duoiChuaRo_ = false;
  return true;
}

bool SoDen::ghiKhoa(const std::string& line, const QString& maHoaDon) {
  const auto hong = [&](const QString& so) {
    hetCho_ = ghi_dia::hetCho(errno);
    tep_.reset();  // the next line opens the file again and looks at its end first
    duoiChuaRo_ = true;
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("journal line of %1 not written to %2").arg(so, path_));
    ghi_dia::baoLoi(ghi_dia::kSoDen, hetCho_, QStringLiteral("journal line of %1 not written to %2").arg(so, path_));
    return false;
  };
  if (!dongDuoiRachKhoa()) return hong(maHoaDon);
  while (!giuLai_.isEmpty()) {
    const auto& [so, kept] = giuLai_.first();
    if (tep_->write(kept.data(), qint64(kept.size())) != qint64(kept.size())) return hong(so);
    giuLai_.removeFirst();
  }
  if (!line.empty() && tep_->write(line.data(), qint64(line.size())) != qint64(line.size())) return hong(maHoaDon);
  hetCho_ = false;
  ghi_dia::baoDuoc(ghi_dia::kSoDen);
  return true;
}

void SoDen::giuLai(const QString& maHoaDon, const QString& uuid, const std::string& payload, const std::string& ca) {
  const std::string line = dongCua(bayGio(), maHoaDon, uuid, payload, ca);
  if (line.empty()) return;
  std::lock_guard<std::mutex> lock(ghiKhoa_);
  giuLai_.append({maHoaDon, line});
}

int SoDen::soGiuLai() const {
  std::lock_guard<std::mutex> lock(ghiKhoa_);
  return int(giuLai_.size());
}

QCoro::Task<bool> SoDen::thuLai() {
  QFuture<bool> job = worker_->run([this] {
    std::lock_guard<std::mutex> lock(ghiKhoa_);
    if (!giuLai_.isEmpty()) return ghiKhoa({}, giuLai_.first().first);
    // Nothing waits: a journal whose end is whole again (a cut line closed) takes lines again.
    if (dongDuoiRachKhoa()) ghi_dia::baoDuoc(ghi_dia::kSoDen);
    return true;
  });
  co_return co_await job;
}

bool SoDen::dongDuoiRach() {
  std::lock_guard<std::mutex> lock(ghiKhoa_);
  return dongDuoiRachKhoa();
}

QCoro::Task<bool> SoDen::ghi(QString maHoaDon, Json payload, QString uuid) {
  std::string text;
  try {
    text = payload.dump();
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("journal line of %1 not written: %2").arg(maHoaDon, QString::fromUtf8(e.what())));
    co_return false;
  }
  const QString luc = bayGio();
  QFuture<bool> job = worker_->run([this, luc, maHoaDon, uuid, text] { return ghiDong(luc, maHoaDon, uuid, text); });
  co_return co_await job;
}

QCoro::Task<QList<DongSoDen>> SoDen::docHet() {
  const QString path = path_;
  QFuture<QList<DongSoDen>> job = worker_->run([path] { return docTep(path); });
  co_return co_await job;
}

QCoro::Task<int> SoDen::xepLaiVao(QString file, std::shared_ptr<CaTuSoDen> ca) {
  const QString path = path_;
  // Awaited through cho, so that what the job throws reaches the caller as it was thrown (a
  // QFuture would hand on a QUnhandledException, whose text is only "std::exception").
  auto job = worker_->cho([this, path, file, ca]() -> int {
    if (QFileInfo(path).size() <= 0) return 0;
    // A line cut short by the last run is closed now, so that the next sale starts a line of
    // its own; its part stays, unread.
    dongDuoiRach();
    return so_den::xepLaiTep(path, file, ca.get());
  });
  co_return co_await std::move(job);
}

QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> SoDen::mocMoi(QString file) {
  const QString path = path_;
  auto job = worker_->cho([path, file] { return so_den::mocMoiTep(path, file); });
  co_return co_await std::move(job);
}

namespace so_den {

int xepLaiTep(const QString& path, const QString& file, CaTuSoDen* ca) {
  if (QFileInfo(path).size() <= 0) return 0;
  // One transaction of its own connection: the store's worker may run meanwhile (WAL). It
  // takes the write lock at its start: a deferred one reads first, and a commit of the store's
  // worker in between makes its first write fail at once (SQLITE_BUSY_SNAPSHOT, no waiting).
  SQLite::Database conn(file.toStdString(), SQLite::OPEN_READWRITE);
  conn.setBusyTimeout(10'000);
  SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
  // Only the lines after the mark of the last re-queue are read; the mark moves with the
  // lines queued, in the same transaction.
  std::optional<QString> daLuu;
  {
    SQLite::Statement doc(conn, "SELECT value FROM app_settings WHERE key = ?");
    doc.bind(1, kKhoaMoc);
    if (doc.executeStep() && !doc.getColumn(0).isNull()) daLuu = QString::fromStdString(doc.getColumn(0).getString());
  }
  std::optional<MocSoDen> daCo = docMoc(daLuu);
  const qint64 tu = batDauTu(path, daCo);
  if (tu == 0) daCo.reset();
  MocSoDen moi = daCo.value_or(MocSoDen{});
  // A sale the outbox holds was queued with its counter and its table's close in one
  // transaction: nothing is left to do for it.
  SQLite::Statement co(conn, "SELECT 1 FROM sync_queue WHERE uuid = ?");
  const auto trongHang = [&co](const QString& uuid) {
    co.bind(1, uuid.toStdString());
    const bool r = co.executeStep();
    co.reset();
    return r;
  };
  const QList<DongSoDen> lines = docTep(path, tu, &moi, trongHang);
  if (moi.cuoi == tu && lines.isEmpty()) return 0;
  // The shift the store file keeps: the sales made from its start on are its own. Found out
  // for every line before anything is written, so that a write that fails loses none.
  QList<std::optional<std::string>> caCua;
  {
    std::optional<QString> phien;
    SQLite::Statement doc(conn, "SELECT value FROM app_settings WHERE key = ?");
    doc.bind(1, so_lieu_ca::kKhoaPhien);
    if (doc.executeStep() && !doc.getColumn(0).isNull()) phien = QString::fromStdString(doc.getColumn(0).getString());
    const std::optional<so_lieu_ca::PhienCa> ca0 = so_lieu_ca::docPhien(phien);
    for (const DongSoDen& d : lines) {
      const QDateTime luc = QDateTime::fromString(d.ghiLuc, Qt::ISODateWithMs);
      QList<Json> muc;
      // (A line read whole because its uuid could not be read quickly may be queued already.)
      if (ca0 && d.ca.is_array() && luc.isValid() && luc.toMSecsSinceEpoch() >= ca0->batDau && !trongHang(d.uuid))
        for (const Json& e : d.ca)
          if (e.is_object()) muc << e;
      if (muc.isEmpty()) {
        caCua << std::nullopt;
        continue;
      }
      caCua << so_lieu_ca::dongHoaDon(muc);
      if (ca) {
        ca->ban << muc;
        ca->phan << 0;
      }
    }
  }
  SQLite::Statement phan(conn, "INSERT INTO setting_parts (key, value) VALUES (?, ?)");
  QList<qint64> phanMoi;  // the parts appended, in the order of ca->ban
  SQLite::Statement them(conn,
                         "INSERT INTO sync_queue (uuid, sync_type, payload, location_id, created_at) "
                         "VALUES (?, 'invoice', ?, ?, ?) ON CONFLICT(uuid) DO NOTHING");
  SQLite::Statement dong(conn, "DELETE FROM open_orders WHERE table_no = ? AND json_extract(payload, '$.code') = ?");
  SQLite::Statement moc(conn,
                        "INSERT INTO invoice_codes (prefix, location_id, max_no) VALUES (?, ?, ?) "
                        "ON CONFLICT(prefix, location_id) DO UPDATE SET max_no = MAX(max_no, excluded.max_no)");
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  int n = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const DongSoDen& d = lines[i];
    them.bind(1, d.uuid.toStdString());
    them.bind(2, d.payload.dump());
    them.bind(3, static_cast<int64_t>(doc_json::soNguyen(d.payload, "location_id").value_or(0)));
    them.bind(4, static_cast<int64_t>(now));
    const int moi = them.exec();
    n += moi;
    them.reset();
    // Queued now: its summaries join the shift's with it (the outbox holding a sale is what
    // says its summaries are there, written in one transaction).
    if (caCua[i]) {
      qint64 id = 0;
      if (moi > 0) {
        phan.bind(1, so_lieu_ca::kKhoaHoaDon);
        phan.bind(2, *caCua[i]);
        phan.exec();
        phan.reset();
        id = conn.getLastInsertRowid();
      }
      phanMoi << id;
    }
    // The counters of the sale's invoice number and of its order code: neither is given again.
    for (const QString& ma : {d.maHoaDon, doc_json::chuoi(d.payload, "order_code").value_or(QString())})
      if (const std::optional<std::pair<QString, qint64>> so = so_den::tachSo(ma)) {
        moc.bind(1, so->first.toStdString());
        moc.bind(2, static_cast<int64_t>(doc_json::soNguyen(d.payload, "location_id").value_or(0)));
        moc.bind(3, static_cast<int64_t>(so->second));
        moc.exec();
        moc.reset();
      }
    // A table still open under the order this sale paid was paid, not reopened.
    const std::optional<qint64> ban = so_den::soBan(d.payload);
    const std::optional<QString> code = doc_json::chuoi(d.payload, "order_code");
    if (!ban || !code || code->isEmpty()) continue;
    dong.bind(1, static_cast<int64_t>(*ban));
    dong.bind(2, code->toStdString());
    dong.exec();
    dong.reset();
  }
  if (moi.cuoi > 0) {
    SQLite::Statement ghi(conn,
                          "INSERT INTO app_settings (key, value) VALUES (?, ?) "
                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    ghi.bind(1, kKhoaMoc);
    ghi.bind(2, ghiMoc(moi).toStdString());
    ghi.exec();
  }
  tx.commit();
  // Committed: the shift's parts hold them under these ids.
  if (ca)
    for (qsizetype k = 0; k < phanMoi.size() && k < ca->phan.size(); ++k) ca->phan[k] = phanMoi[k];
  return n;
}

std::pair<std::optional<QString>, std::optional<QString>> mocMoiTep(const QString& path, const QString& file) {
  if (QFileInfo(path).size() <= 0) return {};
  // Read only: the store's worker and the checkout write meanwhile (WAL).
  SQLite::Database conn(file.toStdString(), SQLite::OPEN_READONLY);
  conn.setBusyTimeout(10'000);
  std::optional<QString> cu;
  {
    SQLite::Statement doc(conn, "SELECT value FROM app_settings WHERE key = ?");
    doc.bind(1, kKhoaMoc);
    if (doc.executeStep() && !doc.getColumn(0).isNull()) cu = QString::fromStdString(doc.getColumn(0).getString());
  }
  const qint64 tu = batDauTu(path, docMoc(cu));
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || (tu > 0 && !f.seek(tu))) return {cu, std::nullopt};
  SQLite::Statement co(conn, "SELECT 1 FROM sync_queue WHERE uuid = ?");
  std::optional<MocSoDen> moi;
  QByteArray cuoi;
  while (!f.atEnd()) {
    const qint64 dau = f.pos();
    const QByteArray line = f.readLine();
    if (!line.endsWith('\n')) break;
    const QString uuid = uuidNhanh(line);
    if (uuid.isEmpty()) break;
    co.bind(1, uuid.toStdString());
    const bool coRoi = co.executeStep();
    co.reset();
    if (!coRoi) break;
    moi = MocSoDen{dau, f.pos(), {}};
    cuoi = line;
  }
  if (!moi) return {cu, std::nullopt};
  moi->bam = bamDong(cuoi);
  return {cu, ghiMoc(*moi)};
}

QCoro::Task<bool> dichMoc(SoDen& soDen, std::shared_ptr<AppDb> db) {
  try {
    auto where = db->duongDan();
    const QString file = co_await where;
    auto tinh = soDen.mocMoi(file);
    const auto [cu, moi] = co_await tinh;
    if (!moi) co_return false;
    auto ghi = db->doiSetting(QString::fromLatin1(kKhoaMoc), cu, *moi);
    co_return co_await ghi;
  } catch (const std::exception& e) {
    NhatKy::w(QStringLiteral("so_den"), QStringLiteral("the backup log's mark was not moved: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

int boSungCa(const QString& path, const QString& file) {
  if (QFileInfo(path).size() <= 0) return 0;
  SQLite::Database conn(file.toStdString(), SQLite::OPEN_READWRITE);
  conn.setBusyTimeout(10'000);
  SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
  const auto caiDat = [&conn](const char* khoa) -> std::optional<QString> {
    SQLite::Statement doc(conn, "SELECT value FROM app_settings WHERE key = ?");
    doc.bind(1, khoa);
    if (!doc.executeStep() || doc.getColumn(0).isNull()) return std::nullopt;
    return QString::fromStdString(doc.getColumn(0).getString());
  };
  const std::optional<so_lieu_ca::PhienCa> ca = so_lieu_ca::docPhien(caiDat(so_lieu_ca::kKhoaPhien));
  if (!ca) return 0;
  // The invoice numbers the shift's summaries carry (the setting's value and its parts).
  QSet<QString> co;
  const auto docMa = [&co](QByteArrayView text) {
    for (const Json& e : so_lieu_ca::docDong(text))
      if (const std::optional<QString> m = doc_json::chuoi(e, "code")) co.insert(*m);
  };
  if (const std::optional<QString> v = caiDat(so_lieu_ca::kKhoaHoaDon)) docMa(v->toUtf8());
  {
    SQLite::Statement phan(conn, "SELECT value FROM setting_parts WHERE key = ? ORDER BY id");
    phan.bind(1, so_lieu_ca::kKhoaHoaDon);
    while (phan.executeStep()) {
      const SQLite::Column c = phan.getColumn(0);
      docMa(QByteArrayView(c.getText(), c.getBytes()));
    }
  }
  SQLite::Statement them(conn, "INSERT INTO setting_parts (key, value) VALUES (?, ?)");
  int n = 0;
  for (const DongSoDen& d : docTep(path)) {
    const QDateTime luc = QDateTime::fromString(d.ghiLuc, Qt::ISODateWithMs);
    if (!d.ca.is_array() || d.ca.empty() || !luc.isValid() || luc.toMSecsSinceEpoch() < ca->batDau) continue;
    if (d.maHoaDon.isEmpty() || co.contains(d.maHoaDon)) continue;
    QList<Json> muc;
    for (const Json& e : d.ca)
      if (e.is_object()) muc << e;
    if (muc.isEmpty()) continue;
    them.bind(1, so_lieu_ca::kKhoaHoaDon);
    them.bind(2, so_lieu_ca::dongHoaDon(muc));
    them.exec();
    them.reset();
    co.insert(d.maHoaDon);
    ++n;
  }
  SQLite::Statement bo(conn, "DELETE FROM app_settings WHERE key = ?");
  bo.bind(1, so_lieu_ca::kKhoaTong);
  bo.exec();
  tx.commit();
  if (n > 0) NhatKy::w(QStringLiteral("so_den"), QStringLiteral("%1 sales of the shift taken back from the backup log").arg(n));
  return n;
}

void dungLaiTuSoDen(const QString& file, csdl_hong::DungLai& dl) {
  const QString den = SoDen::canhTep(file);
  dl.soDen = xepLaiTep(den, file);
  boSungCa(den, file);
}

}  // namespace so_den

QCoro::Task<int> SoDen::soDong() {
  auto all = docHet();
  co_return int((co_await all).size());
}

namespace so_den {

std::optional<std::pair<QString, qint64>> tachSo(const QString& so) {
  const qsizetype dot = so.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot + 1 >= so.size()) return std::nullopt;
  const QStringView dem = QStringView(so).mid(dot + 1);
  for (const QChar c : dem)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qint64 n = dem.toLongLong(&ok);
  if (!ok || n < 1) return std::nullopt;
  return std::make_pair(so.left(dot + 1), n);
}

std::optional<qint64> soBan(const Json& record) {
  const std::optional<QString> ten = doc_json::chuoi(record, "table_name");
  if (!ten || !ten->startsWith(QLatin1String("Table "))) return std::nullopt;
  bool ok = false;
  const qint64 n = ten->mid(6).toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

QCoro::Task<int> xepLai(SoDen& soDen, std::shared_ptr<AppDb> db, std::shared_ptr<CaTuSoDen> ca) {
  auto job = xepLaiNeuDuoc(soDen, std::move(db), std::move(ca));
  const std::optional<int> n = co_await job;
  co_return n.value_or(0);
}

QCoro::Task<std::optional<int>> xepLaiNeuDuoc(SoDen& soDen, std::shared_ptr<AppDb> db, std::shared_ptr<CaTuSoDen> ca) {
  try {
    // The store file as the database opened it (a first statement opens it).
    auto open = db->getSetting(QString::fromLatin1(kKhoaMoc));
    co_await open;
    auto where = db->duongDan();
    const QString file = co_await where;
    auto job = soDen.xepLaiVao(file, ca);
    const int n = co_await job;
    if (n > 0) NhatKy::w(QStringLiteral("so_den"), QStringLiteral("%1 invoices of the backup log queued again").arg(n));
    co_return std::optional<int>(n);
  } catch (const SQLite::Exception& e) {
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("re-queue from the backup log failed: %1 (SQLite error %2)")
                                            .arg(QString::fromUtf8(e.what()))
                                            .arg(e.getExtendedErrorCode()));
  } catch (const std::exception& e) {
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("re-queue from the backup log failed: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    NhatKy::e(QStringLiteral("so_den"), QStringLiteral("re-queue from the backup log failed: an unknown error"));
  }
  co_return std::nullopt;
}

}  // namespace so_den
