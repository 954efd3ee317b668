/*
 * Converts values between the table engine's QVariants and SQLite: declaredType and
 * tableDeclaration describe a table's fields to SQLite, setResult writes a field read from the
 * engine into a result, toField turns a value SQLite wants stored back into the engine's form, and
 * bind sets statement parameters. Dates travel as day numbers through DialectTranslator and
 * booleans as the text true/false in both directions, so values written by setResult and bind read
 * back through toField.
 */
#include "SqlValues.h"

#include "DialectTranslator.h"

#include <QDate>
#include <QDateTime>

#include <sqlite3.h>

#include <cmath>

namespace localsql {

namespace {

QString valueText(sqlite3_value *value)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
}

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT has SQLite copy utf8, which is destroyed on return.
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

QString SqlValues::declaredType(const TableColumn &column)
{
    switch (column.type) {
    case 'N':
    case 'F':
        // N and F become INTEGER only for whole numbers of at most 9 digits: N(9,0) is INTEGER,
        // while N(10,0) and N(5,2) are REAL.
        return column.decimals == 0 && column.width <= 9 ? QStringLiteral("INTEGER") : QStringLiteral("REAL");
    case 'D':
        return QStringLiteral("DATE");
    case 'L':
        return QStringLiteral("BOOLEAN COLLATE NOCASE");
    default:
        // C, M and any other type letter become TEXT.
        return QStringLiteral("TEXT");
    }
}

QByteArray SqlValues::tableDeclaration(const TableColumns &columns)
{
    QStringList declarations;
    for (const TableColumn &column : columns)
        declarations.append(u'"' + QString(column.name).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\" ")
                            + declaredType(column));
    // SQLite ignores the table name in a virtual table declaration, so x does not matter; with no
    // columns the text is CREATE TABLE x(), which SQLite's grammar does not accept.
    return (QStringLiteral("CREATE TABLE x(") + declarations.join(u", ") + u')').toUtf8();
}

void SqlValues::setResult(sqlite3_context *context, const QVariant &value, char type)
{
    // Character and memo fields are handled before the null check, so a null value yields ''
    // rather than NULL.
    if (type == 'C' || type == 'M') {
        resultText(context, value.toString());
        return;
    }
    if (value.isNull() || !value.isValid()) {
        sqlite3_result_null(context);
        return;
    }
    // The choice follows the QVariant's own type, not the field type: a QDate becomes its day
    // number, a bool the text true/false, and any type not listed becomes text.
    switch (value.typeId()) {
    case QMetaType::QDate:
        sqlite3_result_int64(context, DialectTranslator::dayNumber(value.toDate()));
        return;
    case QMetaType::Bool:
        sqlite3_result_text(context, value.toBool() ? "true" : "false", -1, SQLITE_STATIC);
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_result_double(context, value.toDouble());
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_result_int64(context, value.toLongLong());
        return;
    default:
        resultText(context, value.toString());
    }
}

QVariant SqlValues::toField(sqlite3_value *value, const TableColumn &column, SqlError *error)
{
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL)
        return {};
    // The invalid QVariant returned here looks the same as a NULL result, so a caller tells the
    // two apart only through error.
    auto bad = [&](const QString &why) {
        if (error)
            *error = SqlError{SqlErrorCode::BadValue,
                              QStringLiteral("Недопустимое значение «%1» для поля %2: %3")
                                  .arg(valueText(value), column.name, why),
                              {},
                              -1};
        return QVariant();
    };
    switch (column.type) {
    case 'N':
    case 'F': {
        // Numeric storage is kept as is: an integer stays qint64 and a real stays double, whatever
        // the field's decimals.
        if (storage == SQLITE_INTEGER)
            return QVariant::fromValue<qint64>(sqlite3_value_int64(value));
        if (storage == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        const QString text = valueText(value).trimmed();
        // Blank text is a blank number, an invalid QVariant.
        if (text.isEmpty())
            return {};
        bool ok = false;
        // Whole numbers are tried first so 42 stays an integer rather than 42.0.
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return QVariant::fromValue<qint64>(whole);
        // A decimal comma, as the program's own number fields take it.
        const double number = (text.contains(u'.') ? text : QString(text).replace(u',', u'.')).toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
        return bad(QStringLiteral("не число"));
    }
    case 'D': {
        // A number is a day number; floor drops the fraction, so 45000.7 and 45000 give the same
        // day.
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
            return DialectTranslator::dateFromDayNumber(qint64(std::floor(sqlite3_value_double(value))));
        const QString text = valueText(value).trimmed();
        // Blank text gives a null QVariant typed as QDate rather than an invalid one.
        if (text.isEmpty())
            return QVariant(QMetaType::fromType<QDate>());
        if (const auto date = DialectTranslator::parseDateText(text))
            return *date;
        // After the program's own date text, ISO yyyy-MM-dd and compact yyyyMMdd are also
        // accepted.
        for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyyMMdd")}) {
            const QDate date = QDate::fromString(text, format);
            if (date.isValid())
                return date;
        }
        return bad(QStringLiteral("не дата"));
    }
    case 'L': {
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
            return sqlite3_value_double(value) != 0;
        const QString text = valueText(value).trimmed().toLower();
        // Blank text gives a null QVariant typed as bool.
        if (text.isEmpty())
            return QVariant(QMetaType::fromType<bool>());
        // Texts are compared after trimming and lowering, so ' Yes ' and '.T.' are true; anything
        // in neither list, such as 2, is an error.
        if (text == u"true" || text == u"t" || text == u"y" || text == u"yes" || text == u"1" || text == u".t.")
            return true;
        if (text == u"false" || text == u"f" || text == u"n" || text == u"no" || text == u"0" || text == u".f.")
            return false;
        return bad(QStringLiteral("не логическое значение"));
    }
    default:
        // Character and other fields take the text untrimmed, as SQLite holds it.
        return valueText(value);
    }
}

int SqlValues::bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // Both an invalid and a null QVariant bind as NULL; the return value is SQLite's result code.
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QDate:
        return sqlite3_bind_int64(statement, index, DialectTranslator::dayNumber(value.toDate()));
    case QMetaType::QDateTime:
        // A QDateTime binds as the day number of its date; the time is dropped.
        return sqlite3_bind_int64(statement, index, DialectTranslator::dayNumber(value.toDateTime().date()));
    case QMetaType::Bool:
        // The literal strings live for the whole program, hence SQLITE_STATIC with no copy.
        return sqlite3_bind_text(statement, index, value.toBool() ? "true" : "false", -1, SQLITE_STATIC);
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    default: {
        // Text stays text: where it meets a date the statement reads it through bde_date().
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT has SQLite copy utf8 before it goes out of scope.
        return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
}

} // namespace localsql
