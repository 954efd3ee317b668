#pragma once

#include "IndexKey.h"
#include "IndexKeyList.h"
#include "XbaseResult.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace xbase {

class BTreePager;

// Clipper 5 index file (.NTX): one character key expression, a B-tree whose branch items are entries too.
// Keys are raw cp866 bytes blank-padded to the key length. Every change is written to the file before the
// call returns and bumps the header's version counter; flush() also forces it to the disk.
class NtxFile
{
public:
    static constexpr int PageSize = 1024;
    static constexpr int MaxKeyLength = 250;

    NtxFile();
    ~NtxFile();
    NtxFile(const NtxFile &) = delete;
    NtxFile &operator=(const NtxFile &) = delete;

    // A new empty index; an existing file at the path is replaced. A unique index keeps one entry per key:
    // the first one inserted (Clipper's rule), later ones are left out without an error.
    XbaseStatus create(const QString &path, const QByteArray &keyExpression, int keyLength, bool unique = false);
    XbaseStatus open(const QString &path, bool readOnly = false);
    void close();
    bool isOpen() const;
    QString fileName() const;
    // The open index file, for the lock Clipper takes while pages change; null when closed.
    QFile *lockableFile();

    QByteArray keyExpression() const { return m_expression; }
    int keyLength() const { return m_keyLength; }
    bool isUnique() const { return m_unique; }
    quint16 version() const { return m_version; }
    // Items per page as the header states them.
    int maxItems() const { return m_maxItems; }

    // A key shorter than the key length is blank-padded. Equal keys keep the order of their insertion; the
    // caller inserts each (key, record) pair once.
    XbaseStatus insert(QByteArrayView key, quint32 recno);
    // NotFound when the pair is not in the index.
    XbaseStatus remove(QByteArrayView key, quint32 recno);

    // Clipper SEEK with SET EXACT OFF: the first entry whose leading bytes are not below the prefix. It was
    // found when its key begins with the prefix (IndexKey::startsWith); empty past the end.
    XbaseResult<std::optional<IndexEntry>> seek(QByteArrayView prefix);
    // Record numbers of every entry whose key begins with the prefix, in key order.
    XbaseResult<QList<quint32>> seekAll(QByteArrayView prefix);
    XbaseStatus walk(const IndexVisitor &visit);
    // From the entry seek() lands on.
    XbaseStatus walkFrom(QByteArrayView prefix, const IndexVisitor &visit);
    XbaseResult<qint64> entryCount();

    // Replaces every entry with the given ones (sorted here) as a balanced tree.
    XbaseStatus build(IndexKeyList &entries);

    XbaseStatus flush();
    // Drops what was read, for when another program may have changed the file.
    XbaseStatus reload();

    // The key expression of an index too damaged to open, when its header still holds a legible one.
    static QByteArray salvageExpression(const QString &path);
    // A complete index with these entries under a temporary name, put in place of `path` in one step: a
    // process killed meanwhile leaves the old file as it was.
    static XbaseStatus writeWhole(const QString &path, const QByteArray &keyExpression, int keyLength, bool unique,
                                  IndexKeyList &entries);

private:
    friend class NtxCursor;
    struct Item;
    struct Node;
    using Path = std::vector<std::pair<quint32, int>>; // page offset, item or child index

    bool readHeader();
    const char *readPage(quint32 offset);
    bool decode(quint32 offset, Node &node);
    void encode(quint32 offset, const Node &node);
    quint32 allocatePage();
    void freePage(quint32 offset);
    bool descend(QByteArrayView key, bool upper, Path &path);
    bool settle(Path &path);
    bool advance(Path &path);
    const char *entryAt(const Path &path);
    IndexEntry entryOf(const Path &path);
    static int itemCount(const char *page);
    // Left child of item i of a page (item n: the rightmost child); 0 in a leaf.
    static quint32 childOf(const char *page, int i);
    int compareProbe(const char *key, QByteArrayView probe) const;
    XbaseStatus rebalance(Path &path);
    XbaseStatus checkWritable() const;
    QByteArray paddedKey(QByteArrayView key) const;
    XbaseStatus commit();
    XbaseStatus abandon(const XbaseError &error);
    XbaseError corrupt(const QString &what) const;

    std::unique_ptr<BTreePager> m_pager;
    QByteArray m_expression;
    int m_keyLength = 0;
    int m_maxItems = 0;
    bool m_unique = false;
    bool m_descending = false;
    bool m_readOnly = false;
    quint16 m_signature = 0;
    quint16 m_version = 0;
    quint32 m_root = 0;
    quint32 m_freeList = 0;
    quint32 m_end = 0;  // offset of the first page past the file's pages
    XbaseError m_error; // why the last page walk stopped
};

} // namespace xbase
