#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace dataset {
class Query;
}

namespace census {

// The open census as a grid: one line per bed profile of the census query and a closing line "Всего" with the sum
// of every count column. The counts a user enters are edited in place; a change goes into the query at once (the
// query keeps it until the census is saved).
class CensusModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString field;
        QString title; // levels separated by "|"
    };
    // The columns of the 24-hour census (type 1), or of the day hospitals (types 2 to 4).
    static QList<Column> columns(bool roundTheClock);

    CensusModel(dataset::Query &query, bool roundTheClock, QObject *parent = nullptr);

    // The query's rows were read anew.
    void reload();
    const QList<Column> &columnList() const { return m_columns; }
    // The text a cell shows (the closing line included).
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // A change could not go into the query.
    void editFailed(const QString &reason);

private:
    bool isCount(int column) const;
    bool isEditable(int column) const;
    int fieldIndex(int column) const;
    QVariant value(int row, int column) const;
    qint64 total(int column) const;

    dataset::Query &m_query;
    QList<Column> m_columns;
};

} // namespace census
