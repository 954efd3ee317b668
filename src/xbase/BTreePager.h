#pragma once

#include "XbaseResult.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <memory>
#include <unordered_map>

namespace xbase {

// Little-endian fields of index pages.
namespace le {
inline quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}
inline quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}
inline void put16(char *p, quint16 v)
{
    qToLittleEndian(v, p);
}
inline void put32(char *p, quint32 v)
{
    qToLittleEndian(v, p);
}
} // namespace le

// Fixed-size pages of an index file, read on first use and kept until they are written back.
// Changed pages go to the file in offset order on writeDirty(); clean pages are dropped when the cache grows
// past its limit, so a walk over a large index does not hold the whole file.
class BTreePager
{
public:
    explicit BTreePager(int pageSize) : m_pageSize(pageSize) {}

    XbaseStatus open(const QString &path, bool truncate, bool readOnly);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    QFile &file() { return m_file; } // for the locks other programs take on the index
    qint64 fileSize() const { return m_size; }

    // The page at a byte offset; nullptr when it cannot be read (see lastError()).
    char *page(qint64 offset);
    // A zero-filled page that replaces whatever is at the offset, already marked changed.
    char *freshPage(qint64 offset);
    void markDirty(qint64 offset);

    XbaseStatus writeDirty();
    // Writes the bytes straight to the file, bypassing (and dropping) cached pages they cover.
    XbaseStatus writeAt(qint64 offset, const QByteArray &bytes);
    XbaseStatus truncate(qint64 size);
    XbaseStatus sync();
    // Changed pages to the file and the file to the disk.
    XbaseStatus flush();
    // Forgets every page, changed or not, and takes the file's size again.
    void dropAll();
    // The bytes at an offset straight from the file, leaving the cache alone; false when they cannot all be read.
    bool readDirect(qint64 offset, char *out, qint64 length);
    // Forgets clean pages when the cache holds more than its limit.
    void trim();

    const XbaseError &lastError() const { return m_error; }

private:
    struct Page
    {
        QByteArray bytes;
        bool dirty = false;
    };

    XbaseError ioError(const QString &what) const;

    int m_pageSize;
    QFile m_file;
    bool m_readOnly = false;
    qint64 m_size = 0; // the file's size as last seen: another program only grows it, and a grown file is
                       // looked at again before a page is called missing
    std::unordered_map<qint64, std::unique_ptr<Page>> m_pages;
    XbaseError m_error;
};

} // namespace xbase
