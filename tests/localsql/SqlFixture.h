/*
 * Builds small test tables through the engine and offers a separate check of them with Python's
 * dbfread. The field helpers and d() keep table definitions short. makeTable creates the file with
 * its tags, then opens it shared and appends each row in order. dbfread runs a script only when
 * both /usr/bin/python3 and the dbfread module are there.
 */
#pragma once

#include <DbfTable.h>

#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

// Small tables written through the engine, and a dbfread reader to look at them independently.
namespace sqlfixture {

using xbase::DbfField;

inline DbfField C(const char *name, int width)
{
    return DbfField::character(QString::fromLatin1(name), width);
}

inline DbfField N(const char *name, int width, int decimals = 0)
{
    return DbfField::numeric(QString::fromLatin1(name), width, decimals);
}

inline DbfField D(const char *name)
{
    return DbfField::date(QString::fromLatin1(name));
}

inline DbfField L(const char *name)
{
    return DbfField::logical(QString::fromLatin1(name));
}

inline QDate d(const char *text)
{
    // Parses day-first dotted text, so "05.03.2020" gives 5 March 2020; any other form gives an
    // invalid QDate.
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// Creates `path` with the fields (tags on the named fields, "!" in front for unique) and the rows
// (values in field order; missing trailing values stay blank).
inline bool makeTable(const QString &path, const QList<DbfField> &fields, const QList<QVariantList> &rows,
                      const QStringList &tagFields = {})
{
    QList<xbase::DbfTagInfo> tags;
    for (QString tag : tagFields) {
        xbase::DbfTagInfo info;
        // "!SERIA" gives a unique tag with the name and expression "SERIA"; without "!" the tag is
        // not unique.
        info.unique = tag.startsWith(u'!');
        if (info.unique)
            tag.remove(0, 1);
        info.name = tag;
        info.expression = tag;
        tags.append(info);
    }
    if (auto created = xbase::DbfTable::create(path, fields, tags); !created) {
        qWarning("%s", qPrintable(created.errorString()));
        return false;
    }
    xbase::DbfTable table;
    // Each failing step is reported with qWarning and stops the loop, but the file and any rows
    // already appended stay on disk.
    if (auto opened = table.open(path, xbase::DbfOpenMode::Shared); !opened) {
        qWarning("%s", qPrintable(opened.errorString()));
        return false;
    }
    for (const QVariantList &row : rows) {
        xbase::DbfRecord record = table.newRecord();
        // Only the values given are set, so a short row leaves the later fields as newRecord made
        // them.
        for (int i = 0; i < row.size(); ++i) {
            if (auto set = record.setValue(i, row[i]); !set) {
                qWarning("%s", qPrintable(set.errorString()));
                return false;
            }
        }
        if (auto appended = table.appendRecord(record); !appended) {
            qWarning("%s", qPrintable(appended.errorString()));
            return false;
        }
    }
    return true;
}

inline QString debianPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QString();
}

// Runs a dbfread script with the file as sys.argv[1]; empty when python3-dbfread is missing.
inline std::optional<QString> dbfread(const QString &script, const QString &path)
{
    const QString python = debianPython();
    if (python.isEmpty())
        return std::nullopt;
    QProcess check;
    // The import is tried on its own first, so a missing module gives nullopt and not the script's
    // failure text.
    check.start(python, {QStringLiteral("-c"), QStringLiteral("import dbfread")});
    if (!check.waitForFinished(30000) || check.exitCode() != 0)
        return std::nullopt;
    QProcess p;
    // With -c, the arguments after the script fill sys.argv from index 1, so the table path
    // becomes sys.argv[1].
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import sys, dbfread\n") + script, path});
    p.waitForFinished(60000);
    // A timeout or a failing script is only logged; whatever reached stdout is still returned
    // trimmed, possibly empty.
    if (p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace sqlfixture
