#pragma once

#include <QFile>

namespace xbase {

// Holds one exclusive byte-range lock of a file for a scope.
class ScopedRangeLock
{
public:
    ScopedRangeLock() = default;
    ScopedRangeLock(const ScopedRangeLock &) = delete;
    ScopedRangeLock &operator=(const ScopedRangeLock &) = delete;
    ~ScopedRangeLock() { release(); }

    bool acquire(QFile &file, qint64 offset, int timeoutMs);
    void release();

private:
    QFile *m_file = nullptr;
    qint64 m_offset = 0;
};

} // namespace xbase
