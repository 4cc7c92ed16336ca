#pragma once
// The head-office notices dialog; the notices, their reading and the check that shows them are
// services/thong_bao_hq's.
#include <functional>

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QUrl>

#include "services/thong_bao_hq.h"

class QWidget;

namespace thong_bao {

using TaiAnhFn = std::function<QCoro::Task<QImage>(QUrl)>;

struct TuyChon {
  thong_bao_hq::MoFn mo;  // opens a link; by default moLink's browser
  TaiAnhFn taiAnh;        // loads a picture; by default over HTTP
};

// Shows the notices in one dialog that only "Close" ends; gives the ids to report as read:
// the acknowledged ones in the order of acknowledgement, then the rest in list order.
QCoro::Task<QList<qint64>> hienThongBao(QWidget* context, QList<ThongBao> notices, TuyChon tuyChon = {});

// The dialog for KiemThongBao::kiem over a screen: once that screen has gone (a context was given
// and no longer exists) nothing is shown and nothing counts as read.
thong_bao_hq::KiemThongBao::HienFn hienTren(QWidget* context, TuyChon tuyChon = {});

}  // namespace thong_bao
