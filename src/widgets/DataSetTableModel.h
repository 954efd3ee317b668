#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include "DataSource.h"

namespace widgets {

// Read-only table model over the visible rows of a data source's data set, one column per named field; reads
// values without moving the cursor. Resets when the rows change, repaints a row when its values change.
//   setColumns({{u"START"_s, u"Медико- технологический лист|с"_s}, ...})
//   currentRow()  the data set's current row (0-based), -1 when none; a record being inserted is the last row
class DataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString fieldName;
        QString title; // "Common title|Title": levels of a multi-level header, separated by "|"
    };

    explicit DataSetTableModel(QObject *parent = nullptr);

    dataset::DataSource *dataSource() const { return m_source; }
    void setDataSource(dataset::DataSource *source);
    QList<Column> columns() const { return m_columns; }
    void setColumns(const QList<Column> &columns);
    int currentRow() const;
    // Moves the data set to a row; false when it cannot go there (a post the data set refused).
    bool setCurrentRow(int row);
    // Display text of a value of the column's field, as grids and lists show it.
    QString displayText(int row, int column) const;
    // Raw value of any field of the data set in a row.
    QVariant fieldValue(int row, int fieldIndex) const;
    // Field index of a column in the data set, -1 when the field is missing.
    int fieldIndex(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    void resolveFields();
    void onDataEvent(dataset::DataEvent event, dataset::Field *field);
    void reset();
    void checkShape();
    bool inserting() const;
    dataset::DataSet *dataSet() const;

    QPointer<dataset::DataSource> m_source;
    QList<Column> m_columns;
    QList<int> m_fieldIndexes;
    int m_rowCount = 0;
    bool m_active = false;
    QPointer<dataset::DataSet> m_shownDataSet;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace widgets
