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
#include <QPointer>
#include <QString>
#include <QStringList>

#include "api/pos_api.h"
#include "payment/ket_qua_tra.h"
#include "payment/the_tra_truoc.h"
#include "payment/viec_the.h"

class AppDb;

// The dialog's inputs, set by the caller and never changed.
struct VaoHopThanhToan {
  double tong = 0;                     // this payer's share, base currency
  std::optional<QString> nhanChia{};   // "Guest 2 of 3" for a split; none for one payer
  bool ghiNoNgay = false;              // open on "On credit" and open the debtor picker at once
  bool coChuyenKhoan = false;          // offer "Bank"
  bool coTraTruoc = false;             // offer "Prepaid" (only with api)
  QPointer<PosApi> api{};              // the back-end client for the prepaid requests
  std::shared_ptr<AppDb> db{};         // the store's database: its prepaid charges are kept there
  // The message bar, for what a charge given back after the dialog closed came to; none: not told.
  std::function<void(QString)> tin{};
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
  // Whether an amount of the base converts to c within what the amounts take (the base always).
  static bool quyDoiDuoc(double tong, const QString& c);
  double phaiTra() const;                // the amount due in cur
  double phanThe() const;                // what the looked-up card pays, base currency (0: no card)
  double conLaiCur() const;              // the cash rest after the card, in cur
  double khachDua() const;               // cash as a number; 0 when empty or unreadable
  double tienThoi() const;               // the change, 0 when not positive
  double thieu() const;                  // what is short of the amount due (0 when enough)
  QString dangSo(double x) const;        // cur's decimals, no grouping (the keypad's text)
  QString dangHien(double x) const;      // cur's decimals, grouped as the currency shows it
  QString cashHien() const;              // the typed amount as shown: its whole part grouped
  // "≈ 4,100 KHR    ≈ …" for every offered currency but cur (empty with one currency), then
  // "Too large to pay in KHR" (translated) for each currency left out for its amount.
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

  // ---- Prepaid card ----
  QString maTheNhap;                 // the card code field
  QString pinNhap;                   // the PIN field
  std::optional<TheTra> the;         // the card last looked up
  std::optional<QString> tinThe;     // the card box's message (translated, or the back end's)
  bool dangGoi = false;              // a look-up or a charge is running
  QString maYeuCau;                  // this dialog's charge request id, made on opening
  bool khongRo = false;              // a charge ended with its outcome open; stays on
  bool daTru = false;                // a charge was confirmed; stays on
  // Told after every change the prepaid requests make (the dialog redraws).
  std::function<void()> khiDoi;

  QString maTheChuan() const { return maTheNhap.trimmed().toUpper(); }
  // A card is looked up and the code field still holds its code.
  bool theKhop() const { return the && maTheChuan() == the->maThe; }
  // "Balance 20.00 USD · card pays 12.00 USD" and " · rest 28,000 KHR in cash" when a rest is
  // left, each amount grouped at its currency's decimals.
  QString dongSoDu() const;
  // What the Enter key does: for "Prepaid" without a matching card it looks the code up.
  bool enterTraCuu() const { return cach == QLatin1String("prepaid") && !theKhop(); }

  // The requests run over the dialog's state while it is open: lay gives the state, or null once
  // the dialog has closed (nothing is touched then).
  using Lay = std::function<HopThanhToanState*()>;
  // Looks the typed code up and pre-fills the cash rest; a failure drops the card and shows
  // its message. Nothing happens for an empty code, while a request runs or without a client.
  static QCoro::Task<> traCuu(Lay lay);
  // Charges the card part with this dialog's request id, under the session the dialog opened in;
  // the charge is kept in the store's file (payment/viec_the) before it leaves, and not sent when
  // it cannot be. The result to close with, or none (not enough, refused, not kept, or
  // uncertain: the message says so and Pay tries the same request again).
  static QCoro::Task<std::optional<KetQuaTra>> traBangThe(Lay lay, bool inHoaDon);
  // The dialog closes: a charge not confirmed whose outcome is open, or that is still running,
  // is given back by its id under the dialog's session (not awaited) and its outcome told
  // through vao.tin; one not given back now waits in the store's file for its next start.
  void dong();

 private:
  void napLai();  // cash = the amount due (or rest), selected

  VaoHopThanhToan vao_;
  std::optional<QString> token_;           // the session the dialog opened in
  viec_the::Tep tepThe_;                   // the store's kept charges, once one was kept
  std::optional<viec_the::Viec> viecThe_;  // this dialog's charge, once sent
  QStringList dsTien_;
  QStringList dsTienQuaLon_;  // the currencies the share cannot be converted to
  QString cur_;
};
