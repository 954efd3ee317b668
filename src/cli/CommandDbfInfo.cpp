// needs: medarok_xbase
#include "CliCommand.h"

#include "DbfHeader.h"
#include "FileNames.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads the header bytes directly, so a table whose index is missing or damaged can still be described.
int runDbfInfo(const QStringList &args, cli::CliIo &io)
{
    if (args.size() != 1) {
        io.err << "usage: medarok-cli dbf-info FILE\n";
        return 2;
    }
    QFile file(xbase::FileNames::resolve(args.first()));
    if (!file.open(QIODevice::ReadOnly)) {
        io.err << "dbf-info: " << QDir::toNativeSeparators(file.fileName()) << ": " << file.errorString() << "\n";
        return 1;
    }
    // Reads the fixed part of the header first; its bytes 8 and 9 hold the full header length, low
    // byte first.
    QByteArray bytes = file.read(xbase::DbfHeader::kFixedSize);
    if (bytes.size() == xbase::DbfHeader::kFixedSize)
        bytes += file.read(qMax(0, int(uchar(bytes[8]) | uchar(bytes[9]) << 8) - xbase::DbfHeader::kFixedSize));
    // A short file passes only the bytes it has, and parse() reports the fault.
    const auto header = xbase::DbfHeader::parse(bytes, QDir::toNativeSeparators(file.fileName()));
    if (!header) {
        io.err << "dbf-info: " << header.errorString() << "\n";
        return 1;
    }
    const xbase::DbfHeader &h = header.value();
    // Records the file really holds after the header: a file of 1000 bytes with a 200-byte header
    // and 100-byte records holds 8; a record length of 0 gives 0.
    const qint64 held = h.recordLength > 0 ? qMax<qint64>(0, file.size() - h.headerLength) / h.recordLength : 0;
    io.out << "File: " << QDir::toNativeSeparators(file.fileName()) << "\n";
    // Two hex digits, padded with a leading zero.
    io.out << "Version: 0x" << QString::number(h.version, 16).rightJustified(2, u'0') << "\n";
    io.out << "Language driver: 0x" << QString::number(h.languageDriver, 16).rightJustified(2, u'0')
           << (h.languageDriver == xbase::DbfHeader::kLanguageCp866 ? " (cp866)" : "") << "\n";
    io.out << "Last update: " << (h.lastUpdate.isValid() ? h.lastUpdate.toString(u"dd.MM.yyyy"_s) : u"-"_s) << "\n";
    io.out << "Records: " << h.recordCount;
    // The header's count comes first; the file's own count follows in parentheses only when the
    // two differ.
    if (held != h.recordCount)
        io.out << " (the file holds " << held << ")";
    io.out << "\n";
    io.out << "Header length: " << h.headerLength << "\n";
    io.out << "Record length: " << h.recordLength << "\n";
    io.out << "Production index: " << (h.productionIndex ? "yes" : "no") << "\n";
    io.out << "Fields: " << h.fields.size() << "\n";
    // One line per field: name padded to 10, type letter, width, decimals, and "tag" when the
    // field has an index tag.
    for (const xbase::DbfField &field : h.fields) {
        io.out << "  " << field.name.leftJustified(10) << " " << QChar::fromLatin1(field.type) << " "
               << QString::number(field.width).rightJustified(3) << " " << QString::number(field.decimals).rightJustified(2)
               << (field.hasTag ? "  tag" : "") << "\n";
    }
    return 0;
}

const cli::CliRegistrar registrar({
    u"dbf-info"_s,
    u"dbf-info FILE"_s,
    u"describe a dBase table: version, language driver, counts, lengths, index flag and fields"_s,
    runDbfInfo,
});

} // namespace
