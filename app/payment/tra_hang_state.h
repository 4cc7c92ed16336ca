#pragma once
// The state of the customer return dialog: the invoice looked up, the quantities coming back,
// the refund method and where the goods go, the busy flag, the error text and the request id of
// the look-up. UI-free: the dialog (screens/payment/tra_hang) draws it and calls the back end; every
// rule of the form (methods allowed, steppers, the checks before recording and their order, the
// request body) is here.
#include <exception>
#include <optional>
#include <utility>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class TraHangState {
 public:
  using Cap = std::pair<QString, QString>;  // key, label
  // The refund methods in their order, and where the goods go.
  static const QList<Cap>& cacCach();
  static const QList<Cap>& cacHangVe();
  // The label of a key of either list (the key itself when unknown).
  static QString nhan(const QString& key);

  TraHangState();

  std::optional<Json> hoaDon;       // the "data" of the look-up
  QMap<qint64, double> soLuong;     // line id -> quantity coming back
  QString cach = QStringLiteral("cash");
  QString hangVe = QStringLiteral("kho");
  bool ban = false;
  std::optional<QString> loi;
  QString maYeuCau;                 // a new UUID version 4 per look-up answered

  // ---- Looking up -------------------------------------------------------------------------------
  // Starts a look-up of the trimmed text: false (and nothing changes) for an empty text or while
  // a request runs; else busy, no error, no invoice and no quantities.
  bool batDauTim(const QString& text);
  // The answer: the invoice is kept and the request id is new.
  void nhanHoaDon(Json data);
  // A failed look-up or record: the back end's message for its refusal, else the fixed text.
  void baoLoi(std::exception_ptr failure);
  static QString loiMang();  // "Returns need the internet — check the connection and try again."

  // ---- The invoice shown ------------------------------------------------------------------------
  // Why it cannot be returned ("chan"), or none.
  std::optional<QString> chan() const;
  // Its lines ("dong"), objects only, in order.
  QList<Json> dong() const;
  static std::optional<qint64> maDong(const Json& line);  // "line_id"
  // "con" (0 to 9,999), 0 when absent; 0 also when it or "gia" is there outside its bound: such a
  // line is not offered (nhanHoaDon logs each such value once).
  static double con(const Json& line);
  static double gia(const Json& line);  // "gia" (0 to 999,999,999,999), 0 when absent or outside
  // What the guest paid for the whole line ("thuc_tra", for its "sl" units), when the back end
  // says it (none when either is absent or outside its bound, or "sl" is not above 0).
  static std::optional<double> thucTra(const Json& line);
  // The refund of n units of the line: what the guest paid for the line, shared over its units
  // as the back end shares it (the net to what will have come back, less the net to what came
  // back before, each at the currency's decimals soLe); n x "gia" when the paid amount is not
  // known.
  double hoan(const Json& line, double n) const;
  // The allowed methods: "phuong_thuc" read as texts, only the four keys, in its order; all four
  // when it is absent.
  QStringList cachDuocPhep() const;
  // The method shown and sent: the chosen one when allowed, else the first allowed; none when
  // the invoice allows none.
  std::optional<QString> cachHien() const;
  // "Record the return" is offered: an invoice without "chan" that allows a method.
  bool coGhi() const;

  // ---- Steppers (n: the line's quantity, con: what can still come back) ------------------------
  double sl(const Json& line) const;
  bool truDuoc(const Json& line) const;   // n > 0
  bool congDuoc(const Json& line) const;  // n + 1 <= con + 0.00001
  void tru(const Json& line);             // n - 1, kept within 0..con
  void cong(const Json& line);            // n + 1
  void tatCa(const Json& line);           // n = con
  // The refund of the quantities chosen: the sum of each line's hoan.
  double uocTinh() const;
  // uocTinh is what the back end refunds: every line it counts (every line while none is chosen)
  // says what the guest paid.
  bool chinhXac() const;
  // The base currency's decimals the refunds are rounded at (TyGia's when made).
  int soLe = 2;

  // ---- Recording --------------------------------------------------------------------------------
  // The first missing choice, in this order: no quantity, a reason shorter than 3 characters
  // after trimming, no password; none when the form can be sent.
  std::optional<QString> kiem(const QString& lyDo, const QString& matKhau) const;
  // The request body, keys in order: "invoice_id", "qty", "hoan_tien", "hang_ve", "ly_do",
  // "mat_khau", "req_id", "user_id" (left out without one).
  Json than(const QString& lyDo, const QString& matKhau, std::optional<qint64> userId) const;
};
