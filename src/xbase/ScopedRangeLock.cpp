/*
 * Takes and drops one byte-range lock through platform::FileLock, remembering the range so
 * release() unlocks exactly what acquire() locked.
 */
#include "ScopedRangeLock.h"

namespace xbase {

bool ScopedRangeLock::acquire(QFile &file, qint64 offset, int timeoutMs, platform::FileLock::Kind kind, qint64 length)
{
    // Any lock already held is dropped first, so one object never holds two ranges.
    release();
    if (!platform::FileLock::lock(file, offset, length, kind, timeoutMs))
        return false;
    m_file = &file;
    m_offset = offset;
    m_length = length;
    return true;
}

void ScopedRangeLock::release()
{
    if (m_file)
        platform::FileLock::unlock(*m_file, m_offset, m_length);
    m_file = nullptr;
}

} // namespace xbase
