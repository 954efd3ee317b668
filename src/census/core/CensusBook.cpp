/*
 * Keeps the census of one day, department and hospital type in the data module's query
 * "ToDayQuery", and moves it to and from the stored ToDay table. open() selects the day's rows,
 * appends zeroed rows for the department's bed profiles from Nastr that have none, then takes N3
 * and N1 from the stored day before, read through local SQL. save() writes every query row into
 * ToDay by its day, department, type and profile key, and adds the change in each row's end-of-day
 * balance to N3 of the later stored days of that profile. isStored, newCensusDay and
 * deleteLaterDays use the department and type of the last open() call. Every failure goes through
 * fail(), which keeps the message for errorString().
 */
#include "CensusBook.h"

#include "CensusBalance.h"
#include "LocalSqlRunner.h"
#include "TData.h"

#include "Field.h"
#include "Query.h"
#include "SqlDatabase.h"
#include "Table.h"

#include <QHash>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace census {

namespace {

// The fifteen count fields N1 to N15: open() zeroes them on a new row and save() copies them to
// ToDay.
const QStringList kCounts = [] {
    QStringList names;
    for (int i = 1; i <= 15; ++i)
        names << u"N"_s + QString::number(i);
    return names;
}();

qint64 count(const QVariant &value)
{
    // Rounds to the nearest whole count, so a stored 2.6 counts as 3; a value that does not
    // convert to a number gives 0.
    return qint64(std::llround(value.toDouble()));
}

qint64 count(const dataset::DataSet &row, const QString &name)
{
    return count(row.field(name).value());
}

qint64 endOfDay(const dataset::DataSet &row)
{
    // The same six columns, in the same order, that open() reads from the day before, so both
    // sides compute the balance alike.
    return db::censusEndOfDay(count(row, u"N3"_s), count(row, u"N4"_s), count(row, u"N9"_s), count(row, u"N10"_s),
                              count(row, u"N11"_s), count(row, u"N15"_s));
}

} // namespace

// The query belongs to the data module; it is only held here and is never deleted by this class.
CensusBook::CensusBook(db::TData &data) : m_data(data), m_query(data.query(u"ToDayQuery"_s))
{
}

QString CensusBook::quoted(const QDate &day)
{
    // Day and month are padded to two digits and the year has four, between double quotes, as the
    // SQL strings below compare t_day.
    return u"\""_s + day.toString(u"dd.MM.yyyy"_s) + u"\""_s;
}

bool CensusBook::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool CensusBook::isOpen() const
{
    // Both conditions are needed: the query can be active from an earlier day while no valid day
    // was given.
    return m_query->isActive() && m_day.isValid();
}

QString CensusBook::where() const
{
    // Starts with " and" so it can follow a t_day condition; it takes the department and type of
    // the last open().
    return u" and otdelenie = "_s + QString::number(m_department) + u" and tip_stac="_s + QString::number(m_type);
}

bool CensusBook::open(const QDate &day, int department, int type)
{
    m_error.clear();
    // These are set before the query opens, so they change even when open() fails below.
    m_day = day;
    m_department = department;
    m_type = type;
    // Closed first so that the new SQL takes effect on the next open().
    m_query->close();
    m_query->setSql(u"select * from today where t_day ="_s + quoted(day) + where());
    if (!m_query->open())
        return fail(m_query->errorString());

    // A profile of the department without a row gets one.
    dataset::Table *profiles = m_data.table(u"Nastr"_s);
    // When Nastr is not active, no profile rows are added and the day opens with only the rows it
    // already had.
    if (profiles->isActive()) {
        QList<int> missing;
        // Narrows Nastr to this department's profiles; cancelRange() below lifts the range again
        // before any row is appended.
        profiles->setRange({department}, {department});
        // The loop stops at once when first() fails or the table is empty, so no field of a
        // missing record is read.
        for (bool more = profiles->first() && !profiles->isEmpty(); more; more = profiles->next()) {
            const int profile = profiles->field(u"ID_KOIKI"_s).asInteger();
            // A profile listed twice in Nastr is collected only once, so it gets a single new row.
            if (!m_query->locate(u"KOIKI"_s, {profile}) && !missing.contains(profile))
                missing << profile;
        }
        profiles->cancelRange();
        for (const int profile : missing) {
            if (!m_query->append())
                return fail(m_query->errorString());
            m_query->field(u"T_DAY"_s).setAsDate(day);
            m_query->field(u"OTDELENIE"_s).setAsInteger(department);
            m_query->field(u"TIP_STAC"_s).setAsInteger(type);
            m_query->field(u"KOIKI"_s).setAsInteger(profile);
            for (const QString &name : kCounts)
                m_query->field(name).setAsInteger(0);
            // Each new row is posted on its own; when one fails, the rows posted before it stay in
            // the query.
            if (!m_query->post())
                return fail(m_query->errorString());
        }
    }

    // The start of the day is the end of the day before, for a day stored before as well; only the query changes.
    struct Before
    {
        qint64 endOfDay = 0;
        QVariant beds;
    };
    QHash<int, Before> before;
    // The day before is read from the stored files rather than from the query, which holds only
    // the open day.
    localsql::SqlDatabase sql(m_data.dataDir());
    const auto previous = sql.exec(u"select koiki, n1, n3, n4, n9, n10, n11, n15 from today where t_day ="_s +
                                   quoted(day.addDays(-1)) + where());
    if (!previous.ok())
        return fail(previous.errorString());
    // Keyed by profile; when the day before has two rows of one profile, the later one replaces
    // the earlier in the hash.
    for (const QVariantList &row : previous.rows)
        before.insert(int(count(row.value(0))),
                      {db::censusEndOfDay(count(row.value(2)), count(row.value(3)), count(row.value(4)),
                                          count(row.value(5)), count(row.value(6)), count(row.value(7))),
                       row.value(1)});
    // A row whose profile has no row on the day before keeps its own N3 and N1.
    for (bool more = m_query->first() && !m_query->isEmpty(); more; more = m_query->next()) {
        const auto found = before.constFind(m_query->field(u"KOIKI"_s).asInteger());
        if (found == before.cend())
            continue;
        if (!m_query->edit())
            return fail(m_query->errorString());
        m_query->field(u"N3"_s).setAsInteger(int(found->endOfDay));
        m_query->field(u"N1"_s).setValue(found->beds);
        if (!m_query->post())
            return fail(m_query->errorString());
    }
    // Leaves the cursor on the first row for the grid.
    m_query->first();
    return true;
}

bool CensusBook::save()
{
    m_error.clear();
    if (!isOpen())
        return fail(u"Ежедневка не открыта"_s);
    // Posts a pending edit first, so the loop below reads the value just typed.
    if (m_query->isEditing() && !m_query->post())
        return fail(m_query->errorString());
    dataset::Table *stored = m_data.table(u"ToDay"_s);
    // Rows another desk stored since the table was read are found, not stored twice.
    if (!(stored->isActive() ? stored->refresh() : stored->open()))
        return fail(stored->errorString());
    db::LocalSqlRunner sql;
    // The cursor goes back to this row at the end; an early failure return leaves it wherever the
    // loop stopped.
    const dataset::Bookmark current = m_query->bookmark();
    for (bool more = m_query->first() && !m_query->isEmpty(); more; more = m_query->next()) {
        const int profile = m_query->field(u"KOIKI"_s).asInteger();
        const QVariantList key{m_day, m_department, m_type, profile};
        const bool found = stored->locate(u"T_DAY;OTDELENIE;TIP_STAC;KOIKI"_s, key);
        // The balance as stored before this save overwrites it; a new row counts as 0, so its
        // whole balance becomes the change.
        const qint64 keptBalance = found ? endOfDay(*stored) : 0;
        if (!(found ? stored->edit() : stored->append()))
            return fail(stored->errorString());
        stored->field(u"T_DAY"_s).setAsDate(m_day);
        stored->field(u"OTDELENIE"_s).setAsInteger(m_department);
        stored->field(u"TIP_STAC"_s).setAsInteger(m_type);
        stored->field(u"KOIKI"_s).setAsInteger(profile);
        for (const QString &name : kCounts)
            stored->field(name).setAsInteger(int(count(*m_query, name)));
        // On failure the unposted record is cancelled before the error is reported.
        if (!stored->post() || !stored->flushBuffers()) {
            const QString error = stored->errorString();
            stored->cancel();
            return fail(error);
        }

        // Example: stored balance 10, new balance 12, change 2; N3 of every later stored day of
        // the profile then grows by 2.
        const qint64 change = endOfDay(*m_query) - keptBalance;
        const QString profileWhere = where() + u" and koiki = "_s + QString::number(profile);
        QString error;
        const auto next =
            sql.scalar(m_data.dataDir(),
                       u"select count(*) from today where t_day ="_s + quoted(m_day.addDays(1)) + profileWhere, &error);
        if (!next)
            return fail(error);
        // Later days change only when the next day has a row for this profile and the balance
        // actually changed.
        if (change != 0 && next->toLongLong() > 0) {
            if (!sql.exec(m_data.dataDir(),
                          u"update today set N3 = N3 + "_s + QString::number(change) + u" where t_day > "_s +
                              quoted(m_day) + u" and otdelenie = "_s + QString::number(m_department) +
                              u" and tip_stac= "_s + QString::number(m_type) + u" and koiki = "_s +
                              QString::number(profile),
                          &error))
                return fail(error);
            // The update went through SQL, not through the table, so the table is re-read to show
            // the new N3 values.
            stored->refresh();
        }
    }
    m_query->gotoBookmark(current);
    return true;
}

// No value, with the message in errorString(), when the count query fails; otherwise whether any
// row of that day exists.
std::optional<bool> CensusBook::isStored(const QDate &day)
{
    QString error;
    const auto rows = db::LocalSqlRunner().scalar(
        m_data.dataDir(), u"select count(*) from today where t_day ="_s + quoted(day) + where(), &error);
    if (!rows) {
        m_error = error;
        return std::nullopt;
    }
    return rows->toLongLong() > 0;
}

// Filters by department and type only, since no day is known yet, and takes the latest t_day.
std::optional<QDate> CensusBook::newCensusDay()
{
    QString error;
    const auto latest = db::LocalSqlRunner().scalar(
        m_data.dataDir(),
        u"select max(t_day) as Max_Day from today where otdelenie = "_s + QString::number(m_department) +
            u" and tip_stac="_s + QString::number(m_type),
        &error);
    if (!latest) {
        m_error = error;
        return std::nullopt;
    }
    const QDate day = latest->toDate();
    // With no stored day, the new census opens on the day after the open day.
    if (latest->isNull() || !day.isValid())
        return m_day.addDays(1);
    if (day > QDate(2000, 1, 1))
        return day.addDays(1);
    // Clearing the error tells this "no day" apart from a failed query, which leaves its message
    // set.
    m_error.clear();
    return std::nullopt;
}

bool CensusBook::deleteLaterDays()
{
    QString error;
    if (!db::LocalSqlRunner().exec(m_data.dataDir(),
                                   u"delete from today where t_day >"_s + quoted(m_day) + where(), &error))
        return fail(error);
    // An open ToDay table is refreshed so it no longer shows the rows the SQL deleted.
    if (dataset::Table *stored = m_data.table(u"ToDay"_s); stored->isActive())
        stored->refresh();
    return true;
}

} // namespace census
