/*
 * Builds a test base of insured persons on disk for the browser tests. `write` deletes any
 * polis.dbf in the directory, creates it with seven character fields and fills it in one bulk
 * append with the persons the caller's functor makes for indexes 0..count-1. Only then, with the
 * table finished, does it build the two Clipper index files over it. Any engine step that fails
 * stops the write, puts the engine's message into `*error` and returns false.
 */
#pragma once

#include "DbfRawFile.h"
#include "DbfTable.h"
#include "FileNames.h"

#include <QDir>
#include <QList>
#include <QString>

// An insured-persons base with its two Clipper indexes, written by the table engine: polis.dbf, Polis.ntx
// ("Seria+Number"), polis_fio.ntx ("Family+Name+Father").
struct InsuredPerson
{
    // Each string goes into the character field of the same name, whose widths `write` sets to 9,
    // 16, 30, 15 and 20.
    QString seria;
    QString number;
    QString family;
    QString name;
    QString father;
};

// Only static members: `write` is the one entry point and `fail` carries each error out of it.
class PolisFixture
{
public:
    // `person(i)` for i in 0..count-1; false with the reason.
    template<typename Make>
    static bool write(const QString &directory, qint64 count, Make person, QString *error)
    {
        // Any earlier table is removed so that `create` starts on a path without a file; the index
        // files are not removed here.
        const QString table = QDir(directory).filePath(QStringLiteral("polis.dbf"));
        QFile::remove(table);
        const QList<xbase::DbfField> fields = {
            xbase::DbfField::character(QStringLiteral("SERIA"), 9),
            xbase::DbfField::character(QStringLiteral("NUMBER"), 16),
            xbase::DbfField::character(QStringLiteral("FAMILY"), 30),
            xbase::DbfField::character(QStringLiteral("NAME"), 15),
            xbase::DbfField::character(QStringLiteral("FATHER"), 20),
            xbase::DbfField::character(QStringLiteral("SEX"), 1),
            xbase::DbfField::character(QStringLiteral("BIRTHDAY"), 10)};
        if (const auto created = xbase::DbfTable::create(table, fields); !created)
            return fail(created.errorString(), error);
        {
            // The table object lives only in this block, so it has gone out of scope before the
            // indexes are built from the file below.
            xbase::DbfTable t;
            if (const auto opened = t.open(table, xbase::DbfOpenMode::Exclusive); !opened)
                return fail(opened.errorString(), error);
            if (const auto bulk = t.beginBulkAppend(); !bulk)
                return fail(bulk.errorString(), error);
            // A count of zero or less leaves the table without records; the indexes are still
            // built.
            for (qint64 i = 0; i < count; ++i) {
                const InsuredPerson p = person(i);
                // SEX alternates with parity, "М" for even i and "Ж" for odd. BIRTHDAY's year is
                // 1940 plus i % 60, so i = 75 gives 01.02.1955.
                xbase::DbfRecord r = t.newRecord();
                (void)r.setValue(u"SERIA", p.seria);
                (void)r.setValue(u"NUMBER", p.number);
                (void)r.setValue(u"FAMILY", p.family);
                (void)r.setValue(u"NAME", p.name);
                (void)r.setValue(u"FATHER", p.father);
                (void)r.setValue(u"SEX", i % 2 ? QStringLiteral("Ж") : QStringLiteral("М"));
                (void)r.setValue(u"BIRTHDAY", QStringLiteral("01.02.19%1").arg(40 + i % 60));
                if (const auto appended = t.appendRecord(r); !appended)
                    return fail(appended.errorString(), error);
            }
            if (const auto ended = t.endBulkAppend(); !ended)
                return fail(ended.errorString(), error);
        }
        // Two index files, each with its own key expression over the finished table.
        for (const auto &[file, key] : {std::pair{QStringLiteral("Polis.ntx"), QStringLiteral("Seria+Number")},
                                        std::pair{QStringLiteral("polis_fio.ntx"), QStringLiteral("Family+Name+Father")}}) {
            if (const auto built = xbase::Sost_clipper_index(QDir(directory).filePath(file), table, key); !built)
                return fail(built.errorString(), error);
        }
        return true;
    }

private:
    // The caller must pass a non-null `error`: it is written unconditionally.
    static bool fail(const QString &why, QString *error)
    {
        *error = why;
        return false;
    }
};
