/*
 * Generates repeatable inputs for the archive tests and runs outside tools on them. stayTable
 * builds a whole dBase file in memory: a 32-byte header, one 32-byte descriptor per StayFields
 * entry, a 0x0D terminator, fixed-width records and a closing 0x1A byte. Cyrillic text goes
 * through toCp866, and every value is cut or blank-filled by padded. randomBytes and wordText
 * return data of an exact size that does not compress and data that does. Every generator draws
 * only from a QRandomGenerator seeded with the caller's seed, so equal arguments give equal bytes,
 * while writeFile and run put data on disk and capture a tool's exit code and merged output.
 */
#include "ArchiveFixture.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// Maps А–Я, а–п and р–я onto blocks starting at 0x80, 0xA0 and 0xE0, so 'Б' becomes 0x81 and 'р'
// becomes 0xE0. ASCII passes through unchanged, and any other character, ё included, becomes '?'.
// Each UTF-16 unit gives one byte, hence the reserve.
QByteArray toCp866(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'А' && u <= u'Я')
            out.append(char(0x80 + (u - u'А')));
        else if (u >= u'а' && u <= u'п')
            out.append(char(0xA0 + (u - u'а')));
        else if (u >= u'р' && u <= u'я')
            out.append(char(0xE0 + (u - u'р')));
        else
            out.append(char(u < 0x80 ? u : '?'));
    }
    return out;
}

// One dBase column: its name, a one-letter type, and its width, which is both the descriptor's
// length byte and the exact number of bytes every record gives the column.
struct Field
{
    const char *name;
    char type;
    int width;
};

// Columns in record order. stayTable appends its values in this same order and at these widths, so
// adding, removing or resizing an entry needs the matching append changed, or every later column
// shifts. The widths add up to 225, making each record 226 bytes with the flag byte.
constexpr std::array<Field, 14> StayFields{{
    {"ID", 'N', 10},
    {"FAM", 'C', 30},
    {"IM", 'C', 20},
    {"OT", 'C', 25},
    {"DR", 'D', 8},
    {"POLIS", 'C', 16},
    {"POL_OBL", 'C', 4},
    {"OTDEL", 'C', 3},
    {"IN_STAC", 'D', 8},
    {"OUT_STAC", 'D', 8},
    {"DS_OSN", 'C', 6},
    {"RES_LECEN", 'N', 2},
    {"ADRES", 'C', 80},
    {"KOIKO_DN", 'N', 5},
}};

// Always returns exactly width bytes: blanks follow the value by default, or precede it when right
// is set. For example, "12" at width 5 right-aligned gives "   12", and a longer value is cut.
QByteArray padded(const QByteArray &value, int width, bool right = false)
{
    const QByteArray cut = value.left(width);
    const QByteArray blanks(width - cut.size(), ' ');
    return right ? blanks + cut : cut + blanks;
}

} // namespace

QByteArray ArchiveFixture::stayTable(int rows, quint32 seed)
{
    static const QStringList surnames{u"Иванов"_s,  u"Петрова"_s,  u"Сидоров"_s,  u"Кузнецова"_s, u"Смирнов"_s,
                                      u"Попова"_s,  u"Васильев"_s, u"Новикова"_s, u"Морозов"_s,   u"Волкова"_s,
                                      u"Соколов"_s, u"Лебедева"_s, u"Козлов"_s,   u"Егорова"_s,   u"Павлов"_s};
    static const QStringList names{u"Александр"_s, u"Мария"_s, u"Сергей"_s, u"Елена"_s, u"Николай"_s,
                                   u"Ольга"_s,     u"Иван"_s,  u"Анна"_s,   u"Пётр"_s,  u"Татьяна"_s};
    static const QStringList patronymics{u"Александрович"_s, u"Сергеевна"_s, u"Николаевич"_s,
                                         u"Ивановна"_s,      u"Петрович"_s,  u"Викторовна"_s};
    static const QStringList streets{u"ул. Ленина"_s,   u"ул. Садовая"_s,    u"пр. Мира"_s,
                                     u"ул. Школьная"_s, u"ул. Набережная"_s, u"пер. Речной"_s};
    static const QList<QByteArray> diagnoses{"I21.0", "J18.9", "K35.8", "I63.5", "O80.0", "S72.0", "N39.0"};

    QRandomGenerator rng(seed);
    // Starts at 1 for the blank flag byte written before each record's fields.
    int recordLength = 1;
    for (const Field &f : StayFields)
        recordLength += f.width;
    // Main header plus one descriptor per column plus the terminator byte: 32 + 32 × 14 + 1 = 481.
    const int headerLength = 32 + 32 * int(StayFields.size()) + 1;

    QByteArray out;
    out.reserve(headerLength + qsizetype(rows) * recordLength + 1);
    QByteArray header(32, '\0');
    header[0] = 0x03;
    header[1] = char(110);
    header[2] = 3;
    header[3] = 31;
    // Record count as four little-endian bytes at offsets 4–7, then the header length and record
    // length as two little-endian bytes each.
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char((rows >> (8 * i)) & 0xFF);
    header[8] = char(headerLength & 0xFF);
    header[9] = char(headerLength >> 8);
    header[10] = char(recordLength & 0xFF);
    header[11] = char(recordLength >> 8);
    header[29] = 0x65;
    out.append(header);
    for (const Field &f : StayFields) {
        QByteArray d(32, '\0');
        const QByteArray name(f.name);
        // Name at the start of the zeroed descriptor, type at offset 11 and width at offset 16.
        // Every name is shorter than 11 bytes, so a zero byte follows it.
        d.replace(0, name.size(), name);
        d[11] = f.type;
        d[16] = char(f.width);
        out.append(d);
    }
    // headerLength counts this byte, so leaving it out would shift every record against the stored
    // length.
    out.append('\x0D');

    // Admission falls within 365 days of this date and discharge up to 29 days later, so the last
    // column, in.daysTo(out_) + 1, runs from 1 to 30.
    const QDate base(2010, 1, 1);
    // Picks one element uniformly. Every random value in the table comes from rng, so the rows
    // depend only on the seed.
    const auto pick = [&rng](const auto &list) { return list.at(int(rng.bounded(quint32(list.size())))); };
    for (int r = 0; r < rows; ++r) {
        const QDate in = base.addDays(rng.bounded(365));
        const QDate out_ = in.addDays(rng.bounded(30));
        const QByteArray address = toCp866(pick(streets) + u", д. "_s + QString::number(rng.bounded(1, 120)) +
                                           u", кв. "_s + QString::number(rng.bounded(1, 300)));
        out.append(' ');
        out.append(padded(QByteArray::number(r + 1), 10, true));
        out.append(padded(toCp866(pick(surnames)), 30));
        out.append(padded(toCp866(pick(names)), 20));
        out.append(padded(toCp866(pick(patronymics)), 25));
        // Days stop at 28, so every month gives a valid date and the yyyyMMdd text is always the
        // column's 8 bytes. Birth years run from 1930 to 2009.
        out.append(
            QDate(1930 + rng.bounded(80), 1 + rng.bounded(12), 1 + rng.bounded(28)).toString(u"yyyyMMdd"_s).toLatin1());
        // Up to 16 decimal digits, left-aligned in the 16-byte column.
        out.append(padded(QByteArray::number(quint64(rng.generate64() % 10000000000000000ULL)), 16));
        // About one row in ten gets the other code, and both codes are exactly the 4-byte width.
        out.append(rng.bounded(10) == 0 ? QByteArray("4500") : QByteArray("1137"));
        out.append(padded(QByteArray::number(rng.bounded(1, 40)), 3, true));
        out.append(in.toString(u"yyyyMMdd"_s).toLatin1());
        out.append(out_.toString(u"yyyyMMdd"_s).toLatin1());
        out.append(padded(pick(diagnoses), 6));
        out.append(padded(QByteArray::number(rng.bounded(1, 7)), 2, true));
        out.append(padded(address, 80));
        out.append(padded(QByteArray::number(in.daysTo(out_) + 1), 5, true));
    }
    // End-of-file byte after the last record; it is the extra byte reserved beyond headerLength
    // and the records.
    out.append('\x1A');
    return out;
}

QByteArray ArchiveFixture::randomBytes(qint64 size, quint32 seed)
{
    // Rounds up to whole 32-bit words: size 5 takes 2 words, or 8 bytes, of which only the first 5
    // are returned.
    QList<quint32> words((size + 3) / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

QByteArray ArchiveFixture::wordText(qint64 size, quint32 seed)
{
    static const QList<QByteArray> words{"census", "stay", "bed",    "department", "patient", "policy",
                                         "sheet",  "form", "period", "insurer",    "fund",    "registry",
                                         "day",    "ward", "result", "diagnosis",  "service", "standard"};
    QRandomGenerator rng(seed);
    QByteArray out;
    out.reserve(size + 32);
    // The last round overshoots by at most a word, a number and a separator, within the 32 spare
    // reserved bytes, and truncate then cuts to exactly size. A size of 0 gives an empty array.
    while (out.size() < size) {
        out.append(words.at(int(rng.bounded(quint32(words.size())))));
        out.append(rng.bounded(4) == 0 ? QByteArray::number(rng.bounded(100000)) : QByteArray());
        out.append(rng.bounded(12) == 0 ? '\n' : ' ');
    }
    out.truncate(size);
    return out;
}

bool ArchiveFixture::writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // True only when the file opens, every byte is written and the flush succeeds; Truncate drops
    // whatever a longer earlier file held.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush();
}

ArchiveFixture::ToolRun ArchiveFixture::run(const QString &program, const QStringList &args, const QString &workDir,
                                            int timeoutMs)
{
    QProcess p;
    // Stdout and stderr share one channel, so output keeps their interleaving and is read once at
    // the end.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    ToolRun result;
    // A tool that fails to start or outlives timeoutMs is killed and waited for. Its output then
    // holds the QProcess error text, while exitCode keeps its default of -1.
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        result.output = p.errorString();
        return result;
    }
    result.output = QString::fromLocal8Bit(p.readAll());
    // A crash also gives -1, so a caller checking exitCode == 0 never takes it for success.
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return result;
}
