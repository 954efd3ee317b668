#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

namespace staycard {

// The values of one stay row by field name (any letter case), read the way the card's rules read them: an
// empty field is an empty text, a zero number and an invalid date.
class StayValues
{
public:
    void set(const QString &field, const QVariant &value) { m_values.insert(field.toUpper(), value); }
    QVariant value(const QString &field) const { return m_values.value(field.toUpper()); }
    bool contains(const QString &field) const { return m_values.contains(field.toUpper()); }
    QStringList fieldNames() const { return m_values.keys(); }

    // Trimmed text; whole numbers without decimals, dates dd.mm.yyyy.
    QString text(const QString &field) const;
    bool isEmpty(const QString &field) const { return text(field).isEmpty(); }
    qint64 integer(const QString &field) const;
    QDate date(const QString &field) const;

private:
    QHash<QString, QVariant> m_values;
};

} // namespace staycard
