/*
 * Keeps the ICD-10 reference in a hash keyed by the code padded or cut to 7 characters. build
 * fills it once from the open table, and find and MKB_Find then query it. The first row of each
 * key wins, which mimics a seek on the code index. MKB_Find adds normalisation of the typed text,
 * an exact-code check and the sex rule.
 */
#include "Icd10Index.h"

#include "DataSet.h"
#include "SharedHelpers.h"

using namespace Qt::StringLiterals;

namespace db {

namespace {

// Latin letters only: the standard upper-casing of the code as typed.
QString latinUpper(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

} // namespace

QString Icd10Index::key(const QString &code)
{
    // Example: "A01" becomes "A01" followed by four blanks, and "A01.123X" is cut to "A01.123".
    return code.left(7).leftJustified(7, u' ');
}

void Icd10Index::add(const Entry &entry)
{
    const QString k = key(entry.code);
    if (!m_entries.contains(k))
        m_entries.insert(k, entry);
}

bool Icd10Index::build(dataset::DataSet &nozolog, QString *error)
{
    clear();
    dataset::Field *code = nozolog.findField(u"CODE"_s);
    dataset::Field *name = nozolog.findField(u"NAIM"_s);
    dataset::Field *male = nozolog.findField(u"M"_s);
    dataset::Field *female = nozolog.findField(u"F"_s);
    if (!code || !name || !male || !female) {
        if (error)
            *error = u"В справочнике МКБ10 нет полей CODE, NAIM, M, F"_s;
        return false;
    }
    m_entries.reserve(nozolog.recordCount());
    for (bool more = nozolog.first() && !nozolog.isEmpty(); more; more = nozolog.next())
        add({code->asString().trimmed(), name->asString().trimmed(), male->asString().trimmed(),
             female->asString().trimmed()});
    return true;
}

const Icd10Index::Entry *Icd10Index::find(const QString &code) const
{
    const auto it = m_entries.constFind(key(code));
    return it == m_entries.cend() ? nullptr : &it.value();
}

QString Icd10Index::MKB_Find(const QString &typed, bool editing, int sex) const
{
    QString code = latinUpper(typed.trimmed());
    if (code.endsWith(u'.'))
        code.chop(1);
    code = latinUpper(code.trimmed());
    if (code.size() <= 2)
        return {};
    const QString notFound = u"Диагноз в справочнике МКБ10 не найден. Проверьте правильность диагноза."_s;
    const Entry *entry = find(code);
    // A key match alone is not enough, because codes longer than 7 characters share a key. The
    // stored code, upper-cased, must also equal the typed code.
    if (!entry || platform::Upper_Case(entry->code) != code)
        return notFound;
    if (editing) {
        if (sex == 1 && entry->male != u"+")
            return u"Недопустимый диагноз для мужчин!"_s;
        if (sex == 2 && entry->female != u"+")
            return u"Недопустимый диагноз для женщин!"_s;
    }
    return entry->name;
}

} // namespace db
