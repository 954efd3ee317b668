/*
 * Splits a rule text once into literal pieces and bracketed field names. substitute() rebuilds the
 * text for each record by asking a callback for the text of each field. FormulaCache turns the
 * rebuilt text into a value. It parses each distinct text at most once and evaluates that parse
 * against the sheet's cells.
 */
#include "FormExpression.h"

#include "CellSource.h"
#include "FormulaEvaluator.h"
#include "FormulaParser.h"

namespace reports {

FormExpression::FormExpression(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'[', at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
        // An unmatched "[" ends the scan, and the rest stays literal with the bracket in it. So
        // "a[b" is one literal piece, while "a[b]c" gives "a", field "b" and "c".
        if (close < 0) {
            m_pieces.push_back({text.mid(at), false});
            break;
        }
        if (open > at)
            m_pieces.push_back({text.mid(at, open - at), false});
        m_pieces.push_back({text.mid(open + 1, close - open - 1), true});
        at = close + 1;
    }
}

QStringList FormExpression::fieldNames() const
{
    QStringList names;
    for (const Piece &piece : m_pieces)
        if (piece.field)
            names.append(piece.text);
    return names;
}

std::optional<QString> FormExpression::substitute(
    const std::function<std::optional<QString>(const QString &name)> &fieldText, const QString &emptyAs,
    QString *missing) const
{
    QString result;
    for (const Piece &piece : m_pieces) {
        if (!piece.field) {
            result += piece.text;
            continue;
        }
        const std::optional<QString> text = fieldText(piece.text);
        if (!text) {
            if (missing)
                *missing = piece.text;
            return std::nullopt;
        }
        const QString trimmed = text->trimmed();
        // Field texts are trimmed first, so a field of blanks also becomes `emptyAs`.
        result += trimmed.isEmpty() ? emptyAs : trimmed;
    }
    return result;
}

spreadsheet::CellValue FormulaCache::evaluate(const QString &formula)
{
    auto it = m_parsed.find(formula);
    if (it == m_parsed.end()) {
        // Texts made from field values are many but few differ; a cache grown past this starts again.
        if (m_parsed.size() > 100000)
            m_parsed.clear();
        const spreadsheet::ParsedFormula parsed = spreadsheet::FormulaParser::parse(formula);
        it = m_parsed.insert(formula, parsed.root);
    }
    // A failed parse is kept as a null root, so a bad text gives the name error again without
    // being parsed again.
    if (!it.value())
        return spreadsheet::CellValue::error(spreadsheet::errors::name());
    return spreadsheet::FormulaEvaluator(m_cells).evaluate(*it.value());
}

} // namespace reports
