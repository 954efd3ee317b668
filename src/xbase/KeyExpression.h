#pragma once

#include "DbfField.h"
#include "IndexKey.h"
#include "XbaseResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

namespace xbase {

// An index key expression as our tables use them: field names joined by "+". A single N or D field gives a
// numeric or date key; character fields give their raw cp866 bytes at full width, joined.
class KeyExpression
{
public:
    static XbaseResult<KeyExpression> parse(const QString &expression, const QList<DbfField> &fields);

    QString text() const { return m_text; } // upper case, no blanks: "SERIA+NUMBER"
    IndexKeyType type() const { return m_type; }
    int keyLength() const { return m_keyLength; }
    const QList<int> &fieldIndexes() const { return m_fieldIndexes; }
    // The key is exactly this one field (what a descriptor's tag flag means).
    bool isField(int fieldIndex) const { return m_fieldIndexes.size() == 1 && m_fieldIndexes[0] == fieldIndex; }

    // The key of a record (record bytes with the deletion flag first).
    XbaseResult<QByteArray> evaluate(QByteArrayView record) const;
    // The same into a buffer the caller reuses, so a pass over a large table allocates nothing per record.
    XbaseStatus evaluateInto(QByteArrayView record, QByteArray &key) const;
    // A key given by a caller: text for character keys (cp866, blank-padded unless `prefix`), a number or a
    // date otherwise. Character text longer than the key is cut to it.
    XbaseResult<QByteArray> encode(const QVariant &key, bool prefix) const;

private:
    QString m_text;
    IndexKeyType m_type = IndexKeyType::Character;
    int m_keyLength = 0;
    QList<int> m_fieldIndexes;
    QList<DbfField> m_fields; // the fields named, in order
};

} // namespace xbase
