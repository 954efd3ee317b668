#include "ScopedRangeLock.h"

#include "FileLock.h"

namespace xbase {

bool ScopedRangeLock::acquire(QFile &file, qint64 offset, int timeoutMs)
{
    release();
    if (!platform::FileLock::lock(file, offset, 1, platform::FileLock::Kind::Exclusive, timeoutMs))
        return false;
    m_file = &file;
    m_offset = offset;
    return true;
}

void ScopedRangeLock::release()
{
    if (m_file)
        platform::FileLock::unlock(*m_file, m_offset, 1);
    m_file = nullptr;
}

} // namespace xbase
