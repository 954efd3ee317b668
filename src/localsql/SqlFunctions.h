#pragma once

struct sqlite3;

namespace localsql {

// The BDE functions on a connection: Upper/Lower over every alphabet (SQLite's own know only ASCII),
// a case-sensitive LIKE as BDE has it, and bde_cast behind CAST.
class SqlFunctions
{
public:
    static int install(sqlite3 *db);
};

} // namespace localsql
