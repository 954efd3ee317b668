#pragma once

namespace spreadsheet {
class Sheet;
}

namespace registry {

// The registry sheet as it is designed before any compilation: landscape A4 with the page number in the
// footer, the institution and period lines and the three rows of column headings above the data.
class RegistryTemplate
{
public:
    static constexpr int FirstDataRow = 11;
    static constexpr int Columns = 19;
    // Cells the compilation fills in the heading.
    static constexpr int InstitutionRow = 1, InstitutionColumn = 4;
    static constexpr int PeriodRow = 4, PeriodColumn = 1;
    static constexpr int PaymentRow = 6, PaymentColumn = 3;

    // Replaces whatever the sheet holds by the empty template.
    static void setUp(spreadsheet::Sheet &sheet);
};

} // namespace registry
