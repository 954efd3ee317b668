#pragma once

#include "SqlError.h"
#include "TableCatalog.h"
#include "TranslatedStatement.h"

#include <QDate>

#include <optional>

namespace localsql {

// Turns a BDE local-SQL statement into SQLite text. Table references (bare, "double-quoted", with or
// without ".dbf", or a 'single-quoted path') go through the catalog and are aliased to the name
// written; "…" elsewhere is a string; [name] is a name; :name parameters are kept (lower-cased);
// ALTER TABLE is parsed for the engine instead.
// A string "dd.mm.yyyy" or a parameter is a date only where it meets one: in a comparison, BETWEEN,
// IN or assignment beside a date field, or as an operand of + or - (so "31.03.2010"-"01.03.2010"
// counts days). There a string becomes a day number, the form in which date fields reach SQLite, and a
// parameter is read through bde_date(); everywhere else both stay the text they are, so a date typed
// into a character field is stored as typed.
class DialectTranslator
{
public:
    static std::optional<TranslatedStatement> translate(const QString &text, TableCatalog &catalog,
                                                        SqlError *error);
    // A table filter ("detect='true'", "TERR='1137'", "(tip='1' or tip='3')", "SELECT=1"): an
    // expression over the fields of one record, with the same literals and functions as a statement.
    // Names of `fields` are always names there, even when SQL knows them as words (SELECT).
    static std::optional<TranslatedStatement> translateFilter(const QString &text, const TableColumns &fields,
                                                              SqlError *error);

    // "dd.mm.yyyy" (day and month may have one digit) -> the date; nullopt for anything else.
    static std::optional<QDate> parseDateText(QStringView text);
    // Shaped as such a date, whether or not the day exists ("31.02.2024" is).
    static bool isDateShaped(QStringView text);
    // The number a date is inside SQLite, and back.
    static qint64 dayNumber(const QDate &date) { return date.toJulianDay(); }
    static QDate dateFromDayNumber(qint64 day) { return QDate::fromJulianDay(day); }
};

} // namespace localsql
