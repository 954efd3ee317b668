#pragma once

#include "StatCard.h"

#include <QDate>
#include <QString>

#include <optional>

namespace db {
class TData;
}

namespace reports {

// Fills the statistical card from the current stay of the data module: the stay with what it holds unposted,
// its death row, its operations and the texts the stay card's lists show for its codes.
class StatCardReport
{
public:
    // Posts and flushes what the operations hold first; no card, with `error`, when that fails.
    static std::optional<StatCard> PrepareReport(db::TData &data, QString *error);

    struct Address
    {
        QString region; // the text the region list shows
        QString raion;
        QString punct;
        QString street;
        QString house;
        QString building;
        QString flat;
    };
    // "Проживает постоянно": a town (district starting "г.") has no district word and no settlement.
    static QString addressText(const Address &address);
    // The date column of an operation line: date and time, the date alone, or nothing.
    static QString operationDate(const QDate &date, const QString &time);
};

} // namespace reports
