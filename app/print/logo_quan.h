#pragma once
// The store logo kept once for the store ("logo_quan") against the logo carried by the bill
// template in use ("mau_hoa_don"): which of the two wins when the sales screen loads its
// configuration. Pure: texts in, what to keep and what to store out.
#include <optional>

#include <QString>

namespace logo_quan {

struct KetQua {
  std::optional<QString> mau;    // the template text to use (changed only when the logo moved into it)
  std::optional<QString> luuLogo;  // store this under "logo_quan"
  bool luuMau = false;           // store mau under "mau_hoa_don"
};

// mau: the stored template text (none: the default template); logoQuan: the stored store logo
// (none when absent).
//  - absent: a template logo that is not empty is stored as the store logo;
//  - differs from the template's logo: it becomes the template's logo, the template's "logo"
//    line is shown exactly when it is not empty, and the template is stored;
//  - the same: nothing.
// A logo out of AnhLogo's bounds is left where it is: never put into the template, never stored
// as the store logo.
KetQua apDung(const std::optional<QString>& mau, const std::optional<QString>& logoQuan);

}  // namespace logo_quan
