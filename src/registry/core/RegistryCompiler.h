#pragma once

#include "RegistryRequest.h"

#include <QList>
#include <QString>

#include <functional>

namespace db {
class TData;
}
namespace spreadsheet {
class Sheet;
}

namespace registry {

// Fills the registry sheet for a period and a payer: the heading, one row a stay, the borders, the totals with
// the bed days as a live formula of the sheet, and the signature lines. It reads the data directory through
// shared statements and writes nothing there; the window and the command-line companion both run it.
class RegistryCompiler
{
public:
    enum class Outcome { Compiled, NoData, Failed };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        int stays = 0;
        QString error; // why it failed; the sheet keeps what was written until then
    };
    // Percent of the stays written, after each one.
    using Progress = std::function<void(int percent)>;

    explicit RegistryCompiler(db::TData &data) : m_data(data) {}

    // Compiles into a sheet set up by RegistryTemplate, which may hold an earlier registry.
    Result compile(const RegistryRequest &request, spreadsheet::Sheet &sheet, const Progress &progress = {});

    // Where a statement runs.
    enum class Directory { Reference, Data, Institutions };
    struct Statement
    {
        Directory directory;
        QString text; // local SQL, dates in the short format
    };
    // Every statement a compilation runs, in this order: the document kinds, the bed profiles, the standards of
    // care, the institutions, and last the selection of the stays.
    static QList<Statement> statements(const RegistryRequest &request);
    static QString selectionStatement(const RegistryRequest &request);
    QString directory(Directory directory) const;
    static QString noDataMessage();
    // The name of a workbook the user typed, with the workbook's extension when it has none.
    static QString workbookFileName(const QString &typed);

private:
    db::TData &m_data;
};

} // namespace registry
