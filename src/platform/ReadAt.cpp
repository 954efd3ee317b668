/*
 * Positional read and write for QFile. On Unix an unbuffered file goes straight to pread or pwrite
 * at the offset, looping over partial transfers and signal interruptions. Otherwise the file is
 * seeked and read or written through Qt, which moves its position.
 */
#include "ReadAt.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace platform {

qint64 readAt(QFile &file, qint64 offset, char *data, qint64 length)
{
#ifdef Q_OS_UNIX
    // Only an unbuffered file keeps no bytes of its own that a direct read would pass by.
    if (file.openMode() & QIODevice::Unbuffered) {
        qint64 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(file.handle(), data + done, size_t(length - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            // Zero bytes means the end of the file, so the shorter count read so far is returned.
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }
#endif
    if (!file.seek(offset))
        return -1;
    return file.read(data, length);
}

qint64 writeAt(QFile &file, qint64 offset, const char *data, qint64 length)
{
#ifdef Q_OS_UNIX
    if (file.openMode() & QIODevice::Unbuffered) {
        qint64 done = 0;
        while (done < length) {
            const ssize_t put = ::pwrite(file.handle(), data + done, size_t(length - done), off_t(offset + done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is taken as failure, so the loop cannot spin forever.
            if (put <= 0)
                return -1;
            done += put;
        }
        return done;
    }
#endif
    if (!file.seek(offset))
        return -1;
    return file.write(data, length);
}

} // namespace platform
