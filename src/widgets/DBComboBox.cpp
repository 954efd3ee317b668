/*
 * Binds a combo box to a character field. reload selects the item matching the trimmed stored
 * text, or shows that text as typed when the box is editable and no item matches. write stores a
 * chosen or typed text, skipping unchanged text and reloading on refusal. A choice is written on
 * activation; typed text is written on focus loss or the link's updateRecord. When the box can't
 * change, the popup, keys other than Tab/Backtab and the wheel are ignored.
 */
#include "DBComboBox.h"

#include "AccessibleComboBox.h"
#include "FieldDataLink.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace widgets {

DBComboBox::DBComboBox(QWidget *parent) : QComboBox(parent), DataControl(this)
{
    // Makes screen readers give this box its label as name and the chosen text as value.
    installAccessibleComboBoxes();
    connect(m_link, &FieldDataLink::dataChanged, this, &DBComboBox::reload);
    connect(m_link, &FieldDataLink::updateRecord, this, [this] {
        if (isEditable())
            write(currentText());
    });
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_loading)
            write(itemText(index));
    });
}

DBComboBox::~DBComboBox() = default;

QStringList DBComboBox::items() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i)
        result << itemText(i);
    return result;
}

void DBComboBox::setItems(const QStringList &items)
{
    m_loading = true;
    clear();
    addItems(items);
    m_loading = false;
    reload();
}

void DBComboBox::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void DBComboBox::reload()
{
    if (!m_link->dataSource())
        return;
    m_loading = true;
    const QString stored = m_link->text().trimmed();
    // Empty stored text selects no item, instead of whatever item findText might match.
    const int index = stored.isEmpty() ? -1 : findText(stored);
    setCurrentIndex(index);
    if (isEditable() && index < 0)
        setEditText(stored);
    m_loading = false;
}

bool DBComboBox::write(const QString &text)
{
    if (!m_link->dataSource())
        return true;
    // Comparing trimmed text means leaving an unchanged box, or one that differs only in padding,
    // writes nothing and reports nothing.
    if (text.trimmed() == m_link->text().trimmed())
        return true;
    // A change that isn't allowed is reported like a refused write, and the box returns to the
    // stored text.
    if (!canChange() || !m_link->writeText(text)) {
        m_link->reportError(this);
        reload();
        return false;
    }
    return true;
}

bool DBComboBox::canChange() const
{
    return !m_readOnly && (!m_link->dataSource() || m_link->canModify());
}

void DBComboBox::showPopup()
{
    if (canChange())
        QComboBox::showPopup();
}

void DBComboBox::focusOutEvent(QFocusEvent *event)
{
    if (isEditable())
        write(currentText());
    QComboBox::focusOutEvent(event);
}

void DBComboBox::keyPressEvent(QKeyEvent *event)
{
    // Tab and Backtab still pass, so focus can leave a box that can't change.
    if (!canChange() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DBComboBox::wheelEvent(QWheelEvent *event)
{
    if (!canChange()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace widgets
