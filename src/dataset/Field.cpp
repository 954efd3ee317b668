#include "Field.h"

#include "DataSet.h"
#include "FieldValue.h"

using namespace Qt::Literals::StringLiterals;

namespace dataset {

Field::Field(DataSet *dataSet, const FieldDef &def, int index) : m_dataSet(dataSet), m_def(def), m_index(index) {}

QVariant Field::value() const
{
    return m_dataSet->fieldValue(*this);
}

// A character field of a dBase table has no null of its own: the engines the rules were written for read a
// blank one as null, and the rules' null tests count on it.
bool Field::isNull() const
{
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return true;
    return m_def.type == FieldType::String && v.toString().trimmed().isEmpty();
}

QString Field::asString() const
{
    return FieldValue::toText(value(), m_def.type);
}

int Field::asInteger() const
{
    return FieldValue::coerce(value(), FieldType::Integer).toInt();
}

double Field::asFloat() const
{
    return FieldValue::coerce(value(), FieldType::Float).toDouble();
}

QDate Field::asDate() const
{
    return FieldValue::coerce(value(), FieldType::Date).toDate();
}

bool Field::asBoolean() const
{
    return FieldValue::coerce(value(), FieldType::Boolean).toBool();
}

QString Field::text() const
{
    return asString();
}

QString Field::displayText() const
{
    return m_onGetText ? m_onGetText(*this) : text();
}

bool Field::setValue(const QVariant &value)
{
    return m_dataSet->setFieldValue(*this, value);
}

bool Field::setAsString(const QString &text)
{
    bool ok = true;
    const QVariant v = FieldValue::fromText(text, m_def.type, &ok);
    if (!ok) {
        m_dataSet->setError(u"'%1' is not a valid value for field '%2'"_s.arg(text, m_def.name));
        return false;
    }
    return setValue(v);
}

bool Field::setText(const QString &text)
{
    return m_onSetText ? m_onSetText(*this, text) : setAsString(text);
}

} // namespace dataset
