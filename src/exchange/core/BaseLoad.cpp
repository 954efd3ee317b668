/*
 * Merges the stays of an export folder, with their dependent rows, into the program's tables. run
 * first requires all seven files to exist. It then opens each program table beside its source
 * file, checks the structures, builds a RowMapping for each pair and groups the dependent files'
 * live rows by their old stay ID. Next it collects the identity keys of the stays already in the
 * program table and walks the source stays by record number. A known stay is listed as a
 * duplicate. Any other stay gets a new ID, and it is converted together with all its dependent
 * rows before any of them is appended. Tables are flushed only after the last stay.
 */
#include "BaseLoad.h"

#include "TData.h"

#include <DbfTable.h>
#include <FileNames.h>
#include <XbaseErrorText.h>

#include <QDir>
#include <QHash>
#include <QSet>

#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using xbase::DbfField;
using xbase::DbfRecord;
using xbase::DbfTable;

namespace exchange {

namespace {

// The fields a stay is recognised by.
const char16_t *const kIdentityFields[] = {u"FAMILY", u"NAME", u"FATHER", u"DR", u"IN_STAC", u"OUT_STAC"};

// Whether the rows of a file can go into a program table: the same number of fields, or every field of the
// program's table present in the file.
bool sameStructure(const DbfTable &program, const DbfTable &file)
{
    // Equal field counts are accepted without comparing names. Otherwise every program field name
    // must be found in the file, and extra fields in the file are ignored.
    if (program.fieldCount() == file.fieldCount())
        return true;
    for (const DbfField &field : program.fields()) {
        if (file.fieldIndex(field.name) < 0)
            return false;
    }
    return true;
}

// How the rows of a file become rows of a program table: each program field from its namesake in the file.
class RowMapping
{
public:
    RowMapping(const DbfTable &program, const DbfTable &file)
        : m_programFields(program.fields()), m_fileFields(file.fields())
    {
        for (int i = 0; i < m_programFields.size(); ++i) {
            const int from = file.fieldIndex(m_programFields.at(i).name);
            if (from < 0)
                continue;
            const DbfField &a = m_programFields.at(i);
            const DbfField &b = m_fileFields.at(from);
            // raw marks a field whose type, width and decimals match, so its bytes can be copied
            // unchanged. Program fields with no namesake in the file are never copied.
            m_copies.push_back({i, from, a.type == b.type && a.width == b.width && a.decimals == b.decimals});
        }
        m_id = program.fieldIndex(u"ID");
        // Every converted row starts from this blank record, so uncopied fields keep its defaults.
        m_blank = program.newRecord();
    }

    // The program row for a file row, its ID set to `id`; false with `error` when a value does not fit.
    bool convert(QByteArrayView fileRecord, qint64 id, DbfRecord &row, QString *error) const
    {
        row = m_blank;
        QByteArray data = row.data();
        std::unique_ptr<DbfRecord> source;
        for (const Copy &copy : m_copies) {
            const DbfField &to = m_programFields.at(copy.to);
            const DbfField &from = m_fileFields.at(copy.from);
            if (copy.raw) {
                std::memcpy(data.data() + to.offset, fileRecord.data() + from.offset, size_t(to.width));
                continue;
            }
            // The file row is parsed into a record only when the first non-raw field needs it, and
            // then just once for that row.
            if (!source)
                source = std::make_unique<DbfRecord>(m_fileFields, fileRecord.toByteArray());
            const auto value = source->checkedValue(copy.from);
            DbfRecord target(m_programFields, data);
            // A value that cannot be read from the file is reported the same way as one that
            // cannot be stored.
            const auto set = value ? target.setValue(copy.to, value.value()) : xbase::XbaseStatus(value.error());
            if (!set) {
                *error = u"%1: %2"_s.arg(from.name, set.errorString());
                return false;
            }
            // The row bytes are taken back from target after each set, so later raw copies and
            // sets build on them.
            data = target.data();
        }
        // The first byte is the deletion flag. A blank makes the row live, whatever the file row
        // carried.
        data[0] = ' ';
        row = DbfRecord(m_programFields, data);
        // The ID is set last, so a file ID copied along with the other fields is always replaced
        // by the new one.
        if (const auto set = row.setValue(m_id, id); !set) {
            *error = set.errorString();
            return false;
        }
        return true;
    }

private:
    struct Copy
    {
        int to;
        int from;
        bool raw;
    };
    QList<DbfField> m_programFields;
    QList<DbfField> m_fileFields;
    std::vector<Copy> m_copies;
    int m_id = -1;
    DbfRecord m_blank;
};

// The identity of a stay as one byte string; an empty value is part of it like any other, so a stay with an empty
// date is recognised too.
QByteArray identityOf(const DbfTable &table, const std::vector<int> &fields, QByteArrayView record)
{
    QByteArray key;
    for (const int i : fields) {
        if (i < 0) {
            // A field the table lacks still adds a separator, so the remaining values keep their
            // places in the key.
            key += '\x1f';
            continue;
        }
        const DbfField &field = table.fields().at(i);
        QByteArrayView value = record.sliced(field.offset, field.width);
        // Character and date fields keep their leading blanks, while other types are trimmed on
        // both sides. Trailing blanks and NULs are dropped for every type, so 'ABC   ' and 'ABC'
        // give the same part.
        if (field.type != 'C' && field.type != 'D')
            value = value.trimmed();
        while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\0'))
            value.chop(1);
        key += value;
        key += '\x1f';
    }
    return key;
}

// Indexes follow the order of kIdentityFields, with -1 for a missing field. This lets a program
// table and a source file with the same fields give comparable keys even when their columns are
// ordered differently.
std::vector<int> identityFields(const DbfTable &table)
{
    std::vector<int> fields;
    for (const char16_t *name : kIdentityFields)
        fields.push_back(table.fieldIndex(QStringView(name)));
    return fields;
}

QString rightTrimmed(const QVariant &value)
{
    QString text = value.toString();
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

BaseLoad::BaseLoad(db::TData &data) : m_data(data) {}

const QStringList &BaseLoad::files()
{
    // The stay file must be first, because run treats pairs[0] as the stay table and every later
    // pair as dependent.
    static const QStringList list{u"stacion.dbf"_s, u"mtl.dbf"_s,    u"operat.dbf"_s, u"mtlusl.dbf"_s,
                                  u"parents.dbf"_s, u"otpusk.dbf"_s, u"death.dbf"_s};
    return list;
}

QStringList BaseLoad::duplicateReport() const
{
    if (m_duplicates.isEmpty())
        return {};
    return QStringList{u"Следующие записи уже присутствуют в базе и "_s, u"не были добавлены: "_s, QString()} +
           m_duplicates;
}

BaseLoad::Outcome BaseLoad::failed(const QString &text)
{
    m_message = text;
    return Outcome::Failed;
}

BaseLoad::Outcome BaseLoad::run(const QString &sourceDir, const Progress &progress)
{
    m_message.clear();
    m_duplicates.clear();
    m_loaded = 0;
    if (sourceDir.trimmed().isEmpty())
        return Outcome::NoDirectory;
    const QString dir = QDir::fromNativeSeparators(sourceDir) + u'/';
    const auto sourcePath = [&](const QString &file) {
        return xbase::FileNames::resolve(xbase::FileNames::join(dir, file));
    };
    // Every file is checked before any table is opened, so an incomplete folder is refused without
    // touching the database.
    for (const QString &file : files()) {
        if (!xbase::FileNames::exists(sourcePath(file))) {
            m_message = u"В каталоге "_s + sourceDir + u" отсутствуют необходимые файлы выгрузки"_s;
            return Outcome::MissingFiles;
        }
    }

    // The program's tables and the directory's files, every structure checked before anything is written.
    struct Pair
    {
        QString file;
        DbfTable program;
        DbfTable source;
        std::unique_ptr<RowMapping> mapping;
        QHash<qint64, QList<QByteArray>> rowsOfStay; // dependent files: their rows by the stay they belong to
    };
    std::vector<std::unique_ptr<Pair>> pairs;
    for (const QString &file : files()) {
        auto pair = std::make_unique<Pair>();
        pair->file = file;
        const QString programPath = xbase::FileNames::resolve(xbase::FileNames::join(m_data.dataDir(), file));
        if (const auto opened = pair->program.open(programPath); !opened)
            return failed(xbase::userErrorText(opened.error(), programPath));
        if (const auto opened = pair->source.open(sourcePath(file), xbase::DbfOpenMode::ReadOnly); !opened)
            return failed(xbase::userErrorText(opened.error(), sourcePath(file)));
        // A source without an ID column is refused too, because dependent rows are grouped by it
        // and stays are renumbered from it.
        if (!sameStructure(pair->program, pair->source) || pair->source.fieldIndex(u"ID") < 0) {
            m_message = u"Неверная структура файла "_s + (file == u"stacion.dbf" ? u"Stacion.dbf"_s : file);
            return Outcome::BadStructure;
        }
        pair->mapping = std::make_unique<RowMapping>(pair->program, pair->source);
        pairs.push_back(std::move(pair));
    }
    // The dependent rows, gathered by stay in one pass over each file.
    for (size_t p = 1; p < pairs.size(); ++p) {
        Pair &pair = *pairs[p];
        const DbfField &id = pair.source.fields().at(pair.source.fieldIndex(u"ID"));
        const auto scanned = pair.source.scan([&](qint64, QByteArrayView record) {
            if (record.at(0) != '*')
                pair.rowsOfStay[record.sliced(id.offset, id.width).trimmed().toLongLong()].append(record.toByteArray());
            return true;
        });
        if (!scanned)
            return failed(xbase::userErrorText(scanned.error(), sourcePath(pair.file)));
    }

    Pair &stays = *pairs.front();
    // The stays already present, found by one pass over the program's stay table.
    QSet<QByteArray> present;
    const std::vector<int> programIdentity = identityFields(stays.program);
    // Only live stays give keys, so a stay that was deleted here can be loaded again.
    const auto scannedProgram = stays.program.scan([&](qint64, QByteArrayView record) {
        if (record.at(0) != '*')
            present.insert(identityOf(stays.program, programIdentity, record));
        return true;
    });
    if (!scannedProgram)
        return failed(xbase::userErrorText(scannedProgram.error(), stays.program.fileName()));

    const std::vector<int> sourceIdentity = identityFields(stays.source);
    const int sourceId = stays.source.fieldIndex(u"ID");
    const int nomib = stays.source.fieldIndex(u"NOMIB");
    const int family = stays.source.fieldIndex(u"FAMILY");
    const int dz = stays.program.fieldIndex(u"DZ");
    const int dataZapol = stays.program.fieldIndex(u"DATA_ZAPOL");
    const qint64 total = stays.source.recordCount();
    // Deleted source rows are still reported to progress, so done reaches total even though they
    // are not loaded.
    for (qint64 recno = 1; recno <= total; ++recno) {
        const auto read = stays.source.readRecord(recno);
        if (!read)
            return failed(xbase::userErrorText(read.error(), stays.source.fileName()));
        const DbfRecord &row = read.value();
        if (row.isDeleted()) {
            if (progress)
                progress(recno, total);
            continue;
        }
        const QByteArray identity = identityOf(stays.source, sourceIdentity, QByteArrayView(row.data()));
        // A duplicate adds one report line and takes no new ID. A NOMIB or FAMILY column missing
        // from the file leaves its part of the line empty.
        if (present.contains(identity)) {
            m_duplicates.append(u" -  № и.б. "_s + rightTrimmed(nomib < 0 ? QVariant() : row.value(nomib)) + u"    "_s +
                                (family < 0 ? QString() : row.value(family).toString().trimmed()));
            if (progress)
                progress(recno, total);
            continue;
        }
        // The old ID is the key the dependent rows were grouped under. It is read as a number and
        // truncated to an integer.
        const qint64 oldId = qint64(row.value(sourceId).toDouble());
        const qint64 newId = m_data.nextStayId();
        // Zero means Init.dbf has no counter row, and a negative value is an error described by
        // TData.
        if (newId <= 0)
            return failed(newId == 0 ? u"В Init.dbf нет счетчика номеров карт (строка \"recno\")"_s
                                     : m_data.errorString());

        // The stay and all its rows made first, so that a value that does not fit stops the load before any of them
        // is written.
        std::vector<std::pair<Pair *, DbfRecord>> rows;
        DbfRecord stay;
        QString error;
        if (!stays.mapping->convert(QByteArrayView(row.data()), newId, stay, &error))
            return failed(u"Неверная структура файла Stacion.dbf ("_s + error + u")"_s);
        // When both columns exist, the stay's DZ gets the raw bytes of its DATA_ZAPOL. A failure
        // of this set is ignored.
        if (dz >= 0 && dataZapol >= 0)
            (void)stay.setRawValue(dz, stay.rawValue(dataZapol));
        rows.emplace_back(&stays, stay);
        for (size_t p = 1; p < pairs.size(); ++p) {
            Pair &pair = *pairs[p];
            // Dependent rows follow the stay in file order and file by file. A stay with no rows
            // in a file simply gets none there.
            for (const QByteArray &dependent : pair.rowsOfStay.value(oldId)) {
                DbfRecord converted;
                if (!pair.mapping->convert(QByteArrayView(dependent), newId, converted, &error))
                    return failed(u"Неверная структура файла "_s + pair.file + u" ("_s + error + u")"_s);
                rows.emplace_back(&pair, converted);
            }
        }
        // A write that fails takes back the rows of the stay written before it.
        std::vector<std::pair<Pair *, qint64>> written;
        for (const auto &[pair, record] : rows) {
            const auto appended = pair->program.appendRecord(record);
            if (!appended) {
                // Only the rows already written for this stay are marked deleted. Earlier stays
                // stay in place, and the failure still ends the whole run.
                for (const auto &[undoPair, undoRecno] : written)
                    (void)undoPair->program.deleteRecord(undoRecno);
                return failed(xbase::userErrorText(appended.error(), pair->program.fileName()));
            }
            written.emplace_back(pair, appended.value());
        }
        // Adding the key means a second copy of the same stay later in the source is reported as a
        // duplicate instead of being loaded twice.
        present.insert(identity);
        ++m_loaded;
        if (progress)
            progress(recno, total);
    }
    // Tables are flushed once, after every stay is written. A flush failure returns Failed even
    // though rows were appended.
    for (const auto &pair : pairs) {
        if (const auto flushed = pair->program.flush(); !flushed)
            return failed(xbase::userErrorText(flushed.error(), pair->program.fileName()));
    }
    return Outcome::Done;
}

} // namespace exchange
