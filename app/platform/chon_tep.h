#pragma once
// Asks the user for a file. The dialog itself belongs to the user interface, which installs it
// at start-up (a Qt file dialog, awaited on the UI loop); tests install their own. Without one
// installed the answer is none.
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

namespace chon_tep {

// title: the dialog's title; filter: Qt's name filter ("Image (*.png *.jpg)"). The full path
// of the chosen file, or none when the user cancels or no dialog can be shown.
using Fn = std::function<QCoro::Task<std::optional<QString>>(QString title, QString filter)>;

// The dialog in force (empty until the user interface installs one).
Fn& hop();
QCoro::Task<std::optional<QString>> chon(QString title, QString filter);

}  // namespace chon_tep
