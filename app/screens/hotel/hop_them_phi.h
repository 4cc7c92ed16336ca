#pragma once
// The add-service dialog of the room bill panel: products of the store's catalog tapped into
// chosen lines with quantities and kitchen notes, or one typed "other charge" line. It posts
// nothing; it closes with true after writing its result into ra.
#include <memory>

#include <QWidget>

#include "hotel/them_phi.h"

QWidget* hopThemPhi(QList<MonDichVu> dsMon, std::shared_ptr<KetQuaThemPhi> ra);
// The dialog holds chosen lines or typed text (a tap outside must not close it then).
bool hopThemPhiCoNhap(QWidget* hop);
