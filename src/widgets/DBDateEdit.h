#pragma once

#include "DBMaskEdit.h"

#include <QDate>

namespace widgets {

// Date edit bound to a date field: dd.mm.yyyy typed over a mask, empty allowed (writes a null date).
//   date()      the date shown; invalid when the text is empty or incomplete
//   isBlank()   nothing typed
//   setDate(d)  shows and writes d (an invalid date clears the field)
class DBDateEdit : public DBMaskEdit
{
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget *parent = nullptr);

    QDate date() const;
    bool isBlank() const;
    bool setDate(const QDate &date);

protected:
    QString fieldTextForEdit() const override;
};

} // namespace widgets
