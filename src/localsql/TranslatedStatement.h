#pragma once

#include "TableColumn.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace localsql {

enum class StatementKind { Select, Insert, Update, Delete, Alter, Expression, Other };

// One change of ALTER TABLE, done by the engine's restructure.
struct AlterAction
{
    bool drop = false;
    TableColumn column; // for a drop only the name is set
};

// The SQLite text of a BDE statement and what running it needs to know.
struct TranslatedStatement
{
    StatementKind kind = StatementKind::Other;
    QString sql;
    QStringList parameters; // lower-case names, each once, in order of first use

    // ALTER TABLE: done by the engine, `sql` stays empty.
    QString alterPath;
    QList<AlterAction> alterActions;

    // For SELECT: which result columns hold dates when SQLite cannot say (min/max of a date field);
    // empty when unknown.
    QList<bool> dateColumns;

    // Output offset -> source offset of each emitted token, ascending.
    QList<QPair<int, int>> positionMap;
    // The statement position of an offset in `sql` (as SQLite reports errors).
    int sourcePosition(int sqlOffset) const;
    // The same for a byte offset SQLite reports in the UTF-8 text it ran, in which `sql` starts at
    // character `sqlStart`; -1 for a negative offset.
    int sourcePositionAtByte(const QByteArray &executed, int byteOffset, int sqlStart = 0) const;
};

} // namespace localsql
