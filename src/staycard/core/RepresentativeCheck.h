#pragma once

#include <QDate>
#include <QString>

namespace staycard {

// What the representative dialog checks before it lets OK through.
struct RepresentativeInput
{
    QString number; // policy number
    QString passportSeria;
    QString passportNumber;
    QString address;
    QString family;
    QString name;
    QString father;
    QDate birthDate;
    bool statusChosen = false;
    QString stayInsurerTerritory; // POL_OBL of the stay
    QString stayRegion;           // OBL of the stay
    QString representativeRegion; // OBL of the representative
};

// The problems found, in the order the user reads them; empty when there are none.
QString representativeProblems(const RepresentativeInput &input);

} // namespace staycard
