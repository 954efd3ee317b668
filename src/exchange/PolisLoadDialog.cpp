/*
 * Replaces the insured-persons base. One file chooser is shown per insurer from
 * PolisBaseLoad::insurers, then PolisBaseLoad::run works under the waiting window, and TData
 * reopens the base whether or not the load succeeded.
 */
#include "PolisLoadDialog.h"

#include "DataSet.h"
#include "FailureReport.h"
#include "MessageService.h"
#include "PolisBaseLoad.h"
#include "TData.h"
#include "TfmTmp.h"

#include <QApplication>
#include <QMap>

using widgets::MessageService;

namespace exchange {

bool PolisLoadDialog::N23Click(QWidget *parent, db::TData &data)
{
    // Keyed by insurer code; an insurer whose chooser was cancelled is left out, and when none was
    // chosen nothing is closed or loaded.
    QMap<QString, QString> chosen;
    for (const PolisInsurer &insurer : PolisBaseLoad::insurers()) {
        const QString file = MessageService::openFileName(parent, insurer.title, data.dataDir(), insurer.filter);
        if (!file.isEmpty())
            chosen.insert(insurer.code, file);
    }
    if (chosen.isEmpty())
        return false;

    TfmTmp wait(parent);
    wait.showCentred();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The program's own reader of the base lets go of the old files; it reads whichever base is in place afterwards.
    data.dataSet(QStringLiteral("Polis"))->close();
    PolisBaseLoad load(data.baseDirectory(QStringLiteral("polis.dbf")));
    const bool loaded = load.run(chosen, [&wait](const QString &text) { wait.setStep(text); });
    const bool reopened = data.reopenInsuredBase();
    QApplication::restoreOverrideCursor();
    wait.close();
    // A load failure is reported ahead of a reopen failure, so at most one message appears; the
    // return value depends on the load alone.
    if (!loaded)
        forms::reportFailure(parent, load.errorString());
    else if (!reopened)
        forms::reportFailure(parent, data.errorString());
    return loaded;
}

} // namespace exchange
