// needs: medarok_xbase medarok_db
#include "CliCommand.h"

#include "DatabaseUpgrade.h"
#include "DbfCheck.h"
#include "DbfTable.h"
#include "XbaseErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The key of an index of ours, for when its file is too damaged to tell it.
QString knownKey(const QString &ntxPath)
{
    // The match uses only the file name, ignoring case and directory, so any file that is not on
    // the polis list gets an empty key.
    for (const db::DatabaseUpgrade::NtxIndex &index : db::DatabaseUpgrade::polisIndexes()) {
        if (QFileInfo(ntxPath).fileName().compare(index.file, Qt::CaseInsensitive) == 0)
            return index.key;
    }
    return {};
}

// Exit codes are 2 for a wrong argument count, 3 when opening, attaching, rebuilding or flushing
// fails, and 0 once every tag is rebuilt.
int runReindex(const QStringList &args, cli::CliIo &io)
{
    if (args.size() != 1) {
        io.err << "usage: medarok-cli reindex FILE\n";
        return 2;
    }
    // Rebuilt from the table alone: the old index files are not read, whatever state they are in.
    xbase::DbfTable table;
    if (const xbase::XbaseStatus opened = table.openForReindex(args.first()); !opened) {
        io.err << "reindex: " << opened.errorString() << "\n";
        return 3;
    }
    QStringList ntxFiles = xbase::DbfCheck::companionNtxFiles(table.fileName());
    // The insured-persons base keeps its indexes even when one of them is gone.
    if (QFileInfo(table.fileName()).fileName().compare(u"polis.dbf"_s, Qt::CaseInsensitive) == 0) {
        // Each polis index missing from the companion list is added by its full path, compared
        // ignoring case, so the rebuild creates a deleted index file again.
        for (const db::DatabaseUpgrade::NtxIndex &index : db::DatabaseUpgrade::polisIndexes()) {
            const QString path = QFileInfo(table.fileName()).dir().filePath(index.file);
            if (!std::any_of(ntxFiles.cbegin(), ntxFiles.cend(), [&](const QString &file) {
                    return file.compare(path, Qt::CaseInsensitive) == 0;
                }))
                ntxFiles.append(path);
        }
    }
    for (const QString &ntx : std::as_const(ntxFiles)) {
        // The first index that cannot be attached stops the command before anything is rebuilt.
        if (const xbase::XbaseStatus attached = table.attachNtxForReindex(ntx, knownKey(ntx)); !attached) {
            io.err << "reindex: " << attached.errorString() << "\n";
            return 3;
        }
    }
    xbase::XbaseStatus done = table.reindex();
    // Flush runs only after a successful rebuild, and either failure is reported with the same
    // prefix.
    if (done)
        done = table.flush();
    if (!done) {
        io.err << "reindex: " << done.errorString() << "\n";
        return 3;
    }
    // Repairs collected while opening and rebuilding are printed before the summary line.
    for (const xbase::DbfRepair &repair : xbase::DbfTable::takeRepairs())
        io.out << xbase::repairText(repair) << "\n";
    io.out << QDir::toNativeSeparators(table.fileName()) << ": " << table.recordCount() << " records, indexes rebuilt:";
    const QStringList names = table.tagNames();
    // With no tags the line ends in " none".
    io.out << (names.isEmpty() ? u" none"_s : u" "_s + names.join(u", "_s)) << "\n";
    return 0;
}

const cli::CliRegistrar registrar({
    u"reindex"_s,
    u"reindex FILE"_s,
    u"rebuild every tag of a table's production .MDX and its .ntx files from the records, whatever state the old "
    u"index files are in (needs exclusive use)"_s,
    runReindex,
});

} // namespace
