#pragma once

#include <QString>
#include <QStringList>

namespace xbase {

// Consistency checks of tables and their indexes, one readable line per problem.
class DbfCheck
{
public:
    // Header against file size, field layout, version and deletion flags, stored values, and every index
    // against a full scan, all read under the header lock.
    static QStringList checkTable(const QString &path);
    // Every .dbf under the directory, sub-directories included.
    static QStringList checkDirectory(const QString &directory);
    static QStringList tablesUnder(const QString &directory);
    // The Clipper indexes that belong to a table: .ntx files beside it whose name starts with the table's.
    static QStringList companionNtxFiles(const QString &tablePath);
};

} // namespace xbase
