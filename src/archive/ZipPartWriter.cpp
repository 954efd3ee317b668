/*
 * Spreads one byte stream over numbered part files, stem+"1", stem+"2" and on, tracking the
 * current part and the offset within it. position() is therefore (number of paths − 1, offset). A
 * new part starts in write when the current one is full, and in reserve when an announced record
 * would not fit. patch and truncate reach back into written bytes, and dropLeadingBytes rewrites a
 * single part as stem+"0". Each failure stores the file's error text and returns false.
 */
#include "ZipPartWriter.h"

#include <algorithm>

namespace archive {

ZipPartWriter::ZipPartWriter(QString tempStem, qint64 partLimit) : m_stem(std::move(tempStem)), m_limit(partLimit) {}

ZipPartWriter::~ZipPartWriter()
{
    if (m_file)
        m_file->close();
}

bool ZipPartWriter::open()
{
    // NewOnly makes the open fail rather than overwrite an existing file of that name.
    return openPart(m_stem + QString::number(1), QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool ZipPartWriter::openPart(const QString &path, QIODevice::OpenMode mode)
{
    // The current part is closed first, and a failed flush there aborts the switch.
    if (m_file && !close())
        return false;
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(mode))
        return fail(*m_file);
    // truncate reopens a part it already lists, so the path is not added twice.
    if (!m_paths.contains(path))
        m_paths.append(path);
    // The offset restarts at 0 even for a reopened part. truncate sets the real offset right
    // after.
    m_offset = 0;
    return true;
}

bool ZipPartWriter::fail(const QFile &file)
{
    m_error = file.errorString();
    return false;
}

bool ZipPartWriter::reserve(qint64 size)
{
    // An empty part is never skipped. With limit 100, reserving 20 at offset 90 opens part 2, but
    // reserving 150 at offset 0 stays and write then splits the record.
    if (m_limit > 0 && m_offset > 0 && m_offset + size > m_limit)
        return openPart(m_stem + QString::number(m_paths.size() + 1), QIODevice::WriteOnly | QIODevice::NewOnly);
    return true;
}

bool ZipPartWriter::write(const char *data, qint64 size)
{
    while (size > 0) {
        // With limit 100, writing 250 bytes from offset 0 puts 100 in part 1, 100 in part 2 and 50
        // in part 3. The switch happens only when the part is exactly full.
        if (m_limit > 0 && m_offset >= m_limit && !reserve(1))
            return false;
        const qint64 chunk = m_limit > 0 ? std::min(size, m_limit - m_offset) : size;
        if (m_file->write(data, chunk) != chunk)
            return fail(*m_file);
        m_offset += chunk;
        data += chunk;
        size -= chunk;
    }
    return true;
}

bool ZipPartWriter::patch(Position at, const QByteArray &bytes)
{
    if (at.part == position().part) {
        // Seeking back to m_offset lets later writes continue at the end of the part.
        if (!m_file->seek(at.offset) || m_file->write(bytes) != bytes.size() || !m_file->seek(m_offset))
            return fail(*m_file);
        return true;
    }
    // ReadWrite opens the earlier part without truncating it, so only the patched bytes change.
    QFile earlier(m_paths.at(at.part));
    if (!earlier.open(QIODevice::ReadWrite) || !earlier.seek(at.offset) || earlier.write(bytes) != bytes.size() ||
        !earlier.flush())
        return fail(earlier);
    return true;
}

bool ZipPartWriter::truncate(Position at)
{
    // The path is copied before later parts are dropped from the list.
    const QString keep = m_paths.at(at.part);
    if (at.part != position().part) {
        if (!close())
            return false;
        // Parts after the kept one are deleted from disk as well as from the list.
        while (m_paths.size() > at.part + 1)
            QFile::remove(m_paths.takeLast());
        if (!openPart(keep, QIODevice::ReadWrite))
            return false;
    }
    // The flush comes before the resize, so buffered bytes beyond the cut are not written after
    // it.
    if (!m_file->flush() || !m_file->resize(at.offset) || !m_file->seek(at.offset))
        return fail(*m_file);
    m_offset = at.offset;
    return true;
}

bool ZipPartWriter::dropLeadingBytes(qint64 count)
{
    Q_ASSERT(m_paths.size() == 1);
    if (!m_file->flush())
        return fail(*m_file);
    // Taking the old path out leaves the new stem+"0" part as the only listed one. On failure the
    // old path goes back into the list, so discard still removes both files.
    const QString oldPath = m_paths.takeFirst();
    QFile source(oldPath);
    if (!source.open(QIODevice::ReadOnly) || !source.seek(count))
        return fail(source);
    if (!openPart(m_stem + QStringLiteral("0"), QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_paths.prepend(oldPath);
        return false;
    }
    // The copy runs in 256 KiB blocks, and write() still splits them at the part limit.
    QByteArray buffer(1 << 18, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) {
            m_paths.append(oldPath);
            return fail(source);
        }
        if (n == 0)
            break;
        if (!write(buffer.constData(), n)) {
            m_paths.append(oldPath);
            return false;
        }
    }
    source.close();
    // The old file is removed only after the whole copy has succeeded.
    QFile::remove(oldPath);
    return true;
}

bool ZipPartWriter::close()
{
    if (!m_file)
        return true;
    // close() ignores a failed flush, and a full disk often shows only there.
    const bool ok = m_file->flush() || fail(*m_file);
    m_file->close();
    m_file.reset();
    return ok;
}

void ZipPartWriter::discard()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    // Every listed part is removed, including a stem+"0" copy.
    for (const QString &path : std::as_const(m_paths))
        QFile::remove(path);
    m_paths.clear();
    m_offset = 0;
}

} // namespace archive
