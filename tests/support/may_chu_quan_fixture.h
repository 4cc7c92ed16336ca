#pragma once
// A store server on a free loopback port with its table store in a temporary folder, and the
// means to reach it: a signed client, or raw signed bytes for what a client would never send.
#include <memory>
#include <optional>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "lan/kho_ban.h"
#include "lan/khach_quan.h"
#include "lan/ky_lan.h"
#include "lan/may_chu_quan.h"
#include "await_task.h"

inline const QString kKhoaQuan = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

struct QuanThu {
  QTemporaryDir dir;
  // The server's clock runs lech ahead of the real one. The clock reads it through a shared
  // value: the table store keeps the clock and may outlive this fixture (a task that still
  // holds the store).
  std::shared_ptr<qint64> lechChung = std::make_shared<qint64>(0);
  qint64& lech = *lechChung;
  bool noiBo = true;  // whether the server takes loopback for a local address
  std::optional<QString> maGhep;
  std::shared_ptr<KhoBan> kho;
  std::unique_ptr<MayChuQuan> mc;

  explicit QuanThu(GioiHanHttp limits = gioiHanMayChuQuan()) : limits_(limits) { moi(); }
  // The server stopped and started again on its file: a new table store and endpoint.
  void khoiDongLai() {
    awaitTask(mc->dung());
    mc.reset();
    kho.reset();
    moi();
  }
  void moi() {
    const Clock clock = [lech = lechChung] { return QDateTime::currentMSecsSinceEpoch() + *lech; };
    kho = std::make_shared<KhoBan>(std::make_shared<LuuKhoTep>(tep()), 4, clock);
    awaitTask(kho->nap());
    TuyChonMayChuQuan t;
    t.diaChi = QHostAddress::LocalHost;
    t.cong = 0;
    t.laNoiBo = [this](const QHostAddress& a) { return noiBo && ky_lan::laDiaChiNoiBo(a); };
    t.clock = clock;
    t.gioiHan = limits_;
    mc = std::make_unique<MayChuQuan>(kho, kKhoaQuan, [this] { return maGhep; }, 7, t);
    awaitTask(mc->batDau());
  }
  GioiHanHttp limits_;
  QString tep() const { return dir.path() + "/may_chu_quan_1_7.json"; }
  // The table file and its journal.
  QByteArray tepBytes() const {
    QByteArray out;
    for (const QString& p : {tep(), tep() + ".nhatky"}) {
      QFile f(p);
      if (f.open(QIODevice::ReadOnly)) out += f.readAll();
    }
    return out;
  }
  quint16 port() const { return mc->congDangNghe(); }
  std::unique_ptr<KhachQuan> khach(const QString& may = QStringLiteral("POS 2")) const {
    return std::make_unique<KhachQuan>(QStringLiteral("127.0.0.1"), port(), KyLan(kKhoaQuan), may);
  }
};

// A signed request as bytes; luc defaults to now.
inline QByteArray yeuCauKy(const KyLan& ky, const QByteArray& method, const QByteArray& target, const QByteArray& body,
                           const QByteArray& may = "POS 2", std::optional<qint64> luc = {}) {
  const qint64 t = luc.value_or(QDateTime::currentMSecsSinceEpoch());
  const QByteArray sig = ky.ky(method, target, t, body, may).toLatin1();
  return method + ' ' + target + " HTTP/1.1\r\nHost: pos\r\nx-vp-may: " + may + "\r\nx-vp-luc: " + QByteArray::number(t) +
         "\r\nx-vp-ky: " + sig + "\r\nContent-Type: application/json\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
