/*
 * Wraps the system's file locking for QFile objects. It covers byte-range locks (fcntl or
 * LockFileEx), a separate whole-file flock mark, a duplicate descriptor that shares those locks, a
 * device-and-inode check that a path still names the open file, and a flush to disk. Each entry
 * point first turns away a closed file or one with no native handle. lock() polls tryLock(), and
 * unlock() and unlockWhole() release what the matching calls took.
 */
#include "FileLock.h"

#include <QDeadlineTimer>
#include <QThread>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#ifdef Q_OS_WIN
HANDLE nativeHandle(QFile &file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}

bool windowsLock(QFile &file, qint64 offset, qint64 length, FileLock::Kind kind)
{
    // The 64-bit offset is split into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh
    // 1. The length is split the same way below.
    OVERLAPPED ov{};
    ov.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(quint64(offset) >> 32);
    // Fail at once instead of blocking; lock() does its own waiting.
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (kind == FileLock::Kind::Exclusive)
        flags |= LOCKFILE_EXCLUSIVE_LOCK;
    return LockFileEx(nativeHandle(file), flags, 0, DWORD(quint64(length) & 0xFFFFFFFFu),
                      DWORD(quint64(length) >> 32), &ov);
}
#else
bool posixLock(QFile &file, qint64 offset, qint64 length, short type)
{
    // Zero-filled so that l_pid is 0, which open-file-description locks require.
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    // Under POSIX a length of 0 reaches to the end of the file, however far it grows.
    fl.l_len = off_t(length);
#ifdef F_OFD_SETLK
    // Per-open-file locks: closing another descriptor of the same file does not drop them.
    for (;;) {
        if (fcntl(file.handle(), F_OFD_SETLK, &fl) == 0)
            return true;
        // A signal interrupting the call is not a refusal and is retried. Any other errno, such as
        // EAGAIN or EACCES from a conflicting lock, fails.
        if (errno != EINTR)
            return false;
    }
#else
    for (;;) {
        if (fcntl(file.handle(), F_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
#endif
}
#endif

} // namespace

bool FileLock::tryLock(QFile &file, qint64 offset, qint64 length, Kind kind)
{
    if (!file.isOpen() || file.handle() < 0)
        return false;
#ifdef Q_OS_WIN
    return windowsLock(file, offset, length, kind);
#else
    return posixLock(file, offset, length, kind == Kind::Exclusive ? F_WRLCK : F_RDLCK);
#endif
}

bool FileLock::lock(QFile &file, qint64 offset, qint64 length, Kind kind, int timeoutMs)
{
    // A negative timeout never expires, and 0 still allows the one attempt below.
    QDeadlineTimer deadline(timeoutMs);
    int pause = 1;
    for (;;) {
        if (tryLock(file, offset, length, kind))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pause);
        // Waits grow 1, 2, 4, 8 and 16 ms, then stay at 20 ms.
        pause = qMin(pause * 2, 20);
    }
}

void FileLock::unlock(QFile &file, qint64 offset, qint64 length)
{
    if (!file.isOpen() || file.handle() < 0)
        return;
#ifdef Q_OS_WIN
    OVERLAPPED ov{};
    ov.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(quint64(offset) >> 32);
    UnlockFileEx(nativeHandle(file), 0, DWORD(quint64(length) & 0xFFFFFFFFu), DWORD(quint64(length) >> 32), &ov);
#else
    posixLock(file, offset, length, F_UNLCK);
#endif
}

bool FileLock::tryLockWhole(QFile &file, Kind kind)
{
    if (!file.isOpen() || file.handle() < 0)
        return false;
#ifdef Q_OS_WIN
    Q_UNUSED(kind);
    return true;
#else
    // LOCK_NB makes flock fail with EWOULDBLOCK instead of waiting for the holder.
    const int operation = (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (flock(file.handle(), operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
#endif
}

void FileLock::unlockWhole(QFile &file)
{
#ifndef Q_OS_WIN
    if (file.isOpen() && file.handle() >= 0)
        flock(file.handle(), LOCK_UN);
#else
    Q_UNUSED(file);
#endif
}

bool FileLock::shareOpenFile(QFile &source, QFile &target, QIODevice::OpenMode mode)
{
    if (!source.isOpen() || source.handle() < 0 || target.isOpen())
        return false;
#ifdef Q_OS_WIN
    const int copy = _dup(source.handle());
#else
    const int copy = dup(source.handle());
#endif
    // On Unix the duplicate shares source's open file description, and with it the locks held
    // through it.
    if (copy < 0)
        return false;
    // AutoCloseHandle gives the duplicate to target, which closes it; if open fails, the copy is
    // closed here instead.
    if (target.open(copy, mode, QFileDevice::AutoCloseHandle))
        return true;
#ifdef Q_OS_WIN
    _close(copy);
#else
    ::close(copy);
#endif
    return false;
}

bool FileLock::isSameFile(QFile &file, const QString &path)
{
    if (!file.isOpen() || file.handle() < 0)
        return false;
#ifdef Q_OS_WIN
    // An open file cannot be replaced there while we hold it.
    Q_UNUSED(path);
    return true;
#else
    struct stat held{};
    struct stat named{};
    // stat follows the path as it is now and fstat the file held; equal device and inode numbers
    // mean the same file.
    if (fstat(file.handle(), &held) != 0 || stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
#endif
}

bool FileLock::syncData(QFile &file)
{
    if (!file.isOpen() || file.handle() < 0)
        return false;
    // Qt's own write buffer must reach the system first, or the sync would miss those bytes.
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return FlushFileBuffers(nativeHandle(file));
#else
    return fdatasync(file.handle()) == 0;
#endif
}

} // namespace platform
