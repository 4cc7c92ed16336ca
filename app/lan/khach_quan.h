#pragma once
// The signed HTTP/1.1 client of a terminal to its store server.
//
// Every request carries "x-vp-may" (this machine), "x-vp-luc" (the time stamp, strictly rising
// within the process so that no two requests share a signature) and "x-vp-ky" (the signature
// over method, target, time stamp, body digest and machine name). Every answer that is used
// must be signed by the server over the request's signature (KyLan::kyTraLoi); an answer that
// only fails (401, 500 and above) is taken unsigned, since a wrong key cannot check it.
//
// Each of the stages (sending, waiting for the answer head, reading the body) may take choMs
// (3 s). Every way the server can be unreachable or refuse the key is one exception type,
// MatMayChuQuan; any other status comes back as a TraLoiQuan. A failed call leaves the client
// usable for the next. Calls may overlap; connections are reused.
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "lan/ky_lan.h"

class QNetworkAccessManager;
class QNetworkReply;

// The store server cannot be reached or refused the key. what(): "Cannot reach the store
// server: " + lyDo.
class MatMayChuQuan : public std::runtime_error {
 public:
  explicit MatMayChuQuan(const QString& lyDo);
  QString lyDo;
};

struct TraLoiQuan {
  int maHttp = 0;
  Json json = Json::object();
  std::optional<QString> lyDo() const { return doc_json::vanBan(json, "lyDo"); }
};

class KhachQuan : public QObject {
 public:
  KhachQuan(QString ip, quint16 cong, KyLan ky, QString may, QObject* parent = nullptr);
  ~KhachQuan() override;

  const QString ip;
  const quint16 cong;
  const KyLan ky;
  const QString may;
  int choMs = 3000;

  // method "GET", "PUT" or "POST"; target the path and query; body any JSON value.
  QCoro::Task<TraLoiQuan> goi(QByteArray method, QString target, std::optional<Json> body = {});
  QCoro::Task<TraLoiQuan> thayDoiTu(qint64 since);
  // maGhi: the write id, kept by the caller and sent again when it retries the same write, so
  // that the store answers a write it already took with its first result.
  QCoro::Task<TraLoiQuan> ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                 std::optional<QString> maGhi = {});
  QCoro::Task<TraLoiQuan> khoa(qint64 soBan);
  QCoro::Task<TraLoiQuan> moKhoa(qint64 soBan);
  // Closes the client at once; calls in flight fail with MatMayChuQuan.
  void dong();

  // A new write id: 16 secure random bytes in lower-case hex.
  static QString taoMaGhi();
  // "POS " and the terminal number, "POS ?" without one.
  static QString tenMay(std::optional<qint64> posNo);

 private:
  QNetworkAccessManager* nam_ = nullptr;
  QSet<QNetworkReply*> dangGoi_;
  bool dong_ = false;
};
