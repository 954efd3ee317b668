#include "DbfModule.h"

#include "DialectTranslator.h"
#include "SqlValues.h"

#include <Codepage.h>
#include <DbfCheck.h>
#include <DbfField.h>
#include <DbfTable.h>
#include <XbaseErrorText.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace localsql {

namespace {

using namespace Qt::StringLiterals;
using xbase::DbfKeyRange;
using xbase::DbfTable;

// A tag whose key joins several character fields: an equality on its leading fields is a prefix of its key.
struct JoinedTag
{
    QString name;
    QList<int> fields;
};

struct DbfVtab
{
    sqlite3_vtab base{};
    DbfModule *module = nullptr;
    QString sqlName;
    std::unique_ptr<DbfTable> table;
    TableColumns columns;
    QList<QString> columnTags; // the tag whose key is exactly this field, or empty
    QList<JoinedTag> joinedTags;
    QList<int> offsets;        // of each field in the record bytes
    QString readOnlyReason;    // why writes are refused although the file could be written
    // While a statement writes this table it reads without locks: a record is locked only while it is written,
    // after checking that it still holds the bytes the statement chose it by (kept as a fingerprint), so
    // another user's edit of any other record goes on beside the statement.
    bool writing = false;
    QHash<qint64, size_t> chosen;
    bool fileLockTried = false;
    // Records the current statement has written, over all its attempts: an attempt that meets a record changed
    // by another user ends, and the next one goes on with the records not yet written, so that each record
    // gets the statement's change once.
    QSet<qint64> written;
    quint64 writtenFor = 0; // the statement serial `written` belongs to
    quint64 writes = 0;        // through this table: a lookup built before a write is stale
};

// A statement's own lookup of a table without a serving tag: the hashes of the text fields it compares,
// sorted with their record numbers. Built on the first lookup, kept for the statement's later ones.
struct HashLookup
{
    QList<int> columns;
    std::vector<std::pair<size_t, qint64>> entries;
    qint64 records = -1; // the table's count when built
    quint64 writes = 0;
};

struct DbfCursor
{
    sqlite3_vtab_cursor base{};
    bool useList = false;
    QList<qint64> recnos; // from an index, ascending
    qsizetype listPos = 0;
    qint64 scanRecno = 0;
    qint64 scanEnd = 0;
    qint64 recno = 0; // current record, 0 at the end
    QByteArrayView row; // the current record's bytes, in `block`
    // A scan reads the file in blocks of records rather than one read per record.
    QFile file;
    QByteArray block;
    QByteArray text; // a text value on its way to SQLite
    qint64 blockFirst = 0;
    qint64 blockCount = 0;
    HashLookup lookup;
    QList<std::pair<int, QByteArray>> filters; // a scan's records must hold these field bytes
};

DbfVtab *vtabOf(sqlite3_vtab *v)
{
    return reinterpret_cast<DbfVtab *>(v);
}

DbfCursor *cursorOf(sqlite3_vtab_cursor *c)
{
    return reinterpret_cast<DbfCursor *>(c);
}

void setVtabError(sqlite3_vtab *v, const QString &message)
{
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
}

SqlErrorCode codeOf(xbase::XbaseErrorCode code)
{
    return code == xbase::XbaseErrorCode::BadValue || code == xbase::XbaseErrorCode::DuplicateKey
               ? SqlErrorCode::BadValue
               : SqlErrorCode::Engine;
}

int engineError(DbfVtab *vtab, const xbase::XbaseError &error)
{
    vtab->module->setLastErrorCode(codeOf(error.code));
    setVtabError(&vtab->base, xbase::userErrorText(error, vtab->table->fileName()));
    return SQLITE_ERROR;
}

QString unquoteArgument(const char *arg)
{
    QString text = QString::fromUtf8(arg).trimmed();
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

int xConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **errorOut)
{
    auto *module = static_cast<DbfModule *>(aux);
    if (argc < 4) {
        *errorOut = sqlite3_mprintf("dbf: the table file is missing");
        return SQLITE_ERROR;
    }
    const QString path = unquoteArgument(argv[3]);
    auto table = std::make_unique<DbfTable>();
    // A statement that only reads writes nothing, not even the mend of an append another writer left half done.
    auto status = table->open(path, xbase::DbfOpenMode::Shared, xbase::DbfMending::BeforeFirstWrite);
    if (!status) {
        // A file we may not write can still be read.
        auto readOnly = table->open(path, xbase::DbfOpenMode::ReadOnly);
        if (!readOnly) {
            module->setLastErrorCode(SqlErrorCode::Engine);
            *errorOut = sqlite3_mprintf("%s", xbase::userErrorText(status.error(), path).toUtf8().constData());
            return SQLITE_ERROR;
        }
    }

    // Clipper indexes beside the table are kept current by our writes too.
    QString readOnlyReason;
    for (const QString &ntx : xbase::DbfCheck::companionNtxFiles(table->fileName())) {
        auto attached = table->attachNtx(ntx);
        if (!attached && table->openMode() != xbase::DbfOpenMode::ReadOnly) {
            // Readable without it, but a write would leave the index behind.
            readOnlyReason = attached.errorString();
            table->close();
            if (auto reopened = table->open(path, xbase::DbfOpenMode::ReadOnly); !reopened) {
                module->setLastErrorCode(SqlErrorCode::Engine);
                *errorOut = sqlite3_mprintf("%s", reopened.errorString().toUtf8().constData());
                return SQLITE_ERROR;
            }
            break;
        }
    }

    auto vtab = std::make_unique<DbfVtab>();
    vtab->module = module;
    vtab->readOnlyReason = readOnlyReason;
    vtab->sqlName = QString::fromUtf8(argv[2]);
    for (const xbase::DbfField &field : table->fields()) {
        vtab->columns.append(TableColumn{field.name, field.type, field.width, field.decimals});
        vtab->offsets.append(field.offset);
    }
    vtab->columnTags.resize(vtab->columns.size());
    for (const xbase::DbfTagInfo &tag : table->tags()) {
        if (tag.descending)
            continue;
        JoinedTag joined{tag.name, {}};
        for (const QString &part : tag.expression.split(u'+')) {
            const int index = table->fieldIndex(part.trimmed());
            if (index < 0) {
                joined.fields.clear();
                break;
            }
            joined.fields.append(index);
        }
        if (joined.fields.size() == 1 && vtab->columnTags[joined.fields[0]].isEmpty())
            vtab->columnTags[joined.fields[0]] = tag.name;
        else if (joined.fields.size() > 1)
            vtab->joinedTags.append(joined);
    }
    const int rc = sqlite3_declare_vtab(db, SqlValues::tableDeclaration(vtab->columns).constData());
    if (rc != SQLITE_OK) {
        *errorOut = sqlite3_mprintf("dbf: %s", sqlite3_errmsg(db));
        return rc;
    }
    vtab->table = std::move(table);
    module->registerTable(vtab->sqlName, vtab->columns);
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab *v)
{
    DbfVtab *vtab = vtabOf(v);
    vtab->module->unregisterTable(vtab->sqlName);
    delete vtab;
    return SQLITE_OK;
}

// The usable "field = value" constraint (plain byte comparison) on a column, or -1.
int equalityOn(sqlite3_index_info *info, int column)
{
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.usable && c.iColumn == column && c.op == SQLITE_INDEX_CONSTRAINT_EQ
            && qstrcmp(sqlite3_vtab_collation(info, i), "BINARY") == 0)
            return i;
    }
    return -1;
}

// The joined tag whose longest run of leading fields the equalities cover, as (tag, constraints).
std::pair<int, QList<int>> bestJoinedTag(DbfVtab *vtab, sqlite3_index_info *info)
{
    std::pair<int, QList<int>> best{-1, {}};
    for (int t = 0; t < vtab->joinedTags.size(); ++t) {
        QList<int> constraints;
        for (const int field : std::as_const(vtab->joinedTags[t].fields)) {
            const int constraint = equalityOn(info, field);
            if (constraint < 0)
                break;
            constraints.append(constraint);
        }
        if (constraints.size() > best.second.size())
            best = {t, constraints};
    }
    return best;
}

// idxNum: 0 = scan, a negative n = the joined tag -n - 1 with one equality per leading field, else 1 + the
// column answered by its tag. idxStr: one letter per argument: E equal, I IN list, G >, g >=, L <, l <=.
int xBestIndex(sqlite3_vtab *v, sqlite3_index_info *info)
{
    DbfVtab *vtab = vtabOf(v);
    const double records = double(std::max<qint64>(vtab->table->recordCount(), 1));
    const auto [joinedTag, joinedConstraints] = bestJoinedTag(vtab, info);
    int bestColumn = -1;
    bool bestIsEqual = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0 || c.iColumn >= vtab->columnTags.size() || vtab->columnTags[c.iColumn].isEmpty())
            continue;
        // A tag orders text by its bytes: "= 'k07' collate nocase" must also find "K07".
        if (vtab->columns[c.iColumn].type == 'C' && qstrcmp(sqlite3_vtab_collation(info, i), "BINARY") != 0)
            continue;
        const bool equal = c.op == SQLITE_INDEX_CONSTRAINT_EQ;
        const bool range = c.op == SQLITE_INDEX_CONSTRAINT_GT || c.op == SQLITE_INDEX_CONSTRAINT_GE
                           || c.op == SQLITE_INDEX_CONSTRAINT_LT || c.op == SQLITE_INDEX_CONSTRAINT_LE;
        if (!equal && !range)
            continue;
        if (bestColumn < 0 || (equal && !bestIsEqual)) {
            bestColumn = c.iColumn;
            bestIsEqual = equal;
        }
    }
    // Two fields of a joined key narrow more than one field's own tag; one leading field serves only without it.
    if (joinedTag >= 0 && (joinedConstraints.size() > 1 || bestColumn < 0 || !bestIsEqual)) {
        for (int k = 0; k < joinedConstraints.size(); ++k) {
            info->aConstraintUsage[joinedConstraints[k]].argvIndex = k + 1;
            info->aConstraintUsage[joinedConstraints[k]].omit = 0; // the key holds the fields blank-padded
        }
        info->idxNum = -joinedTag - 1;
        info->idxStr = sqlite3_mprintf("%s", QByteArray(joinedConstraints.size(), 'E').constData());
        info->needToFreeIdxStr = 1;
        const double rows = std::max(1.0, std::log2(records) / joinedConstraints.size());
        info->estimatedCost = rows + std::log2(records + 1);
        info->estimatedRows = sqlite3_int64(rows);
        return SQLITE_OK;
    }
    if (bestColumn < 0 || !bestIsEqual) {
        // Equalities of text fields, with another table's fields (`constants` false) or with constants, passed
        // to xFilter as "H" or "F" and the field numbers.
        auto textEqualities = [&](bool constants) {
            QByteArray columns;
            int argument = 0;
            for (int i = 0; i < info->nConstraint; ++i) {
                const auto &c = info->aConstraint[i];
                sqlite3_value *constant = nullptr;
                if (c.iColumn < 0 || equalityOn(info, c.iColumn) != i || vtab->columns[c.iColumn].type != 'C'
                    || (sqlite3_vtab_rhs_value(info, i, &constant) == SQLITE_OK) != constants)
                    continue;
                columns.append(columns.isEmpty() ? (constants ? "F" : "H") : ",").append(QByteArray::number(c.iColumn));
                info->aConstraintUsage[i].argvIndex = ++argument;
                info->aConstraintUsage[i].omit = 0; // both only narrow the records
            }
            if (argument > 0) {
                info->idxNum = 0;
                info->idxStr = sqlite3_mprintf("%s", columns.constData());
                info->needToFreeIdxStr = 1;
            }
            return argument > 0;
        };
        // Without a tag each outer row would scan this table again: a hash serves the statement instead.
        if (textEqualities(false)) {
            info->estimatedCost = 2 * std::log2(records + 1);
            info->estimatedRows = 1;
            return SQLITE_OK;
        }
        // A scan that compares the field's stored bytes skips most records before they are decoded.
        if (bestColumn < 0 && textEqualities(true)) {
            info->estimatedCost = records;
            info->estimatedRows = sqlite3_int64(std::max(1.0, records / 10));
            return SQLITE_OK;
        }
    }
    if (bestColumn < 0) {
        info->idxNum = 0;
        info->estimatedCost = records;
        info->estimatedRows = sqlite3_int64(records);
        return SQLITE_OK;
    }

    QByteArray plan;
    int argument = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.iColumn != bestColumn)
            continue;
        char letter = 0;
        if (bestIsEqual) {
            if (c.op != SQLITE_INDEX_CONSTRAINT_EQ || !plan.isEmpty())
                continue;
            letter = sqlite3_vtab_in(info, i, -1) ? 'I' : 'E';
            if (letter == 'I')
                sqlite3_vtab_in(info, i, 1);
        } else {
            switch (c.op) {
            case SQLITE_INDEX_CONSTRAINT_GT: letter = 'G'; break;
            case SQLITE_INDEX_CONSTRAINT_GE: letter = 'g'; break;
            case SQLITE_INDEX_CONSTRAINT_LT: letter = 'L'; break;
            case SQLITE_INDEX_CONSTRAINT_LE: letter = 'l'; break;
            default: continue;
            }
        }
        plan.append(letter);
        info->aConstraintUsage[i].argvIndex = ++argument;
        info->aConstraintUsage[i].omit = 0; // SQLite checks again: the tag only narrows the records
    }
    info->idxNum = bestColumn + 1;
    info->idxStr = sqlite3_mprintf("%s", plan.constData());
    info->needToFreeIdxStr = 1;
    const double rows = bestIsEqual ? std::max(1.0, std::log2(records)) : records / 4;
    info->estimatedCost = rows + std::log2(records + 1);
    info->estimatedRows = sqlite3_int64(rows);
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    *out = &(new DbfCursor)->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor *c)
{
    delete cursorOf(c);
    return SQLITE_OK;
}

// The key to look up in a tag for a value SQLite compares with the field; nullopt when the
// comparison cannot be answered by the tag (the caller then scans).
std::optional<QVariant> keyFor(const TableColumn &column, sqlite3_value *value, bool forRange)
{
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL)
        return std::nullopt;
    switch (column.type) {
    case 'N':
    case 'F': {
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
            return QVariant(sqlite3_value_double(value));
        bool ok = false;
        const double number = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)))
                                  .trimmed()
                                  .toDouble(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    case 'D':
        if (storage != SQLITE_INTEGER)
            return std::nullopt;
        return QVariant(DialectTranslator::dateFromDayNumber(sqlite3_value_int64(value)));
    case 'C': {
        if (storage != SQLITE_TEXT)
            return std::nullopt;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                               sqlite3_value_bytes(value));
        // Text orders by code points, the tag by cp866 bytes: both agree on ASCII bounds only.
        if (forRange) {
            for (QChar ch : text) {
                if (ch.unicode() >= 0x80 || ch.unicode() < 0x20)
                    return std::nullopt;
            }
        }
        return QVariant(text);
    }
    default:
        return std::nullopt;
    }
}

constexpr qint64 kBlockBytes = 256 * 1024;
constexpr qint64 kListBlockRecords = 16; // records looked up through a tag often sit close together

// Points the cursor's row at the record's bytes in its block, read ahead from the file when the record is not
// in it, or through the engine when the file cannot be read directly. The block's buffer is reused, so a row
// costs no copy. Records beyond the header's count are never read, so a half-written append stays invisible.
xbase::XbaseStatus readScanned(DbfVtab *vtab, DbfCursor *cursor, qint64 recno)
{
    const DbfTable &table = *vtab->table;
    const xbase::DbfHeader header = table.header();
    const qint64 length = header.recordLength;
    auto throughEngine = [&]() -> xbase::XbaseStatus {
        auto record = table.readRecord(recno);
        if (!record)
            return record.error();
        cursor->block = record.value().data();
        cursor->blockFirst = recno;
        cursor->blockCount = cursor->block.size() == length ? 1 : 0;
        cursor->row = QByteArrayView(cursor->block);
        return {};
    };
    if (recno < cursor->blockFirst || recno >= cursor->blockFirst + cursor->blockCount) {
        if (!cursor->file.isOpen()) {
            cursor->file.setFileName(table.fileName());
            if (!cursor->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return throughEngine();
        }
        const qint64 last = cursor->useList ? cursor->recnos.last() : cursor->scanEnd;
        const qint64 perBlock = cursor->useList ? kListBlockRecords : std::max<qint64>(1, kBlockBytes / std::max<qint64>(length, 1));
        const qint64 count = std::min(perBlock, last - recno + 1);
        cursor->blockFirst = recno;
        cursor->blockCount = 0;
        if (!cursor->file.seek(header.headerLength + (recno - 1) * length))
            return throughEngine();
        cursor->block.resize(count * length);
        const qint64 got = cursor->file.read(cursor->block.data(), count * length);
        cursor->blockCount = std::max<qint64>(got, 0) / length;
        if (cursor->blockCount == 0)
            return throughEngine();
    }
    cursor->row = QByteArrayView(cursor->block).sliced((recno - cursor->blockFirst) * length, length);
    return {};
}

bool passesFilters(const DbfVtab *vtab, const DbfCursor *cursor)
{
    for (const auto &[column, bytes] : cursor->filters) {
        if (xbase::withoutTrailingPadding(cursor->row.sliced(vtab->offsets[column], vtab->columns[column].width)) != bytes)
            return false;
    }
    return true;
}

size_t fingerprint(QByteArrayView record)
{
    return qHash(record, 0);
}

// Locks a record for one write and releases it when the write is done.
class RecordWriteLock
{
public:
    RecordWriteLock(DbfTable &table, qint64 recno) : m_table(table), m_recno(recno) {}
    ~RecordWriteLock()
    {
        if (m_held)
            m_table.unlockRecord(m_recno);
    }
    RecordWriteLock(const RecordWriteLock &) = delete;
    RecordWriteLock &operator=(const RecordWriteLock &) = delete;

    xbase::XbaseStatus acquire()
    {
        if (m_table.holdsRecordLock(m_recno))
            return {};
        auto locked = m_table.lockRecord(m_recno);
        m_held = locked.ok();
        return locked;
    }

private:
    DbfTable &m_table;
    qint64 m_recno;
    bool m_held = false;
};

// A statement that changes more records than this takes the table's file lock for them all instead of one lock
// a record (other writers meet it as they meet a locked record); when another user holds a record, it goes on
// record by record.
constexpr qsizetype kManyRecords = 1000;
constexpr int kFileLockWaitMs = 300;

int changedUnderStatement(DbfVtab *vtab, qint64 recno)
{
    vtab->module->setLastErrorCode(SqlErrorCode::Engine);
    vtab->module->noteRecordChangedUnderStatement();
    setVtabError(&vtab->base, QStringLiteral("Запись %1 таблицы %2 изменена другим пользователем во время "
                                             "выполнения команды; запись не изменена")
                                  .arg(recno)
                                  .arg(QDir::toNativeSeparators(vtab->table->fileName())));
    return SQLITE_ERROR;
}

// Under the file lock nobody else changes a record: every chosen one is checked at once, in one pass over the
// file, before the first is written.
int lockFileForManyRecords(DbfVtab *vtab)
{
    if (vtab->fileLockTried || vtab->chosen.size() < kManyRecords)
        return SQLITE_OK;
    vtab->fileLockTried = true;
    DbfTable &table = *vtab->table;
    if (!table.lockFile(kFileLockWaitMs))
        return SQLITE_OK;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = 0;
    for (auto it = vtab->chosen.cbegin(); it != vtab->chosen.cend(); ++it) {
        first = std::min(first, it.key());
        last = std::max(last, it.key());
    }
    qint64 changed = 0;
    const auto scanned = table.scan(
        [&](qint64 recno, QByteArrayView record) {
            const auto seen = vtab->chosen.constFind(recno);
            if (seen != vtab->chosen.cend() && fingerprint(record) != *seen)
                changed = recno;
            return changed == 0;
        },
        first, last);
    if (!scanned)
        return engineError(vtab, scanned.error());
    return changed ? changedUnderStatement(vtab, changed) : SQLITE_OK;
}

// Takes the record's lock for its write and reads the record under it: as the file holds it, provided that is
// what the statement read when it chose the record.
int lockForWrite(DbfVtab *vtab, qint64 recno, RecordWriteLock &lock, xbase::DbfRecord *record)
{
    if (const int rc = lockFileForManyRecords(vtab); rc != SQLITE_OK)
        return rc;
    if (auto locked = lock.acquire(); !locked)
        return engineError(vtab, locked.error());
    auto now = vtab->table->readRecord(recno);
    if (!now)
        return engineError(vtab, now.error());
    const auto seen = vtab->chosen.constFind(recno);
    if (seen != vtab->chosen.cend() && fingerprint(now.value().data()) != *seen)
        return changedUnderStatement(vtab, recno);
    *record = std::move(now).value();
    return SQLITE_OK;
}

QSet<qint64> &writtenByStatement(DbfVtab *vtab)
{
    if (vtab->writtenFor != vtab->module->statementSerial()) {
        vtab->written.clear();
        vtab->writtenFor = vtab->module->statementSerial();
    }
    return vtab->written;
}

void endWriting(DbfVtab *vtab)
{
    vtab->table->unlockFile();
    vtab->fileLockTried = false;
    vtab->chosen.clear();
    vtab->writing = false;
}

int xBegin(sqlite3_vtab *v)
{
    DbfVtab *vtab = vtabOf(v);
    if (!vtab->readOnlyReason.isEmpty()) {
        vtab->module->setLastErrorCode(SqlErrorCode::Engine);
        setVtabError(v, vtab->readOnlyReason);
        return SQLITE_ERROR;
    }
    vtab->writing = true;
    return SQLITE_OK;
}

int xSync(sqlite3_vtab *)
{
    return SQLITE_OK;
}

int xEndWriting(sqlite3_vtab *v)
{
    endWriting(vtabOf(v));
    return SQLITE_OK;
}

bool loadCurrent(DbfVtab *vtab, DbfCursor *cursor, int *rc)
{
    // Moves to the first live record at or after the cursor's position.
    for (;;) {
        qint64 recno = 0;
        if (cursor->useList) {
            if (cursor->listPos >= cursor->recnos.size())
                break;
            recno = cursor->recnos[cursor->listPos];
        } else {
            if (cursor->scanRecno > cursor->scanEnd)
                break;
            recno = cursor->scanRecno;
        }
        const xbase::XbaseStatus read = readScanned(vtab, cursor, recno);
        vtab->module->countRecordRead();
        if (!read) {
            *rc = engineError(vtab, read.error());
            return false;
        }
        const bool deleted = cursor->row.front() == '*';
        if (!deleted && passesFilters(vtab, cursor)) {
            cursor->recno = recno;
            return true;
        }
        if (cursor->useList)
            ++cursor->listPos;
        else
            ++cursor->scanRecno;
    }
    cursor->recno = 0;
    return true;
}

// In a long IN list (the export's identifiers run to thousands), keys closer than the gap share one range
// lookup: a lookup costs more than reading the few records between them, which SQLite then tells apart by
// the list itself. A short list looks up each key and reads only its records.
constexpr qsizetype kLongKeyList = 32;
constexpr double kKeyRunGap = 8;

// The lookups for the numeric keys of an IN list: runs of near keys as ranges, lone keys as equalities.
QList<DbfKeyRange> keyRuns(QList<double> keys)
{
    std::sort(keys.begin(), keys.end());
    const double gap = keys.size() >= kLongKeyList ? kKeyRunGap : 0;
    QList<DbfKeyRange> runs;
    for (qsizetype i = 0; i < keys.size();) {
        qsizetype last = i;
        while (last + 1 < keys.size() && keys[last + 1] - keys[last] <= gap)
            ++last;
        runs.append(last == i ? DbfKeyRange::equal(keys[i]) : DbfKeyRange::between(keys[i], keys[last]));
        i = last + 1;
    }
    return runs;
}

// Records whose joined key starts with the given values, each blank-padded to its field's width; nullopt
// when the values cannot be looked up (a number for a text field…) and the caller scans instead.
std::optional<QList<qint64>> joinedTagRecords(DbfVtab *vtab, const JoinedTag &tag, int argc, sqlite3_value **argv)
{
    QString key;
    for (int k = 0; k < argc && k < tag.fields.size(); ++k) {
        const int storage = sqlite3_value_type(argv[k]);
        if (storage == SQLITE_NULL)
            return QList<qint64>(); // equal to nothing
        if (storage != SQLITE_TEXT)
            return std::nullopt;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[k])),
                                               sqlite3_value_bytes(argv[k]));
        const int width = vtab->columns[tag.fields[k]].width;
        if (text.size() > width)
            return QList<qint64>(); // a field shows at most its width
        key += text.leftJustified(width, u' ');
    }
    auto records = vtab->table->tagRecords(tag.name, argc < tag.fields.size() ? DbfKeyRange::startingWith(key)
                                                                              : DbfKeyRange::equal(key));
    if (!records)
        return std::nullopt;
    QList<qint64> found = std::move(records).value();
    std::sort(found.begin(), found.end());
    return found;
}

size_t textHash(QByteArrayView bytes, size_t hash)
{
    return hash * 1000003u ^ qHash(bytes, 0);
}

// (Re)builds the cursor's lookup when the table changed since.
bool buildLookup(DbfVtab *vtab, DbfCursor *cursor, const QList<int> &columns, int *rc)
{
    HashLookup &lookup = cursor->lookup;
    const qint64 records = vtab->table->recordCount();
    if (lookup.records == records && lookup.writes == vtab->writes)
        return true;
    lookup.records = records;
    lookup.writes = vtab->writes;
    lookup.entries.clear();
    lookup.entries.reserve(size_t(records));
    const auto scanned = vtab->table->scan([&](qint64 recno, QByteArrayView record) {
        vtab->module->countRecordRead();
        if (record.front() == '*')
            return true;
        size_t hash = 0;
        for (const int column : columns)
            hash = textHash(xbase::withoutTrailingPadding(record.sliced(vtab->offsets[column], vtab->columns[column].width)),
                            hash);
        lookup.entries.emplace_back(hash, recno);
        return true;
    });
    if (!scanned) {
        lookup.columns.clear();
        *rc = engineError(vtab, scanned.error());
        return false;
    }
    std::sort(lookup.entries.begin(), lookup.entries.end());
    return true;
}

// The stored bytes (trailing padding aside) of a text field equal to an SQL value; NoText leaves the comparison
// to SQLite, Nothing means no field can equal it (NULL, or a character code page 866 lacks).
enum class FieldText { Bytes, NoText, Nothing };
FieldText fieldTextOf(sqlite3_value *value, QByteArray *bytes)
{
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL)
        return FieldText::Nothing;
    if (storage != SQLITE_TEXT)
        return FieldText::NoText;
    bool lossless = true;
    *bytes = xbase::Codepage::encode(
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)), sqlite3_value_bytes(value)),
        xbase::Codepage::Cp866, &lossless);
    return lossless ? FieldText::Bytes : FieldText::Nothing;
}

QList<int> columnsOf(const char *idxStr)
{
    QList<int> columns;
    for (const QByteArray &number : QByteArray(idxStr + 1).split(','))
        columns.append(number.toInt());
    return columns;
}

// Candidates for the text values in the lookup, ascending; nullopt when a value is no text and the caller
// scans instead.
std::optional<QList<qint64>> lookedUp(DbfVtab *vtab, DbfCursor *cursor, const char *idxStr, int argc,
                                      sqlite3_value **argv, int *rc)
{
    const QList<int> columns = columnsOf(idxStr);
    if (cursor->lookup.columns != columns) {
        // The first pass scans: a statement that looks up only once never pays for the hash.
        cursor->lookup = HashLookup{columns, {}, -1, 0};
        return std::nullopt;
    }
    size_t hash = 0;
    for (int k = 0; k < argc && k < columns.size(); ++k) {
        QByteArray bytes;
        switch (fieldTextOf(argv[k], &bytes)) {
        case FieldText::Nothing: return QList<qint64>();
        case FieldText::NoText: return std::nullopt;
        case FieldText::Bytes: break;
        }
        hash = textHash(bytes, hash);
    }
    if (!buildLookup(vtab, cursor, columns, rc))
        return QList<qint64>();
    const auto &entries = cursor->lookup.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<size_t, qint64>(hash, 0));
    QList<qint64> found;
    for (; it != entries.end() && it->first == hash; ++it)
        found.append(it->second);
    return found;
}

int xFilter(sqlite3_vtab_cursor *c, int idxNum, const char *idxStr, int argc, sqlite3_value **argv)
{
    DbfCursor *cursor = cursorOf(c);
    DbfVtab *vtab = vtabOf(c->pVtab);
    if (auto refreshed = vtab->table->refresh(); !refreshed)
        return engineError(vtab, refreshed.error());
    cursor->useList = false;
    cursor->recnos.clear();
    cursor->listPos = 0;
    cursor->scanRecno = 1;
    // Records past the header's count belong to an append not finished yet (or cut short): not visible yet.
    cursor->scanEnd = std::min(vtab->table->recordCount(), qint64(vtab->table->header().recordCount));
    cursor->blockFirst = 0;
    cursor->blockCount = 0; // a new pass re-reads: the file may have changed

    cursor->filters.clear();
    if (idxNum == 0 && idxStr && idxStr[0] == 'F') {
        const QList<int> columns = columnsOf(idxStr);
        for (int k = 0; k < argc && k < columns.size(); ++k) {
            QByteArray bytes;
            const FieldText text = fieldTextOf(argv[k], &bytes);
            if (text == FieldText::Nothing) {
                cursor->useList = true; // equal to no record
                cursor->recno = 0;
                return SQLITE_OK;
            }
            if (text == FieldText::Bytes)
                cursor->filters.append({columns[k], bytes});
        }
    } else if (idxNum == 0 && idxStr && idxStr[0] == 'H') {
        int rc = SQLITE_OK;
        if (const auto records = lookedUp(vtab, cursor, idxStr, argc, argv, &rc)) {
            if (rc != SQLITE_OK)
                return rc;
            cursor->recnos = *records;
            cursor->useList = true;
        }
    } else if (idxNum < 0) {
        if (const auto records = joinedTagRecords(vtab, vtab->joinedTags[-idxNum - 1], argc, argv)) {
            cursor->recnos = *records;
            cursor->useList = true;
        }
    } else if (idxNum > 0 && idxStr) {
        const int column = idxNum - 1;
        const TableColumn &field = vtab->columns[column];
        const QString &tag = vtab->columnTags[column];
        QList<qint64> found;
        bool usable = true;
        auto collect = [&](const DbfKeyRange &range) {
            auto records = vtab->table->tagRecords(tag, range);
            if (!records) {
                usable = false;
                return;
            }
            found.append(records.value());
        };
        const char first = argc > 0 ? idxStr[0] : 0;
        if (first == 'E' || first == 'I') {
            QList<QVariant> keys;
            auto addKey = [&](sqlite3_value *value) {
                // No key (NULL, or text that is no number for a numeric field): nothing can be equal.
                if (const auto key = keyFor(field, value, false))
                    keys.append(*key);
            };
            if (first == 'I') {
                sqlite3_value *value = nullptr;
                for (int rc = sqlite3_vtab_in_first(argv[0], &value); rc == SQLITE_OK && value;
                     rc = sqlite3_vtab_in_next(argv[0], &value))
                    addKey(value);
            } else {
                addKey(argv[0]);
            }
            if (field.type == 'N' || field.type == 'F') {
                QList<double> numbers;
                for (const QVariant &key : keys)
                    numbers.append(key.toDouble());
                for (const DbfKeyRange &range : keyRuns(std::move(numbers)))
                    collect(range);
            } else {
                for (const QVariant &key : keys)
                    collect(DbfKeyRange::equal(key));
            }
        } else {
            DbfKeyRange range;
            for (int i = 0; i < argc && usable; ++i) {
                if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
                    // Comparing with NULL holds for no record.
                    cursor->useList = true;
                    cursor->recno = 0;
                    return SQLITE_OK;
                }
                const auto key = keyFor(field, argv[i], true);
                if (!key) {
                    usable = false;
                    break;
                }
                const char op = idxStr[i];
                if ((op == 'G' || op == 'g') && range.low.isNull()) {
                    range.low = *key;
                    range.lowInclusive = op == 'g';
                } else if ((op == 'L' || op == 'l') && range.high.isNull()) {
                    range.high = *key;
                    range.highInclusive = op == 'l';
                }
            }
            if (usable)
                collect(range);
        }
        if (usable) {
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            cursor->recnos = found;
            cursor->useList = true;
        }
    }
    if (cursor->useList)
        cursor->recnos.removeIf([&](qint64 recno) { return recno > cursor->scanEnd; });
    int rc = SQLITE_OK;
    loadCurrent(vtab, cursor, &rc);
    return rc;
}

int xNext(sqlite3_vtab_cursor *c)
{
    DbfCursor *cursor = cursorOf(c);
    if (cursor->useList)
        ++cursor->listPos;
    else
        ++cursor->scanRecno;
    int rc = SQLITE_OK;
    loadCurrent(vtabOf(c->pVtab), cursor, &rc);
    return rc;
}

int xEof(sqlite3_vtab_cursor *c)
{
    return cursorOf(c)->recno == 0;
}

// A D field's "YYYYMMDD" straight to its day number: general date parsing costs more than the scan.
std::optional<qint64> dayNumberOf(QByteArrayView raw)
{
    if (raw.size() != 8)
        return std::nullopt;
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        if (raw[i] < '0' || raw[i] > '9')
            return std::nullopt;
        digits[i] = raw[i] - '0';
    }
    const QDate date(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5],
                     digits[6] * 10 + digits[7]);
    if (!date.isValid())
        return std::nullopt;
    return DialectTranslator::dayNumber(date);
}

// The UTF-8 bytes of each cp866 byte, from the engine's own table.
struct Utf8Of866
{
    char bytes[256][4]{};
    int length[256]{};
    Utf8Of866()
    {
        for (int b = 0; b < 256; ++b) {
            const QByteArray utf8 = QString(QChar(xbase::Codepage::toUnicode(uchar(b)))).toUtf8();
            length[b] = int(std::min<qsizetype>(utf8.size(), 4));
            std::copy_n(utf8.constData(), length[b], bytes[b]);
        }
    }
};

// A C field as the engine decodes it (trailing blanks and NULs dropped), straight to UTF-8.
void resultText(sqlite3_context *context, QByteArrayView raw, QByteArray *buffer)
{
    static const Utf8Of866 table;
    const QByteArrayView text = xbase::withoutTrailingPadding(raw);
    buffer->resize(text.size() * 3);
    char *out = buffer->data();
    for (const char byte : text) {
        const uchar b = uchar(byte);
        out = std::copy_n(table.bytes[b], table.length[b], out);
    }
    sqlite3_result_text(context, buffer->constData(), int(out - buffer->constData()), SQLITE_TRANSIENT);
}

// An N field holding a whole number (or blank), as the engine decodes it: a real for a field of ten digits
// or more, else an integer. False for anything else (a fraction, a bad value), left to the engine.
bool resultWholeNumber(sqlite3_context *context, const TableColumn &column, QByteArrayView raw)
{
    QByteArrayView text = xbase::trimmedFieldBytes(raw);
    if (text.isEmpty()) {
        sqlite3_result_null(context);
        return true;
    }
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+')
        text = text.sliced(1);
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (negative && number == 0)
        return false; // -0: the engine's own reading keeps the sign of a real
    if (negative)
        number = -number;
    if (column.type == 'F' || column.decimals > 0 || column.width >= 10)
        sqlite3_result_double(context, double(number));
    else
        sqlite3_result_int64(context, number);
    return true;
}

int xColumn(sqlite3_vtab_cursor *c, sqlite3_context *context, int column)
{
    // An UPDATE asks for the old values only of the columns it does not set; the others stay as stored.
    if (sqlite3_vtab_nochange(context))
        return SQLITE_OK;
    DbfCursor *cursor = cursorOf(c);
    DbfVtab *vtab = vtabOf(c->pVtab);
    const TableColumn &field = vtab->columns[column];
    // The common values straight from the record bytes: decoding through QVariant costs more than the scan.
    const QByteArrayView data = cursor->row;
    const int offset = vtab->offsets[column];
    if (offset > 0 && offset + field.width <= data.size()) {
        const QByteArrayView raw = data.sliced(offset, field.width);
        switch (field.type) {
        case 'C':
            resultText(context, raw, &cursor->text);
            return SQLITE_OK;
        case 'N':
        case 'F':
            if (resultWholeNumber(context, field, raw))
                return SQLITE_OK;
            break;
        case 'D':
            if (const auto day = dayNumberOf(raw)) {
                sqlite3_result_int64(context, *day);
                return SQLITE_OK;
            }
            break;
        default:
            break;
        }
    }
    const xbase::DbfRecord record(vtab->table->fields(), data.toByteArray(), cursor->recno);
    const xbase::XbaseResult<QVariant> value = record.checkedValue(column);
    // A number or a date that cannot be read is no null: "is null" or "< 1" would pick the record (a delete
    // takes it), and a period would silently leave it out.
    if (!value && (field.type == 'N' || field.type == 'F' || field.type == 'D'))
        return engineError(vtab, xbase::xbaseError(value.code(), u"%1: record %2: %3"_s.arg(
                                                                     QDir::toNativeSeparators(vtab->table->fileName()))
                                                                     .arg(cursor->recno)
                                                                     .arg(value.errorString())));
    SqlValues::setResult(context, value ? value.value() : record.value(column), field.type);
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor *c, sqlite3_int64 *rowid)
{
    DbfCursor *cursor = cursorOf(c);
    DbfVtab *vtab = vtabOf(c->pVtab);
    // A writing statement asks for the record number of each record it has chosen to change, after its
    // condition held: what the record held then is what its write is checked against.
    if (vtab->writing && cursor->recno > 0 && !vtab->chosen.contains(cursor->recno))
        vtab->chosen.insert(cursor->recno, fingerprint(cursor->row));
    *rowid = cursor->recno;
    return SQLITE_OK;
}

// Sets the given values on `record`; nothing is written when one does not fit.
int assignValues(DbfVtab *vtab, xbase::DbfRecord *record, int count, sqlite3_value **values)
{
    for (int i = 0; i < count && i < vtab->columns.size(); ++i) {
        if (sqlite3_value_nochange(values[i]))
            continue;
        SqlError error;
        const QVariant value = SqlValues::toField(values[i], vtab->columns[i], &error);
        if (error.isError()) {
            vtab->module->setLastErrorCode(error.code);
            setVtabError(&vtab->base, error.message);
            return SQLITE_ERROR;
        }
        if (auto status = record->setValue(i, value); !status)
            return engineError(vtab, status.error());
    }
    return SQLITE_OK;
}

int xUpdate(sqlite3_vtab *v, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    DbfVtab *vtab = vtabOf(v);
    DbfTable &table = *vtab->table;
    if (argc == 1) {
        const qint64 recno = sqlite3_value_int64(argv[0]);
        QSet<qint64> &written = writtenByStatement(vtab);
        if (written.contains(recno))
            return SQLITE_OK;
        RecordWriteLock lock(table, recno);
        xbase::DbfRecord record;
        if (const int rc = lockForWrite(vtab, recno, lock, &record); rc != SQLITE_OK)
            return rc;
        const auto status = table.deleteRecord(recno);
        if (!status)
            return engineError(vtab, status.error());
        written.insert(recno);
        vtab->module->countRecordWritten();
        ++vtab->writes;
        return SQLITE_OK;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        xbase::DbfRecord record = table.newRecord();
        if (const int rc = assignValues(vtab, &record, argc - 2, argv + 2); rc != SQLITE_OK)
            return rc;
        const auto appended = table.appendRecord(record);
        if (!appended)
            return engineError(vtab, appended.error());
        vtab->module->countRecordWritten();
        ++vtab->writes;
        *rowid = appended.value();
        return SQLITE_OK;
    }
    const qint64 recno = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_int64(argv[1]) != recno) {
        setVtabError(v, QStringLiteral("Номер записи изменить нельзя"));
        return SQLITE_ERROR;
    }
    QSet<qint64> &written = writtenByStatement(vtab);
    if (written.contains(recno))
        return SQLITE_OK;
    RecordWriteLock lock(table, recno);
    xbase::DbfRecord record;
    if (const int rc = lockForWrite(vtab, recno, lock, &record); rc != SQLITE_OK)
        return rc;
    if (const int rc = assignValues(vtab, &record, argc - 2, argv + 2); rc != SQLITE_OK)
        return rc;
    const auto status = table.writeRecord(recno, record);
    if (!status)
        return engineError(vtab, status.error());
    written.insert(recno);
    vtab->module->countRecordWritten();
    return SQLITE_OK;
}

int xRename(sqlite3_vtab *, const char *)
{
    return SQLITE_ERROR;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = xConnect;
    m.xConnect = xConnect;
    m.xBestIndex = xBestIndex;
    m.xDisconnect = xDisconnect;
    m.xDestroy = xDisconnect;
    m.xOpen = xOpen;
    m.xClose = xClose;
    m.xFilter = xFilter;
    m.xNext = xNext;
    m.xEof = xEof;
    m.xColumn = xColumn;
    m.xRowid = xRowid;
    m.xUpdate = xUpdate;
    m.xRename = xRename;
    m.xBegin = xBegin;
    m.xSync = xSync;
    m.xCommit = xEndWriting;
    m.xRollback = xEndWriting;
    return m;
}

const sqlite3_module dbfModule = makeModule();

} // namespace

DbfModule::DbfModule(sqlite3 *db)
{
    m_status = sqlite3_create_module_v2(db, "dbf", &dbfModule, this, nullptr);
}

DbfModule::~DbfModule() = default;

} // namespace localsql
