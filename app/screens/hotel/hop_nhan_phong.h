#pragma once
// The check-in dialog: the form of the main guest, document, guests, deposit and note beside the
// live estimate, over the check-in state of hotel/nhan_phong. It closes with the new stay id
// (qint64) after a successful check-in, with none otherwise; a tap outside or the back key
// closes it only while nothing has been typed and no request is under way.
#include <optional>

#include <QWidget>

#include "hotel/so_do_phong.h"

class NhanPhong;
class PosApi;
namespace mo_nhanh {
class LopHop;
}

// The dialog's content for mo_nhanh::hopThoai (the layer it is shown in).
QWidget* hopNhanPhong(PosApi& api, const OPhong& phong, std::optional<qint64> lineId, bool ep, mo_nhanh::LopHop* lop);
// The state behind a dialog made by hopNhanPhong (for the tests).
NhanPhong* trangThaiNhanPhong(QWidget* dialog);
