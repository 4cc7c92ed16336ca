#pragma once
// The further icon glyphs of the room bill panel and its dialogs (Material Icons code points).
#include "screens/kit/bieu_tuong.h"

namespace bieu_tuong_phong {

using bieu_tuong::Ma;
inline constexpr Ma cong = Ma(0xe145);         // add
inline constexpr Ma tru = Ma(0xe15b);          // remove
inline constexpr Ma thungRac = Ma(0xe872);     // delete
inline constexpr Ma sua = Ma(0xe3c9);          // edit
inline constexpr Ma ghiChu = Ma(0xe8d2);       // subject: lines of text
inline constexpr Ma doiCho = Ma(0xe8d4);       // swap_horiz
inline constexpr Ma dongHo = Ma(0xe8b5);       // schedule
inline constexpr Ma thongTin = Ma(0xe88e);     // info
inline constexpr Ma bep = Ma(0xeb47);          // kitchen
inline constexpr Ma phucVu = Ma(0xeb49);       // room_service
inline constexpr Ma nhanGiam = Ma(0xe54e);     // local_offer: a price tag
inline constexpr Ma tienMat = Ma(0xef63);      // payments
inline constexpr Ma khachSan = Ma(0xe53a);     // hotel
inline constexpr Ma themNguoi = Ma(0xe7fe);    // person_add
inline constexpr Ma congTy = Ma(0xe0af);       // business
inline constexpr Ma dangXuat = Ma(0xe9ba);     // logout
inline constexpr Ma mayIn = Ma(0xe8ad);       // print
inline constexpr Ma hopDanh = Ma(0xe834);      // check_box
inline constexpr Ma hopTrong = Ma(0xe835);     // check_box_outline_blank

}  // namespace bieu_tuong_phong
