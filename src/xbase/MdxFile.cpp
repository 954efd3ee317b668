/*
 * Reads and maintains a multi-tag B-tree index file of 512-byte pages grouped into 1024-byte
 * blocks, all reached through a BTreePager cache addressed by byte offset. Pages 0 to 3 hold the
 * file header and the tag table. Each tag owns a header block, recording its root page and key
 * layout, and a tree of node blocks whose items pair a 4-byte record number (leaf) or child page
 * (branch) with a fixed-length key. open and readHeader check the header and load one Tag per
 * table entry into m_tags; reads run descend, then settle and advance along a Path of (page, item)
 * pairs. Each change edits cached blocks and ends in commit, which rewrites the headers and writes
 * dirty pages, or in abandon, which drops the cache and reloads the header.
 */
#include "MdxFile.h"

#include "BTreePager.h"
#include "Codepage.h"

#include <QDate>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace xbase {

namespace {

constexpr int PageSize = 512;
// Page numbers stored in the file count 512-byte pages, but every node and header is a block of
// two pages, so allocations step by 2.
constexpr int BlockPages = 2;
constexpr int BlockSize = PageSize * BlockPages;
// The first tree block therefore starts at page 4; readNode and readHeader reject anything below
// it.
constexpr int HeaderPages = 4; // file header and tag table

// File header.
constexpr int HeaderVersion = 0;
constexpr int HeaderCreated = 1;
constexpr int HeaderTableName = 4;
constexpr int TableNameSize = 16;
constexpr int HeaderBlockPages = 20;
constexpr int HeaderBlockBytes = 22;
constexpr int HeaderProduction = 24;
constexpr int HeaderTagSlots = 25;
constexpr int HeaderTagEntryLength = 26;
constexpr int HeaderTagsUsed = 28;
constexpr int HeaderPageCount = 32;
constexpr int HeaderFirstFree = 36;
constexpr int HeaderBlocksAvailable = 40;
constexpr int HeaderUpdated = 44;
// Byte offset of the tag table within the header area; it starts in the first block and runs on
// into the second.
constexpr int TagTable = 544;
constexpr int TagSlots = 48;
constexpr int TagEntryLength = 32;

// Tag table entry.
constexpr int EntryHeaderPage = 0;
constexpr int EntryName = 4;
constexpr int TagNameSize = 11;
constexpr int EntryKeyFormat = 15;
constexpr int EntryLeft = 16;
constexpr int EntryRight = 17;
constexpr int EntryParent = 18;
constexpr int EntryReserved = 19;
constexpr int EntryKeyType = 20;

// Tag header.
constexpr int TagRoot = 0;
constexpr int TagSize = 4;
constexpr int TagKeyFormat = 8;
constexpr int TagKeyType = 9;
constexpr int TagKeyLength = 12;
constexpr int TagMaxKeys = 14;
constexpr int TagSecondaryType = 16;
constexpr int TagItemLength = 18;
constexpr int TagUnique = 23;
constexpr int TagExpression = 24;
constexpr int ExpressionSize = 220;

// Bit 0x10 is set in every key format byte written; 0x08 marks a descending tag and 0x40 a unique
// one.
constexpr quint8 KeyFormat = 0x10;
constexpr quint8 KeyFormatDescending = 0x08;
constexpr quint8 KeyFormatUnique = 0x40;

// Node: key count, a reserved link, then items of (record number or child page, key).
constexpr int NodeCount = 0;
// Items start after the 4-byte count and the 4-byte reserved link.
constexpr int NodeItems = 8;
// Bounds every walk, so a tree whose pointers form a cycle is reported as damaged instead of
// looping.
constexpr int MaxDepth = 48;
// During build, pending new blocks are written once they reach this many bytes.
constexpr qsizetype BuildChunk = 4 * 1024 * 1024;

using le::put16;
using le::put32;
using le::u16;
using le::u32;

// Page 6 lies at byte 3072; the pager is always addressed this way, never by block number.
qint64 offsetOf(quint32 page)
{
    return qint64(page) * PageSize;
}

// Three bytes: years since 1900, month, day.
void putDate(char *p, const QDate &date)
{
    p[0] = char(date.year() - 1900);
    p[1] = char(date.month());
    p[2] = char(date.day());
}

// Accepts 1 to 10 characters: an ASCII letter first, then ASCII letters, digits or '_'. Callers
// pass upper-cased names.
bool validTagName(const QString &name)
{
    if (name.isEmpty() || name.size() > 10 || !name.front().isLetter())
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_'); });
}

} // namespace

// In-memory copy of one tag's header fields. sizePages counts the pages of its tree blocks, kept
// up to date by allocateBlock and freeBlock; the header block is not counted. itemLength is the
// 4-byte pointer plus the key, rounded up to a multiple of 4. maxKeys is the number of items one
// block holds.
struct MdxFile::Tag
{
    MdxTagInfo info;
    quint32 headerPage = 0;
    quint32 root = 0;
    quint32 sizePages = 0;
    int itemLength = 0;
    int maxKeys = 0;
};

MdxFile::MdxFile() = default;

MdxFile::~MdxFile()
{
    // Closing writes any dirty cached pages first, unless the file was opened read-only.
    close();
}

XbaseError MdxFile::corrupt(const QString &what) const
{
    return xbaseError(XbaseErrorCode::BadFile, QStringLiteral("%1: damaged index: %2").arg(fileName(), what));
}

XbaseStatus MdxFile::create(const QString &path, const QString &tableName)
{
    // Any file already open is closed, and its dirty pages written, before the new one is started.
    close();
    auto pager = std::make_unique<BTreePager>(BlockSize);
    if (XbaseStatus opened = pager->open(path, true, false); !opened)
        return opened;
    m_pager = std::move(pager);
    m_readOnly = false;
    m_tags.clear();
    m_freeBlocks.clear();
    m_tableName = Codepage::encode(tableName.toUpper()).left(TableNameSize);
    // With the page count at 4, the first allocateBlock hands out page 4, just past the two header
    // blocks.
    m_pageCount = HeaderPages;
    m_pager->freshPage(0);
    m_pager->freshPage(BlockSize);
    char *header = m_pager->page(0);
    header[HeaderVersion] = 2;
    putDate(header + HeaderCreated, QDate::currentDate());
    writeFileHeader();
    writeTagTable();
    // No tag exists yet, so only the file header and the empty tag table are written.
    return commit(nullptr);
}

XbaseStatus MdxFile::open(const QString &path, bool readOnly)
{
    close();
    auto pager = std::make_unique<BTreePager>(BlockSize);
    if (XbaseStatus opened = pager->open(path, false, readOnly); !opened)
        return opened;
    m_pager = std::move(pager);
    m_readOnly = readOnly;
    // A file whose header fails the checks is not left half-open: the error is kept, the object
    // closed and the error returned.
    if (!readHeader()) {
        const XbaseError error = m_error;
        close();
        return error;
    }
    return {};
}

void MdxFile::close()
{
    if (m_pager && m_pager->isOpen()) {
        if (!m_readOnly)
            (void)m_pager->writeDirty();
        m_pager->close();
    }
    m_pager.reset();
    m_tags.clear();
    m_freeBlocks.clear();
}

bool MdxFile::isOpen() const
{
    return m_pager && m_pager->isOpen();
}

QString MdxFile::fileName() const
{
    return m_pager ? m_pager->fileName() : QString();
}

bool MdxFile::readHeader()
{
    m_tags.clear();
    m_freeBlocks.clear();
    // The header area is the first two blocks; either one missing means the file is shorter than
    // the header.
    const char *header = m_pager->page(0);
    const char *tail = header ? m_pager->page(BlockSize) : nullptr;
    if (!header || !tail) {
        m_error = xbaseError(XbaseErrorCode::BadFile,
                             QStringLiteral("%1: not a production index: the header is cut short").arg(fileName()));
        return false;
    }
    // The tag table runs across the first two blocks.
    QByteArray head(header, BlockSize);
    // Copying both blocks into one buffer lets the tag table, which crosses the block boundary, be
    // read as one array.
    head.append(tail, BlockSize);
    const char *h = head.constData();
    // Only files with 2-page, 1024-byte blocks are accepted, because every offset in this file
    // assumes them.
    if (u16(h + HeaderBlockPages) != BlockPages || u16(h + HeaderBlockBytes) != BlockSize) {
        m_error = corrupt(QStringLiteral("block size %1 is not supported (only %2 bytes)")
                              .arg(u16(h + HeaderBlockBytes))
                              .arg(BlockSize));
        return false;
    }
    const int tagsUsed = u16(h + HeaderTagsUsed);
    if (quint8(h[HeaderTagEntryLength]) != TagEntryLength || tagsUsed > MaxTags) {
        m_error = corrupt(
            QStringLiteral("tag table of %1 entries of %2 bytes").arg(tagsUsed).arg(quint8(h[HeaderTagEntryLength])));
        return false;
    }
    m_tableName = QByteArray(h + HeaderTableName, int(qstrnlen(h + HeaderTableName, TableNameSize)));
    // A stale count must not make us hand out blocks that are in use.
    m_pageCount = qMax<quint32>(u32(h + HeaderPageCount), quint32((m_pager->fileSize() + PageSize - 1) / PageSize));
    // The count is rounded up to an even page and kept at least 4: a stored 10 with a 5500-byte
    // file gives max(10, 11) = 11, then 11 + 1 = 12.
    m_pageCount = qMax<quint32>(m_pageCount + m_pageCount % BlockPages, HeaderPages);

    for (int i = 0; i < tagsUsed; ++i) {
        const char *entry = h + TagTable + i * TagEntryLength;
        Tag tag;
        tag.headerPage = u32(entry + EntryHeaderPage);
        QByteArray name(entry + EntryName, int(qstrnlen(entry + EntryName, TagNameSize)));
        // Names are matched without regard to case elsewhere, but are kept trimmed and upper-cased
        // here.
        tag.info.name = QString::fromLatin1(name.trimmed()).toUpper();
        const char *tagHeader = tag.headerPage >= HeaderPages ? m_pager->page(offsetOf(tag.headerPage)) : nullptr;
        if (!tagHeader) {
            m_error = corrupt(QStringLiteral("the header of tag %1 lies outside the file").arg(tag.info.name));
            return false;
        }
        const quint8 format = quint8(tagHeader[TagKeyFormat]);
        const char type = tagHeader[TagKeyType];
        if (type != 'C' && type != 'N' && type != 'D') {
            m_error = corrupt(QStringLiteral("tag %1 has key type '%2'").arg(tag.info.name, QChar::fromLatin1(type)));
            return false;
        }
        tag.info.keyType = IndexKeyType(type);
        tag.info.keyLength = u16(tagHeader + TagKeyLength);
        // A tag is unique if either the format bit or the separate unique byte says so.
        tag.info.unique = (format & KeyFormatUnique) || tagHeader[TagUnique];
        tag.info.descending = format & KeyFormatDescending;
        tag.info.expression = Codepage::decode(
            QByteArrayView(tagHeader + TagExpression, qstrnlen(tagHeader + TagExpression, ExpressionSize)));
        tag.root = u32(tagHeader + TagRoot);
        tag.sizePages = u32(tagHeader + TagSize);
        tag.itemLength = u16(tagHeader + TagItemLength);
        tag.maxKeys = u16(tagHeader + TagMaxKeys);
        const int expectedLength = IndexKey::lengthFor(tag.info.keyType, tag.info.keyLength);
        // These bounds make every item that readNode lets through lie inside a block. With 16-byte
        // items and 63 keys, 8 + 63 * 16 + 4 = 1020, which fits in 1024; the extra 4 bytes are a
        // branch's rightmost child pointer.
        if (tag.info.keyLength < 1 || tag.info.keyLength != expectedLength || tag.itemLength < tag.info.keyLength + 4 ||
            tag.maxKeys < 2 || NodeItems + tag.maxKeys * tag.itemLength + 4 > BlockSize) {
            m_error = corrupt(QStringLiteral("tag %1: key length %2, item length %3, %4 keys a block do not fit")
                                  .arg(tag.info.name)
                                  .arg(tag.info.keyLength)
                                  .arg(tag.itemLength)
                                  .arg(tag.maxKeys));
            return false;
        }
        // A root outside the header area and the known page count could not be read as a node.
        if (tag.root < HeaderPages || tag.root >= m_pageCount) {
            m_error = corrupt(QStringLiteral("the root of tag %1 lies outside the file").arg(tag.info.name));
            return false;
        }
        m_tags.push_back(tag);
    }
    return true;
}

void MdxFile::writeFileHeader()
{
    char *header = m_pager->page(0);
    // The name field is cleared first, so a shorter name leaves no bytes of an older one behind.
    std::memset(header + HeaderTableName, 0, TableNameSize);
    std::memcpy(header + HeaderTableName, m_tableName.constData(), size_t(m_tableName.size()));
    put16(header + HeaderBlockPages, BlockPages);
    put16(header + HeaderBlockBytes, BlockSize);
    header[HeaderProduction] = 1;
    header[HeaderTagSlots] = char(TagSlots);
    header[HeaderTagEntryLength] = char(TagEntryLength);
    // The tag count and page count come from memory, so this must run after m_tags and m_pageCount
    // are final. commit calls it last, just before writing.
    put16(header + HeaderTagsUsed, quint16(m_tags.size()));
    put32(header + HeaderPageCount, m_pageCount);
    // dBase takes new blocks from here: the end of the file, as blocks let go are only reused while open.
    put32(header + HeaderFirstFree, m_pageCount);
    put32(header + HeaderBlocksAvailable, 0);
    putDate(header + HeaderUpdated, QDate::currentDate());
    // Only marked dirty here; the bytes reach the file at the next writeDirty in commit or close.
    m_pager->markDirty(0);
}

// The tag table, with the binary tree of tag names threaded through it (1-based entry numbers, entry 1 the
// root, each later name hung below it in order of addition).
void MdxFile::writeTagTable()
{
    // All 48 slots start as zeros, so unused entries stay blank and a zero tree link means no
    // child.
    QByteArray table(TagSlots * TagEntryLength, '\0');
    std::vector<QByteArray> names;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        const Tag &tag = m_tags[i];
        char *entry = table.data() + i * TagEntryLength;
        const QByteArray name = tag.info.name.toLatin1();
        names.push_back(name);
        put32(entry + EntryHeaderPage, tag.headerPage);
        std::memcpy(entry + EntryName, name.constData(), size_t(qMin<qsizetype>(name.size(), TagNameSize)));
        // The entry's format byte is always the plain 0x10; descending and unique are written only
        // in the tag header.
        entry[EntryKeyFormat] = char(KeyFormat);
        entry[EntryReserved] = 0x02;
        entry[EntryKeyType] = char(tag.info.keyType);
        if (i == 0)
            continue;
        // The walk is a binary-search-tree insert by byte order of the names. For tags B, A, C in
        // that order, A goes left of B and C right of B, and both get B's entry number 1 as
        // parent.
        size_t at = 0;
        while (true) {
            char *node = table.data() + at * TagEntryLength;
            const int side = name < names[at] ? EntryLeft : EntryRight;
            if (node[side] == 0) {
                node[side] = char(i + 1);
                entry[EntryParent] = char(at + 1);
                break;
            }
            // Links are stored as 1-based entry numbers in one byte, hence the unsigned read and
            // the minus one.
            at = size_t(quint8(node[side])) - 1;
        }
    }
    // The table spans the end of the first block and the start of the second.
    const int inFirst = BlockSize - TagTable;
    std::memcpy(m_pager->page(0) + TagTable, table.constData(), size_t(inFirst));
    char *second = m_pager->page(BlockSize);
    // The whole second block is cleared first, so a dropped tag's entry does not survive behind
    // the shortened table.
    std::memset(second, 0, HeaderPages * PageSize - BlockSize);
    std::memcpy(second, table.constData() + inFirst, size_t(HeaderPages * PageSize - TagTable - inFirst));
    m_pager->markDirty(0);
    m_pager->markDirty(BlockSize);
}

void MdxFile::writeTagHeader(const Tag &tag)
{
    // The header block is rebuilt entirely from the Tag, through freshPage rather than by editing
    // the old bytes.
    char *header = m_pager->freshPage(offsetOf(tag.headerPage));
    put32(header + TagRoot, tag.root);
    put32(header + TagSize, tag.sizePages);
    quint8 format = KeyFormat;
    if (tag.info.descending)
        format |= KeyFormatDescending;
    if (tag.info.unique)
        format |= KeyFormatUnique;
    header[TagKeyFormat] = char(format);
    header[TagKeyType] = char(tag.info.keyType);
    put16(header + TagKeyLength, quint16(tag.info.keyLength));
    put16(header + TagMaxKeys, quint16(tag.maxKeys));
    // The secondary type word is 1 for date keys and 0 otherwise.
    put16(header + TagSecondaryType, tag.info.keyType == IndexKeyType::Date ? 1 : 0);
    put16(header + TagItemLength, quint16(tag.itemLength));
    header[TagUnique] = tag.info.unique ? 1 : 0;
    // The expression is cut to 219 bytes, so at least the last byte of the 220-byte field is never
    // written by the copy.
    const QByteArray expression = Codepage::encode(tag.info.expression).left(ExpressionSize - 1);
    std::memcpy(header + TagExpression, expression.constData(), size_t(expression.size()));
}

// Returns a pointer into m_tags, which stays valid only until m_tags is next changed.
MdxFile::Tag *MdxFile::findTag(const QString &name)
{
    for (Tag &tag : m_tags) {
        if (tag.info.name.compare(name, Qt::CaseInsensitive) == 0)
            return &tag;
    }
    return nullptr;
}

XbaseResult<MdxFile::Tag *> MdxFile::requireTag(const QString &name)
{
    // Every tag lookup fails with NotOpen first, so callers need not check isOpen themselves.
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the production index is not open"));
    Tag *tag = findTag(name);
    if (!tag)
        return xbaseError(XbaseErrorCode::NotFound, QStringLiteral("%1: no tag %2").arg(fileName(), name));
    return tag;
}

QList<MdxTagInfo> MdxFile::tags() const
{
    QList<MdxTagInfo> list;
    for (const Tag &tag : m_tags)
        list.append(tag.info);
    return list;
}

std::optional<MdxTagInfo> MdxFile::tag(const QString &name) const
{
    for (const Tag &tag : m_tags) {
        if (tag.info.name.compare(name, Qt::CaseInsensitive) == 0)
            return tag.info;
    }
    return std::nullopt;
}

XbaseResult<QByteArray> MdxFile::fullKey(const Tag &tag, QByteArrayView key) const
{
    const int length = tag.info.keyLength;
    // Character keys may be shorter than the tag's key and are brought to full length by
    // IndexKey::character. Numeric and date keys must already have exactly the tag's length.
    if (tag.info.keyType == IndexKeyType::Character ? key.size() > length : key.size() != length)
        return xbaseError(XbaseErrorCode::InvalidArgument, QStringLiteral("%1: a key of %2 bytes for tag %3 of %4")
                                                               .arg(fileName())
                                                               .arg(key.size())
                                                               .arg(tag.info.name)
                                                               .arg(length));
    return IndexKey::character(key, length);
}

XbaseResult<std::pair<MdxFile::Tag *, QByteArray>> MdxFile::tagAndKey(const QString &name, QByteArrayView key)
{
    XbaseResult<Tag *> found = requireTag(name);
    if (!found)
        return found.error();
    XbaseResult<QByteArray> full = fullKey(*found.value(), key);
    if (!full)
        return full.error();
    return std::pair<Tag *, QByteArray>(found.value(), full.value());
}

XbaseStatus MdxFile::checkProbe(const Tag &tag, QByteArrayView probe) const
{
    // Character probes may be any length, since compareProbe compares only as many bytes as they
    // have. An empty probe means "from the start".
    if (tag.info.keyType != IndexKeyType::Character && !probe.isEmpty() && probe.size() != tag.info.keyLength)
        return xbaseError(XbaseErrorCode::InvalidArgument, QStringLiteral("%1: a key of %2 bytes for tag %3 of %4")
                                                               .arg(fileName())
                                                               .arg(probe.size())
                                                               .arg(tag.info.name)
                                                               .arg(tag.info.keyLength));
    return {};
}

// Index order of a stored key against a probe: a character probe compares with as many leading bytes;
// an empty probe stands before every key.
int MdxFile::compareProbe(const Tag &tag, const char *key, QByteArrayView probe) const
{
    if (probe.isEmpty())
        return 1;
    int c;
    if (tag.info.keyType == IndexKeyType::Character) {
        const qsizetype length = qMin<qsizetype>(probe.size(), tag.info.keyLength);
        c = std::memcmp(key, probe.data(), size_t(length));
        // A probe longer than the key that matches all of its bytes sorts after it: key "ABCD"
        // against probe "ABCDE" gives -1.
        if (c == 0 && probe.size() > tag.info.keyLength)
            c = -1;
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
        c = IndexKey::compare(tag.info.keyType, QByteArrayView(key, tag.info.keyLength), probe);
    }
    // The sign is flipped for descending tags, so descend, settle and range can always treat a
    // negative result as "the key comes first in index order".
    return tag.info.descending ? -c : c;
}

QString MdxFile::keyText(const Tag &tag, QByteArrayView key) const
{
    switch (tag.info.keyType) {
    case IndexKeyType::Numeric:
        // Numbers are shown with 17 significant digits, so a message reproduces the stored double
        // exactly.
        return QString::number(IndexKey::numericValue(key), 'g', 17);
    case IndexKeyType::Date:
        return IndexKey::dateValue(key).toString(QStringLiteral("dd.MM.yyyy"));
    case IndexKeyType::Character:
        break;
    }
    return Codepage::decode(key.trimmed());
}

const char *MdxFile::readNode(const Tag &tag, quint32 page)
{
    // Checking the page range and the count here is what lets NodeView read items without further
    // bounds checks: readHeader already proved that maxKeys items plus the trailing pointer fit in
    // a block.
    if (page < HeaderPages || page >= m_pageCount) {
        m_error = corrupt(QStringLiteral("tag %1 points at page %2, outside the file").arg(tag.info.name).arg(page));
        return nullptr;
    }
    const char *node = m_pager->page(offsetOf(page));
    if (!node) {
        // A page the pager cannot supply reports the pager's own error rather than a damage
        // message.
        m_error = m_pager->lastError();
        return nullptr;
    }
    if (u32(node + NodeCount) > quint32(tag.maxKeys)) {
        m_error = corrupt(QStringLiteral("tag %1: block at page %2 holds %3 keys, more than %4")
                              .arg(tag.info.name)
                              .arg(page)
                              .arg(u32(node + NodeCount))
                              .arg(tag.maxKeys));
        return nullptr;
    }
    return node;
}

namespace {

// Accessors of a node block of a tag with the given item length.
struct NodeView
{
    const char *data;
    int itemLength;

    int count() const { return int(u32(data + NodeCount)); }
    // The 4-byte field of item i: a record number in a leaf, a child page in a branch. Index
    // count() addresses the slot just past the last item, where a branch keeps its rightmost
    // child.
    quint32 pointer(int i) const { return u32(data + NodeItems + i * itemLength); }
    const char *key(int i) const { return data + NodeItems + i * itemLength + 4; }
    // A branch carries a child pointer after its last item; in a leaf those bytes are zero.
    bool isLeaf() const { return pointer(count()) == 0; }
};

} // namespace

// Walks from the root to a leaf. upper = false: before the first key not below the probe (seeks);
// upper = true: after the last key not above it (inserts). Branch keys bound their child from above.
bool MdxFile::descend(const Tag &tag, QByteArrayView probe, bool upper, Path &path)
{
    path.clear();
    quint32 page = tag.root;
    while (true) {
        // Each level adds one Path entry, so the path length is the depth reached so far.
        if (path.size() >= MaxDepth) {
            m_error = corrupt(QStringLiteral("tag %1 is deeper than %2 levels").arg(tag.info.name).arg(MaxDepth));
            return false;
        }
        const char *data = readNode(tag, page);
        if (!data)
            return false;
        const NodeView node{data, tag.itemLength};
        // Binary search over the node's keys. For keys A, B, B, C and probe B, upper = false ends
        // at 1 (the first B) and upper = true ends at 3 (past the last B).
        int lo = 0;
        int hi = node.count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int c = compareProbe(tag, node.key(mid), probe);
            if (upper ? c <= 0 : c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // In a branch the stored index is the child taken; in the leaf it is the item position
        // reached.
        path.emplace_back(page, lo);
        if (node.isLeaf())
            return true;
        // Key i bounds child i from above, so the first key not below the probe leads to the only
        // child that can hold it. lo equal to count takes the rightmost child.
        page = node.pointer(lo);
    }
}

// Brings the path onto an entry: past the end of a leaf it moves to the next leaf on the right; an
// emptied path means the end of the tag.
bool MdxFile::settle(const Tag &tag, Path &path)
{
    while (!path.empty()) {
        // The path may grow one step past a fresh descent while settle goes down, hence > rather
        // than >=.
        if (path.size() > MaxDepth) {
            m_error = corrupt(QStringLiteral("tag %1 is deeper than %2 levels").arg(tag.info.name).arg(MaxDepth));
            return false;
        }
        const char *data = readNode(tag, path.back().first);
        if (!data)
            return false;
        const NodeView node{data, tag.itemLength};
        const int at = path.back().second;
        if (node.isLeaf()) {
            // An in-range position in a leaf is an entry; the path is done.
            if (at < node.count())
                return true;
        } else if (at <= node.count()) {
            path.emplace_back(node.pointer(at), 0);
            continue;
        }
        // This node is used up: go back to the parent and move on to its next child. A leaf of 3
        // items at position 3 pops, and parent index 0 becomes 1.
        path.pop_back();
        if (!path.empty())
            ++path.back().second;
    }
    return true;
}

bool MdxFile::advance(const Tag &tag, Path &path)
{
    // Needs a path that is on an entry, as settle leaves it when it returns true with a non-empty
    // path.
    ++path.back().second;
    return settle(tag, path);
}

XbaseStatus MdxFile::checkWritable() const
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the production index is not open"));
    if (m_readOnly)
        return xbaseError(XbaseErrorCode::ReadOnly,
                          QStringLiteral("%1: the production index is open for reading only").arg(fileName()));
    return {};
}

quint32 MdxFile::allocateBlock(Tag *owner)
{
    quint32 page;
    // Freed blocks are reused first, the most recently freed one first. Otherwise the file grows
    // by one block at its end.
    if (!m_freeBlocks.empty()) {
        page = m_freeBlocks.back();
        m_freeBlocks.pop_back();
    } else {
        page = m_pageCount;
        m_pageCount += BlockPages;
    }
    m_pager->freshPage(offsetOf(page));
    // Passing no owner, as addTag does for a header block, keeps it out of any tag's page count.
    if (owner)
        owner->sizePages += BlockPages;
    return page;
}

void MdxFile::freeBlock(Tag *owner, quint32 page)
{
    // The list is kept only in memory: the file header never records it, and readHeader and close
    // empty it.
    m_freeBlocks.push_back(page);
    // The count is never taken below zero, even if the recorded size was already short.
    if (owner && owner->sizePages >= BlockPages)
        owner->sizePages -= BlockPages;
}

XbaseStatus MdxFile::abandon(const XbaseError &error)
{
    // Nothing half-changed may reach the file: forget the cached blocks and read the header again.
    m_pager->dropAll();
    // If rereading fails, that error is returned instead of the one that caused the abandon, since
    // the object's state now comes from the failed read.
    if (!readHeader())
        return m_error;
    return error;
}

XbaseStatus MdxFile::commit(const Tag *changed)
{
    // The tag header is rebuilt first, then the file header with the final page count, so both are
    // in the same dirty set when writeDirty runs.
    if (changed)
        writeTagHeader(*changed);
    writeFileHeader();
    if (XbaseStatus written = m_pager->writeDirty(); !written)
        return abandon(written.error());
    m_pager->trim();
    return {};
}

XbaseStatus MdxFile::addTag(const MdxTagInfo &info)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    // Names are upper-cased before every check, so "cust" and "CUST" collide as duplicates.
    const QString name = info.name.toUpper();
    if (!validTagName(name))
        return xbaseError(
            XbaseErrorCode::InvalidArgument,
            QStringLiteral("%1: \"%2\" is not a tag name (a letter, then letters, digits or _; at most 10)")
                .arg(fileName(), info.name));
    if (findTag(name))
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          QStringLiteral("%1: tag %2 exists already").arg(fileName(), name));
    if (int(m_tags.size()) >= MaxTags)
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          QStringLiteral("%1: a production index holds at most %2 tags").arg(fileName()).arg(MaxTags));
    const QByteArray expression = Codepage::encode(info.expression);
    // The encoded expression must have 1 to 219 bytes, leaving room for the zero after it in the
    // 220-byte field.
    if (expression.trimmed().isEmpty() || expression.size() >= ExpressionSize)
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          QStringLiteral("%1: tag %2 needs a key expression of 1..%3 characters")
                              .arg(fileName(), name)
                              .arg(ExpressionSize - 1));
    Tag tag;
    tag.info = info;
    tag.info.name = name;
    tag.info.keyLength = IndexKey::lengthFor(info.keyType, info.keyLength);
    if (tag.info.keyLength < 1 || tag.info.keyLength > IndexKey::MaxCharacterLength)
        return xbaseError(XbaseErrorCode::InvalidArgument, QStringLiteral("%1: tag %2: key length %3 is outside 1..%4")
                                                               .arg(fileName(), name)
                                                               .arg(tag.info.keyLength)
                                                               .arg(IndexKey::MaxCharacterLength));
    // Key length 10 gives 10 + 4 = 14, rounded to 16; then (1024 - 12) / 16 = 63 keys a block. The
    // 12 bytes are the 8-byte node header and the 4-byte trailing pointer.
    tag.itemLength = (tag.info.keyLength + 4 + 3) / 4 * 4;
    tag.maxKeys = (BlockSize - 12) / tag.itemLength;
    // The header block is allocated without an owner and the root with one, so sizePages starts at
    // 2.
    tag.headerPage = allocateBlock(nullptr);
    tag.root = allocateBlock(&tag);
    m_tags.push_back(tag);
    // The tag table is rewritten after the push, so the new tag is included in the name tree.
    writeTagTable();
    // The pointer into m_tags is taken only after the push, since push_back may move the elements.
    return commit(&m_tags.back());
}

bool MdxFile::collectPages(const Tag &tag, std::vector<quint32> &pages)
{
    // Depth-first traversal with an explicit stack of (page, depth); the root is included in the
    // pages found.
    std::vector<std::pair<quint32, int>> pending{{tag.root, 0}};
    while (!pending.empty()) {
        const auto [page, depth] = pending.back();
        pending.pop_back();
        // More pages than the file holds can only come from a page reached twice, so a cycle or
        // shared child is caught even within the depth limit.
        if (depth > MaxDepth || pages.size() > m_pageCount) {
            m_error = corrupt(QStringLiteral("tag %1 does not form a tree").arg(tag.info.name));
            return false;
        }
        const char *data = readNode(tag, page);
        if (!data)
            return false;
        pages.push_back(page);
        const NodeView node{data, tag.itemLength};
        if (!node.isLeaf()) {
            // A branch's children are pointers 0 to count, the last being the trailing pointer.
            for (int i = 0; i <= node.count(); ++i)
                pending.emplace_back(node.pointer(i), depth + 1);
        }
    }
    return true;
}

XbaseStatus MdxFile::dropTag(const QString &name)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    XbaseResult<Tag *> found = requireTag(name);
    if (!found)
        return found.error();
    Tag *tag = found.value();
    std::vector<quint32> pages;
    // If the tree is damaged, none of its pages go to the free list, but the tag is still removed.
    if (collectPages(*tag, pages)) { // a damaged tree is left where it lies
        for (const quint32 page : pages)
            freeBlock(nullptr, page);
    }
    freeBlock(nullptr, tag->headerPage);
    // Erasing shifts later tags up, and writeTagTable rebuilds the name tree from the new order.
    m_tags.erase(m_tags.begin() + (tag - m_tags.data()));
    writeTagTable();
    return commit(nullptr);
}

XbaseStatus MdxFile::insert(const QString &tagName, QByteArrayView keyBytes, quint32 recno)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    XbaseResult<std::pair<Tag *, QByteArray>> target = tagAndKey(tagName, keyBytes);
    if (!target)
        return target.error();
    Tag &tag = *target.value().first;
    const QByteArray key = target.value().second;
    const int itemLength = tag.itemLength;
    const int keyLength = tag.info.keyLength;

    Path path;
    if (tag.info.unique) {
        // A lower-bound descent followed by settle finds the first key at or after the new one,
        // even when it sits at the start of the next leaf.
        if (!descend(tag, key, false, path) || !settle(tag, path))
            return abandon(m_error);
        if (!path.empty()) {
            // The leaf was just read by settle, so the cached page is taken directly.
            const NodeView leaf{m_pager->page(offsetOf(path.back().first)), itemLength};
            if (compareProbe(tag, leaf.key(path.back().second), key) == 0)
                return xbaseError(XbaseErrorCode::DuplicateKey,
                                  QStringLiteral("%1: key violation: tag %2 already holds the key \"%3\" (record %4)")
                                      .arg(fileName(), tag.info.name, keyText(tag, key))
                                      .arg(leaf.pointer(path.back().second)));
        }
    }
    // An upper-bound descent puts the new item after every equal key, so equal keys keep the order
    // in which they were inserted.
    if (!descend(tag, key, true, path))
        return abandon(m_error);

    // The leaf's items with the new one in place.
    const quint32 leafPage = path.back().first;
    const int position = path.back().second;
    char *leaf = m_pager->page(offsetOf(leafPage));
    const int count = int(u32(leaf + NodeCount));
    // Only the count items are copied, not the trailing pointer slot, so the list grows to count +
    // 1 items with the new one inserted at its position.
    QByteArray items(leaf + NodeItems, count * itemLength);
    QByteArray item(itemLength, '\0');
    put32(item.data(), recno);
    std::memcpy(item.data() + 4, key.constData(), size_t(keyLength));
    items.insert(qsizetype(position) * itemLength, item);

    if (count < tag.maxKeys) {
        put32(leaf + NodeCount, quint32(count + 1));
        std::memcpy(leaf + NodeItems, items.constData(), size_t(items.size()));
        m_pager->markDirty(offsetOf(leafPage));
        return commit(&tag);
    }

    // Split the leaf: the lower half stays, the upper half moves to a new block, and the last key of the
    // lower half goes up as the separator.
    const int lower = (count + 1) / 2;
    char *left = m_pager->freshPage(offsetOf(leafPage));
    put32(left + NodeCount, quint32(lower));
    std::memcpy(left + NodeItems, items.constData(), size_t(lower * itemLength));
    QByteArray separator(items.constData() + (lower - 1) * itemLength + 4, keyLength);
    quint32 sibling = allocateBlock(&tag);
    char *right = m_pager->page(offsetOf(sibling));
    put32(right + NodeCount, quint32(count + 1 - lower));
    std::memcpy(right + NodeItems, items.constData() + lower * itemLength, size_t((count + 1 - lower) * itemLength));
    // splitPage tracks the node split at the current level; if the split reaches the top, it
    // becomes the left child of the new root.
    quint32 splitPage = leafPage;

    // Walks the parents from the one above the leaf up to the root; `level-- > 0` visits
    // path.size() - 2 down to 0.
    for (size_t level = path.size() - 1; level-- > 0;) {
        const quint32 page = path[level].first;
        const int at = path[level].second;
        const char *data = m_pager->page(offsetOf(page));
        const NodeView node{data, itemLength};
        std::vector<quint32> children;
        std::vector<QByteArray> keys;
        for (int i = 0; i <= node.count(); ++i) {
            children.push_back(node.pointer(i));
            if (i < node.count())
                keys.emplace_back(node.key(i), keyLength);
        }
        // The separator goes in front of the key that bounded the split child, and the new sibling
        // goes right after that child. With keys [K0, K1], children [c0, c1, c2] and c1 split, the
        // result is keys [K0, S, K1] and children [c0, c1, sib, c2].
        keys.insert(keys.begin() + at, separator);
        children.insert(children.begin() + at + 1, sibling);
        auto encode = [&](quint32 target, size_t from, size_t to) { // keys [from, to), children [from, to]
            char *out = m_pager->freshPage(offsetOf(target));
            put32(out + NodeCount, quint32(to - from));
            for (size_t i = from; i <= to; ++i) {
                char *slot = out + NodeItems + (i - from) * size_t(itemLength);
                put32(slot, children[i]);
                if (i < to)
                    std::memcpy(slot + 4, keys[i].constData(), size_t(keyLength));
            }
        };
        // When the parent still fits, it is rewritten and the insert ends; only a full parent
        // passes the split on upward.
        if (int(keys.size()) <= tag.maxKeys) {
            encode(page, 0, keys.size());
            return commit(&tag);
        }
        // The middle key moves up and stays in neither half. With 64 keys, the left half keeps
        // keys 0 to 31 with 33 children, the right keys 33 to 63 with 32 children, and key 32
        // becomes the new separator.
        const size_t half = keys.size() / 2;
        separator = keys[half];
        sibling = allocateBlock(&tag);
        encode(page, 0, half);
        encode(sibling, half + 1, keys.size());
        splitPage = page;
    }
    // The root itself was split: a new root over the two halves.
    const quint32 root = allocateBlock(&tag);
    char *out = m_pager->page(offsetOf(root));
    put32(out + NodeCount, 1);
    put32(out + NodeItems, splitPage);
    std::memcpy(out + NodeItems + 4, separator.constData(), size_t(keyLength));
    put32(out + NodeItems + itemLength, sibling);
    tag.root = root;
    return commit(&tag);
}

XbaseStatus MdxFile::remove(const QString &tagName, QByteArrayView keyBytes, quint32 recno)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    XbaseResult<std::pair<Tag *, QByteArray>> target = tagAndKey(tagName, keyBytes);
    if (!target)
        return target.error();
    Tag &tag = *target.value().first;
    const QByteArray key = target.value().second;
    const int itemLength = tag.itemLength;

    Path path;
    // Starts at the first item whose key equals the one given. Equal keys may run across several
    // leaves, and advance follows them until the record number matches.
    if (!descend(tag, key, false, path) || !settle(tag, path))
        return abandon(m_error);
    while (true) {
        if (path.empty())
            break;
        const NodeView leaf{m_pager->page(offsetOf(path.back().first)), itemLength};
        const int at = path.back().second;
        if (compareProbe(tag, leaf.key(at), key) != 0)
            break;
        if (leaf.pointer(at) == recno) {
            char *data = m_pager->page(offsetOf(path.back().first));
            const int count = leaf.count();
            std::memmove(data + NodeItems + at * itemLength, data + NodeItems + (at + 1) * itemLength,
                         size_t((count - at - 1) * itemLength));
            // The freed last slot and the 4 bytes after it are cleared, so the pointer after the
            // last item stays zero and the block still reads as a leaf.
            std::memset(data + NodeItems + (count - 1) * itemLength, 0, size_t(itemLength + 4));
            put32(data + NodeCount, quint32(count - 1));
            m_pager->markDirty(offsetOf(path.back().first));
            // A leaf that keeps items is done, and so is an emptied root leaf, which is simply the
            // empty tag.
            if (count > 1 || path.size() == 1)
                return commit(&tag);

            // The leaf emptied: unhook it, and every branch that loses its last child with it.
            freeBlock(&tag, path.back().first);
            for (size_t level = path.size() - 1; level-- > 0;) {
                const quint32 page = path[level].first;
                const int child = path[level].second;
                char *branch = m_pager->page(offsetOf(page));
                const int keys = int(u32(branch + NodeCount));
                // A branch with no keys had one child, the one just removed, so it empties too.
                if (keys == 0) { // its only child is gone
                    if (level == 0) {
                        std::memset(branch, 0, BlockSize); // the tag is empty: the root becomes an empty leaf
                        m_pager->markDirty(offsetOf(page));
                        return commit(&tag);
                    }
                    freeBlock(&tag, page);
                    continue;
                }
                // Drop child `child` with the key beside it: its own, or for the rightmost child the key
                // before it, whose child then becomes the rightmost.
                QByteArray items(branch + NodeItems, keys * itemLength + 4);
                if (child < keys) {
                    items.remove(qsizetype(child) * itemLength, itemLength);
                } else {
                    char before[4];
                    std::memcpy(before, items.constData() + (keys - 1) * itemLength, 4);
                    items.truncate(qsizetype(keys - 1) * itemLength);
                    items.append(before, 4);
                }
                // The rest of the block is cleared so that no stale item or trailing pointer
                // survives past the new end.
                std::memset(branch + NodeItems, 0, BlockSize - NodeItems);
                std::memcpy(branch + NodeItems, items.constData(), size_t(items.size()));
                put32(branch + NodeCount, quint32(keys - 1));
                m_pager->markDirty(offsetOf(page));
                // Only the root shrinks this way; a lower branch left with one child and no keys
                // stays as it is.
                if (level == 0 && keys - 1 == 0) { // a root with one child gives way to it
                    tag.root = u32(branch + NodeItems);
                    freeBlock(&tag, page);
                }
                return commit(&tag);
            }
            return commit(&tag);
        }
        // The key matched but the record number did not; move on to the next equal key.
        if (!advance(tag, path))
            return abandon(m_error);
    }
    return xbaseError(XbaseErrorCode::NotFound, QStringLiteral("%1: the key \"%2\" of record %3 is not in tag %4")
                                                    .arg(fileName(), keyText(tag, key))
                                                    .arg(recno)
                                                    .arg(tag.info.name));
}

XbaseStatus MdxFile::walkTag(Tag &tag, QByteArrayView probe, const IndexVisitor &visit)
{
    if (XbaseStatus valid = checkProbe(tag, probe); !valid)
        return valid;
    Path path;
    // Reads do not go through abandon: a failed walk leaves the cache as it was and reports the
    // error.
    if (!descend(tag, probe, false, path) || !settle(tag, path))
        return m_error;
    while (!path.empty()) {
        const NodeView leaf{m_pager->page(offsetOf(path.back().first)), tag.itemLength};
        const int at = path.back().second;
        // The visitor returns false to stop early, as find and range do.
        if (!visit(QByteArrayView(leaf.key(at), tag.info.keyLength), leaf.pointer(at)))
            break;
        if (!advance(tag, path))
            return m_error;
    }
    m_pager->trim();
    return {};
}

XbaseStatus MdxFile::walk(const QString &tagName, const IndexVisitor &visit)
{
    XbaseResult<Tag *> found = requireTag(tagName);
    if (!found)
        return found.error();
    // With an empty probe compareProbe answers 1 for every key, so descend keeps to index 0 and
    // the walk starts at the first entry.
    return walkTag(*found.value(), {}, visit);
}

XbaseStatus MdxFile::walkFrom(const QString &tagName, QByteArrayView probe, const IndexVisitor &visit)
{
    XbaseResult<Tag *> found = requireTag(tagName);
    if (!found)
        return found.error();
    return walkTag(*found.value(), probe, visit);
}

// Gives the first entry at or after the probe in index order, which need not equal it, or nothing
// at the end of the tag.
XbaseResult<std::optional<IndexEntry>> MdxFile::find(const QString &tagName, QByteArrayView probe)
{
    std::optional<IndexEntry> entry;
    XbaseStatus walked = walkFrom(tagName, probe, [&](QByteArrayView key, quint32 recno) {
        entry = IndexEntry{key.toByteArray(), recno};
        return false;
    });
    if (!walked)
        return walked.error();
    return entry;
}

XbaseResult<QList<quint32>> MdxFile::range(const QString &tagName, QByteArrayView lo, QByteArrayView hi)
{
    // Both bounds go through the same length check and padding as stored keys, so a short
    // character bound is compared in full, not as a prefix.
    XbaseResult<std::pair<Tag *, QByteArray>> low = tagAndKey(tagName, lo);
    if (!low)
        return low.error();
    Tag &tag = *low.value().first;
    XbaseResult<QByteArray> high = fullKey(tag, hi);
    if (!high)
        return high.error();
    // In index order the walk starts at the bound met first and stops past the other one.
    const QByteArray &first = tag.info.descending ? high.value() : low.value().second;
    const QByteArray &last = tag.info.descending ? low.value().second : high.value();
    QList<quint32> recnos;
    XbaseStatus walked = walkTag(tag, first, [&](QByteArrayView key, quint32 recno) {
        // Stops at the first key that comes after the far bound in index order. Ascending from A
        // to C, the walk starts at the first key not before A and ends at the first key after C.
        if (compareProbe(tag, key.data(), last) > 0)
            return false;
        recnos.append(recno);
        return true;
    });
    if (!walked)
        return walked.error();
    return recnos;
}

XbaseResult<QList<quint32>> MdxFile::seek(const QString &tagName, QByteArrayView key)
{
    // Every record whose key equals the given one, as a range with equal bounds.
    return range(tagName, key, key);
}

XbaseResult<bool> MdxFile::contains(const QString &tagName, QByteArrayView key)
{
    XbaseResult<std::pair<Tag *, QByteArray>> target = tagAndKey(tagName, key);
    if (!target)
        return target.error();
    const XbaseResult<std::optional<IndexEntry>> first = find(tagName, target.value().second);
    if (!first)
        return first.error();
    // find only gives the next entry at or after the key, so an exact comparison decides.
    return first.value() &&
           IndexKey::compare(target.value().first->info.keyType, first.value()->key, target.value().second) == 0;
}

XbaseResult<qint64> MdxFile::entryCount(const QString &tagName)
{
    qint64 count = 0;
    // Counts by visiting every entry of the tag.
    XbaseStatus walked = walk(tagName, [&](QByteArrayView, quint32) {
        ++count;
        return true;
    });
    if (!walked)
        return walked.error();
    return count;
}

XbaseStatus MdxFile::build(const QString &tagName, IndexKeyList &entries)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    XbaseResult<Tag *> found = requireTag(tagName);
    if (!found)
        return found.error();
    Tag &tag = *found.value();
    const int keyLength = tag.info.keyLength;
    const int itemLength = tag.itemLength;
    if (entries.keyLength() != keyLength)
        return xbaseError(XbaseErrorCode::InvalidArgument, QStringLiteral("%1: keys of %2 bytes for tag %3 of %4")
                                                               .arg(fileName())
                                                               .arg(entries.keyLength())
                                                               .arg(tag.info.name)
                                                               .arg(keyLength));
    // Sorting first puts any duplicates next to each other, so checking each neighbour pair is
    // enough to enforce uniqueness.
    entries.sort(tag.info.keyType, tag.info.descending);
    if (tag.info.unique) {
        for (qsizetype i = 1; i < entries.size(); ++i) {
            if (IndexKey::compare(tag.info.keyType, entries.keyAt(i - 1), entries.keyAt(i)) == 0)
                return xbaseError(
                    XbaseErrorCode::DuplicateKey,
                    QStringLiteral("%1: key violation: tag %2 is unique but records %3 and %4 share the key \"%5\"")
                        .arg(fileName(), tag.info.name)
                        .arg(entries.recnoAt(i - 1))
                        .arg(entries.recnoAt(i))
                        .arg(keyText(tag, entries.keyAt(i))));
        }
    }

    // The old tree's blocks are let go; a damaged tree is simply left behind.
    std::vector<quint32> oldPages;
    // The old blocks go to the free list, but newBlock below never takes from it. The new tree is
    // always placed beyond the old one, which stays unchanged on the file until commit points the
    // tag header at the new root.
    if (collectPages(tag, oldPages)) {
        for (const quint32 page : oldPages)
            freeBlock(&tag, page);
    }
    // Reset also covers a damaged old tree whose pages were not freed; newBlock then counts every
    // block of the new tree.
    tag.sizePages = 0;

    // New blocks are written at the end of the file in large sequential pieces.
    QByteArray chunk;
    // chunkPage is the page where the pending bytes begin; every block added since the last flush
    // follows it without gaps.
    quint32 chunkPage = m_pageCount;
    auto newBlock = [&]() -> std::pair<quint32, char *> {
        const quint32 page = m_pageCount;
        m_pageCount += BlockPages;
        tag.sizePages += BlockPages;
        const qsizetype at = chunk.size();
        // Zero filling leaves the pointer after each leaf's last item at zero, which is what makes
        // NodeView read the block as a leaf.
        chunk.resize(at + BlockSize, '\0');
        return {page, chunk.data() + at};
    };
    auto flushChunk = [&]() -> XbaseStatus {
        // Pending blocks are written with one writeAt call at their starting offset, not block by
        // block through page().
        XbaseStatus written = chunk.isEmpty() ? XbaseStatus() : m_pager->writeAt(offsetOf(chunkPage), chunk);
        chunk.clear();
        chunkPage = m_pageCount;
        return written;
    };

    struct Child
    {
        quint32 page;
        QByteArray lastKey;
    };
    std::vector<Child> level;
    const qsizetype total = entries.size();
    // Leaves are filled evenly rather than packed. With 130 keys and 63 a block, there are 3
    // leaves of 44, 43 and 43. An empty list still gives one empty leaf, which becomes the root.
    const qsizetype leaves = qMax<qsizetype>(1, (total + tag.maxKeys - 1) / tag.maxKeys);
    qsizetype next = 0;
    for (qsizetype n = 0; n < leaves; ++n) {
        const qsizetype take = total / leaves + (n < total % leaves ? 1 : 0);
        auto [page, data] = newBlock();
        put32(data + NodeCount, quint32(take));
        for (qsizetype i = 0; i < take; ++i) {
            char *slot = data + NodeItems + i * itemLength;
            put32(slot, entries.recnoAt(next + i));
            std::memcpy(slot + 4, entries.keyAt(next + i).data(), size_t(keyLength));
        }
        next += take;
        // Each leaf passes up its page and its largest key; only an empty list yields an empty
        // last key.
        level.push_back({page, take ? entries.keyAt(next - 1).toByteArray() : QByteArray()});
        if (chunk.size() >= BuildChunk) {
            if (XbaseStatus written = flushChunk(); !written)
                return abandon(written.error());
        }
    }
    // Branch levels: up to maxKeys + 1 children a block, the keys being the last keys of all but the last child.
    while (level.size() > 1) {
        const qsizetype children = qsizetype(level.size());
        // Each branch holds up to maxKeys + 1 children. With 100 children and 63 keys a block,
        // (100 + 63) / 64 = 2 nodes of 50 children each.
        const qsizetype nodes = (children + tag.maxKeys) / (tag.maxKeys + 1);
        std::vector<Child> upper;
        qsizetype from = 0;
        for (qsizetype n = 0; n < nodes; ++n) {
            const qsizetype take = children / nodes + (n < children % nodes ? 1 : 0);
            auto [page, data] = newBlock();
            // A branch with take children holds take - 1 keys; the last child's pointer lands in
            // the trailing slot.
            put32(data + NodeCount, quint32(take - 1));
            for (qsizetype i = 0; i < take; ++i) {
                char *slot = data + NodeItems + i * itemLength;
                const Child &child = level[size_t(from + i)];
                put32(slot, child.page);
                if (i + 1 < take)
                    std::memcpy(slot + 4, child.lastKey.constData(), size_t(keyLength));
            }
            from += take;
            // A branch is bounded above by the largest key under it, which is its last child's
            // last key.
            upper.push_back({page, level[size_t(from - 1)].lastKey});
        }
        level = std::move(upper);
    }
    // Blocks still pending are written before commit, so the tag header only comes to point at a
    // tree already on the file.
    if (XbaseStatus written = flushChunk(); !written)
        return abandon(written.error());
    tag.root = level.front().page;
    return commit(&tag);
}

XbaseStatus MdxFile::flush()
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the production index is not open"));
    // Sends whatever the pager holds to the file; tag and file headers are written by commit, not
    // here.
    return m_pager->flush();
}

XbaseStatus MdxFile::reload()
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the production index is not open"));
    // Cached blocks are dropped and the tags read again, so changes made to the file since it was
    // opened become visible.
    m_pager->dropAll();
    if (!readHeader())
        return m_error;
    return {};
}

// Reads tag names and expressions straight from the file, without opening it as an index, so it
// works even when open would reject the header.
QList<MdxTagInfo> MdxFile::salvageTags(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(HeaderPages * PageSize);
    QList<MdxTagInfo> tags;
    // Only entries that end within the 2048 bytes read are looked at.
    for (int i = 0; i < TagSlots && TagTable + (i + 1) * TagEntryLength <= head.size(); ++i) {
        const char *entry = head.constData() + TagTable + i * TagEntryLength;
        const QString name = QString::fromLatin1(QByteArray(entry + EntryName, int(qstrnlen(entry + EntryName,
                                                                                            TagNameSize))).trimmed())
                                 .toUpper();
        // The used count may be the damaged part: the table ends at the first empty slot instead.
        if (!validTagName(name))
            break;
        const quint32 page = u32(entry + EntryHeaderPage);
        // A tag whose header lies in the header area or past the end of the file is skipped, and
        // the scan goes on.
        if (page < HeaderPages || !file.seek(offsetOf(page)))
            continue;
        char h[PageSize] = {};
        // The header block must be long enough to hold the whole expression field.
        if (file.read(h, PageSize) < TagExpression + ExpressionSize)
            continue;
        const char type = h[TagKeyType];
        const QString expression =
            Codepage::decode(QByteArrayView(h + TagExpression, qstrnlen(h + TagExpression, ExpressionSize))).trimmed();
        // A tag is listed only if its key type is C, N or D and its expression is not blank.
        if ((type != 'C' && type != 'N' && type != 'D') || expression.isEmpty())
            continue;
        const quint8 format = quint8(h[TagKeyFormat]);
        tags.append(MdxTagInfo{name, expression, IndexKeyType(type), 0, (format & KeyFormatUnique) || h[TagUnique],
                               bool(format & KeyFormatDescending)});
    }
    return tags;
}

} // namespace xbase
