#pragma once
// The customer display snapshot: what the guest-facing page shows of the current table (its
// lines, the totals, the total in other currencies, the thank-you after a payment and the
// captions), built as one JSON object from data the sales screen holds in memory.
#include <optional>
#include <utility>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"
#include "order/cart_line.h"
#include "order/tong_don.h"

struct DauVaoAnhKhach {
  std::optional<QString> tenQuan;  // the session's store name
  QString tenBan;                  // the current table's display name ("Table 5", "Counter"), shown translated
  QList<CartLine> lines;           // the current table's lines
  TongDon tong;                    // their totals
  QString tenDiem = QStringLiteral("Points");  // the store's name for loyalty points
  QString tienGoc;                 // the base currency code
  std::optional<QStringList> quyDoi;  // the store's other currencies; none: the rate table's
  std::optional<std::pair<QDateTime, QString>> vuaThanhToan;  // time and total text of the last payment
  QDateTime bayGio;
};

namespace anh_khach {

// How long the thank-you stays after a payment, in whole seconds.
inline constexpr qint64 kGiayCamOn = 12;

// The snapshot (members "quan", "ban", "mon", "dong", "tong", "doi", "camOn", "nhan"), labels
// in the interface language; the other currencies through TyGia's rates.
Json lap(const DauVaoAnhKhach& vao);

}  // namespace anh_khach
