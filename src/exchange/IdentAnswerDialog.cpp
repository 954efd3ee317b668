/*
 * Runs the identification-answer load for the main window. The user picks a file,
 * IdentAnswerLoad::run does the work under a wait cursor, and its outcome decides which message is
 * shown and what is returned.
 */
#include "IdentAnswerDialog.h"

#include "FailureReport.h"
#include "IdentAnswerLoad.h"
#include "MessageService.h"

#include <QApplication>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace exchange {

bool IdentAnswerDialog::N26Click(QWidget *parent, db::TDM &dm, const QString &dataDir, int hospitalType)
{
    const QString file = MessageService::openFileName(parent, u"Открыть"_s, dataDir, QString::fromUtf16(kFilter));
    // When the file choice is cancelled nothing is loaded, so the result is false.
    if (file.isEmpty())
        return false;
    IdentAnswerLoad load(dm, dataDir);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const IdentAnswerLoad::Outcome outcome = load.run(file, hospitalType);
    QApplication::restoreOverrideCursor();
    // Only a load that stopped partway and a finished load return true; a foreign file or an empty
    // file returns false after its message.
    switch (outcome) {
    case IdentAnswerLoad::Outcome::ForeignFile:
        MessageService::show(parent, u"Ошибка"_s, load.message(), MessageService::Icon::Critical);
        return false;
    case IdentAnswerLoad::Outcome::EmptyFile:
        MessageService::warning(parent, load.message());
        return false;
    case IdentAnswerLoad::Outcome::Failed:
        forms::reportFailure(parent, load.message());
        // The rows before the failing one are written.
        return true;
    case IdentAnswerLoad::Outcome::Done:
        break;
    }
    MessageService::information(parent, load.message());
    return true;
}

} // namespace exchange
