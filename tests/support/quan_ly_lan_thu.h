#pragma once
// Store-LAN managers of several terminals of one store in one process: each with its own
// database, server port and beacon port; the "lan" document is handed to every terminal of the
// store, as the configuration sync would. The tests run the 5-second checks themselves.
#include <functional>
#include <memory>
#include <vector>

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "db/app_db.h"
#include "lan/quan_ly_lan.h"

inline quint16 congTcpRanh() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}
inline quint16 congUdpRanh() {
  QUdpSocket s;
  s.bind(QHostAddress::LocalHost, 0);
  return s.localPort();
}

// One terminal: store 7, business 1, location 3, its machine number pos; the server binds
// 127.0.0.1 and beacons go nowhere (a yield is seen through the document).
struct MayQL {
  QTemporaryDir dir;
  std::shared_ptr<AppDb> db;
  std::unique_ptr<QuanLyLan> ql;
  QStringList bao;
  quint16 beacon = congUdpRanh();
  quint16 port = congTcpRanh();

  // sua: changes to the dependencies before the manager is made.
  MayQL(qint64 pos, QList<MayQL*>* quan, const std::function<void(PhuThuocLan&)>& sua = {}) {
    db = AppDb::overFile(dir.path() + "/pos.sqlite");
    PhuThuocLan p;
    p.db = [this] { return db; };
    p.dangLan = [quan](QString text) -> QCoro::Task<> {
      for (MayQL* m : *quan) co_await m->db->setSetting(QStringLiteral("lan"), text);
    };
    p.quan = [] { return qint64(7); };
    p.posNo = [pos]() -> std::optional<qint64> { return pos; };
    p.businessId = []() -> std::optional<qint64> { return 1; };
    p.locationId = []() -> std::optional<qint64> { return 3; };
    p.thuMuc = [this] { return dir.path(); };
    p.diaChiMayChu = QHostAddress::LocalHost;
    p.congMayChu = port;
    p.doTim.dich = {};  // no beacon leaves the test; the yield is seen through the document
    p.doTim.diaChiNghe = QHostAddress::LocalHost;
    p.doTim.congNghe = beacon;
    p.doTim.chuKyMs = 50;
    p.diaChiRieng = []() -> std::optional<QString> { return QStringLiteral("127.0.0.1"); };
    p.chuKyKiemMs = 3'600'000;  // the tests run the checks themselves
    p.choSucKhoeMs = 500;
    p.boc = [](QString t) -> std::optional<QString> { return t; };
    p.moBoc = [](QString t) -> std::optional<QString> { return t; };
    if (sua) sua(p);
    ql = std::make_unique<QuanLyLan>(std::move(p));
    ql->baoLan = [this](QString t) { bao.append(t); };
  }
};

struct QuanQL {
  QList<MayQL*> may;
  std::vector<std::unique_ptr<MayQL>> own;
  MayQL& them(qint64 pos, const std::function<void(PhuThuocLan&)>& sua = {}) {
    own.push_back(std::make_unique<MayQL>(pos, &may, sua));
    may.append(own.back().get());
    return *own.back();
  }
};
