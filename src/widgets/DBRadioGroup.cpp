/*
 * Radio-button group whose buttons are rebuilt from the item texts and laid out column by column
 * in a grid, with the checked button following the bound field. reload matches the field's trimmed
 * text against each item's value and shows the first match. showIndex records the index in
 * m_shown, checks the button and emits changed only when the index moved. A click goes through
 * onButtonClicked, which restores the old check when changes are not allowed and otherwise writes
 * the value through setItemIndex, emitting clicked on success. Unbound, the group just keeps the
 * index set on it.
 */
#include "DBRadioGroup.h"

#include "FieldDataLink.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace widgets {

DBRadioGroup::DBRadioGroup(QWidget *parent)
    : QGroupBox(parent), DataControl(this), m_group(new QButtonGroup(this)),
      m_layout(new QGridLayout(this))
{
    m_group->setExclusive(true);
    connect(m_link, &FieldDataLink::dataChanged, this, &DBRadioGroup::reload);
    connect(m_group, &QButtonGroup::idClicked, this, &DBRadioGroup::onButtonClicked);
}

DBRadioGroup::~DBRadioGroup() = default;

void DBRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

void DBRadioGroup::setValues(const QStringList &values)
{
    m_values = values;
    reload();
}

void DBRadioGroup::setColumns(int columns)
{
    // Zero or a negative count becomes one column.
    m_columns = std::max(1, columns);
    rebuild();
}

void DBRadioGroup::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void DBRadioGroup::rebuild()
{
    const auto old = m_group->buttons();
    for (QAbstractButton *button : old) {
        // Each button leaves the group before it is deleted.
        m_group->removeButton(button);
        delete button;
    }
    // Ceiling division fills columns top to bottom: 5 items in 2 columns give 3 per column, so
    // item 3 lands in row 0, column 1. perColumn is 0 only with no items.
    const int perColumn = int((m_items.size() + m_columns - 1) / m_columns);
    for (int i = 0; i < m_items.size(); ++i) {
        auto *button = new QRadioButton(m_items.at(i), this);
        button->setObjectName(objectName() + u'_' + QString::number(i));
        m_group->addButton(button, i);
        m_layout->addWidget(button, perColumn ? i % perColumn : 0, perColumn ? i / perColumn : 0);
    }
    // Reset to none, so reload's showIndex emits changed when the rebuilt group finds a match.
    m_shown = -1;
    reload();
}

QString DBRadioGroup::valueAt(int index) const
{
    if (index < 0)
        return {};
    // An index past the values falls back to the item's text: items {A, B, C} with values {1, 2}
    // give "C" for index 2; past both lists the value is empty.
    return index < m_values.size() ? m_values.at(index) : m_items.value(index);
}

void DBRadioGroup::reload()
{
    if (!m_link->field()) {
        // Unbound (or the data set is closed): a bound group shows no choice, a plain group keeps its own.
        if (m_link->dataSource())
            showIndex(-1);
        return;
    }
    // Trimmed on both sides, so a padded character field still matches its value.
    const QString stored = m_link->text().trimmed();
    int found = -1;
    // When values repeat, the first matching item is shown.
    for (int i = 0; i < m_items.size() && found < 0; ++i) {
        if (valueAt(i).trimmed() == stored)
            found = i;
    }
    showIndex(found);
}

void DBRadioGroup::showIndex(int index)
{
    const bool differs = index != m_shown;
    m_shown = index;
    checkButtons(index);
    if (differs)
        Q_EMIT changed();
}

void DBRadioGroup::checkButtons(int index)
{
    if (index < 0) {
        // An exclusive group cannot uncheck its last button.
        m_group->setExclusive(false);
        for (QAbstractButton *button : m_group->buttons())
            button->setChecked(false);
        m_group->setExclusive(true);
    } else if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
    }
}

int DBRadioGroup::itemIndex() const
{
    return m_shown;
}

bool DBRadioGroup::setItemIndex(int index)
{
    // -1 means no choice; bound, it writes the empty value valueAt gives for -1.
    if (index < -1 || index >= m_items.size())
        return false;
    if (!m_link->dataSource()) {
        showIndex(index);
        return true;
    }
    if (!m_link->writeValue(valueAt(index))) {
        m_link->reportError(this);
        // A refused write is reported and the buttons go back to the stored value.
        reload();
        return false;
    }
    return true;
}

QString DBRadioGroup::value() const
{
    return valueAt(m_shown);
}

QRadioButton *DBRadioGroup::button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

void DBRadioGroup::onButtonClicked(int index)
{
    // Clicking the button already checked writes nothing.
    if (index == m_shown)
        return;
    if (m_readOnly || (m_link->dataSource() && !m_link->canModify())) {
        // The button group has already checked the clicked button, so the shown choice is checked
        // again.
        checkButtons(m_shown);
        return;
    }
    if (setItemIndex(index))
        Q_EMIT clicked();
}

} // namespace widgets
