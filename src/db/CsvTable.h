#pragma once

#include "DbfField.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// A demo source: a UTF-8 CSV whose first line names the fields with their dBase types
// ("KOD:N:4:0,NAIM:C:60") and whose other lines are the rows.
struct CsvTable
{
    QList<xbase::DbfField> fields;
    QList<QStringList> rows;

    static QList<QStringList> parseCsv(const QString &text);
    // False with `error` naming the line when the header or a row is malformed.
    static bool parse(const QString &text, CsvTable *table, QString *error);
};

} // namespace db
