#pragma once
// The booking dialogs over the states of hotel/dat_phong: the booking list (closes with true
// when a booking was changed or created), the booking detail with the group check-in (closes
// with true when something was saved, or while a write still runs) and the new booking with its
// live estimate (closes with the new booking id).
#include <functional>

#include <QString>
#include <QWidget>

class PosApi;
class HopDanhSachDonState;
class HopChiTietDonState;
class HopTaoDonState;
namespace mo_nhanh {
class LopHop;
}

QWidget* hopDanhSachDon(PosApi& api, const QString& loc, std::function<void(QString)> moWebQuanLy, mo_nhanh::LopHop* lop);
QWidget* hopChiTietDon(PosApi& api, qint64 donId, mo_nhanh::LopHop* lop);
QWidget* hopTaoDon(PosApi& api, mo_nhanh::LopHop* lop);

// The states behind the dialogs (for the tests).
HopDanhSachDonState* trangThaiDanhSachDon(QWidget* dialog);
HopChiTietDonState* trangThaiChiTietDon(QWidget* dialog);
HopTaoDonState* trangThaiTaoDon(QWidget* dialog);
