#pragma once

#include "DbfField.h"
#include "DbfTable.h"
#include "XbaseResult.h"

#include <QString>

namespace xbase {

// What a user reads when the engine refuses: one Russian sentence naming the file and what is wrong,
// then the engine's own text as detail. Every layer that hands an engine error upwards uses this, so a
// statistician never meets a bare technical message.
QString userErrorText(XbaseErrorCode code, const QString &file, const QString &detail);
QString userErrorText(const XbaseError &error, const QString &file);

// A stored value the field cannot give (letters in a number, a day that does not exist), as a report names it:
// "поле OUT_STAC «20240231» — такой даты нет".
QString unreadableValueText(const DbfField &field, QByteArrayView raw);

// What a user reads of a repair: one Russian sentence naming the table by its file name.
QString repairText(const DbfRepair &repair);

} // namespace xbase
