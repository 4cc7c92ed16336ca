#pragma once
// The kitchen ticket in graphic mode: the kitchen template and one ticket made into a print
// document, and that document's complete ESC/POS bytes (reset, beeps, raster, feed, cut).
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "print/mau_hoa_don.h"
#include "print/tai_lieu_in.h"

// One item of a kitchen ticket: the quantity and the name as the kitchen should read it.
struct MonPhieuBep {
  qint64 sl = 0;
  QString ten;
  bool operator==(const MonPhieuBep&) const = default;
};

// One kitchen ticket as the kitchen printing hands it over (texts in their printed form).
struct PhieuBepIn {
  QString ban;       // table, counter ticket or room
  QString gio;       // time (and the ticket's number of a split order)
  bool huy = false;  // cancels items
  QString khu;       // area, "" when none
  QString mayIn;     // the kitchen printer's name
  QList<MonPhieuBep> mon;
  QString nhanVien;
  QString soHd;      // invoice number or order code, "" when none
  int soKhach = 0;   // guests, 0 when none entered
  bool operator==(const PhieuBepIn&) const = default;
};

namespace mau_hoa_don {

// The graphic ticket: the print-language copy of the template's printing lines as blocks
// (base size coGoc + 4), the template's margins in dots and its font.
TaiLieuIn dungTaiLieuBep(const MauHoaDon& mau, const PhieuBepIn& phieu);
// Width in dots of a graphic kitchen ticket: 1240 A4, 874 A5, 384 K58, else 512 or 576.
int rongPhieuBep(const MauHoaDon& mau);
// The ticket's bytes in graphic mode: the document rastered at the ticket width, through the
// kitchen builder with no rows (32 or 42 characters, the template's feed lines, beep).
QCoro::Task<QByteArray> bytesPhieuBepAnh(MauHoaDon mau, PhieuBepIn phieu, bool beep);

}  // namespace mau_hoa_don
