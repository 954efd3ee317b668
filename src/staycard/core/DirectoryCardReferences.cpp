/*
 * Answers the card check's three lookups from files: duplicate stays from the stay table, NOZOLOG
 * from MES and document templates from F_DOCS. Duplicates are counted by running
 * duplicateStatement per card, or, once indexStoredStays has succeeded, from an in-memory map
 * keyed as duplicateKey builds it. MES and F_DOCS answers, found or not, are cached per code or
 * kind. A failed query sets m_error and is not cached.
 */
#include "DirectoryCardReferences.h"

#include "DbfTable.h"
#include "FileNames.h"
#include "Query.h"

namespace staycard {

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

int admissionYear(const StayValues &stay)
{
    // An empty admission date is day zero of the stored programs, in 1899.
    const QDate admission = stay.date(u"IN_STAC"_s);
    return admission.isValid() ? admission.year() : 1899;
}

// The fields rule 1 compares, as the statement compares them: an empty value equals nothing.
std::optional<QString> duplicateKey(const StayValues &stay)
{
    QStringList parts;
    for (const QString &field : {u"NOMIB"_s, u"TIP_STAC"_s, u"NUM_KARTA"_s}) {
        if (stay.isEmpty(field))
            return std::nullopt;
        parts << QString::number(stay.integer(field));
    }
    // NOMIB 123, TIP_STAC 1 and NUM_KARTA 45 admitted in 2023 give "123|1|45|2023"; the year takes
    // the place of the statement's range from 1 January to 31 December.
    return parts.join(u'|') + u'|' + QString::number(admissionYear(stay));
}

} // namespace

DirectoryCardReferences::DirectoryCardReferences(QString dataDir, QString spravDir)
    : m_dataDir(std::move(dataDir)), m_spravDir(std::move(spravDir))
{
}

QString DirectoryCardReferences::duplicateStatement(const StayValues &stay)
{
    // The same 1899 default as the index, so a card without an admission date searches the whole
    // of that year.
    const QString year = QString::number(admissionYear(stay));
    // The values are numbers and dates formatted here, never text typed by a user.
    return u"select * from stacion where nomib="_s + quoted(stay.text(u"NOMIB"_s)) + u" and tip_stac="_s +
           quoted(stay.text(u"TIP_STAC"_s)) + u" and num_karta="_s + quoted(stay.text(u"NUM_KARTA"_s)) +
           u" and id<>"_s + quoted(stay.text(u"ID"_s)) + u" and In_Stac >= "_s + quoted(u"01.01."_s + year) +
           u" and In_Stac <= "_s + quoted(u"31.12."_s + year);
}

bool DirectoryCardReferences::indexStoredStays()
{
    xbase::DbfTable table;
    const QString path = xbase::FileNames::resolve(xbase::FileNames::join(m_dataDir, u"STACION.DBF"_s));
    if (const auto opened = table.open(path, xbase::DbfOpenMode::ReadOnly); !opened) {
        m_error = opened.errorString();
        return false;
    }
    QHash<QString, QList<qint64>> stays;
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
        const auto record = table.readRecord(recno);
        if (!record) {
            m_error = record.errorString();
            return false;
        }
        if (record.value().isDeleted())
            continue;
        StayValues stay;
        for (const char16_t *field : {u"ID", u"NOMIB", u"TIP_STAC", u"NUM_KARTA", u"IN_STAC"})
            stay.set(QString::fromUtf16(field), record.value().value(field));
        // A stored row without a number or an ID never satisfies the statement's comparisons.
        const auto key = duplicateKey(stay);
        // Rows without a valid admission date are left out as well, so every entry in the map has
        // all four compared values.
        if (key && !stay.isEmpty(u"ID"_s) && stay.date(u"IN_STAC"_s).isValid())
            stays[*key].append(stay.integer(u"ID"_s));
    }
    // The map replaces any earlier one only after every record was read; a failure part-way
    // returns above and leaves m_stays as it was.
    m_stays = std::move(stays);
    return true;
}

int DirectoryCardReferences::duplicateCount(const StayValues &stay)
{
    if (m_stays) {
        const auto key = duplicateKey(stay);
        if (!key)
            return 0;
        const QList<qint64> ids = m_stays->value(*key);
        // The statement's "id<>" is matched by subtracting the card's own ID: stored IDs [7, 9, 7]
        // with card ID 7 count 3 − 2 = 1, and a card with no ID counts them all.
        return stay.isEmpty(u"ID"_s) ? int(ids.size()) : int(ids.size() - ids.count(stay.integer(u"ID"_s)));
    }
    dataset::Query query;
    query.setDatabaseName(m_dataDir);
    query.setSql(duplicateStatement(stay));
    if (!query.open()) {
        m_error = query.errorString();
        // A failed query reports zero duplicates; the caller learns of the failure only through
        // errorString().
        return 0;
    }
    return query.recordCount();
}

std::optional<QString> DirectoryCardReferences::mesNozolog(const QString &code)
{
    if (const auto known = m_mes.constFind(code); known != m_mes.cend())
        return *known;
    dataset::Query query;
    query.setDatabaseName(m_dataDir);
    query.setSql(u"select NOZOLOG from MES where KOD = :kod"_s);
    // A code that is not a whole number is looked up as 0, which toLongLong returns on failure.
    query.setParam(u"kod"_s, code.toLongLong());
    if (!query.open()) {
        m_error = query.errorString();
        return std::nullopt;
    }
    std::optional<QString> nozolog;
    if (!query.isEmpty())
        nozolog = query.field(u"NOZOLOG"_s).asString();
    // A not-found answer is cached as an empty optional, so a missing code is queried only once; a
    // failed query returned above without caching.
    m_mes.insert(code, nozolog);
    return nozolog;
}

std::optional<DocumentTemplate> DirectoryCardReferences::documentTemplate(int kind)
{
    if (const auto known = m_documents.constFind(kind); known != m_documents.cend())
        return *known;
    dataset::Query query;
    query.setDatabaseName(m_spravDir);
    query.setSql(u"select * from F_DOCS.dbf\n where C_DOC=:c_doc"_s);
    query.setParam(u"c_doc"_s, kind);
    if (!query.open()) {
        m_error = query.errorString();
        return std::nullopt;
    }
    std::optional<DocumentTemplate> found;
    if (!query.isEmpty()) {
        found =
            DocumentTemplate{query.field(u"NAIM_FULL"_s).asString(), query.field(u"SH_SER"_s).asString(),
                             query.field(u"SH_NOM"_s).asString()};
    }
    m_documents.insert(kind, found);
    return found;
}

} // namespace staycard
