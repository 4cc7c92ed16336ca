#pragma once
// The booking screens without widgets: the booking list (filter, debounced search, numbered
// loads), the booking detail (numbered loads, one writer, room assignment, actions, the group
// check-in) and the new booking (form, live quote, save). The dialogs in screens/hotel draw these
// states, feed them the typed texts and open the sub-dialogs they ask for.
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "base/dong_ho.h"
#include "hotel/dat_phong_ban_ghi.h"
#include "hotel/ghi_phong.h"

class PosApi;
class QTimer;
class ViecGhiPhong;

namespace dat_phong {

// A number in the short form of quantities and percentages: 10 -> "10", 7.5 -> "7.5".
QString soLuong(double x);
// A date-time as booking requests send it: "yyyy-MM-dd HH:mm:ss" in local time.
QString ngayGui(const QDateTime& t);
// The request ids of the writes of one dialog (hotel/ghi_phong).
using MaGhi = ghi_phong::MaGhi;

// A count with its noun, translated: one (the text for 1, "1 night") or many (with {0}, "{0} nights").
QString dem(qint64 n, const QString& mot, const QString& nhieu);
QString soDem(qint64 n);                      // "1 night", "3 nights"
QString soNguoi(qint64 lon, qint64 tre);      // "1 adult, 2 children"

// Texts of a booking-list row.
QString chuPhong(const DonDat& d);            // "3 rooms · 1 unassigned"
QString chuGiam(const std::optional<double>& giam);  // "−10%", or empty
QString chuCanhBao(const DonDat& d);          // "Hold expired" over "Due to arrive", or empty

}  // namespace dat_phong

// The booking list.
class HopDanhSachDonState : public QObject {
  Q_OBJECT
 public:
  HopDanhSachDonState(PosApi& api, QString loc, QObject* parent = nullptr);
  ~HopDanhSachDonState() override;

  int treTimMs = 300;

  QCoro::Task<> tai();
  // The search text changed: a load treTimMs after the last change.
  void doiTim(const QString& text);
  // A filter chip: at once.
  void chonLoc(const QString& key);
  void danhDauDoi() { daDoi_ = true; }
  void dong();

  const QString& loc() const { return loc_; }
  const QString& tim() const { return tim_; }
  const QList<DonDat>& ds() const { return ds_; }
  bool dangTai() const { return dangTai_; }
  bool daDoi() const { return daDoi_; }
  const std::optional<QString>& loi() const { return loi_; }
  int lanTai() const { return lanTai_; }

 signals:
  void doi();

 private:
  PosApi& api_;
  QString loc_;
  QString tim_;
  QTimer* hen_ = nullptr;
  QList<DonDat> ds_;
  bool dangTai_ = false;
  bool daDoi_ = false;
  std::optional<QString> loi_;
  int lanTai_ = 0;
  bool daDong_ = false;
};

// The booking detail with its group check-in.
class HopChiTietDonState : public QObject {
  Q_OBJECT
 public:
  // Opens a sub-dialog for the state and gives back its answer (none when closed without one).
  struct Hop {
    std::function<QCoro::Task<>(QString tieuDe, QString noiDung)> bao;
    std::function<QCoro::Task<bool>(QString tieuDe, QString noiDung, QString nut)> hoi;
    std::function<QCoro::Task<std::optional<QString>>(QString tieuDe, QString nhan)> nhapChu;
    // The edit, close, deposit and add-room dialogs: the request body, or none.
    std::function<QCoro::Task<std::optional<Json>>(QString loai)> con;
  };

  HopChiTietDonState(PosApi& api, qint64 donId, Hop hop = {}, QObject* parent = nullptr);
  ~HopChiTietDonState() override;
  // The writes kept on disk until their outcome is told (none: not kept).
  QPointer<ViecGhiPhong> viecGhi;

  QCoro::Task<> tai();
  // The writer: true when the request succeeded; reloads in every case while open.
  QCoro::Task<bool> ghi(QString path, Json than);

  QCoro::Task<> gan(const DongDat& dong, std::optional<qint64> phongId);
  QCoro::Task<> bo(const DongDat& dong);
  QCoro::Task<> xacNhan();
  // "update", "close", "deposit" or "rooms": the sub-dialog's body posted to bookings/{id}/<loai>.
  QCoro::Task<> conHop(QString loai);
  QCoro::Task<> themPhong();
  QCoro::Task<> nhanDoan();

  // The close value; a dialog closed while a write runs reports a change, so its opener reloads.
  bool ketQuaDong() const { return daDoi_ || dangGhi_; }
  // The back key and a tap beside the dialog: refused while a load or a write runs.
  bool choDong() const { return !dangGhi_ && !dangTai_; }
  void dong();

  // The buttons of the booking state.
  bool duocDoiPhong() const;  // Add room, room drop-downs, remove icons
  bool duocSua() const;       // Add deposit, Edit booking, Cancel / no-show
  bool duocXacNhan() const;   // Confirm booking

  // The items of a line's room drop-down: (none, "Any room"), the assigned room when it is not a
  // choice, then the choices.
  static QList<std::pair<std::optional<qint64>, QString>> dsPhong(const DongDat& d);
  // The group check-in drop-down: (none, "—"), then as above with the clean mark and the star.
  static QList<std::pair<std::optional<qint64>, QString>> dsPhongNhan(const DongDat& d);
  static QString soPhong(const DongDat& d, std::optional<qint64> phongId);
  // The estimate row: its label and its amount.
  QString nhanTamTinh() const;
  double tienTamTinh() const;
  // Waiting lines ticked for the group check-in.
  QList<DongDat> dongDaChon() const;
  // The body of the group check-in for the present choices.
  Json thanNhanDoan() const;

  // The group check-in choices of a line.
  void chon(qint64 dongId, bool v) { chonDong_[dongId] = v; emit doi(); }
  void chonPhong(qint64 dongId, std::optional<qint64> phongId) { phongNhan_[dongId] = phongId; emit doi(); }
  void datTen(qint64 dongId, const QString& ten) { tenKhach_[dongId] = ten; }
  void datDongCoc(qint64 dongId) { dongCoc_ = dongId; emit doi(); }

  qint64 donId() const { return donId_; }
  const std::optional<ChiTietDon>& don() const { return don_; }
  const std::optional<FormDat>& form() const { return form_; }
  const std::optional<QString>& loi() const { return loi_; }
  bool dangTai() const { return dangTai_; }
  bool dangGhi() const { return dangGhi_; }
  bool daDoi() const { return daDoi_; }
  bool daChon(qint64 dongId) const { return chonDong_.value(dongId, true); }
  std::optional<qint64> phongNhan(qint64 dongId) const { return phongNhan_.value(dongId); }
  QString tenKhach(qint64 dongId) const { return tenKhach_.value(dongId); }
  std::optional<qint64> dongCoc() const { return dongCoc_; }
  int lanTai() const { return lanTai_; }
  const dat_phong::MaGhi& maGhi() const { return *maGhi_; }

 signals:
  void doi();

 private:
  void apDon(ChiTietDon d);
  QString duong(const QString& sau) const;

  PosApi& api_;
  qint64 donId_;
  Hop hop_;
  std::optional<ChiTietDon> don_;
  std::optional<FormDat> form_;
  std::optional<QString> loi_;
  bool dangTai_ = false;
  bool daDoi_ = false;
  bool dangGhi_ = false;
  QHash<qint64, bool> chonDong_;
  QHash<qint64, std::optional<qint64>> phongNhan_;
  QHash<qint64, QString> tenKhach_;
  std::optional<qint64> dongCoc_;
  int lanTai_ = 0;
  std::shared_ptr<dat_phong::MaGhi> maGhi_ = std::make_shared<dat_phong::MaGhi>();
  bool daDong_ = false;
};

// The new booking with its live quote.
class HopTaoDonState : public QObject {
  Q_OBJECT
 public:
  struct DongForm {
    std::optional<qint64> hangId, phongId, goiGiaId;
    int soNguoi = 1;
    bool operator==(const DongForm&) const = default;
  };

  explicit HopTaoDonState(PosApi& api, Clock clock = {}, QObject* parent = nullptr);
  ~HopTaoDonState() override;
  // The writes kept on disk until their outcome is told (none: not kept).
  QPointer<ViecGhiPhong> viecGhi;

  int treGiaMs = 450;

  // The typed texts (the dialog sets them on every change).
  QString ten, sdt, email, qt, maKenh, ghiChu, giam, coc;
  QString lon = QStringLiteral("1"), tre = QStringLiteral("0");

  QCoro::Task<> napForm();
  QCoro::Task<> baoGia();
  // A change that re-quotes: a quote treGiaMs after the last one.
  void doiThu();
  // Saves: the new booking id, or none with loi() set.
  QCoro::Task<std::optional<qint64>> luu();
  // The booking body for the present state; none when the deposit cannot be read.
  std::optional<Json> than() const;

  void chonKieu(const QString& k);
  void datDen(const QDateTime& t);
  void datDi(const QDateTime& t);
  void doiLon(const QString& text);
  void doiGiam(const QString& text);
  void chonNguon(const std::optional<QString>& k);
  void chonCachCoc(const std::optional<QString>& k);
  void datGiuCho(bool v) { giuCho_ = v; emit doi(); }
  void chonHang(int i, std::optional<qint64> hangId);
  void chonPhong(int i, std::optional<qint64> phongId);
  void chonGoi(int i, std::optional<qint64> goiId);
  void doiNguoi(int i, int buoc);
  void themDong();
  void boDong(int i);

  // The rooms and plans of a line's room type, as (id, label), after the "none" item.
  QList<std::pair<std::optional<qint64>, QString>> dsPhong(int i) const;
  QList<std::pair<std::optional<qint64>, QString>> dsGoi(int i) const;

  bool choDong() const { return !dangLuu_; }
  void dong();

  const std::optional<FormDat>& form() const { return form_; }
  const std::optional<QString>& loi() const { return loi_; }
  bool dangLuu() const { return dangLuu_; }
  const QString& kieu() const { return kieu_; }
  const QString& nguon() const { return nguon_; }
  const QString& cachCoc() const { return cachCoc_; }
  const QDateTime& den() const { return den_; }
  const QDateTime& di() const { return di_; }
  bool giuCho() const { return giuCho_; }
  const QList<DongForm>& dsDong() const { return dsDong_; }
  const std::optional<BaoGiaDat>& uocTinh() const { return uocTinh_; }
  int lanBaoGia() const { return lanBaoGia_; }
  const dat_phong::MaGhi& maGhi() const { return *maGhi_; }

  static QString loiTen() { return QStringLiteral("Enter the guest name."); }
  static QString loiPhong() { return QStringLiteral("Add at least one room."); }
  static QString loiCoc() { return QStringLiteral("The deposit must be a number (0 or more)."); }

 signals:
  void doi();

 private:
  PosApi& api_;
  Clock clock_;
  std::shared_ptr<dat_phong::MaGhi> maGhi_ = std::make_shared<dat_phong::MaGhi>();
  std::optional<FormDat> form_;
  std::optional<QString> loi_;
  bool dangLuu_ = false;
  QString kieu_ = QStringLiteral("ngay");
  QString nguon_ = QStringLiteral("truc_tiep");
  QString cachCoc_ = QStringLiteral("cash");
  QDateTime den_, di_;
  bool giuCho_ = false;
  QList<DongForm> dsDong_;
  std::optional<BaoGiaDat> uocTinh_;
  QTimer* hen_ = nullptr;
  int lanBaoGia_ = 0;
  bool daDong_ = false;
};
