/*
 * Keeps checkable items in step with an integer field holding a sum of bits. Each item has a bit,
 * either from setBits or 1 << index. reload checks the items whose bit is set in the field, and a
 * user toggle sums the checked bits and writes the sum. m_loading marks check changes made by
 * rebuild and showBits, so onItemChanged does not write them back. Unbound, the sum lives in
 * m_unboundValue.
 */
#include "DBCheckListBox.h"

#include "FieldDataLink.h"

namespace widgets {

DBCheckListBox::DBCheckListBox(QWidget *parent) : QListWidget(parent), DataControl(this)
{
    connect(m_link, &FieldDataLink::dataChanged, this, &DBCheckListBox::reload);
    connect(this, &QListWidget::itemChanged, this, &DBCheckListBox::onItemChanged);
}

DBCheckListBox::~DBCheckListBox() = default;

void DBCheckListBox::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

QList<int> DBCheckListBox::bits() const
{
    QList<int> result;
    for (int i = 0; i < m_items.size(); ++i)
        result << (i < m_bits.size() ? m_bits.at(i) : 1 << i);
    return result;
}

void DBCheckListBox::setBits(const QList<int> &bits)
{
    m_bits = bits;
    reload();
}

void DBCheckListBox::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void DBCheckListBox::rebuild()
{
    m_loading = true;
    clear();
    for (const QString &text : std::as_const(m_items)) {
        auto *item = new QListWidgetItem(text, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    m_loading = false;
    reload();
}

void DBCheckListBox::reload()
{
    if (m_link->dataSource())
        showBits(m_link->field() ? m_link->value().toInt() : 0);
    else
        showBits(m_unboundValue);
}

void DBCheckListBox::showBits(int value)
{
    m_loading = true;
    const QList<int> itemBits = bits();
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState((value & itemBits.value(i)) ? Qt::Checked : Qt::Unchecked);
    m_loading = false;
}

int DBCheckListBox::bitValue() const
{
    const QList<int> itemBits = bits();
    int sum = 0;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->checkState() == Qt::Checked)
            sum += itemBits.value(i);
    }
    return sum;
}

bool DBCheckListBox::setBitValue(int value)
{
    if (!m_link->dataSource()) {
        m_unboundValue = value;
        showBits(value);
        return true;
    }
    if (!m_link->writeValue(value)) {
        m_link->reportError(this);
        // A refused write puts the checks back to the stored sum.
        reload();
        return false;
    }
    return true;
}

void DBCheckListBox::onItemChanged(QListWidgetItem *)
{
    if (m_loading)
        return;
    // A toggle the box may not make is undone by showing the stored sum again.
    if (m_readOnly || (m_link->dataSource() && !m_link->canModify())) {
        reload();
        return;
    }
    if (setBitValue(bitValue()))
        Q_EMIT clicked();
}

} // namespace widgets
