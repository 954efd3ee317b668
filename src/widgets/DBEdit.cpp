#include "DBEdit.h"

#include "DataSet.h"
#include "Field.h"
#include "FieldDataLink.h"

#include <QKeyEvent>

namespace widgets {

namespace {
constexpr int kQtDefaultMaxLength = 32767;
}

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), DataControl(this)
{
    connect(m_link, &FieldDataLink::dataChanged, this, &DBEdit::reload);
    connect(m_link, &FieldDataLink::stateChanged, this, &DBEdit::refreshReadOnly);
    connect(m_link, &FieldDataLink::updateRecord, this, [this] { commit(); });
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
    connect(this, &QLineEdit::returnPressed, this, [this] { commit(); });
    reload();
}

DBEdit::~DBEdit() = default;

void DBEdit::setCharCase(CharCase charCase)
{
    m_charCase = charCase;
}

void DBEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    refreshReadOnly();
}

void DBEdit::refreshReadOnly()
{
    QLineEdit::setReadOnly(m_readOnly || !m_link->canModify());
}

void DBEdit::applyMaxLength()
{
    // A width the user set wins; otherwise a character field allows as many characters as it stores. A mask
    // sets its own length.
    if ((maxLength() != kQtDefaultMaxLength && !m_maxLengthSet) || !inputMask().isEmpty())
        return;
    const dataset::Field *f = field();
    const bool fromField = f && f->type() == dataset::FieldType::String && f->size() > 0;
    m_maxLengthSet = fromField;
    // Setting the length, even to the same value, drops the selection the user is about to type over.
    const int wanted = fromField ? f->size() : kQtDefaultMaxLength;
    if (wanted != maxLength())
        setMaxLength(wanted);
}

QString DBEdit::textForField() const
{
    return m_link->text();
}

QString DBEdit::fieldTextForEdit() const
{
    return text();
}

void DBEdit::reload()
{
    m_loading = true;
    applyMaxLength();
    const int cursor = cursorPosition();
    const bool typing = m_modified || hasFocus();
    // Only a different value is put into the edit: setting the same text again would drop the selection
    // and the caret the user is typing at (a mask pads with blanks, the table pads with spaces).
    const QString shown = textForField();
    if (shown.trimmed() != fieldTextForEdit().trimmed()) {
        setText(shown);
        // A text too long for the box shows its start, as a name is read; the caret of typing stays put.
        setCursorPosition(typing ? std::min(cursor, int(text().size())) : 0);
    }
    m_modified = false;
    m_loading = false;
    refreshReadOnly();
}

void DBEdit::onTextEdited(const QString &edited)
{
    if (m_loading)
        return;
    // Going into edit may reload the record; what was typed over it stays.
    const int typedCursor = cursorPosition();
    const bool wasEditing = m_link->isEditing();
    if (!m_link->edit()) {
        m_link->reportError(this);
        reload();
        return;
    }
    if (!wasEditing && text() != edited) {
        m_loading = true;
        setText(edited);
        setCursorPosition(typedCursor);
        m_loading = false;
    }
    if (m_charCase == CharCase::Upper) {
        const QString upper = edited.toUpper();
        if (upper != edited) {
            const int cursor = cursorPosition();
            setText(upper);
            setCursorPosition(cursor);
        }
    }
    m_modified = true;
}

bool DBEdit::commit()
{
    if (!m_modified)
        return true;
    if (!m_link->writeText(fieldTextForEdit())) {
        if (m_refusalReported)
            m_link->reportError(this);
        return false;
    }
    m_modified = false;
    // The field may have normalised the text (a trimmed code, a reformatted number).
    reload();
    return true;
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    refreshReadOnly();
    QLineEdit::focusInEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    commit();
    QLineEdit::focusOutEvent(event);
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape takes back what was typed since the last write, as the original edits did.
    if (event->key() == Qt::Key_Escape && m_modified) {
        reload();
        event->accept();
        return;
    }
    // The record goes into edit before the key changes the text, so that a refused edit loses no keystroke
    // silently: the key is dropped and the reason shown.
    refreshReadOnly(); // a field may have been made read-only since the edit was entered
    const QString typed = event->text();
    const bool changesText = (!typed.isEmpty() && typed.at(0).isPrint()) || event->key() == Qt::Key_Backspace ||
                             event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                             event->matches(QKeySequence::Cut);
    if (changesText && !QLineEdit::isReadOnly() && !m_link->isEditing()) {
        if (!m_link->edit()) {
            m_link->reportError(this);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace widgets
