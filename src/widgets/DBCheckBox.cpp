/*
 * Maps a field's stored text onto the check state. reload compares the trimmed field text
 * case-insensitively with each ';'-separated value in valueChecked; a click writes the first value
 * of the opposite list through the data link and then reloads, so the box always shows the field.
 * Unbound, it toggles like a plain check box unless read-only.
 */
#include "DBCheckBox.h"

#include "FieldDataLink.h"

using namespace Qt::Literals::StringLiterals;

namespace widgets {

namespace {

bool matchesOneOf(const QString &stored, const QString &values)
{
    // With values "1; Y" the parts "1" and " Y" are trimmed before comparing, so a stored "y"
    // checks the box.
    const QStringList accepted = values.split(u';');
    for (const QString &value : accepted) {
        if (value.trimmed().compare(stored, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString firstOf(const QString &values)
{
    // "Y;Yes" writes "Y"; a list with no ';' is written whole.
    return values.section(u';', 0, 0);
}

} // namespace

DBCheckBox::DBCheckBox(QWidget *parent) : DBCheckBox(QString(), parent) {}

DBCheckBox::DBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), DataControl(this), m_valueChecked(u"1"_s), m_valueUnchecked(u"0"_s)
{
    connect(m_link, &FieldDataLink::dataChanged, this, &DBCheckBox::reload);
}

DBCheckBox::~DBCheckBox() = default;

void DBCheckBox::setValueChecked(const QString &value)
{
    m_valueChecked = value;
    reload();
}

void DBCheckBox::setValueUnchecked(const QString &value)
{
    m_valueUnchecked = value;
    reload();
}

void DBCheckBox::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void DBCheckBox::reload()
{
    // Unbound, the box keeps whatever state it has rather than being cleared.
    if (!m_link->dataSource())
        return;
    setChecked(m_link->field() && matchesOneOf(m_link->text().trimmed(), m_valueChecked));
}

void DBCheckBox::nextCheckState()
{
    if (!m_link->dataSource()) {
        if (!m_readOnly)
            QCheckBox::nextCheckState();
        return;
    }
    // A bound box that is read-only, or whose link refuses change, ignores the click and keeps its
    // state.
    if (m_readOnly || !m_link->canModify())
        return;
    const QString value = firstOf(isChecked() ? m_valueUnchecked : m_valueChecked);
    if (!m_link->writeValue(value))
        m_link->reportError(this);
    // The box shows what the field now holds, whether the write went through or not.
    reload();
}

} // namespace widgets
