/*
 * Lays the sheet out once, then cuts it into pages by column bands across and row bands down. Each
 * page draws one block through SheetPainter, below an optional header and above an optional
 * footer. Layout units are 96-dpi pixels, scaled to the device on every page. Pages go down each
 * column band before moving to the next, and the page count that "&N" shows is known before the
 * first page is drawn.
 */
#include "SheetPrinter.h"

#include "Sheet.h"
#include "SheetLayout.h"
#include "SheetPainter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

namespace spreadsheet {

namespace {

// Splits [1, last] into runs whose extent fits the space; a single item larger than the space gets a
// run of its own.
template <typename Edge> std::vector<std::pair<int, int>> bands(int last, double space, Edge edge)
{
    std::vector<std::pair<int, int>> out;
    int first = 1;
    while (first <= last) {
        int end = first;
        // edge(end + 2) − edge(first) is the extent of items first through end + 1, so a run grows
        // while the next item still fits. With columns 60 pixels wide and a space of 130, columns
        // 1–2 take 120 and fit while 1–3 would take 180, giving runs (1,2), (3,4) and so on.
        while (end < last && edge(end + 2) - edge(first) <= space)
            ++end;
        out.emplace_back(first, end);
        first = end + 1;
    }
    return out;
}

} // namespace

void SheetPrinter::applyPageSetup(const Sheet &sheet, QPagedPaintDevice *device)
{
    const bool landscape = sheet.pageSetup().orientation == PageSetup::Orientation::Landscape;
    // A4 with 15 mm side margins and 12 mm top and bottom margins; only the orientation comes from
    // the sheet.
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                      landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
}

int SheetPrinter::print(const Sheet &sheet, QPagedPaintDevice *device, QString *error)
{
    // Printing covers used cells and merged areas, not the view's extent from lastRow().
    int lastRow = sheet.lastUsedRow();
    int lastCol = sheet.lastUsedColumn();
    for (const CellRange &m : sheet.merges())
        lastRow = std::max(lastRow, m.bottom);
    const SheetLayout layout(sheet, lastRow, lastCol, SheetLayout::defaultFont());

    QPainter painter;
    if (!painter.begin(device)) {
        if (error)
            *error = QStringLiteral("Принтер не готов к печати");
        return 0;
    }
    // Layout units are pixels at 96 dpi.
    const double toDevice = device->logicalDpiX() / 96.0;
    // The paint rectangle in device pixels, moved to the origin; only its size is used.
    const QRectF page = QRectF(device->pageLayout().paintRectPixels(device->logicalDpiX()))
                            .translated(-device->pageLayout().paintRectPixels(device->logicalDpiX()).topLeft());
    const QFont bandFont = SheetLayout::defaultFont();
    // Each band is two lines of the band font high and is reserved only when its text is set.
    const double bandHeight = std::ceil(QFontMetricsF(bandFont).height() * 2.0);
    const PageSetup &setup = sheet.pageSetup();
    const double top = setup.header.isEmpty() ? 0.0 : bandHeight;
    const double bottom = setup.footer.isEmpty() ? 0.0 : bandHeight;
    const double bodyWidth = page.width() / toDevice;
    // At least 1, so row bands never get zero or negative space.
    const double bodyHeight = std::max(1.0, page.height() / toDevice - top - bottom);

    // Fit to width shrinks only a sheet wider than the page: a layout 1000 wide on a body 700 wide
    // gives 0.7, with one column band that holds every column.
    const double scale = setup.fitToWidth && layout.width() > bodyWidth ? bodyWidth / layout.width() : 1.0;
    const auto columnBands = scale < 1.0 ? std::vector<std::pair<int, int>>{{1, std::max(lastCol, 1)}}
                                         : bands(lastCol, bodyWidth, [&](int c) { return layout.columnX(c); });
    // Rows are split in unscaled layout units, so at scale 0.7 a body 1000 high holds about 1429
    // units of rows.
    const auto rowBands = bands(lastRow, bodyHeight / scale, [&](int r) { return layout.rowY(r); });
    // Counted before printing so each header and footer can show "&N"; an empty sheet still counts
    // as one page.
    const int pageCount = std::max<int>(1, int(columnBands.size() * std::max<size_t>(rowBands.size(), 1)));

    auto drawBand = [&](const QString &pattern, double y, int number) {
        if (pattern.isEmpty())
            return;
        painter.save();
        // Bands are drawn in layout units, centred across the body width.
        painter.scale(toDevice, toDevice);
        painter.setFont(bandFont);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, y, bodyWidth, bandHeight), Qt::AlignCenter,
                         PageSetup::expand(pattern, number, pageCount));
        painter.restore();
    };

    int number = 0;
    auto printPage = [&](const CellRange *block) {
        // Every page after the first needs newPage(); the first page is the one begin() opened.
        if (number > 0)
            device->newPage();
        ++number;
        drawBand(setup.header, 0, number);
        drawBand(setup.footer, top + bodyHeight, number);
        if (!block)
            return;
        painter.save();
        painter.scale(toDevice, toDevice);
        // The order matters: device scale, a step down below the header, the fit scale, then a
        // shift of the block's top-left corner to the origin.
        painter.translate(0, top);
        painter.scale(scale, scale);
        painter.translate(-layout.columnX(block->left), -layout.rowY(block->top));
        SheetPainter::paint(painter, sheet, layout, *block, false);
        painter.restore();
    };

    if (lastRow < 1 || lastCol < 1) {
        // An empty sheet still gives one page, with only its header and footer.
        printPage(nullptr);
    } else {
        for (const auto &[left, right] : columnBands)
            for (const auto &[first, last] : rowBands) {
                const CellRange block{first, left, last, right};
                printPage(&block);
            }
    }
    painter.end();
    // The number of pages printed, which SheetPrintJob reads as success when it is above zero.
    return number;
}

} // namespace spreadsheet
