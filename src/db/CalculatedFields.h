#pragma once

#include "BedDays.h"

#include <QDate>
#include <QString>

#include <optional>

namespace db {

// What the stay query calculates for one stay, wherever its rows are read (the data module's query, the
// statistical forms).
struct StayFigures
{
    std::optional<int> age;     // vozr: completed years on the discharge day
    std::optional<int> ageDays; // vozr_day: days from birth to discharge
    int dayCount = 0;           // k_day, k_day_oms
};

struct StayDayData
{
    QDate birth;
    QDate in;
    QDate out;
    QString inTime;
    QString outTime;
    int stayType = 0;
};

StayFigures stayFigures(const StayDayData &stay, int programType, const Holidays &holidays);

} // namespace db
