#pragma once

#include "XbaseResult.h"

#include <QByteArray>
#include <QString>

namespace xbase {

// Byte-level helpers of the database opening. They read the header and descriptors directly,
// without opening the table, so they work on tables whose index is missing.

// The first 32 bytes of the file.
XbaseResult<QByteArray> ReadDBFHeader(const QString &file);
// Whether a descriptor's name, trimmed and upper-cased, equals the upper-cased name.
bool FindFieldDBFFile(const QString &file, const QString &fieldName);
// Width (descriptor byte 16) of the named field, 0 when there is none.
int ShowDBFFile(const QString &file, const QString &fieldName);
// Clears the production-index flag (byte 28) and every descriptor's tag flag (byte 31).
XbaseStatus DeleteIndexDBFFile(const QString &file);
// Builds a Clipper .NTX for `table` on the key expression, replacing any old index file.
XbaseStatus Sost_clipper_index(const QString &indexFile, const QString &tableFile, const QString &keyExpression);

} // namespace xbase
