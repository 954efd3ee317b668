#pragma once

#include "SqlError.h"
#include "TableColumn.h"

#include <QVariant>

struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace localsql {

// How field values cross into SQLite and back. Inside SQLite a D value is a day number (so dates
// compare and subtract as in BDE), an L value is the text 'true'/'false' compared without regard to
// case (so filters such as detect='True' hold), C values are trimmed text ('' when blank) and blank
// numbers and dates are NULL.
class SqlValues
{
public:
    // The column type in the table declaration SQLite sees.
    static QString declaredType(const TableColumn &column);
    // "CREATE TABLE x(…)" for sqlite3_declare_vtab.
    static QByteArray tableDeclaration(const TableColumns &columns);
    // Result of a column read: `value` as the engine gave it for a field of that type.
    static void setResult(sqlite3_context *context, const QVariant &value, char type);
    // A value SQLite hands over for a field, converted for the engine (a text "dd.mm.yyyy" for a date
    // field, "12,5" for a numeric one); a text that is no number for a numeric field or no date for a date
    // field is an error naming the field.
    static QVariant toField(sqlite3_value *value, const TableColumn &column, SqlError *error);
    // Binds a statement parameter; a QDate becomes a day number, a text stays text.
    static int bind(sqlite3_stmt *statement, int index, const QVariant &value);
};

} // namespace localsql
