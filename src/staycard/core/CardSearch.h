#pragma once

#include <QDate>
#include <QString>

namespace staycard {

// What the card search was given; empty texts and null dates add no condition.
struct CardSearchValues
{
    QString family;
    QString name;
    QString father;
    QString historyNumber;
    QDate admittedFrom;
    QDate admittedTo;
};

// A LIKE pattern from a typed name: "*" any run, "?" one character, a typed "%" or "_" keeps its wildcard
// meaning; raised to capitals by the rule upper() follows in statements, so that "ё" matches too.
QString cardSearchPattern(const QString &typed);

// The statement for the stays of the hospital type that match; typed texts go in as literals that cannot end
// early.
QString cardSearchStatement(int hospitalType, const CardSearchValues &values);

} // namespace staycard
