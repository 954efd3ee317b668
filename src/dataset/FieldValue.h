#pragma once

#include "FieldDef.h"

#include <QDate>
#include <QVariant>

namespace dataset {

// Value conversions shared by fields, locate, ranges, lookups and filters. A null value is an invalid QVariant.
namespace FieldValue {

// The value converted to the storage type of a field; ok is false when the text or number does not convert.
QVariant coerce(const QVariant &value, FieldType type, bool *ok = nullptr);

// Orders two values of one field type; nulls sort first. Strings compare by code point, optionally ignoring case.
int compare(const QVariant &a, const QVariant &b, bool caseInsensitive = false);

// Text of a value as the program shows it: dates "dd.mm.yyyy", decimal comma, "True"/"False", "" for null.
QString toText(const QVariant &value, FieldType type);

// Parses user text into a value of the type; empty text is null.
QVariant fromText(const QString &text, FieldType type, bool *ok);

} // namespace FieldValue

} // namespace dataset
