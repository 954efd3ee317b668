/*
 * Reads and changes a Clipper index file: a B-tree of fixed-size pages behind a header page,
 * reached through a BTreePager that caches pages. Lookups descend from the root into a Path of
 * (page offset, item position) pairs, which settle and advance then move through key order for
 * seek, walkFrom and remove. Changes decode the pages they touch into Nodes, edit them in memory
 * and encode them back into the pager. They end in commit, which stamps version, root and free
 * list into the header and writes the dirty pages, while any failure goes through abandon, which
 * drops the cached pages and rereads the header. build writes a whole tree bottom-up, and reload
 * keeps the cache only while the header's version, root and free list stand.
 */
#include "NtxFile.h"

#include "BTreePager.h"
#include "Codepage.h"
#include "ReplacementFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace xbase {

namespace {

// Header layout.
constexpr int HeaderSignature = 0;
// A 16-bit change counter: commit raises it on every change, wrapping after 65535, and reload
// compares it for equality only.
constexpr int HeaderVersion = 2;
constexpr int HeaderRoot = 4;
constexpr int HeaderFreeList = 8;
constexpr int HeaderItemSize = 12;
constexpr int HeaderKeySize = 14;
constexpr int HeaderDecimals = 16;
constexpr int HeaderMaxItems = 18;
constexpr int HeaderHalfPage = 20;
// The expression is read up to its first zero byte or the end of the field, whichever comes first.
constexpr int HeaderExpression = 22;
constexpr int ExpressionSize = 256;
constexpr int HeaderUnique = 278;
constexpr int HeaderDescending = 280;
// create writes at most TagNameSize - 1 bytes of tag name here.
constexpr int HeaderTagName = 538;
constexpr int TagNameSize = 12;
// readHeader accepts either signature; create always writes Clipper5Signature.
constexpr quint16 Clipper5Signature = 6;
constexpr quint16 Summer87Signature = 3;

// Page layout: item count, then (max items + 1) offsets of the items in key order, then the items:
// left child offset, record number, key. Item n holds only the rightmost child.
constexpr int ItemLeft = 0;
// An item is a 4-byte left child, a 4-byte record number and the key, so it takes key length + 8
// bytes.
constexpr int ItemRecno = 4;
constexpr int ItemKey = 8;
constexpr int MaxDepth = 48; // far beyond any real tree; a deeper walk means a cycle in a damaged file
// build gathers written pages in a buffer and writes it out whenever it reaches this size.
constexpr qsizetype BuildChunk = 4 * 1024 * 1024;

using le::put16;
using le::put32;
using le::u16;
using le::u32;

// Each item costs key + 8 bytes plus its 2-byte offset slot, and one slot more is kept for the
// rightmost child; the result is rounded down to even. Key length 8: 1022 / 18 = 56, minus 1 is
// 55, giving 54 items.
int maxItemsFor(int keyLength)
{
    const int items = 1022 / (keyLength + 10) - 1;
    return items - items % 2;
}

// The offset table follows the 16-bit item count, so slot i sits at byte 2 + 2 * i; items can lie
// anywhere in the page, which is why readPage checks the slots up to the count.
int itemOffset(const char *page, int i)
{
    return u16(page + 2 + 2 * i);
}

} // namespace

// One decoded entry; its key is always the full key length.
struct NtxFile::Item
{
    quint32 recno = 0;
    QByteArray key;
};

// A page taken apart for a change: n items and n + 1 children (all zero in a leaf).
struct NtxFile::Node
{
    std::vector<Item> items;
    // Starting with one zero child makes a default Node an empty leaf, which is what create writes
    // as the first root.
    std::vector<quint32> children{0};

    // A leaf holds zero in every left child field; only the first is tested.
    bool isLeaf() const { return children.front() == 0; }
};

NtxFile::NtxFile() = default;

NtxFile::~NtxFile()
{
    close();
}

// Builds a BadFile error naming the file, for every structural check below.
XbaseError NtxFile::corrupt(const QString &what) const
{
    return xbaseError(XbaseErrorCode::BadFile, QStringLiteral("%1: damaged index: %2").arg(fileName(), what));
}

// Starts a new empty index: arguments are checked before the file is touched, then the header goes
// into page 0 and an empty leaf root into the first page after it, and commit raises the version
// from 0 to 1.
XbaseStatus NtxFile::create(const QString &path, const QByteArray &keyExpression, int keyLength, bool unique)
{
    close();
    // readHeader rejects the same range, so every file created here reopens.
    if (keyLength < 1 || keyLength > MaxKeyLength)
        return xbaseError(
            XbaseErrorCode::InvalidArgument,
            QStringLiteral("%1: key length %2 is outside 1..%3").arg(path).arg(keyLength).arg(MaxKeyLength));
    if (keyExpression.isEmpty() || keyExpression.size() >= ExpressionSize)
        return xbaseError(
            XbaseErrorCode::InvalidArgument,
            QStringLiteral("%1: the key expression must have 1..%2 characters").arg(path).arg(ExpressionSize - 1));
    auto pager = std::make_unique<BTreePager>(PageSize);
    if (XbaseStatus opened = pager->open(path, true, false); !opened)
        return opened;
    // The pager is kept only once opened; close() above has already left this object closed, so a
    // failure returns with it still closed.
    m_pager = std::move(pager);
    m_expression = keyExpression;
    m_keyLength = keyLength;
    m_maxItems = maxItemsFor(keyLength);
    m_unique = unique;
    m_descending = false;
    m_readOnly = false;
    m_signature = Clipper5Signature;
    m_version = 0;
    m_freeList = 0;

    char *header = m_pager->freshPage(0);
    put16(header + HeaderSignature, Clipper5Signature);
    put16(header + HeaderItemSize, quint16(keyLength + 8));
    put16(header + HeaderKeySize, quint16(keyLength));
    put16(header + HeaderDecimals, 0);
    put16(header + HeaderMaxItems, quint16(m_maxItems));
    put16(header + HeaderHalfPage, quint16(m_maxItems / 2));
    std::memcpy(header + HeaderExpression, keyExpression.constData(), size_t(keyExpression.size()));
    header[HeaderUnique] = unique ? 1 : 0;
    // Tag from the file's base name, upper-cased and cut to TagNameSize - 1 bytes: "customers.ntx"
    // gives "CUSTOMERS".
    const QByteArray tag = QFileInfo(path).baseName().toUpper().toLatin1().left(TagNameSize - 1);
    std::memcpy(header + HeaderTagName, tag.constData(), size_t(tag.size()));

    // With the end at the first page and no free list, allocatePage hands out the page right after
    // the header as the root.
    m_end = PageSize;
    m_root = allocatePage();
    encode(m_root, Node{});
    return commit();
}

XbaseStatus NtxFile::open(const QString &path, bool readOnly)
{
    close();
    auto pager = std::make_unique<BTreePager>(PageSize);
    if (XbaseStatus opened = pager->open(path, false, readOnly); !opened)
        return opened;
    m_pager = std::move(pager);
    m_readOnly = readOnly;
    if (!readHeader()) {
        // The error is copied before close tears down the pager.
        const XbaseError error = m_error;
        close();
        return error;
    }
    return {};
}

// Fills the members from page 0 and rejects values that would let a later read leave a page or the
// file; open, abandon and reload all go through it.
bool NtxFile::readHeader()
{
    const char *header = m_pager->page(0);
    if (!header) {
        m_error = xbaseError(XbaseErrorCode::BadFile,
                             QStringLiteral("%1: not an index file: the header is cut short").arg(fileName()));
        return false;
    }
    const quint16 signature = u16(header + HeaderSignature);
    if (signature != Clipper5Signature && signature != Summer87Signature) {
        m_error = corrupt(QStringLiteral("signature %1 is not that of a Clipper index").arg(signature));
        return false;
    }
    m_signature = signature;
    m_version = u16(header + HeaderVersion);
    m_root = u32(header + HeaderRoot);
    m_freeList = u32(header + HeaderFreeList);
    m_keyLength = u16(header + HeaderKeySize);
    m_maxItems = u16(header + HeaderMaxItems);
    m_expression = QByteArray(header + HeaderExpression, int(qstrnlen(header + HeaderExpression, ExpressionSize)));
    m_unique = header[HeaderUnique] != 0;
    m_descending = header[HeaderDescending] != 0;
    // The end is the file size rounded down to whole pages; a trailing partial page lies past it
    // and allocatePage writes over it.
    m_end = quint32(m_pager->fileSize() / PageSize * PageSize);
    // The item size must be the key plus the 4-byte child and 4-byte record number.
    if (m_keyLength < 1 || m_keyLength > MaxKeyLength || u16(header + HeaderItemSize) != m_keyLength + 8) {
        m_error = corrupt(QStringLiteral("key size %1 does not fit its item size").arg(m_keyLength));
        return false;
    }
    // Count, max + 1 offset slots and max + 1 items each of key + 10 bytes must fit: key 10 with
    // 50 items needs 2 + 51 * 20 = 1022 bytes.
    if (m_maxItems < 2 || 2 + (m_maxItems + 1) * (m_keyLength + 10) > PageSize) {
        m_error = corrupt(QStringLiteral("%1 items of %2 bytes do not fit a page").arg(m_maxItems).arg(m_keyLength));
        return false;
    }
    // Unlike a bad root, a bad free list is dropped rather than refused.
    if (m_freeList % PageSize || m_freeList >= m_end)
        m_freeList = 0; // a broken chain of free pages costs space, never data
    // The root must be a whole page past the header and inside the file.
    if (m_root < PageSize || m_root % PageSize || m_root >= m_end) {
        m_error = corrupt(QStringLiteral("the root page offset %1 lies outside the file").arg(m_root));
        return false;
    }
    return true;
}

// Dirty pages are written unless read-only, and a write failure is ignored here since close
// reports nothing; the pager is then released, so isOpen turns false.
void NtxFile::close()
{
    if (m_pager && m_pager->isOpen()) {
        if (!m_readOnly)
            (void)m_pager->writeDirty();
        m_pager->close();
    }
    m_pager.reset();
}

// The open file, for the caller to lock; null while closed.
QFile *NtxFile::lockableFile()
{
    return isOpen() ? &m_pager->file() : nullptr;
}

bool NtxFile::isOpen() const
{
    return m_pager && m_pager->isOpen();
}

QString NtxFile::fileName() const
{
    return m_pager ? m_pager->fileName() : QString();
}

// Hands back a cached page only after checking its offset, its count against the maximum, and the
// offset slots 0..count, so every item read through them ends inside the page; failures are left
// in m_error.
const char *NtxFile::readPage(quint32 offset)
{
    if (offset < PageSize || offset % PageSize) {
        m_error = corrupt(QStringLiteral("a page offset %1 is not on a page boundary").arg(offset));
        return nullptr;
    }
    const char *page = m_pager->page(offset);
    if (!page) {
        m_error = m_pager->lastError();
        return nullptr;
    }
    const int count = u16(page);
    if (count > m_maxItems) {
        m_error =
            corrupt(QStringLiteral("page at %1 holds %2 items, more than %3").arg(offset).arg(count).arg(m_maxItems));
        return nullptr;
    }
    // The last start an item of key + 8 bytes may have: with key 10 and a PageSize P, items must
    // start at or before P - 18.
    const int limit = PageSize - (m_keyLength + 8);
    for (int i = 0; i <= count; ++i) {
        const int at = itemOffset(page, i);
        if (at < 2 || at > limit) {
            m_error = corrupt(QStringLiteral("page at %1 has an item outside the page").arg(offset));
            return nullptr;
        }
    }
    return page;
}

// Turns a checked page into count items and count + 1 children; the child of slot count is the
// rightmost one.
bool NtxFile::decode(quint32 offset, Node &node)
{
    const char *page = readPage(offset);
    if (!page)
        return false;
    const int count = u16(page);
    node.items.resize(size_t(count));
    node.children.resize(size_t(count) + 1);
    for (int i = 0; i <= count; ++i) {
        const char *item = page + itemOffset(page, i);
        node.children[size_t(i)] = u32(item + ItemLeft);
        if (i < count)
            node.items[size_t(i)] = {u32(item + ItemRecno), QByteArray(item + ItemKey, m_keyLength)};
    }
    return true;
}

// Rewrites the whole page: items are laid one after another right after a complete offset table,
// so whatever layout the page had before is replaced. Key 10 and 50 items: the table ends at byte
// 104, and item i starts at 104 + 18 * i.
void NtxFile::encode(quint32 offset, const Node &node)
{
    char *page = m_pager->freshPage(offset);
    const int count = int(node.items.size());
    const int itemSize = m_keyLength + 8;
    const int first = 2 + 2 * (m_maxItems + 1);
    put16(page, quint16(count));
    for (int i = 0; i <= m_maxItems; ++i)
        put16(page + 2 + 2 * i, quint16(first + i * itemSize));
    for (int i = 0; i <= count; ++i) {
        char *item = page + first + i * itemSize;
        put32(item + ItemLeft, node.children[size_t(i)]);
        if (i < count) {
            put32(item + ItemRecno, node.items[size_t(i)].recno);
            std::memcpy(item + ItemKey, node.items[size_t(i)].key.constData(), size_t(m_keyLength));
        }
    }
}

// Takes the head of the free list when there is one, else a new page at the end of the file.
quint32 NtxFile::allocatePage()
{
    if (m_freeList) {
        const quint32 offset = m_freeList;
        const char *page = m_pager->page(offset);
        const quint32 next = page ? u32(page) : 0;
        // A freed page holds the next free offset in its first 4 bytes; a link that is off a page
        // boundary or past the end cuts the chain there.
        m_freeList = next % PageSize || next >= m_end ? 0 : next;
        // When the head cannot be read, the list has already moved on and a new page is taken at
        // the end instead.
        if (page)
            return offset;
    }
    const quint32 offset = m_end;
    m_end += PageSize;
    m_pager->freshPage(offset);
    return offset;
}

// The freed page becomes the new head, linking to the old one in its first 4 bytes, so pages come
// back last freed first.
void NtxFile::freePage(quint32 offset)
{
    char *page = m_pager->freshPage(offset);
    put32(page, m_freeList);
    m_freeList = offset;
}

// Compares a stored key with a probe over the probe's length only, so a short probe matches every
// key it starts: stored "AB  " against "AB" gives 0.
int NtxFile::compareProbe(const char *key, QByteArrayView probe) const
{
    const qsizetype length = qMin<qsizetype>(probe.size(), m_keyLength);
    int c = length ? std::memcmp(key, probe.data(), size_t(length)) : 0;
    // A probe longer than the key that agrees on all key bytes sorts above the key.
    if (c == 0 && probe.size() > m_keyLength)
        c = -1;
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    // A descending index reverses every comparison, so the tree's order stays ascending in
    // compareProbe's terms.
    return m_descending ? -c : c;
}

// Walks from the root to a leaf. upper = false: stops before the first key not below the probe (where a
// seek lands); upper = true: after the last key not above it (where an insert goes).
bool NtxFile::descend(QByteArrayView key, bool upper, Path &path)
{
    // Binary search in each page: with keys A, B, B, C and probe B, upper = false lands at 1 and
    // upper = true at 3. The path keeps one (page, position) pair per level.
    path.clear();
    quint32 offset = m_root;
    while (true) {
        if (path.size() >= MaxDepth) {
            m_error = corrupt(QStringLiteral("the tree is deeper than %1 levels").arg(MaxDepth));
            return false;
        }
        const char *page = readPage(offset);
        if (!page)
            return false;
        const int count = u16(page);
        int lo = 0;
        int hi = count;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int c = compareProbe(page + itemOffset(page, mid) + ItemKey, key);
            if (upper ? c <= 0 : c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // In a leaf the position may equal the count, past the last item; settle moves it to the
        // next entry.
        path.emplace_back(offset, lo);
        // The left child of item lo, or the rightmost child when lo equals the count; zero marks a
        // leaf.
        const quint32 child = u32(page + itemOffset(page, lo) + ItemLeft);
        if (child == 0)
            return true;
        offset = child;
    }
}

// Moves up from positions past the end of their page until the path stands on an entry, or empties it.
bool NtxFile::settle(Path &path)
{
    // A parent's stored position is the child slot that was descended into, which is also the
    // index of the entry that follows that whole child in order, so popping a finished level lands
    // on the next entry. An empty path means past the last entry and still counts as success.
    while (!path.empty()) {
        const char *page = readPage(path.back().first);
        if (!page)
            return false;
        if (path.back().second < u16(page))
            return true;
        path.pop_back();
    }
    return true;
}

// Expects a settled path. After stepping on, it walks down the leftmost children of the subtree
// right of the old entry; in a leaf that child is zero and only settle runs.
bool NtxFile::advance(Path &path)
{
    const char *page = readPage(path.back().first);
    if (!page)
        return false;
    const int next = ++path.back().second;
    quint32 child = u32(page + itemOffset(page, next) + ItemLeft);
    while (child) {
        if (path.size() >= MaxDepth) {
            m_error = corrupt(QStringLiteral("the tree is deeper than %1 levels").arg(MaxDepth));
            return false;
        }
        const char *below = readPage(child);
        if (!below)
            return false;
        path.emplace_back(child, 0);
        child = u32(below + itemOffset(below, 0) + ItemLeft);
    }
    return settle(path);
}

const char *NtxFile::entryAt(const Path &path)
{
    // entryAt and entryOf need a settled, non-empty path.
    const char *page = m_pager->page(path.back().first); // settled, so already read and checked
    return page + itemOffset(page, path.back().second);
}

IndexEntry NtxFile::entryOf(const Path &path)
{
    const char *item = entryAt(path);
    return IndexEntry{QByteArray(item + ItemKey, m_keyLength), u32(item + ItemRecno)};
}

int NtxFile::itemCount(const char *page)
{
    return u16(page);
}

quint32 NtxFile::childOf(const char *page, int i)
{
    return u32(page + itemOffset(page, i) + ItemLeft);
}

// Brings a key to the index's key length through IndexKey::character; insert and remove search
// with this form.
QByteArray NtxFile::paddedKey(QByteArrayView key) const
{
    return IndexKey::character(key, m_keyLength);
}

XbaseStatus NtxFile::checkWritable() const
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the index file is not open"));
    if (m_readOnly)
        return xbaseError(XbaseErrorCode::ReadOnly,
                          QStringLiteral("%1: the index is open for reading only").arg(fileName()));
    return {};
}

// Dropping the cache throws away every change not yet written, and rereading the header puts root,
// free list and version back to the file's; the original error is returned unless that reread
// fails.
XbaseStatus NtxFile::abandon(const XbaseError &error)
{
    // Nothing half-changed may reach the file: forget the cached pages and take the header again.
    m_pager->dropAll();
    if (!readHeader())
        return m_error;
    return error;
}

// Every change ends here: the header takes the new version, root and free list, then all dirty
// pages are written together.
XbaseStatus NtxFile::commit()
{
    char *header = m_pager->page(0);
    if (!header)
        return m_pager->lastError();
    ++m_version;
    put16(header + HeaderVersion, m_version);
    put32(header + HeaderRoot, m_root);
    put32(header + HeaderFreeList, m_freeList);
    m_pager->markDirty(0);
    if (XbaseStatus written = m_pager->writeDirty(); !written)
        return abandon(written.error());
    // Trimmed only after the write succeeded.
    m_pager->trim();
    return {};
}

XbaseStatus NtxFile::insert(QByteArrayView key, quint32 recno)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    // Longer keys are refused; shorter ones are padded.
    if (key.size() > m_keyLength)
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          QStringLiteral("%1: a key of %2 bytes is longer than the index key (%3)")
                              .arg(fileName())
                              .arg(key.size())
                              .arg(m_keyLength));
    const QByteArray padded = paddedKey(key);
    Path path;
    // A unique index first looks for an equal key; if one exists the insert succeeds without
    // changing anything.
    if (m_unique) {
        if (!descend(padded, false, path) || !settle(path))
            return abandon(m_error);
        if (!path.empty() && compareProbe(entryAt(path) + ItemKey, padded) == 0)
            return {}; // Clipper keeps the first record of a key in a unique index
    }
    // The upper-bound descent puts a new entry after all entries with an equal key.
    if (!descend(padded, true, path))
        return abandon(m_error);

    Node node;
    if (!decode(path.back().first, node))
        return abandon(m_error);
    const int position = path.back().second;
    node.items.insert(node.items.begin() + position, Item{recno, padded});
    // A new entry always goes into a leaf, so its left child is zero.
    node.children.insert(node.children.begin() + position, 0);

    // From the leaf up, node holds the page at this level with one new item; it stops at the first
    // level that fits.
    for (size_t level = path.size(); level-- > 0;) {
        const quint32 offset = path[level].first;
        if (int(node.items.size()) <= m_maxItems) {
            encode(offset, node);
            break;
        }
        // Split: the middle item moves up; the lower half stays in this page, the upper half gets a new one.
        const size_t half = node.items.size() / 2;
        Node upperHalf;
        // With 50 items as the maximum, 51 items split into 25 kept, item 25 moved up and 25 in
        // the sibling; the 52 children split 26 and 26.
        upperHalf.items.assign(node.items.begin() + qsizetype(half) + 1, node.items.end());
        upperHalf.children.assign(node.children.begin() + qsizetype(half) + 1, node.children.end());
        Item middle = node.items[half];
        node.items.resize(half);
        node.children.resize(half + 1);
        encode(offset, node);
        const quint32 sibling = allocatePage();
        encode(sibling, upperHalf);
        // Splitting the root adds a new root with one item over both halves, raising the tree by
        // one level.
        if (level == 0) {
            Node root;
            root.items.push_back(middle);
            root.children = {offset, sibling};
            m_root = allocatePage();
            encode(m_root, root);
            break;
        }
        if (!decode(path[level - 1].first, node))
            return abandon(m_error);
        // The parent's path position is the child slot just split, so the middle item goes there
        // and the sibling right after it.
        const int at = path[level - 1].second;
        node.items.insert(node.items.begin() + at, middle);
        node.children.insert(node.children.begin() + at + 1, sibling);
    }
    return commit();
}

XbaseStatus NtxFile::remove(QByteArrayView key, quint32 recno)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    // Unlike insert, an over-long key is not refused here.
    const QByteArray padded = paddedKey(key);
    Path path;
    if (!descend(padded, false, path) || !settle(path))
        return abandon(m_error);
    while (true) {
        // Entries with equal keys are stepped through until the record number matches; leaving
        // that run means the pair is not in the index.
        if (path.empty() || compareProbe(entryAt(path) + ItemKey, padded) != 0)
            return xbaseError(XbaseErrorCode::NotFound,
                              QStringLiteral("%1: the key \"%2\" of record %3 is not in the index")
                                  .arg(fileName(), Codepage::decode(padded.trimmed()))
                                  .arg(recno));
        if (u32(entryAt(path) + ItemRecno) == recno)
            break;
        if (!advance(path))
            return abandon(m_error);
    }

    Node node;
    if (!decode(path.back().first, node))
        return abandon(m_error);
    const int position = path.back().second;
    if (node.isLeaf()) {
        // In a leaf every child is zero, so dropping the last one keeps children one longer than
        // items.
        node.items.erase(node.items.begin() + position);
        node.children.pop_back();
        encode(path.back().first, node);
    } else {
        // An entry of a branch page is replaced by its predecessor, the last entry of the leaf left of it.
        const quint32 branch = path.back().first;
        quint32 child = node.children[size_t(position)];
        Node leaf;
        while (true) {
            if (path.size() >= MaxDepth)
                return abandon(corrupt(QStringLiteral("the tree is deeper than %1 levels").arg(MaxDepth)));
            if (!decode(child, leaf))
                return abandon(m_error);
            if (leaf.isLeaf() && leaf.items.empty())
                return abandon(corrupt(QStringLiteral("an empty leaf page at %1").arg(child)));
            // The position stored is the item count, the rightmost child slot, which rebalance
            // reads as the child index of the level below.
            path.emplace_back(child, int(leaf.items.size()));
            if (leaf.isLeaf())
                break;
            child = leaf.children.back();
        }
        node.items[size_t(position)] = leaf.items.back();
        encode(branch, node);
        leaf.items.pop_back();
        leaf.children.pop_back();
        encode(child, leaf);
    }
    // The leaf that lost an item is at the end of the path either way.
    if (XbaseStatus balanced = rebalance(path); !balanced)
        return abandon(balanced.error());
    return commit();
}

// After a removal from the page at the end of the path: refill pages that fell below half from a neighbour,
// or merge them with it, up to the root; a root branch left without items gives way to its only child.
XbaseStatus NtxFile::rebalance(Path &path)
{
    // Level 0, the root, is never held to the minimum; the loop stops at the first page with
    // enough items.
    const size_t minimum = size_t(m_maxItems / 2);
    for (size_t level = path.size() - 1; level > 0; --level) {
        const quint32 offset = path[level].first;
        Node node;
        if (!decode(offset, node))
            return m_error;
        if (node.items.size() >= minimum)
            return {};
        const quint32 parentOffset = path[level - 1].first;
        const size_t at = size_t(path[level - 1].second);
        Node parent;
        if (!decode(parentOffset, parent))
            return m_error;
        // The parent must point at this page through the path's slot, or the path no longer
        // matches the tree.
        if (at >= parent.children.size() || parent.children[at] != offset)
            return corrupt(QStringLiteral("page at %1 is not where its parent points").arg(offset));

        Node left;
        Node right;
        const bool hasLeft = at > 0;
        const bool hasRight = at + 1 < parent.children.size();
        if (hasLeft && !decode(parent.children[at - 1], left))
            return m_error;
        if (hasRight && !decode(parent.children[at + 1], right))
            return m_error;

        // Borrow from the left: the parent's separator comes down to the front of this page, the
        // left page's last child comes with it, and its last item goes up in the separator's
        // place.
        if (hasLeft && left.items.size() > minimum) {
            node.items.insert(node.items.begin(), parent.items[at - 1]);
            node.children.insert(node.children.begin(), left.children.back());
            parent.items[at - 1] = left.items.back();
            left.items.pop_back();
            left.children.pop_back();
            encode(parent.children[at - 1], left);
            encode(offset, node);
            encode(parentOffset, parent);
            return {};
        }
        // Borrow from the right mirrors the left case at the other end.
        if (hasRight && right.items.size() > minimum) {
            node.items.push_back(parent.items[at]);
            node.children.push_back(right.children.front());
            parent.items[at] = right.items.front();
            right.items.erase(right.items.begin());
            right.children.erase(right.children.begin());
            encode(parent.children[at + 1], right);
            encode(offset, node);
            encode(parentOffset, parent);
            return {};
        }
        // Merge: neither neighbour can lend, so both hold at most the minimum; left + separator +
        // this page is at most minimum + 1 + (minimum - 1) = max items, e.g. 25 + 1 + 24 = 50.
        if (hasLeft) {
            left.items.push_back(parent.items[at - 1]);
            left.items.insert(left.items.end(), node.items.begin(), node.items.end());
            left.children.insert(left.children.end(), node.children.begin(), node.children.end());
            parent.items.erase(parent.items.begin() + qsizetype(at) - 1);
            parent.children.erase(parent.children.begin() + qsizetype(at));
            // After the erase, slot at - 1 still points at the left page.
            encode(parent.children[at - 1], left);
            freePage(offset);
        } else if (hasRight) {
            node.items.push_back(parent.items[at]);
            node.items.insert(node.items.end(), right.items.begin(), right.items.end());
            node.children.insert(node.children.end(), right.children.begin(), right.children.end());
            freePage(parent.children[at + 1]);
            parent.items.erase(parent.items.begin() + qsizetype(at));
            parent.children.erase(parent.children.begin() + qsizetype(at) + 1);
            encode(offset, node);
        } else {
            return corrupt(QStringLiteral("branch page at %1 has a single child").arg(parentOffset));
        }
        // An empty root branch has one child left, which becomes the root, and the tree shrinks by
        // one level.
        if (level - 1 == 0 && parent.items.empty()) {
            freePage(parentOffset);
            m_root = parent.children.front();
            return {};
        }
        encode(parentOffset, parent);
    }
    return {};
}

// The first entry not below the prefix, or none when every key is below it.
XbaseResult<std::optional<IndexEntry>> NtxFile::seek(QByteArrayView prefix)
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the index file is not open"));
    Path path;
    if (!descend(prefix, false, path) || !settle(path))
        return m_error;
    if (path.empty())
        return std::optional<IndexEntry>();
    const char *item = entryAt(path);
    return std::optional<IndexEntry>(IndexEntry{QByteArray(item + ItemKey, m_keyLength), u32(item + ItemRecno)});
}

// Visits entries in order from the first not below the prefix until the visitor returns false or
// the entries run out.
XbaseStatus NtxFile::walkFrom(QByteArrayView prefix, const IndexVisitor &visit)
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the index file is not open"));
    Path path;
    if (!descend(prefix, false, path) || !settle(path))
        return m_error;
    while (!path.empty()) {
        const char *item = entryAt(path);
        if (!visit(QByteArrayView(item + ItemKey, m_keyLength), u32(item + ItemRecno)))
            break;
        if (!advance(path))
            return m_error;
    }
    m_pager->trim();
    return {};
}

XbaseStatus NtxFile::walk(const IndexVisitor &visit)
{
    return walkFrom({}, visit);
}

// Matching keys lie together in key order, so the walk stops at the first entry the prefix does
// not start.
XbaseResult<QList<quint32>> NtxFile::seekAll(QByteArrayView prefix)
{
    QList<quint32> recnos;
    XbaseStatus walked = walkFrom(prefix, [&](QByteArrayView key, quint32 recno) {
        if (compareProbe(key.data(), prefix) != 0)
            return false;
        recnos.append(recno);
        return true;
    });
    if (!walked)
        return walked.error();
    return recnos;
}

// Walks every entry, so the cost grows with the size of the index.
XbaseResult<qint64> NtxFile::entryCount()
{
    qint64 count = 0;
    XbaseStatus walked = walk([&](QByteArrayView, quint32) {
        ++count;
        return true;
    });
    if (!walked)
        return walked.error();
    return count;
}

// Replaces the whole tree with the given entries: the file is cut back to its header, pages are
// written level by level from the leaves up, and commit stamps the new root.
XbaseStatus NtxFile::build(IndexKeyList &entries)
{
    if (XbaseStatus writable = checkWritable(); !writable)
        return writable;
    if (entries.keyLength() != m_keyLength)
        return xbaseError(XbaseErrorCode::InvalidArgument, QStringLiteral("%1: keys of %2 bytes for an index of %3")
                                                               .arg(fileName())
                                                               .arg(entries.keyLength())
                                                               .arg(m_keyLength));
    // Sorted in the index's own direction so that leaves fill in key order.
    entries.sort(IndexKeyType::Character, m_descending);

    // Entries that go in: all of them, or the first of each key in a unique index.
    std::vector<qsizetype> kept;
    const bool filter = m_unique;
    if (filter) {
        // After sorting, equal keys stand together, so the first of each run is kept.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (i == 0 || entries.keyAt(i) != entries.keyAt(kept.back()))
                kept.push_back(i);
        }
    }
    const qsizetype total = filter ? qsizetype(kept.size()) : entries.size();

    // Old pages and the free list are discarded; pages are numbered again from the first page
    // after the header.
    if (XbaseStatus cut = m_pager->truncate(PageSize); !cut)
        return abandon(cut.error());
    m_freeList = 0;
    m_end = PageSize;

    const int itemSize = m_keyLength + 8;
    const int first = 2 + 2 * (m_maxItems + 1);
    QByteArray chunk;
    quint32 chunkStart = m_end;
    // Writes the buffered pages at the offset where the buffer began and restarts the buffer at
    // the current end.
    auto flushChunk = [&]() -> XbaseStatus {
        if (chunk.isEmpty())
            return {};
        XbaseStatus written = m_pager->writeAt(chunkStart, chunk);
        chunk.clear();
        chunkStart = m_end;
        return written;
    };
    // Writes one page of `count` items taken from item(i), with the children from child(i) (none in a leaf).
    auto writePage = [&](qsizetype count, auto &&item, auto &&child) -> quint32 {
        // Offsets are handed out in the order pages enter the buffer, so the buffer maps onto
        // consecutive pages from chunkStart.
        const quint32 offset = m_end;
        m_end += PageSize;
        const qsizetype at = chunk.size();
        chunk.resize(at + PageSize, '\0');
        char *page = chunk.data() + at;
        put16(page, quint16(count));
        for (int i = 0; i <= m_maxItems; ++i)
            put16(page + 2 + 2 * i, quint16(first + i * itemSize));
        for (qsizetype i = 0; i <= count; ++i) {
            char *slot = page + first + i * itemSize;
            put32(slot + ItemLeft, child(i));
            if (i < count) {
                const auto [key, recno] = item(i);
                put32(slot + ItemRecno, recno);
                std::memcpy(slot + ItemKey, key, size_t(m_keyLength));
            }
        }
        return offset;
    };

    // Each level is cut into k pages with k - 1 separators between them, which become the items of the level
    // above; the items are spread evenly, so every page but a lone root is at least half full.
    struct Separator
    {
        QByteArray key;
        quint32 recno;
    };
    std::vector<Separator> separators;
    std::vector<quint32> pages;
    auto levelItem = [&](qsizetype i) -> std::pair<const char *, quint32> {
        const qsizetype index = filter ? kept[size_t(i)] : i;
        return {entries.keyAt(index).data(), entries.recnoAt(index)};
    };
    qsizetype count = total;
    bool leaves = true;
    while (true) {
        // The number of pages at this level is ceil((count + 1) / (max + 1)), at least one. With
        // max 50 and 120 items: 171 / 51 = 3 pages, 2 separators and 118 items, placed 40, 39, 39.
        // An empty index gets one empty leaf.
        const qsizetype nodes = qMax<qsizetype>(1, (count + 1 + m_maxItems) / (m_maxItems + 1));
        const qsizetype inNodes = count - (nodes - 1);
        std::vector<Separator> upSeparators;
        std::vector<quint32> upPages;
        upSeparators.reserve(size_t(nodes - 1));
        upPages.reserve(size_t(nodes));
        qsizetype next = 0;
        for (qsizetype n = 0; n < nodes; ++n) {
            // The remainder goes one by one to the first pages.
            const qsizetype take = inNodes / nodes + (n < inNodes % nodes ? 1 : 0);
            const qsizetype base = next;
            quint32 offset;
            if (leaves) {
                offset = writePage(
                    take, [&](qsizetype i) { return levelItem(base + i); }, [](qsizetype) { return 0u; });
            } else {
                offset = writePage(
                    take,
                    [&](qsizetype i) {
                        const Separator &s = separators[size_t(base + i)];
                        return std::pair<const char *, quint32>(s.key.constData(), s.recno);
                    },
                    [&](qsizetype i) { return pages[size_t(base + i)]; });
            }
            upPages.push_back(offset);
            next += take;
            if (n + 1 < nodes) {
                if (leaves) {
                    const auto [key, recno] = levelItem(next);
                    // The item right after each page but the last becomes a separator one level
                    // up.
                    upSeparators.push_back({QByteArray(key, m_keyLength), recno});
                } else {
                    upSeparators.push_back(separators[size_t(next)]);
                }
                ++next;
            }
            if (chunk.size() >= BuildChunk) {
                if (XbaseStatus written = flushChunk(); !written)
                    return abandon(written.error());
            }
        }
        separators = std::move(upSeparators);
        pages = std::move(upPages);
        leaves = false;
        // A level of one page is the root.
        if (pages.size() == 1)
            break;
        count = qsizetype(separators.size());
    }
    if (XbaseStatus written = flushChunk(); !written)
        return abandon(written.error());
    m_root = pages.front();
    return commit();
}

XbaseStatus NtxFile::flush()
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the index file is not open"));
    return m_pager->flush();
}

// Keeps the cache while signature, version, root and free list read directly from the file match
// those held; otherwise every cached page is dropped and the header read again, and a failed
// direct read counts as a change.
XbaseStatus NtxFile::reload()
{
    if (!isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the index file is not open"));
    // Every writer counts its changes in the header's version, as Clipper does, and a change of the tree
    // moves the version, the root or the free list: while they stand, the pages held are the file's.
    char header[HeaderItemSize];
    if (m_pager->readDirect(0, header, sizeof header) && u16(header + HeaderVersion) == m_version &&
        u32(header + HeaderRoot) == m_root && u32(header + HeaderFreeList) == m_freeList &&
        u16(header + HeaderSignature) == m_signature)
        return {};
    m_pager->dropAll();
    if (!readHeader())
        return m_error;
    return {};
}

// Reads only the expression field of a file that need not open as an index; empty when it cannot
// be read.
QByteArray NtxFile::salvageExpression(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(HeaderExpression))
        return {};
    const QByteArray raw = file.read(ExpressionSize);
    const QByteArray expression = QByteArray(raw.constData(), int(qstrnlen(raw.constData(), raw.size()))).trimmed();
    // After trimming, every byte must be printable ASCII above a space, so an expression with a
    // space inside is returned empty too.
    const bool legible = !expression.isEmpty() && std::all_of(expression.begin(), expression.end(), [](char c) {
        return c > ' ' && c < 127;
    });
    return legible ? expression : QByteArray();
}

// Builds the new index at the replacement's temporary path and puts it in place only when create,
// build and flush all succeeded.
XbaseStatus NtxFile::writeWhole(const QString &path, const QByteArray &keyExpression, int keyLength, bool unique,
                                IndexKeyList &entries)
{
    ReplacementFile replacement(path);
    NtxFile fresh;
    XbaseStatus done = fresh.create(replacement.temporaryPath(), keyExpression, keyLength, unique);
    if (done)
        done = fresh.build(entries);
    if (done)
        done = fresh.flush();
    // Closed before the replacement is committed, whether or not the steps succeeded.
    fresh.close();
    if (done)
        done = replacement.commit();
    return done;
}

} // namespace xbase
