/*
 * Reads head-office notices from JSON, keeps which of them count as read, and runs the check that
 * fetches, shows and reports them. A check awaits the injected fetch, parses its reply with docDs,
 * awaits the injected dialog and reports the ids it returns one after another. A single malformed
 * notice makes docDs throw, so that check shows none of the list.
 */
#include "services/thong_bao_hq.h"

#include <stdexcept>

#include <QPointer>

#include "platform/trinh_duyet.h"

namespace {

// Absent and null give a null string; a value of another type gives its JSON text, so 5 becomes
// "5" where get<std::string> would throw.
QString dangChu(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

std::optional<QString> khongRong(const QString& s) {
  const QString t = s.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

}  // namespace

ThongBao ThongBao::tuMap(const Json& o) {
  if (!o.is_object()) throw std::invalid_argument("notice is not an object");
  const auto id = o.find("id");
  if (id == o.end() || !id->is_number()) throw std::invalid_argument("notice id is not a number");
  ThongBao t;
  // The cast drops a fraction: 12.7 gives 12.
  t.id = id->is_number_float() ? qint64(id->get<double>()) : id->get<qint64>();
  t.title = dangChu(o, "title");
  t.body = dangChu(o, "body");
  t.level = o.contains("level") && !o["level"].is_null() ? dangChu(o, "level") : QStringLiteral("info");
  const auto mc = o.find("must_confirm");
  t.mustConfirm = mc != o.end() && mc->is_boolean() && mc->get<bool>();
  t.image = khongRong(dangChu(o, "image"));
  t.buttonText = khongRong(dangChu(o, "button_text"));
  t.buttonUrl = khongRong(dangChu(o, "button_url"));
  t.fromSystem = dangChu(o, "from") == QLatin1String("system");
  return t;
}

QString ThongBao::nhanMucDo() const {
  if (level == QLatin1String("khan")) return QStringLiteral("URGENT");
  if (level == QLatin1String("canh_bao")) return QStringLiteral("WARNING");
  return QStringLiteral("INFO");
}

QColor ThongBao::mau() const {
  if (level == QLatin1String("khan")) return QColor::fromRgb(0xFFE53935);
  if (level == QLatin1String("canh_bao")) return QColor::fromRgb(0xFFFFA000);
  return QColor::fromRgb(0xFF42A5F5);
}

namespace thong_bao_hq {

QList<ThongBao> docDs(const Json& data) {
  if (!data.is_array()) throw std::invalid_argument("notices reply is not a list");
  QList<ThongBao> out;
  for (const auto& item : data) out << ThongBao::tuMap(item);
  return out;
}

bool laDiaChiWeb(const QUrl& u) {
  const QString scheme = u.scheme().toLower();
  return u.isValid() && !u.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool moLink(const QString& address, const MoFn& mo) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!laDiaChiWeb(url)) return false;
  if (mo) mo(url);
  else trinh_duyet::mo(url.toString(QUrl::FullyEncoded).toStdString());
  return true;
}

DotThongBao::DotThongBao(QList<ThongBao> notices) : ds_(std::move(notices)) {}

int DotThongBao::conLai() const {
  int n = 0;
  // Counted per notice but acknowledged per id: two mandatory notices sharing an id count as 2,
  // and one acknowledgement clears both.
  for (const ThongBao& t : ds_)
    if (t.mustConfirm && !daXacNhan_.contains(t.id)) ++n;
  return n;
}

void DotThongBao::xacNhan(qint64 id) {
  if (!daXacNhan_.contains(id)) daXacNhan_ << id;
}

QList<qint64> DotThongBao::dong() {
  // xacNhan skips ids already marked: with notices 1, 2, 3 and 3 acknowledged, the result is 3, 1,
  // 2.
  for (const ThongBao& n : ds_) xacNhan(n.id);
  return daXacNhan_;
}

KiemThongBao::KiemThongBao(LayFn lay, DocFn daDoc, QObject* parent)
    : QObject(parent), lay_(std::move(lay)), daDoc_(std::move(daDoc)) {}

QCoro::Task<QList<qint64>> KiemThongBao::kiem(HienFn hien) {
  if (running_ || !lay_ || !hien) co_return QList<qint64>();
  running_ = true;
  // The checker may be destroyed during a co_await below, so after the first one its members are
  // reached only through this pointer.
  QPointer<KiemThongBao> self(this);
  QList<qint64> reported;
  try {
    auto fetch = lay_();
    const Json data = co_await fetch;
    const QList<ThongBao> notices = docDs(data);
    if (!notices.isEmpty()) {
      auto show = hien(notices);
      const QList<qint64> ids = co_await show;
      // Taken as a copy after the dialog closes, so the loop touches no member; if the checker is
      // gone by then, report is empty and nothing is sent.
      DocFn report = self ? daDoc_ : DocFn();
      for (qint64 id : ids) {
        if (!report) break;
        try {
          auto job = report(id);
          co_await job;
          reported << id;
        } catch (...) {
          // Not reported as read: the back end offers the notice again at the next check.
        }
      }
    }
  } catch (...) {
    // No notices this time (offline, refused): the next check asks again.
  }
  // Both catches swallow their failure, so this runs after a failed check too; otherwise later
  // checks would return at once.
  if (self) self->running_ = false;
  co_return reported;
}

}  // namespace thong_bao_hq
