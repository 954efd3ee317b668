/*
 * Shows the reason as an error message, or nothing when it is empty.
 */
#include "FailureReport.h"

#include "MessageService.h"

namespace forms {

void reportFailure(QWidget *parent, const QString &reason)
{
    if (!reason.isEmpty())
        widgets::MessageService::error(parent, reason);
}

} // namespace forms
