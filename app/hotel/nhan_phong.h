#pragma once
// The check-in of one room, without widgets: the room's check-in options (from the board's
// prefetch while fresh, refreshed in the background), the defaults they give, the pre-fill of a
// booking, the live quote (debounced, numbered: only the newest answer is shown), the check-out
// time steps, the request body and its submission with one request id per dialog, and the close
// guard. The dialog (screens/hotel/hop_nhan_phong) draws this state and feeds it the typed texts.
#include <exception>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "base/dong_ho.h"
#include "hotel/so_do_phong.h"

class PosApi;
class ViecGhiPhong;
class QTimer;

class NhanPhong : public QObject {
  Q_OBJECT
 public:
  NhanPhong(PosApi& api, OPhong phong, std::optional<qint64> lineId, bool ep, Clock clock = {},
            QObject* parent = nullptr);
  ~NhanPhong() override;
  // The check-ins kept on disk until their outcome is told (none: not kept).
  QPointer<ViecGhiPhong> viecGhi;

  // The debounce of the quote in milliseconds; a test may shorten it.
  int treGiaMs = 250;

  // The typed texts (the dialog sets them on every change).
  QString ten, sdt, qt, soGiay, coc, ghiChu;
  QString gtSom = QStringLiteral("0");

  // Loads the options (also "Try again").
  QCoro::Task<> taiTuyChon();
  // Sends one quote request; its answer is taken only while it is the newest.
  QCoro::Task<> baoGia();
  // Schedules a quote treGiaMs after the last change.
  void doiThu();

  // Changes made by the clerk; each re-quotes through doiThu.
  void chonKieu(const QString& kieu);
  void chonGoi(qint64 planId);
  void doiNguoi(int buoc);
  void chonKieuSom(const QString& kieu);
  void doiGtSom(const QString& text);
  void apLuatSom();
  void doiRa(int buoc);
  void chonGiay(const QString& loai);     // the chosen chip again clears the choice
  void chonPtCoc(const QString& ma);      // no quote

  // Validates and sends the check-in: the new stay id, or none with loi() set (the dialog stays).
  QCoro::Task<std::optional<qint64>> guiNhan();
  // The request body for the present state (the order of its fields is the back end's).
  Json thanNhan(double tienCoc, double giaTriSom) const;

  // The close guard: a close that does not come from the dialog's buttons.
  bool choDong() const;
  // Takes the typed-data baseline once the form is shown (after any pre-fill).
  void chupGoDau();
  // The dialog is gone: answers that arrive later change nothing.
  void dong();

  const OPhong& phong() const { return phong_; }
  std::optional<qint64> lineId() const { return lineId_; }
  bool ep() const { return ep_; }
  const QString& maYeuCau() const { return maYeuCau_; }
  const std::optional<Json>& tuyChon() const { return tuyChon_; }
  const std::optional<Json>& ketQuaGia() const { return ketQuaGia_; }
  const std::optional<QString>& loi() const { return loi_; }
  const std::optional<QString>& loiGia() const { return loiGia_; }
  bool dangGui() const { return dangGui_; }
  bool dangTinh() const { return dangTinh_; }
  std::optional<qint64> planId() const { return planId_; }
  const std::optional<QString>& loaiThue() const { return loaiThue_; }
  int soNguoi() const { return soNguoi_; }
  const QString& loaiGiay() const { return loaiGiay_; }
  const QString& ptCoc() const { return ptCoc_; }
  const std::optional<QDateTime>& gioRa() const { return gioRa_; }
  const QString& kieuSom() const { return kieuSom_; }
  int soLanGia() const { return soLanGia_; }

  QList<Json> plans() const;
  std::optional<Json> planChon() const;
  // The kinds of the chosen plan, as texts.
  QStringList kieuCuaGoi() const;
  // The label of a rental kind from the options, else the key.
  QString tenKieu(const QString& key) const;
  std::optional<Json> dat() const;
  std::optional<Json> som() const;
  QString duLieuGo() const;
  // The check-out time shown: the one set here, else the quote's proposal.
  std::optional<QDateTime> gioRaHien() const;
  bool duocBuocRa() const;
  bool duocNhan() const;

  // Texts of the refusals.
  static QString loiTen() { return QStringLiteral("Enter the main guest name."); }
  static QString loiCoc() { return QStringLiteral("The deposit must be a number (0 or more)."); }
  static QString loiChuaRo() {
    return QStringLiteral("The server did not answer, so it is not known yet whether the guest was checked in. Press Check in again: the guest is checked in only once.");
  }
  static QString loiSom() { return QStringLiteral("The early check-in surcharge must be a number (0 or more)."); }

 signals:
  void doi();

 private:
  void apTuyChon(Json options);
  QDateTime bayGio() const;

  PosApi& api_;
  OPhong phong_;
  std::optional<qint64> lineId_;
  bool ep_;
  Clock clock_;
  QString maYeuCau_;
  std::optional<Json> tuyChon_;
  std::optional<Json> ketQuaGia_;
  std::optional<QString> loi_;
  std::optional<QString> loiGia_;
  bool dangGui_ = false;
  bool dangTinh_ = false;
  std::optional<qint64> planId_;
  std::optional<QString> loaiThue_;
  int soNguoi_ = 1;
  QString loaiGiay_;
  QString ptCoc_ = QStringLiteral("cash");
  std::optional<QDateTime> gioRa_;
  QTimer* hen_ = nullptr;
  QString kieuSom_ = QStringLiteral("tien");
  int soLanGia_ = 0;
  std::optional<QString> goDau_;
  bool daDong_ = false;
};

namespace nhan_phong {
// A typed amount: blanks trimmed, the empty text as 0, rounded to 4 decimals; none when it is
// not a decimal number of 0 or more.
std::optional<double> docTien(const QString& text);
}  // namespace nhan_phong
