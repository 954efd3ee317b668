#pragma once

#include <QDate>

namespace db {

// Dates before 01.01.1900, the empty one included, count as not given.
inline bool isGivenDate(const QDate &date)
{
    return date.isValid() && date >= QDate(1900, 1, 1);
}

// A card has a sick leave issued when its first leave starts on a given date (BL1_START); the card window and the
// check of stored cards read it alike.
inline bool sickLeaveIssued(const QDate &firstLeaveStart)
{
    return isGivenDate(firstLeaveStart);
}

} // namespace db
