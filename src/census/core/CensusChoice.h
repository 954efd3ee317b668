#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace db {
class DataFile;
class TData;
} // namespace db

namespace census {

// What the census opening dialog offers and remembers: the active departments, and the department and day chosen
// last time (settings store, section "ToDay").
struct CensusChoice
{
    struct Department
    {
        int tip = 0;
        QString name;
    };

    QString department = QStringLiteral("0"); // TIP as text; "0" when none was chosen yet
    QDate day;

    // The active departments (DETECT true) in TIP order, names trimmed.
    static QList<Department> departments(db::TData &data);
    // The remembered choice; the day is today when none is remembered.
    static CensusChoice remembered(db::DataFile &store);
    // False with `error` when the store cannot be written.
    static bool remember(db::DataFile &store, const CensusChoice &choice, QString *error);
};

} // namespace census
