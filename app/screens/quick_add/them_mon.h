#pragma once
// The quick-add product form: creates a product or a service on the back end and writes it into
// the local catalog tables at once, so that it sells before the next download. It stands in the
// quick-add frame (mbh_them.h) after the catalog options have loaded.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "order/tuy_chon.h"

class QWidget;

namespace mbh_them {

// Opens the form ("Add service" or "Add product"); the name of the last item saved (also after
// "Save & add another", whichever way the dialog is closed), or none when nothing was saved.
// mayIn: the kitchen printers' names; nhom: the category to pick at the start (ignoring case).
QCoro::Task<std::optional<QString>> themMonMbh(QWidget* context, bool dichVu, QStringList mayIn,
                                               std::optional<QString> nhom);
// The form itself, for the loader.
QWidget* taoFormMon(const TuyChon& tuyChon, bool dichVu, const QStringList& mayIn, const std::optional<QString>& nhom);

}  // namespace mbh_them
