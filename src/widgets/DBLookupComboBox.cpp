/*
 * A combo box whose list rows come from a reference data source through a DataSetTableModel and
 * whose value is the key field of the chosen row, written to the bound field through the
 * FieldDataLink. reload maps the field's value (unbound, the last key given) to a row with
 * rowOfKey and selects it under m_loading, so the signals this raises are not taken as a user's
 * choice. A choice goes through onActivated to setKeyValue; a refused write is reported and the
 * stored value is shown again. While changes are not allowed, the popup, keys and wheel do
 * nothing. closeUp is emitted once, after the choice is written.
 */
#include "DBLookupComboBox.h"

#include "AccessibleComboBox.h"
#include "DataSet.h"
#include "DataSetTableModel.h"
#include "Field.h"
#include "FieldDataLink.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;

namespace widgets {

namespace {

QString keyText(const QVariant &value)
{
    // An invalid or null value gives empty text, which rowOfKey treats as no key at all.
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(u"dd.MM.yyyy"_s);
    // Trimming lets a padded character key match: "1  " and "1" give the same text.
    return value.toString().trimmed();
}

// Keys are compared as the texts they show: a numeric field may point at a character key ("1" and 1 match).
bool sameKey(const QVariant &a, const QVariant &b)
{
    const QString ta = keyText(a);
    const QString tb = keyText(b);
    if (ta == tb)
        return true;
    bool okA = false;
    bool okB = false;
    // Example: "1" and "1.0" both parse to 1 and match; "A" does not parse, so only an equal text
    // matches it.
    const double na = ta.toDouble(&okA);
    const double nb = tb.toDouble(&okB);
    return okA && okB && na == nb;
}

} // namespace

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent), DataControl(this), m_model(new DataSetTableModel(this))
{
    installAccessibleComboBoxes();
    setModel(m_model);
    connect(m_link, &FieldDataLink::dataChanged, this, &DBLookupComboBox::reload);
    // After the list's data set reopens or is filtered, the same key may sit on another row or on
    // none, so the shown row is looked up again.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBLookupComboBox::reload);
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::onActivated);
}

DBLookupComboBox::~DBLookupComboBox() = default;

dataset::DataSource *DBLookupComboBox::listSource() const
{
    return m_model->dataSource();
}

void DBLookupComboBox::setListSource(dataset::DataSource *source)
{
    m_model->setDataSource(source);
}

void DBLookupComboBox::setKeyField(const QString &name)
{
    m_keyField = name;
    reload();
}

void DBLookupComboBox::setListField(const QString &names)
{
    m_listField = names;
    refreshModel();
}

void DBLookupComboBox::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void DBLookupComboBox::refreshModel()
{
    QList<DataSetTableModel::Column> columns;
    // Example: "CODE; NAME" gives the columns CODE and NAME after trimming; ";;" leaves no empty
    // column.
    const QStringList names = m_listField.split(u';', Qt::SkipEmptyParts);
    for (const QString &name : names)
        columns.append({name.trimmed(), QString()});
    m_model->setColumns(columns);
    // Several shown fields drop down as columns side by side.
    if (columns.size() > 1) {
        // The table view is made only once and then reused; a single shown field keeps the combo
        // box's own list view.
        auto *table = qobject_cast<QTableView *>(view());
        if (!table) {
            table = new QTableView(this);
            table->horizontalHeader()->hide();
            table->verticalHeader()->hide();
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setShowGrid(false);
            table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
            setView(table);
        }
    }
    // The box itself always shows the first listed field.
    setModelColumn(0);
}

QVariant DBLookupComboBox::keyAt(int row) const
{
    const dataset::DataSource *source = m_model->dataSource();
    const dataset::DataSet *ds = source ? source->dataSet() : nullptr;
    // No key while the list's source is missing, disabled, closed or lacks the key field; row -1
    // (nothing chosen) also gives a null key.
    const dataset::Field *key = ds && ds->isActive() ? ds->findField(m_keyField) : nullptr;
    if (!key || row < 0)
        return {};
    // Read through the model, so a list row being edited offers its pending key.
    return m_model->fieldValue(row, key->index());
}

int DBLookupComboBox::rowOfKey(const QVariant &key) const
{
    // An empty key matches no row, so a null field shows no choice instead of a row whose key is
    // empty.
    if (keyText(key).isEmpty())
        return -1;
    // Linear search; with duplicate keys the first row wins.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (sameKey(keyAt(row), key))
            return row;
    }
    return -1;
}

void DBLookupComboBox::reload()
{
    m_loading = true;
    // A bound box shows the field's value; an unbound box shows the key last given to setKeyValue.
    const QVariant key = m_link->dataSource() ? m_link->value() : m_unboundKey;
    const int row = rowOfKey(key);
    // A key not in the list gives -1, which clears the box.
    if (row != currentIndex())
        setCurrentIndex(row);
    m_loading = false;
}

QVariant DBLookupComboBox::keyValue() const
{
    return keyAt(currentIndex());
}

bool DBLookupComboBox::setKeyValue(const QVariant &key)
{
    if (!m_link->dataSource()) {
        m_unboundKey = key;
        reload();
        return true;
    }
    // A refused write is reported and reload shows the field's stored value again instead of the
    // rejected row.
    if (!m_link->writeValue(key)) {
        m_link->reportError(this);
        reload();
        return false;
    }
    return true;
}

bool DBLookupComboBox::canChange() const
{
    // An unbound box can change unless it is read-only; a bound one also needs the link to allow
    // modifying the field.
    return !m_readOnly && (!m_link->dataSource() || m_link->canModify());
}

void DBLookupComboBox::onActivated(int row)
{
    // Activations raised by reload's own setCurrentIndex are not choices.
    if (m_loading)
        return;
    // A choice that may not be made is undone by showing the stored value again.
    if (!canChange())
        reload();
    else
        setKeyValue(keyAt(row));
    // The close-up queued by hidePopup fires here, after the write; the queued call then finds the
    // flag cleared and emits nothing more.
    emitPendingCloseUp();
}

void DBLookupComboBox::showPopup()
{
    // While changes are not allowed the list never opens.
    if (!canChange())
        return;
    QComboBox::showPopup();
}

void DBLookupComboBox::hidePopup()
{
    // The toolkit also hides a list that was never shown, when the box is disabled or hidden: no close-up then,
    // or a window disabling its boxes would run what a choice runs.
    const bool shown = view() && view()->window()->isVisible();
    QComboBox::hidePopup();
    if (!shown)
        return;
    // The toolkit closes the list before it reports the choice: the close-up waits for the choice to be written.
    m_closeUpPending = true;
    QMetaObject::invokeMethod(this, &DBLookupComboBox::emitPendingCloseUp, Qt::QueuedConnection);
}

void DBLookupComboBox::emitPendingCloseUp()
{
    if (!m_closeUpPending)
        return;
    m_closeUpPending = false;
    Q_EMIT closeUp();
}

void DBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    // Tab and Backtab still pass so focus can leave the box; other keys are ignored and go on to
    // the parent.
    if (!canChange() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent *event)
{
    // An ignored wheel event goes on to the parent, so a scroll area around the box still scrolls.
    if (!canChange()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace widgets
