#pragma once

#include <QHash>
#include <QString>

namespace dataset {
class DataSet;
}

namespace db {

// The ICD-10 reference (nozolog.dbf) ordered by CODE ("CODEIND"), held in memory: a search by the code
// padded to 7 characters finds the first row of that key, as a seek on the index does.
class Icd10Index
{
public:
    struct Entry
    {
        QString code; // as stored, trimmed
        QString name; // NAIM, trimmed
        QString male; // M, trimmed: "+" when admissible for men
        QString female;
    };

    // The index key of a code: right-padded with blanks or cut to 7 characters.
    static QString key(const QString &code);

    void clear() { m_entries.clear(); }
    // A later row with a key already present is not reachable by an exact seek.
    void add(const Entry &entry);
    // Every row of the open ICD-10 table; the table's cursor ends on its last row.
    bool build(dataset::DataSet &nozolog, QString *error);
    const Entry *find(const QString &code) const;
    int size() const { return int(m_entries.size()); }

    // The text shown beside an ICD-10 code as typed: empty for a code of 2 characters or fewer, the name,
    // the "not found" text, or the sex warning (only while the stay is edited; `sex` is POL, 1 or 2).
    QString MKB_Find(const QString &typed, bool editing, int sex) const;

private:
    QHash<QString, Entry> m_entries;
};

} // namespace db
