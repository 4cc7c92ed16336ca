#pragma once
// The payment dialog's state for one payer, without widgets: the method and currency chosen, the
// amount typed on the keypad, the room or debtor chosen, the amounts worked out from them and the
// result the dialog closes with. The dialog (screens/payment/hop_thanh_toan) draws it and feeds
// it the taps; everything here is computed afresh on each call, nothing is cached.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "payment/ket_qua_tra.h"

// The dialog's inputs, set by the caller and never changed.
struct VaoHopThanhToan {
  double tong = 0;                     // this payer's share, base currency
  std::optional<QString> nhanChia{};   // "Guest 2 of 3" for a split; none for one payer
  bool ghiNoNgay = false;              // open on "On credit" and open the debtor picker at once
  bool coChuyenKhoan = false;          // offer "Bank"
  bool coTraTruoc = false;             // offer "Prepaid" (only with coApi)
  bool coApi = false;                  // a back-end client for the prepaid requests is given
  QString tienMacDinh = QStringLiteral("USD");
  QStringList dsTien{};                // currencies offered; empty: TyGia::tienQuan without a list
  std::optional<DsPhongDangO> dsPhong{};
  QString maHoaDon{};                  // reference of the bill for a prepaid charge
  // The debtor picker; none: no sale on credit.
  std::function<QCoro::Task<std::optional<KhachNo>>()> chonKhachNo{};
};

class HopThanhToanState {
 public:
  // The state on opening: cash (or credit for ghiNoNgay with a picker), the default currency,
  // the amount due pre-filled and selected.
  explicit HopThanhToanState(VaoHopThanhToan vao);

  const VaoHopThanhToan& vao() const { return vao_; }

  // ---- State ----
  QString cach;                  // "cash", "room_charge", "prepaid", "bank_transfer", "credit"
  QString cash;                  // the typed amount
  bool thay = true;              // the next key press first clears cash
  std::optional<PhongDangO> phong;
  std::optional<KhachNo> khachNo;

  QStringList dsTien() const { return dsTien_; }
  QString cur() const { return cur_; }

  // The method chips shown, in order, as (key, label).
  QList<std::pair<QString, QString>> chips() const;

  // ---- Amounts ----
  static double heSo(const QString& c);  // TyGia::cua, 1 when unknown
  double phaiTra() const;                // the amount due in cur
  double conLaiCur() const;              // the cash rest after a card (no card here: phaiTra)
  double khachDua() const;               // cash as a number; 0 when empty or unreadable
  double tienThoi() const;               // the change, 0 when not positive
  double thieu() const;                  // what is short of the amount due (0 when enough)
  QString dangSo(double x) const;        // cur's decimals, no grouping
  // "≈ 4,100 KHR    ≈ …" for every offered currency but cur; empty with one currency.
  QString quyDoi() const;
  // "Pay by cash", "Pay by room charge — Room 101", ... (English; the view translates it).
  QString tieuDe() const;

  // ---- Taps ----
  // A keypad key: "0".."9", "000", ".", or "del".
  void bam(const QString& key);
  // A method chip; true when the debtor picker must open now (credit without a debtor).
  bool chonCach(const QString& key);
  void chonTien(const QString& code);
  void chonPhong(const PhongDangO& p) { phong = p; }

  // ---- Confirming ----
  // The payment is enough to confirm.
  bool duTien() const;
  // The result for "Pay" (inHoaDon off) or "Pay + Print" (on); none when not enough.
  std::optional<KetQuaTra> ketQua(bool inHoaDon) const;
  // The room list's age in whole minutes at now (0 without a list time).
  qint64 tuoiPhong(const QDateTime& now) const;

  // The debtor picker's answer: a debtor replaces the chosen one; none keeps it.
  void nhanKhachNo(const std::optional<KhachNo>& k) {
    if (k) khachNo = k;
  }

 private:
  void napLai();  // cash = the amount due (or rest), selected

  VaoHopThanhToan vao_;
  QStringList dsTien_;
  QString cur_;
};
