#pragma once
// The two equipment dialogs of the till: "Peripherals setting" (the pole display's COM port,
// tested and saved) and "Printer sharing" (shows, starts and stops the printer-sharing relay and
// whether it starts by itself). Each routine finishes when its dialog closes.
#include <functional>

#include <QCoro/QCoroTask>
#include <QStringList>

class ChiaMayIn;
class QWidget;

namespace mbh_thiet_bi {

// The serial ports offered; ManHinhGia::dsCong unless given.
using DsCongFn = std::function<QStringList()>;

QCoro::Task<> thietBiNgoaiMbh(QWidget* context, DsCongFn dsCong = {});
// chia: the relay shown (ChiaMayIn::chung() unless given).
QCoro::Task<> chiaMayInMbh(QWidget* context, ChiaMayIn* chia = nullptr);

}  // namespace mbh_thiet_bi
