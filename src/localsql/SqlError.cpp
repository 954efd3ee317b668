/*
 * Joins message, a 1-based position (offset 4 shows as 5) and, on its own line, the statement.
 */
#include "SqlError.h"

namespace localsql {

QString SqlError::toString() const
{
    QString text = message;
    if (position >= 0)
        text += QStringLiteral(" (позиция %1)").arg(position + 1);
    if (!statement.isEmpty())
        text += QStringLiteral("\n") + statement;
    return text;
}

} // namespace localsql
