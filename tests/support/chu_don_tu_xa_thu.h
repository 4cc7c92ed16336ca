#pragma once
// A sales screen as the remote orders see it, for their tests: the open tables of a real BanMo
// (given by the fixture), a floor plan of soBanSoDo tables, and a record of the messages, calls,
// saves, audit records, kitchen prints and reports it was given. Permissions, the table-conflict
// dialog, the free-table pick and the rejection's confirmation answer at once as set.
#include <QColor>
#include <QMap>
#include <QSet>
#include <QStringList>

#include "order/ban_mo.h"
#include "order/don_tu_xa.h"

class ChuDonTuXaThu : public ChuDonTuXa {
 public:
  struct Log {
    QString action;
    nhat_ky_don::ChiTiet ct;
  };
  struct InBep {
    qint64 ban;
    QSet<QString> uids;
    QString nhanVien;
    qint64 webOrderId;
  };
  struct Bao {
    QList<qint64> ids;
    QString tt;
    std::optional<QString> loi;
  };

  explicit ChuDonTuXaThu(BanMo& banMo) : banMo_(banMo) {}

  bool dangHien = true;
  bool banDaNap_ = true;
  qint64 soBanSoDo = 40;
  std::optional<qint64> viTri, nguoiDung;
  int buoc = 1;  // the retries wait 1, 2 and 4 ms
  bool mang = true;
  bool la = false;
  int soCapNhat = 0;
  QList<qint64> daLuu;
  int anhBan = 0;
  QList<Log> logs;
  int dayLog = 0;
  QStringList tinNhan;
  int keuLan = 0;
  QStringList goi;
  QList<qint64> tamTinhDa;
  std::optional<QString> loiTamTinh;  // what the provisional bill's print reports
  QList<InBep> inBepDa;
  QMap<qint64, QList<CartLine>> bepLoi;
  QList<Bao> baoDi;
  QList<qint64> denBanDa;
  bool duocPhep = true;
  std::optional<QString> xungDot = QStringLiteral("merge");
  std::optional<qint64> banTrong;
  bool dongYTuChoi = true;

  bool hien() const override { return dangHien; }
  bool banDaNap() const override { return banDaNap_; }
  BanMo& banMo() override { return banMo_; }
  qint64 soBan() const override { return soBanSoDo; }
  std::optional<qint64> locationId() const override { return viTri; }
  std::optional<qint64> userId() const override { return nguoiDung; }
  int buocThuLai() const override { return buoc; }
  bool coMang() const override { return mang; }
  void datCoMang(bool co) override { mang = co; }
  bool traLoiLa() const override { return la; }
  void datTraLoiLa(bool v) override { la = v; }
  void capNhat(const std::function<void()>& f) override {
    ++soCapNhat;
    if (f) f();
  }
  void veLai() override {}
  QCoro::Task<> luuBan(qint64 ban) override {
    daLuu << ban;
    co_return;
  }
  void dayAnhBan() override { ++anhBan; }
  void ghiLog(QString action, nhat_ky_don::ChiTiet ct) override { logs.append({std::move(action), std::move(ct)}); }
  QCoro::Task<> ghiLogCho(QString action, nhat_ky_don::ChiTiet ct) override {
    logs.append({std::move(action), std::move(ct)});
    co_return;
  }
  void dayLogNgay() override { ++dayLog; }
  void tin(const QString& text) override { tinNhan << text; }
  void keu() override { ++keuLan; }
  void goiBan(const QString& text, const QColor&) override { goi << text; }
  QCoro::Task<> inTamTinh(qint64 ban, QString, std::function<void(std::optional<QString>)> xong) override {
    tamTinhDa << ban;
    if (xong) xong(loiTamTinh);
    co_return;
  }
  QCoro::Task<> inBep(qint64 ban, QSet<QString> uids, QString nhanVien, qint64 webOrderId) override {
    inBepDa.append({ban, std::move(uids), std::move(nhanVien), webOrderId});
    co_return;
  }
  QList<CartLine> monBepLoi(qint64 ban) const override { return bepLoi.value(ban); }
  QCoro::Task<> baoBep(QList<qint64> ids, QString tt, std::optional<QString> loi) override {
    baoDi.append({std::move(ids), std::move(tt), std::move(loi)});
    co_return;
  }
  bool duocXemBan(qint64) const override { return true; }
  void denBan(qint64 ban) override { denBanDa << ban; }
  QCoro::Task<bool> choPhepXacNhan(QString) override { co_return duocPhep; }
  QCoro::Task<std::optional<QString>> hoiXungDot(qint64) override { co_return xungDot; }
  QCoro::Task<std::optional<qint64>> chonBanTrong() override { co_return banTrong; }
  QCoro::Task<bool> xacNhanTuChoi(QString, double) override { co_return dongYTuChoi; }

  // The actions of the audit records, in their order.
  QStringList hanhDong() const {
    QStringList out;
    for (const Log& l : logs) out << l.action;
    return out;
  }

 private:
  BanMo& banMo_;
};
