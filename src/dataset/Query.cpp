/*
 * Runs SQL text through an executor in a directory and loads a SELECT result into a
 * QueryRecordSource, which the base owns and this class reaches through a kept pointer. Parameter
 * names are parsed when the text is set. Values are stored under upper-cased names and, when the
 * statement runs, fall back to same-named fields of an active master row. Setting the executor,
 * directory or text closes the query first, and masterChanged reopens it. The update statements
 * and caching mode reach the record source both when they are set and again at each open.
 */
#include "Query.h"

#include "QueryRecordSource.h"

using namespace Qt::Literals::StringLiterals;

namespace dataset {

namespace {

// ":name" outside quoted texts; "::" and a colon inside a time such as "12:30" are not parameters.
QStringList parseParamNames(const QString &sql)
{
    QStringList names;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside a quoted text, everything is skipped up to the same quote character, so a '
        // inside "..." does not end it.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        // A colon after a letter, a digit or another colon does not start a parameter: "12:30" and
        // "a::b" yield nothing, while "x = :id" yields "id".
        if (c != u':' || (i > 0 && (sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == u':')))
            continue;
        qsizetype j = i + 1;
        while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
            ++j;
        if (j > i + 1) {
            const QString name = sql.mid(i + 1, j - i - 1);
            // Names that differ only in case are kept once, under the first spelling.
            if (!names.contains(name, Qt::CaseInsensitive))
                names.append(name);
        }
        // Setting i to j - 1 lets the loop's increment land just past the name; for a bare ":", j
        // is i + 1, so scanning simply goes on.
        i = j - 1;
    }
    return names;
}

} // namespace

Query::Query(QObject *parent) : DataSet(parent), m_executor(SqlExecutor::createDefault())
{
    auto source = std::make_unique<QueryRecordSource>();
    m_rows = source.get();
    m_rows->setExecutor(m_executor.get());
    setRecordSource(std::move(source));
}

Query::~Query() = default;

void Query::setExecutor(std::unique_ptr<SqlExecutor> executor)
{
    close();
    m_executor = std::move(executor);
    m_rows->setExecutor(m_executor.get());
}

void Query::setDatabaseName(const QString &directory)
{
    close();
    m_databaseName = directory;
}

void Query::setSql(const QString &text)
{
    close();
    m_sql = text;
    m_paramNames = parseParamNames(text);
    // Only values for names still in the new text survive; with ID and NAME set and a new text
    // using only ":id", ID is kept and NAME dropped.
    QVariantMap kept;
    for (const QString &name : std::as_const(m_paramNames)) {
        const auto it = m_params.constFind(name.toUpper());
        if (it != m_params.cend())
            kept.insert(it.key(), it.value());
    }
    m_params = kept;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.toUpper(), value);
}

QVariant Query::param(const QString &name) const
{
    return m_params.value(name.toUpper());
}

QVariantMap Query::boundParams() const
{
    QVariantMap params;
    DataSet *master = masterSource() ? masterSource()->dataSet() : nullptr;
    for (const QString &name : m_paramNames) {
        const auto it = m_params.constFind(name.toUpper());
        // A value set here wins over the master field, and it is passed under the spelling parsed
        // from the text. A name with neither is left out of the map.
        if (it != m_params.cend()) {
            params.insert(name, it.value());
        } else if (master && master->isActive()) {
            if (const Field *field = master->findField(name))
                params.insert(name, field->value());
        }
    }
    return params;
}

bool Query::openSource()
{
    const SqlOutcome outcome = m_executor->exec(m_databaseName, m_sql, boundParams());
    if (!outcome.ok) {
        setError(outcome.error);
        return false;
    }
    // An UPDATE given to open fails here; execSql is the path for such statements.
    if (!outcome.hasRows) {
        setError(u"The statement returns no rows: %1"_s.arg(m_sql));
        return false;
    }
    // The source gets the current directory, update statements and caching mode at each open so
    // that later edits use them; load then replaces the rows and drops pending changes.
    m_rows->setDirectory(m_databaseName);
    m_rows->setUpdateSql(m_updateSql);
    m_rows->setCachedUpdates(m_cachedUpdates);
    m_rows->load(outcome.columns, outcome.rows);
    return true;
}

bool Query::execSql()
{
    setError(QString());
    m_rowsAffected = 0;
    const SqlOutcome outcome = m_executor->exec(m_databaseName, m_sql, boundParams());
    if (!outcome.ok) {
        setError(outcome.error);
        return false;
    }
    m_rowsAffected = outcome.rowsAffected;
    return true;
}

bool Query::masterChanged()
{
    // A closed detail query stays closed when the master row moves.
    if (!isActive())
        return true;
    // A row being edited is posted if modified, otherwise cancelled; if that fails, the query
    // stays open on its old rows.
    if (isEditing() && !(isModified() ? post() : cancel()))
        return false;
    // close and open run between disableControls and enableControls, and enableControls runs even
    // when open fails.
    disableControls();
    close();
    const bool opened = open();
    enableControls();
    return opened;
}

void Query::setUpdateSql(const UpdateSql &updateSql)
{
    m_updateSql = updateSql;
    m_rows->setUpdateSql(updateSql);
}

void Query::setCachedUpdates(bool cached)
{
    if (m_cachedUpdates == cached)
        return;
    // Switching off drops what was cached, as the engine did.
    if (!cached && isActive())
        cancelUpdates();
    m_cachedUpdates = cached;
    m_rows->setCachedUpdates(cached);
}

bool Query::updatesPending() const
{
    // A row being edited and modified counts as pending even before it is posted.
    return m_rows->updatesPending() || isModified();
}

bool Query::applyUpdates()
{
    setError(QString());
    if (!isActive())
        return true;
    // Posting first puts the edited row's change into the cache, so it is applied with the rest.
    if (isEditing() && !post())
        return false;
    QString error;
    // On failure, the failing change and every later one stay pending, so a second call retries
    // from there.
    if (!m_rows->applyUpdates(&error)) {
        setError(error);
        return false;
    }
    return true;
}

bool Query::cancelUpdates()
{
    if (!isActive())
        return true;
    // The current edit is dropped before the cached changes are undone in memory; the data set is
    // then refreshed.
    if (!cancel())
        return false;
    m_rows->cancelUpdates();
    return refresh();
}

} // namespace dataset
