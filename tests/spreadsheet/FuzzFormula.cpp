// libFuzzer entry: any bytes, read as UTF-8, go into a cell as a formula and are shown.
#include "Sheet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    spreadsheet::Sheet sheet;
    sheet.setNumber(1, 1, 5);
    sheet.setText(1, 2, QStringLiteral("abc"));
    sheet.setFormula(2, 1, QStringLiteral("A1*2"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    sheet.setFormula(3, 3, text);
    (void)sheet.shownText(3, 3);
    // The same text read back through a cell the formula may refer to.
    sheet.setFormula(1, 3, text);
    (void)sheet.shownText(3, 3);
    return 0;
}
