// needs: medarok_xbase
#include "CliCommand.h"

#include "Codepage.h"
#include "DbfTable.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace {

QString shownValue(const xbase::DbfField &field, QByteArrayView raw)
{
    // Text is most of a table: decoded straight from the bytes, as the engine does, without a QVariant.
    if (field.kind() == xbase::DbfFieldKind::Character)
        return xbase::Codepage::decode(xbase::withoutTrailingPadding(raw));
    const QVariant value = field.decode(raw);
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
        return QString::fromLatin1(raw).trimmed();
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
    const xbase::XbaseStatus scanned = table.scan([&](qint64, QByteArrayView bytes) {
        const bool deleted = bytes.front() == '*';
        if (deleted && !withDeleted)
            return true;
        if (withDeleted)
            io.out << (deleted ? u"*"_s : QString()) << separator;
        const QList<xbase::DbfField> &fields = table.fields();
        for (int f = 0; f < fields.size(); ++f) {
            if (f > 0)
                io.out << separator;
            io.out << cell(shownValue(fields[f], bytes.sliced(fields[f].offset, fields[f].width)));
        }
        io.out << "\n";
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
