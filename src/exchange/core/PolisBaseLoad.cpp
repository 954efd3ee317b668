/*
 * Rebuilds polis.dbf in the base folder from the chosen insurers' files. The new base takes the
 * structure of the existing one but starts empty, so it holds only the chosen insurers' records.
 * run() appends, in the order of insurers(), each live record whose SHCOMPANY holds that insurer's
 * code, then builds each index of polisIndexes() from the new records. The base and its indexes
 * are all written under temporary names and committed only at the end, base first. m_error holds
 * the reason for a failure, and m_loaded holds the number of records appended.
 */
#include "PolisBaseLoad.h"

#include "DatabaseUpgrade.h"

#include <CrashPoint.h>
#include <DbfTable.h>
#include <FileNames.h>
#include <IndexKeyList.h>
#include <KeyExpression.h>
#include <NtxFile.h>
#include <ReplacementFile.h>
#include <XbaseErrorText.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using xbase::DbfField;
using xbase::DbfTable;

namespace exchange {

namespace {

// Fields the program adds to the base itself; an insurer's file need not have them.
bool addedByProgram(const QString &field)
{
    // These three fields are compared without regard to case. When an insurer's file lacks one, it
    // stays blank in the new base rather than failing the load.
    return field.compare(u"TYPE_POLIS"_s, Qt::CaseInsensitive) == 0 ||
           field.compare(u"MCOD"_s, Qt::CaseInsensitive) == 0 ||
           field.compare(u"DATE_PRIK"_s, Qt::CaseInsensitive) == 0;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// How one field of the base is filled from an insurer's file.
struct FieldCopy
{
    // `target` indexes the base's fields and `source` indexes the insurer file's fields.
    int target = -1;
    int source = -1;  // -1: left blank
    bool raw = false; // same type and width: the bytes are copied
};

} // namespace

const QList<PolisInsurer> &PolisBaseLoad::insurers()
{
    // Each entry's code is both the key looked up in `chosen` and the SHCOMPANY value matched. The
    // list's order sets the order in which insurers' records are appended.
    static const QList<PolisInsurer> list{
        {u"2778"_s, u"polis2778.dbf"_s, u"База застрахованных Корнис-МС"_s, u"База Корнис-МС (polis2778.dbf)"_s,
         u"Загрузка полиса Корнис-МС..."_s},
        {u"2779"_s, u"polis2779.dbf"_s, u"База застрахованных Росгосстрах-Медицина"_s,
         u"База Росгосстрах-Медицина (polis2779.dbf)"_s, u"Загрузка полиса РГС..."_s},
        {u"2989"_s, u"polis2989.dbf"_s, u"База застрахованных Ингосстрах-М"_s, u"База Ингосстрах-М (polis2989.dbf)"_s,
         u"Загрузка полиса Ингосстрах-М..."_s},
    };
    return list;
}

PolisBaseLoad::PolisBaseLoad(QString baseDir) : m_dir(QDir::fromNativeSeparators(baseDir))
{
    // The trailing slash is added so that, for example, "C:\base" becomes "C:/base/".
    if (!m_dir.endsWith(u'/'))
        m_dir += u'/';
}

QString PolisBaseLoad::basePath() const
{
    return xbase::FileNames::resolve(xbase::FileNames::join(m_dir, u"polis.dbf"_s));
}

bool PolisBaseLoad::fail(const QString &text)
{
    m_error = text;
    return false;
}

bool PolisBaseLoad::run(const QMap<QString, QString> &chosen, const Status &status)
{
    // Reset so that every run reports only its own failure and count.
    m_error.clear();
    m_loaded = 0;
    const auto say = [&](const QString &text) {
        if (status)
            status(text);
    };
    const QString base = basePath();
    QList<DbfField> fields;
    {
        DbfTable old;
        if (const auto opened = old.open(base, xbase::DbfOpenMode::ReadOnly); !opened)
            return fail(xbase::userErrorText(opened.error(), base));
        fields = old.fields();
    }

    // Every new file is written under a temporary name; none replaces its old one before all are complete.
    xbase::ReplacementFile newBase(base);
    // Any file already at the temporary name is removed so that create starts from nothing.
    QFile::remove(newBase.temporaryPath());
    if (const auto created = DbfTable::create(newBase.temporaryPath(), fields); !created)
        return fail(xbase::userErrorText(created.error(), base));
    DbfTable table;
    if (const auto opened = table.open(newBase.temporaryPath(), xbase::DbfOpenMode::Exclusive); !opened)
        return fail(xbase::userErrorText(opened.error(), base));
    // A single bulk append spans every insurer and ends after the loop.
    if (const auto bulk = table.beginBulkAppend(); !bulk)
        return fail(xbase::userErrorText(bulk.error(), base));
    // The record length sizes the blank buffer each new record is built in.
    const int recordLength = table.header().recordLength;

    for (const PolisInsurer &insurer : insurers()) {
        const auto file = chosen.constFind(insurer.code);
        // Insurers absent from `chosen` are skipped, and keys of `chosen` that name no listed
        // insurer are never read.
        if (file == chosen.cend())
            continue;
        say(insurer.status);
        DbfTable source;
        if (const auto opened = source.open(*file, xbase::DbfOpenMode::ReadOnly); !opened)
            return fail(xbase::userErrorText(opened.error(), *file));
        // SHCOMPANY is required because it is what selects an insurer's records.
        const int company = source.fieldIndex(u"SHCOMPANY");
        if (company < 0)
            return fail(u"В файле %1 нет поля SHCOMPANY"_s.arg(shown(*file)));
        std::vector<FieldCopy> copies;
        // Each base field is matched by name in the insurer's file. Unmatched program-added fields
        // get no copy entry and so stay blank.
        for (int i = 0; i < fields.size(); ++i) {
            FieldCopy copy{i, source.fieldIndex(fields.at(i).name)};
            if (copy.source < 0) {
                if (!addedByProgram(fields.at(i).name))
                    return fail(u"В файле %1 нет поля %2"_s.arg(shown(*file), fields.at(i).name));
                continue;
            }
            const DbfField &from = source.fields().at(copy.source);
            // For example, two C fields of width 20 are copied byte for byte, while C(20) into
            // C(30) goes through the value.
            copy.raw = from.type == fields.at(i).type && from.width == fields.at(i).width &&
                       from.decimals == fields.at(i).decimals;
            copies.push_back(copy);
        }
        // The insurer's code as the field stores it: blank-padded, compared as "shcompany='2778'" compares.
        const DbfField &companyField = source.fields().at(company);
        // The code is padded with blanks to the field's width, so with width 6 "2778" becomes
        // "2778  ".
        QByteArray code = insurer.code.toLatin1().leftJustified(companyField.width, ' ', true);
        QString failure;
        const auto scanned = source.scan([&](qint64 recno, QByteArrayView record) {
            // Records marked deleted ('*') or held by another insurer are passed over; returning
            // true continues the scan.
            if (record.at(0) == '*' || record.sliced(companyField.offset, companyField.width) != code)
                return true;
            // The buffer starts all blanks, so the new record is live and every uncopied field is
            // blank.
            QByteArray data(recordLength, ' ');
            std::unique_ptr<xbase::DbfRecord> converted;
            for (const FieldCopy &copy : copies) {
                const DbfField &to = fields.at(copy.target);
                const DbfField &from = source.fields().at(copy.source);
                if (copy.raw) {
                    std::memcpy(data.data() + to.offset, record.data() + from.offset, size_t(to.width));
                    continue;
                }
                // Another type or width: through the value, which must fit.
                if (!converted) {
                    // The source record is decoded at most once, and only when some field needs
                    // conversion.
                    converted = std::make_unique<xbase::DbfRecord>(source.fields(), record.toByteArray(), recno);
                }
                const auto value = converted->checkedValue(copy.source);
                // Each converted field wraps the buffer and writes its value; the updated bytes
                // are taken back so the next field builds on them.
                xbase::DbfRecord target(fields, data);
                const auto set =
                    value ? target.setValue(copy.target, value.value()) : xbase::XbaseStatus(value.error());
                if (!set) {
                    failure =
                        u"%1, запись %2, поле %3: %4"_s.arg(shown(*file)).arg(recno).arg(from.name, set.errorString());
                    // Returning false stops the scan. `failure` is checked before the scan's own
                    // result, so this message is the one reported.
                    return false;
                }
                data = target.data();
            }
            if (const auto appended = table.appendRecord(xbase::DbfRecord(fields, data)); !appended) {
                failure = xbase::userErrorText(appended.error(), base);
                return false;
            }
            // Only records actually appended are counted.
            ++m_loaded;
            return true;
        });
        if (!failure.isEmpty())
            return fail(failure);
        if (!scanned)
            return fail(xbase::userErrorText(scanned.error(), *file));
        xbase::crashPoint("polis-load-insurer-read");
    }
    if (const auto ended = table.endBulkAppend(); !ended)
        return fail(xbase::userErrorText(ended.error(), base));
    if (const auto flushed = table.flush(); !flushed)
        return fail(xbase::userErrorText(flushed.error(), base));

    // The indexes of the new base, from its records.
    std::vector<std::unique_ptr<xbase::ReplacementFile>> indexes;
    // For each index, the key is parsed over the base's fields, a key is collected for every
    // record with its record number, and an NTX file is built from them under a temporary name.
    for (const db::DatabaseUpgrade::NtxIndex &index : db::DatabaseUpgrade::polisIndexes()) {
        say(u"Перестройка индекса "_s + index.file.toLower() + u"..."_s);
        const QString path = xbase::FileNames::resolve(xbase::FileNames::join(m_dir, index.file));
        auto key = xbase::KeyExpression::parse(index.key, fields);
        if (!key)
            return fail(xbase::userErrorText(key.error(), path));
        xbase::IndexKeyList keys(key.value().keyLength());
        // Reserving one slot per record avoids regrowth during the scan.
        keys.reserve(table.recordCount());
        QByteArray k;
        const auto scanned = table.scan([&](qint64 recno, QByteArrayView record) {
            (void)key.value().evaluateInto(record, k); // character fields only: it cannot fail
            keys.append(k, quint32(recno));
            return true;
        });
        if (!scanned)
            return fail(xbase::userErrorText(scanned.error(), base));
        auto replacement = std::make_unique<xbase::ReplacementFile>(path);
        xbase::NtxFile ntx;
        if (const auto created =
                ntx.create(replacement->temporaryPath(), key.value().text().toLatin1(), key.value().keyLength());
            !created)
            return fail(xbase::userErrorText(created.error(), path));
        if (const auto built = ntx.build(keys); !built)
            return fail(xbase::userErrorText(built.error(), path));
        if (const auto flushed = ntx.flush(); !flushed)
            return fail(xbase::userErrorText(flushed.error(), path));
        // The index is closed before its replacement is kept for the commit.
        ntx.close();
        indexes.push_back(std::move(replacement));
    }
    // The new base is closed before any file replaces the old ones.
    table.close();

    // The base goes first: a process killed before its indexes follow leaves a base newer than its index files,
    // which the next opening rebuilds.
    if (const auto committed = newBase.commit(); !committed)
        return fail(committed.errorString());
    for (const auto &index : indexes) {
        if (const auto committed = index->commit(); !committed)
            return fail(committed.errorString());
    }
    return true;
}

} // namespace exchange
