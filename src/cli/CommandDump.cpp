// needs: medarok_xbase
#include "CliCommand.h"

#include "Codepage.h"
#include "DbfTable.h"
#include "XbaseErrorText.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace {

// A value as dump prints it; a number or date that cannot be read is printed as stored, and `unreadable` says
// why.
QString shownValue(const xbase::DbfField &field, QByteArrayView raw, QString *unreadable)
{
    // Text is most of a table: decoded straight from the bytes, as the engine does, without a QVariant.
    if (field.kind() == xbase::DbfFieldKind::Character)
        return xbase::Codepage::decode(xbase::withoutTrailingPadding(raw));
    // Every kind but Character goes through the field's checked decoding. A value that fails is
    // shown anyway, so one bad value never stops the dump.
    const xbase::XbaseResult<QVariant> checked = field.decodeChecked(raw);
    if (!checked) {
        *unreadable = xbase::unreadableValueText(field, raw);
        // On a failed decode the cell shows the stored bytes, trimmed. The reason goes back
        // through unreadable, and runDump counts it and reports it on stderr with the record
        // number.
        return xbase::Codepage::decode(xbase::trimmedFieldBytes(raw));
    }
    const QVariant &value = checked.value();
    // A field that decodes to null prints as an empty cell rather than as a default date, false or
    // zero.
    if (value.isNull())
        return {};
    switch (field.kind()) {
    case xbase::DbfFieldKind::Date:
        // Dates always print day first, whatever way the table stores them; for example 5 March
        // 2021 prints as 05.03.2021.
        return value.toDate().toString(u"dd.MM.yyyy"_s);
    case xbase::DbfFieldKind::Logical:
        // A logical value prints as the single letter T or F.
        return value.toBool() ? u"T"_s : u"F"_s;
    case xbase::DbfFieldKind::Character:
        return value.toString();
    default:
        // Numbers as stored, so the decimals the field declares are kept.
        return QString::fromLatin1(raw).trimmed();
    }
}

// Quotes a value for CSV only when it holds a comma, a double quote, CR or LF. Each inner quote is
// doubled and the whole value is wrapped, so say "hi", you becomes "say ""hi"", you". Any other
// value is returned unchanged.
QString csvQuoted(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

// Takes one FILE plus either flag, in any order. A second file name, an unknown option or no file
// prints the usage and returns 2; a table that will not open returns 1.
int runDump(const QStringList &args, cli::CliIo &io)
{
    QString path;
    bool csv = false;
    bool withDeleted = false;
    for (const QString &arg : args) {
        if (arg == u"--csv") {
            csv = true;
        } else if (arg == u"--deleted") {
            withDeleted = true;
        } else if (path.isEmpty() && !arg.startsWith(u"--")) {
            path = arg;
        } else {
            io.err << "usage: medarok-cli dump FILE [--csv] [--deleted]\n";
            return 2;
        }
    }
    if (path.isEmpty()) {
        io.err << "usage: medarok-cli dump FILE [--csv] [--deleted]\n";
        return 2;
    }
    xbase::DbfTable table;
    if (const xbase::XbaseStatus opened = table.open(path, xbase::DbfOpenMode::ReadOnly); !opened) {
        io.err << "dump: " << opened.errorString() << "\n";
        return 1;
    }
    // Output is always UTF-8, whatever the console's locale, so text decoded from the table's
    // codepage prints the same everywhere.
    io.out.setEncoding(QStringConverter::Utf8);
    const QString separator = csv ? u","_s : u"\t"_s;
    // Only CSV mode quotes values; in tab mode every value is written exactly as shownValue
    // returns it.
    auto cell = [csv](const QString &text) { return csv ? csvQuoted(text) : text; };

    QStringList names;
    // The _DELETED header goes in only with --deleted, matching the mark column that each row then
    // starts with.
    if (withDeleted)
        names.append(u"_DELETED"_s);
    for (const xbase::DbfField &field : table.fields())
        names.append(cell(field.name));
    io.out << names.join(separator) << "\n";

    // Blocks of records in one read each: a large table is dumped at the speed of the disk.
    qint64 unreadableValues = 0;
    // The callback gets each record's number and raw bytes; returning true carries the scan on to
    // the next record.
    const xbase::XbaseStatus scanned = table.scan([&](qint64 recno, QByteArrayView bytes) {
        // The first byte of a dBASE record is its deletion flag, and '*' marks a deleted record.
        const bool deleted = bytes.front() == '*';
        // Skipping a deleted record still returns true, which moves on to the next record rather
        // than ending the scan.
        if (deleted && !withDeleted)
            return true;
        if (withDeleted)
            io.out << (deleted ? u"*"_s : QString()) << separator;
        const QList<xbase::DbfField> &fields = table.fields();
        for (int f = 0; f < fields.size(); ++f) {
            if (f > 0)
                io.out << separator;
            QString unreadable;
            // Each field's bytes are cut from the record by the field's offset and width.
            // unreadable is filled only when the decode fails.
            io.out << cell(shownValue(fields[f], bytes.sliced(fields[f].offset, fields[f].width), &unreadable));
            if (!unreadable.isEmpty()) {
                ++unreadableValues;
                // Each unreadable value is reported with its record number as it is met, and the
                // row is still written in full.
                io.err << u"dump: запись %1: "_s.arg(recno) << unreadable << "\n";
            }
        }
        io.out << "\n";
        return true;
    });
    // A failed scan returns 1 after whatever rows were already printed.
    if (!scanned) {
        io.err << "dump: " << scanned.errorString() << "\n";
        return 1;
    }
    // Unreadable values never stop the dump, but they turn the exit status into 1 after their
    // total is printed on stderr.
    if (unreadableValues > 0) {
        io.err << u"dump: значений, которые не удалось прочитать: %1 (выведены как хранятся)\n"_s.arg(
            unreadableValues);
        return 1;
    }
    return 0;
}

const cli::CliRegistrar registrar({
    u"dump"_s,
    u"dump FILE [--csv] [--deleted]"_s,
    u"print a table's records as UTF-8 text (tab-separated, or CSV), one header line of field names; "
    u"--deleted adds the deleted records, marked with * in a first column; a number or date that cannot be read "
    u"(letters in a number field, a day that does not exist) is printed as stored and named on stderr with its "
    u"record and field, and the exit status is then 1"_s,
    runDump,
});

} // namespace
