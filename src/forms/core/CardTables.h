#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace dataset {
class DataSet;
}

namespace forms {

// The data sets one card of a data window is made of, the card's own table first and the tables that follow it
// after, in the order their changes are written. Posting goes in that order; cancelling goes the other way, so
// that no detail is still in edit when its master moves (a master's move posts what its details hold).
class CardTables
{
public:
    CardTables() = default;
    // Null entries (a table the data module does not have) are left out.
    explicit CardTables(const QList<dataset::DataSet *> &dataSets);

    const QList<dataset::DataSet *> &dataSets() const { return m_dataSets; }
    // Some table of the card holds an unposted change.
    bool isEditing() const;

    // Posts the pending change of each open table and flushes it to disk; stops at the first failure.
    bool post();
    // Drops the pending change of each open table and flushes it; stops at the first failure.
    bool cancel();
    // Removes every row stored under the card's key (`keyField` = `key`) from each table's file, then rereads the
    // open tables: what a card being made had already written under its new number goes with it.
    bool deleteStored(const QString &dataDir, const QString &keyField, const QVariant &key);

    // Why the last operation failed; empty when a record rule refused and has said why itself.
    QString errorString() const { return m_error; }

private:
    bool fail(const dataset::DataSet &set);

    QList<dataset::DataSet *> m_dataSets;
    QString m_error;
};

} // namespace forms
