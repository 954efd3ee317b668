#include "IndexKeyList.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace xbase {

void IndexKeyList::reserve(qsizetype count)
{
    m_keys.reserve(count * m_keyLength);
    m_recnos.reserve(size_t(count));
    m_order.reserve(size_t(count));
}

void IndexKeyList::clear()
{
    m_keys.clear();
    m_recnos.clear();
    m_order.clear();
}

void IndexKeyList::append(QByteArrayView key, quint32 recno)
{
    const qsizetype copied = qMin<qsizetype>(key.size(), m_keyLength);
    m_keys.append(key.data(), copied);
    if (copied < m_keyLength)
        m_keys.append(m_keyLength - copied, ' ');
    m_order.push_back(quint32(m_recnos.size()));
    m_recnos.push_back(recno);
}

QByteArrayView IndexKeyList::keyAt(qsizetype i) const
{
    return QByteArrayView(m_keys.constData() + qsizetype(m_order[size_t(i)]) * m_keyLength, m_keyLength);
}

void IndexKeyList::sort(IndexKeyType type, bool descending)
{
    const char *keys = m_keys.constData();
    const qsizetype length = m_keyLength;
    const int direction = descending ? -1 : 1;

    if (type != IndexKeyType::Character) {
        std::sort(m_order.begin(), m_order.end(), [&](quint32 a, quint32 b) {
            const int c = direction * IndexKey::compare(type, QByteArrayView(keys + a * length, length),
                                                        QByteArrayView(keys + b * length, length));
            return c != 0 ? c < 0 : a < b;
        });
        return;
    }

    // Character keys: sort on eight bytes at a time held as a big-endian integer, so that most comparisons
    // touch neither the key buffer nor memcmp. Runs that tie on those bytes are sorted again on the next
    // eight (insured-person series are mostly alike, so the first bytes alone decide little), and keys
    // equal throughout keep their append order.
    struct Item
    {
        quint64 head;
        quint32 index;
    };
    std::vector<Item> items(m_order.size());
    for (size_t i = 0; i < items.size(); ++i)
        items[i].index = m_order[i];
    auto sortRun = [&](auto &&self, Item *begin, Item *end, qsizetype depth) -> void {
        if (depth >= length || end - begin < 2) {
            std::sort(begin, end, [](const Item &a, const Item &b) { return a.index < b.index; });
            return;
        }
        const qsizetype headLength = qMin<qsizetype>(8, length - depth);
        for (Item *item = begin; item != end; ++item) {
            unsigned char head[8] = {};
            std::memcpy(head, keys + item->index * length + depth, size_t(headLength));
            item->head = qFromBigEndian<quint64>(head);
        }
        std::sort(begin, end, [descending](const Item &a, const Item &b) {
            return descending ? a.head > b.head : a.head < b.head;
        });
        for (Item *run = begin; run != end;) {
            Item *runEnd = run + 1;
            while (runEnd != end && runEnd->head == run->head)
                ++runEnd;
            if (runEnd - run > 1)
                self(self, run, runEnd, depth + headLength);
            run = runEnd;
        }
    };
    sortRun(sortRun, items.data(), items.data() + items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i)
        m_order[i] = items[i].index;
}

} // namespace xbase
