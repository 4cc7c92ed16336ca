#pragma once
// Reads a catalog reply in one pass, without building the whole document: each element of
// data.products, data.variations and data.customers is built alone, with only the members its
// row reads, and mapped to its row. Elements that are not objects or have no id are skipped; a
// variation whose price no till may sell at is refused and named.
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "api/api_client.h"
#include "db/tables.h"

struct ThucDonDoc {
  QList<ProductsCompanion> sanPham;
  QList<VariationsCompanion> bienThe;
  QList<CustomersCompanion> khach;
  std::optional<QString> serverTime;  // meta.server_time when it is text
  int boQua = 0;  // elements skipped: not an object, or without an id
  // Variations refused for their price (below 0, beyond kTienNhapToiDa, not a finite number or
  // a text that is none: "NaN", "12.345.678"): their ids and prices as the reply gave them
  // (gioi_han::chuGiaTri), in the reply's order. Their rows are not written.
  QList<std::pair<QString, QString>> giaTuChoi;
};

namespace doc_thuc_don {

// The rows of a success envelope whose data is an object; none for anything else (an error
// envelope, another shape, broken JSON), which the caller reads the slow way for its error.
std::optional<ThucDonDoc> doc(const QByteArray& body);
// The same rows read from the whole document, with the endpoint's checks: raises the reply's
// error or a shape error where doc gives none.
ThucDonDoc docCaBai(const QByteArray& body);

}  // namespace doc_thuc_don
