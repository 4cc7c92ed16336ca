#pragma once
// Check-out without widgets: the check-out of one stay or of a group on one invoice (totals,
// the checks of the amount, the request body, one request id per dialog), the company the
// invoice is made out to (search numbered so only the newest answer shows, creation), and the
// picker of the group's rooms. The dialogs (screens/hotel/folio_tra_phong) draw these states.
//
// Amounts are compared within half a cent, as the panel's "PAID IN FULL": a balance below 0.005
// is nothing to collect. The balance sent as "balance_seen" is the exact one.
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "hotel/so_do_phong.h"

class PosApi;
class QTimer;
class ViecTraPhong;

// A company that a stay can be billed to.
struct CongTy {
  qint64 id = 0;
  QString ten, maSoThue, diaChi, diDong;
  static CongTy tuJson(const Json& o);
  bool operator==(const CongTy&) const = default;
};

namespace tra_phong {
// True when x, rounded to 4 decimals, is half a cent or more.
bool tuNuaXu(double x);
}  // namespace tra_phong

class TraPhong : public QObject {
  Q_OBJECT
 public:
  TraPhong(PosApi& api, QList<Folio> dsFolio, bool choIn = true, QObject* parent = nullptr);

  const QList<Folio>& ds() const { return ds_; }
  bool doan() const { return ds_.size() > 1; }
  double tong() const { return tong_; }
  double daTra() const { return daTra_; }
  double con() const { return con_; }
  bool quanLy() const { return !ds_.isEmpty() && ds_.first().quanLy; }
  QList<PhuongThuc> dsPhuongThuc() const;
  // The amount typed (trimmed; 0 when empty or unreadable).
  double soDua() const;
  double tienThoi() const;
  double phanCongTy() const;
  bool coThu() const { return tra_phong::tuNuaXu(con_); }
  bool coThoi() const { return tra_phong::tuNuaXu(tienThoi()); }
  bool coPhanCongTy() const { return tra_phong::tuNuaXu(phanCongTy()); }
  // The company-account option is offered.
  bool moNoCongTy() const { return congTy_.has_value() && quanLy() && coThu(); }
  QString nhanSoTien() const;

  const QString& dua() const { return dua_; }
  const QString& phuongThuc() const { return phuongThuc_; }
  bool in() const { return in_; }
  bool dangGui() const { return dangGui_; }
  bool noCongTy() const { return noCongTy_; }
  const std::optional<CongTy>& congTy() const { return congTy_; }
  const std::optional<QString>& loi() const { return loi_; }
  const QString& maYeuCau() const { return maYeuCau_; }

  void datDua(const QString& text);
  void chonPhuongThuc(const QString& key);
  void datIn(bool on);
  void batNoCongTy();  // flips the company-account option
  void datCongTy(const CongTy& c);
  void boCongTy();

  // The refusal of the present entries, or none.
  std::optional<QString> kiemTra() const;
  QStringList duongDan() const;
  Json than() const;
  // Checks and posts; the result map (the answer data, "print" and the "req_id" it went
  // under), or none with loi() set. An answer that did not come is asked again under the same
  // id before anything is told; with a job store the check-out is on disk before it leaves
  // (under the id of an open check-out of the same stays) and stays there until its invoice
  // printed.
  QCoro::Task<std::optional<Json>> gui();
  void datViec(ViecTraPhong* viec) { viec_ = viec; }
  static QString loiKhongLuu() {
    return QStringLiteral("This device could not keep the check-out on its disk, so it was not sent: nothing was checked out.");
  }
  static QString loiChuaRo() {
    return QStringLiteral("The server did not answer, so it is not known yet whether the check-out was made. Press Check out again: it is made only once, and this device finishes it by itself once the server answers.");
  }
  // A close that does not come from the dialog's buttons.
  bool choDong() const { return !dangGui_; }
  void dong() { daDong_ = true; }

 signals:
  void doi();

 private:
  PosApi& api_;
  QList<Folio> ds_;
  bool choIn_;
  double tong_ = 0, daTra_ = 0, con_ = 0;
  QString maYeuCau_;
  QString dua_;
  QString phuongThuc_;
  bool in_ = true;
  bool dangGui_ = false;
  bool noCongTy_ = false;
  std::optional<CongTy> congTy_;
  std::optional<QString> loi_;
  bool daDong_ = false;
  ViecTraPhong* viec_ = nullptr;
};

// The company picker and creator.
class ChonCongTy : public QObject {
  Q_OBJECT
 public:
  explicit ChonCongTy(PosApi& api, QObject* parent = nullptr);
  ~ChonCongTy() override;
  int treMs = 300;
  QString tim;  // the search text
  QString ten, maSoThue, diaChi, email, diDong;

  // A keystroke in the search field: the search runs treMs after the last one.
  void doiTim(const QString& text);
  QCoro::Task<> tai();
  void moTaoMoi();
  void quayLai();
  // Creates the company of the form; none with loi() set.
  QCoro::Task<std::optional<CongTy>> luu();
  Json thanLuu() const;  // the body without its request id
  bool choDong() const { return !dangLuu_; }
  void dong() { daDong_ = true; }

  const QList<CongTy>& dsCongTy() const { return ds_; }
  bool dangTai() const { return dangTai_; }
  bool taoMoi() const { return taoMoi_; }
  bool dangLuu() const { return dangLuu_; }
  const std::optional<QString>& loi() const { return loi_; }
  int luot() const { return luot_; }
  // The request id of the last creation attempt.
  const QString& maLuu() const { return maLuu_; }

 signals:
  void doi();

 private:
  PosApi& api_;
  QTimer* hen_;
  QList<CongTy> ds_;
  bool dangTai_ = false;
  bool taoMoi_ = false;
  bool dangLuu_ = false;
  std::optional<QString> loi_;
  int luot_ = 0;
  QString maLuu_;
  std::optional<Json> thanCho_;  // the body of an attempt that may have reached the server
  bool daDong_ = false;
};

// The rooms ticked for a group check-out.
class ChonDoan {
 public:
  ChonDoan(QList<OPhong> dsPhong, qint64 stayId, std::optional<qint64> donId);
  bool cungDon(const OPhong& p) const;
  // The rooms in display order: this stay, the same booking, the rest, each by number as text.
  QList<OPhong> thuTu() const;
  bool chon(qint64 stayId) const { return chon_.contains(stayId); }
  // A tap on a room's row; the current stay's row does not change.
  void bam(qint64 stayId);
  bool duocTiep() const { return chon_.size() >= 2; }
  const QList<qint64>& ketQua() const { return chon_; }
  // The balance of the ticked rooms of the list.
  double tongCon() const;

 private:
  QList<OPhong> ds_;
  qint64 stayId_;
  std::optional<qint64> donId_;
  QList<qint64> chon_;
};
