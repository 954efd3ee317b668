#pragma once

#include <QString>

namespace db {

// Writes the form 14 workbook template of the demo installation from its source, a CSV of cells (ROW, COL, TEXT):
// the disease lines with their ICD-10 codes in column 3 of rows 9 to 221, the special lines, and the operation
// lines with their line codes in column 4 of rows 253 to 322.
bool writeForm14Template(const QString &sourceCsv, const QString &target, QString *error);

} // namespace db
