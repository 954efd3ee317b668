#pragma once

#include <QString>

struct sqlite3;

namespace localsql {

// The BDE functions on a connection: Upper/Lower over every alphabet (SQLite's own know only ASCII),
// a case-sensitive LIKE as BDE has it, bde_cast behind CAST and bde_date for a parameter that meets a date.
class SqlFunctions
{
public:
    static int install(sqlite3 *db);
    // What upper() makes of a text in a statement; a pattern compared with upper(field) is raised by it too.
    static QString upper(const QString &text);
};

} // namespace localsql
