#pragma once

#include <QString>

class QWidget;

namespace forms {

// Tells the user why an operation on the data failed. An empty reason means a record rule refused the
// operation and has already said why, so nothing more is shown.
void reportFailure(QWidget *parent, const QString &reason);

} // namespace forms
