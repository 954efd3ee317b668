#pragma once

#include "IndexKey.h"
#include "XbaseResult.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace xbase {

class NtxFile;

// A place in the key order of a Clipper index, moved entry by entry or sent to the first, the last, a key or a
// proportion of the order, so that a table of millions of records is browsed without reading its index whole:
// each move reads the few pages on its way. Every call first takes in what another program changed (under the
// lock Clipper's readers take); a place whose pages changed meanwhile is found again by its key and record.
// Copies are independent places on the same index.
class NtxCursor
{
public:
    explicit NtxCursor(NtxFile &index);

    // False when the index is empty (the place is then invalid).
    XbaseResult<bool> first();
    XbaseResult<bool> last();
    // Near seek: the first entry whose leading bytes are not below `key`; the last entry when none follows.
    XbaseResult<bool> seek(QByteArrayView key);
    // The entry of this record under this key, else as seek(key).
    XbaseResult<bool> seekEntry(QByteArrayView key, quint32 recno);
    // About `share` (0..1) of the way through the order: 0 is the first entry, 1 the last.
    XbaseResult<bool> toShare(double share);
    // Moves up to `count` entries on (back when negative); the number moved, signed.
    XbaseResult<int> skip(int count);

    bool isValid() const { return !m_path.empty(); }
    const IndexEntry &entry() const { return m_entry; }
    // Where the entry stands in the order, roughly (0 first .. 1 last), for a scroll bar.
    double share() const;

private:
    using Path = std::vector<std::pair<quint32, int>>;

    // Takes in other programs' changes and finds the place again when its pages moved.
    XbaseStatus refresh();
    bool retreat(Path &path);
    void take(); // the entry the path stands on
    XbaseStatus failed();

    NtxFile *m_index;
    Path m_path;
    IndexEntry m_entry;
    std::vector<int> m_counts; // items of each page on the path, for share()
    quint16 m_version = 0;
    quint32 m_root = 0;
};

} // namespace xbase
