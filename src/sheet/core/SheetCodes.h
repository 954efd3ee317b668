#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The coded fields of a sheet (MTL.DBF): the texts their codes show and the codes a key or a text may give them.
namespace sheet {

// From this discharge date on INTENSIV counts intensive-care days; before it, it is a yes/no mark.
inline const QDate kIntensiveDaysFrom{2004, 5, 1};
// From this discharge date on a resuscitation code must be one of reanim.dbf.
inline const QDate kReanimCheckedFrom{2005, 6, 1};
// From this discharge date on a patient of another territory paid by the fund needs the doctor's specialty.
inline const QDate kSpecialtyFrom{2009, 12, 1};

// INTENSIV of a stay discharged on `discharge` is a yes/no mark rather than a number of days.
bool intensiveIsMark(const QDate &discharge);

// The range of codes of a coded sheet field; no value for a field that is not coded (INTENSIV included).
struct CodeRange
{
    int low = 0;
    int high = 0;
};
std::optional<CodeRange> codeRange(const QString &field);

// The text a coded field shows for `value` (a null value is given as no value); "-нет данных-" for a code
// without a text. INTENSIV shows the number itself unless `intensiveMark`.
QString codeText(const QString &field, std::optional<int> value, bool intensiveMark);

// A text assigned to a coded field: no value when nothing is to be stored (a blank text), else the code to
// store; `message` gets the range message when the text is out of range (nothing is stored then).
std::optional<int> codeFromText(const QString &field, const QString &text, QString *message);

// The key pressed in a coded field of the sheet window: the digit to store, or no value when the field does not
// take that key.
std::optional<int> codeFromKey(const QString &field, QChar key, bool intensiveMark);

// The treatment actions of an accompanying disease as text: "Консультация", "Лечение", "Диагностика" for the bits
// 1, 2, 4 that are set, joined by ", ".
QString actionsText(int flags);

} // namespace sheet
