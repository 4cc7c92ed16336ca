#pragma once
// Customer returns kept on disk from before their request leaves until their slip printed, so
// that an answer never seen (lost, cut, a kill) neither leaves a recorded return without its
// slip and audit record nor lets a retry refund twice.
//
// The store is the setting "tra_hang.cho", a list of db/kho_viec in the store's file: a JSON
// array of {"req_id", "than": the request body without the approval password, "ket_qua": the
// return record once answered, "da_log": its audit record written}. A return without "ket_qua"
// was sent and its outcome is not known; it is found out by sending its body again with the same
// request id (the back end answers a known id with its first record, and refuses an unknown one
// without the password: nothing was recorded).
//
// A return is in hand while this process sends it or prints its slip (nhan / tha): a start's
// settling (giaiQuyet) leaves it to that work, also when the work outlived the screen that
// started it, and the work ends it in its own store's file.
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "base/doc_json.h"
#include "db/kho_viec.h"

class AppDb;
class PosApi;

class TraHangCho {
 public:
  static constexpr const char* kKhoa = "tra_hang.cho";

  struct Muc {
    QString req;
    Json than;                  // without "mat_khau"
    std::optional<Json> ketQua;  // the return record, once answered
    bool daLog = false;
  };

  // db: the store's current database.
  explicit TraHangCho(std::function<std::shared_ptr<AppDb>()> db);
  explicit TraHangCho(std::shared_ptr<AppDb> db);

  // Every return kept, in the order sent (read from disk at the first call).
  QCoro::Task<QList<Muc>> tatCa();
  // The unsettled return of an invoice ("invoice_id" as it came), if one waits.
  QCoro::Task<std::optional<Muc>> choCuaHoaDon(Json invoiceId);
  // Each change is on disk when it returns; throws when it cannot be read or written.
  QCoro::Task<> guiDi(QString req, Json than);
  QCoro::Task<> daGhi(QString req, Json ketQua);
  QCoro::Task<> daLog(QString req);
  // Drops the return (no longer in hand).
  QCoro::Task<> bo(QString req);
  // In hand in this process; nhan answers false when it is already.
  bool nhan(const QString& req) { return kho_.nhan(req); }
  void tha(const QString& req) { kho_.tha(req); }

  struct KetQua {
    enum Kieu {
      daGhi,     // recorded: ketQua holds the record, kept until the slip printed
      tuChoi,    // refused: nothing was recorded, nothing kept
      chuaRo,    // unknown after a repeat: kept, found out later
      khongLuu,  // it could not be kept on disk: nothing was sent
    } kieu = chuaRo;
    Json ketQua;
    std::exception_ptr loi;
  };
  // Records a return: kept before the request leaves; an unknown outcome is repeated once with
  // the same id before it is told.
  QCoro::Task<KetQua> ghi(QPointer<PosApi> api, Json body);
  // The start: every return whose outcome is not known is sent again (without the password);
  // the records now known are kept with the others. A return in hand is left to its own work.
  // The returns recorded and not finished, in order, none of them in hand.
  QCoro::Task<QList<Muc>> giaiQuyet(QPointer<PosApi> api);

  // The setting's form (pure).
  static Json goi(const QList<Muc>& ds);
  static QList<Muc> doc(const Json& ds);

 private:
  // The list read; throws when it cannot be.
  QCoro::Task<> nap();
  // The list written; throws when it cannot be.
  QCoro::Task<> luu();
  KhoViec<Muc> kho_;
};
