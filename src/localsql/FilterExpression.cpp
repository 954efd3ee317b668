/*
 * Compiles a filter into the single SQLite statement "SELECT (expr) FROM temp.r" inside a private
 * in-memory database, where temp.r is a virtual table of exactly one row whose columns read the
 * record being tested. compile() translates the text, opens the database, installs the shared
 * functions, registers the "record" module with the private object as its client data, creates the
 * table and prepares the statement. matches() points m_values at the caller's list, steps once and
 * clears the pointer again, so the callbacks read values only during that call.
 */
#include "FilterExpression.h"

#include "DialectTranslator.h"
#include "SqlFunctions.h"
#include "SqlValues.h"

#include <sqlite3.h>

namespace localsql {

namespace {

// A one-row virtual table whose row is the record being tested.
struct RecordVtab
{
    // base must stay the first member: SQLite hands back a pointer to base, and recordDisconnect
    // casts that pointer straight to RecordVtab.
    sqlite3_vtab base{};
    FilterExpressionPrivate *owner = nullptr;
};

struct RecordCursor
{
    // base must stay first for the same reason, since recordClose and the other callbacks cast the
    // pointer SQLite passes them to RecordCursor.
    sqlite3_vtab_cursor base{};
    bool eof = false;
};

} // namespace

// State shared between compile(), matches() and the virtual-table callbacks, which reach it
// through RecordVtab::owner; reset() finalizes the statement before it closes the database.
class FilterExpressionPrivate
{
public:
    ~FilterExpressionPrivate() { reset(); }

    void reset()
    {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        if (m_db)
            sqlite3_close_v2(m_db);
        m_stmt = nullptr;
        m_db = nullptr;
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    TableColumns m_fields;
    const QVariantList *m_values = nullptr;
    SqlError m_error;
    bool m_empty = true;
};

namespace {

// The table's columns are declared from m_fields in their order, which is what lets recordColumn
// use a column number as an index into m_values.
int recordConnect(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **)
{
    auto *owner = static_cast<FilterExpressionPrivate *>(aux);
    if (const int rc = sqlite3_declare_vtab(db, SqlValues::tableDeclaration(owner->m_fields).constData());
        rc != SQLITE_OK)
        return rc;
    auto *vtab = new RecordVtab;
    vtab->owner = owner;
    *out = &vtab->base;
    return SQLITE_OK;
}

int recordDisconnect(sqlite3_vtab *v)
{
    delete reinterpret_cast<RecordVtab *>(v);
    return SQLITE_OK;
}

int recordBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    info->estimatedCost = 1;
    info->estimatedRows = 1;
    return SQLITE_OK;
}

int recordOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    *out = &(new RecordCursor)->base;
    return SQLITE_OK;
}

int recordClose(sqlite3_vtab_cursor *c)
{
    delete reinterpret_cast<RecordCursor *>(c);
    return SQLITE_OK;
}

// Each run of the statement starts again at the only row; recordNext then ends it, so a scan
// yields exactly one row.
int recordFilter(sqlite3_vtab_cursor *c, int, const char *, int, sqlite3_value **)
{
    reinterpret_cast<RecordCursor *>(c)->eof = false;
    return SQLITE_OK;
}

int recordNext(sqlite3_vtab_cursor *c)
{
    reinterpret_cast<RecordCursor *>(c)->eof = true;
    return SQLITE_OK;
}

int recordEof(sqlite3_vtab_cursor *c)
{
    return reinterpret_cast<RecordCursor *>(c)->eof;
}

// QList::value gives a null QVariant for an index past the end, so a values list shorter than the
// fields reads the missing fields as blank.
int recordColumn(sqlite3_vtab_cursor *c, sqlite3_context *context, int column)
{
    const FilterExpressionPrivate *owner = reinterpret_cast<RecordVtab *>(c->pVtab)->owner;
    const QVariant value = owner->m_values ? owner->m_values->value(column) : QVariant();
    SqlValues::setResult(context, value, owner->m_fields[column].type);
    return SQLITE_OK;
}

int recordRowid(sqlite3_vtab_cursor *, sqlite3_int64 *rowid)
{
    *rowid = 1;
    return SQLITE_OK;
}

sqlite3_module makeRecordModule()
{
    sqlite3_module m{};
    m.xCreate = recordConnect;
    m.xConnect = recordConnect;
    m.xBestIndex = recordBestIndex;
    m.xDisconnect = recordDisconnect;
    m.xDestroy = recordDisconnect;
    m.xOpen = recordOpen;
    m.xClose = recordClose;
    m.xFilter = recordFilter;
    m.xNext = recordNext;
    m.xEof = recordEof;
    m.xColumn = recordColumn;
    m.xRowid = recordRowid;
    return m;
}

// SQLite keeps a pointer to the module for as long as it stays registered, so the module lives in
// static storage rather than on the stack of compile().
const sqlite3_module recordModule = makeRecordModule();

} // namespace

FilterExpression::FilterExpression() : d(std::make_unique<FilterExpressionPrivate>()) {}
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression &&) noexcept = default;
FilterExpression &FilterExpression::operator=(FilterExpression &&) noexcept = default;

bool FilterExpression::compile(const QString &text, const TableColumns &fields)
{
    d->reset();
    d->m_error = {};
    d->m_fields = fields;
    d->m_empty = text.trimmed().isEmpty();
    if (d->m_empty)
        return true;

    SqlError error;
    const auto translated = DialectTranslator::translateFilter(text, fields, &error);
    if (!translated) {
        d->m_error = error;
        return false;
    }
    // The filter's text follows a known prefix so that error offsets map back to the filter.
    const QString prefix = QStringLiteral("SELECT (");
    const QByteArray sql = (prefix + translated->sql + QStringLiteral("\n) FROM temp.r")).toUtf8();
    auto fail = [&](SqlErrorCode code) {
        // The message and the offset are read before reset() closes the database they come from.
        const int position = translated->sourcePositionAtByte(sql, sqlite3_error_offset(d->m_db), int(prefix.size()));
        d->m_error = SqlError{code, QString::fromUtf8(sqlite3_errmsg(d->m_db)), text, position};
        d->reset();
        return false;
    };
    sqlite3_open_v2(":memory:", &d->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (SqlFunctions::install(d->m_db) != SQLITE_OK
        || sqlite3_create_module_v2(d->m_db, "record", &recordModule, d.get(), nullptr) != SQLITE_OK
        || sqlite3_exec(d->m_db, "CREATE VIRTUAL TABLE temp.r USING record", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(SqlErrorCode::Engine);
    // A failure here is in the filter itself, such as a name that is not one of the fields, and is
    // reported as Syntax.
    if (sqlite3_prepare_v2(d->m_db, sql.constData(), int(sql.size()), &d->m_stmt, nullptr) != SQLITE_OK)
        return fail(SqlErrorCode::Syntax);
    return true;
}

const SqlError &FilterExpression::error() const
{
    return d->m_error;
}

bool FilterExpression::isEmpty() const
{
    return d->m_empty;
}

bool FilterExpression::matches(const QVariantList &values) const
{
    if (d->m_empty)
        return true;
    if (!d->m_stmt)
        return false;
    d->m_values = &values;
    // Resetting first lets recordFilter restart the single row even if an earlier step stopped
    // partway.
    sqlite3_reset(d->m_stmt);
    bool result = false;
    // A NULL result is false: "tip>1" with tip blank yields NULL, so the record is rejected; a
    // comparison that holds yields 1.
    if (sqlite3_step(d->m_stmt) == SQLITE_ROW && sqlite3_column_type(d->m_stmt, 0) != SQLITE_NULL)
        result = sqlite3_column_int64(d->m_stmt, 0) != 0;
    sqlite3_reset(d->m_stmt);
    // The pointer is cleared so no later callback can read a list that the caller may already have
    // destroyed.
    d->m_values = nullptr;
    return result;
}

} // namespace localsql
