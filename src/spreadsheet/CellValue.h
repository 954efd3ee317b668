#pragma once

#include <QString>

namespace spreadsheet {

// The value of a cell or of a formula: what the evaluator computes and what a cell shows.
class CellValue
{
public:
    enum class Type { Empty, Number, Text, Boolean, Error };

    CellValue() = default;
    static CellValue number(double value);
    static CellValue text(const QString &value);
    static CellValue boolean(bool value);
    // code is the shown form: "#VALUE!", "#DIV/0!", "#NAME?", "#REF!", "#NUM!", "#N/A".
    static CellValue error(const QString &code);

    Type type() const { return m_type; }
    bool isEmpty() const { return m_type == Type::Empty; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isText() const { return m_type == Type::Text; }
    bool isBoolean() const { return m_type == Type::Boolean; }
    bool isError() const { return m_type == Type::Error; }

    double toNumber() const { return m_number; }
    bool toBoolean() const { return m_number != 0.0; }
    // The text of a text value or the code of an error.
    const QString &textValue() const { return m_text; }

    // What the cell shows: numbers in the general format, "TRUE"/"FALSE", error codes, text as it is.
    QString shownText() const;

    bool operator==(const CellValue &other) const;

    // The general number format: up to 15 significant digits, "." as the decimal point, no thousands
    // separator, an exponent only for very large or very small magnitudes.
    static QString formatNumber(double value);

private:
    Type m_type = Type::Empty;
    double m_number = 0.0;
    QString m_text;
};

namespace errors {
inline QString value()
{
    return QStringLiteral("#VALUE!");
}
inline QString divZero()
{
    return QStringLiteral("#DIV/0!");
}
inline QString name()
{
    return QStringLiteral("#NAME?");
}
inline QString ref()
{
    return QStringLiteral("#REF!");
}
inline QString num()
{
    return QStringLiteral("#NUM!");
}
inline QString na()
{
    return QStringLiteral("#N/A");
}
} // namespace errors

} // namespace spreadsheet
