/*
 * Builds a small table in memory for the data set tests. It has seven stay-like fields and five
 * fixed rows whose IDs are out of order. `ids` reads the IDs in cursor order and puts the cursor
 * back, without notifying controls. `recordEvents` appends the name of each handler to a log as it
 * fires, so tests can compare the exact order of events.
 */
#pragma once

#include "MemTable.h"

#include <QStringList>

// Small stay-like tables built in memory for the data set tests.
namespace fixture {

using namespace dataset;

inline QList<FieldDef> stayFields()
{
    // Seven fields in this order. `fillStays` supplies its values positionally, so it must follow
    // this order.
    return {FieldDef::data(QStringLiteral("ID"), FieldType::Float, 10),
            FieldDef::data(QStringLiteral("TIP_STAC"), FieldType::SmallInt, 1),
            FieldDef::data(QStringLiteral("FAMILY"), FieldType::String, 20),
            FieldDef::data(QStringLiteral("DR"), FieldType::Date, 8),
            FieldDef::data(QStringLiteral("POL_OBL"), FieldType::String, 4),
            FieldDef::data(QStringLiteral("HASH"), FieldType::String, 32),
            FieldDef::data(QStringLiteral("MCOD"), FieldType::String, 6)};
}

// Rows: ID, TIP_STAC, FAMILY, DR, POL_OBL, HASH, MCOD.
inline void fillStays(MemTable &table)
{
    // IDs go 3, 1, 5, 2, 4, so row number and ID differ. For example, row 3 has ID 5. One surname
    // starts in lower case, and only the fourth row has an MCOD.
    const QList<QVariantList> rows = {
        {3, 1, QStringLiteral("Иванов"), QDate(1950, 5, 1), QStringLiteral("1137"), QString(), QString()},
        {1, 2, QStringLiteral("Петрова"), QDate(1980, 1, 2), QStringLiteral("1137"), QStringLiteral("AB"), QString()},
        {5, 1, QStringLiteral("Сидоров"), QDate(2001, 7, 3), QStringLiteral("4500"), QString(), QString()},
        {2, 2, QStringLiteral("иванова"), QDate(1975, 3, 4), QStringLiteral("1137"), QStringLiteral("CD"),
         QStringLiteral("123456")},
        {4, 3, QStringLiteral("Ким"), QDate(1990, 9, 5), QStringLiteral("1137"), QStringLiteral("X"), QString()},
    };
    for (const QVariantList &row : rows)
        table.appendRecord(row);
}

inline QList<int> ids(DataSet &set)
{
    // Saves a bookmark and turns controls off, so the walk through the rows neither notifies
    // anyone nor leaves the cursor moved.
    QList<int> result;
    const Bookmark mark = set.bookmark();
    set.disableControls();
    for (set.first(); !set.eof(); set.next())
        result.append(set.fieldByName(QStringLiteral("ID"))->asInteger());
    // The bookmark is only followed when it is valid. On an empty set the cursor stays where the
    // walk left it.
    if (mark.isValid())
        set.gotoBookmark(mark);
    set.enableControls();
    return result;
}

// Records the handlers of a data set as they run.
inline void recordEvents(DataSet &set, QStringList *log)
{
    // Assigns every listed handler and replaces any handler set before. `log` must outlive every
    // event the set fires afterwards.
    DataSetEvents &e = set.events();
    // `name` points to a string literal, so it stays valid for as long as the handler lives.
    auto rec = [log](const char *name) { return [log, name](DataSet &) { log->append(QString::fromLatin1(name)); }; };
    e.beforeOpen = rec("BeforeOpen");
    e.afterOpen = rec("AfterOpen");
    e.beforeClose = rec("BeforeClose");
    e.afterClose = rec("AfterClose");
    e.beforeInsert = rec("BeforeInsert");
    e.afterInsert = rec("AfterInsert");
    e.onNewRecord = rec("OnNewRecord");
    e.beforeEdit = rec("BeforeEdit");
    e.afterEdit = rec("AfterEdit");
    e.beforePost = rec("BeforePost");
    e.afterPost = rec("AfterPost");
    e.beforeCancel = rec("BeforeCancel");
    e.afterCancel = rec("AfterCancel");
    e.beforeDelete = rec("BeforeDelete");
    e.afterDelete = rec("AfterDelete");
    e.beforeScroll = rec("BeforeScroll");
    e.afterScroll = rec("AfterScroll");
}

} // namespace fixture
