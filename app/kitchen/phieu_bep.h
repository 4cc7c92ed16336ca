#pragma once
// One kitchen ticket as its composition takes it (PhieuBep), and the ticket composed: as rows of
// styled pieces in text mode, and as the complete ESC/POS bytes for the kitchen printer.
//
// Graphic mode is drawn by the renderer installed in boVeBep(); until one is installed a graphic
// kitchen template prints in text mode.
#include <functional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "print/dong_in.h"
#include "print/mau_hoa_don.h"

// One item of a ticket: the quantity and the name as the kitchen reads it.
struct MonPhieu {
  qint64 sl = 0;
  QString ten;
  bool operator==(const MonPhieu&) const = default;
};

// A kitchen or cancellation ticket.
struct PhieuBep {
  QString ban;       // "Table 5", "Counter 2", a room, in printed form
  QString gio;       // time text; "  i/n" appended when one printer gets n tickets
  bool huy = false;  // the ticket cancels items
  QString khu;       // area name, "" when none
  QString mayIn;     // kitchen printer name
  QList<MonPhieu> mon;
  QString nhanVien;
  QString soHd;      // order code, "" when none
  qint64 soKhach = 0;
  bool operator==(const PhieuBep&) const = default;
};

namespace mau_hoa_don {

// The graphic composition: the raster bytes of a ticket in graphic mode (unset: text mode).
using VeBep = std::function<QCoro::Task<QByteArray>(MauHoaDon mau, PhieuBep phieu)>;
VeBep& boVeBep();

// The text-mode rows of the ticket, from the print-language copy of the template.
QList<QList<DoanBep>> dungDongBep(const MauHoaDon& mau, const PhieuBep& phieu);

// The ticket's complete bytes: reset, three beeps when beep, content, dongCuoi feeds, cut.
QCoro::Task<QByteArray> bytesPhieuBep(MauHoaDon mau, PhieuBep phieu, bool beep);

}  // namespace mau_hoa_don
