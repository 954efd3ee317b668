/*
 * Reads the home region's district names from raion.dbf in the reference directory, after
 * resolving the file name. Any failure to open or read becomes an error whose text names that
 * resolved path. homeDistrictFields gives the one-column layout of that table.
 */
#include "HomeDistricts.h"

#include "DbfTable.h"
#include "FileNames.h"
#include "XbaseErrorText.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace db {

namespace {

QString pathIn(const QString &spravDir)
{
    return xbase::FileNames::resolve(xbase::FileNames::join(spravDir, QString::fromUtf16(kHomeDistrictsFile)));
}

} // namespace

QList<xbase::DbfField> homeDistrictFields()
{
    return {xbase::DbfField::character(u"NAME"_s, 40)};
}

xbase::XbaseResult<QStringList> loadHomeDistricts(const QString &spravDir)
{
    const QString path = pathIn(spravDir);
    if (!QFileInfo::exists(path))
        return QStringList();
    const auto failed = [&path](const xbase::XbaseError &error) {
        return xbase::xbaseError(error.code, xbase::userErrorText(error, path));
    };
    xbase::DbfTable table;
    if (const auto opened = table.open(path, xbase::DbfOpenMode::ReadOnly); !opened)
        return failed(opened.error());
    if (!table.field(u"NAME"))
        return failed(xbase::xbaseError(xbase::XbaseErrorCode::NotFound, u"Нет поля NAME."_s));
    QStringList names;
    // Records are numbered from 1 through recordCount. The first unreadable record aborts the
    // whole load, so a partial list is never returned.
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
        const auto record = table.readRecord(recno);
        if (!record)
            return failed(record.error());
        const QString name = record.value().value(u"NAME").toString().trimmed();
        if (!record.value().isDeleted() && !name.isEmpty())
            names.append(name);
    }
    return names;
}

} // namespace db
