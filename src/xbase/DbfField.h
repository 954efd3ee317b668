#pragma once

#include "XbaseResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

namespace xbase {

// How the engine hands a field's value to its callers.
enum class DbfFieldKind {
    Character, // C: QString, trailing blanks removed
    SmallInt,  // N, no decimals, width 1..4: qint64 (16-bit range by width)
    Integer,   // N, no decimals, width 5..9: qint64
    Float,     // N with width >= 10 or decimals, and F: double
    Date,      // D: QDate, null when blank
    Logical,   // L: bool, null when unknown
    Unsupported,
};

// One field descriptor. Names are kept upper-case as dBase stores them.
struct DbfField
{
    QString name;
    char type = 'C'; // 'C', 'N', 'F', 'D', 'L' (others are read raw)
    int width = 1;
    int decimals = 0;
    bool hasTag = false; // descriptor byte 31: the production .MDX has a tag on this field
    int offset = 0;      // byte offset within the record; the deletion flag is byte 0

    static DbfField character(const QString &name, int width);
    static DbfField numeric(const QString &name, int width, int decimals = 0);
    static DbfField date(const QString &name);
    static DbfField logical(const QString &name);

    DbfFieldKind kind() const;
    // Null values come back as a null QVariant of the kind's type (isNull() is true).
    QVariant decode(QByteArrayView raw) const;
    // As decode, but text in a numeric field or a date that does not exist is an error.
    XbaseResult<QVariant> decodeChecked(QByteArrayView raw) const;
    // Exactly `width` bytes; a value that does not fit is an error, never cut.
    XbaseResult<QByteArray> encode(const QVariant &value) const;
    // Checks name, type, width and decimals of a field about to be created.
    XbaseStatus validate() const;

    bool operator==(const DbfField &other) const = default;
};

// A field's bytes without the blanks and NULs that pad them at the end (a text keeps its leading blanks),
// or on either side (numbers and dates).
QByteArrayView withoutTrailingPadding(QByteArrayView raw);
QByteArrayView trimmedFieldBytes(QByteArrayView raw);

} // namespace xbase
