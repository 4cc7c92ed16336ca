#pragma once
// A kitchen or cancellation ticket (the record PhieuBepIn of the print code) composed by the
// kitchen template: as rows of styled pieces in text mode, and as the complete ESC/POS bytes for
// the kitchen printer in the template's mode (text rows, or the graphic ticket of
// print/phieu_bep_anh).
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "print/dong_in.h"
#include "print/mau_hoa_don.h"
#include "print/phieu_bep_anh.h"

namespace mau_hoa_don {

// The text-mode rows of the ticket, from the print-language copy of the template.
QList<QList<DoanBep>> dungDongBep(const MauHoaDon& mau, const PhieuBepIn& phieu);

// The ticket's complete bytes: reset, three beeps when beep, content, dongCuoi feeds, cut; the
// content is the text rows, or the raster of the graphic ticket when the template prints images.
QCoro::Task<QByteArray> bytesPhieuBep(MauHoaDon mau, PhieuBepIn phieu, bool beep);

}  // namespace mau_hoa_don
