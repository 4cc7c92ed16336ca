#pragma once
// The one store picker, in its two forms: the store choice of a sign-in whose account serves
// several stores, and the question which store this device is in.
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

#include "services/dang_nhap.h"

class QWidget;

namespace chon_cua_hang {

// What a form of the picker shows and how it orders the stores.
struct TuyChon {
  QString tieuDe;                   // the title
  std::optional<QString> dong;      // the line under the title
  QSize noiDung;                    // the content: the search input and the list below it
  QString goiYTim;                  // the hint of the search input
  QString nut;                      // the one action, which closes with none
  std::optional<QString> khongCo;   // shown in place of an empty list; none: the empty list stays
  std::optional<qint64> lanTruoc;   // the store used last: first when sorted, marked, with its note
  bool sapXep = false;              // by name, the store used last first; else the given order
  bool muiTen = false;              // a chevron at the end of each row
  bool nenToi = false;              // the store choice's fixed dark look; else the palette's dialog look
};

// The stores shown for a search text: names containing the trimmed, lower-cased text. Sorted:
// the store used last first, the others by lower-case name in character-code order; else in the
// given order.
QList<CuaHangChon> loc(const QList<CuaHangChon>& ds, std::optional<qint64> lanTruoc, const QString& tim,
                       bool sapXep = true);

// Opens the picker over context; the chosen store, or none for the action or a tap outside.
QCoro::Task<std::optional<CuaHangChon>> hienHop(QWidget* context, QList<CuaHangChon> ds, TuyChon tuyChon);

// The store choice of a several-stores answer ("Cancel" closes it with none).
QCoro::Task<std::optional<CuaHangChon>> hienChonCuaHang(QWidget* context, QList<CuaHangChon> ds,
                                                        std::optional<qint64> lanTruoc, QString tenDangNhap);

// "Which store is this device in?" ("Later" closes it with none).
QCoro::Task<std::optional<CuaHangChon>> hienChonThietBi(QWidget* context, QList<CuaHangChon> ds);
// The same over a screen that may go meanwhile: none, without a dialog, once it is no longer shown.
dang_nhap::ChonFn choThietBi(QWidget* context);

}  // namespace chon_cua_hang
