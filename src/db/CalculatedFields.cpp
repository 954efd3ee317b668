/*
 * Derives a stay's age at discharge in years and in days, and its day count with holidays always
 * deducted (flag 1); the ages stay unset when either date is missing.
 */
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

} // namespace db
