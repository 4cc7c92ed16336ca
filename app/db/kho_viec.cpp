#include "db/kho_viec.h"

#include <exception>
#include <optional>

#include "base/nhat_ky_app.h"
#include "db/app_db.h"

QCoro::Task<KhoViecGoc::DocRa> KhoViecGoc::docRa() {
  const std::weak_ptr<int> song = song_;
  DocRa r;
  const std::shared_ptr<AppDb> db = this->db();
  if (!db) co_return r;
  r.ok = daNap_ && napTu_.lock() == db;
  if (r.ok) co_return r;
  std::optional<QString> text;
  try {
    auto job = db->getSetting(cach_.khoa);
    text = co_await job;
  } catch (const std::exception& e) {
    NhatKy::w(cach_.tag, cach_.ten + QStringLiteral(" not read: ") + QString::fromUtf8(e.what()));
    co_return r;
  }
  if (song.expired()) co_return r;
  r.ok = true;
  if (daNap_ && napTu_.lock() == db) co_return r;  // a read that ran alongside came first
  if (text && !text->trimmed().isEmpty()) {
    std::optional<Json> j = doc_json::phanTich(QByteArrayView(text->toUtf8()));
    if (!j) NhatKy::w(cach_.tag, cach_.ten + QStringLiteral(" unreadable, set aside: ") + text->left(200));
    else r.j = std::move(*j);
  }
  r.moi = true;
  napTu_ = db;
  daNap_ = true;
  co_return r;
}

QCoro::Task<bool> KhoViecGoc::ghiRa(QString text) {
  const std::shared_ptr<AppDb> db = this->db();
  if (!db || napTu_.lock() != db) co_return false;
  try {
    auto job = db->setSetting(cach_.khoa, std::move(text));
    co_await job;
  } catch (const std::exception& e) {
    NhatKy::w(cach_.tag, cach_.ten + QStringLiteral(" not written: ") + QString::fromUtf8(e.what()));
    co_return false;
  }
  co_return true;
}
