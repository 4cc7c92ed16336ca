#pragma once
// The template preview's choices, UI-free: which view shows a template, the paper in print
// dots, the character size of the text views, the scale of the drawn views and the sample
// kitchen ticket.
#include <optional>

#include "print/mau_hoa_don.h"
#include "print/phieu_bep_anh.h"

namespace xem_truoc_mau {

enum class Kieu {
  chuHd,   // a bill's text lines
  chuBep,  // a kitchen ticket's text rows
  anh,     // the graphic document on a roll
  trang,   // A4 / A5 pages, whatever the print mode
};

Kieu kieu(const MauHoaDon& mau);
// Paper width in dots (the template's printed width) and, on pages, the page height.
int rongGiay(const MauHoaDon& mau);
std::optional<int> caoGiay(const MauHoaDon& mau);
// The character size of a text view w wide for soCot characters: (w - 60) / (soCot x 0.61),
// within 7 and 12.5.
double coKyTu(double w, int soCot);
// The width of a text line of soCot characters at that size.
inline double rongDong(double co, int soCot) { return soCot * co * 0.61; }
// The scale of a drawn view w wide for paper W dots wide: (w - 40) / W, never above 1 (nor below 0.05).
double tyLe(double w, double W);
// The kitchen ticket every preview shows.
PhieuBepIn phieuMau();

}  // namespace xem_truoc_mau
