#pragma once
// The return slip: plain text lines of the record of one customer return, 42 characters wide
// (32 on a 58 mm roll), sent as a fixed document to the bill printer. UI-free: the lines and
// their bytes; the sales screen prints them.
#include <QByteArray>
#include <QList>
#include <QString>

#include "base/doc_json.h"
#include "print/dong_in.h"
#include "print/mau_hoa_don.h"
#include "services/cai_dat_quan.h"

namespace phieu_tra {

// 32 when the store's "sell_paper" begins with "58", else 42.
int rong(const CaiDatQuan& caiDat);
// label, blanks, value, the value ending at column w; at least one blank (a value too long
// pushes the line past w).
QString canh(const QString& label, const QString& value, int w);
// The slip's first line: the text of the template's line keyed "store", or the signed-in
// store's name when the template has no such line.
QString tenQuan(const MauHoaDon& mau, const QString& tenPhien);
// The lines of a return record ("so", "goc", "ngay", "tien", "hoan_tien", "ly_do", "dong" with
// "ten", "sl", "gia" and the line's refund "tien"; absent texts are ""), bold where the slip is
// bold. A line whose "sl" x "gia" is not its refund at the currency's decimals has its refund
// on a line of its own under it.
QList<DongIn> dong(const Json& ketQua, int w, const QString& tenQuan);
// The slip's bytes: the lines, the template's feed lines, w columns, nothing else.
QByteArray bytes(const Json& ketQua, const CaiDatQuan& caiDat, const MauHoaDon& mau, const QString& tenPhien);

}  // namespace phieu_tra
