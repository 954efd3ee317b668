#pragma once

#include <QtGlobal>

class QFile;

namespace platform {

// Reads up to `length` bytes at `offset` of an open file in one call, without moving the file's position:
// the byte count read (short at the end of the file), -1 on error. Lookups read a few small pieces at
// scattered places, where a seek and a read cost twice the system calls.
qint64 readAt(QFile &file, qint64 offset, char *data, qint64 length);
// Writes `length` bytes at `offset` the same way: the byte count written, -1 on error (errno says why).
qint64 writeAt(QFile &file, qint64 offset, const char *data, qint64 length);

} // namespace platform
