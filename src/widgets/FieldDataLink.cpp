/*
 * Resolves the bound field anew on every read, through the guarded source, its data set and the
 * field name. Nothing goes stale, and a destroyed or disabled source reads as unbound. Every
 * setter emits both stateChanged and dataChanged so that controls re-read. Writes go through
 * edit(), which leaves the reason for any refusal in m_error for reportError().
 */
#include "FieldDataLink.h"

#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "FieldValue.h"
#include "MessageService.h"

using namespace Qt::Literals::StringLiterals;

namespace widgets {

using dataset::DataSet;
using dataset::DataSource;
using dataset::Field;

FieldDataLink::FieldDataLink(QObject *parent) : QObject(parent) {}

void FieldDataLink::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    m_source = source;
    connectSource();
    Q_EMIT stateChanged();
    Q_EMIT dataChanged();
}

void FieldDataLink::setFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    Q_EMIT stateChanged();
    Q_EMIT dataChanged();
}

void FieldDataLink::connectSource()
{
    // Connections to the previous source are dropped first; a null source leaves the link with
    // none.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (!m_source)
        return;
    m_connections << connect(m_source, &DataSource::dataChanged, this, &FieldDataLink::onDataChanged)
                  << connect(m_source, &DataSource::stateChanged, this, &FieldDataLink::stateChanged)
                  << connect(m_source, &DataSource::updateData, this, &FieldDataLink::updateRecord)
                  << connect(m_source, &QObject::destroyed, this, [this] {
                         // Once the source is gone, both signals make the controls re-read and
                         // re-evaluate, and they then find the link unbound.
                         Q_EMIT stateChanged();
                         Q_EMIT dataChanged();
                     });
}

void FieldDataLink::onDataChanged(Field *changed)
{
    // A field event concerns only the active record: a pinned row does not show it.
    if (changed && (m_pinnedRow >= 0 || changed != field()))
        return;
    // A null field always gets here, so it reloads pinned links as well as following ones.
    Q_EMIT dataChanged();
}

Field *FieldDataLink::field() const
{
    if (!m_source || m_fieldName.isEmpty() || !m_source->isEnabled())
        return nullptr;
    DataSet *ds = m_source->dataSet();
    if (!ds || !ds->isActive())
        return nullptr;
    return ds->findField(m_fieldName);
}

bool FieldDataLink::isEditing() const
{
    const Field *f = field();
    return f && m_pinnedRow < 0 && f->dataSet()->isEditing();
}

bool FieldDataLink::canModify() const
{
    const Field *f = field();
    if (!f || m_pinnedRow >= 0 || f->isReadOnly() || f->kind() != dataset::FieldKind::Data)
        return false;
    const DataSet *ds = f->dataSet();
    if (ds->isEditing())
        return true;
    // Outside edit mode the field can be modified only when edit() would start an edit: the data
    // set is modifiable, the source edits automatically, and there is at least one record.
    return ds->canModify() && m_source->autoEdit() && !ds->isEmpty();
}

void FieldDataLink::setPinnedRow(int row)
{
    if (m_pinnedRow == row)
        return;
    m_pinnedRow = row;
    Q_EMIT stateChanged();
    Q_EMIT dataChanged();
}

QVariant FieldDataLink::value() const
{
    Field *f = field();
    if (!f)
        return {};
    if (m_pinnedRow < 0)
        return f->isNull() ? QVariant() : f->value();
    DataSet *ds = f->dataSet();
    // A pinned row past the last record reads as null.
    if (m_pinnedRow >= ds->recordCount())
        return {};
    return ds->valueAt(m_pinnedRow, f->index());
}

QString FieldDataLink::text() const
{
    Field *f = field();
    if (!f)
        return {};
    if (m_pinnedRow < 0)
        return f->text();
    return dataset::FieldValue::toText(value(), f->type());
}

bool FieldDataLink::edit()
{
    // The error is cleared on each attempt. A refusal by canModify() leaves it empty, so
    // reportError() then shows nothing.
    m_error.clear();
    Field *f = field();
    if (!f || !canModify())
        return false;
    if (f->dataSet()->isEditing())
        return true;
    if (m_source->edit())
        return true;
    m_error = f->dataSet()->errorString();
    return false;
}

bool FieldDataLink::writeValue(const QVariant &value)
{
    if (!edit())
        return false;
    Field *f = field();
    if (f->setValue(value))
        return true;
    m_error = f->dataSet()->errorString();
    return false;
}

bool FieldDataLink::writeText(const QString &text)
{
    if (!edit())
        return false;
    Field *f = field();
    bool converts = true;
    // The conversion only tests the text; the field's own setText does the storing. Text that does
    // not convert gets a date or number message, chosen by the field's type.
    dataset::FieldValue::fromText(text, f->type(), &converts);
    if (!converts) {
        m_error = f->type() == dataset::FieldType::Date ? u"\"%1\" — неверная дата"_s.arg(text.trimmed())
                                                        : u"\"%1\" — неверное число"_s.arg(text.trimmed());
        return false;
    }
    if (f->setText(text))
        return true;
    m_error = f->dataSet()->errorString();
    return false;
}

void FieldDataLink::reportError(QWidget *parent) const
{
    if (!m_error.isEmpty())
        MessageService::error(parent, m_error);
}

} // namespace widgets
