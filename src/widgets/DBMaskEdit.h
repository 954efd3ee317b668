#pragma once

#include "DBEdit.h"

namespace widgets {

// Text edit bound to one field with an edit mask written as the original program wrote them
// ("mask;save-literals;blank"): ">l99cccc;1; " for ICD-10 codes, "!99/99/0000;1;_" for dates (shown
// dd.mm.yyyy), "!90:00;1;_" for times (hh:mm). Without an own mask the field's edit mask applies.
//   setEditMask(DBMaskEdit::icdMask())
//   toInputMask(mask)   the same mask as a QLineEdit input mask
// The value written is what the edit shows with blanks as spaces (literals dropped when the mask says 0);
// an edit showing nothing but literals and blanks writes an empty value.
class DBMaskEdit : public DBEdit
{
    Q_OBJECT
    Q_PROPERTY(QString editMask READ editMask WRITE setEditMask)
public:
    explicit DBMaskEdit(QWidget *parent = nullptr);

    QString editMask() const { return m_editMask; }
    void setEditMask(const QString &mask);
    // The mask in force: the own one, else the field's.
    QString effectiveMask() const;

    static QString icdMask();
    static QString dateMask();
    static QString timeMask();
    static QString toInputMask(const QString &mask);

    // The text as the user sees it with every blank as a space, literals included: what Date_kontrol reads.
    QString maskedText() const;

protected:
    QString fieldTextForEdit() const override;
    // A click past what was typed puts the caret right after it, where the next character goes, not among the
    // blanks where no character may be typed.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyMask();

    QString m_editMask;
    QString m_appliedMask;
};

} // namespace widgets
