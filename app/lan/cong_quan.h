#pragma once
// The one way the table sync reaches the store server: CongQuan, with the network gate
// (CongMang: signed requests through a KhachQuan) and the in-process gate of the server's own
// terminal (CongNoiBo: its KhoBan, answers handed on as deep copies). For the same store state
// both give the same results; a refusal is a KetQuaGhi that is not accepted, and only
// MatMayChuQuan means the store did not take the call: it cannot be reached, or (both gates) it
// could not put the change on disk, so the caller keeps the change and sends it again.
//
// A gate may be closed (dong) or dropped while calls are in flight: a call keeps what it needs
// alive itself, and calls on a closed network gate fail with MatMayChuQuan.
//
// Beyond the plain gate, table writes, closes, moves and merges carry an optional write id: the
// caller sends the same id again when it retries the same operation, so that the store answers
// a write it already took with its first result rather than counting it twice.
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "lan/khach_quan.h"
#include "lan/kho_ban.h"

class CongQuan {
 public:
  virtual ~CongQuan() = default;
  // The store's changes after that store version ({"phienBanKho", "maKho", "ban", "dangMo",
  // "daDong"}; the network gate's answer also holds "ma").
  virtual QCoro::Task<Json> thayDoiTu(qint64 since) = 0;
  virtual QCoro::Task<KetQuaGhi> ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                        std::optional<QString> maGhi = {}) = 0;
  virtual QCoro::Task<KetQuaGhi> khoa(qint64 soBan) = 0;
  virtual QCoro::Task<> moKhoa(qint64 soBan) = 0;
  virtual QCoro::Task<KetQuaGhi> dongBan(qint64 soBan, QString uuidPhien, std::optional<Json> daTinh, QString lyDo,
                                         std::optional<QString> maHoaDon, std::optional<QString> maGhi = {}) = 0;
  virtual QCoro::Task<KetQuaGhi> chuyenBan(qint64 soBan, qint64 den, QString uuidPhien,
                                           std::optional<QString> maGhi = {}) = 0;
  virtual QCoro::Task<KetQuaGhi> gopBan(qint64 soBan, qint64 vao, QString uuidPhien,
                                        std::optional<QString> maGhi = {}) = 0;
  // The next "BL" number of the date (yyMMdd).
  virtual QCoro::Task<QString> capSo(QString ngay) = 0;
  virtual QCoro::Task<KhoangBep> giuLuotBep(qint64 soBan, KhoangBep yeuCau) = 0;
  virtual QCoro::Task<> traLuotBep(qint64 soBan, KhoangBep daGiu) = 0;
  // Releases what the gate holds.
  virtual void dong() {}
};

// Signed requests to the store server. Owns its client: closing the gate closes it.
class CongMang : public CongQuan {
 public:
  explicit CongMang(std::unique_ptr<KhachQuan> khach);
  ~CongMang() override;

  QCoro::Task<Json> thayDoiTu(qint64 since) override;
  QCoro::Task<KetQuaGhi> ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> khoa(qint64 soBan) override;
  QCoro::Task<> moKhoa(qint64 soBan) override;
  QCoro::Task<KetQuaGhi> dongBan(qint64 soBan, QString uuidPhien, std::optional<Json> daTinh, QString lyDo,
                                 std::optional<QString> maHoaDon, std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> chuyenBan(qint64 soBan, qint64 den, QString uuidPhien,
                                   std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> gopBan(qint64 soBan, qint64 vao, QString uuidPhien,
                                std::optional<QString> maGhi = {}) override;
  QCoro::Task<QString> capSo(QString ngay) override;
  QCoro::Task<KhoangBep> giuLuotBep(qint64 soBan, KhoangBep yeuCau) override;
  QCoro::Task<> traLuotBep(qint64 soBan, KhoangBep daGiu) override;
  void dong() override;

  KhachQuan* khach() const { return khach_; }

 private:
  // The client, or MatMayChuQuan when the gate was closed.
  KhachQuan& k() const;
  QPointer<KhachQuan> khach_;
};

// The server terminal's own store, in process. may: this terminal's machine name.
class CongNoiBo : public CongQuan {
 public:
  CongNoiBo(std::shared_ptr<KhoBan> kho, qint64 quan, QString may);

  QCoro::Task<Json> thayDoiTu(qint64 since) override;
  QCoro::Task<KetQuaGhi> ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> khoa(qint64 soBan) override;
  QCoro::Task<> moKhoa(qint64 soBan) override;
  QCoro::Task<KetQuaGhi> dongBan(qint64 soBan, QString uuidPhien, std::optional<Json> daTinh, QString lyDo,
                                 std::optional<QString> maHoaDon, std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> chuyenBan(qint64 soBan, qint64 den, QString uuidPhien,
                                   std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> gopBan(qint64 soBan, qint64 vao, QString uuidPhien,
                                std::optional<QString> maGhi = {}) override;
  QCoro::Task<QString> capSo(QString ngay) override;
  QCoro::Task<KhoangBep> giuLuotBep(qint64 soBan, KhoangBep yeuCau) override;
  QCoro::Task<> traLuotBep(qint64 soBan, KhoangBep daGiu) override;

  // A result as a new object that shares nothing with the store's.
  static KetQuaGhi sao(const KetQuaGhi& kq);

 private:
  std::shared_ptr<KhoBan> kho_;
  qint64 quan_;
  QString may_;
};

// The gate while no store server is connected: every operation fails with MatMayChuQuan
// "not connected yet".
class CongChuaNoi : public CongQuan {
 public:
  QCoro::Task<Json> thayDoiTu(qint64 since) override;
  QCoro::Task<KetQuaGhi> ghiBan(qint64 soBan, std::optional<qint64> phienBanGoc, Json trangThai,
                                std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> khoa(qint64 soBan) override;
  QCoro::Task<> moKhoa(qint64 soBan) override;
  QCoro::Task<KetQuaGhi> dongBan(qint64 soBan, QString uuidPhien, std::optional<Json> daTinh, QString lyDo,
                                 std::optional<QString> maHoaDon, std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> chuyenBan(qint64 soBan, qint64 den, QString uuidPhien,
                                   std::optional<QString> maGhi = {}) override;
  QCoro::Task<KetQuaGhi> gopBan(qint64 soBan, qint64 vao, QString uuidPhien,
                                std::optional<QString> maGhi = {}) override;
  QCoro::Task<QString> capSo(QString ngay) override;
  QCoro::Task<KhoangBep> giuLuotBep(qint64 soBan, KhoangBep yeuCau) override;
  QCoro::Task<> traLuotBep(qint64 soBan, KhoangBep daGiu) override;
};

// What pairing by code hands over.
struct KetQuaGhep {
  QString khoa;
  qint64 mayChuQuan = 0;
  qint64 quan = 0;
};

namespace cong_quan {

// The unsigned health probe: GET http://address:port/health, each stage limited to choMs; the
// server's health object, or none for any failure or a status other than 200.
QCoro::Task<std::optional<Json>> hoiSucKhoe(QString address, quint16 port, int choMs = 2000);

// Pairing by code: POST http://address:port/pair {"ma": code}. Throws MatMayChuQuan with the
// reply's "lyDo" (or its status) for a refusal and with the failure's text for every other
// failure; the key handed over must be usable (KyLan::hex). The key arrives wrapped with a key
// derived from the code (ghep_khoa), so it never crosses the network in the clear.
QCoro::Task<KetQuaGhep> ghepBangMa(QString address, QString code, quint16 port = 11386, int choMs = 3000);

}  // namespace cong_quan
