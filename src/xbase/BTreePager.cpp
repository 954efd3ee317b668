/*
 * Keeps fixed-size pages of an index file in a map keyed by byte offset. page() reads a page on a
 * miss, freshPage() makes a zeroed page without reading, and changed pages stay in memory until
 * writeDirty() or flush() writes them. writeAt() and truncate() change the file directly and
 * forget the cached pages they touch, so the cache never holds bytes the file no longer has.
 */
#include "BTreePager.h"

#include "ReadAt.h"

#include "FileLock.h"

#include <algorithm>
#include <vector>

namespace xbase {

namespace {
// The limit counts pages: with 512-byte pages this is 8 MiB of cached pages before trim() acts.
constexpr size_t CacheLimitPages = 16384;
}

XbaseStatus BTreePager::open(const QString &path, bool truncate, bool readOnly)
{
    // close() discards changed pages without writing them, so unflushed changes to the previous
    // file are lost here.
    close();
    m_readOnly = readOnly;
    m_file.setFileName(path);
    QIODevice::OpenMode mode = readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite;
    if (truncate)
        mode |= QIODevice::Truncate;
    if (!m_file.open(mode | QIODevice::Unbuffered)) {
        // A missing file maps to NotFound, an existing file that could not be opened for writing
        // to ReadOnly, and anything else to Io.
        const XbaseErrorCode code =
            m_file.error() == QFileDevice::OpenError && !m_file.exists()
                ? XbaseErrorCode::NotFound
                : (m_file.exists() && !readOnly ? XbaseErrorCode::ReadOnly : XbaseErrorCode::Io);
        return xbaseError(code, QStringLiteral("%1: cannot open the index file: %2").arg(path, m_file.errorString()));
    }
    m_size = m_file.size();
    return {};
}

void BTreePager::close()
{
    m_pages.clear();
    if (m_file.isOpen())
        m_file.close();
    m_size = 0;
}

XbaseError BTreePager::ioError(const QString &what) const
{
    return xbaseError(XbaseErrorCode::Io,
                      QStringLiteral("%1: %2: %3").arg(m_file.fileName(), what, m_file.errorString()));
}

char *BTreePager::page(qint64 offset)
{
    const auto found = m_pages.find(offset);
    if (found != m_pages.end())
        return found->second->bytes.data();
    // Only a read past the known end asks the file for its size again.
    if (offset >= 0 && offset + m_pageSize > m_size)
        m_size = m_file.size();
    if (offset < 0 || offset + m_pageSize > m_size) {
        m_error = xbaseError(XbaseErrorCode::BadFile,
                             QStringLiteral("%1: damaged index: page at offset %2 lies outside the file")
                                 .arg(m_file.fileName())
                                 .arg(offset));
        return nullptr;
    }
    auto entry = std::make_unique<Page>();
    entry->bytes.resize(m_pageSize);
    // A short read keeps nothing in the cache, so a later call tries the file again.
    if (platform::readAt(m_file, offset, entry->bytes.data(), m_pageSize) != m_pageSize) {
        m_error = ioError(QStringLiteral("cannot read the page at offset %1").arg(offset));
        return nullptr;
    }
    char *data = entry->bytes.data();
    // Page is held by pointer, so the returned bytes survive rehashing, but not erasure by trim(),
    // writeAt(), truncate(), dropAll() or close().
    m_pages.emplace(offset, std::move(entry));
    return data;
}

char *BTreePager::freshPage(qint64 offset)
{
    auto &entry = m_pages[offset];
    if (!entry)
        entry = std::make_unique<Page>();
    entry->bytes.fill('\0', m_pageSize);
    entry->dirty = true;
    return entry->bytes.data();
}

// An offset that is not cached is ignored.
void BTreePager::markDirty(qint64 offset)
{
    const auto found = m_pages.find(offset);
    if (found != m_pages.end())
        found->second->dirty = true;
}

XbaseStatus BTreePager::writeDirty()
{
    std::vector<qint64> offsets;
    for (const auto &[offset, entry] : m_pages) {
        if (entry->dirty)
            offsets.push_back(offset);
    }
    // The map has no order, so the offsets are collected and sorted before writing.
    std::sort(offsets.begin(), offsets.end());
    for (const qint64 offset : offsets) {
        Page &entry = *m_pages[offset];
        // Pages written before a failure are already clean, and the rest stay changed for another
        // try.
        if (!m_file.seek(offset) || m_file.write(entry.bytes) != m_pageSize)
            return ioError(QStringLiteral("cannot write the page at offset %1").arg(offset));
        entry.dirty = false;
        m_size = qMax(m_size, offset + m_pageSize);
    }
    return {};
}

XbaseStatus BTreePager::writeAt(qint64 offset, const QByteArray &bytes)
{
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        // The page range [first, first+size) overlaps the write: with 512-byte pages, writing 10
        // bytes at 600 drops the page at 512 but not the one at 0.
        if (it->first + m_pageSize > offset && it->first < offset + bytes.size())
            it = m_pages.erase(it);
        else
            ++it;
    }
    if (!m_file.seek(offset) || m_file.write(bytes) != bytes.size())
        return ioError(QStringLiteral("cannot write at offset %1").arg(offset));
    m_size = qMax(m_size, offset + bytes.size());
    return {};
}

XbaseStatus BTreePager::truncate(qint64 size)
{
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        // Any page reaching past the new end is dropped, even a changed one that lies only partly
        // beyond it.
        if (it->first + m_pageSize > size)
            it = m_pages.erase(it);
        else
            ++it;
    }
    if (!m_file.resize(size))
        return ioError(QStringLiteral("cannot cut the file to %1 bytes").arg(size));
    m_size = size;
    return {};
}

XbaseStatus BTreePager::sync()
{
    if (m_readOnly)
        return {};
    if (!m_file.flush())
        return ioError(QStringLiteral("cannot flush"));
    // flush() only hands Qt's bytes to the system, and this call then asks for them to be put on
    // the disk.
    if (!platform::FileLock::syncData(m_file))
        return ioError(QStringLiteral("cannot force the file to the disk"));
    return {};
}

XbaseStatus BTreePager::flush()
{
    if (m_readOnly)
        return {};
    if (XbaseStatus written = writeDirty(); !written)
        return written;
    return sync();
}

void BTreePager::dropAll()
{
    m_pages.clear();
    m_size = m_file.size();
}

bool BTreePager::readDirect(qint64 offset, char *out, qint64 length)
{
    return platform::readAt(m_file, offset, out, length) == length;
}

void BTreePager::trim()
{
    // Past the limit, every clean page is dropped at once, and changed pages are kept, so the
    // cache can still exceed the limit.
    if (m_pages.size() <= CacheLimitPages)
        return;
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!it->second->dirty)
            it = m_pages.erase(it);
        else
            ++it;
    }
}

} // namespace xbase
