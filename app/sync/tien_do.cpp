/*
 * Turns the state of a catalog download into a status line and a percentage, and publishes it
 * through one shared notifier. Finishing sets the last stage there, then a timer clears it.
 */
#include "sync/tien_do.h"

#include <QPointer>
#include <QTimer>
#include <cmath>

#include "i18n/ngon_ngu.h"

using ngon_ngu::tr;

QString TienDoThucDon::moTa() const {
  switch (chang) {
    case ChangTai::batDau:
      return tr("Contacting the server…");
    case ChangTai::taiDanhMuc: {
      // The byte count appears only while the total is unknown and something has arrived.
      if (tong > 0 || daXong <= 0) return tr("Downloading the product list…");
      const double mb = daXong / 1048576.0;
      // Under 0.1 MB the size is in KB: 51200 bytes give "50 KB".
      const QString size = mb >= 0.1 ? QString::number(mb, 'f', 1) + " MB"
                                     : QString::number(qRound64(daXong / 1024.0)) + " KB";
      return tr("Downloading the product list…") + " " + size;
    }
    case ChangTai::ghiVaoMay:
      if (tong < 1) return tr("Saving the product list…");
      return tr("Saving {0} of {1} items…", {daXong, tong});
    case ChangTai::taiAnh:
      if (tong < 1) return tr("Downloading photos…");
      return tr("Photos {0} of {1}…", {daXong, tong});
    case ChangTai::xong:
      return tr("Done");
  }
  return QString();
}

int TienDoThucDon::phanTram() const {
  // Must come first: this stage's index, 4, is past the end of kWeight.
  if (chang == ChangTai::xong) return 100;
  static constexpr double kWeight[] = {0, 0.2, 0.2, 0.6};
  const int idx = static_cast<int>(chang);
  double before = 0;
  for (int i = 0; i < idx; ++i) before += kWeight[i];
  double fraction = tong < 1 ? 0 : std::clamp(double(daXong) / double(tong), 0.0, 1.0);
  // Saving 500 of 1000 items gives 100 * (0.2 + 0.2 * 0.5) = 30.
  const double value = 100 * (before + kWeight[idx] * fraction);
  return std::clamp(int(std::round(value)), 0, 100);  // std::round rounds half away from zero
}

namespace tien_do {

TienDoNotifier& tienDoThucDon() {
  static TienDoNotifier* n = new TienDoNotifier;
  return *n;
}

void xongTienDo(int ms) {
  static QPointer<QTimer> timer;
  TienDoNotifier& n = tienDoThucDon();
  n.setValue(TienDoThucDon{ChangTai::xong, 0, 0});
  // Created and connected once, so repeated calls don't stack handlers.
  if (!timer) {
    timer = new QTimer(&n);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, &n, [] {
      TienDoNotifier& t = tienDoThucDon();
      // A download begun during the wait keeps its progress.
      if (t.value() && t.value()->chang == ChangTai::xong) t.setValue(std::nullopt);
    });
  }
  timer->start(ms);
}

}  // namespace tien_do
