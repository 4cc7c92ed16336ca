#pragma once
// A sales screen as the kitchen sees it, for the kitchen tests: tables of lines in memory, the
// button state, and a record of the messages, dialogs, saves and audit records it was given.
// Dialogs answer at once with traLoiHop / dongY, or, with giuHop, stay open until it is cleared.
#include <QCoro/QCoroTimer>
#include <QTimer>

#include "kitchen/bep_ban.h"

class ChuBepThu : public ChuBep {
 public:
  struct Hop {
    QString title, body;
  };
  struct Log {
    QString action;
    std::optional<QString> newValue;
    Json meta;
    qint64 ban = 0;  // a kitchen print's: its table and order code
    QString ma;
  };

  bool dangHien = true;
  qint64 ban = 1;
  QMap<qint64, QList<CartLine>> lines;
  QMap<qint64, QString> ma;
  QMap<qint64, qint64> khach;
  QString nhanVien = QStringLiteral("Cam");
  MauHoaDon mau = [] {
    MauHoaDon m = MauHoaDon::bepMacDinh();
    m.cheDo = QStringLiteral("chu");
    return m;
  }();
  bool tach = true;
  int lien = 1;
  PrintBtnState tt = PrintBtnState::idle;
  std::optional<qint64> banTt;
  QSet<qint64> serving;
  int soCapNhat = 0;
  QStringList tinNhan;
  QList<qint64> daLuu;
  QList<Hop> hop, xacNhanDa, thongTinDa;
  std::optional<QString> traLoiHop;
  bool dongY = true;
  bool giuHop = false;
  QList<Log> logs;
  int dayLog = 0;
  // Runs inside capNhat once, before the update (a change made while a print waited).
  std::function<void()> khiCapNhat;

  bool hien() const override { return dangHien; }
  qint64 banHienTai() const override { return ban; }
  QList<CartLine> dong(qint64 b) const override { return lines.value(b); }
  QList<CartLine>* dongSua(qint64 b) override {
    const auto it = lines.find(b);
    return it == lines.end() ? nullptr : &it.value();
  }
  QString maDon(qint64 b) const override { return ma.value(b); }
  qint64 soKhach(qint64 b) const override { return khach.value(b, 0); }
  QString khu(qint64 b) const override { return b < 9000 ? QStringLiteral("Garden") : QString(); }
  QString tenBanHien(qint64 b) const override { return QStringLiteral("Table %1").arg(b); }
  QString nhanVienIn() const override { return nhanVien; }
  MauHoaDon mauPhieuBep() const override { return mau; }
  bool inTachBep() const override { return tach; }
  int soLienBep() const override { return lien; }
  PrintBtnState& ttBep() override { return tt; }
  std::optional<qint64>& banTtBep() override { return banTt; }
  void phucVu(qint64 b) override { serving.insert(b); }
  void capNhat(const std::function<void()>& f) override {
    ++soCapNhat;
    if (khiCapNhat) std::exchange(khiCapNhat, {})();
    if (f) f();
  }
  void veLai() override {}
  void luuBan(qint64 b) override { daLuu << b; }
  void tin(const QString& text) override { tinNhan << text; }
  QCoro::Task<std::optional<QString>> hopBepHong(QString title, QString body) override {
    hop.append({title, body});
    while (giuHop) {
      QTimer t;
      t.setSingleShot(true);
      t.start(5);
      co_await t;
    }
    co_return traLoiHop;
  }
  QCoro::Task<bool> xacNhan(QString title, QString text) override {
    xacNhanDa.append({title, text});
    co_return dongY;
  }
  QCoro::Task<> thongTin(QString title, QString text) override {
    thongTinDa.append({title, text});
    co_return;
  }
  void ghiLog(QString action, std::optional<QString> newValue, Json meta) override {
    logs.append({action, newValue, meta});
  }
  GhiLogIn ghiLogIn(qint64 b, QString maDon) override {
    return [this, b, maDon](QString action, Json meta, std::shared_ptr<AppDb>) {
      logs.append({action, std::nullopt, std::move(meta), b, maDon});
    };
  }
  bool banDaNap() const override { return daNap; }
  bool daNap = true;
  void dayLogNgay() override { ++dayLog; }
};
