#pragma once

#include "IndexKey.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace xbase {

// Keys of one tag gathered for a bulk build: fixed-length keys stored flat, so millions of them stay cheap.
class IndexKeyList
{
public:
    explicit IndexKeyList(int keyLength = 0) : m_keyLength(keyLength) {}

    int keyLength() const { return m_keyLength; }
    qsizetype size() const { return qsizetype(m_recnos.size()); }
    bool isEmpty() const { return m_recnos.empty(); }
    void reserve(qsizetype count);
    void clear();

    // The key is cut or blank-padded to the key length (numeric and date keys already have theirs).
    void append(QByteArrayView key, quint32 recno);

    // Entry i in the current order.
    QByteArrayView keyAt(qsizetype i) const;
    quint32 recnoAt(qsizetype i) const { return m_recnos[m_order[size_t(i)]]; }

    // Puts the entries in index order; equal keys keep the order in which they were appended.
    void sort(IndexKeyType type, bool descending = false);

private:
    int m_keyLength;
    QByteArray m_keys;
    std::vector<quint32> m_recnos;
    std::vector<quint32> m_order; // position → appended entry
};

} // namespace xbase
