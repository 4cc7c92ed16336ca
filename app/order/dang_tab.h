#pragma once
// The form of the product-group tab bar as a function of the tabs' widths and the width of its
// place: one row, a wrapped block of two rows, or two scrolled rows broken near the middle.
#include <QList>

namespace dang_tab {

// A tab's width: its label's width + 46.
inline constexpr double kDemTab = 46;
// What the bar keeps free of the width it is given.
inline constexpr double kLe = 12;

enum class Dang { motHang, boc, haiHangCuon };
struct KetQua {
  Dang dang = Dang::motHang;
  int hangDau = 0;  // tabs on the first row of the scrolled form (else 0)
};

// rong: the tabs' widths in order; W: the width of the bar's place.
KetQua chon(const QList<double>& rong, double W);

}  // namespace dang_tab
