#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace reports {

// The statistical card of one stay as it goes on paper: every text made, in the order it is printed.
struct StatCard
{
    // A caption and the value printed bold beside it; `below` holds values printed on lines of their own under
    // the caption (complications, causes of death).
    struct Item
    {
        QString caption;
        QString value;
        QStringList below;
    };
    using Row = QList<Item>; // items printed one after another on a line
    struct Operation
    {
        QString date;
        QString name;
        QString complication;
    };

    static QStringList headings() { return {QStringLiteral("СТАТИСТИЧЕСКАЯ КАРТА"), QStringLiteral("ВЫБЫВШЕГО ИЗ СТАЦИОНАРА")}; }
    static QStringList operationColumns()
    {
        return {QStringLiteral("Дата час."), QStringLiteral("Назавание операции"), QStringLiteral("Осложнения")};
    }

    QString institution;
    QList<Row> title;
    QList<Operation> operations;
    QList<Row> closing;
};

} // namespace reports
