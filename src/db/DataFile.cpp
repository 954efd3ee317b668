/*
 * Stores settings as a flat run of records in one file, each an 80-byte header (marker,
 * Windows-1251 section and key names, value length) followed by the value bytes, with header and
 * value scrambled separately. FindRecord walks the records from offset 0 and leaves the file
 * positioned at the found value; ReadBuffer, ReadStream and DeleteRecord depend on that position.
 * A write deletes the entry's existing record and appends the new one at the end of the file, so
 * an entry normally has one record. The string, double and date readers and writers all go through
 * ReadBuffer, ReadStream and WriteBuffer, and dates are stored as doubles.
 */
#include "DataFile.h"

#include "Codepage.h"

#include <QBuffer>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace db {

namespace {

// The store keeps names and texts as Windows-1251 bytes, as the Windows program had them in memory.
QByteArray toCp1251(const QString &text)
{
    return xbase::Codepage::encode(text, xbase::Codepage::Cp1251);
}

// The characters up to the first zero byte.
QString fromCp1251(const char *bytes, qsizetype size)
{
    // Used for the fixed name slots and for string values; when no zero byte is present the whole
    // range is decoded.
    const QByteArrayView view(bytes, size);
    const qsizetype zero = view.indexOf('\0');
    return xbase::Codepage::decode(zero < 0 ? view : view.first(zero), xbase::Codepage::Cp1251);
}

// Gives the name in the form it reads back from a header after WriteBuffer has encoded it.
QString asStored(const QString &name)
{
    const QByteArray bytes = toCp1251(name);
    return fromCp1251(bytes.constData(), bytes.size());
}

// Case is ignored, so "Main" and "MAIN" address the same entry, and the delete before each write
// replaces such a record instead of leaving a second one.
bool sameName(const QString &stored, const QString &requested)
{
    return stored.compare(requested, Qt::CaseInsensitive) == 0;
}

// Day zero of the stored date doubles: 0.0 is this date at midnight, and 1.5 is the next day at
// 12:00.
const QDate kDateEpoch(1899, 12, 30);
constexpr qint64 kMsecsPerDay = 86400000;

} // namespace

// m_openError is filled only when the read-write open fails; if the read-only retry also fails,
// checkNames returns that text to every call.
DataFile::DataFile(const QString &fileName) : m_file(fileName)
{
    // Opened without sharing restrictions so that a second copy of the program can read it; created when missing.
    if (m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return;
    m_openError = m_file.errorString();
    // A read-only file or medium still yields its values; writes then report the failure.
    m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

DataFile::~DataFile() = default;

// Position i of the buffer uses key byte (i - 1) modulo the key length, counted from the buffer's
// own start. Header and value are scrambled as separate buffers, so a value must be unscrambled
// from its first byte on, which holds because readers always start at the value start.
void DataFile::scramble(char *bytes, qint64 size)
{
    static const QByteArray key = scrambleKey();
    for (qint64 i = 1; i < size; ++i)
        bytes[i] = char(bytes[i] ^ key[(i - 1) % key.size()]);
}

// The 35-byte limit applies to the encoded bytes, which leaves every 36-byte slot of the
// zero-filled header with a terminating zero.
DataFile::Status DataFile::checkNames(const QString &section, const QString &key) const
{
    if (!m_file.isOpen())
        return {m_openError};
    // A longer name could not be told apart from another one that shares its first 35 characters.
    if (toCp1251(section).size() > MaxNameLength || toCp1251(key).size() > MaxNameLength)
        return {QStringLiteral("Section or key name longer than %1 characters.").arg(MaxNameLength)};
    return {};
}

DataFile::Status DataFile::fileError(const QString &action) const
{
    return {QStringLiteral("%1 %2: %3").arg(action, m_file.fileName(), m_file.errorString())};
}

// Steps over each value by its stored length, so records with values of 9 and 8 bytes start at 0,
// 89 and 177. The end of the file (failed seek or short header) ends the search with no value and
// no error, and a wrong marker ends it with the format error. On a match the file is left at the
// value start. A duplicate entry is never reached, because the earlier record matches first.
DataFile::Result<std::optional<DataFile::RecordHeader>> DataFile::FindRecord(const QString &section, const QString &key)
{
    Result<std::optional<RecordHeader>> result;
    if (Status names = checkNames(section, key); !names.ok()) {
        result.error = names.error;
        return result;
    }
    // Compare with the names as the file can hold them, so that a letter outside Windows-1251 still finds
    // the record it was written under.
    const QString wantedSection = asStored(section);
    const QString wantedKey = asStored(key);
    // With anyKey the key slot is not compared, so the first record of the section matches
    // whatever its key.
    const bool anyKeyOfSection = key == anyKey();

    qint64 position = 0;
    while (m_file.seek(position)) {
        char raw[HeaderSize];
        if (m_file.read(raw, HeaderSize) != HeaderSize)
            break;
        // Only the header is unscrambled here; the value stays as stored until a reader
        // unscrambles it.
        scramble(raw, HeaderSize);
        RecordHeader header;
        // Header layout: marker in bytes 0-3, section slot in 4-39, key slot in 40-75, length in
        // 76-79, integers little-endian.
        header.marker = qFromLittleEndian<qint32>(raw);
        header.length = qFromLittleEndian<qint32>(raw + 76);
        // A negative length would send the search backwards for ever.
        if (header.marker != Marker || header.length < 0) {
            result.error = invalidFormatText();
            return result;
        }
        header.section = fromCp1251(raw + 4, NameSize);
        header.key = fromCp1251(raw + 40, NameSize);
        if (sameName(header.section, wantedSection) && (anyKeyOfSection || sameName(header.key, wantedKey))) {
            result.value = header;
            return result;
        }
        position += HeaderSize + qint64(header.length);
    }
    return result;
}

// A value longer than size is cut to its first size bytes, and these still unscramble correctly
// because the key cycle restarts at the value's start. A file that ends before the claimed length
// gives fewer bytes.
DataFile::Result<qint64> DataFile::ReadBuffer(const QString &section, const QString &key, char *buffer, qint64 size)
{
    Result<qint64> result;
    auto found = FindRecord(section, key);
    result.error = found.error;
    result.value = -1;
    if (!found.ok() || !found.value)
        return result;
    // Never more than the caller's buffer holds, whatever length the file claims.
    const qint64 wanted = qMin<qint64>(found.value->length, size);
    const qint64 got = m_file.read(buffer, wanted);
    if (got < 0) {
        result.error = fileError(QStringLiteral("Cannot read")).error;
        return result;
    }
    scramble(buffer, got);
    result.value = got;
    return result;
}

// In every case the stream is left open read-write at offset 0, and it is empty when the entry is
// missing or the search failed.
DataFile::Result<qint64> DataFile::ReadStream(const QString &section, const QString &key, QBuffer &stream)
{
    Result<qint64> result;
    result.value = -1;
    if (stream.isOpen())
        stream.close();
    stream.setData(QByteArray());
    auto found = FindRecord(section, key);
    result.error = found.error;
    if (found.ok() && found.value) {
        // The read returns fewer bytes when the file ends before the claimed length, and the
        // reported length is what was actually read.
        QByteArray bytes = m_file.read(found.value->length);
        scramble(bytes.data(), bytes.size());
        stream.setData(bytes);
        result.value = bytes.size();
    }
    stream.open(QIODevice::ReadWrite);
    stream.seek(0);
    return result;
}

DataFile::Result<QString> DataFile::ReadString(const QString &section, const QString &key, const QString &defaultValue)
{
    QBuffer stream;
    auto read = ReadStream(section, key, stream);
    Result<QString> result;
    result.error = read.error;
    // The default applies whenever the read reports -1, whether the entry is missing or the search
    // failed. Decoding stops at the zero byte that WriteString adds.
    result.value = read.value < 0 ? defaultValue : fromCp1251(stream.data().constData(), stream.data().size());
    return result;
}

// A value shorter than 8 bytes, such as a short string, gives the default. A longer value yields
// its first 8 bytes as the double.
DataFile::Result<double> DataFile::ReadFloat(const QString &section, const QString &key, double defaultValue)
{
    char bytes[sizeof(double)];
    auto read = ReadBuffer(section, key, bytes, sizeof bytes);
    Result<double> result;
    result.error = read.error;
    result.value = defaultValue;
    if (read.value == qint64(sizeof bytes))
        result.value = std::bit_cast<double>(qFromLittleEndian<quint64>(bytes));
    return result;
}

DataFile::Result<QDateTime> DataFile::ReadDate(const QString &section, const QString &key,
                                               const QDateTime &defaultValue)
{
    // A NaN default makes floatToDateTime return an invalid value, so a missing entry ends in the
    // caller's default.
    auto read = ReadFloat(section, key, std::numeric_limits<double>::quiet_NaN());
    Result<QDateTime> result;
    result.error = read.error;
    result.value = defaultValue;
    if (const QDateTime stored = floatToDateTime(read.value); stored.isValid())
        result.value = stored;
    return result;
}

DataFile::Result<qint64> DataFile::WriteBuffer(const QString &section, const QString &key, qint32 length,
                                               const char *bytes)
{
    Result<qint64> result;
    if (length < 0) {
        result.error = QStringLiteral("Negative value length.");
        return result;
    }
    // The old record is deleted first so that a rewrite never leaves two records of one entry.
    if (Status deleted = DeleteRecord(section, key); !deleted.ok()) {
        result.error = deleted.error;
        return result;
    }
    // Zero-filled, so each name slot keeps zeros after its at most 35 copied bytes.
    char header[HeaderSize] = {};
    qToLittleEndian<qint32>(Marker, header);
    const QByteArray sectionBytes = toCp1251(section);
    const QByteArray keyBytes = toCp1251(key);
    std::memcpy(header + 4, sectionBytes.constData(), sectionBytes.size());
    std::memcpy(header + 40, keyBytes.constData(), keyBytes.size());
    qToLittleEndian<qint32>(length, header + 76);
    scramble(header, HeaderSize);

    // A record cut short would swallow the records appended after it: a failed write takes it back whole.
    const qint64 end = m_file.size();
    // A copy is needed because the caller's bytes are const and scramble works in place.
    QByteArray value(bytes, length);
    scramble(value.data(), value.size());
    if (!m_file.seek(end) || m_file.write(header, HeaderSize) != HeaderSize || m_file.write(value) != length) {
        result.error = fileError(QStringLiteral("Cannot write")).error;
        // Truncating to the old end removes any partial header or value, leaving the file as it
        // was after the delete.
        m_file.resize(end);
        return result;
    }
    result.value = length;
    return result;
}

DataFile::Status DataFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A string of n encoded bytes is stored as n + 1, and the extra byte is the zero that
    // QByteArray keeps after its data.
    const QByteArray bytes = toCp1251(value);
    // With its terminating zero byte.
    return WriteBuffer(section, key, qint32(bytes.size() + 1), bytes.constData());
}

DataFile::Status DataFile::WriteFloat(const QString &section, const QString &key, double value)
{
    char bytes[sizeof(double)];
    // The raw IEEE 754 bit pattern in little-endian order, the form that ReadFloat decodes.
    qToLittleEndian<quint64>(std::bit_cast<quint64>(value), bytes);
    return WriteBuffer(section, key, sizeof bytes, bytes);
}

DataFile::Status DataFile::WriteDate(const QString &section, const QString &key, const QDateTime &value)
{
    return WriteFloat(section, key, dateTimeToFloat(value));
}

// A missing entry returns success with nothing changed; a search error is passed on.
DataFile::Status DataFile::DeleteRecord(const QString &section, const QString &key)
{
    auto found = FindRecord(section, key);
    if (!found.ok() || !found.value)
        return {found.error};
    // FindRecord left the file at the value start, 80 bytes past the header. The tail is held in
    // memory: deleting a record with a 9-byte value at offset 0 moves the record at 89 down to 0
    // and shortens the file by 89.
    const qint64 headerStart = m_file.pos() - HeaderSize;
    // Move the tail over the record and cut the file behind it.
    if (!m_file.seek(m_file.pos() + found.value->length))
        return fileError(QStringLiteral("Cannot read"));
    const QByteArray tail = m_file.readAll();
    if (!m_file.seek(headerStart) || m_file.write(tail) != tail.size() || !m_file.resize(headerStart + tail.size()))
        return fileError(QStringLiteral("Cannot write"));
    return {};
}

double DataFile::dateTimeToFloat(const QDateTime &value)
{
    // Example: 1899-12-29 06:00 is day -1 with a fraction of 0.25 and is stored as -1.25;
    // 1900-01-01 12:00 gives 2.5.
    const double days = double(kDateEpoch.daysTo(value.date()));
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(kMsecsPerDay);
    // Before the epoch the day count goes down while the time of day still counts up.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DataFile::floatToDateTime(double value)
{
    // Non-finite or very large values give an invalid date, which ReadDate replaces with its
    // default.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    double days = std::trunc(value);
    // The fraction's magnitude is used, so -1.25 yields day -1 at 06:00, the inverse of
    // dateTimeToFloat.
    qint64 msecs = std::llround(std::fabs(value - days) * double(kMsecsPerDay));
    // Rounding can reach a whole day: 2.9999999999 rounds to 86400000 ms and becomes day 3 at
    // 00:00.
    if (msecs >= kMsecsPerDay) {
        msecs -= kMsecsPerDay;
        days += 1;
    }
    return QDateTime(kDateEpoch.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

} // namespace db
