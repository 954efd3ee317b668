#pragma once

#include "DbfField.h"
#include "XbaseResult.h"

#include <QByteArray>
#include <QDate>
#include <QList>

namespace xbase {

// The 32-byte file header and the field descriptors that follow it.
struct DbfHeader
{
    static constexpr int kFixedSize = 32;
    static constexpr int kDescriptorSize = 32;
    static constexpr unsigned char kLanguageCp866 = 0x65;

    unsigned char version = 0x03;
    QDate lastUpdate;
    qint64 recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    bool productionIndex = false; // byte 28
    unsigned char languageDriver = kLanguageCp866;
    QList<DbfField> fields;

    // Parses the header and the descriptors up to the 0x0D terminator; `fileName` goes into messages.
    static XbaseResult<DbfHeader> parse(const QByteArray &bytes, const QString &fileName);
    // A header for new fields: offsets, lengths and descriptors computed, language driver cp866.
    static XbaseResult<DbfHeader> forFields(const QList<DbfField> &fields);
    // Header bytes including descriptors and the terminator (headerLength bytes).
    QByteArray toBytes() const;
    // Only the first 32 bytes, e.g. to rewrite the record count.
    QByteArray fixedBytes() const;
};

} // namespace xbase
