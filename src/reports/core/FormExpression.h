#pragma once

#include "CellValue.h"
#include "FormulaNode.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace spreadsheet {
class CellSource;
}

namespace reports {

// A condition or value of a column rule: a formula of the sheet with field placeholders "[NAME]". The
// placeholders are replaced by the record's field texts, and the formula is computed as the sheet computes a
// cell, its shown text being what the form reads.
class FormExpression
{
public:
    explicit FormExpression(const QString &text = {});

    bool isEmpty() const { return m_pieces.empty(); }
    // The field names of the placeholders, as written.
    QStringList fieldNames() const;
    // The text with every placeholder replaced by `fieldText` (a null optional: no such field, and the name goes
    // to `missing`); an empty field text becomes `emptyAs`.
    std::optional<QString> substitute(const std::function<std::optional<QString>(const QString &name)> &fieldText,
                                      const QString &emptyAs, QString *missing) const;

private:
    struct Piece
    {
        QString text;
        bool field = false;
    };
    std::vector<Piece> m_pieces;
};

// Computes formula texts over the cells of a sheet. The same text recurs for many records, so its parse is kept.
class FormulaCache
{
public:
    explicit FormulaCache(const spreadsheet::CellSource &cells) : m_cells(cells) {}
    spreadsheet::CellValue evaluate(const QString &formula);

private:
    const spreadsheet::CellSource &m_cells;
    QHash<QString, std::shared_ptr<const spreadsheet::FormulaNode>> m_parsed;
};

} // namespace reports
