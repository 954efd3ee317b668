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

    // Character keys: sort on the first eight bytes held as a big-endian integer, so that most comparisons
    // touch neither the key buffer nor memcmp; ties fall back to the rest of the key, then to append order.
    struct Item
    {
        quint64 head;
        quint32 index;
    };
    std::vector<Item> items(m_order.size());
    const qsizetype headLength = qMin<qsizetype>(8, length);
    for (size_t i = 0; i < items.size(); ++i) {
        const quint32 index = m_order[i];
        unsigned char head[8] = {};
        std::memcpy(head, keys + index * length, size_t(headLength));
        items[i] = {qFromBigEndian<quint64>(head), index};
    }
    const size_t tailLength = size_t(length - headLength);
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.head != b.head)
            return descending ? a.head > b.head : a.head < b.head;
        if (tailLength) {
            const int c = std::memcmp(keys + a.index * length + 8, keys + b.index * length + 8, tailLength);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return a.index < b.index;
    });
    for (size_t i = 0; i < items.size(); ++i)
        m_order[i] = items[i].index;
}

} // namespace xbase
