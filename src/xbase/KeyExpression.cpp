/*
 * Turns a "+"-joined list of field names into an index key description, and produces key bytes
 * from records or from caller values. parse looks up each name among the table's fields without
 * regard to case, then fixes the key type and length. A lone N, F or D field gives a numeric or
 * date key sized by IndexKey::lengthFor. Anything else must be all character fields, whose widths
 * add up to the key length. evaluateInto copies or converts the named fields of a record, evaluate
 * wraps it with a fresh buffer, and encode converts a QVariant into the same layout.
 */
#include "KeyExpression.h"

#include "Codepage.h"

#include <QDate>
#include <QDateTime>

#include <cstring>

using namespace Qt::StringLiterals;

namespace xbase {

XbaseResult<KeyExpression> KeyExpression::parse(const QString &expression, const QList<DbfField> &fields)
{
    KeyExpression key;
    // Empty pieces such as those from "A++B" or a trailing "+" become empty names and are rejected
    // below.
    const QStringList parts = expression.split(u'+');
    QStringList names;
    for (const QString &part : parts) {
        const QString name = part.trimmed().toUpper();
        int index = -1;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        // The message shows the part as written, not upper-cased, so the user sees their own
        // spelling.
        if (name.isEmpty() || index < 0)
            return xbaseError(XbaseErrorCode::InvalidArgument,
                              u"Key expression \"%1\": no field \"%2\""_s.arg(expression, part.trimmed()));
        key.m_fieldIndexes.append(index);
        key.m_fields.append(fields[index]);
        names.append(name);
    }
    // The stored text is normalised: " seria + number" becomes "SERIA+NUMBER".
    key.m_text = names.join(u'+');

    // A single C field is not handled here; it falls through to the join loop, where its width is
    // the key length.
    if (key.m_fields.size() == 1 && key.m_fields[0].type != 'C') {
        const DbfField &field = key.m_fields[0];
        if (field.type == 'N' || field.type == 'F') {
            key.m_type = IndexKeyType::Numeric;
        } else if (field.type == 'D') {
            key.m_type = IndexKeyType::Date;
        } else {
            return xbaseError(XbaseErrorCode::InvalidArgument,
                              u"Key expression \"%1\": field %2 of type %3 cannot be a key"_s.arg(
                                  expression, field.name, QChar::fromLatin1(field.type)));
        }
        // The key length comes from IndexKey::lengthFor rather than the field width, because
        // numeric and date keys have their own encoded size.
        key.m_keyLength = IndexKey::lengthFor(key.m_type, field.width);
        return key;
    }
    for (const DbfField &field : std::as_const(key.m_fields)) {
        if (field.type != 'C')
            return xbaseError(XbaseErrorCode::InvalidArgument,
                              u"Key expression \"%1\": only character fields can be joined"_s.arg(expression));
        // Widths 4 and 6 give a 10-byte key, checked against the maximum only after all fields are
        // summed.
        key.m_keyLength += field.width;
    }
    if (key.m_keyLength > IndexKey::MaxCharacterLength)
        return xbaseError(XbaseErrorCode::InvalidArgument, u"Key expression \"%1\": the key would be %2 bytes, "
                                                           u"more than %3"_s.arg(expression)
                                                               .arg(key.m_keyLength)
                                                               .arg(IndexKey::MaxCharacterLength));
    return key;
}

XbaseResult<QByteArray> KeyExpression::evaluate(QByteArrayView record) const
{
    QByteArray key;
    if (XbaseStatus made = evaluateInto(record, key); !made)
        return made.error();
    return key;
}

XbaseStatus KeyExpression::evaluateInto(QByteArrayView record, QByteArray &key) const
{
    // Character keys are the raw field bytes laid end to end, with no trimming; offsets count from
    // the record start, deletion flag included.
    if (m_type == IndexKeyType::Character) {
        key.resize(m_keyLength);
        char *out = key.data();
        for (const DbfField &field : m_fields) {
            std::memcpy(out, record.data() + field.offset, size_t(field.width));
            out += field.width;
        }
        return {};
    }
    const DbfField &field = m_fields[0];
    const QByteArrayView raw = record.sliced(field.offset, field.width);
    std::optional<QByteArray> made =
        m_type == IndexKeyType::Numeric ? IndexKey::numericFromText(raw) : IndexKey::dateFromText(raw);
    // A field whose text cannot be converted fails the whole record and names the field, its raw
    // text and the expression.
    if (!made)
        return xbaseError(XbaseErrorCode::BadValue, u"Field %1: \"%2\" cannot be a key of %3"_s.arg(
                                                        field.name, QString::fromLatin1(raw), m_text));
    key = std::move(*made);
    return {};
}

XbaseResult<QByteArray> KeyExpression::encode(const QVariant &key, bool prefix) const
{
    switch (m_type) {
    case IndexKeyType::Character: {
        bool lossless = true;
        QByteArray bytes = Codepage::encode(key.toString(), Codepage::Cp866, &lossless);
        if (!lossless)
            return xbaseError(XbaseErrorCode::BadValue,
                              u"Key \"%1\" has characters that code page 866 cannot store"_s.arg(key.toString()));
        // With a 10-byte key, "ABC" becomes "ABC" plus 7 blanks, or stays 3 bytes when `prefix` is
        // set for prefix matching.
        bytes.truncate(m_keyLength);
        return prefix ? bytes : bytes.leftJustified(m_keyLength, ' ');
    }
    case IndexKeyType::Numeric: {
        bool ok = false;
        const double number = key.toDouble(&ok);
        if (!ok)
            return xbaseError(XbaseErrorCode::BadValue, u"Key \"%1\" of %2 is not a number"_s.arg(key.toString(), m_text));
        return IndexKey::numeric(number);
    }
    case IndexKeyType::Date: {
        QDate date = key.typeId() == QMetaType::QDateTime ? key.toDateTime().date() : key.toDate();
        // A string that QVariant cannot turn into a date gets one more try with the dd.MM.yyyy
        // pattern.
        if (!date.isValid() && key.typeId() == QMetaType::QString)
            date = QDate::fromString(key.toString(), u"dd.MM.yyyy"_s);
        if (!date.isValid())
            return xbaseError(XbaseErrorCode::BadValue, u"Key \"%1\" of %2 is not a date"_s.arg(key.toString(), m_text));
        return IndexKey::date(date);
    }
    }
    // Reached only if m_type holds a value outside the three cases above.
    return QByteArray();
}

} // namespace xbase
