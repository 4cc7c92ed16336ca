#include "platform/trinh_duyet.h"

#include <QProcess>
#include <QString>

namespace trinh_duyet {

void mo(const std::string& address) {
  QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(address)});
}

}  // namespace trinh_duyet
