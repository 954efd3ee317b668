/*
 * Specialises the masked edit for dates. The text it compares and writes drops the mask's blanks,
 * so a one-digit day and month are accepted. date() parses the masked text as dd.MM.yyyy. setDate
 * either writes a date or null through the link, or only shows it when no field is bound.
 */
#include "DBDateEdit.h"

#include "FieldDataLink.h"

using namespace Qt::Literals::StringLiterals;

namespace widgets {

DBDateEdit::DBDateEdit(QWidget *parent) : DBMaskEdit(parent)
{
    setEditMask(dateMask());
}

QDate DBDateEdit::date() const
{
    return QDate::fromString(maskedText(), u"dd.MM.yyyy"_s);
}

QString DBDateEdit::fieldTextForEdit() const
{
    // Day and month may be typed with one digit: " 1. 3.2020" is the first of March.
    QString text = DBMaskEdit::fieldTextForEdit();
    text.remove(u' ');
    return text;
}

bool DBDateEdit::isBlank() const
{
    // Blank means nothing is left once the spaces are removed.
    return fieldTextForEdit().isEmpty();
}

bool DBDateEdit::setDate(const QDate &date)
{
    // With no bound field the date only goes into the text, and an invalid date empties it.
    if (!dataLink()->field()) {
        setText(date.isValid() ? date.toString(u"dd.MM.yyyy"_s) : QString());
        return true;
    }
    // An invalid date is written as a null value.
    if (!dataLink()->writeValue(date.isValid() ? QVariant(date) : QVariant())) {
        dataLink()->reportError(this);
        return false;
    }
    return true;
}

} // namespace widgets
