// needs: medarok_staycard_core
#include "CliCommand.h"

#include "CardCheck.h"
#include "CardCheckData.h"
#include "DirectoryCardReferences.h"
#include "TData.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Usage = u"usage: medarok-cli check-cards DIR [--from dd.mm.yyyy] [--to dd.mm.yyyy] [--type N]\n"_s;

// Every stored card of the period through the full card check, as the stay card checks a card it saves. The
// out-of-region corrections are made in memory only: nothing is written.
int runCheckCards(const QStringList &args, cli::CliIo &io)
{
    io.out.setEncoding(QStringConverter::Utf8);
    io.err.setEncoding(QStringConverter::Utf8);
    QString dir;
    staycard::CardCheckData::Selection selection;
    // An option takes the next argument as its value; an option given last, a second DIR or an
    // unknown "--" argument falls to the usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool option = arg == u"--from" || arg == u"--to" || arg == u"--type";
        if (option && i + 1 < args.size()) {
            const QString value = args.at(++i);
            if (arg == u"--type") {
                bool ok = false;
                selection.type = value.toInt(&ok);
                // Only hospital types 1 to 4 are accepted.
                if (!ok || *selection.type < 1 || *selection.type > 4) {
                    io.err << Usage;
                    return 2;
                }
                continue;
            }
            // Dates must be dd.MM.yyyy; when an option is repeated, the last value wins.
            const QDate date = QDate::fromString(value, u"dd.MM.yyyy"_s);
            if (!date.isValid()) {
                io.err << Usage;
                return 2;
            }
            (arg == u"--from" ? selection.from : selection.to) = date;
        } else if (!option && !arg.startsWith(u"--") && dir.isEmpty()) {
            dir = arg;
        } else {
            io.err << Usage;
            return 2;
        }
    }
    if (dir.isEmpty()) {
        io.err << Usage;
        return 2;
    }
    if (!QDir(dir).exists()) {
        io.err << u"check-cards: нет каталога "_s << dir << "\n";
        return 3;
    }

    const db::TData data(QDir(dir).absolutePath());
    staycard::DirectoryCardReferences references(data.dataDir(), data.spravDir());
    // Stored stays are indexed before any card is checked; when that fails, status is 3 and
    // nothing is checked.
    if (!references.indexStoredStays()) {
        io.err << u"check-cards: "_s << references.errorString() << "\n";
        return 3;
    }
    staycard::CardCheck check(references);
    bool found = false;
    QString failure;
    QString error;
    const bool read = staycard::CardCheckData::forEachStoredCard(
        data.dataDir(), data.spravDir(), selection,
        [&](const staycard::CardCheckInput &card) {
            // The reader goes on calling back after a failure, so every card after the first error
            // is skipped.
            if (!failure.isEmpty())
                return;
            const staycard::CardCheckResult result = check.run(card);
            if (!result.error.isEmpty()) {
                failure = result.error;
                return;
            }
            // One line per finding: the stay's ID, its NOMIB, and the finding's parts joined with
            // " / ".
            for (const QStringList &finding : result.findings) {
                found = true;
                io.out << card.stay.text(u"ID"_s) << '\t' << card.stay.text(u"NOMIB"_s) << '\t'
                       << finding.join(u" / "_s) << '\n';
            }
        },
        &error);
    // A failed read reports the reader's error; a card that failed its check reports that failure;
    // both give status 3.
    if (!read || !failure.isEmpty()) {
        io.err << u"check-cards: "_s << (read ? failure : error) << "\n";
        return 3;
    }
    // Status 1 when any card had a finding, 0 when none had.
    return found ? 1 : 0;
}

const cli::CliRegistrar registrar({
    u"check-cards"_s,
    u"check-cards DIR [--from dd.mm.yyyy] [--to dd.mm.yyyy] [--type N]"_s,
    u"runs the card check on every stay of the period (OUT_STAC, DZ for deaths) and of the hospital type, every "
    u"type when none is given; one line per finding: ID, NOMIB, message; a stored value that cannot be read (letters "
    u"in a number field, a day that does not exist) is a finding naming its table, record and field, and that stay "
    u"is not checked further; exit status 1 when there is any finding; writes nothing"_s,
    runCheckCards,
});

} // namespace
