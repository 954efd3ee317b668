/*
 * Wraps a single byte-range file lock whose life ends with the object; acquire() replaces any lock
 * held, and a failed acquire leaves none held.
 */
#pragma once

#include "FileLock.h"

#include <QFile>

namespace xbase {

// Holds one byte-range lock of a file for a scope.
class ScopedRangeLock
{
public:
    ScopedRangeLock() = default;
    ScopedRangeLock(const ScopedRangeLock &) = delete;
    ScopedRangeLock &operator=(const ScopedRangeLock &) = delete;
    ~ScopedRangeLock() { release(); }

    bool acquire(QFile &file, qint64 offset, int timeoutMs,
                 platform::FileLock::Kind kind = platform::FileLock::Kind::Exclusive, qint64 length = 1);
    void release();
    bool isHeld() const { return m_file != nullptr; }

private:
    // Null when no lock is held; isHeld() and release() both test it.
    QFile *m_file = nullptr;
    qint64 m_offset = 0;
    qint64 m_length = 1;
};

} // namespace xbase
