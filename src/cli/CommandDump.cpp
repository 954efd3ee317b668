// needs: medarok_xbase
#include "CliCommand.h"

#include "DbfTable.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace {

QString shownValue(const xbase::DbfField &field, const xbase::DbfRecord &record, int index)
{
    const QVariant value = record.value(index);
    if (value.isNull())
        return {};
    switch (field.kind()) {
    case xbase::DbfFieldKind::Date:
        return value.toDate().toString(u"dd.MM.yyyy"_s);
    case xbase::DbfFieldKind::Logical:
        return value.toBool() ? u"T"_s : u"F"_s;
    case xbase::DbfFieldKind::Character:
        return value.toString();
    default:
        // Numbers as stored, so the decimals the field declares are kept.
        return QString::fromLatin1(record.rawValue(index)).trimmed();
    }
}

QString csvQuoted(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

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
    io.out.setEncoding(QStringConverter::Utf8);
    const QString separator = csv ? u","_s : u"\t"_s;
    auto cell = [csv](const QString &text) { return csv ? csvQuoted(text) : text; };

    QStringList names;
    if (withDeleted)
        names.append(u"_DELETED"_s);
    for (const xbase::DbfField &field : table.fields())
        names.append(cell(field.name));
    io.out << names.join(separator) << "\n";

    // Blocks of records in one read each: a large table is dumped at the speed of the disk.
    const xbase::XbaseStatus scanned = table.scan([&](qint64 recno, QByteArrayView bytes) {
        const xbase::DbfRecord record(table.fields(), bytes.toByteArray(), recno);
        if (record.isDeleted() && !withDeleted)
            return true;
        QStringList cells;
        if (withDeleted)
            cells.append(record.isDeleted() ? u"*"_s : QString());
        for (int f = 0; f < table.fieldCount(); ++f)
            cells.append(cell(shownValue(table.fields()[f], record, f)));
        io.out << cells.join(separator) << "\n";
        return true;
    });
    if (!scanned) {
        io.err << "dump: " << scanned.errorString() << "\n";
        return 1;
    }
    return 0;
}

const cli::CliRegistrar registrar({
    u"dump"_s,
    u"dump FILE [--csv] [--deleted]"_s,
    u"print a table's records as UTF-8 text (tab-separated, or CSV), one header line of field names; "
    u"--deleted adds the deleted records, marked with * in a first column"_s,
    runDump,
});

} // namespace
