#pragma once

#include "FormCodeList.h"

#include <QString>

#include <vector>

namespace reports {

// One column rule of a form line (a row of zapoln.dbf).
struct FormRule
{
    int lineId = 0; // ID: the line it belongs to
    int col = 0;
    QString condition; // USLOV, trimmed; empty means always
    QString value;     // RET, trimmed; empty means 1
};

// One counted line of a form (a row of strings.DBF) with its rules.
struct FormLine
{
    int pass = 0; // ID_FORMS
    int id = 0;
    int row = 0;
    QString codes; // NOZ
    FormCodeList codeList{QString()};
    std::vector<FormRule> rules;
};

// One heading cell (a row of Forms.dbf).
struct FormHeadingCell
{
    int table = 0;
    int row = 0;
    int col = 0;
    int rows = 1; // HROW
    int cols = 1; // WCOL
    QString text;
};

// The bounding box of one table's framed cells.
struct FormTableBox
{
    int minRow = 0;
    int maxRow = 0;
    int minCol = 0;
    int maxCol = 0;
};

// The definition of the table-driven forms, read from the reference directory (Forms.dbf, strings.DBF,
// zapoln.dbf) by the data module's local SQL.
class FormDefinition
{
public:
    explicit FormDefinition(QString spravDir) : m_spravDir(std::move(spravDir)) {}

    // The lines of a fill pass in table order, each with its rules in the order of the rules' index.
    bool readLines(int pass, std::vector<FormLine> *lines);
    // The heading cells of a form (30, or 141 for 14-ДС) in table order.
    bool readHeading(int form, std::vector<FormHeadingCell> *cells);
    // Per table of the form, the box of its cells that widen the frame: not a four-character code in
    // parentheses and not literal text.
    bool readTableBoxes(int form, std::vector<FormTableBox> *boxes);

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &text);

    QString m_spravDir;
    QString m_error;
};

} // namespace reports
