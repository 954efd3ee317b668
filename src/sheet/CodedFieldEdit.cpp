/*
 * A database edit for coded sheet fields: outside typing mode it shows the field's display text
 * and turns a single printable key into a code through codeFromKey, writing it through the data
 * link. In typing mode every key and the shown text go to the plain edit.
 */
#include "CodedFieldEdit.h"

#include "SheetCodes.h"

#include "FieldDataLink.h"

#include "DataSet.h"
#include "Field.h"

#include <QKeyEvent>

namespace sheet {

CodedFieldEdit::CodedFieldEdit(QWidget *parent) : widgets::DBEdit(parent)
{
    setReadOnly(true);
}

void CodedFieldEdit::setTyping(bool typing)
{
    m_typing = typing;
    // Read-only outside typing mode, so codes arrive only through keyPressEvent and never as
    // edited text.
    setReadOnly(!typing);
    // Reloading makes the shown text follow the new mode at once.
    reload();
}

QString CodedFieldEdit::textForField() const
{
    const dataset::Field *f = field();
    // Typing mode, or no field, shows the base text so the stored number can be edited.
    if (m_typing || !f)
        return DBEdit::textForField();
    return f->displayText();
}

void CodedFieldEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_typing) {
        DBEdit::keyPressEvent(event);
        return;
    }
    dataset::Field *f = field();
    const QString typed = event->text();
    if (!f || typed.size() != 1) {
        // Moving on and the window's own keys still work; nothing is typed.
        if (typed.isEmpty() || !typed.at(0).isPrint())
            DBEdit::keyPressEvent(event);
        return;
    }
    // A key with no code for this field is dropped without a message.
    const auto code = codeFromKey(f->fieldName(), typed.at(0), mark());
    if (!code)
        return;
    // A failure to enter edit or to write is reported by the link, and the event stays unaccepted.
    if (!m_link->edit() || !m_link->writeValue(*code)) {
        m_link->reportError(this);
        return;
    }
    event->accept();
}

} // namespace sheet
