#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace dataset {
class Query;
}

namespace sheet {

// The dates a new treatment leave of a sheet may take: from the end of the last leave (or the admission, when
// later) to the end of the sheet (or the discharge, when earlier). A date not entered does not bound.
struct LeaveBounds
{
    QDate low;
    QDate high;
};
LeaveBounds leaveBounds(const QDate &lastLeaveEnd, const QDate &admission, const QDate &sheetEnd,
                        const QDate &discharge);

// The leaves of sheet `number` of stay `id`, read into the cached query `leaves` of the data directory.
bool openLeaves(dataset::Query &leaves, const QString &dataDir, const QVariant &id, int number);

// The leaves as the cached query holds them replace those stored for the sheet; false with `error`.
bool writeBackLeaves(dataset::Query &leaves, const QString &dataDir, const QVariant &id, int number, QString *error);

} // namespace sheet
