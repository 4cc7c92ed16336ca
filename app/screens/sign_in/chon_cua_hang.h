#pragma once
// The store choice of a sign-in whose account serves several stores.
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class QWidget;

struct CuaHangChon {
  qint64 id = 0;
  QString ten;
};

namespace chon_cua_hang {

// The stores shown for a search text: names containing the trimmed, lower-cased text; the
// store used last first, the others by lower-case name in character-code order.
QList<CuaHangChon> loc(const QList<CuaHangChon>& ds, std::optional<qint64> lanTruoc, const QString& tim);

// Opens the dialog; the chosen store, or none for "Cancel" or a tap outside.
QCoro::Task<std::optional<CuaHangChon>> hienChonCuaHang(QWidget* context, QList<CuaHangChon> ds,
                                                        std::optional<qint64> lanTruoc, QString tenDangNhap);

}  // namespace chon_cua_hang
