/*
 * Decides which settings entries a session gets and in what order. dsKhoa asks the duocDung
 * callback about each key of the fixed dsMucQuyen table, then appends the entries that stand
 * outside it.
 */
#include "order/menu_cai_dat.h"

namespace menu_cai_dat {

const QList<MucQuyen>& dsMucQuyen() {
  // Built once and shared by reference; the order here is the order dsKhoa emits.
  static const QList<MucQuyen> ds = {{"manage_store", "Manage Store"},
                                     {"sync", "Synchronize Data"},
                                     {"printer", "Printer Setting"},
                                     {"invoice_template", "Design invoice template"},
                                     {"table_layout", "Edit table layout"},
                                     {"favourites", "Edit favourites"},
                                     {"statistics", "Statistics"}};
  return ds;
}

const char* nhanCua(const QString& khoa) {
  for (const MucQuyen& m : dsMucQuyen())
    if (khoa == QLatin1String(m.khoa)) return m.nhan;
  // Keys that dsKhoa adds itself, such as "exit" or "hotel_rooms", end here, so a caller must
  // handle null.
  return nullptr;
}

QStringList dsKhoa(const std::function<bool(const QString&)>& duocDung, bool laKhachSan) {
  QStringList out;
  for (const MucQuyen& m : dsMucQuyen())
    if (duocDung(QString::fromLatin1(m.khoa))) out << QString::fromLatin1(m.khoa);
  if (laKhachSan) out << QStringLiteral("hotel_rooms");
  out << QStringLiteral("store_server") << QStringLiteral("send_logs");
  out << QString();
  // Only "session" is guarded in this last block, under the differently named permission
  // "end_session".
  if (duocDung(QStringLiteral("end_session"))) out << QStringLiteral("session");
  out << QStringLiteral("exit");
  return out;
}

}  // namespace menu_cai_dat
