#pragma once
// The store's invoice rules, tested before a table is paid: a customer above a bill amount, the
// customer's phone number, a reason in the order note for a discount. The sales screen shows the
// unmet rules in one dialog with the fixing actions this unit names, runs the chosen action and
// stops the checkout (Pay is pressed again after fixing).
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "db/tables.h"

class AppDb;
class CaiDatQuan;

// The values of the current table that the rules read.
struct BanKiemLuat {
  bool ghiNo = false;               // the quick sale on credit (F3): no customer rule
  double total = 0;                 // the amount due
  double giamCaDon = 0;             // the order discount
  double giamDong = 0;              // the sum of the line discounts
  std::optional<QString> khachId{}; // the table's customer id; empty counts as none
  std::optional<QString> note{};    // the order note
};

// A fixing action of the dialog: its button text and the answer it closes the dialog with.
struct NutSua {
  QString nhan;
  QString traLoi;  // "khach" (choose a customer) or "note" (write the order note)
  bool operator==(const NutSua&) const = default;
};

struct KetQuaLuat {
  QStringList loi;          // translated messages, in the order customer, phone, reason
  bool canKhach = false;    // the customer rule applies and no customer is chosen
  bool thieuSdt = false;    // the chosen customer has no phone number
  bool thieuLyDo = false;   // a discount without a reason

  bool dat() const { return loi.isEmpty(); }
  // The dialog's buttons after "Close": "Choose customer" for canKhach or thieuSdt, "Order
  // note" for thieuLyDo.
  QList<NutSua> nutSua() const;
  // The dialog's lines: "• " and each message.
  QStringList dong() const;
};

namespace luat_hoa_don {

// The dialog title, translated.
QString tieuDe();
// The answers of the fixing actions.
inline constexpr const char* kChonKhach = "khach";
inline constexpr const char* kGhiChu = "note";

// The rules against a table; khach is the local row of the table's customer (none: no row or
// it could not be read, which counts as a customer without a phone number).
KetQuaLuat kiem(const CaiDatQuan& caiDat, const BanKiemLuat& ban, const std::optional<Customer>& khach);

// The same, reading the customer row from the database when the phone rule needs it; a
// failed read counts as no row. Never throws.
QCoro::Task<KetQuaLuat> kiem(const CaiDatQuan& caiDat, BanKiemLuat ban, std::shared_ptr<AppDb> db);

}  // namespace luat_hoa_don
