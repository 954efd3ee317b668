#pragma once

#include <DbfTable.h>
#include <NtxCursor.h>
#include <NtxFile.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace refs {

// One person of the insured-persons base as the grid shows it.
struct InsuredRow
{
    qint64 recno = 0;
    QStringList values; // in the order of InsuredBrowser::columns()
};

// The insured-persons base read in the order of its policy index ("Seria+Number"), a screenful at a time: places
// in that order are cursors on the index, rows are read only when shown, so the size of the base costs neither
// time nor memory. The name order ("Family+Name+Father") serves the search by name. Opened for reading only,
// beside the program's own use of the base.
class InsuredBrowser
{
public:
    struct Column
    {
        QString field;
        QString title;
    };
    static const QList<Column> &columns();

    InsuredBrowser();
    ~InsuredBrowser();

    // polis.dbf with Polis.ntx and polis_fio.ntx in `directory`; false with the reason.
    bool open(const QString &directory, QString *error);
    void close();
    bool isOpen() const { return m_table.isOpen(); }

    // Records of the base, deleted ones included, as the file says now.
    qint64 recordCount();

    // A place in the policy order, on its first entry (invalid when the base is empty).
    std::optional<xbase::NtxCursor> firstPlace(QString *error);
    std::optional<xbase::NtxCursor> lastPlace(QString *error);
    // About `share` (0..1) of the way through the policy order.
    std::optional<xbase::NtxCursor> placeAt(double share, QString *error);

    // Up to `count` rows from the place on; the place itself does not move.
    std::optional<QList<InsuredRow>> rowsFrom(const xbase::NtxCursor &place, int count, QString *error);

    // Near searches: the person whose key equals the one typed or, when there is none, the first that follows (the
    // last person when none follows), given as a place in the policy order. The series/number search needs a number:
    // without one it finds nothing and says nothing (an empty result, no error).
    std::optional<xbase::NtxCursor> findPolicy(const QString &seria, const QString &number, QString *error);
    std::optional<xbase::NtxCursor> findName(const QString &family, const QString &name, const QString &father,
                                             QString *error);

    // The keys the searches look for, as text.
    QString policyKey(const QString &seria, const QString &number) const;
    static QString nameKey(const QString &family, const QString &name, const QString &father);

private:
    std::optional<xbase::NtxCursor> seekIn(xbase::NtxFile &index, const QString &key, QString *error);
    // The place of a record in the policy order.
    std::optional<xbase::NtxCursor> placeOf(qint64 recno, QString *error);
    bool fail(const xbase::XbaseError &error, const QString &file, QString *out) const;

    xbase::DbfTable m_table;
    xbase::NtxFile m_policyIndex;
    xbase::NtxFile m_nameIndex;
};

} // namespace refs
