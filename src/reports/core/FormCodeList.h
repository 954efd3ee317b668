#pragma once

#include <QString>

#include <vector>

namespace reports {

// The code list of a form line (its NOZ): ICD-10 codes and ranges ("A00-A09,J12") or bed-profile numbers and
// ranges ("1-62,70"). A range of whole numbers compares numerically when the code is a whole number too; any
// other item compares the code's leading characters with each bound as text, so "J12" takes in "J12.0".
// Upper case raises only Cyrillic letters, as the forms' reference tables were written for.
class FormCodeList
{
public:
    explicit FormCodeList(const QString &list);

    // An empty list covers every code.
    bool covers(const QString &code) const;
    static bool covers(const QString &list, const QString &code) { return FormCodeList(list).covers(code); }

private:
    struct Item
    {
        QString low;
        QString high;
        bool numeric = false;
        qint64 lowNumber = 0;
        qint64 highNumber = 0;
    };

    std::vector<Item> m_items;
    bool m_everyCode = false;
};

} // namespace reports
