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

// Patients at the start of the next day from one census row or census sum: each count rounded to a whole
// number, as sums come back as floating point.
qint64 censusEndDay(double n3, double n4, double n9, double n10, double n11, double n15);

} // namespace db
