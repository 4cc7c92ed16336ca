#pragma once
// The dialogs of the folio edits, for mo_nhanh::hopThoai: payment, discount, note and early
// check-in surcharge. Their states are hotel/folio_sua; the panel posts what they close with.
#include <optional>

#include <QWidget>

#include "hotel/so_do_phong.h"

// Each closes with its result as JSON text, or none.
QWidget* hopThuTien(QList<PhuongThuc> dsPhuongThuc, std::optional<double> soGoiY);
QWidget* hopGiamGia(Folio folio);
QWidget* hopNhanSom(Folio folio);
// Closes with the new note (text), or none.
QWidget* hopGhiChu(QString ghiChu);
