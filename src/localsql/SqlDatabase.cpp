/*
 * Runs one local-SQL statement at a time over a private in-memory SQLite database, in which each
 * table the statement names becomes a temporary virtual table of the "dbf" module.
 * SqlDatabasePrivate is the TableCatalog the translator calls back: locate() turns a written name
 * into a file in m_directory, and attach() creates a uniquely named virtual table over that file
 * and records its name. run() translates the statement, then either applies ALTER TABLE directly
 * to the file or prepares, binds and steps the SQLite statement. After a failed translation, and
 * after the statement has run, detachAll() drops the tables again. Result column types come from
 * declared types, then the translator's date mask, then the first non-null value.
 */
#include "SqlDatabase.h"

#include "DbfModule.h"
#include "DialectTranslator.h"
#include "SqlFunctions.h"
#include "SqlValues.h"
#include "TableCatalog.h"

#include <DbfTable.h>
#include <XbaseErrorText.h>
#include <FileNames.h>

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace localsql {

class SqlDatabasePrivate : public TableCatalog
{
public:
    // The functions are installed and the module is created once, for the whole life of the
    // database.
    SqlDatabasePrivate()
    {
        sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        SqlFunctions::install(m_db);
        m_module = std::make_unique<DbfModule>(m_db);
    }

    // The virtual tables are dropped while their module still exists, and the database is closed
    // last.
    ~SqlDatabasePrivate() override
    {
        detachAll();
        m_module.reset();
        sqlite3_close_v2(m_db);
    }

    // A bare name gets ".dbf" added and is looked up under m_directory, so "Spr" becomes
    // "Spr.dbf". A written path keeps its own name. A failed lookup leaves the statement empty and
    // the position at -1; run() fills in the statement.
    std::optional<QString> locate(const QString &written, bool isPath, SqlError *error) override
    {
        QString name = xbase::FileNames::normalize(written.trimmed());
        if (!isPath && !name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
            name += QStringLiteral(".dbf");
        const QString path = xbase::FileNames::resolve(QDir(m_directory).filePath(name));
        if (QFileInfo(path).isFile())
            return path;
        *error = SqlError{SqlErrorCode::UnknownTable,
                          QStringLiteral("Таблица «%1» не найдена в каталоге «%2»")
                              .arg(QFileInfo(name).fileName(),
                                   QDir::toNativeSeparators(QFileInfo(QDir(m_directory).filePath(name)).absolutePath())),
                          {},
                          -1};
        return std::nullopt;
    }

    std::optional<AttachedTable> attach(const QString &path, SqlError *error) override
    {
        // Names run dbf1, dbf2, … and the counter is never reset, so a name is not reused even
        // after its table has been dropped; a quote in the path is doubled, turning O'Neil.dbf
        // into 'O''Neil.dbf'.
        const QString sqlName = QStringLiteral("dbf%1").arg(++m_counter);
        const QString create = QStringLiteral("CREATE VIRTUAL TABLE temp.\"%1\" USING dbf('%2')")
                                   .arg(sqlName, QString(path).replace(u'\'', QStringLiteral("''")));
        char *message = nullptr;
        if (sqlite3_exec(m_db, create.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            *error = SqlError{SqlErrorCode::Engine, QString::fromUtf8(message), {}, -1};
            sqlite3_free(message);
            return std::nullopt;
        }
        // Only a table that was actually created is listed, so detachAll() drops exactly those
        // tables.
        m_attached.append(sqlName);
        return AttachedTable{sqlName, m_module->columns(sqlName)};
    }

    // A failed DROP is ignored, and the list is cleared anyway, so the next statement starts with
    // no tables attached.
    void detachAll()
    {
        for (const QString &name : std::as_const(m_attached)) {
            const QByteArray drop = QStringLiteral("DROP TABLE temp.\"%1\"").arg(name).toUtf8();
            sqlite3_exec(m_db, drop.constData(), nullptr, nullptr, nullptr);
        }
        m_attached.clear();
    }

    SqlError sqliteError(const QString &statement, const TranslatedStatement &translated, SqlErrorCode fallback)
    {
        // The module's own code, set when a dbf table failed, takes priority over the caller's
        // guess. A Syntax error reading "no such column…" is narrowed to UnknownField, and
        // SQLite's byte offset is mapped back into the original statement.
        SqlErrorCode code = m_module->lastErrorCode();
        if (code == SqlErrorCode::None)
            code = fallback;
        const int position = translated.sourcePositionAtByte(translated.sql.toUtf8(), sqlite3_error_offset(m_db));
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (code == SqlErrorCode::Syntax && message.startsWith(u"no such column"))
            code = SqlErrorCode::UnknownField;
        return SqlError{code, message, statement, position};
    }

    // The file is opened exclusively and the actions are applied in order until the first failure;
    // actions that succeeded before it stay applied. Any type other than C, D or L is added as
    // numeric, with its width and decimals. A NotFound failure, such as dropping a field that does
    // not exist, becomes UnknownField.
    SqlResult alter(const QString &statement, const TranslatedStatement &translated)
    {
        SqlResult result;
        result.kind = StatementKind::Alter;
        xbase::DbfTable table;
        auto status = table.open(translated.alterPath, xbase::DbfOpenMode::Exclusive);
        for (const AlterAction &action : translated.alterActions) {
            if (!status)
                break;
            if (action.drop) {
                status = table.dropField(action.column.name);
                continue;
            }
            const TableColumn &c = action.column;
            switch (c.type) {
            case 'C': status = table.addField(xbase::DbfField::character(c.name, c.width)); break;
            case 'D': status = table.addField(xbase::DbfField::date(c.name)); break;
            case 'L': status = table.addField(xbase::DbfField::logical(c.name)); break;
            default: status = table.addField(xbase::DbfField::numeric(c.name, c.width, c.decimals)); break;
            }
        }
        if (!status)
            result.error = SqlError{status.code() == xbase::XbaseErrorCode::NotFound ? SqlErrorCode::UnknownField
                                                                                     : SqlErrorCode::Engine,
                                    xbase::userErrorText(status.error(), translated.alterPath), statement, -1};
        return result;
    }

    SqlResult run(const QString &statement, const QVariantMap &parameters, const SqlDatabase::RowHandler *handler)
    {
        // Statistics and the module's last error are cleared first, so that recordsRead() and
        // error codes describe only this statement.
        m_module->resetStatistics();
        m_module->clearLastError();
        SqlResult result;
        SqlError error;
        const auto translated = DialectTranslator::translate(statement, *this, &error);
        if (!translated) {
            detachAll();
            error.statement = statement;
            result.error = error;
            return result;
        }
        result.kind = translated->kind;
        if (translated->kind == StatementKind::Alter)
            return alter(statement, *translated);

        execute(statement, *translated, parameters, handler, &result);
        detachAll();
        return result;
    }

    void execute(const QString &statement, const TranslatedStatement &translated, const QVariantMap &parameters,
                 const SqlDatabase::RowHandler *handler, SqlResult *result)
    {
        const QByteArray sql = translated.sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, &tail) != SQLITE_OK) {
            result->error = sqliteError(statement, translated, SqlErrorCode::Syntax);
            return;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(stmt, sqlite3_finalize);
        // Only semicolons and white space may follow the first statement: in "SELECT 1; DELETE
        // FROM t" the error points at the D.
        for (const char *p = tail; p && *p; ++p) {
            if (*p != ';' && !QChar(QLatin1Char(*p)).isSpace()) {
                result->error = SqlError{SqlErrorCode::Syntax, QStringLiteral("Лишний текст после команды"),
                                         statement, translated.sourcePositionAtByte(sql, int(p - sql.constData()))};
                return;
            }
        }

        // The translator keeps parameter names lower-cased, so the keys are lowered too and
        // {"DateFrom": d} matches :datefrom; when two keys differ only in case, the one later in
        // key order wins.
        QMap<QString, QVariant> lowered;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            lowered.insert(it.key().toLower(), it.value());
        for (const QString &name : translated.parameters) {
            if (!lowered.contains(name)) {
                result->error = SqlError{SqlErrorCode::Parameter,
                                         QStringLiteral("Не задано значение параметра :%1").arg(name), statement,
                                         int(statement.indexOf(u':' + name, 0, Qt::CaseInsensitive))};
                return;
            }
            const int index = sqlite3_bind_parameter_index(stmt, (u':' + name).toUtf8().constData());
            // An index of 0 means SQLite's text does not contain this parameter, so there is
            // nothing to bind.
            if (index > 0)
                SqlValues::bind(stmt, index, lowered.value(name));
        }

        const int count = sqlite3_column_count(stmt);
        QList<SqlResultColumn> columns(count);
        QList<bool> typed(count, false);
        // The translator's date mask is trusted only when it has exactly one entry per result
        // column; otherwise the declared types decide alone.
        const bool maskUsable = translated.dateColumns.size() == count;
        for (int i = 0; i < count; ++i) {
            columns[i].name = QString::fromUtf8(sqlite3_column_name(stmt, i));
            const QString declared = QString::fromUtf8(sqlite3_column_decltype(stmt, i)).toUpper();
            typed[i] = true;
            // A date field is declared DATE. An expression has no declared type, yet the mask can
            // still mark it as a date, for example a date field plus 30.
            if (declared.startsWith(u"DATE") || (maskUsable && translated.dateColumns[i]))
                columns[i].type = SqlValueType::Date;
            else if (declared.startsWith(u"BOOLEAN"))
                columns[i].type = SqlValueType::Boolean;
            else if (declared == u"INTEGER")
                columns[i].type = SqlValueType::Integer;
            else if (declared == u"REAL")
                columns[i].type = SqlValueType::Float;
            else if (declared == u"TEXT")
                columns[i].type = SqlValueType::Text;
            else
                typed[i] = false; // an expression: typed by its first value
        }

        int rc;
        // At most kWriteAttempts runs in all, and a rerun happens only for a statement that is not
        // a SELECT, that failed, and whose module reports a record changed beneath it.
        for (int attempt = 1;; ++attempt) {
            rc = step(stmt, count, columns, typed, handler, result);
            // Another user changed a record between the statement's reading and its writing: run it again on
            // what the file holds now; the records it has written already keep their change and get no second.
            const bool rerun = rc != SQLITE_DONE && rc != SQLITE_ROW && translated.kind != StatementKind::Select
                               && attempt < kWriteAttempts && m_module->recordChangedUnderStatement();
            if (!rerun)
                break;
            sqlite3_reset(stmt);
            m_module->startAnotherAttempt();
            m_module->clearLastError();
        }
        // Columns are copied only after stepping, because step() assigns types to untyped columns
        // from their first non-null value.
        result->columns = columns;
        // Counted by the tables themselves: SQLite's own count is dropped when a statement fails, yet
        // the records written before the failure stay written.
        if (translated.kind != StatementKind::Select)
            result->rowsAffected = m_module->recordsWritten();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            result->error = sqliteError(statement, translated, SqlErrorCode::Engine);
            // Rows collected before a failure are discarded; rows already given to a handler
            // cannot be taken back.
            result->rows.clear();
        }
    }

    static constexpr int kWriteAttempts = 10;

    // Steps the statement to its end, handing or keeping its rows; SQLite's last answer.
    static int step(sqlite3_stmt *stmt, int count, QList<SqlResultColumn> &columns, QList<bool> &typed,
                    const SqlDatabase::RowHandler *handler, SqlResult *result)
    {
        int rc;
        // A handler that returns false stops the loop with rc still SQLITE_ROW, which execute()
        // treats as success. A column typed here keeps its type for later rows: if it is null in
        // row 1 and holds 5 in row 2, row 1 gets a null value and it becomes Integer from row 2
        // on.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                const int storage = sqlite3_column_type(stmt, i);
                if (!typed[i] && storage != SQLITE_NULL) {
                    columns[i].type = storage == SQLITE_INTEGER ? SqlValueType::Integer
                                      : storage == SQLITE_FLOAT ? SqlValueType::Float
                                                                : SqlValueType::Text;
                    typed[i] = true;
                }
                row.append(columnValue(stmt, i, storage, columns[i].type));
            }
            if (handler) {
                if (!(*handler)(row))
                    break;
            } else {
                result->rows.append(std::move(row));
            }
        }
        return rc;
    }

    // A Date value stored as text is first parsed as "dd.mm.yyyy"; otherwise it is read as a day
    // number, so 2455287 becomes 31.03.2010. A Boolean stored as text is true only for "true" in
    // any case, and a number is true when it is non-zero. A null stays null but keeps the column's
    // type.
    static QVariant columnValue(sqlite3_stmt *stmt, int i, int storage, SqlValueType type)
    {
        switch (type) {
        case SqlValueType::Date:
            if (storage == SQLITE_NULL)
                return QVariant(QMetaType::fromType<QDate>());
            if (storage == SQLITE_TEXT) {
                if (auto date = DialectTranslator::parseDateText(
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)))))
                    return *date;
            }
            return DialectTranslator::dateFromDayNumber(sqlite3_column_int64(stmt, i));
        case SqlValueType::Boolean: {
            if (storage == SQLITE_NULL)
                return QVariant(QMetaType::fromType<bool>());
            if (storage == SQLITE_TEXT)
                return qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), "true") == 0;
            return sqlite3_column_int64(stmt, i) != 0;
        }
        default:
            break;
        }
        switch (storage) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            // An integer in a Float column is returned as a double, so 3 becomes 3.0.
            return type == SqlValueType::Float ? QVariant(double(sqlite3_column_int64(stmt, i)))
                                               : QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        default:
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                     sqlite3_column_bytes(stmt, i));
        }
    }

    sqlite3 *m_db = nullptr;
    std::unique_ptr<DbfModule> m_module;
    QString m_directory;
    // The sqlite names of the tables attached for the current statement, which detachAll() drops.
    QStringList m_attached;
    int m_counter = 0;
};

SqlDatabase::SqlDatabase(const QString &directory) : d(std::make_unique<SqlDatabasePrivate>())
{
    setDirectory(directory);
}

SqlDatabase::~SqlDatabase() = default;

QString SqlDatabase::directory() const
{
    return d->m_directory;
}

void SqlDatabase::setDirectory(const QString &directory)
{
    // An empty directory means the current working directory as it is at the time of this call.
    d->m_directory = directory.isEmpty() ? QDir::currentPath() : xbase::FileNames::normalize(directory);
}

SqlResult SqlDatabase::exec(const QString &statement, const QVariantMap &parameters)
{
    return d->run(statement, parameters, nullptr);
}

SqlResult SqlDatabase::exec(const QString &statement, const QVariantMap &parameters, const RowHandler &row)
{
    return d->run(statement, parameters, &row);
}

qint64 SqlDatabase::recordsRead() const
{
    // This counts only the last statement, because run() resets the module's statistics before
    // each one.
    return d->m_module->recordsRead();
}

} // namespace localsql
