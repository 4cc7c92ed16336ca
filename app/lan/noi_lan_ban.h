#pragma once
// The sales screen's side of the store LAN, without widgets: it starts the LAN manager, makes
// the table sync when the store uses a LAN, follows the manager's gate (a not-connected gate
// while there is none), runs the 1 s sync tick, queues the LAN notices and shows them one at a
// time, says what the LAN lamp shows, and holds the payment lock checks of the pay flow.
//
// The open tables reach it through the screen's BanMo (datBanMo); it is the BanMo's store-LAN
// side (LanBan), the invoice numbering's store server (CapSoQuan) and the kitchen printing's
// claims (LuotBep). Dialogs come through the callbacks; after every wait a step checks that the
// screen is still shown.
//
// The pay flow calls khoaBanTruocKhiThu before its dialogs and giuKhoaLai just before it
// records; when the first gave true it releases the lock with moKhoa on every way out.
#include <functional>
#include <memory>
#include <optional>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>

#include "base/doc_json.h"
#include "base/dong_ho.h"
#include "kitchen/luot_bep.h"
#include "lan/dong_bo_ban.h"
#include "order/ban_mo.h"
#include "payment/so_hoa_don.h"

class AppDb;
class CongQuan;
class QuanLyLan;
struct TrangThaiLan;

// What the LAN lamp shows.
struct DenLan {
  bool hien = false;
  QString nhan;
  bool xanh = false;     // green; else red
  bool mayChu = false;   // the server icon; else the network icon
  int huyHieu = 0;       // unsent changes, shown as a badge when above 0
  // The tooltip in English, each line a dictionary text or pattern: shown through NgonNgu::dich.
  QString goiY;
  bool operator==(const DenLan&) const = default;
};

class NoiLanBan : public QObject, public LanBan, public CapSoQuan, public LuotBep {
 public:
  struct PhuThuoc {
    QuanLyLan* lan = nullptr;  // none: QuanLyLan::chung()
    std::function<std::shared_ptr<AppDb>()> db;
    std::function<bool()> conHien;   // the screen is shown
    std::function<void()> veLai;     // the plain redraw
    std::function<void(qint64)> veBan;  // the redraw after one table's change (none: veLai)
    std::function<void()> datDoi;    // a table's booking or deposit changed (the screen keeps them on disk)
    // One notice dialog titled "Store server" with a "Close" button, awaited.
    std::function<QCoro::Task<>(QString)> hienBao;
    // The message dialog (title, text) and the OK/Cancel question (true OK, false Cancel, none closed).
    std::function<QCoro::Task<>(QString, QString)> info;
    std::function<QCoro::Task<std::optional<bool>>(QString, QString)> hoi;
    std::function<QString()> uuidMoi;
    // Another terminal of the store with this one's number or device key was heard, changed or
    // went (QuanLyLan::loiTrung says it).
    std::function<void()> khiTrung;
    Clock clock;
    // Handed to the LAN manager's tablet slots while the LAN runs (QuanLyLan).
    std::function<QCoro::Task<QList<Json>>()> thucDonTablet;
    std::function<Json()> soDoTablet;
    std::function<QCoro::Task<std::optional<QString>>(qint64, QStringList, QString)> inBepChoTablet;
  };

  explicit NoiLanBan(PhuThuoc phuThuoc, QObject* parent = nullptr);
  ~NoiLanBan() override;

  void datBanMo(BanMo* banMo) { banMo_ = banMo; }
  QuanLyLan& lan() const;
  DongBoBan* dongBo() const { return dongBo_; }

  // Start (once the open tables are restored) and tear-down.
  QCoro::Task<> batDau();
  QCoro::Task<> dung();
  void taoDongBo(std::shared_ptr<CongQuan> cong);
  void doiCong();
  QCoro::Task<> nhip();
  int nhipMs = 1000;
  int soNhip() const { return nhipLan_; }
  // No tick and no work of the table sync under way. What is under way when dung() closes the
  // gate ends by itself through the closed client, after dung() has returned.
  bool ranh() const { return !dangNhip_ && (!dongBo_ || dongBo_->ranh()); }

  // The table sync's callbacks.
  std::optional<Json> docBanLan(qint64 so) const;
  void apBanLan(qint64 so, std::optional<Json> s);
  QSet<qint64> banMoTrenMay() const;
  void baoLan(QString text);
  const QStringList& baoLanCho() const { return baoLanCho_; }

  // LanBan
  bool coDongBo() const override { return dongBo_ != nullptr; }
  bool tuDayMay() const override;
  void day(qint64 so) override;
  int soChuaLen() const override;
  QString loiCuoi() const override;
  // Also true when the store's LAN key arrives with the configuration sync of this start (see
  // datCauHinh): a terminal signed in on an empty data folder shares tables, it does not take the
  // back end's open orders.
  QCoro::Task<bool> coMangQuan() override;
  // The configuration sync of this start; until it ends, coMangQuan waits for it before it
  // answers false.
  void datCauHinh(QFuture<void> xong) { cauHinh_ = std::move(xong); }
  // CapSoQuan
  bool noiQuan() const override;
  QCoro::Task<std::optional<QString>> capSo(QString ngay) override;
  qint64 daCapTrenQuan(const QString& stem) const override;
  void daCapTaiMay(const QString& stem, qint64 n) override;
  std::optional<QString> dungCapSo() const override;
  // LuotBep: the claims go through the table sync while a gate is set.
  bool coMayChu() const override;
  QCoro::Task<std::optional<BanDoLuotBep>> giuLuotBep(qint64 ban, BanDoLuotBep xin) override;
  void traLuotBep(qint64 ban, BanDoLuotBep tra) override;
  // Queues the close of a paid (or otherwise ended) order on the store server, not awaited.
  void dongBan(qint64 so, const QString& uuid, std::optional<Json> daTinh, const QString& lyDo,
               std::optional<QString> maHoaDon);

  DenLan den() const;
  static DenLan tinhDen(const TrangThaiLan& tt, bool coDongBo, int soChuaLen, bool noi);

  // ---- the payment lock
  // True: the lock is held and the order is current; false: go on without a lock; none: stop
  // (a message was shown where there is something to say).
  QCoro::Task<std::optional<bool>> khoaBanTruocKhiThu(qint64 so);
  // True: record the payment; false: do not (a message was shown, the lock released).
  QCoro::Task<bool> giuKhoaLai(qint64 so);
  QCoro::Task<> moKhoa(qint64 so);
  // Before a void or the close of an empty table: the store server's payment lock of the table.
  // True: go on (granted, no table sync, no way to the server, or the server not reachable);
  // false: the server refused and "Table N is busy" was shown. The lock is kept: the close
  // queued after the void ends it.
  QCoro::Task<bool> khoaTruocKhiHuy(qint64 so);
  bool boQuaMayChu = false;

 private:
  bool hien() const { return !pt_.conHien || pt_.conHien(); }
  Json soSanh(qint64 so) const;
  QCoro::Task<> hienBaoLan();
  QCoro::Task<> baoInfo(QString title, QString text);  // only while shown

  PhuThuoc pt_;
  QPointer<BanMo> banMo_;
  QPointer<DongBoBan> dongBo_;
  QPointer<QTimer> timer_;
  int nhipLan_ = 0;
  bool dangNhip_ = false;
  QStringList baoLanCho_;
  bool dangBaoLan_ = false;
  QMetaObject::Connection ngheCong_, ngheTrangThai_, ngheTrung_;
  std::optional<QFuture<void>> cauHinh_;
};
