#pragma once

#include "DataSet.h"

#include <DbfTable.h>

namespace dataset {

class DbfRecordSource;

// A data set over one dBase file: ranges, seeks and orders use its production tags; each posted row is
// written to the file at once, and flushBuffers() forces it to the disk.
class Table : public DataSet
{
    Q_OBJECT
public:
    explicit Table(QObject *parent = nullptr);

    // The directory (any separators, with or without a trailing one) and the file name; ".dbf" is implied.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &directory);
    QString tableName() const { return m_tableName; }
    void setTableName(const QString &name);
    QString filePath() const;

    bool isExclusive() const { return m_exclusive; }
    void setExclusive(bool exclusive);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // The engine's table while open, for the structure work the data layer does not cover.
    xbase::DbfTable &dbfTable();

protected:
    bool openSource() override;

private:
    DbfRecordSource *m_dbf;
    QString m_databaseName;
    QString m_tableName;
    bool m_exclusive = false;
    bool m_readOnly = false;
};

} // namespace dataset
