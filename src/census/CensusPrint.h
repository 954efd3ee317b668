#pragma once

#include <QDate>
#include <QString>

namespace spreadsheet {
class Sheet;
}

namespace census {

class CensusModel;

// The printed census: the grid as it is shown, with its multi-level titles and the closing line, landscape and
// fitted to the page width; above it the bold institution line and the department and day.
class CensusPrint
{
public:
    struct Heading
    {
        QString institution;
        QString typeWords; // the hospital-type words of the main window's caption, "(" to the end
        QString department;
        QDate day;
    };

    static spreadsheet::Sheet sheet(const CensusModel &model, const Heading &heading);
    // The text above the grid: the department padded or cut to 100 characters, then the day.
    static QString textAbove(const QString &department, const QDate &day);
};

} // namespace census
