#pragma once

#include "ZipWriter.h"

#include <QDate>
#include <QString>

namespace db {
class TData;
}

namespace exchange {

// Which stays go by their identification with the fund.
enum class IdentificationFilter {
    All,           // "Выгружать всех"
    Identified,    // "Только идентифицированных"
    NotIdentified, // "Только неидентифицированных"
};

// What one export for the fund is asked to do, gathered on the caller's thread so that the job itself
// touches no data module.
struct FundExportRequest
{
    enum class Insurers {
        All,         // no restriction
        OutOfRegion, // patients insured outside the home territory
        One,         // the home-territory insurer named by insurerName
    };

    QString dataDir;
    QString companyFile; // company.dbf of the external bases
    // PATH of the Init.dbf row "lpu", null when there is no such row.
    QString institutionCode;
    QDate from;
    QDate to;
    IdentificationFilter identification = IdentificationFilter::All;
    Insurers insurers = Insurers::All;
    QString insurerName; // COMPANY as the insurer list shows it
    qint64 partSize = archive::ZipWriter::FundPartSize;

    // The directories and the institution code as the data module knows them; the rest stays as given.
    static FundExportRequest forData(db::TData &data);
};

} // namespace exchange
