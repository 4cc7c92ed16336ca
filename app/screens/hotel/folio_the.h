#pragma once
// The cards of the room bill panel: guest, note, rate switch, charges (with the failed-kitchen
// badge), totals, running-charge note and the balance tile. Each draws one folio and starts the
// panel's actions through the callbacks it is given.
#include <functional>

#include <QWidget>

#include "hotel/folio.h"

namespace folio_the {

struct HanhDong {
  std::function<void()> suaGhiChu, nhanSom, xuLyBepLoi;
  std::function<void(PhiPhong)> huyPhi, chuyenPhi;
};

// A rounded card (radius 16) on the panel colour with the line colour as border.
QWidget* the(QWidget* noiDung, std::function<QColor()> nen = {}, std::function<QColor()> vien = {});
QWidget* theKhach(const Folio& f);
// None when the stay has left and has no note.
QWidget* theGhiChu(const Folio& f, const HanhDong& h);
// None without a rate switch.
QWidget* theDoiSang(const Folio& f);
QWidget* theChiPhi(const Folio& f, const QList<MonBepPhong>& bepLoi, const HanhDong& h);
QWidget* theTongKet(const Folio& f);
QWidget* oConLai(const Folio& f);
// "Kitchen print failed" ("... not confirmed" when a printer took the ticket unconfirmed), tapped
// to handle the stay's failed items.
QWidget* nhanBepLoi(std::function<void()> bam, bool khongRo);

}  // namespace folio_the
