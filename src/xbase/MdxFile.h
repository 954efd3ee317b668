#pragma once

#include "IndexKey.h"
#include "IndexKeyList.h"
#include "XbaseResult.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace xbase {

class BTreePager;

// Definition of one tag of a production index.
struct MdxTagInfo
{
    QString name;       // at most 10 characters; stored and matched upper case
    QString expression; // key expression as written, e.g. "ID"
    IndexKeyType keyType = IndexKeyType::Character;
    int keyLength = 0; // C: the field's width; N and D have fixed lengths and this is ignored
    bool unique = false;
    bool descending = false;
};

// dBase IV production index (.MDX): up to 47 tags, each a B+ tree of key → record number.
// Works on encoded keys (see IndexKey); a character key shorter than the tag's length is blank-padded.
// Every change is written to the file before the call returns; flush() also forces it to the disk.
// Tag names are matched without regard to case.
// Searches take a probe key: a character probe shorter than the tag's key compares with as many leading bytes
// of each key, so a probe "AB" positions on the first key beginning with "AB" (or the next one).
class MdxFile
{
public:
    static constexpr int MaxTags = 47;

    MdxFile();
    ~MdxFile();
    MdxFile(const MdxFile &) = delete;
    MdxFile &operator=(const MdxFile &) = delete;

    // A new empty index file; an existing file at the path is replaced.
    XbaseStatus create(const QString &path, const QString &tableName);
    XbaseStatus open(const QString &path, bool readOnly = false);
    void close();
    bool isOpen() const;
    QString fileName() const;

    QList<MdxTagInfo> tags() const;
    std::optional<MdxTagInfo> tag(const QString &name) const;
    // The new tag is empty: fill it with build() or insert().
    XbaseStatus addTag(const MdxTagInfo &tag);
    XbaseStatus dropTag(const QString &name);

    // A unique tag refuses a key it already holds (DuplicateKey) and then changes nothing. A character key
    // shorter than the tag's length is blank-padded. Equal keys keep the order of their insertion; the caller
    // inserts each (key, record) pair once.
    XbaseStatus insert(const QString &tag, QByteArrayView key, quint32 recno);
    // NotFound when the pair is not in the tag.
    XbaseStatus remove(const QString &tag, QByteArrayView key, quint32 recno);

    XbaseResult<bool> contains(const QString &tag, QByteArrayView key);
    // Record numbers of the entries whose key equals the given one (blank-padded), in index order.
    XbaseResult<QList<quint32>> seek(const QString &tag, QByteArrayView key);
    // Record numbers of the entries with lo <= key <= hi (by value, whatever the tag's direction), in index
    // order; both bounds blank-padded.
    XbaseResult<QList<quint32>> range(const QString &tag, QByteArrayView lo, QByteArrayView hi);
    // The first entry at or after the probe in index order; empty past the end.
    XbaseResult<std::optional<IndexEntry>> find(const QString &tag, QByteArrayView probe);
    XbaseStatus walk(const QString &tag, const IndexVisitor &visit);
    // From the first entry at or after the probe in index order.
    XbaseStatus walkFrom(const QString &tag, QByteArrayView probe, const IndexVisitor &visit);
    XbaseResult<qint64> entryCount(const QString &tag);

    // Replaces the tag's entries with the given ones (sorted here). On a unique tag a repeated key fails the
    // build (DuplicateKey) before anything is written.
    XbaseStatus build(const QString &tag, IndexKeyList &entries);

    XbaseStatus flush();
    // Drops what was read, for when another program may have changed the file.
    XbaseStatus reload();

    // What can still be read of the tag definitions of a file too damaged to open: each tag whose entry and
    // header are legible, with its expression and options. Empty when nothing is.
    static QList<MdxTagInfo> salvageTags(const QString &path);

private:
    struct Tag;
    using Path = std::vector<std::pair<quint32, int>>; // block page, item or child index

    bool readHeader();
    void writeFileHeader();
    void writeTagTable();
    void writeTagHeader(const Tag &tag);
    Tag *findTag(const QString &name);
    XbaseResult<Tag *> requireTag(const QString &name);
    XbaseResult<QByteArray> fullKey(const Tag &tag, QByteArrayView key) const;
    XbaseResult<std::pair<Tag *, QByteArray>> tagAndKey(const QString &name, QByteArrayView key);
    XbaseStatus checkProbe(const Tag &tag, QByteArrayView probe) const;
    int compareProbe(const Tag &tag, const char *key, QByteArrayView probe) const;
    const char *readNode(const Tag &tag, quint32 page);
    bool descend(const Tag &tag, QByteArrayView probe, bool upper, Path &path);
    bool settle(const Tag &tag, Path &path);
    bool advance(const Tag &tag, Path &path);
    bool collectPages(const Tag &tag, std::vector<quint32> &pages);
    XbaseStatus walkTag(Tag &tag, QByteArrayView probe, const IndexVisitor &visit);
    quint32 allocateBlock(Tag *owner);
    void freeBlock(Tag *owner, quint32 page);
    XbaseStatus checkWritable() const;
    XbaseStatus commit(const Tag *changed);
    XbaseStatus abandon(const XbaseError &error);
    XbaseError corrupt(const QString &what) const;
    QString keyText(const Tag &tag, QByteArrayView key) const;

    std::unique_ptr<BTreePager> m_pager;
    std::vector<Tag> m_tags;
    std::vector<quint32> m_freeBlocks; // blocks let go while the file is open; reused before the file grows
    QByteArray m_tableName;
    quint32 m_pageCount = 0;
    bool m_readOnly = false;
    XbaseError m_error; // why the last page walk stopped
};

} // namespace xbase
