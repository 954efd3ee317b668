#pragma once

#include <QString>

namespace spreadsheet {

class Sheet;

// Writes a sheet as an Excel workbook (.xlsx) with one worksheet: values, formulas with their
// computed results, formats, merged areas, column widths, A4 page setup with header and footer.
// The file appears under its name only when it is complete; an existing file is replaced.
class XlsxExporter
{
public:
    static bool save(const Sheet &sheet, const QString &path, QString *error = nullptr);
};

} // namespace spreadsheet
