#pragma once

#include <QFile>

namespace platform {

// Advisory byte-range locks shared with other processes (fcntl open-file-description locks on Linux,
// LockFileEx on Windows). Locks belong to the open file, so two opens in one process exclude each other
// just as two processes do. Ranges may lie beyond the end of the file.
class FileLock
{
public:
    enum class Kind { Shared, Exclusive };

    // Returns at once; false when another open file holds a conflicting lock (or on error).
    static bool tryLock(QFile &file, qint64 offset, qint64 length, Kind kind);
    // Retries until `timeoutMs` passes; false when the range stayed locked.
    static bool lock(QFile &file, qint64 offset, qint64 length, Kind kind, int timeoutMs);
    static void unlock(QFile &file, qint64 offset, qint64 length);

    // The whole-file mark Clipper-compatible programs put on an open table (flock() on Unix, where byte-range
    // locks never see it; share modes do this on Windows, so there it always succeeds). Never waits.
    static bool tryLockWhole(QFile &file, Kind kind);
    static void unlockWhole(QFile &file);

    // `target` (closed) becomes a second handle of the open file `source`, sharing its locks, which then stay
    // held until both are closed.
    static bool shareOpenFile(QFile &source, QFile &target, QIODevice::OpenMode mode);

    // Whether `path` still names the file that is open: false once another file has taken the name.
    static bool isSameFile(QFile &file, const QString &path);

    // Data written so far reaches the disk (fdatasync / FlushFileBuffers).
    static bool syncData(QFile &file);
};

} // namespace platform
