#pragma once

#include "../staycard/StayCardFixture.h"

#include "CensusBook.h"

#include "Query.h"

using namespace Qt::Literals::StringLiterals;

// The data module opened on a copy of the demo directory, for the census.
struct CensusDesk
{
    explicit CensusDesk(const StayCardFixture &fixture, int type = 1) : dir(fixture.copy()), data(dir->path())
    {
        data.DataModuleCreate();
        opened = data.OpenFileBase();
        data.setHospitalType(type);
    }

    QString path() const { return dir->path(); }
    // Stores a census row straight into ToDay.dbf: N1, then N3, N4, N9, N10, N11, N15.
    bool store(const QDate &day, int department, int profile, const QList<int> &counts, int type = 1) const
    {
        const QStringList names{u"n1"_s, u"n3"_s, u"n4"_s, u"n9"_s, u"n10"_s, u"n11"_s, u"n15"_s};
        QStringList values;
        for (int i = 0; i < names.size(); ++i)
            values << QString::number(counts.value(i));
        localsql::SqlDatabase sql(path());
        const auto result = sql.exec(u"insert into today (t_day, otdelenie, tip_stac, koiki, %1) values (%2, %3, %4, %5, %6)"_s
                                         .arg(names.join(u", "_s), census::CensusBook::quoted(day))
                                         .arg(department)
                                         .arg(type)
                                         .arg(profile)
                                         .arg(values.join(u", "_s)));
        if (!result.ok())
            qWarning("%s", qPrintable(result.errorString()));
        return result.ok();
    }
    // A stored count, or a null value when the row is not stored.
    QVariant stored(const QDate &day, int department, int profile, const QString &field) const
    {
        return StayCardFixture::scalar(path(), u"select %1 from today where t_day = %2 and otdelenie = %3 and koiki = %4"_s
                                                   .arg(field, census::CensusBook::quoted(day))
                                                   .arg(department)
                                                   .arg(profile));
    }
    int storedRows() const { return StayCardFixture::scalar(path(), u"select count(*) from today"_s).toInt(); }

    std::unique_ptr<QTemporaryDir> dir;
    db::TData data;
    bool opened = false;
};

// The open census row of a profile, or nothing.
inline QVariant censusValue(dataset::Query &query, int profile, const QString &field)
{
    if (!query.locate(u"KOIKI"_s, {profile}))
        return {};
    return query.field(field).value();
}

inline bool setCensusValue(dataset::Query &query, int profile, const QString &field, int value)
{
    return query.locate(u"KOIKI"_s, {profile}) && query.edit() && query.field(field).setAsInteger(value) &&
           query.post();
}
