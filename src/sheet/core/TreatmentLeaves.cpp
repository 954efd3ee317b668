/*
 * Supports editing the treatment leaves of one sheet, which are the otpusk rows keyed by stay ID
 * and sheet number. leaveBounds gives the dates a new leave may take, openLeaves reads a sheet's
 * leaves into a cached query, and writeBackLeaves stores that query's rows in place of the stored
 * ones. writeBackLeaves reads the NACH and KON fields of the query, so openLeaves must have opened
 * it first.
 */
#include "TreatmentLeaves.h"

#include "Field.h"
#include "Query.h"

using namespace Qt::Literals::StringLiterals;

namespace sheet {

LeaveBounds leaveBounds(const QDate &lastLeaveEnd, const QDate &admission, const QDate &sheetEnd,
                        const QDate &discharge)
{
    // later and earlier skip an invalid date in favour of the other date, and two invalid dates
    // stay invalid. An unentered date therefore leaves its side unbounded.
    const auto later = [](const QDate &a, const QDate &b) {
        return !a.isValid() ? b : !b.isValid() ? a : std::max(a, b);
    };
    const auto earlier = [](const QDate &a, const QDate &b) {
        return !a.isValid() ? b : !b.isValid() ? a : std::min(a, b);
    };
    return {later(lastLeaveEnd, admission), earlier(sheetEnd, discharge)};
}

bool openLeaves(dataset::Query &leaves, const QString &dataDir, const QVariant &id, int number)
{
    // Unsaved cached changes are discarded before the query is pointed at another sheet.
    if (leaves.isActive()) {
        leaves.cancelUpdates();
        leaves.close();
    }
    leaves.setDatabaseName(dataDir);
    leaves.setSql(u"select * from otpusk where ID=:id and NOM_MTL=:nom_mtl"_s);
    leaves.setParam(u"id"_s, id);
    leaves.setParam(u"nom_mtl"_s, number);
    return leaves.open();
}

bool writeBackLeaves(dataset::Query &leaves, const QString &dataDir, const QVariant &id, int number, QString *error)
{
    // error must not be null. A pending row edit is posted into the cache first, so it is part of
    // what gets written.
    if (leaves.isEditing() && !leaves.post()) {
        *error = leaves.errorString();
        return false;
    }
    const auto run = [&](const QString &sql, const QVariantMap &params) {
        dataset::Query statement;
        statement.setDatabaseName(dataDir);
        statement.setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            statement.setParam(it.key(), it.value());
        if (statement.execSql())
            return true;
        *error = statement.errorString();
        return false;
    };
    // Replaces rather than updates: all stored leaves of the sheet are deleted, then each cached
    // row is inserted with this ID and number. The first failing statement stops the rest, and
    // rows already written stay.
    if (!run(u"delete from otpusk where ID=:id and NOM_MTL=:nom_mtl"_s, {{u"id"_s, id}, {u"nom_mtl"_s, number}}))
        return false;
    const int nach = leaves.field(u"NACH"_s).index();
    const int kon = leaves.field(u"KON"_s).index();
    for (int row = 0; row < leaves.recordCount(); ++row)
        if (!run(u"insert into \"otpusk.dbf\" (ID, NOM_MTL, NACH, KON) values (:id, :nom_mtl, :nach, :kon)"_s,
                 {{u"id"_s, id},
                  {u"nom_mtl"_s, number},
                  {u"nach"_s, leaves.valueAt(row, nach)},
                  {u"kon"_s, leaves.valueAt(row, kon)}}))
            return false;
    return true;
}

} // namespace sheet
