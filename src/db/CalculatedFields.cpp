#include "CalculatedFields.h"

#include "SharedHelpers.h"

#include <cmath>

namespace db {

StayFigures stayFigures(const StayDayData &stay, int programType, const Holidays &holidays)
{
    StayFigures figures;
    if (stay.birth.isValid() && stay.out.isValid()) {
        figures.age = platform::Age(stay.birth, stay.out);
        figures.ageDays = int(stay.birth.daysTo(stay.out));
    }
    figures.dayCount = wholeDays(
        Day_Kalc(stay.outTime, stay.inTime, stay.out, stay.in, 1, stay.stayType, programType, holidays));
    return figures;
}

qint64 censusEndDay(double n3, double n4, double n9, double n10, double n11, double n15)
{
    const auto count = [](double v) { return qint64(std::llround(v)); };
    return count(n3) + count(n4) + count(n9) - count(n10) - count(n11) - count(n15);
}

} // namespace db
