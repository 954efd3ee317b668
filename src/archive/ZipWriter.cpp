/*
 * Writes a ZIP archive of a flat list of files, optionally split into parts. writeArchive checks
 * the inputs, builds one Entry per file, then streams each file through Packer. Packer writes a
 * local header, deflates the data (or stores it when deflating does not shrink it), and patches
 * CRC and sizes into the header afterwards. writeDirectory adds the central directory and the end
 * record. All bytes go through ZipPartWriter under a random temporary stem; publish renames the
 * parts to their final names, and a scope guard discards the temporaries on any failed path.
 */
#include "ZipWriter.h"

#include "ZipPartWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace archive {

namespace {

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 CentralHeaderSignature = 0x02014b50;
constexpr quint32 EndRecordSignature = 0x06054b50;
// Written at the start of the first part of a split archive. writeDirectory removes it again when
// the archive ends up in a single part.
constexpr quint32 SplitSignature = 0x08074b50;
// Fixed record sizes without the name: a local header is 30 bytes plus the name, a central header
// 46 plus the name, the end record 22.
constexpr qint64 LocalHeaderSize = 30;
constexpr qint64 CentralHeaderSize = 46;
constexpr qint64 EndRecordSize = 22;
constexpr quint16 VersionNeeded = 20; // deflate
// General-purpose flag bit 11 marks names stored as UTF-8.
constexpr quint16 Utf8NameFlag = 1 << 11;
constexpr quint16 MethodStored = 0;
constexpr quint16 MethodDeflated = 8;
// The DOS archive bit, stored as the external attributes of each entry.
constexpr quint32 DosArchiveAttribute = 0x20;
// Every size and offset must stay below this value, which ZIP reserves to mean "see Zip64".
constexpr qint64 ZipFieldLimit = 0xFFFFFFFFLL; // sizes and offsets stay below it: it means "see Zip64"
constexpr qint64 BufferSize = 1 << 18;         // also the grain at which a stop is noticed

struct Entry
{
    QString source;
    QByteArray name;
    quint16 flags = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    quint16 method = MethodDeflated;
    quint32 crc = 0;
    qint64 packedSize = 0;
    qint64 size = 0;
    // Where the local header starts. Pack uses it to patch the header, and the central header
    // records it as disk number and offset.
    ZipPartWriter::Position header;
};

void put16(QByteArray &b, quint16 v)
{
    // Little-endian: 0x1234 is appended as 0x34, then 0x12.
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

// Method, time, date, CRC and both sizes: the part of the local header that is known only after packing.
QByteArray headerTail(const Entry &e)
{
    // These 16 bytes sit at offset 8 of the local header, after signature, version and flags,
    // which is why pack patches at header offset + 8.
    QByteArray b;
    put16(b, e.method);
    put16(b, e.dosTime);
    put16(b, e.dosDate);
    put32(b, e.crc);
    // The casts cannot cut a value that is kept: pack rejects sizes at or above ZipFieldLimit
    // before it patches them in.
    put32(b, quint32(e.packedSize));
    put32(b, quint32(e.size));
    return b;
}

QByteArray localHeader(const Entry &e)
{
    // The result is LocalHeaderSize bytes plus the name.
    QByteArray b;
    put32(b, LocalHeaderSignature);
    put16(b, VersionNeeded);
    put16(b, e.flags);
    b.append(headerTail(e));
    put16(b, quint16(e.name.size()));
    put16(b, 0); // extra field
    return b.append(e.name);
}

QByteArray centralHeader(const Entry &e)
{
    // The result is CentralHeaderSize bytes plus the name, as writeDirectory assumes when it
    // totals the directory size.
    QByteArray b;
    put32(b, CentralHeaderSignature);
    put16(b, VersionNeeded); // made by: MS-DOS, 2.0
    put16(b, VersionNeeded);
    put16(b, e.flags);
    b.append(headerTail(e));
    put16(b, quint16(e.name.size()));
    put16(b, 0); // extra field
    put16(b, 0); // comment
    // The zero-based part holding the local header, as recorded when packing or shifted by
    // writeDirectory.
    put16(b, quint16(e.header.part));
    put16(b, 0); // internal attributes
    put32(b, DosArchiveAttribute);
    put32(b, quint32(e.header.offset));
    return b.append(e.name);
}

// DOS time has two-second steps and starts in 1980; a date outside its range is clamped.
void toDosDateTime(const QDateTime &stamp, Entry &e)
{
    QDateTime local = stamp.toLocalTime();
    const QDateTime first(QDate(1980, 1, 1), QTime(0, 0));
    // The upper bound is the largest year the 7-bit year field can hold.
    const QDateTime last(QDate(2107, 12, 31), QTime(23, 59, 58));
    // An invalid stamp is treated like one before the range and becomes the first allowed moment.
    if (!local.isValid() || local < first)
        local = first;
    else if (local > last)
        local = last;
    const QDate d = local.date();
    const QTime t = local.time();
    e.dosDate = quint16(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    // Seconds are halved and rounded down: 14:30:41 stores hour 14, minute 30, second field 20.
    e.dosTime = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

std::filesystem::path fsPath(const QString &path)
{
    // The path passes as UTF-16, so names outside ASCII reach the file system unchanged.
    return std::filesystem::path(path.toStdU16String());
}

// zlib's raw deflate stream, reused across entries.
class Deflater
{
public:
    explicit Deflater(int level)
    {
        // Negative window bits give raw deflate with no zlib header or trailer, which is what ZIP
        // entries hold. When the set-up fails, m_ok stays false and the destructor skips
        // deflateEnd.
        m_ok = deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_z);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    bool ok() const { return m_ok; }
    z_stream &stream() { return m_z; }

private:
    z_stream m_z{};
    bool m_ok = false;
};

// The state of one write() call.
class Packer
{
public:
    Packer(ZipPartWriter &out, Deflater &deflater, const std::atomic<bool> &stop,
           const std::function<void(int)> &progress, qint64 total)
        : m_out(out), m_deflater(deflater), m_stop(stop), m_progress(progress), m_total(std::max<qint64>(total, 1)),
          m_in(BufferSize, Qt::Uninitialized), m_packed(BufferSize, Qt::Uninitialized)
    {
    }

    enum class Outcome { Done, ReadFailed, WriteFailed, TooLarge, Stopped };

    Outcome pack(Entry &e, QFile &in)
    {
        // Reserving first keeps the whole local header, name included, in one part.
        if (!m_out.reserve(LocalHeaderSize + e.name.size()))
            return Outcome::WriteFailed;
        e.header = m_out.position();
        if (e.header.offset >= ZipFieldLimit)
            return Outcome::TooLarge;
        // The header goes out with the entry's current fields. Its CRC and sizes are placeholders
        // until the patch at the end.
        if (!m_out.write(localHeader(e)))
            return Outcome::WriteFailed;
        const ZipPartWriter::Position dataStart = m_out.position();
        Outcome outcome = deflateFile(e, in);
        // Incompressible data is kept as it is: write it again, stored, over the deflated copy.
        if (outcome == Outcome::Done && e.packedSize >= e.size) {
            if (!m_out.truncate(dataStart))
                return Outcome::WriteFailed;
            outcome = storeFile(e, in);
        }
        if (outcome != Outcome::Done)
            return outcome;
        // Checked after packing, so an oversized entry ends the write before its header is
        // patched.
        if (e.size >= ZipFieldLimit || e.packedSize >= ZipFieldLimit)
            return Outcome::TooLarge;
        ZipPartWriter::Position tail = e.header;
        tail.offset += 8;
        return m_out.patch(tail, headerTail(e)) ? Outcome::Done : Outcome::WriteFailed;
    }

    void report(int percent)
    {
        // The callback fires only when the whole percent changes, and is skipped when no callback
        // is set.
        if (percent != m_lastPercent && m_progress) {
            m_lastPercent = percent;
            m_progress(percent);
        }
    }

private:
    Outcome deflateFile(Entry &e, QFile &in)
    {
        z_stream &z = m_deflater.stream();
        // Resetting lets one zlib stream serve every entry without a new set-up.
        deflateReset(&z);
        e.method = MethodDeflated;
        e.crc = quint32(crc32(0, nullptr, 0));
        e.size = e.packedSize = 0;
        for (;;) {
            const qint64 n = in.read(m_in.data(), m_in.size());
            if (n < 0)
                return Outcome::ReadFailed;
            e.crc = quint32(crc32(e.crc, reinterpret_cast<const Bytef *>(m_in.constData()), uInt(n)));
            e.size += n;
            z.next_in = reinterpret_cast<Bytef *>(m_in.data());
            z.avail_in = uInt(n);
            // A read of 0 bytes marks the end of the file, and only then is the stream finished.
            const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
            do {
                z.next_out = reinterpret_cast<Bytef *>(m_packed.data());
                z.avail_out = uInt(m_packed.size());
                deflate(&z, flush);
                const qint64 have = m_packed.size() - z.avail_out;
                if (!m_out.write(m_packed.constData(), have))
                    return Outcome::WriteFailed;
                e.packedSize += have;
            } while (z.avail_out == 0);
            if (n == 0)
                return Outcome::Done;
            // Progress and the stop request are checked once per input buffer, after its output is
            // written.
            if (!advance(n))
                return Outcome::Stopped;
        }
    }

    Outcome storeFile(Entry &e, QFile &in)
    {
        // deflateFile has already read the file to its end, so the stored pass must rewind.
        if (!in.seek(0))
            return Outcome::ReadFailed;
        e.method = MethodStored;
        e.crc = quint32(crc32(0, nullptr, 0));
        e.size = 0;
        for (;;) {
            const qint64 n = in.read(m_in.data(), m_in.size());
            if (n < 0)
                return Outcome::ReadFailed;
            if (n == 0)
                break;
            e.crc = quint32(crc32(e.crc, reinterpret_cast<const Bytef *>(m_in.constData()), uInt(n)));
            e.size += n;
            if (!m_out.write(m_in.constData(), n))
                return Outcome::WriteFailed;
            // The stored pass reports no progress; its bytes were counted during the deflate pass.
            if (m_stop)
                return Outcome::Stopped;
        }
        e.packedSize = e.size;
        return Outcome::Done;
    }

    bool advance(qint64 bytes)
    {
        m_done += bytes;
        // With total 2,000,000 and 262,144 bytes done, the report is 13 percent.
        report(int(std::min<qint64>(100, m_done * 100 / m_total)));
        return !m_stop;
    }

    ZipPartWriter &m_out;
    Deflater &m_deflater;
    const std::atomic<bool> &m_stop;
    const std::function<void(int)> &m_progress;
    const qint64 m_total;
    qint64 m_done = 0;
    int m_lastPercent = -1;
    QByteArray m_in;
    QByteArray m_packed;
};

// The central directory and the end record. A split that ended up in one part becomes a plain archive
// here, by dropping the split signature, while the directory offsets are still to be written.
Packer::Outcome writeDirectory(ZipPartWriter &out, std::vector<Entry> &entries, qint64 partSize)
{
    // The directory size is known before anything is written, which the single-part test needs.
    qint64 directorySize = 0;
    for (const Entry &e : entries)
        directorySize += CentralHeaderSize + e.name.size();
    const ZipPartWriter::Position end = out.position();
    // Asks whether the whole archive, less the 4-byte signature, fits one part. With part size
    // 65536, data ending at 40000 and a 500-byte directory, the result is 40518, so the split
    // becomes a plain archive.
    if (partSize > 0 && out.partCount() == 1 && end.offset - 4 + directorySize + EndRecordSize <= partSize) {
        if (!out.dropLeadingBytes(4))
            return Packer::Outcome::WriteFailed;
        for (Entry &e : entries)
            e.header.offset -= 4;
    }

    std::optional<ZipPartWriter::Position> directoryStart;
    std::vector<int> recordParts;
    for (const Entry &e : entries) {
        if (!out.reserve(CentralHeaderSize + e.name.size()))
            return Packer::Outcome::WriteFailed;
        // Taken after the first reserve, so the start points at the part where the first record
        // really lands.
        if (!directoryStart)
            directoryStart = out.position();
        // The part of each record is kept to count the records that lie in the last part.
        recordParts.push_back(out.position().part);
        if (!out.write(centralHeader(e)))
            return Packer::Outcome::WriteFailed;
    }
    if (!out.reserve(EndRecordSize))
        return Packer::Outcome::WriteFailed;
    const ZipPartWriter::Position endRecord = out.position();
    // With no entries, the empty directory starts where the end record does.
    if (!directoryStart)
        directoryStart = endRecord;
    // Disk numbers are 16-bit fields, and offsets and sizes 32-bit ones.
    if (endRecord.part >= 0xFFFF || directoryStart->offset >= ZipFieldLimit || directorySize >= ZipFieldLimit)
        return Packer::Outcome::TooLarge;
    QByteArray record;
    put32(record, EndRecordSignature);
    // The number of this disk, the disk where the directory starts, the records on this disk, all
    // records, then the directory's size and start offset.
    put16(record, quint16(endRecord.part));
    put16(record, quint16(directoryStart->part));
    put16(record, quint16(std::count(recordParts.begin(), recordParts.end(), endRecord.part)));
    put16(record, quint16(entries.size()));
    put32(record, quint32(directorySize));
    put32(record, quint32(directoryStart->offset));
    put16(record, 0); // comment
    return out.write(record) ? Packer::Outcome::Done : Packer::Outcome::WriteFailed;
}

} // namespace

ZipWriter::ZipWriter(QString archivePath) : m_path(std::move(archivePath)) {}

QString ZipWriter::partPath(int number, int count) const
{
    // The last part carries the archive's own name. For "a.zip" with 3 parts, parts 1 and 2 are
    // "a.z01" and "a.z02" and part 3 is "a.zip".
    if (number >= count)
        return m_path;
    const QString suffix = QFileInfo(m_path).suffix();
    // A path without a suffix keeps its whole text as the stem: "a" gives "a.z01".
    const QString stem = suffix.isEmpty() ? m_path : m_path.chopped(suffix.size() + 1);
    return stem + u".z"_s + QString::number(number).rightJustified(2, u'0');
}

bool ZipWriter::isOwnOutput(const QFileInfo &input) const
{
    const QFileInfo output(m_path);
    const QString outputDir = QFileInfo(output.absolutePath()).canonicalFilePath();
    // A missing output folder gives an empty canonical path, and then no input counts as the
    // archive's own.
    if (outputDir.isEmpty() || QFileInfo(input.absolutePath()).canonicalFilePath() != outputDir)
        return false;
    const QString name = input.fileName();
    if (name == output.fileName())
        return true;
    const QString stem = QFileInfo(partPath(1, 2)).fileName().chopped(2); // "x.z01" without its number
    // For "a.zip" the stem is "a.z", and any name of that stem plus exactly two digits matches.
    // The comparison is case-sensitive.
    return name.size() == stem.size() + 2 && name.startsWith(stem) && name.at(stem.size()).isDigit() &&
           name.at(stem.size() + 1).isDigit();
}

bool ZipWriter::write(const QStringList &files)
{
    m_error.clear();
    m_stopped = false;
    m_parts.clear();
    // The stop flag is cleared here, so a stop requested before write() has no effect.
    m_stopRequested = false;
    return writeArchive(files);
}

bool ZipWriter::writeArchive(const QStringList &files)
{
    const QString archiveName = QDir::toNativeSeparators(m_path);
    // A part size of 0 means no split. Any other size below MinPartSize is refused.
    if (m_partSize != 0 && m_partSize < MinPartSize) {
        m_error = u"Размер части архива должен быть не меньше %1 байт"_s.arg(MinPartSize);
        return false;
    }
    if (m_level < 1 || m_level > 9) {
        m_error = u"Неверная степень сжатия архива: %1"_s.arg(m_level);
        return false;
    }

    std::vector<Entry> entries;
    QSet<QString> names;
    qint64 total = 0;
    for (const QString &file : files) {
        const QFileInfo info(file);
        const QString shown = QDir::toNativeSeparators(file);
        if (!info.isFile()) {
            m_error = u"Нет файла для архива: %1"_s.arg(shown);
            return false;
        }
        // The archive takes the place of its own name and parts: an input among them would be lost.
        if (isOwnOutput(info)) {
            m_error = u"Архив не может включать сам себя: %1"_s.arg(shown);
            return false;
        }
        // Entries carry no folders, so two files of one name would overwrite each other on extraction.
        if (names.contains(info.fileName().toCaseFolded())) {
            m_error = u"Файл с именем %1 уже есть в архиве: %2"_s.arg(info.fileName(), shown);
            return false;
        }
        // Each file must fit the 32-bit size field. The archive's total size is checked later,
        // against the offsets.
        if (info.size() >= ZipFieldLimit) {
            m_error = u"Файл слишком велик для архива ZIP: %1"_s.arg(shown);
            return false;
        }
        names.insert(info.fileName().toCaseFolded());
        Entry e;
        e.source = info.absoluteFilePath();
        const QString name = info.fileName();
        bool ascii = true;
        for (QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        // Pure ASCII names are stored as they are with no flag; any other name is stored as UTF-8
        // with the flag set.
        e.name = ascii ? name.toLatin1() : name.toUtf8();
        e.flags = ascii ? 0 : Utf8NameFlag;
        toDosDateTime(info.lastModified(), e);
        total += info.size();
        entries.push_back(std::move(e));
    }
    // The end record counts entries in a 16-bit field.
    if (entries.size() > 0xFFFF) {
        m_error = u"Слишком много файлов для архива ZIP: %1"_s.arg(entries.size());
        return false;
    }

    // A random hex stem beside the archive keeps any existing archive untouched until publish.
    const QString stem = m_path + u".~"_s + QString::number(QRandomGenerator::global()->generate(), 16) + u'.';
    ZipPartWriter out(stem, m_partSize);
    // The guard deletes the temporary parts on every early return. It is dismissed only after
    // publish succeeds.
    auto cleanup = qScopeGuard([&out] { out.discard(); });
    const auto writeFailed = [&] {
        m_error = u"Ошибка записи архива %1: %2"_s.arg(archiveName, out.errorString());
        return false;
    };
    const auto tooLarge = [&] {
        m_error = u"Архив %1 превышает пределы формата ZIP (4 ГБ, 65535 частей)"_s.arg(archiveName);
        return false;
    };
    const auto stopped = [&] {
        m_stopped = true;
        m_error = u"Упаковка архива %1 остановлена"_s.arg(archiveName);
        return false;
    };
    if (!out.open()) {
        m_error = u"Не удалось создать архив %1: %2"_s.arg(archiveName, out.errorString());
        return false;
    }
    if (m_partSize > 0) {
        QByteArray signature;
        put32(signature, SplitSignature);
        if (!out.write(signature))
            return writeFailed();
    }

    Deflater deflater(m_level);
    if (!deflater.ok()) {
        m_error = u"Не удалось начать сжатие архива %1"_s.arg(archiveName);
        return false;
    }
    Packer packer(out, deflater, m_stopRequested, m_progress, total);
    // Reports 0 at the start. 100 is reported only after a successful publish.
    packer.report(0);
    for (Entry &e : entries) {
        const QString shown = QDir::toNativeSeparators(e.source);
        QFile in(e.source);
        if (!in.open(QIODevice::ReadOnly)) {
            m_error = u"Не удалось открыть файл %1: %2"_s.arg(shown, in.errorString());
            return false;
        }
        switch (packer.pack(e, in)) {
        case Packer::Outcome::Done:
            break;
        case Packer::Outcome::ReadFailed:
            m_error = u"Ошибка чтения файла %1: %2"_s.arg(shown, in.errorString());
            return false;
        case Packer::Outcome::WriteFailed:
            return writeFailed();
        case Packer::Outcome::TooLarge:
            return tooLarge();
        case Packer::Outcome::Stopped:
            return stopped();
        }
    }

    switch (writeDirectory(out, entries, m_partSize)) {
    case Packer::Outcome::Done:
        break;
    case Packer::Outcome::TooLarge:
        return tooLarge();
    // writeDirectory returns only Done, TooLarge or WriteFailed, so everything else here is a
    // write failure.
    default:
        return writeFailed();
    }
    // Closing flushes the last part, and a failed flush counts as a write failure.
    if (!out.close())
        return writeFailed();
    if (!publish(out.partPaths()))
        return false;
    cleanup.dismiss();
    packer.report(100);
    return true;
}

// Stale parts of an older archive go first, the .zip that names the parts comes last.
bool ZipWriter::publish(const QStringList &temps)
{
    const int count = int(temps.size());
    // Clears numbered parts of an older archive beyond the new set. With 5 old parts and 2 new
    // ones, "a.z02" to "a.z04" are removed, and the loop stops at the missing "a.z05".
    for (int number = count; QFile::exists(partPath(number, number + 1)); ++number)
        QFile::remove(partPath(number, number + 1));
    for (int i = 0; i < count; ++i) {
        std::error_code ec;
        // The rename replaces an existing file of the target name, such as an older "a.zip" or
        // "a.z01".
        std::filesystem::rename(fsPath(temps.at(i)), fsPath(partPath(i + 1, count)), ec);
        if (ec) {
            m_error = u"Не удалось записать архив %1: %2"_s.arg(QDir::toNativeSeparators(partPath(i + 1, count)),
                                                                QString::fromStdString(ec.message()));
            // On failure the parts already renamed are removed, so no incomplete set is left under
            // final names.
            for (const QString &done : std::as_const(m_parts))
                QFile::remove(done);
            m_parts.clear();
            return false;
        }
        // m_parts lists the final names in part order.
        m_parts.append(partPath(i + 1, count));
    }
    return true;
}

} // namespace archive
