/*
 * Keeps a position in a Clipper NTX index as a path of (page offset, item index) pairs from the
 * root down to the current entry. Each move holds a shared reader lock through ReadGuard, reloads
 * the index, and builds a new path with the index's descend, settle and advance or with retreat
 * here. take() then records the entry, the index version and root, and each level's item count.
 * refresh() compares that version and root to tell when pages may have moved. share() and
 * toShare() map a path to a fraction of the index order and back.
 */
#include "NtxCursor.h"

#include "BTreePager.h"
#include "DbfTablePrivate.h"
#include "NtxFile.h"
#include "ScopedRangeLock.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace xbase {

namespace {

// Holds Clipper's reader lock on the index while a move reads its pages.
class ReadGuard
{
public:
    // When the index has no lockable file, m_locked stays false and every move reports the index
    // as locked.
    explicit ReadGuard(NtxFile &index)
    {
        if (QFile *file = index.lockableFile())
            m_locked = m_lock.acquire(*file, DbfTablePrivate::kClipperBase, DbfTablePrivate::kHeaderLockTimeoutMs,
                                      platform::FileLock::Kind::Shared);
    }
    bool locked() const { return m_locked; }

private:
    ScopedRangeLock m_lock;
    bool m_locked = false;
};

// Returned when the shared lock is not granted within the header lock timeout.
XbaseError lockedOut(const NtxFile &index)
{
    return xbaseError(XbaseErrorCode::Locked, QStringLiteral("the index %1 is locked by another program")
                                                  .arg(QDir::toNativeSeparators(index.fileName())));
}

} // namespace

NtxCursor::NtxCursor(NtxFile &index) : m_index(&index) {}

// Clearing the path leaves the cursor without a place; the error is the one the index recorded
// when its last page walk stopped.
XbaseStatus NtxCursor::failed()
{
    m_path.clear();
    return m_index->m_error;
}

XbaseStatus NtxCursor::refresh()
{
    if (!m_index->isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, QStringLiteral("the index file is not open"));
    if (XbaseStatus reloaded = m_index->reload(); !reloaded)
        return reloaded;
    // With no place, or with the same version and root as when the place was taken, the path still
    // points at the same entry.
    if (m_path.empty() || (m_index->m_version == m_version && m_index->m_root == m_root))
        return {};
    // Pages moved under the place: find its entry again, or the first one after it when it is gone.
    const IndexEntry was = m_entry;
    Path path;
    if (!m_index->descend(was.key, false, path) || !m_index->settle(path))
        return failed();
    // Equal keys of other records are passed over, so the walk stops on the same record or on the
    // first entry with a different key.
    while (!path.empty()) {
        const IndexEntry here = m_index->entryOf(path);
        if (here.key != was.key || here.recno == was.recno)
            break;
        if (!m_index->advance(path))
            return failed();
    }
    m_path = std::move(path);
    // An empty path means the walk ran past the end.
    if (m_path.empty()) {
        // It was the last entry and is gone: the new last one.
        if (XbaseResult<bool> atLast = last(); !atLast)
            return atLast.error();
        return {};
    }
    take();
    return {};
}

// Must follow every change to m_path: share() reads m_counts level by level, and refresh() relies
// on the saved version and root. A page no longer cached counts as 0 items.
void NtxCursor::take()
{
    m_version = m_index->m_version;
    m_root = m_index->m_root;
    m_entry = m_index->entryOf(m_path);
    m_counts.clear();
    for (const auto &[offset, item] : m_path) {
        const char *page = m_index->m_pager->page(offset);
        m_counts.push_back(page ? NtxFile::itemCount(page) : 0);
    }
    m_index->m_pager->trim();
}

XbaseResult<bool> NtxCursor::first()
{
    ReadGuard guard(*m_index);
    if (!guard.locked())
        return lockedOut(*m_index);
    m_path.clear();
    // The path was just cleared, so refresh() only reloads the index here.
    if (XbaseStatus ok = refresh(); !ok)
        return ok.error();
    if (!m_index->descend({}, false, m_path) || !m_index->settle(m_path))
        return failed().error();
    // An index with no entries.
    if (m_path.empty())
        return false;
    take();
    return true;
}

XbaseResult<bool> NtxCursor::last()
{
    ReadGuard guard(*m_index);
    if (!guard.locked())
        return lockedOut(*m_index);
    if (XbaseStatus reloaded = m_index->reload(); !reloaded)
        return reloaded.error();
    m_path.clear();
    // Follows the rightmost child down; at a branch the item index is the count, one past its last
    // item.
    quint32 offset = m_index->m_root;
    while (true) {
        // A loop in a damaged tree would otherwise never end.
        if (m_path.size() >= 48)
            return xbaseError(XbaseErrorCode::BadFile, QStringLiteral("%1: damaged index: the tree is too deep")
                                                           .arg(m_index->fileName()));
        const char *page = m_index->readPage(offset);
        if (!page)
            return failed().error();
        const int count = NtxFile::itemCount(page);
        const quint32 child = NtxFile::childOf(page, count);
        if (child) {
            m_path.emplace_back(offset, count);
            offset = child;
            continue;
        }
        // For example, a root with 2 items whose right child is an empty leaf gives the path
        // [(root, 2)], and the decrement makes it item 1 of the root.
        if (count == 0) {
            // An empty leaf: the last entry is the branch item above it, if any.
            if (!m_index->settle(m_path))
                return failed().error();
            while (!m_path.empty() && m_path.back().second == 0)
                m_path.pop_back();
            if (m_path.empty())
                return false;
            --m_path.back().second;
        } else {
            m_path.emplace_back(offset, count - 1);
        }
        break;
    }
    take();
    return true;
}

XbaseResult<bool> NtxCursor::seek(QByteArrayView key)
{
    ReadGuard guard(*m_index);
    if (!guard.locked())
        return lockedOut(*m_index);
    if (XbaseStatus reloaded = m_index->reload(); !reloaded)
        return reloaded.error();
    m_path.clear();
    if (!m_index->descend(key, false, m_path) || !m_index->settle(m_path))
        return failed().error();
    // Past the end the cursor goes to the last entry, so the result is true whenever the index has
    // entries, whether or not the key matched.
    if (m_path.empty())
        return last();
    take();
    return true;
}

XbaseResult<bool> NtxCursor::seekEntry(QByteArrayView key, quint32 recno)
{
    XbaseResult<bool> found = seek(key);
    if (!found || !found.value())
        return found;
    const IndexEntry start = m_entry;
    const Path startPath = m_path;
    // seek() has already released its lock; this one covers the scan over equal keys.
    ReadGuard guard(*m_index);
    if (!guard.locked())
        return lockedOut(*m_index);
    Path path = m_path;
    while (!path.empty()) {
        const IndexEntry here = m_index->entryOf(path);
        if (here.key != start.key)
            break;
        if (here.recno == recno) {
            m_path = std::move(path);
            take();
            return true;
        }
        if (!m_index->advance(path))
            return failed().error();
    }
    // When no equal key carries the record, the cursor stays on the first equal key; m_entry still
    // holds it from seek().
    m_path = startPath;
    return true;
}

XbaseResult<bool> NtxCursor::toShare(double share)
{
    ReadGuard guard(*m_index);
    if (!guard.locked())
        return lockedOut(*m_index);
    if (XbaseStatus reloaded = m_index->reload(); !reloaded)
        return reloaded.error();
    share = std::clamp(share, 0.0, 1.0);
    m_path.clear();
    quint32 offset = m_index->m_root;
    while (true) {
        if (m_path.size() >= 48)
            return xbaseError(XbaseErrorCode::BadFile, QStringLiteral("%1: damaged index: the tree is too deep")
                                                           .arg(m_index->fileName()));
        const char *page = m_index->readPage(offset);
        if (!page)
            return failed().error();
        const int count = NtxFile::itemCount(page);
        if (NtxFile::childOf(page, 0)) {
            // Each child stands for an equal part of the order.
            const double scaled = share * (count + 1);
            const int child = std::min(count, int(std::floor(scaled)));
            share = std::clamp(scaled - child, 0.0, 1.0);
            m_path.emplace_back(offset, child);
            offset = NtxFile::childOf(page, child);
            continue;
        }
        // In a leaf of 5 items, a remaining share of 0.25 gives lround(1.0), item 1.
        m_path.emplace_back(offset, count ? int(std::lround(share * (count - 1))) : 0);
        break;
    }
    if (!m_index->settle(m_path))
        return failed().error();
    if (m_path.empty())
        return last();
    take();
    return true;
}

// Steps to the entry before the path in index order; an empty path afterwards means the walk went
// before the first entry. false only on a page read failure or a damaged tree.
bool NtxCursor::retreat(Path &path)
{
    const char *page = m_index->readPage(path.back().first);
    if (!page)
        return false;
    quint32 child = NtxFile::childOf(page, path.back().second);
    if (child) {
        // The last entry of the subtree left of the item.
        while (true) {
            if (path.size() >= 48)
                return false;
            const char *below = m_index->readPage(child);
            if (!below)
                return false;
            const int count = NtxFile::itemCount(below);
            const quint32 right = NtxFile::childOf(below, count);
            if (!right) {
                // A leaf with no items at the bottom of a subtree is treated as damage.
                if (count == 0)
                    return false;
                path.emplace_back(child, count - 1);
                return true;
            }
            path.emplace_back(child, count);
            child = right;
        }
    }
    if (path.back().second > 0) {
        --path.back().second;
        return true;
    }
    // First of its leaf: the item before the subtree in the nearest page above that has one.
    path.pop_back();
    // Levels standing at item 0 have no item before their subtree, so they are dropped.
    while (!path.empty() && path.back().second == 0)
        path.pop_back();
    if (!path.empty())
        --path.back().second;
    return true;
}

// Moves one entry at a time and returns how many it moved, negative when backwards. At either end
// it stops on the last entry reached; for example, skip(5) with two entries ahead returns 2 and
// leaves the cursor on the last entry.
XbaseResult<int> NtxCursor::skip(int count)
{
    if (!isValid() || count == 0)
        return 0;
    ReadGuard guard(*m_index);
    if (!guard.locked())
        return lockedOut(*m_index);
    if (XbaseStatus ok = refresh(); !ok)
        return ok.error();
    int moved = 0;
    Path path = m_path;
    while (moved != count) {
        Path next = path;
        const bool ok = count > 0 ? m_index->advance(next) : retreat(next);
        if (!ok)
            return failed().error();
        if (next.empty())
            break;
        path = std::move(next);
        moved += count > 0 ? 1 : -1;
    }
    m_path = std::move(path);
    take();
    return moved;
}

// The inverse of toShare(). For example, the path [(branch, 1), (leaf, 2)] with counts [3, 5]: the
// branch gives width 0.25 and start 0.25, and the leaf adds 0.25 * 2 / 4, so 0.375.
double NtxCursor::share() const
{
    if (m_path.empty())
        return 0.0;
    double start = 0.0;
    double width = 1.0;
    for (size_t level = 0; level < m_path.size() && level < m_counts.size(); ++level) {
        const int count = m_counts[level];
        const int at = m_path[level].second;
        if (level + 1 < m_path.size()) {
            // A child: its equal part of the order.
            width /= count + 1;
            start += at * width;
        } else {
            // A leaf holding one item or none adds nothing.
            start += count > 1 ? width * at / (count - 1) : 0.0;
        }
    }
    return std::clamp(start, 0.0, 1.0);
}

} // namespace xbase
