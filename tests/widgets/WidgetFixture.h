/*
 * Builds small in-memory stay tables for the control tests: the twelve stay fields, up to five
 * sample stays, and the social-status book their SOCIUM values refer to. SharedStays is a DataSet
 * over an in-memory record source whose flags can make entering edit fail with another workplace's
 * message, or make the set refuse changes altogether. The fill helpers leave the table on its
 * first record.
 */
#pragma once

#include "DataSet.h"
#include "DataSource.h"
#include "MemTable.h"
#include "MemoryRecordSource.h"
#include "WidgetInput.h"

#include <QDate>

// Small stay-like tables in memory for the data-aware control tests.
namespace fixture {

using namespace dataset;
using namespace Qt::Literals::StringLiterals;

// Twelve fields in the order the rows in fillStays list their values; ID is the integer key and
// FAMILY a 20-character string.
inline QList<FieldDef> stayFields()
{
    return {
        FieldDef::data(u"ID"_s, FieldType::Integer, 9),         FieldDef::data(u"FAMILY"_s, FieldType::String, 20),
        FieldDef::data(u"NOMIB"_s, FieldType::String, 12),      FieldDef::data(u"DR"_s, FieldType::Date, 8),
        FieldDef::data(u"POL"_s, FieldType::SmallInt, 1),       FieldDef::data(u"SOCIUM"_s, FieldType::SmallInt, 2),
        FieldDef::data(u"OBL"_s, FieldType::String, 5),         FieldDef::data(u"STAC_DIAG"_s, FieldType::String, 7),
        FieldDef::data(u"IN_STAC_T"_s, FieldType::String, 5),   FieldDef::data(u"PROF_DIAG"_s, FieldType::String, 1),
        FieldDef::data(u"ACCOMP_L1"_s, FieldType::SmallInt, 1), FieldDef::data(u"NUM_KARTA"_s, FieldType::SmallInt, 2)};
}

// Rows: ID, FAMILY, NOMIB, DR, POL, SOCIUM, OBL, STAC_DIAG, IN_STAC_T, PROF_DIAG, ACCOMP_L1, NUM_KARTA.
inline void fillStays(DataSet &table, int count = 3)
{
    // Row 3 holds nulls and empty strings, so it serves the cases about blank dates, codes and
    // lookups.
    const QList<QVariantList> rows = {
        {1, u"Иванов"_s, u"101"_s, QDate(1950, 5, 1), 1, 3, u"1137"_s, u"I10"_s, u"09:30"_s, u"1"_s, 5, 0},
        {2, u"Петрова"_s, u"102"_s, QDate(1980, 1, 2), 2, 7, u"4500"_s, u"S72.0"_s, u"11:00"_s, u"0"_s, 0, 1},
        {3, u"Сидоров"_s, u"103"_s, QVariant(), 7, QVariant(), QString(), QString(), QString(), QString(), 2, 0},
        {4, u"Ким"_s, u"104"_s, QDate(1990, 9, 5), 1, 3, u"1137"_s, u"J18"_s, u"08:15"_s, u"0"_s, 0, 0},
        {5, u"Ли"_s, u"105"_s, QDate(2001, 7, 3), 2, 7, u"1137"_s, u"K35"_s, u"23:40"_s, u"1"_s, 4, 2},
    };
    // count defaults to 3 and is capped at the five rows here; zero or less appends nothing, and
    // first() still runs.
    for (int i = 0; i < count && i < rows.size(); ++i)
        table.appendRecord(rows.at(i));
    table.first();
}

// The social-status book: NSOCIUM (key) and SOCIUM (name).
inline void fillSocium(MemTable &table)
{
    // Field definitions must be set before open(), and the table must be open before records are
    // appended.
    table.setFieldDefs({FieldDef::data(u"NSOCIUM"_s, FieldType::SmallInt, 2),
                        FieldDef::data(u"SOCIUM"_s, FieldType::String, 30),
                        FieldDef::data(u"KIND"_s, FieldType::String, 1)});
    table.open();
    // Keys 3 and 7 are the SOCIUM values of the stay rows, so looking up their names finds a
    // record; key 1 is not used by any stay.
    table.appendRecord({1, u"Работающий"_s, u"A"_s});
    table.appendRecord({3, u"Пенсионер"_s, u"B"_s});
    table.appendRecord({7, u"Учащийся"_s, u"A"_s});
    table.first();
}

// A stay table whose records another user may hold: going into edit then fails with that user's message.
class SharedStays : public DataSet
{
public:
    // The raw pointer is taken before ownership moves into the data set; it stays valid while the
    // data set holds that source, and the two setters work through it.
    explicit SharedStays(QObject *parent = nullptr) : DataSet(parent)
    {
        auto source = std::make_unique<Source>(stayFields());
        m_rows = source.get();
        setRecordSource(std::move(source));
    }
    // While set, every attempt to enter edit fails with the message from beginEdit below.
    void setLockedElsewhere(bool locked) { m_rows->locked = locked; }
    void setWritable(bool writable) { m_rows->writable = writable; }

private:
    struct Source : MemoryRecordSource
    {
        using MemoryRecordSource::MemoryRecordSource;
        bool locked = false;
        bool writable = true;
        // With writable false the source reports that it cannot be modified, the case of a
        // read-only table.
        bool canModify() const override { return writable; }
        // The error pointer is written without a null check, so callers must pass one; when not
        // locked, the ordinary in-memory edit runs.
        bool beginEdit(RowId id, QVector<QVariant> *values, QString *error) override
        {
            if (locked) {
                *error = u"Карта редактируется на другом рабочем месте"_s;
                return false;
            }
            return MemoryRecordSource::beginEdit(id, values, error);
        }
    };
    Source *m_rows;
};

} // namespace fixture
