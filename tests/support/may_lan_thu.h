#pragma once
// A terminal of the store LAN without its screen: its open tables as table JSON, the notices it
// was given, the "lan.dong_bo" text, and its DongBoBan on a gate. Three of them over one store
// server run in one test process.
#include <memory>
#include <optional>
#include <stdexcept>

#include <QMap>
#include <QStringList>

#include "await_task.h"
#include "lan/cong_quan.h"
#include "lan/dong_bo_ban.h"
#include "lan/tron_ban.h"

struct MayLanThu {
  QMap<qint64, Json> ban;
  QStringList bao;
  std::optional<QString> log;
  int loiGhi = 0;  // writes of the log that fail from now on
  int soUuid = 0;
  QString ten;
  std::unique_ptr<DongBoBan> dongBo;

  MayLanThu(QString ten_, std::shared_ptr<CongQuan> cong) : ten(std::move(ten_)) {
    DongBoBan::PhuThuoc p;
    p.apBan = [this](qint64 so, std::optional<Json> s) {
      if (s) ban[so] = *s;
      else ban.remove(so);
    };
    p.banMoTrenMay = [this] { return QSet<qint64>(ban.keyBegin(), ban.keyEnd()); };
    p.baoLan = [this](QString t) { bao.append(t); };
    p.docBan = [this](qint64 so) -> std::optional<Json> {
      if (!ban.contains(so)) return std::nullopt;
      return ban.value(so);
    };
    p.luu.doc = [this]() -> QCoro::Task<std::optional<QString>> { co_return log; };
    p.luu.ghi = [this](QString t) -> QCoro::Task<> {
      if (loiGhi > 0) {
        --loiGhi;
        throw std::runtime_error("database or disk is full");
      }
      log = t;
      co_return;
    };
    p.uuidMoi = [this] { return ten + QStringLiteral("-moi-") + QString::number(++soUuid); };
    dongBo = std::make_unique<DongBoBan>(std::move(cong), std::move(p));
  }

  // Opens the table with one line.
  void mo(qint64 so, const QString& uuid, qint64 qty, const char* uid = "a", const char* name = "Tea") {
    ban[so] = Json{{"uuid", uuid.toStdString()},
                   {"guests", 2},
                   {"lines", Json::array({Json{{"uid", uid}, {"name", name}, {"qty", qty}}})}};
  }
  void them(qint64 so, const char* uid, qint64 qty, const char* name = "Cake") {
    ban[so]["lines"].push_back(Json{{"uid", uid}, {"name", name}, {"qty", qty}});
  }
  void datSl(qint64 so, const char* uid, qint64 qty) {
    for (Json& l : ban[so]["lines"])
      if (tron_ban::uidCua(l) == QLatin1String(uid)) l["qty"] = qty;
  }
  qint64 sl(qint64 so, const char* uid) const {
    const auto it = ban.find(so);
    if (it == ban.end()) return -1;
    for (const Json& l : doc_json::giaTri(*it, "lines"))
      if (tron_ban::uidCua(l) == QLatin1String(uid)) return tron_ban::soLuong(l, "qty");
    return 0;
  }
  qint64 tongSl(qint64 so) const {
    qint64 n = 0;
    if (const auto it = ban.find(so); it != ban.end())
      for (const Json& l : doc_json::giaTri(*it, "lines")) n += tron_ban::soLuong(l, "qty");
    return n;
  }
  void day(qint64 so) { awaitTask(dongBo->dayVaCho(so)); }
  void keo() { awaitTask(dongBo->keo()); }
};
