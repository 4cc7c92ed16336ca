#include "sync/cau_hinh_quan.h"

#include <exception>
#include <stdexcept>

#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "db/app_db.h"

namespace {
struct Muc {
  QString key;
  std::string server;
  QString text;
};

// The "moc" of an entry, a number cut to an integer; 0 when absent or null. Throws on any other
// value, and on a number that does not fit 64 bits.
qint64 mocTu(const Json& entry) {
  const Json* v = doc_json::truong(entry, "moc");
  if (!v || v->is_null()) return 0;
  if (const auto n = doc_json::soNguyenCat(*v)) return *n;
  throw std::runtime_error("store configuration version is not a number");
}

// A document's text: a string as it is, any other value in its JSON form; empty when absent.
QString giaTriTu(const Json& entry) {
  const Json* v = doc_json::truong(entry, "gia_tri");
  return v ? doc_json::vanBan(*v).value_or(QStringLiteral("null")) : QString();
}

bool rieng(const std::string& server) {
  return server != "pos_so_do_ban" && server != "pos_mon_yeu_thich" && server != "pos_mau_hoa_don";
}
}  // namespace

const QList<CauHinhQuan::TaiLieu>& CauHinhQuan::taiLieu() {
  static const QList<TaiLieu> all = {
      {"so_do_ban", "pos_so_do_ban"}, {"mon_yeu_thich", "pos_mon_yeu_thich"}, {"mau_hoa_don", "pos_mau_hoa_don"},
      {"mau_phieu_bep", "pos_mau_phieu_bep"}, {"logo_quan", "pos_logo"}, {"mau_hd_ds", "pos_mau_hd_ds"},
      {"lan", "pos_lan"},
  };
  return all;
}

CauHinhQuan::CauHinhQuan(PosApi& api, std::shared_ptr<AppDb> db, KiemTra kiemTra)
    : api_(&api), db_(std::move(db)), kiemTra_(std::move(kiemTra)) {}

PosApi& CauHinhQuan::api() const {
  // A push or pull still running when the session's client went away (sign-out) fails.
  if (!api_) throw PosApiException(QStringLiteral("OFFLINE"), QStringLiteral("no back end"));
  return *api_;
}

QCoro::Task<std::optional<QString>> CauHinhQuan::doc(QString key) {
  auto job = db_->getSetting(key);
  co_return co_await job;
}

QCoro::Task<> CauHinhQuan::ghi(QString key, QString value) {
  auto job = db_->setSetting(key, value);
  co_await job;
}

QCoro::Task<> CauHinhQuan::luuVaDay(QString key, QString text) {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  try {
    auto job = luu(std::move(key), std::move(text));
    co_await job;
  } catch (...) {
    co_return;
  }
  auto push = dayNgam();
  co_await push;
}

QCoro::Task<> CauHinhQuan::luu(QString key, QString text) {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  auto w1 = ghi(key, text);
  co_await w1;
  auto w2 = ghi(banCua(key), QStringLiteral("1"));
  co_await w2;
}

QCoro::Task<> CauHinhQuan::dayNgam() {
  const auto giu = weak_from_this().lock();
  if (dangDayNgam_) {
    dayLai_ = true;
    co_return;
  }
  dangDayNgam_ = true;
  do {
    dayLai_ = false;
    try {
      auto push = day();
      co_await push;
    } catch (...) {
      // Unpushed documents keep their mark and go with the next sync.
    }
  } while (dayLai_);
  dangDayNgam_ = false;
}

QCoro::Task<> CauHinhQuan::day() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  QList<Muc> taken;
  for (const TaiLieu& t : taiLieu()) {
    const QString key = QString::fromLatin1(t.key);
    auto r1 = doc(banCua(key));
    const auto ban = co_await r1;
    if (ban != QStringLiteral("1")) continue;
    auto r2 = doc(key);
    const auto value = co_await r2;
    if (!value) continue;
    taken.append({key, t.server, *value});
  }
  if (taken.isEmpty()) co_return;

  QList<QList<Muc>> batches;
  QList<Muc> shared;
  for (const Muc& m : taken)
    if (!rieng(m.server)) shared.append(m);
  if (!shared.isEmpty()) batches.append(shared);
  for (const Muc& m : taken)
    if (rieng(m.server)) batches.append(QList<Muc>{m});

  std::exception_ptr first;
  for (const QList<Muc>& batch : batches) {
    try {
      Json items = Json::object();
      for (const Muc& m : batch) items[m.server] = m.text.toStdString();
      auto send = api().luuCauHinhQuan(items);
      const Json data = co_await send;
      for (const Muc& m : batch) {
        const auto it = data.find(m.server);
        if (it != data.end() && !it->is_object())
          throw std::runtime_error("store configuration reply entry is not an object: " + m.server);
        const qint64 moc = it != data.end() ? mocTu(*it) : 0;
        auto w1 = ghi(mocCua(m.key), QString::number(moc));
        co_await w1;
        // A save made while this push was in flight stays unpushed: only the text sent is marked.
        auto r = doc(m.key);
        const auto now = co_await r;
        if (now == m.text) {
          auto w2 = ghi(banCua(m.key), QStringLiteral("0"));
          co_await w2;
        }
      }
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

QCoro::Task<QStringList> CauHinhQuan::keoVe() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  auto request = api().layCauHinhQuan();
  Json data = co_await request;
  QStringList changed;

  if (const auto it = data.find("__cai_dat"); it != data.end()) {
    const Json caiDat = *it;
    data.erase("__cai_dat");
    if (caiDat.is_object()) {
      const QString text = QString::fromStdString(caiDat.dump());
      auto r = doc(QStringLiteral("cai_dat_quan"));
      const auto stored = co_await r;
      if (stored != text) {
        auto w = ghi(QStringLiteral("cai_dat_quan"), text);
        co_await w;
        changed << QStringLiteral("cai_dat");
      }
    }
  }

  for (const TaiLieu& t : taiLieu()) {
    const QString key = QString::fromLatin1(t.key);
    const auto it = data.find(t.server);
    if (it == data.end() || !it->is_object()) continue;
    const Json entry = *it;
    const qint64 server = mocTu(entry);
    auto r1 = doc(mocCua(key));
    const auto localText = co_await r1;
    bool ok = false;
    qint64 local = localText.value_or(QString()).toLongLong(&ok);
    if (!ok) local = 0;
    if (local >= server) continue;
    auto r2 = doc(banCua(key));
    const auto ban = co_await r2;
    if (ban == QStringLiteral("1")) continue;
    const QString value = giaTriTu(entry);
    if (value.isEmpty() && key != QLatin1String("logo_quan")) continue;
    if (kiemTra_) {
      if (const std::optional<QString> loi = kiemTra_(key, value)) {
        NhatKy::w(QStringLiteral("cau_hinh"), key + QStringLiteral(" of version ") + QString::number(server) +
                                                 QStringLiteral(" refused, the stored one kept: ") + *loi);
        continue;
      }
    }
    auto r3 = doc(key);
    const auto stored = co_await r3;
    if (stored == value) {
      auto w = ghi(mocCua(key), QString::number(server));
      co_await w;
      continue;
    }
    auto w1 = ghi(key, value);
    co_await w1;
    auto w2 = ghi(mocCua(key), QString::number(server));
    co_await w2;
    changed << key;
  }
  co_return changed;
}

QCoro::Task<QStringList> CauHinhQuan::dongBo() {
  const auto giu = weak_from_this().lock();  // alive until the task ends
  try {
    auto push = day();
    co_await push;
  } catch (...) {
    // Unpushed documents keep their mark; the pull runs regardless.
  }
  try {
    auto pull = keoVe();
    co_return co_await pull;
  } catch (...) {
    // No new documents this time (offline, refused): the next sync asks again.
  }
  co_return QStringList();
}
