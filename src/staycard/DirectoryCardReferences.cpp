/*
 * Answers the card check's lookups with queries: duplicate stays and MES nozology from the data
 * directory, document templates from the reference directory. MES and document answers are cached
 * per code and per kind, including "not found" as an empty optional, so a repeated lookup issues
 * no query. A failed query is not cached; it returns zero or an empty optional and leaves its
 * message in m_error.
 */
#include "DirectoryCardReferences.h"

#include "Query.h"

namespace staycard {

using namespace Qt::StringLiterals;

namespace {

// Wraps a value in double quotes for use as a literal in the statement.
QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

DirectoryCardReferences::DirectoryCardReferences(QString dataDir, QString spravDir)
    : m_dataDir(std::move(dataDir)), m_spravDir(std::move(spravDir))
{
}

QString DirectoryCardReferences::duplicateStatement(const StayValues &stay)
{
    // Matches other stays (different id) with the same nomib, tip_stac and card number admitted in
    // the same calendar year; an admission in year Y gives the bounds "01.01.Y" and "31.12.Y".
    const QDate admission = stay.date(u"IN_STAC"_s);
    // An empty admission date is day zero of the stored programs, in 1899.
    const QString year = QString::number(admission.isValid() ? admission.year() : 1899);
    // The values are numbers and dates formatted here, never text typed by a user.
    return u"select * from stacion where nomib="_s + quoted(stay.text(u"NOMIB"_s)) + u" and tip_stac="_s +
           quoted(stay.text(u"TIP_STAC"_s)) + u" and num_karta="_s + quoted(stay.text(u"NUM_KARTA"_s)) +
           u" and id<>"_s + quoted(stay.text(u"ID"_s)) + u" and In_Stac >= "_s + quoted(u"01.01."_s + year) +
           u" and In_Stac <= "_s + quoted(u"31.12."_s + year);
}

int DirectoryCardReferences::duplicateCount(const StayValues &stay)
{
    dataset::Query query;
    query.setDatabaseName(m_dataDir);
    query.setSql(duplicateStatement(stay));
    if (!query.open()) {
        m_error = query.errorString();
        // Returns 0, the same as no duplicates; only the stored error tells the two apart.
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
    // QString::toLongLong gives 0 for text that is not a number, so such a code is looked up as 0.
    query.setParam(u"kod"_s, code.toLongLong());
    if (!query.open()) {
        m_error = query.errorString();
        return std::nullopt;
    }
    std::optional<QString> nozolog;
    if (!query.isEmpty())
        nozolog = query.fieldByName(u"NOZOLOG"_s)->asString();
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
    // The fields are taken from the first row the query returns.
    if (!query.isEmpty()) {
        found = DocumentTemplate{query.fieldByName(u"NAIM_FULL"_s)->asString(),
                                 query.fieldByName(u"SH_SER"_s)->asString(),
                                 query.fieldByName(u"SH_NOM"_s)->asString()};
    }
    m_documents.insert(kind, found);
    return found;
}

} // namespace staycard
