#pragma once

#include <QList>
#include <QString>

namespace db {

// One lookup between tables: a field whose code is shown as the text of a reference row. TData adds the
// lookup field to the data set; the window's lookup list takes its list, key and shown field from here.
struct LookupDef
{
    QString dataSet;     // the data set holding the code ("Stacion")
    QString field;       // the code field ("OBL")
    QString lookupField; // the field that shows the text ("OBL_lst")
    QString reference;   // the data set the text comes from ("Terr_Query")
    QString keyField;    // its key ("KOD_T")
    QString shownField;  // its text ("NAIM")
    int size = 0;        // width of the text
    // The list a control offers, when narrower than the reference (only child statuses, say); empty = reference.
    QString list;
    // The fields the list shows, separated by ";"; empty = shownField.
    QString listFields;
    int rows = 0; // rows the drop-down shows; 0 = the control's own
    // False when the text is a calculated field of the data set, filled by its calculation rule.
    bool addsField = true;
};

// Every lookup of the data module, in one place.
const QList<LookupDef> &lookupDefs();
// The lookup of a data set's code field; null when it has none.
const LookupDef *lookupDef(const QString &dataSet, const QString &field);

} // namespace db
