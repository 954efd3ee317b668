#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace db {
class TData;
}

namespace dataset {
class Query;
}

namespace census {

// The census of one day, department and hospital type in the data module's census query. Edits stay in the query
// until save() writes its rows to ToDay.dbf; the balance at the end of a day is carried into the start of the next.
class CensusBook
{
public:
    explicit CensusBook(db::TData &data);

    // Loads the day's rows, adds a row for each bed profile of the department that has none, and takes the count at
    // the start of the day (N3) and the beds (N1) from the day before, when that day is stored.
    bool open(const QDate &day, int department, int type);
    bool isOpen() const;
    QDate day() const { return m_day; }
    int department() const { return m_department; }
    int type() const { return m_type; }

    // Writes every row of the open day; a row whose end-of-day balance changed carries the change into the start of
    // every later stored day of its profile, when the next day is stored.
    bool save();
    // ToDay.dbf holds rows of that day for the open department and type.
    std::optional<bool> isStored(const QDate &day);
    // The day a new census opens: the day after the latest stored one, or after the open day when none is stored;
    // no day when the latest stored day is not after 01.01.2000.
    std::optional<QDate> newCensusDay();
    // Removes every stored day after the open day of the department and type.
    bool deleteLaterDays();

    QString errorString() const { return m_error; }
    dataset::Query *query() const { return m_query; }

    // The day as local SQL takes it, in double quotes.
    static QString quoted(const QDate &day);

private:
    bool fail(const QString &error);
    QString where() const;

    db::TData &m_data;
    dataset::Query *m_query;
    QDate m_day;
    int m_department = 0;
    int m_type = 0;
    QString m_error;
};

} // namespace census
