#pragma once

#include "StatCard.h"

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace reports {

// Lays the statistical card out on A4 pages: the headings, the title band, the operation lines with their column
// titles and rules, the closing band. Operation lines that do not fit go on to the next page under the column
// titles again; no line is ever cut.
class StatCardPainter
{
public:
    // A4 portrait with the card's margins.
    static QPageLayout pageLayout();
    // Paints on `device`, set up by the caller with pageLayout(); the number of pages, 0 when it cannot paint.
    static int paint(const StatCard &card, QPagedPaintDevice &device);
    // The card as a PDF file, which appears whole or not at all.
    static bool writePdf(const StatCard &card, const QString &fileName, QString *error);
};

} // namespace reports
